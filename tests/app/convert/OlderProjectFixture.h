#pragma once
// A project file of the older generation, made by hand through the engine:
// fourteen tables in their older layout (catalogue texts in the command
// headers, source icons beside the system data) and base row version 1.
#include <QDir>
#include <QFile>

#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "app/convert/CFennetFileImport.h"
#include "app/convert/OlderLayout.h"
#include "tests/app/store/ProjectFileFixture.h"

namespace converttest {

using orvo::com::Variant;
using storetest::Row;

inline Variant I(std::int32_t v) { return Variant::i4(v); }
inline Variant T(const char16_t *s) { return Variant::text(orvo::com::BStr(s)); }
inline Variant B(ByteArray b) { return Variant::bytes(std::move(b)); }

using Cells = std::vector<std::pair<const char *, Variant>>;

class OlderProject {
public:
    OlderProject() : layout(orvo::convert::OlderLayout()) {}

    OlderProject &row(std::int32_t table, Cells cells)
    {
        rows[table].push_back(std::move(cells));
        return *this;
    }

    // A command row: ID, bytes and the count of valid bytes.
    OlderProject &command(std::int32_t id, ByteArray bytes, std::int32_t length = INT32_MIN)
    {
        const std::int32_t n = length == INT32_MIN ? static_cast<std::int32_t>(bytes.size()) : length;
        return row(8, {{"F31", I(id)}, {"F32", B(std::move(bytes))}, {"F34", I(n)}, {"F33", I(9)}});
    }
    OlderProject &header(std::int32_t id, const char16_t *name, const char16_t *brand, const char16_t *component,
                         std::int32_t type, std::int32_t parameter, ByteArray conditions = {},
                         std::int32_t count = -1)
    {
        const std::int32_t n = count < 0 ? static_cast<std::int32_t>(conditions.size()) : count;
        Cells c{{"F22", I(id)}, {"F23", T(name)},       {"F24", T(brand)}, {"F25", T(component)},
                {"F26", I(type)}, {"F27", I(parameter)}, {"F28", I(n)}};
        if (!conditions.empty())
            c.push_back({"F29", B(std::move(conditions))});
        return row(7, std::move(c));
    }
    OlderProject &entry(std::int32_t macro, std::int32_t position, std::int32_t header, std::int32_t command)
    {
        return row(6, {{"F46", I(macro)}, {"F47", I(position)}, {"F45", I(header)}, {"F48", I(command)}});
    }

    // Writes the file; the engine object of the store makes it.
    void write(karstx::IKarstObj &k, const QString &path, const QString &logFolder) const
    {
        auto text = [](const QString &s) { return karstx::BStr(s.toStdU16String()); };
        std::int32_t hinst = 0, hdb = 0;
        ASSERT_EQ(k.CreateInstance(&hinst), 0);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        ASSERT_EQ(k.CreateDb(hinst, text(path).c_str(), u"2", u"karst2", 0x1880), 0);
        ASSERT_EQ(k.OpenDb(hinst, text(path).c_str(), 0x2401, u"test", text(logFolder).c_str(), u"", 0, &hdb), 0);
        for (const auto &[n, fields] : layout) {
            std::int32_t ht = 0;
            ASSERT_EQ(k.CreateTable(hdb, text(QStringLiteral("T%1").arg(n)).c_str(), text(QLatin1String(fields)).c_str(),
                                    0, &ht),
                      0)
                << n;
            auto it = rows.find(n);
            if (it == rows.end())
                continue;
            for (const Cells &cells : it->second) {
                std::int32_t hds = 0;
                ASSERT_EQ(k.CreateDS(ht, &hds), 0);
                for (const auto &[column, value] : cells)
                    ASSERT_EQ(k.SetDSColumn(hds, text(QLatin1String(column)).c_str(), &value), 0) << n << column;
                ASSERT_EQ(k.InsertRow(hds), 0) << n;
                k.FreeDS(hds);
            }
        }
        k.CloseDb(hdb);
        k.ShutdownInstance(hinst);
    }

    std::map<std::int32_t, const char *> layout;
    std::map<std::int32_t, std::vector<Cells>> rows;
};

class ConvertTest : public storetest::ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        if (HasFatalFailure())
            return;
        orvo::convert::InstallOlderProjectConverter();
        QObject::connect(pf.get(), &kvProjectFile::NeedsImport, [this](const QString &backup, bool &cancel) {
            asked = backup;
            cancel = refuse;
        });
    }

    // The older project with its base row (model 48, version 1, user settings).
    void write(OlderProject older, std::int32_t userSettings = 1)
    {
        older.row(13, {{"F65", I(48)}, {"F66", I(1)}, {"F67", I(userSettings)}});
        older.write(k(), file, home());
    }

    // For the next case of a table: nothing open, no project, no backup.
    void startOver()
    {
        pf->CloseDB();
        QFile::remove(file);
        QFile::remove(path("p.bak"));
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The files of the test folder other than the engine's access files
    // and the test's own registration.
    std::vector<std::string> files() const
    {
        QDir d(QString::fromStdString(dir.file("")));
        std::vector<std::string> out;
        for (const QString &f : d.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (!f.endsWith(QStringLiteral(".daf")) && !f.startsWith(QStringLiteral("com-registry")))
                out.push_back(f.toStdString());
        return out;
    }

    QString asked;
    bool refuse = false;
};

} // namespace converttest
