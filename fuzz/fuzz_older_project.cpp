// Older projects come from other installers' machines: any rows the older
// layout can hold must open, convert or be refused without a crash, and the
// old file must survive whole as the backup once the conversion started.
// The input is read as rows of the fourteen older tables, written through
// the engine in the older layout with base row version 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include "app/convert/CFennetFileImport.h"
#include "app/convert/OlderLayout.h"
#include "app/model/ModelSupport.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "app/store/kvProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/Registry.h"
#include "platform/com/Variant.h"

using orvo::com::Variant;

namespace {


// Turns the input into an older project and takes it through opening and conversion. Column and
// columnsOf describe a table's layout, and valueOf draws one value per column from Input, which
// writeOlder stores through the engine. The entry point then opens the finished file with the
// project object kept in Run, agrees to the import and checks the outcome and the backup. Run is
// built once and shared by all inputs, so each run closes the project and clears the previous
// backup.
struct Column {
    QString name;
    QString type;
    int width = 0;
};

// Splits a layout such as "F1 char(20), F2 byte" at commas, then at spaces. Each part must hold a
// name and a type with a single space between them, because words[1] is read without a check.
std::vector<Column> columnsOf(const char *layout)
{
    std::vector<Column> out;
    for (const QString &part : QString::fromLatin1(layout).split(QLatin1Char(','))) {
        const QStringList words = part.trimmed().split(QLatin1Char(' '));
        Column c{words[0], words[1], 0};
        if (const qsizetype open = c.type.indexOf(QLatin1Char('(')); open > 0) {
            // For "char(20)" the text after the bracket is "20)", and dropping its last character
            // leaves 20. Types without a bracket keep width 0.
            c.width = c.type.mid(open + 1).chopped(1).toInt();
            c.type = c.type.left(open);
        }
        out.push_back(c);
    }
    return out;
}

// Reads the input front to back; past its end every value is 0.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool more() const { return m_At < m_Size; }
    // The first byte read is the highest: 1 then 2 gives 258. If only 0x12 is left, take(2) gives
    // 0x1200.
    std::uint32_t take(int bytes)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | (m_At < m_Size ? m_Data[m_At++] : 0);
        return v;
    }
    // Small numbers mostly, so that IDs and positions meet each other.
    std::int32_t number(int bytes)
    {
        // A selector byte below 200 is itself the source of the value, so 35 gives 3 and no
        // further input is used. From 200 up, the full width is read.
        const std::uint32_t kind = take(1);
        if (kind < 200)
            return static_cast<std::int32_t>(kind % 16);
        return static_cast<std::int32_t>(take(bytes));
    }
    ByteArray bytes(int most)
    {
        // The length takes one byte, or two when most exceeds 255. The modulo keeps it within 0 to
        // most: for most = 20, a byte of 45 gives 45 % 21 = 3.
        const int n = static_cast<int>(take(most > 255 ? 2 : 1) % static_cast<std::uint32_t>(most + 1));
        ByteArray b;
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(take(1)));
        return b;
    }

private:
    const std::uint8_t *m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

Variant valueOf(Input &in, const Column &c)
{
    if (c.type == QLatin1String("char")) {
        const ByteArray b = in.bytes(c.width);
        std::u16string s;
        // Each byte becomes one UTF-16 unit from 0 to 255, so the text never has more units than
        // the column is wide.
        for (std::uint8_t ch : b)
            s.push_back(static_cast<char16_t>(ch));
        return Variant::text(orvo::com::BStr(s));
    }
    if (c.type == QLatin1String("binary"))
        return Variant::bytes(in.bytes(c.width));
    if (c.type == QLatin1String("longvarbinary"))
        return Variant::bytes(in.bytes(1024));
    if (c.type == QLatin1String("byte"))
        return Variant::i4(static_cast<std::int32_t>(in.take(1)));
    // The cast to 16 bits restores the sign: 0xFFFF becomes -1 rather than 65535.
    if (c.type == QLatin1String("smallint"))
        return Variant::i4(static_cast<std::int16_t>(in.number(2)));
    return Variant::i4(in.number(4));
}

struct Run {
    QString folder;
    QString file;
    QString backup;
    std::unique_ptr<kvProjectFile> project;
};

Run &run()
{
    static Run r = [] {
        // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
        // static.
        static int argc = 1;
        static char name[] = "fuzz_older_project";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QCoreApplication(argc, argv);
        std::string tmpl = QDir::tempPath().toStdString() + "/fuzz-older-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        Run made;
        made.folder = QString::fromStdString(tmpl);
        // The exit handler can't capture a local, so it reads this static pointer. The string is
        // never freed, which keeps it valid whatever the order of static destruction.
        static const std::string *folder = new std::string(tmpl);
        std::atexit([] { std::filesystem::remove_all(*folder); });
        QDir().mkpath(made.folder + QStringLiteral("/home"));
        // These variables are set before the engine is registered and the project object is made,
        // so code run from there on sees the scratch folder.
        qputenv("ORVO_HOME", QFile::encodeName(made.folder + QStringLiteral("/home")));
        qputenv("TMPDIR", QFile::encodeName(made.folder));
        qputenv("ORVO_COM_REGISTRY", QFile::encodeName(made.folder + QStringLiteral("/com-registry")));
        // The engine library lies beside this program.
        Dl_info self{};
        // Looks up the module that holds run() to learn its path on disk, falling back to the
        // current folder if no name comes back.
        dladdr(reinterpret_cast<void *>(&run), &self);
        const std::filesystem::path engine =
            std::filesystem::path(self.dli_fname ? self.dli_fname : ".").parent_path() / "libkarstx.so";
        if (orvo::com::registerServer(engine) != orvo::com::S_OK)
            std::abort();
        // Both libraries stay loaded for the run: libFuzzer keeps their
        // coverage counters, which an unload would free under it.
        for (const char *library : {"libkarstx.so", "libkarst2nt.so"})
            if (!::dlopen((engine.parent_path() / library).c_str(), RTLD_NOW | RTLD_NODELETE))
                std::abort();
        orvo::model::InstallProjectData();
        orvo::convert::InstallOlderProjectConverter();
        made.project = std::make_unique<kvProjectFile>();
        made.file = made.folder + QStringLiteral("/old.pjd");
        made.backup = made.folder + QStringLiteral("/old.bak");
        return made;
    }();
    return r;
}

// An unreadable or missing file reads as empty, which the backup comparison below relies on to
// notice a backup that isn't there.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns true only if the database and all the layout's tables were made. Rows the engine refuses
// are simply left out and don't change the result.
bool writeOlder(Input &in, const QString &path, const QString &logFolder)
{
    karstx::IKarstObj *k = MProjectFile::Karst();
    if (!k)
        std::abort();
    auto text = [](const QString &s) { return karstx::BStr(s.toStdU16String()); };
    std::int32_t hinst = 0, hdb = 0;
    QFile::remove(path);
    QFile(path).open(QIODevice::WriteOnly);
    if (k->CreateInstance(&hinst) != 0)
        return false;
    bool ok = k->CreateDb(hinst, text(path).c_str(), u"2", u"karst2", 0x1880) == 0 &&
              k->OpenDb(hinst, text(path).c_str(), 0x2401, u"fuzz", text(logFolder).c_str(), u"", 0, &hdb) == 0;
    std::map<std::int32_t, std::int32_t> tables;
    // A failed CreateDb or OpenDb leaves ok false, so the first pass stops here before CreateTable
    // is called with an unopened handle.
    for (const auto &[n, fields] : orvo::convert::OlderLayout()) {
        std::int32_t ht = 0;
        if (!ok || k->CreateTable(hdb, text(QStringLiteral("T%1").arg(n)).c_str(), text(QLatin1String(fields)).c_str(),
                                  0, &ht) != 0) {
            ok = false;
            break;
        }
        tables[n] = ht;
    }
    auto insert = [&](std::int32_t n, const std::vector<std::pair<QString, Variant>> &cells) {
        std::int32_t hds = 0;
        if (k->CreateDS(tables[n], &hds) != 0)
            return;
        for (const auto &[column, value] : cells)
            k->SetDSColumn(hds, text(column).c_str(), &value);
        // The result is ignored so that FreeDS runs whether or not the row was taken.
        k->InsertRow(hds);
        k->FreeDS(hds);
    };
    if (ok) {
        // The base row: a model, version 1, a user mode.
        const std::int32_t model = in.take(1) & 1 ? 96 : 48;
        insert(13, {{QStringLiteral("F65"), Variant::i4(model)},
                    {QStringLiteral("F66"), Variant::i4(1)},
                    {QStringLiteral("F67"), Variant::i4(static_cast<std::int32_t>(in.take(1) % 3))}});
        // Stops at 400 rows or when the input is used up. A row begun on the last bytes is still
        // completed, with zeros.
        for (int rows = 0; in.more() && rows < 400; ++rows) {
            const std::int32_t n = 1 + static_cast<std::int32_t>(in.take(1) % 14);
            std::vector<std::pair<QString, Variant>> cells;
            for (const Column &c : columnsOf(orvo::convert::OlderLayout().at(n)))
                cells.emplace_back(c.name, valueOf(in, c));
            insert(n, cells);
        }
    }
    // hdb stays 0 if the database never opened. The instance is shut down last, on failed builds
    // too.
    if (hdb)
        k->CloseDb(hdb);
    k->ShutdownInstance(hinst);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Run &r = run();
    // Clears the backup of an earlier run, so one found later belongs to this input.
    QFile::remove(r.backup);
    Input in(data, size);
    if (!writeOlder(in, r.file, r.folder + QStringLiteral("/home")))
        return 0;
    // Read before OpenProject, since a conversion may replace the file at this path.
    const QByteArray old = bytesOf(r.file);
    bool asked = false;
    const auto answer = QObject::connect(r.project.get(), &kvProjectFile::NeedsImport,
                                         [&](const QString &, bool &cancel) {
                                             asked = true;
                                             cancel = false;
                                         });
    bool converted = false;
    try {
        r.project->OpenProject(r.file);
        if (!r.project->IsFileOpen() || MDBase::FileVersion() < 2)
            std::abort(); // an open that returns holds a current project
        converted = true;
    } catch (const ProjectFileError &) {
        if (r.project->IsFileOpen())
            std::abort(); // a refusal leaves nothing open
    }
    // The slot refers to the local asked, while the project object outlives this call, so the
    // connection must end here.
    QObject::disconnect(answer);
    r.project->CloseDB();
    // Once the user agreed, the untouched old file is the backup; a
    // converted project always has one.
    if (asked && (converted || QFile::exists(r.backup)) && bytesOf(r.backup) != old)
        std::abort();
    // The folder serves every run, so these files are removed before the next input.
    for (const QString &f : QDir(r.folder).entryList({QStringLiteral("*.daf")}, QDir::Files))
        QFile::remove(r.folder + QLatin1Char('/') + f);
    return 0;
}
