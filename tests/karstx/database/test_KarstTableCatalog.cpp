/*
 * Checks that a table file from outside can be taken into a project as a table, and that it can be
 * released again without losing the file. The helper builds the file first: it fills a table in a
 * second project, closes that project, mounts its container and copies the table file out to disk.
 * The test then catalogs that copy in its own project, examines columns, rows and counter index,
 * and uncatalogs it. The second project must be closed before its container is mounted directly.
 */
#include <cstring>
#include <fstream>

#include "DbFixture.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

class TableCatalog : public DbTest {
protected:
    // A table file on disk, taken out of another project's container.
    std::string exportedTable(std::uint32_t rows)
    {
        std::u16string other = makeProject("Other.pjd");
        std::int32_t hdb = 0, ht = 0;
        EXPECT_EQ(open(other, kAppOpen, &hdb), 0);
        EXPECT_EQ(ops::CreateTable(hdb, u"Src", u"K counter, V dword", 0, &ht), 0);
        TableHandle *t = static_cast<TableHandle *>(handleRecord(ht));
        EXPECT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
        std::vector<unsigned char> row(t->rowBufferWidth + 8, 0);
        // Row i holds the counter i and the value 100 * i, so the third row is (3, 300).
        for (std::uint32_t i = 1; i <= rows; ++i) {
            std::memcpy(&row[t->columns[0].rowOffset], &i, 4);
            std::uint32_t v = 100 * i;
            std::memcpy(&row[t->columns[1].rowOffset], &v, 4);
            EXPECT_EQ(AppendTableRecord(t, row.data(), nullptr), 0);
        }
        UnlockPhysicalTable(t);
        // The driver functions are looked up through a database record, but the real one goes away
        // with CloseDb. A bare record with the driver copied into it beforehand serves for the
        // lookups that follow.
        DatabaseHandle slotOnly{};
        slotOnly.driver = record(hdb)->driver;
        EXPECT_EQ(ops::CloseDb(hdb), 0);
        auto mount = DriverProc<decltype(&qfs_mountW)>(&slotOnly, QFS_MOUNT);
        auto openf = DriverProc<decltype(&qfs_openW)>(&slotOnly, QFS_OPEN);
        auto read = DriverProc<decltype(&qfs_read)>(&slotOnly, QFS_READ);
        auto close = DriverProc<decltype(&qfs_close)>(&slotOnly, QFS_CLOSE);
        auto umount = DriverProc<decltype(&qfs_umount)>(&slotOnly, QFS_UMOUNT);
        QfsVolume *v = nullptr;
        EXPECT_EQ(mount(other.c_str(), nullptr, -1, 0x10, 8, &v), 0);
        QfsFile *f = openf(v, u"/Src.qtb", QFS_O_RDONLY, 0);
        std::string out = path("Src.qtb");
        std::ofstream file(out, std::ios::binary);
        char buf[4096];
        // Stops at the end of the file or on a read error. The last block can be shorter than the
        // buffer, so n bytes are written and not the buffer's size.
        for (std::int32_t n; (n = read(f, buf, sizeof buf)) > 0;)
            file.write(buf, n);
        // The file has to be closed before the volume it lies on is unmounted.
        close(f);
        umount(v);
        return out;
    }
};

TEST_F(TableCatalog, AdoptsAFileWithItsRowsAndCounterIndex)
{
    std::string src = exportedTable(3);
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(makeProject(), kAppOpen, &hdb), 0);
    // A path without a file behind it is refused.
    EXPECT_EQ(ops::CatalogTable(hdb, u"Imp", u16(path("none.qtb")).c_str(), 0, &ht), DBERR_INVALID_FNAME);
    // The file exists this time, so the refusal comes from the flag alone.
    EXPECT_EQ(ops::CatalogTable(hdb, u"Imp", u16(src).c_str(), 4, &ht), DBERR_NOCATALOG_INMEMORY);
    ASSERT_EQ(ops::CatalogTable(hdb, u"Imp", u16(src).c_str(), 0, &ht), 0);
    // Names are compared without regard to case, so imp is already taken.
    EXPECT_EQ(ops::CatalogTable(hdb, u"imp", u16(src).c_str(), 0, &ht), DBERR_TABLE_EXISTS);
    std::int32_t found = 0;
    ASSERT_EQ(ops::GetTableHandle(hdb, u"Imp", &found), 0);
    TableHandle *t = static_cast<TableHandle *>(handleRecord(found));
    ASSERT_EQ(t->columnCount, 2u);
    EXPECT_EQ(Text(t->columns[1].name, 32), u"V");
    ASSERT_NE(t->counterColumn, nullptr);
    // Only the data file was exported, so this index was made while cataloging.
    EXPECT_NE(t->counterColumn->index, nullptr);
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    std::uint32_t rows = 0;
    QueryTableRowCount(t, &rows);
    EXPECT_EQ(rows, 3u);
    UnlockPhysicalTable(t);

    char16_t back[300] = {};
    ASSERT_EQ(ops::UncatalogTable(found, back, 300), 0);
    // The path lies inside the project's container and is named after the table, not after
    // Src.qtb.
    EXPECT_EQ(std::u16string(back), u"/Imp.qtb");
    EXPECT_EQ(DbFileExists(record(hdb), back, 0), 0); // the data file stays
    EXPECT_EQ(record(hdb)->indexCount, 0u);           // its index files go
    EXPECT_EQ(ops::GetTableHandle(hdb, u"Imp", &found), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

} // namespace
