// Variable-data files: worked sizes and references, the free list, byte
// order and damaged input.
#include "TableTestSupport.h"
#include "karst2nt/table/Vardata.h"
#include "records/KarstResultCodes.h"

using namespace tabletest;
using namespace karst2nt;

namespace {

// Each test starts with an empty T12.vld, and _DrvAdd calls then hand out references that are
// chunk numbers counted from 1. Chunk r starts at byte 512 + (r - 1) * 64, so reference 2 is at
// 576. A run of chunks begins with 8 bytes, its length in chunks and then the item's length in
// bytes, which leaves chunks * 64 - 8 bytes for data. The expected sizes below all follow from
// this.
class VardataTest : public ::testing::TestWithParam<bool> {
protected:
    // GetParam() picks where the files live, so each test runs once in a container and once on the
    // host. EXPECT is used because gtest's ASSERT macros return from the function and do not
    // compile in a constructor.
    VardataTest() : db(GetParam())
    {
        t = db.define("T12", {{"Memo", CT_VARCHAR}, {"Blob", CT_LONGVARBINARY}});
        t->accessLetter = u'W';
        t->shareLetter = u'N';
        vd = &t->vardata;
        EXPECT_EQ(0, _DrvCreateVardata(t));
    }
    std::uint32_t add(std::uint32_t n, std::uint8_t fill = 0x5A)
    {
        // The reference starts at 77, which no test expects, so an add that fails to set it shows
        // up in the caller's comparison.
        std::vector<std::uint8_t> data(n, fill);
        std::uint32_t ref = 77;
        EXPECT_EQ(0, _DrvAddBinVardataItem(vd, std::int32_t(n), data.data(), &ref));
        return ref;
    }
    std::size_t length() { return db.fileSize("T12.vld"); }
    // Reads the file afresh each time, often while vd is still open, so the tests also require
    // changes to be visible without a close.
    std::uint32_t header(std::size_t off) { return u32At(db.readFile("T12.vld"), off); }

    TestDb db;
    TableHandle *t = nullptr;
    VardataHandle *vd = nullptr;
};

TEST_P(VardataTest, NewFileHeader)
{
    auto f = db.readFile("T12.vld");
    // With no items yet, the file ends where chunk 1 would begin.
    ASSERT_EQ(512u, f.size());
    EXPECT_EQ(kVardataMagic, u32At(f, 0));
    EXPECT_EQ(512u, u32At(f, 4));
    EXPECT_EQ(1u, u32At(f, 8));
    EXPECT_EQ(512u, u32At(f, 272));
    EXPECT_EQ(64u, u32At(f, 292));
    // The bytes from 16 to 271 and from 296 on are single bytes, not 32-bit words, and are sampled
    // here at their ends; otherOrder leaves them unflipped for the same reason.
    EXPECT_EQ(0xFF, f[16]);
    EXPECT_EQ(0xFF, f[271]);
    EXPECT_EQ(0, f[296]);
    EXPECT_EQ(0xFF, f[424]);
    EXPECT_EQ(0xFF, f[511]);
}

TEST_P(VardataTest, WorkedReferencesAndSizes)
{
    // 56 + 8 bytes fill one chunk exactly, so the file grows from 512 to 576. One byte more needs
    // 65 bytes and so two chunks, giving 576 + 128 = 704.
    EXPECT_EQ(1u, add(56));
    EXPECT_EQ(576u, length());
    EXPECT_EQ(2u, add(57));
    EXPECT_EQ(704u, length());
    // The word at 276 counts the chunks in use, here 1 + 2.
    EXPECT_EQ(3u, header(276));

    const char16_t text[] = u"abcdefghij";
    std::uint32_t ref = 0;
    // A length of -1 takes the text up to its terminator. Ten UTF-16 units are stored as 20 bytes,
    // and lengths are reported in bytes.
    ASSERT_EQ(0, _DrvAddVardataItem(vd, -1, text, &ref));
    EXPECT_EQ(4u, ref);
    std::uint32_t len = 0, cap = 0;
    ASSERT_EQ(0, _DrvQueryVardataSize(vd, ref, &len, &cap));
    EXPECT_EQ(20u, len);
    EXPECT_EQ(56u, cap);
    char16_t back[12] = {};
    ASSERT_EQ(0, _DrvRetrieveVardataItem(vd, ref, back));
    EXPECT_EQ(std::u16string(text), back);

    ASSERT_EQ(0, _DrvQueryBinVardataSize(vd, 2, &len, &cap));
    EXPECT_EQ(57u, len);
    // Two chunks hold 2 * 64 - 8 = 120 bytes, so the capacity reflects the run and not the 57
    // bytes asked for.
    EXPECT_EQ(120u, cap);
    // Reference 0 stands for no item; it succeeds with both sizes 0, which replaces the values
    // left by the query before.
    ASSERT_EQ(0, _DrvQueryVardataSize(vd, 0, &len, &cap));
    EXPECT_EQ(0u, len);
    EXPECT_EQ(0u, cap);
}

TEST_P(VardataTest, NothingIsStoredForEmptyValues)
{
    // Starts nonzero so that the first check proves the reference is set to 0 even though nothing
    // is stored.
    std::uint32_t ref = 9;
    EXPECT_EQ(0, _DrvAddVardataItem(vd, 5, nullptr, &ref));
    EXPECT_EQ(0u, ref);
    std::uint8_t b = 1;
    EXPECT_EQ(0, _DrvAddBinVardataItem(vd, 0, &b, &ref));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(0, _DrvAddVardataItem(vd, -1, u"", &ref));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(512u, length());
}

TEST_P(VardataTest, FreedRunsAreReusedWhole)
{
    add(56);
    add(57);
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, 2));
    // Removing the same run twice succeeds but must count once: the used chunks drop from 3 to 1,
    // not further, and the run is listed once.
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, 2));
    EXPECT_EQ(1u, header(276));
    EXPECT_EQ(2u, header(280));
    EXPECT_EQ(2u, header(284));
    // 100 + 8 bytes need two chunks, just what run 2 has, so the file keeps its length and the
    // list head at 284 goes back to 0.
    EXPECT_EQ(2u, add(100));
    EXPECT_EQ(704u, length());
    EXPECT_EQ(3u, header(276));
    EXPECT_EQ(0u, header(280));
    EXPECT_EQ(0u, header(284));
}

TEST_P(VardataTest, TooLargeForTheFreeRunAppends)
{
    add(56);
    add(57);
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, 2));
    // 208 bytes need four chunks and the free run has two. The new run goes behind chunk 3, so its
    // reference is 4.
    EXPECT_EQ(4u, add(200));
    EXPECT_EQ(704u + 4 * 64, length());
    EXPECT_EQ(2u, header(284)); // the free run stays listed
}

TEST_P(VardataTest, FreeListIsWalkedFirstFit)
{
    // These take 1, 5 and 1 chunks, at references 1, 2 and 7. The last one keeps the freed runs
    // away from the end of the file.
    std::uint32_t small = add(10), big = add(300), other = add(10);
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, big));   // 5 chunks
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, small)); // head of the list, 1 chunk
    EXPECT_EQ(big, add(100)); // skips the small run
    EXPECT_EQ(small, add(40));
    // The 100-byte item needed two chunks but took the whole five-chunk run; no remainder was
    // split off, so the list is empty now.
    EXPECT_EQ(0u, header(284));
    EXPECT_NE(other, 0u);
}

TEST_P(VardataTest, OverwriteInPlace)
{
    add(56);
    std::vector<std::uint8_t> bytes(57, 1);
    // Run 1 holds 56 bytes at most. A write never moves an item to a larger run, so 57 bytes are
    // refused.
    EXPECT_EQ(DBERR_ENGINE_INTERNAL, _DrvWriteBinVardataItem(vd, 57, bytes.data(), 1));
    bytes.assign(30, 9);
    ASSERT_EQ(0, _DrvWriteBinVardataItem(vd, 30, bytes.data(), 1));
    std::uint8_t out[4 + 56] = {};
    ASSERT_EQ(0, _DrvRetrieveBinVardataItem(vd, 1, out));
    EXPECT_EQ(30u, u32At(std::vector<std::uint8_t>(out, out + 8), 0));
    EXPECT_EQ(9, out[4]);
    // The length takes out[0] to out[3], so the 30 data bytes end at out[33].
    EXPECT_EQ(9, out[33]);
    auto f = db.readFile("T12.vld");
    EXPECT_EQ(0, f[512 + 8 + 30]); // the rest of the chunk is cleared
    EXPECT_EQ(0, f[512 + 63]);
    ASSERT_EQ(0, _DrvWriteVardataItem(vd, -1, u"xyz", 1));
    std::uint32_t len = 0, cap = 0;
    ASSERT_EQ(0, _DrvQueryVardataSize(vd, 1, &len, &cap));
    EXPECT_EQ(6u, len);
    // Null data, like reference 0 on the next line, is accepted with nothing to report.
    EXPECT_EQ(0, _DrvWriteVardataItem(vd, 3, nullptr, 1));
    EXPECT_EQ(0, _DrvWriteVardataItem(vd, 3, "abc", 0));
}

TEST_P(VardataTest, RetrieveBinaryPutsTheLengthFirst)
{
    const std::uint8_t data[3] = {7, 8, 9};
    std::uint32_t ref = 0;
    ASSERT_EQ(0, _DrvAddBinVardataItem(vd, 3, data, &ref));
    std::uint8_t out[10];
    std::memset(out, 0xCC, sizeof out);
    ASSERT_EQ(0, _DrvRetrieveBinVardataItem(vd, ref, out));
    // The eighth byte must keep its 0xCC, which shows that the copy stops after the three data
    // bytes.
    const std::uint8_t expect[] = {3, 0, 0, 0, 7, 8, 9, 0xCC};
    EXPECT_EQ(0, std::memcmp(out, expect, 8));
}

TEST_P(VardataTest, OpensOnDemandAndCloses)
{
    add(5);
    EXPECT_NE(nullptr, vd->file);
    EXPECT_EQ(u'W', vd->accessLetter);
    EXPECT_EQ(1u, vd->openCount);
    EXPECT_NE(0u, vd->lastUse);
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    EXPECT_EQ(nullptr, vd->file);
    EXPECT_EQ(0u, vd->lastUse);
    EXPECT_EQ(0u, vd->openCount);
    EXPECT_EQ(u'U', vd->accessLetter);
    EXPECT_EQ(u'W', vd->shareLetter);
    // Closing a closed handle succeeds, so callers need not track whether it is open.
    EXPECT_EQ(0, _DrvCloseVardata(vd));
    // A read-only open is upgraded when writing is asked for.
    ASSERT_EQ(0, _DrvOpenVardata(vd, 'R', 'W'));
    ASSERT_EQ(0, _DrvOpenVardata(vd, 'R', 'W'));
    EXPECT_EQ(u'R', vd->accessLetter);
    ASSERT_EQ(0, _DrvOpenVardata(vd, 'W', 'N'));
    EXPECT_EQ(u'W', vd->accessLetter);
    // The count does not add up calls: three opens, one of them an upgrade, leave it at 1.
    EXPECT_EQ(1u, vd->openCount);
}

TEST_P(VardataTest, FailedAddLeavesTheFreeListWhole)
{
    add(56);
    add(57);
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, 2));
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    // Opening for reading first makes the next adds fail at the write, after a place for the item
    // could already have been chosen.
    ASSERT_EQ(0, _DrvOpenVardata(vd, 'R', 'W'));
    std::vector<std::uint8_t> data(100, 3), big(500, 4);
    std::uint32_t ref = 5;
    EXPECT_NE(0, _DrvAddBinVardataItem(vd, 100, data.data(), &ref)); // would reuse run 2
    EXPECT_EQ(0u, ref);
    EXPECT_NE(0, _DrvAddBinVardataItem(vd, 500, big.data(), &ref)); // would append
    EXPECT_EQ(704u, length());
    // The handle must be closed before the last add, which can then open the file for writing
    // again.
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    EXPECT_EQ(2u, header(284));
    EXPECT_EQ(2u, header(280));
    // Getting run 2 again proves that the failed add did not take it off the list.
    EXPECT_EQ(2u, add(100));
}

TEST_P(VardataTest, MissingFileAndBadMagic)
{
    VardataHandle other = *vd;
    // The copy must not share vd's open file, so its pointer is cleared before the path is
    // changed.
    other.file = nullptr;
    setText(other.path, 256, db.filePath("none.vld"));
    EXPECT_EQ(DBERR_CRT_ENOENT, _DrvOpenVardata(&other, 'R', 'W'));
    EXPECT_EQ(u'U', other.accessLetter);
    db.writeFile("bad.vld", std::vector<std::uint8_t>(512, 0));
    setText(other.path, 256, db.filePath("bad.vld"));
    EXPECT_EQ(DBERR_BAD_DRIVER_SIGNATURE, _DrvOpenVardata(&other, 'R', 'W'));
    // 100 bytes cannot hold the 512-byte header, so reading fails before the magic matters; the
    // 512 zero bytes above were long enough and failed on the magic.
    db.writeFile("short.vld", std::vector<std::uint8_t>(100, 0));
    setText(other.path, 256, db.filePath("short.vld"));
    EXPECT_EQ(DBERR_CRT_IO, _DrvOpenVardata(&other, 'R', 'W'));
    EXPECT_EQ(nullptr, other.file);
}

TEST_P(VardataTest, DamagedRunsGiveCodes)
{
    add(56);
    add(57);
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    auto good = db.readFile("T12.vld");
    struct Case {
        const char *what;
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"zero run length", 512, 0},
        {"item longer than its run", 512 + 4, 57},
        {"run past the file's reach", 512, 0x7FFFFFFF},
    };
    std::uint32_t len = 0, cap = 0;
    std::uint8_t buf[200];
    for (const auto &c : cases) {
        // Each case damages one word of run 1 in a fresh copy: its chunk count at 512 or its item
        // length at 516, where 57 is one more than a single chunk holds.
        auto bad = good;
        putU32(&bad[c.offset], c.value);
        db.writeFile("T12.vld", bad);
        EXPECT_NE(0, _DrvQueryVardataSize(vd, 1, &len, &cap)) << c.what;
        EXPECT_NE(0, _DrvRetrieveBinVardataItem(vd, 1, buf)) << c.what;
        // The handle is closed before the next case replaces the file, so that the next query
        // opens the new contents.
        ASSERT_EQ(0, _DrvCloseVardata(vd));
    }
    db.writeFile("T12.vld", good);
    // References beyond the file.
    EXPECT_EQ(DBERR_FILE_READ, _DrvQueryVardataSize(vd, 50, &len, &cap));
    EXPECT_NE(0, _DrvQueryVardataSize(vd, 0xFFFFFFFFu, &len, &cap));
    // A free list that runs in a circle is noticed.
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, 1));
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    auto f = db.readFile("T12.vld");
    // In a free run the second word is the reference of the next free run, in place of an item
    // length.
    putU32(&f[512 + 4], 1); // run 1 points at itself
    db.writeFile("T12.vld", f);
    // 300 bytes need five chunks, so the one-chunk run 1 never fits and the walk has to follow its
    // link.
    std::vector<std::uint8_t> data(300, 1);
    std::uint32_t ref = 0;
    EXPECT_EQ(DBERR_BAD_DRIVER_SIGNATURE, _DrvAddBinVardataItem(vd, 300, data.data(), &ref));
    // A used run in the free list too.
    putU32(&f[284], 2);
    db.writeFile("T12.vld", f);
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    EXPECT_EQ(DBERR_BAD_DRIVER_SIGNATURE, _DrvAddBinVardataItem(vd, 300, data.data(), &ref));
    // A stale reference to a free run.
    EXPECT_EQ(DBERR_NO_DATA, _DrvQueryVardataSize(vd, 1, &len, &cap));
}

// Rewrites the file in the other byte order; textRef's item holds UTF-16.
std::vector<std::uint8_t> otherOrder(std::vector<std::uint8_t> f, std::uint32_t textRef)
{
    auto flip = [&](std::size_t off) { std::reverse(f.begin() + off, f.begin() + off + 4); };
    for (std::size_t off : {0, 4, 8, 12})
        flip(off);
    for (std::size_t off = 272; off < 296; off += 4)
        flip(off);
    std::uint32_t chunk = 1;
    while (512 + std::size_t(chunk - 1) * 64 < f.size()) {
        std::size_t run = 512 + std::size_t(chunk - 1) * 64;
        // Both words are read before they are flipped, since the walk needs them in this machine's
        // order. The mask drops the top bit, which is not part of the count. A count of 0 would
        // never end the loop, so only undamaged files may be passed in.
        std::uint32_t chunks = u32At(f, run) & 0x7FFFFFFF, len = u32At(f, run + 4);
        // Text is swapped unit by unit; other items are plain bytes and stay as they are.
        if (chunk == textRef)
            for (std::size_t k = 0; k < len; k += 2)
                std::swap(f[run + 8 + k], f[run + 9 + k]);
        flip(run);
        flip(run + 4);
        chunk += chunks;
    }
    return f;
}

TEST_P(VardataTest, OtherByteOrder)
{
    std::uint32_t text = 0, bin = 0;
    ASSERT_EQ(0, _DrvAddVardataItem(vd, -1, u"Hello", &text));
    const std::uint8_t raw[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, _DrvAddBinVardataItem(vd, 4, raw, &bin));
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    db.writeFile("T12.vld", otherOrder(db.readFile("T12.vld"), text));

    char16_t back[8] = {};
    ASSERT_EQ(0, _DrvRetrieveVardataItem(vd, text, back));
    EXPECT_TRUE(vd->file->swapped);
    EXPECT_EQ(std::u16string(u"Hello"), back);
    std::uint32_t len = 0, cap = 0;
    ASSERT_EQ(0, _DrvQueryVardataSize(vd, text, &len, &cap));
    EXPECT_EQ(10u, len);
    std::uint8_t out[8] = {};
    ASSERT_EQ(0, _DrvRetrieveBinVardataItem(vd, bin, out));
    EXPECT_EQ(0, std::memcmp(out + 4, raw, 4));

    const char16_t more[] = u"Wide";
    std::uint32_t ref = 0;
    ASSERT_EQ(0, _DrvAddVardataItem(vd, -1, more, &ref));
    EXPECT_EQ(std::u16string(u"Wide"), more); // the caller's text is untouched
    // Freeing an item makes the driver write a list head, whose byte order is checked below.
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, bin));
    ASSERT_EQ(0, _DrvCloseVardata(vd));
    auto f = db.readFile("T12.vld");
    // The file keeps its own byte order after writes: header words, run words and text all go out
    // swapped, so 'W' is stored as 0 and then 'W'.
    EXPECT_EQ(kVardataMagicSwapped, u32At(f, 0));
    EXPECT_EQ(swap32(bin), u32At(f, 284));
    std::size_t run = 512 + std::size_t(ref - 1) * 64;
    EXPECT_EQ(swap32(8), u32At(f, run + 4));
    EXPECT_EQ(0, f[run + 8]);
    EXPECT_EQ('W', f[run + 9]);
    char16_t wide[8] = {};
    ASSERT_EQ(0, _DrvRetrieveVardataItem(vd, ref, wide));
    EXPECT_EQ(std::u16string(u"Wide"), wide);
}

TEST(VardataFull, AddThatRunsOutOfRoomLeavesTheFileAsItWas)
{
    // 24 blocks of 16 KB are 384 KB, so the 2 MB item cannot fit.
    TestDb db(true, 8, 24); // a container of 24 blocks of 16 KB
    TableHandle *t = db.define("V", {{"Blob", CT_LONGVARBINARY}});
    t->accessLetter = u'W';
    ASSERT_EQ(0, _DrvCreateVardata(t));
    std::vector<std::uint8_t> small(100, 1), huge(2u << 20, 2);
    std::uint32_t ref = 0;
    ASSERT_EQ(0, _DrvAddBinVardataItem(&t->vardata, 100, small.data(), &ref));
    ASSERT_EQ(0, _DrvCloseVardata(&t->vardata));
    const auto before = db.readFile("V.vld");
    std::int32_t rc = _DrvAddBinVardataItem(&t->vardata, std::int32_t(huge.size()), huge.data(), &ref);
    EXPECT_NE(0, rc);
    EXPECT_EQ(0u, ref);
    ASSERT_EQ(0, _DrvCloseVardata(&t->vardata));
    EXPECT_EQ(before, db.readFile("V.vld"));
    ASSERT_EQ(0, _DrvAddBinVardataItem(&t->vardata, 100, small.data(), &ref));
    // The first item took chunks 1 and 2; getting 3 now shows that the failed add left no chunks
    // behind.
    EXPECT_EQ(3u, ref);
}

INSTANTIATE_TEST_SUITE_P(Placement, VardataTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Container" : "Host"; });

} // namespace
