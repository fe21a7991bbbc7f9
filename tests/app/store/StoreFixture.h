#pragma once
// A test of the project store: the engine library registered in a private
// registration, the project-wide objects made, the application folder (and
// so the error log) in a fresh folder, and helpers that read and write rows
// through the engine as any client would.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"

namespace storetest {

using orvo::com::HRESULT;
using orvo::com::Variant;
using Row = std::vector<std::int64_t>;

inline const std::filesystem::path &engineLibrary()
{
    static const std::filesystem::path p = std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so";
    return p;
}

inline HRESULT statusOf(std::int32_t code)
{
    return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(code + 10000));
}

inline karstx::BStr bstr(const QString &s) { return karstx::BStr(s.toStdU16String()); }

class StoreTest : public ::testing::Test {
protected:
    // The temporary folder is the test's own, set before the test's members
    // (a zip image's temporary file) are made: neither tests run side by side
    // nor other programs of the user share it.
    StoreTest() : savedTmp_(qgetenv("TMPDIR"))
    {
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        std::filesystem::create_directory(dir.file("tmp"));
    }
    ~StoreTest() override
    {
        if (savedTmp_.isNull())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp_.constData(), 1);
    }

    void SetUp() override
    {
        ::setenv("ORVO_COM_REGISTRY", dir.file("com-registry").c_str(), 1);
        ::setenv("ORVO_HOME", home().toLocal8Bit().constData(), 1);
        QDir().mkpath(home());
        ASSERT_TRUE(std::filesystem::exists(engineLibrary())) << engineLibrary();
        ASSERT_EQ(orvo::com::registerServer(engineLibrary()), orvo::com::S_OK);
        ASSERT_TRUE(MProjectFile::InitializeFileObjects());
        ASSERT_NE(MProjectFile::Karst(), nullptr);
    }

    void TearDown() override
    {
        MDBase::CloseDB();
        MDBase::SetCalculateProjectSize(false);
        MProjectFile::FreeFileObjects();
        orvo::com::ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
        ::unsetenv("ORVO_COM_REGISTRY");
        ::unsetenv("ORVO_HOME");
    }

    karstx::IKarstObj &k() { return *MProjectFile::Karst(); }
    QString home() const { return QString::fromStdString(dir.file("home")); }
    QString path(const char *name) const { return QString::fromStdString(dir.file(name)); }

    // Everything the error log holds so far.
    QString log() const
    {
        QString all;
        for (const QString &f : QDir(home()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(home() + QLatin1Char('/') + f);
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(file.readAll());
        }
        return all;
    }

    std::int32_t table(std::int32_t n) { return MDBase::TblHandles(n); }
    // One column of every row of table n (meeting the condition), each
    // value taken by read(hsel, row, column name).
    template <class T, class Read>
    std::vector<T> columnValues(std::int32_t n, const char *column, const QString &where, Read read)
    {
        std::vector<T> out;
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        if (!where.isEmpty()) {
            EXPECT_EQ(k().QuickExpression(table(n), bstr(where).c_str(), &hexp), 0);
        }
        const auto name = bstr(QLatin1String(column));
        EXPECT_EQ(k().SelectRows(table(n), name.c_str(), hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        for (std::int32_t r = 0; r < count; ++r)
            out.push_back(read(hsel, r, name.c_str()));
        k().FreeSelect(hsel);
        if (hexp)
            k().FreeExpression(hexp);
        return out;
    }

    // The rows table n holds (its record count would include deleted rows).
    std::int32_t liveRows(std::int32_t n)
    {
        std::int32_t hsel = 0, count = -1, cols = 0;
        EXPECT_EQ(k().SelectRows(table(n), u"*", 0, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        k().FreeSelect(hsel);
        return count;
    }

    // The given columns of every row of table n of the open project (with a
    // condition text when one is given), in row order.
    std::vector<Row> rows(std::int32_t n, std::initializer_list<const char *> columns, const QString &where = {})
    {
        std::vector<Row> out;
        std::int32_t hexp = 0, hsel = 0;
        if (!where.isEmpty()) {
            EXPECT_EQ(k().QuickExpression(table(n), bstr(where).c_str(), &hexp), 0) << where.toStdString();
        }
        QString list;
        for (const char *c : columns)
            list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(c);
        EXPECT_EQ(k().SelectRows(table(n), bstr(list).c_str(), hexp, 0, 0, -1, 0, &hsel), 0);
        std::int32_t count = 0, cols = 0;
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        for (std::int32_t r = 0; r < count; ++r) {
            Row row;
            for (const char *c : columns) {
                Variant v;
                EXPECT_EQ(k().GetSelectColumn(hsel, r, bstr(QLatin1String(c)).c_str(), &v), 0);
                row.push_back(v.intValue());
            }
            out.push_back(row);
        }
        k().FreeSelect(hsel);
        if (hexp)
            k().FreeExpression(hexp);
        return out;
    }

    std::int32_t rowCount(std::int32_t n)
    {
        std::int32_t count = -1;
        EXPECT_EQ(k().GetTableRowCount(table(n), 0, &count), 0);
        return count;
    }

    // Appends one row of whole numbers to table n of the open project.
    void insert(std::int32_t n, std::initializer_list<std::pair<const char *, std::int32_t>> values)
    {
        std::int32_t hds = 0;
        ASSERT_EQ(k().CreateDS(table(n), &hds), 0);
        for (const auto &[column, value] : values) {
            Variant v = Variant::i4(value);
            ASSERT_EQ(k().SetDSColumn(hds, bstr(QLatin1String(column)).c_str(), &v), 0) << column;
        }
        EXPECT_EQ(k().InsertRow(hds), 0);
        k().FreeDS(hds);
    }

    // Deletes the rows of table n that meet the condition; the number deleted.
    std::int32_t remove(std::int32_t n, const QString &where)
    {
        std::int32_t hexp = 0;
        EXPECT_EQ(k().QuickExpression(table(n), bstr(where).c_str(), &hexp), 0);
        std::int32_t count = MDBase::DeleteRows(n, hexp);
        MDBase::FreeExpression(hexp);
        return count;
    }

    // The open project's database handle, found from one of its tables.
    std::int32_t database()
    {
        std::int32_t hdb = 0;
        EXPECT_EQ(k().QueryDbHandle(table(1), &hdb), 0);
        return hdb;
    }

    TempDir dir;

private:
    QByteArray savedTmp_;
};

} // namespace storetest
