// An update of many rows in place sends each changed block of the table
// once, when the call ends, instead of a write for every row: the host file
// then holds every change, and a process killed before any of those writes
// opens again with its index agreeing with the rows and every row wholly as
// before or wholly updated, but for a row that spans two blocks lying apart
// in the container (they take two writes, as they always did).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RowsFixture.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "KillAtWrite.h"

namespace {

using namespace rowsfixture;

constexpr std::int32_t kRows = 3000;
// Row i (counter i + 1) holds D = its key, spread over the rows so that the
// update meets them out of their order, and V = i.
std::uint32_t keyOf(std::int32_t i) { return static_cast<std::uint32_t>((i * 1231) % kRows); }

class UpdateWrites : public RowsTest {
protected:
    std::string file;
    std::vector<unsigned char> pristine;
    int halfRows = 0; // of the last look at the rows

    void SetUp() override
    {
        RowsTest::SetUp();
        orvo::test::disarmKillAtWrite();
        file = std::string(project.begin(), project.end());
        makeTable(u"K counter, D dword, V dword, C char(20)");
        ASSERT_EQ(ops::CreateIndex(ht, u"ByD", u"D", 0), 0);
        std::int32_t hds = 0;
        ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
        Variant c = Variant::text(BStr(u"a row of some width"));
        for (std::int32_t i = 0; i < kRows; ++i) {
            Variant d = Variant::i4(static_cast<std::int32_t>(keyOf(i))), v = Variant::i4(i);
            ASSERT_EQ(ops::SetDSColumn(hds, u"D", &d), 0);
            ASSERT_EQ(ops::SetDSColumn(hds, u"V", &v), 0);
            ASSERT_EQ(ops::SetDSColumn(hds, u"C", &c), 0);
            ASSERT_EQ(ops::InsertRow(hds), 0);
        }
        ops::FreeDS(hds);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(file);
    }
    void restore()
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(pristine.data()), static_cast<std::streamsize>(pristine.size()));
    }
    // The rows with D below half the keys move their key up by kRows and V by one.
    std::int32_t updateHalf()
    {
        std::int32_t hub = 0, hexp = 0, n = -1;
        Variant up = Variant::i4(kRows), one = Variant::i4(1);
        EXPECT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"D", UPDATE_ADD, &up), 0);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"V", UPDATE_ADD, &one), 0);
        const std::u16string condition = u"D < " + dbfixture::u16(std::to_string(kRows / 2));
        EXPECT_EQ(ops::QuickExpression(ht, condition.c_str(), &hexp), 0);
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, &n);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc == 0 && n != kRows / 2 ? -1 : rc;
    }
    // In a child: opens, counts its writes (killed before the killAt-th,
    // 0: never), updates and closes; reports the writes before and after
    // the update through the pipe.
    int runChild(long killAt, long *before, long *after)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            orvo::test::armKillAtWrite(killAt);
            std::int32_t inst = 0, h = 0;
            if (CreateInstance(&inst) != 0 ||
                ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0 ||
                ops::GetTableHandle(h, u"T1", &ht) != 0)
                ::_exit(10);
            auto report = [&] {
                const char *n = std::getenv("KARST_WRITES_DONE");
                std::string line = std::string(n ? n : "0") + "\n";
                if (::write(fds[1], line.data(), line.size()) < 0)
                    ::_exit(13);
            };
            report();
            if (updateHalf() != 0)
                ::_exit(12);
            report();
            ::_exit(ops::CloseDb(h) == 0 ? 0 : 14);
        }
        ::close(fds[1]);
        std::string got;
        char buffer[128];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::size_t eol = got.find('\n');
        if (before && eol != std::string::npos)
            *before = std::atol(got.c_str());
        if (after && eol != std::string::npos && got.find('\n', eol + 1) != std::string::npos)
            *after = std::atol(got.c_str() + eol + 1);
        return status;
    }
    // Every row as before or wholly updated, how many updated, and the
    // index finds each row by its key.
    void expectRowsWhole(const std::string &what, std::int32_t *updated)
    {
        *updated = 0;
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0) << what;
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t rows = 0;
        EXPECT_EQ(QueryTableRowCount(t, &rows), 0);
        EXPECT_EQ(rows, static_cast<std::uint32_t>(kRows)) << what;
        std::vector<unsigned char> buffer(std::size_t(t->rowBufferWidth) + 16);
        std::vector<std::uint32_t> keys;
        int half = 0;
        for (std::uint32_t row = 1; row <= rows; ++row) {
            ASSERT_EQ(ReadTableRow(t, static_cast<std::int32_t>(row), buffer.data()), 0) << what;
            std::uint32_t k = 0, d = 0, v = 0;
            std::memcpy(&k, buffer.data() + t->columns[0].rowOffset, 4);
            std::memcpy(&d, buffer.data() + t->columns[1].rowOffset, 4);
            std::memcpy(&v, buffer.data() + t->columns[2].rowOffset, 4);
            const std::int32_t i = static_cast<std::int32_t>(k) - 1;
            const bool old = d == keyOf(i) && v == static_cast<std::uint32_t>(i);
            const bool moved = keyOf(i) < kRows / 2 && d == keyOf(i) + kRows && v == static_cast<std::uint32_t>(i) + 1;
            half += !old && !moved;
            *updated += moved;
            if (row % 37 == 0)
                keys.push_back(d);
        }
        UnlockPhysicalTable(t);
        // at most one row at each block boundary of the table's file
        const std::uint32_t boundaries = rows * t->recordLength / 16384 + 1;
        EXPECT_LE(half, static_cast<int>(boundaries)) << what << ": rows part updated";
        halfRows = half;
        for (std::uint32_t d : keys)
            EXPECT_EQ(count((u"D = " + dbfixture::u16(std::to_string(d))).c_str()), 1) << what << ": key " << d;
        EXPECT_EQ(count(u"D >= 0"), kRows) << what << ": every row through the index";
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
    }
};

TEST_F(UpdateWrites, ManyRowsGoOutABlockAtATimeAndAKillLeavesEachRowWhole)
{
    long before = 0, after = 0;
    int status = runChild(0, &before, &after);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long writes = after - before;
    // The changed rows lie in a few dozen blocks; each goes once.
    EXPECT_GT(writes, 0);
    EXPECT_LT(writes, kRows / 20) << "a write for each row";
    std::int32_t updated = 0;
    expectRowsWhole("not killed", &updated);
    EXPECT_EQ(updated, kRows / 2);
    EXPECT_EQ(halfRows, 0);

    for (long n = before + 1; n <= after; ++n) {
        const std::string what = "killed before write " + std::to_string(n - before) + " of the update";
        restore();
        status = runChild(n, nullptr, nullptr);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << ": status " << status;
        expectRowsWhole(what, &updated);
        if (HasFailure())
            return;
    }
}

// An update whose condition an index answers alone walks the rows in row
// order rather than in key order when no action changes a key, a long value
// or a date: each row changes once, the others not at all, and the file is
// the same as after the same update by a condition the index does not
// answer alone (a walk in row order), per call and committed.
TEST_F(UpdateWrites, AnUpdateByIndexLeavesTheRowsOfAWalkInRowOrder)
{
    struct Case {
        const char16_t *condition;
        std::int32_t rows;
    } cases[] = {
        {u"D < 1500", 1500},
        {u"D <= 700", 701},
        {u"D > 2100", 899},
        {u"D = 42", 1},
    };
    for (bool committed : {false, true})
        for (const Case &c : cases) {
            const std::u16string text = c.condition;
            const std::string what = std::string(text.begin(), text.end()) + (committed ? ", committed" : ", per call");
            std::vector<unsigned char> rows[2];
            for (int walk = 0; walk < 2; ++walk) {
                restore();
                ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0) << what;
                ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
                std::int32_t htrans = 0;
                if (committed)
                    ASSERT_EQ(ops::StartTransaction(hdb, u"T", &htrans), 0) << what;
                std::int32_t hub = 0, hexp = 0, n = -1;
                Variant one = Variant::i4(1), more = Variant::text(BStr(u"+"));
                ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
                ASSERT_EQ(ops::AddUpdateAction(hub, u"V", UPDATE_ADD, &one), 0);
                ASSERT_EQ(ops::AddUpdateAction(hub, u"C", UPDATE_ADD, &more), 0);
                // a term on V keeps the walk in row order, as it always was
                const std::u16string condition = std::u16string(c.condition) + (walk ? u" AND V >= 0" : u"");
                ASSERT_EQ(ops::QuickExpression(ht, condition.c_str(), &hexp), 0) << what;
                EXPECT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0) << what;
                ops::FreeExpression(hexp);
                ops::FreeUpdateBlk(hub);
                if (committed)
                    EXPECT_EQ(ops::Commit(htrans), 0) << what;
                else
                    EXPECT_EQ(n, c.rows) << what;
                TableHandle *t = table();
                ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
                std::vector<unsigned char> buffer(std::size_t(t->rowBufferWidth) + 16);
                std::int32_t changed = 0;
                for (std::int32_t row = 1; row <= kRows; ++row) {
                    ASSERT_EQ(ReadTableRow(t, row, buffer.data()), 0) << what;
                    rows[walk].insert(rows[walk].end(), buffer.begin(), buffer.begin() + t->rowBufferWidth);
                    std::uint32_t v = 0;
                    std::memcpy(&v, buffer.data() + t->columns[2].rowOffset, 4);
                    const auto i = static_cast<std::uint32_t>(row - 1);
                    EXPECT_TRUE(v == i || v == i + 1) << what << ": row " << row << " V " << v;
                    changed += v == i + 1;
                }
                UnlockPhysicalTable(t);
                EXPECT_EQ(changed, c.rows) << what;
                EXPECT_EQ(count(u"D >= 0"), kRows) << what << ": every row through the index";
                ASSERT_EQ(ops::CloseDb(hdb), 0);
                hdb = 0;
            }
            EXPECT_TRUE(rows[0] == rows[1]) << what << ": the rows differ from the walk in row order";
        }
}

} // namespace
