// The journal, in-progress and undo files byte for byte.
#include <filesystem>
#include <fstream>

#include "TxnFixture.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

std::uint32_t u32(const std::vector<unsigned char> &b, std::size_t at)
{
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
           std::uint32_t(b.at(at + 3)) << 24;
}
std::u16string wide(const std::vector<unsigned char> &b, std::size_t at, std::size_t bytes)
{
    std::u16string s;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        char16_t c = static_cast<char16_t>(b.at(at + i) | b.at(at + i + 1) << 8);
        if (!c)
            break;
        s += c;
    }
    return s;
}

// Copies of the transaction's files taken at chosen steps of a commit.
struct Capture {
    std::string journal, ipt, undo;
    std::uint32_t atStep = 0;
    std::vector<unsigned char> journalBytes, iptBytes, undoBytes;
};
Capture *gCapture = nullptr;

struct Day {
    int year, month, day;
};
Day today()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
// The year, month and day at offset at (32-bit year, then a byte each) are
// those of one of the two days (a run across midnight sees either).
void expectDay(const std::vector<unsigned char> &b, std::size_t at, Day first, Day last)
{
    auto matches = [&](Day d) {
        return u32(b, at) == static_cast<std::uint32_t>(d.year) && b.at(at + 4) == d.month && b.at(at + 5) == d.day;
    };
    EXPECT_TRUE(matches(first) || matches(last)) << u32(b, at) << "-" << int(b.at(at + 4)) << "-" << int(b.at(at + 5));
}

void captureStep(std::uint32_t step)
{
    if (!gCapture || step != gCapture->atStep)
        return;
    gCapture->journalBytes = dbfixture::fileBytes(gCapture->journal);
    gCapture->iptBytes = dbfixture::fileBytes(gCapture->ipt);
    if (!gCapture->undo.empty())
        gCapture->undoBytes = dbfixture::fileBytes(gCapture->undo);
}

class JournalLayout : public TxnTest {
protected:
    void SetUp() override
    {
        TxnTest::SetUp();
        makeTables();
    }
    void TearDown() override
    {
        gCapture = nullptr;
        TxnTest::TearDown();
    }
    std::string journalOf(std::int32_t htrans)
    {
        auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
        std::u16string p = t->journalPath;
        return std::string(p.begin(), p.end());
    }
    // Has the commit of htrans copy its undo file ("tru.tlg") whenever it
    // has grown: c ends with the file at its fullest, before the undo pass
    // marks its records undone.
    void captureFullestUndo(Capture &c, std::int32_t htrans)
    {
        std::string path = journalOf(htrans);
        c.journal = path;
        c.ipt = path.substr(0, path.size() - 4) + ".ipt";
        c.undo = (dir.path() / "tru.tlg").string();
        gCapture = &c;
        SetCommitStepHook([](std::uint32_t step) {
            if (gCapture && fs::exists(gCapture->undo) && fs::file_size(gCapture->undo) > gCapture->undoBytes.size()) {
                gCapture->atStep = step;
                captureStep(step);
            }
        });
    }
};

TEST_F(JournalLayout, HeaderOfANewJournal)
{
    std::int32_t htrans = 0;
    const std::u16string name = u"abcdefghijklmnopqrstuvwxyz0123"; // 30 characters
    Day first = today();
    ASSERT_EQ(ops::StartTransaction(hdb, name.c_str(), &htrans), 0);
    Day last = today();
    std::string path = journalOf(htrans);
    EXPECT_EQ(fs::path(path).parent_path(), dir.path()) << "the database's folder when no path is given";
    EXPECT_EQ(fs::path(path).filename(), "tr.tlg");
    auto b = dbfixture::fileBytes(path);
    const std::uint32_t n = db()->tableCount;
    ASSERT_EQ(b.size(), 672u + 64u * n);
    EXPECT_EQ(wide(b, 0, 48), name.substr(0, 23));
    EXPECT_EQ(u32(b, 0x30), 0x65FB67A9u);
    EXPECT_EQ(u32(b, 0x34), 672u + 64u * n);
    // The date is laid out as the end record's: year, then month and day bytes.
    std::vector<unsigned char> date = {b[0x38], b[0x39], b[0x3A], b[0x3B], b[0x3C], b[0x3D]};
    expectDay(date, 0, first, last);
    for (std::size_t i = 0x41; i < 0x48; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(wide(b, 0x48, 80), u"Orvo");
    EXPECT_EQ(wide(b, 0x98, 512), dbfixture::u16(path));
    EXPECT_EQ(u32(b, 0x298), 0u);
    EXPECT_EQ(u32(b, 0x29C), 0u);
    for (std::size_t i = 0x2A0; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << "slot byte " << i;
    auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
    EXPECT_EQ(std::u16string(t->name), name.substr(0, 23));
    EXPECT_EQ(ops::Rollback(htrans), 0);
}

TEST_F(JournalLayout, RecordsOfInsertUpdateAndDelete)
{
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"rec", &htrans), 0);
    std::string path = journalOf(htrans);
    const std::uint32_t start = 672u + 64u * db()->tableCount;
    Row r;
    r.a = 7;
    r.s = u"ab";
    r.t = u"xyz";
    ASSERT_EQ(insert(r), 0); // Y gets an empty binary, T a text
    Row plain;
    plain.a = 1;
    ASSERT_EQ(insert(plain), 0); // T without a value
    ASSERT_EQ(update(u"A = 7", 3, u"q", u"tail", true), 0);
    ASSERT_EQ(erase(u"A = 3"), 0);
    // The records as the commit's replay reads them: after the table names
    // are written (step 4), before the replay.
    Capture c;
    c.journal = path;
    c.ipt = path.substr(0, path.size() - 4) + ".ipt";
    c.atStep = 4;
    gCapture = &c;
    SetCommitStepHook(&captureStep);
    ASSERT_EQ(ops::Commit(htrans), 0);
    const auto &b = c.journalBytes;
    ASSERT_FALSE(b.empty());

    // Insert: header, then one item per column: K, A, S, T, Y.
    std::size_t at = start;
    EXPECT_EQ(u32(b, at + 0x00), 0x20000000u);
    EXPECT_EQ(u32(b, at + 0x04), at);
    EXPECT_EQ(u32(b, at + 0x0C), 0u);
    EXPECT_EQ(u32(b, at + 0x10), 5u);
    EXPECT_EQ(u32(b, at + 0x14), 0u) << "the first table of the transaction";
    EXPECT_EQ(u32(b, at + 0x18), 0xFFFFFFFFu);
    EXPECT_EQ(u32(b, at + 0x1C), 0u);
    std::size_t item = at + 32;
    struct Want {
        std::uint32_t length, flags;
    };
    const Want want[] = {{4, 0}, {4, 0}, {16, 0}, {8, 1}, {4, 1}};
    std::uint32_t itemsLength = 0;
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(u32(b, item + 0x00), want[i].length) << "column " << i;
        EXPECT_EQ(u32(b, item + 0x04), item) << "column " << i;
        EXPECT_EQ(u32(b, item + 0x08), i);
        EXPECT_EQ(u32(b, item + 0x0C), want[i].flags) << "column " << i;
        if (i == 1) {
            EXPECT_EQ(u32(b, item + 16), 7u);
        }
        if (i == 2) {
            EXPECT_EQ(wide(b, item + 16, 16), u"ab      ");
        }
        if (i == 3) {
            EXPECT_EQ(wide(b, item + 16, 8), u"xyz");
        }
        if (i == 4) {
            EXPECT_EQ(u32(b, item + 16), 0u) << "the length word of an empty binary";
        }
        itemsLength += 16 + u32(b, item);
        item += 16 + u32(b, item);
    }
    EXPECT_EQ(u32(b, at + 0x08), itemsLength) << "an insert counts only its items";

    // The second insert: a long text without a value journals 4 zero bytes, flag 0.
    at = item;
    EXPECT_EQ(u32(b, at), 0x20000000u);
    item = at + 32 + (16 + 4) * 2 + (16 + 16); // K, A, then S of 8 characters
    EXPECT_EQ(u32(b, item + 0x00), 4u);
    EXPECT_EQ(u32(b, item + 0x0C), 0u);
    EXPECT_EQ(u32(b, item + 16), 0u);
    at = at + 32 + u32(b, at + 0x08);

    // Update: three actions, then the condition's one term.
    EXPECT_EQ(u32(b, at + 0x00), 0x10000000u);
    EXPECT_EQ(u32(b, at + 0x04), at);
    EXPECT_EQ(u32(b, at + 0x10), 4u);
    EXPECT_EQ(u32(b, at + 0x18), 3u);
    EXPECT_EQ(u32(b, at + 0x1C), 1u);
    item = at + 32;
    const std::uint32_t columns[] = {1, 2, 3, 1};
    const std::uint32_t ops[] = {UPDATE_SET, UPDATE_SET, UPDATE_ADD};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t vlen = u32(b, item + 0x18);
        EXPECT_EQ(u32(b, item + 0x00), 36 + vlen);
        EXPECT_EQ(u32(b, item + 0x04), item);
        EXPECT_EQ(u32(b, item + 0x08), 4u) << "actions and comparisons are kind 4";
        EXPECT_EQ(u32(b, item + 0x10), columns[i]);
        if (i < 3) {
            EXPECT_EQ(u32(b, item + 0x0C), ops[i]);
        }
        if (i == 2) {
            EXPECT_EQ(u32(b, item + 0x1C), 1u) << "a long text's value is text";
            EXPECT_EQ(wide(b, item + 36, vlen), u"tail");
        }
        item += 36 + vlen;
    }
    EXPECT_EQ(u32(b, at + 0x08), item - at) << "an update counts its header too";

    // Delete: the condition's term.
    at = item;
    EXPECT_EQ(u32(b, at + 0x00), 0x30000000u);
    EXPECT_EQ(u32(b, at + 0x10), 1u);
    EXPECT_EQ(u32(b, at + 0x18), 0u);
    EXPECT_EQ(u32(b, at + 32 + 0x10), 1u) << "the term's column";
    EXPECT_EQ(u32(b, at + 0x08), 36 + u32(b, at + 32 + 0x18));
    EXPECT_EQ(at + 32 + u32(b, at + 0x08) + 64, b.size()) << "the end record follows";
}

// Records held in memory reach the journal at the commit byte for byte as
// records written one by one do, however they lie against the bound of what
// is held: split by it or larger than it. Each commit fails its replay at
// the last record, so that every run starts from the same tables.
TEST_F(JournalLayout, HeldRecordsReachTheJournalAsWrittenOnes)
{
    Row r;
    r.a = 2;
    ASSERT_EQ(insert(r), 0);
    ASSERT_EQ(insertU(9), 0);
    auto script = [&] {
        for (int i = 0; i < 40; ++i) {
            Row n;
            n.a = i % 7;
            n.s = u"s" + number(i);
            n.t = std::u16string(std::size_t(i * 37 % 500), char16_t(u'a' + i % 26));
            n.y = std::vector<std::uint8_t>(std::size_t(i * 11 % 300), std::uint8_t(i));
            ASSERT_EQ(insert(n), 0);
            if (i % 9 == 4) {
                ASSERT_EQ(update(u"A = " + number(i % 7), i, u"u", std::u16string(i * 5, u'q'), true), 0);
            }
            if (i % 13 == 6) {
                ASSERT_EQ(erase(u"A = 3"), 0);
            }
            ASSERT_EQ(insertU(100 + i), 0);
        }
        ASSERT_EQ(updateBinary(u"A = 2", std::vector<std::uint8_t>(3000, 5)), 0); // past the bound
        ASSERT_EQ(insertU(9), 0); // fails the replay
    };
    // The journal at the commit, before the replay; also its size before.
    auto journalAtCommit = [&](std::size_t bound, std::uintmax_t *sizeBefore) {
        SetJournalHeldBound(bound);
        std::int32_t htrans = 0;
        EXPECT_EQ(ops::StartTransaction(hdb, u"held", &htrans), 0);
        script();
        Capture c;
        c.journal = journalOf(htrans);
        c.ipt = c.journal.substr(0, c.journal.size() - 4) + ".ipt";
        c.atStep = 4;
        *sizeBefore = fs::file_size(c.journal);
        gCapture = &c;
        SetCommitStepHook(&captureStep);
        EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
        SetCommitStepHook(nullptr);
        gCapture = nullptr;
        auto b = c.journalBytes;
        // The dates of the header and of the end record may differ.
        for (std::size_t i = 0x38; i < 0x41 && i < b.size(); ++i)
            b[i] = 0;
        for (std::size_t i = b.size() >= 64 ? b.size() - 64 + 0x30 : b.size(); i < b.size(); ++i)
            b[i] = 0;
        return b;
    };
    std::uintmax_t sizeOneByOne = 0, sizeHeld = 0;
    const auto oneByOne = journalAtCommit(1, &sizeOneByOne);
    ASSERT_GT(oneByOne.size(), 20000u);
    EXPECT_EQ(sizeOneByOne, oneByOne.size() - 64) << "every record was written by its call";
    for (std::size_t bound : {1000u, 4096u, 0u}) {
        SCOPED_TRACE(bound);
        const auto held = journalAtCommit(bound, &sizeHeld);
        EXPECT_LT(sizeHeld, sizeOneByOne) << "records were held";
        if (bound != 0) {
            EXPECT_GT(sizeHeld, 672u + 64u * db()->tableCount) << "records reached the file at the bound";
        }
        EXPECT_EQ(held, oneByOne);
    }
}

// A rollback drops the held records: the journal's file never gets them.
TEST_F(JournalLayout, RollbackWritesNothingMore)
{
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"gone", &htrans), 0);
    const std::string path = journalOf(htrans);
    const auto header = dbfixture::fileBytes(path);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(insertU(i), 0);
    // A second name keeps the file to look at once the rollback removed the first.
    const std::string kept = (dir.path() / "kept.bin").string();
    fs::create_hard_link(path, kept);
    ASSERT_EQ(ops::Rollback(htrans), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(dbfixture::fileBytes(kept), header);
}

// At the commit: the end record, the table names in the header, the
// in-progress line, and the undo records of the replay.
TEST_F(JournalLayout, CommitWritesEndRecordNamesInProgressLineAndUndoRecords)
{
    Row r;
    r.a = 2;
    r.t = u"old";
    ASSERT_EQ(insert(r), 0);
    std::int32_t htrans = 0;
    const std::u16string name = u"named-and-then-some-30-chars!!", kept = name.substr(0, 23);
    ASSERT_EQ(name.size(), 30u);
    ASSERT_EQ(ops::StartTransaction(hdb, name.c_str(), &htrans), 0);
    std::string path = journalOf(htrans);
    ASSERT_EQ(insertU(4), 0);                                   // T2 joins first
    ASSERT_EQ(update(u"A = 2", 5, u"n", u"new", false), 0);      // T1 second
    ASSERT_EQ(erase(u"U = 4", nullptr, ht2), 0);

    Capture before; // after the names are written, before the replay
    before.journal = path;
    before.ipt = path.substr(0, path.size() - 4) + ".ipt";
    gCapture = &before;
    // Steps: undo file and marker, end record, in-progress file, header with names.
    before.atStep = 4;
    SetCommitStepHook(&captureStep);
    Day first = today();
    ASSERT_EQ(ops::Commit(htrans), 0);
    Day last = today();
    auto &b = before.journalBytes;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(u32(b, 0x298), 2u);
    EXPECT_EQ(wide(b, 0x2A0, 64), u"T2");
    EXPECT_EQ(wide(b, 0x2A0 + 64, 64), u"T1");
    std::size_t end = b.size() - 64;
    EXPECT_EQ(wide(b, end, 48), kept);
    expectDay(b, end + 0x30, first, last);
    for (std::size_t i = end + 0x39; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0);

    std::u16string line = dbfixture::utf16le(before.iptBytes);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(0, kept.size() + 2), kept + u"//");
    EXPECT_EQ(line.substr(line.size() - 2), u"\r\n");
    std::u16string tail = u"//Orvo//" + dbfixture::u16(path) + u"\r\n";
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    // "%04d%02d%02d-%02d:%02d:%02d.%03d" with milliseconds 0.
    std::u16string when = line.substr(kept.size() + 2, 21);
    EXPECT_EQ(when.substr(8, 1), u"-");
    EXPECT_EQ(when.substr(11, 1), u":");
    EXPECT_EQ(when.substr(14, 1), u":");
    EXPECT_EQ(when.substr(17, 4), u".000");
    std::u16string y1 = dbfixture::u16(std::to_string(first.year)), y2 = dbfixture::u16(std::to_string(last.year));
    EXPECT_TRUE(when.substr(0, 4) == y1 || when.substr(0, 4) == y2);
    EXPECT_FALSE(fs::exists(before.ipt)) << "it exists only while the commit runs";
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(JournalLayout, UndoRecordsOfTheReplay)
{
    Row r;
    r.a = 2;
    r.t = u"old";
    ASSERT_EQ(insert(r), 0);
    ASSERT_EQ(insertU(9), 0);
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"u", &htrans), 0);
    ASSERT_EQ(update(u"A = 2", 5, u"n", u"new", false), 0);
    ASSERT_EQ(erase(u"A = 5"), 0);
    ASSERT_EQ(insertU(9), 0); // fails: the undo file then holds every record
    Capture c;
    captureFullestUndo(c, htrans);
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    auto &u = c.undoBytes;
    ASSERT_FALSE(u.empty());
    // Row updated: 3 actions (A, S, T) of row 1 of table 0 (T1).
    std::size_t at = 0;
    EXPECT_EQ(u32(u, at + 0x00), 0x40000000u);
    EXPECT_EQ(u32(u, at + 0x04), 0u);
    EXPECT_EQ(u32(u, at + 0x0C), 1u);
    EXPECT_EQ(u32(u, at + 0x10), 3u);
    EXPECT_EQ(u32(u, at + 0x14), 0u);
    EXPECT_EQ(u32(u, at + 0x18), 1u);
    std::size_t item = at + 32;
    // A: fixed width, old reference -1, before 2 and after 5.
    EXPECT_EQ(u32(u, item + 0x00), 4u);
    EXPECT_EQ(u32(u, item + 0x04), item + 32);
    EXPECT_EQ(u32(u, item + 0x08), 1u);
    EXPECT_EQ(u32(u, item + 0x0C) & 1u, 0u);
    EXPECT_EQ(u32(u, item + 0x10), 4u);
    EXPECT_EQ(u32(u, item + 0x14), item + 36);
    EXPECT_EQ(u32(u, item + 0x18), 0xFFFFFFFFu);
    EXPECT_EQ(u32(u, item + 32), 2u);
    EXPECT_EQ(u32(u, item + 36), 5u);
    item += 32 + 8;
    item += 32 + 16 + 16; // S: char(8) before and after
    // T: long text, old and new text with terminators, the old reference.
    EXPECT_EQ(u32(u, item + 0x00), 8u);
    EXPECT_EQ(u32(u, item + 0x08), 3u);
    EXPECT_EQ(u32(u, item + 0x0C) & 1u, 1u);
    EXPECT_EQ(u32(u, item + 0x10), 8u);
    EXPECT_NE(u32(u, item + 0x18), 0xFFFFFFFFu);
    EXPECT_EQ(wide(u, item + 32, 8), u"old");
    EXPECT_EQ(wide(u, item + 40, 8), u"new");
    item += 32 + 16;
    EXPECT_EQ(u32(u, at + 0x08), item - 32) << "the bytes after the header";
    // Row deleted: the row's image follows the header.
    at = item;
    EXPECT_EQ(u32(u, at + 0x00), 0x60000000u);
    EXPECT_EQ(u32(u, at + 0x04), at);
    EXPECT_EQ(u32(u, at + 0x0C), 1u);
    EXPECT_EQ(u32(u, at + 0x18), 1u);
    EXPECT_EQ(u32(u, at + 0x08), table()->rowBufferWidth);
    at += 32 + u32(u, at + 0x08);
    // Row inserted into T2 (table 1): 32 bytes.
    EXPECT_EQ(u32(u, at + 0x00), 0x50000000u);
    EXPECT_EQ(u32(u, at + 0x08), 0u);
    EXPECT_EQ(u32(u, at + 0x14), 1u);
    EXPECT_EQ(u32(u, at + 0x18), 2u);
    EXPECT_EQ(u.size(), at + 32);
    EXPECT_FALSE(fs::exists(c.undo));
}

// An update of columns kept in the row alone: one item per action, the
// header counting them; the failed commit gives the row its values back.
TEST_F(JournalLayout, UndoRecordOfAnUpdateOfFixedColumns)
{
    Row r;
    r.a = 2;
    r.s = u"abc";
    r.t = u"kept";
    ASSERT_EQ(insert(r), 0);
    ASSERT_EQ(insertU(9), 0);
    const Picture start = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"f", &htrans), 0);
    std::int32_t hub = 0, hexp = 0, n = -1;
    ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
    Variant va = Variant::i4(5), vs = Variant::text(BStr(u"xy"));
    ASSERT_EQ(ops::AddUpdateAction(hub, u"S", UPDATE_SET, &vs), 0);
    ASSERT_EQ(ops::AddUpdateAction(hub, u"A", UPDATE_ADD, &va), 0);
    ASSERT_EQ(ops::QuickExpression(ht, u"A = 2", &hexp), 0);
    ASSERT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
    ops::FreeExpression(hexp);
    ops::FreeUpdateBlk(hub);
    ASSERT_EQ(insertU(9), 0); // fails the replay
    Capture c;
    captureFullestUndo(c, htrans);
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    auto &u = c.undoBytes;
    ASSERT_GE(u.size(), 32u + 32u + 16u + 16u + 32u + 8u);
    EXPECT_EQ(u32(u, 0x00), 0x40000000u);
    EXPECT_EQ(u32(u, 0x04), 0u);
    EXPECT_EQ(u32(u, 0x08), (32u + 16u + 16u) + (32u + 8u)) << "the bytes after the header";
    EXPECT_EQ(u32(u, 0x0C), 1u);
    EXPECT_EQ(u32(u, 0x10), 2u);
    EXPECT_EQ(u32(u, 0x18), 1u);
    // S: char(8), before "abc" and after "xy", blank-padded as stored.
    std::size_t item = 32;
    EXPECT_EQ(u32(u, item + 0x00), 16u);
    EXPECT_EQ(u32(u, item + 0x04), item + 32);
    EXPECT_EQ(u32(u, item + 0x08), 2u);
    EXPECT_EQ(u32(u, item + 0x0C), 0u);
    EXPECT_EQ(u32(u, item + 0x10), 16u);
    EXPECT_EQ(u32(u, item + 0x14), item + 48);
    EXPECT_EQ(u32(u, item + 0x18), 0xFFFFFFFFu);
    EXPECT_EQ(wide(u, item + 32, 6), u"abc");
    EXPECT_EQ(wide(u, item + 48, 4), u"xy");
    // A: the action added 5 to 2.
    item += 32 + 32;
    EXPECT_EQ(u32(u, item + 0x00), 4u);
    EXPECT_EQ(u32(u, item + 0x04), item + 32);
    EXPECT_EQ(u32(u, item + 0x08), 1u);
    EXPECT_EQ(u32(u, item + 0x14), item + 36);
    EXPECT_EQ(u32(u, item + 32), 2u);
    EXPECT_EQ(u32(u, item + 36), 7u);
    EXPECT_EQ(u32(u, item + 40), 0x50000000u) << "the inserted row's record follows";
    EXPECT_EQ(picture(), start);
}

// A long binary column's images are a length word and the data; a row
// without an old value gives the word 0.
TEST_F(JournalLayout, UndoImagesOfALongBinaryColumn)
{
    Row r;
    r.a = 2;
    ASSERT_EQ(insert(r), 0); // Y empty: no item
    ASSERT_EQ(insertU(9), 0);
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"b", &htrans), 0);
    ASSERT_EQ(updateBinary(u"A = 2", {7, 8, 9}), 0);
    ASSERT_EQ(insertU(9), 0); // fails the replay
    Capture c;
    captureFullestUndo(c, htrans);
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    auto &u = c.undoBytes;
    ASSERT_GE(u.size(), 32u + 32u + 4u + 7u);
    EXPECT_EQ(u32(u, 0x00), 0x40000000u);
    EXPECT_EQ(u32(u, 0x10), 1u);
    const std::size_t item = 32;
    EXPECT_EQ(u32(u, item + 0x00), 4u) << "before: the length word alone";
    EXPECT_EQ(u32(u, item + 0x08), 4u);
    EXPECT_EQ(u32(u, item + 0x0C) & 1u, 1u);
    EXPECT_EQ(u32(u, item + 0x10), 7u) << "after: length word and 3 bytes";
    EXPECT_EQ(u32(u, item + 0x14), item + 32 + 4);
    EXPECT_EQ(u32(u, item + 0x18), 0u) << "no old item";
    EXPECT_EQ(u32(u, item + 32), 0u);
    EXPECT_EQ(u32(u, item + 36), 3u);
    EXPECT_EQ(std::vector<unsigned char>(u.begin() + item + 40, u.begin() + item + 43),
              (std::vector<unsigned char>{7, 8, 9}));
}

// A journal damaged before its replay fails the commit with nothing
// changed, however its items lie.
TEST_F(JournalLayout, DamagedItemsFailTheReplay)
{
    for (std::int32_t i = 0; i < 4; ++i) {
        Row r;
        r.a = i;
        r.y = {1, 2};
        ASSERT_EQ(insert(r), 0);
    }
    const Picture before = picture();
    struct Case {
        const char *what;
        bool update;
        std::uint32_t at; // from the first item's header
        std::uint32_t value;
    };
    const Case cases[] = {
        {"a list's value count past its values", false, 0x14, 0x01000000u},
        {"a long binary's length word past its value", true, 36, 100000u},
        {"a column past the table's", false, 0x10, 99u},
        {"an item length that disagrees with its value", false, 0x00, 12u},
    };
    static std::string journal;
    static std::uint32_t patchAt, patchValue;
    for (const Case &c : cases) {
        std::int32_t htrans = 0;
        ASSERT_EQ(ops::StartTransaction(hdb, u"damaged", &htrans), 0);
        journal = journalOf(htrans);
        patchAt = 672u + 64u * db()->tableCount + 32u + c.at;
        patchValue = c.value;
        if (c.update) {
            ASSERT_EQ(updateBinary(u"A = 1", {5, 6, 7}), 0);
        } else {
            ASSERT_EQ(erase(u"A in 1, 2"), 0);
        }
        // After the names are written (step 4), before the replay.
        SetCommitStepHook([](std::uint32_t step) {
            if (step != 4)
                return;
            std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(patchAt);
            const char bytes[4] = {char(patchValue), char(patchValue >> 8), char(patchValue >> 16),
                                   char(patchValue >> 24)};
            f.write(bytes, 4);
        });
        EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK) << c.what;
        SetCommitStepHook(nullptr);
        EXPECT_EQ(picture(), before) << c.what;
    }
}

TEST_F(JournalLayout, TruncatedJournalFailsTheReplayAndIsUndone)
{
    Row r;
    r.a = 1;
    ASSERT_EQ(insert(r), 0);
    Picture before = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"cut", &htrans), 0);
    static std::string journal;
    journal = journalOf(htrans);
    ASSERT_EQ(erase(u"A = 1"), 0);
    // After the names are written (step 4) the end record is cut off.
    SetCommitStepHook([](std::uint32_t step) {
        if (step == 4)
            fs::resize_file(journal, fs::file_size(journal) - 64);
    });
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    EXPECT_EQ(picture(), before);
}

} // namespace
