// The bytes of requests and replies: counted strings and bytes, signatures
// of either order, server paths, range sets, and replies whose counts
// reach past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerDescription.h"
#include "karstx/core/remote/KarstWire.h"

using namespace karstx::wire;

namespace {

// A null pointer goes straight through to PackString. The fresh vector makes the padding count
// from offset zero.
std::vector<std::uint8_t> packed(const char16_t *text)
{
    std::vector<std::uint8_t> out;
    PackString(out, text);
    return out;
}

} // namespace

TEST(KarstWire, CountedStringsHaveTheirCountFormAndPadding)
{
    using Bytes = std::vector<std::uint8_t>;
    // The count includes the closing zero character, so a null text (0) and an empty one (1) stay
    // distinct on the wire.
    EXPECT_EQ(packed(nullptr), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(packed(u""), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(packed(u"AB"), (Bytes{3, 'A', 'B', 0}));
    // One count byte, three letters and the zero make 5 bytes, filled up to 8.
    EXPECT_EQ(packed(u"ABC"), (Bytes{4, 'A', 'B', 'C', 0, 0, 0, 0}));
    EXPECT_EQ(packed(u"\u00E9"), (Bytes{2, 0xC3, 0xA9, 0}));
    // The count is of UTF-16 units, not of the UTF-8 bytes that follow: the euro sign is one unit
    // plus the zero, hence 2, though it takes three bytes.
    EXPECT_EQ(packed(u"\u20AC"), (Bytes{2, 0xE2, 0x82, 0xAC, 0, 0, 0, 0}));

    // These lengths sit on both sides of the switch in count form. 126 letters and the zero give
    // 127, which fits one byte; 127 letters give 128, written in four bytes as 80 00 00 80, high
    // bit of the first byte set and the low byte last.
    std::u16string u126(126, u'x'), u127(127, u'x');
    std::vector<std::uint8_t> a = packed(u126.c_str()), b = packed(u127.c_str());
    EXPECT_EQ(a[0], 127);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x80, 0, 0, 0x80}));
    EXPECT_EQ(a.size() % 4, 0u);
    EXPECT_EQ(b.size() % 4, 0u);
}

TEST(KarstWire, StringsReadBackWithinTheirCountAndBuffer)
{
    // The 300 letters need the four-byte count, and the last text is a surrogate pair, U+1F600.
    // All are packed into one buffer, so a wrong length or padding in one text spoils the reading
    // of the next.
    const std::u16string texts[] = {u"", u"plain", u"caf\u00E9 \u20AC", std::u16string(300, u'q'),
                                    std::u16string(1, u'\xD83D') + u'\xDE00'};
    std::vector<std::uint8_t> out;
    for (const std::u16string &t : texts)
        PackString(out, t);
    ReplyReader r(out.data(), out.size());
    for (const std::u16string &t : texts)
        EXPECT_EQ(r.string(), t);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);

    // A reader keeps only what it asks for and goes on after the text.
    out.clear();
    PackString(out, u"abcdef");
    PackWord(out, 77);
    ReplyReader cut(out.data(), out.size());
    // The limit cuts what is returned, not what is passed over: "def" and the padding are skipped,
    // and 77 is the next word.
    EXPECT_EQ(cut.string(3), u"abc");
    EXPECT_EQ(cut.word(), 77u);
}

TEST(KarstWire, SignaturesTellTheReplyOrder)
{
    // An unknown word gives -1 and leaves swap false. A reversed one gives the same code as the
    // plain one, with swap set for the reader that follows.
    struct Case {
        std::uint32_t word;
        std::int32_t code;
        bool swap;
    } cases[] = {
        {0xBABE0016u, 0x16, false},
        {0x1600BEBAu, 0x16, true},  // 0xBABE0016 with its bytes reversed
        {0x2C00BEBAu, 0x2C, true},
        {0x12345678u, -1, false},
    };
    for (const Case &c : cases) {
        bool swap = false;
        EXPECT_EQ(DecodeReplySignature(c.word, swap), c.code) << std::hex << c.word;
        EXPECT_EQ(swap, c.swap) << std::hex << c.word;
    }
    std::uint8_t swapped[] = {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    ReplyReader r(swapped, sizeof swapped, true);
    EXPECT_EQ(r.word(), 5u);
    // 3F F0 and six zeros are the double 1.0 with its high byte first, so the eight bytes are
    // reversed as one unit and not as two words.
    std::uint8_t be[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    ReplyReader d(be, 8, true);
    EXPECT_EQ(d.real(), 1.0);
}

TEST(KarstWire, CountsPastTheReplyFailTheReaderWithoutReading)
{
    enum Item { Word, Text, Bytes };
    struct Case {
        const char *what;
        Item item;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"word cut short", Word, {1, 2}},
        {"four-byte count, no text", Text, {0x80, 0, 0x10, 0}},
        {"text without its zero byte", Text, {5, 'a', 'b', 'c'}},
        {"three-byte form at the end", Text, {3, 0xE2, 0x82}},
        {"bytes longer than the reply", Bytes, {0x00, 0x10, 0, 0, 1, 2, 3, 4}},
        {"byte count of 2^31 - 1", Bytes, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case &c : cases) {
        ReplyReader r(c.bytes.data(), c.bytes.size());
        // The result of this first read is not compared here; the checks after the branches cover
        // it.
        if (c.item == Word)
            r.word();
        else if (c.item == Bytes)
            EXPECT_TRUE(r.bytes().empty()) << c.what;
        else
            EXPECT_EQ(r.string(), u"") << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
        // Failure sticks: once a read has run past the end, later words come back as 0.
        EXPECT_EQ(r.word(), 0u) << c.what;
    }
    // A description that claims more tables than its bytes can hold.
    std::vector<std::uint8_t> d;
    for (int i = 0; i < 8; ++i)
        PackString(d, u"x");
    // The last of these words is the table count. Nothing follows it, so unpacking has to fail
    // without adding a table.
    for (std::uint32_t w : {0u, 0u, 0u, 0u, 0u, 0u, 0x7FFFFFFFu})
        PackWord(d, w);
    ReplyReader r(d.data(), d.size());
    WireDatabase db;
    EXPECT_FALSE(UnpackDatabase(r, db));
    EXPECT_TRUE(db.tables.empty());
}

TEST(KarstWire, DescriptionsReadBackInBothOrders)
{
    WireDatabase db;
    db.name = u"REMOTE";
    db.driverClass = u"karst2";
    db.stamp = 99;
    db.session = 0x5E55;
    WireTable t;
    t.name = u"ITEMS";
    t.serverTableId = 7;
    WireColumn c;
    c.name = u"ID";
    c.words[0] = 9;
    t.columns = {c};
    t.indexNames = {u"ITEMS_ID"};
    db.tables = {t};
    WireIndex x;
    x.name = u"ITEMS_ID";
    x.parts = {u"ID"};
    db.indexes = {x};
    // Slot 0 stays zero because capabilities are numbered from 1 here. Number k is written from
    // slot k and comes back at index k - 1.
    karstx::testing::CapabilityTable capabilities{};
    for (int k = 1; k <= 32; ++k)
        capabilities[static_cast<std::size_t>(k)] = 1000 + k;
    for (bool swap : {false, true}) {
        std::vector<std::uint8_t> out;
        // Two entries more than the client keeps: read past, not kept.
        karstx::testing::DescriptionWriter(out, swap).database(db, capabilities, 34);
        ReplyReader r(out.data(), out.size(), swap);
        WireDatabase back;
        ASSERT_TRUE(UnpackDatabase(r, back)) << swap;
        EXPECT_EQ(back.name, u"REMOTE");
        EXPECT_EQ(back.stamp, 99u);
        EXPECT_EQ(back.session, 0x5E55u);
        ASSERT_EQ(back.tables.size(), 1u);
        EXPECT_EQ(back.tables[0].serverTableId, 7u);
        EXPECT_EQ(back.tables[0].columns[0].words[0], 9u);
        EXPECT_EQ(back.indexes[0].parts, std::vector<std::u16string>{u"ID"});
        for (int k = 1; k <= 32; ++k)
            EXPECT_EQ(back.capabilities[static_cast<std::size_t>(k - 1)], 1000 + k) << k;
        // Nothing left over shows that the two extra capability entries were read past; stopping
        // after 32 would have left their bytes behind.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(KarstWire, ServerPathsSplitIntoTheirPartsAndCutAtTheirLimits)
{
    ServerPath p;
    ASSERT_TRUE(SplitServerPath(u"  user.secret[TestNet::host1;fast]/srv/db/REMOTE", p));
    EXPECT_EQ(p.logon1, u"user");
    EXPECT_EQ(p.logon2, u"secret");
    EXPECT_EQ(p.protocol, u"TestNet");
    EXPECT_EQ(p.address, u"host1");
    EXPECT_EQ(p.option, u"fast");
    EXPECT_EQ(p.path, u"/srv/db/REMOTE");

    std::u16string longUser(50, u'u');
    ASSERT_TRUE(SplitServerPath((longUser + u".p[x::a]d").c_str(), p));
    EXPECT_EQ(p.logon1.size(), 39u);
    // p still held "fast" from the first path, so an empty option shows that each split resets the
    // parts it does not find.
    EXPECT_EQ(p.option, u"");
    EXPECT_FALSE(SplitServerPath(u"/plain/folder/db", p));
    EXPECT_FALSE(SplitServerPath(u"u.p[noMarker]x", p));
}

TEST(KarstWire, RangeSetsCountTheirRows)
{
    RangeSet s;
    // Both ends of a range belong to it: 1 to 3 is three rows and 10 to 10 is one, four in all.
    s.ranges = {{1, 3}, {10, 10}};
    EXPECT_EQ(s.rowCount(), 4u);
    std::vector<std::uint8_t> out;
    PackRangeSet(out, s);
    ReplyReader r(out.data(), out.size());
    RangeSet back;
    ASSERT_TRUE(UnpackRangeSet(r, back));
    EXPECT_EQ(back.ranges, s.ranges);
    back.ids = {5, 6};
    EXPECT_EQ(back.rowCount(), 2u); // explicit ids are the rows
}

TEST(KarstWire, ServerFileNamesArePlainNamesOnly)
{
    for (const char16_t *bad : {u"../x", u"..", u".", u"", u"/etc/passwd", u"a/b", u"a\\b", u"c:x"})
        EXPECT_FALSE(IsPlainFileName(bad)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    // Two dots inside a longer name are allowed; a name is refused when the dots are all of it.
    for (const char16_t *good : {u"T12.qtb", u"export..csv", u"x"})
        EXPECT_TRUE(IsPlainFileName(good));
}
