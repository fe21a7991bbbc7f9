// Engine calls that change the catalog or the container's files (a table
// made and given indexes, an index added to a table with rows, a pack, a
// rename, an index and a table dropped, a column added), cut by a power
// failure at every point where the disk may change, with partial
// write-back. Each such call is wholly there or wholly absent: the
// catalog, the container's files and their rows are as after some step
// since the last durable one, the database opens, every table reads, the
// indexes agree with a scan, and a row goes in and out again.
#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include "PowerCut.h"
#include "TxnFixture.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

// What a cut may show of the database: its container's files, its catalog
// and every table's live rows.
struct Shape {
    std::map<std::u16string, std::uint32_t> files;   // name: length (0 for an index)
    std::map<std::u16string, std::u16string> indexes;   // name: table and key
    std::map<std::u16string, std::vector<std::string>> rows;   // by table, each row's columns, or "-"
    bool operator==(const Shape &) const = default;
};

std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// Files and lengths, indexes, and each table's rows (deleted ones as "-").
void PrintTo(const Shape &s, std::ostream *out)
{
    for (const auto &[name, length] : s.files)
        *out << narrow(name) << " " << length << "; ";
    for (const auto &[name, key] : s.indexes)
        *out << narrow(name) << " on " << narrow(key) << "; ";
    for (const auto &[table, rows] : s.rows) {
        *out << narrow(table) << ":";
        for (const std::string &r : rows)
            *out << (r == "-" ? " -" : " " + std::to_string(std::hash<std::string>()(r) % 1000));
        *out << "; ";
    }
}

constexpr int kShards = 6;
constexpr int kSamplesPerCut = 2;

class CatalogPowerCut : public powercut::TracedTest<TxnTest>, public ::testing::WithParamInterface<int> {
protected:
    std::int32_t tableNamed(const char16_t *name)
    {
        std::int32_t h = 0;
        return ops::GetTableHandle(hdb, name, &h) == 0 ? h : 0;
    }
    std::int32_t insertInto(const char16_t *table, std::int32_t n, std::int32_t m, const std::u16string &text)
    {
        std::int32_t h = 0;
        if (std::int32_t rc = ops::CreateDS(tableNamed(table), &h))
            return rc;
        Variant vn = Variant::r8(n), vm = Variant::r8(m), vt = Variant::text(BStr(text));
        EXPECT_EQ(ops::SetDSColumn(h, table[1] == u'1' ? u"A" : u"N", &vn), 0);
        EXPECT_EQ(ops::SetDSColumn(h, table[1] == u'1' ? u"B" : u"M", &vm), 0);
        EXPECT_EQ(ops::SetDSColumn(h, table[1] == u'1' ? u"T" : u"W", &vt), 0);
        std::int32_t rc = ops::InsertRow(h);
        ops::FreeDS(h);
        return rc;
    }

    // One engine call each, but the rows of T3, which go in by one commit.
    std::vector<std::function<std::int32_t()>> script()
    {
        return {
            [&] {
                std::int32_t h = 0;
                return ops::CreateTable(hdb, u"T3", u"N integer, M integer, W longvarchar", 0, &h);
            },
            [&] { return ops::CreateIndex(tableNamed(u"T3"), u"ByN", u"N", 0); },
            [&] { return ops::CreateIndex(tableNamed(u"T3"), u"ByM", u"M", 1); },
            [&] {
                std::int32_t htrans = 0;
                if (std::int32_t rc = ops::StartTransaction(hdb, u"rows", &htrans))
                    return rc;
                for (std::int32_t i = 0; i < 8; ++i)
                    EXPECT_EQ(insertInto(u"T3", i % 3, i, std::u16string(200 + 50 * i, u'w')), 0);
                return ops::Commit(htrans);
            },
            [&] { return ops::CreateIndex(tableNamed(u"T1"), u"ByB", u"B", 0); },
            [&] {
                std::int32_t hexp = 0, n = 0;
                EXPECT_EQ(ops::QuickExpression(tableNamed(u"T1"), u"A = 2", &hexp), 0);
                std::int32_t rc = ops::DeleteRows(tableNamed(u"T1"), hexp, &n);
                ops::FreeExpression(hexp);
                return rc;
            },
            [&] { return ops::PackTable(tableNamed(u"T1"), 0); },
            [&] { return ops::RenameTable(tableNamed(u"T3"), u"T4"); },
            [&] { return ops::DropIndex(tableNamed(u"T1"), u"ByA"); },
            [&] { return ops::AddTableColumns(tableNamed(u"T1"), u"C integer"); },
            [&] { return ops::DropTable(tableNamed(u"T4"), 0); },
            [&] { return insertInto(u"T1", 5, 50, u"after the changes"); },
        };
    }

    void build()
    {
        makeTable(u"K counter, A integer, B integer, T longvarchar");
        ASSERT_EQ(ops::CreateIndex(ht, u"ByA", u"A", 0), 0);
        for (std::int32_t i = 0; i < 12; ++i)
            ASSERT_EQ(insertInto(u"T1", i % 4, 30 - i, u"row " + number(i) + std::u16string(300, u't')), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(path("Home.pjd"));
    }

    template <class Fn>
    Fn driverCall(const char16_t *name)
    {
        DatabaseHandle *d = db();
        return d && d->driver && d->driver->module ? reinterpret_cast<Fn>(GetProcedure(d->driver->module, name))
                                                   : nullptr;
    }
    std::map<std::u16string, std::uint32_t> containerFiles()
    {
        std::map<std::u16string, std::uint32_t> out;
        auto first = driverCall<decltype(&qfs_findfirstW)>(u"qfs_findfirstW");
        auto next = driverCall<decltype(&qfs_findnextW)>(u"qfs_findnextW");
        auto close = driverCall<decltype(&qfs_findclose)>(u"qfs_findclose");
        EXPECT_TRUE(first && next && close);
        if (!first || !next || !close)
            return out;
        QfsFindData data{};
        QfsFind *f = first(db()->volume, u"/*", &data);
        if (!f || f == QFS_BAD_FIND)
            return out;
        // An opening rebuilds the indexes the marks name and drops the
        // marks: neither tells one step from another.
        auto ends = [](const std::u16string &name, const std::u16string &ext) {
            return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
        };
        do {
            const std::u16string name = Text(data.name, 62);
            if (name != u"." && name != u".." && !ends(name, u".ixm"))
                out[name] = ends(name, u".qdx") ? 0 : data.size;
        } while (next(f, &data) == 0);
        close(f);
        return out;
    }
    std::vector<std::string> rowsOf(std::int32_t htable)
    {
        std::vector<std::string> out;
        forEachRow(static_cast<TableHandle *>(handleRecord(htable)), [&](DataSetHandle *ds) {
            std::string r;
            for (std::int32_t i = 0; i < ds->columnCount; ++i) {
                const TableColumn *c = ds->columns[i].column;
                if (c->type == coltype::CT_LONGVARCHAR) {
                    char16_t *text = nullptr;
                    EXPECT_EQ(ReadColumnValue(ds, i, &text, sizeof text, 0), 0);
                    for (const char16_t *p = text; p && *p; ++p)
                        r += static_cast<char>(*p);
                    std::free(text);
                } else {
                    const auto *at = reinterpret_cast<const char *>(ds->rowBuffer + ds->columns[i].offset);
                    r.append(at, c->byteWidth);
                }
                r += '|';
            }
            out.push_back(r);
        }, [&] { out.push_back("-"); });
        return out;
    }
    Shape shape()
    {
        Shape s;
        s.files = containerFiles();
        std::int32_t count = 0, henum = 0;
        EXPECT_EQ(ops::EnumDbTables(hdb, &count, &henum), 0);
        for (std::int32_t i = 0; i < count; ++i) {
            ops::TableInfo info{};
            EXPECT_EQ(ops::GetEnumTable(henum, i, &info), 0);
            s.rows[info.name] = rowsOf(tableNamed(info.name));
        }
        ops::FreeEnumHandle(henum);
        EXPECT_EQ(ops::EnumDbIndices(hdb, &count, &henum), 0);
        for (std::int32_t i = 0; i < count; ++i) {
            ops::IndexInfo info{};
            EXPECT_EQ(ops::GetEnumIndex(henum, i, &info), 0);
            s.indexes[info.name] = std::u16string(info.tableName) + u":" + info.expression;
        }
        ops::FreeEnumHandle(henum);
        return s;
    }
    // Every index (each on one whole-number column) finds by an exact
    // condition the rows a full read finds, absent values included.
    void expectEveryIndexAgrees(const Shape &s, const std::string &what)
    {
        for (const auto &[name, key] : s.indexes) {
            const std::u16string table = key.substr(0, key.find(u':'));
            std::u16string column = key.substr(key.find(u':') + 1);
            if (column.size() > 2 && column.front() == u'[' && column.back() == u']')
                column = column.substr(1, column.size() - 2);
            const std::int32_t h = tableNamed(table.c_str());
            auto *t = static_cast<TableHandle *>(handleRecord(h));
            std::uint32_t number = 0;
            while (number < t->columnCount && !SameName(t->columns[number].name, column.c_str()))
                ++number;
            ASSERT_LT(number, t->columnCount) << what << ": " << narrow(key);
            const std::map<std::int32_t, std::int32_t> values = scan(h, number);
            for (std::int32_t v = -1; v <= 31; ++v) {
                auto it = values.find(v);
                const std::u16string condition = column + u" = " + txnfixture::number(v);
                EXPECT_EQ(countIn(h, condition.c_str()), it == values.end() ? 0 : it->second)
                    << what << ": index " << std::string(name.begin(), name.end()) << ", "
                    << std::string(condition.begin(), condition.end());
            }
        }
    }

    bool checkDisk(const std::vector<Shape> &shapes, std::size_t durable, std::size_t finished,
                   const std::string &what)
    {
        const int before = powercut::failuresSoFar();
        if (!openCut(what))
            return false;
        const Shape now = shape();
        EXPECT_TRUE(afterAStep(now, shapes, durable, finished)) << what << ": not the database after any step since the last durable one: "
                           << ::testing::PrintToString(now) << "\nafter the last finished step: "
                           << ::testing::PrintToString(shapes[finished]);
        expectEveryIndexAgrees(now, what);
        ht = tableNamed(u"T1");
        EXPECT_EQ(insertInto(u"T1", 77, 77, std::u16string(2000, u'p')), 0) << what;
        std::int32_t erased = 0;
        EXPECT_EQ(erase(u"A = 77", &erased), 0) << what;
        EXPECT_EQ(erased, 1) << what;
        EXPECT_EQ(ops::CloseDb(hdb), 0) << what;
        hdb = 0;
        for (auto &e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename(), "Home.pjd") << what << ": left in the folder";
        return powercut::failuresSoFar() == before;
    }
};

// The script run from the built file in-process for the shape after each
// step, then in a traced child whose log syncs 1 ms after a group (so that
// syncs fall between the driver calls of one engine call), noting its files
// after each step; then this shard's cut points opened and checked.
TEST_P(CatalogPowerCut, EachCatalogChangeIsWholeOrAbsent)
{
    build();
    ASSERT_FALSE(HasFatalFailure());
    const auto steps = script();
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    std::vector<Shape> shapes = {shape()};
    for (const auto &step : steps) {
        ASSERT_EQ(step(), 0) << "step " << shapes.size();
        shapes.push_back(shape());
        ASSERT_NE(shapes.back(), shapes[shapes.size() - 2]) << "step " << shapes.size() - 1 << " changed nothing";
    }
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;

    powercut::writeFolder(dir.path(), {{"Home.pjd", pristine}});
    const powercut::Files start = powercut::readFolder(dir.path());
    const int status = powercut::runTraced(traces.path(), [&] {
        ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
        if (!powercut::openAsApplication(project, hinst, hdb))
            return 10;
        long n = 0;
        for (const auto &step : steps) {
            if (step() != 0 || HasFailure())
                return 12;
            powercut::noteStep(++n);
            powercut::noteCurrent(dir.path());
        }
        const std::int32_t rc = ops::CloseDb(hdb);
        powercut::noteCurrent(dir.path());
        return rc == 0 ? 0 : 14;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<powercut::Event> events = powercut::readTrace(traces.path());

    // A sync of the folder's files makes every step finished before it
    // durable: each one's changes were in the log when it returned.
    const std::string folder = fs::weakly_canonical(dir.path()).string() + "/";
    std::size_t finished = 0, durable = 0;
    int point = 0, checked = 0, failed = 0;
    powercut::Copies copies;
    for (std::size_t cut = 0; cut <= events.size() && failed < 3; ++cut) {
        if (cut > 0) {
            const powercut::Event &e = events[cut - 1];
            if (e.kind == 'M')
                finished = std::size_t(e.step);
            if (e.kind == 'S' && e.path.rfind(folder, 0) == 0)
                durable = finished;
            if (e.kind == 'M' || e.kind == 'W')
                continue;   // the disk is as it was a cut before
        }
        if (point++ % kShards != GetParam())
            continue;
        failed += powercut::checkPartialDisks(copies, start, events, cut, finished, dir.path(), kSamplesPerCut,
                                              [&](const std::string &what) {
                                                  ++checked;
                                                  return checkDisk(shapes, durable, finished, what);
                                              });
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, CatalogPowerCut, ::testing::Range(0, kShards));

} // namespace
