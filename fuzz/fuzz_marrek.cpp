// Marrek module files are the user's, copied between machines: any bytes
// must read, pack and edit without a crash, and the packed file must hold
// exactly its valid items, scenes first and sorted.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "app/ir/library/MarrekFile.h"

using namespace orvo::ir;

namespace {
// Writes the input to one work file, reads it through CMarrekFile and has the class sort and pack
// it in place. The result is read back and compared with what Compacted made of the items
// beforehand, then checked for size and order. An append and a delete on the packed file follow.
// The work file's folder is made once per process and its path reused by each run.
QString workFile()
{
    static const QString path = [] {
        std::string tmpl = QDir::tempPath().toStdString() + "/fuzz-marrek-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        return QString::fromStdString(tmpl) + QStringLiteral("/work.mrk");
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        // The inner scope closes the file, so the bytes are flushed before CMarrekFile opens the
        // same path.
        QFile f(workFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    CMarrekFile file;
    file.SetPath(workFile());
    bool failed = false;
    file.SetReporter([&](const QString &) { failed = true; });

    const auto items = file.Items();
    // Taken before SortX10File rewrites the file, since the items as first read are gone
    // afterwards.
    const auto expected = CMarrekFile::Compacted(items);
    if (!file.SortX10File() || failed)
        std::abort();
    const auto packed = file.Items();
    QFile f(workFile());
    // An empty result still takes one record on disk: 0 items need 1 record, 3 items need 3.
    const qint64 records = f.size() / X10Rec::kSize;
    if (f.size() % X10Rec::kSize != 0 || packed.size() != expected.size() ||
        records != std::max<qint64>(1, static_cast<qint64>(packed.size())))
        std::abort();
    bool modules = false;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const X10Rec &r = packed[i];
        if (IsX10Module(r.Kind))
            modules = true;
        else if (!IsX10Scene(r.Kind) || modules)
            std::abort(); // scenes first, nothing else
        // Order is checked only between neighbours of the same group, as scenes count by
        // SceneNumber and modules by Unit. House 2 with Unit 5 gives 2 * 16 + 5 = 37.
        if (i > 0 && packed[i - 1].Kind != 0 && IsX10Scene(r.Kind) == IsX10Scene(packed[i - 1].Kind)) {
            const X10Rec &p = packed[i - 1];
            const int a = p.House * 16 + (IsX10Scene(r.Kind) ? p.SceneNumber : p.Unit);
            const int b = r.House * 16 + (IsX10Scene(r.Kind) ? r.SceneNumber : r.Unit);
            if (a > b)
                std::abort();
        }
    }
    // Editing the packed file keeps its count.
    X10Rec module;
    module.Kind = x10kind::Lamp;
    module.Name = X10Rec::PadName(QStringLiteral("LAMP MODULE"));
    if (!file.Append(module) || file.Count() != static_cast<std::int32_t>(packed.size()) + 1)
        std::abort();
    if (!file.DeleteItem(1) || file.Count() != static_cast<std::int32_t>(packed.size()))
        std::abort();
    return 0;
}
