/*
 * Checks how a database record with its tables, columns, indexes and default values becomes a
 * binary catalog image and is read back. The fixture builds the record by hand, BuildCatalogImage
 * lays it out, and ParseCatalogImage fills an empty record from the bytes. Sizes and offsets are
 * written out as numbers, so a change of layout fails here. Other tests patch or cut the image,
 * feed in an older layout, or try the text format that carries the defaults. A record that was
 * parsed successfully owns its lists and has to be released with FreeCatalogRecords.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;

namespace {

// A database record with one table (two columns, one default) and one index.
struct CatalogFixture : ::testing::Test {
    DatabaseHandle db{};

    void SetUp() override
    {
        db.signature = kDatabaseSignature;
        // Zero, as the cleared record has it, would be a valid descriptor number, so -1 says that
        // no file is open.
        db.catalogFile = -1;
        SetText(db.name, 32, u"Home");
        SetText(db.version, 24, u"V4.3");
        SetText(db.description, 64, u"2");
        SetText(db.driverClass, 16, u"karst2");
        SetText(db.tableExtension, 8, u".qtb");
        SetText(db.indexExtension, 8, u".qdx");
        SetText(db.vardataExtension, 8, u".vld");
        db.flags = DBF_IN_CONTAINER | DBF_TEMPORARY;
        // Distinct values in the reserved fields let the read-back test see that they are carried
        // along and land in the right place.
        db.reserved32[0] = 0x11;
        db.reserved32[10] = 0x22;
        db.reserved16[1] = 7;
        // PushTable adds at the head, so T19, pushed second, comes first in the list and in the
        // image.
        addTable(u"T20", u"T20.qtb", {{u"F101", nullptr}, {u"odd name", u"abc"}});
        addTable(u"T19", u"T19.qtb", {{u"F1", nullptr}});
        // The record, its key parts and the tables are all allocated with new and pass to db;
        // TearDown releases them.
        auto *x = new IndexRecord{};
        SetText(x->name, 32, u"$T20qtbF1011$");
        SetText(x->fileName, 32, u"$T20qtbF1011$.qdx");
        SetText(x->keyExpression, 104, u"F101");
        SetText(x->tableName, 32, u"T20");
        x->keyKind = 1;
        x->keyLength = 4;
        x->flags = INDEXF_UNIQUE;
        x->keyPartCount = 1;
        x->keyParts = new IndexKeyPart[1]{};
        SetText(x->keyParts[0].columnName, 32, u"F101");
        PushIndex(&db, x);
        // Runs last, since the index so far knows its table and column only by name and both must
        // already be in the lists.
        LinkCatalog(&db);
    }
    void TearDown() override { FreeCatalogRecords(&db); }

    void addTable(const char16_t *name, const char16_t *file,
                  std::initializer_list<std::pair<const char16_t *, const char16_t *>> columns)
    {
        auto *t = new TableHandle{};
        t->signature = kTableSignature;
        SetText(t->name, 32, name);
        SetText(t->dataFileName, 32, file);
        t->columns = new TableColumn[columns.size()]{};
        t->columnCount = t->columnCapacity = static_cast<std::uint32_t>(columns.size());
        std::uint32_t i = 0;
        for (auto &c : columns) {
            SetText(t->columns[i].name, 32, c.first);
            SetColumnWidths(&t->columns[i], coltype::CT_DWORD, 4, 0);
            // Every column is a four-byte dword, so the columns lie back to back at 0, 4 and so
            // on.
            t->columns[i].fileOffset = 4 * i;
            // A null default stays null, which is different from an empty string and is written
            // out as the word null.
            if (c.second)
                t->columns[i].defaultValue = DupString(c.second);
            ++i;
        }
        PushTable(&db, t);
    }
};

// Reads four little-endian bytes. The top byte is widened to unsigned first, because shifting a
// value of 0x80 or more by 24 would not fit an int.
std::uint32_t word(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST_F(CatalogFixture, EmptyDatabaseIsTheHeaderAlone)
{
    // A shallow copy that shares its records with db. Clearing its two list heads leaves db as the
    // only owner, so nothing is freed here.
    DatabaseHandle empty = db;
    empty.tables = nullptr;
    empty.indexes = nullptr;
    std::vector<std::uint8_t> image = BuildCatalogImage(&empty);
    // With no tables there is no defaults text either: the table count, table offset and defaults
    // offset at 40, 44 and 68 all stay zero.
    ASSERT_EQ(image.size(), 448u);
    EXPECT_EQ(word(image, 0), kCatalogSignature);
    EXPECT_EQ(word(image, 376), kCatalogSignature2);
    EXPECT_EQ(word(image, 428), 0x2u); // temporary
    EXPECT_EQ(word(image, 40), 0u);
    EXPECT_EQ(word(image, 44), 0u);
    EXPECT_EQ(word(image, 68), 0u);
}

TEST_F(CatalogFixture, LayoutOffsetsAndDefaultsText)
{
    std::vector<std::uint8_t> image = BuildCatalogImage(&db);
    EXPECT_EQ(word(image, 40), 2u);
    EXPECT_EQ(word(image, 44), 448u);
    // Head of the list first: T19 (one column), then T20 (two columns).
    std::uint32_t indexOffset = 448 + 300 + 220 + 300 + 2 * 220;
    // A table record takes 300 bytes and is followed by its own columns of 220 each: 448 + 520 +
    // 740 puts the index at 1708.
    EXPECT_EQ(word(image, 48), 1u);
    EXPECT_EQ(word(image, 52), indexOffset);
    // The index record is 432 bytes and its single key part 84, so the defaults begin at 1708 +
    // 516 = 2224.
    std::uint32_t defaults = indexOffset + 432 + 84;
    EXPECT_EQ(word(image, 68), defaults);
    std::uint32_t count = word(image, defaults);
    std::u16string text;
    // The count is in bytes and includes a two-byte terminator, which the i + 2 bound leaves out
    // of the text.
    for (std::uint32_t i = 0; i + 2 < count; i += 2)
        text += static_cast<char16_t>(image[defaults + 4 + i] | image[defaults + 5 + i] << 8);
    EXPECT_EQ(text, u"[T19]\nF1=null\n\n[T20]\nF101=null\nodd name=abc");
    EXPECT_EQ(count, text.size() * 2 + 2);
    EXPECT_EQ(image.size(), defaults + 4 + count);
    EXPECT_EQ(word(image, 448 + 300), 220u); // first column record's size
    EXPECT_EQ(word(image, indexOffset + 408), std::uint32_t(INDEXF_UNIQUE));
}

TEST_F(CatalogFixture, ReadBackKeepsOrderLinksAndDefaults)
{
    std::vector<std::uint8_t> image = BuildCatalogImage(&db);
    DatabaseHandle copy{};
    copy.flags = DBF_IN_CONTAINER;
    copy.openMode = OPEN_EXCLUSIVE;
    ASSERT_EQ(ParseCatalogImage(&copy, image.data(), image.size()), 0);
    EXPECT_EQ(copy.tableCount, 2u);
    // Reading reverses the file order.
    ASSERT_NE(copy.tables, nullptr);
    EXPECT_EQ(Text(copy.tables->name, 32), u"T20");
    EXPECT_EQ(Text(copy.tables->dataFilePath, 256), u"/T20.qtb");
    EXPECT_EQ(Text(copy.tables->columns[1].name, 32), u"odd name");
    ASSERT_NE(copy.tables->columns[1].defaultValue, nullptr);
    EXPECT_EQ(std::u16string(copy.tables->columns[1].defaultValue), u"abc");
    EXPECT_EQ(copy.tables->columns[0].defaultValue, nullptr);
    ASSERT_NE(copy.indexes, nullptr);
    // The links must point to the copy's own records, so they are compared with copy's lists and
    // not with db's.
    EXPECT_EQ(copy.indexes->table, copy.tables);
    EXPECT_EQ(copy.tables->columns[0].index, copy.indexes);
    EXPECT_EQ(copy.reserved32[10], 0x22u);
    EXPECT_EQ(copy.reserved16[1], 7);
    EXPECT_NE(copy.flags & DBF_TEMPORARY, 0u);
    // An image in the current layout needs no rewrite, unlike the older one further down.
    EXPECT_EQ(copy.flags & DBF_CATALOG_CHANGED, 0u);
    // Written again after a second read, the bytes are the same.
    DatabaseHandle again{};
    again.flags = DBF_IN_CONTAINER;
    // Each read turns the table order round, so one trip is not enough to compare bytes. The first
    // image has T19, T20, the second T20, T19, and the third T19, T20 again.
    std::vector<std::uint8_t> image2 = BuildCatalogImage(&copy);
    ASSERT_EQ(ParseCatalogImage(&again, image2.data(), image2.size()), 0);
    std::vector<std::uint8_t> image3 = BuildCatalogImage(&again);
    ASSERT_EQ(image3.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(image3[i], image[i]) << "at " << i;
    FreeCatalogRecords(&copy);
    FreeCatalogRecords(&again);
}

TEST_F(CatalogFixture, DamagedImagesGiveCodes)
{
    std::vector<std::uint8_t> image = BuildCatalogImage(&db);
    // Each case cuts the image to size bytes and then overwrites the four bytes at the given
    // offset with value.
    struct Case {
        const char *what;
        std::size_t size;
        std::size_t at;
        std::uint32_t value;
        std::int32_t code;
    } cases[] = {
        {"short header", 100, 0, 0, DBERR_RDDBDFILE},
        {"wrong signatures", image.size(), 0, 0x12345678u, DBERR_BAD_DB_SIGNATURE},
        {"table count past the end", image.size(), 40, 0x7FFFFFFFu, DBERR_RDDBDFILE},
        {"column count past the end", image.size(), 448 + 280, 1000u, DBERR_RDDBDFILE},
        {"index offset past the end", image.size(), 52, 0xFFFFFF00u, DBERR_RDDBDFILE},
        {"defaults count past the end", image.size(), 68, static_cast<std::uint32_t>(image.size() - 2), DBERR_RDDBDFILE},
        {"cut inside the records", 900, 0, kCatalogSignature, DBERR_RDDBDFILE},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> b(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.size));
        // Leaves the patch out when it would fall outside the cut image. The last case writes back
        // the signature that is already there, so the cut at 900, inside the first column record,
        // is its only damage.
        if (c.at + 4 <= b.size())
            for (int i = 0; i < 4; ++i)
                b[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        DatabaseHandle copy{};
        EXPECT_EQ(ParseCatalogImage(&copy, b.data(), b.size()), c.code) << c.what;
        // A failed parse must leave no half-built lists behind, which is why this loop has nothing
        // to free.
        EXPECT_EQ(copy.tables, nullptr) << c.what;
        EXPECT_EQ(copy.indexes, nullptr) << c.what;
    }
}

// The older layout: 416-byte header, 236-byte tables, 400-byte indexes.
std::vector<std::uint8_t> olderImage()
{
    // Room for one table, one column, one index and one key part, 1356 bytes in all. The zero fill
    // matters, as the helpers write only what is not zero.
    std::vector<std::uint8_t> b(416 + 236 + 220 + 400 + 84, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Writes the low byte of each character and relies on the zero fill for the high byte and the
    // terminator, so it suits ASCII only.
    auto putText = [&](std::size_t at, const char16_t *t) {
        for (std::size_t i = 0; t[i]; ++i)
            b[at + 2 * i] = static_cast<std::uint8_t>(t[i]);
    };
    put32(0, kCatalogSignature);
    put32(40, 1);
    put32(44, 416);
    put32(48, 1);
    put32(52, 416 + 236 + 220);
    put32(56, 0x99);
    // The second signature sits at 104 here and at 376 in the current layout.
    put32(104, kCatalogSignature2);
    putText(108, u"Old");
    putText(140, u"V4.0");
    putText(316, u"karst2");
    putText(348, u".qtb");
    putText(364, u".qdx");
    putText(416, u"T1");
    putText(416 + 64, u"T1.qtb");
    put32(416 + 216, 1);
    put32(416 + 236, 220);
    putText(416 + 236 + 4, u"F1");
    put32(416 + 236 + 132, coltype::CT_COUNTER);
    for (int w = 1; w <= 6; ++w)
        if (w != 3)
            put32(416 + 236 + 132 + 4 * w, 4); // widths, buffer widths and text length of a counter
    // The index record starts at 872, after the header, the table and its column.
    std::size_t x = 416 + 236 + 220;
    putText(x, u"$T1qtbF11$");
    putText(x + 64, u"$T1qtbF11$.qdx");
    putText(x + 96, u"F1");
    putText(x + 304, u"T1");
    put32(x + 376, INDEXF_UNIQUE);
    put32(x + 380, 1);
    putText(x + 400, u"F1");
    return b;
}

TEST(OlderCatalog, ReadForChangeIsMarkedForRewrite)
{
    std::vector<std::uint8_t> b = olderImage();
    DatabaseHandle db{};
    db.openMode = OPEN_EXCLUSIVE;
    ASSERT_EQ(ParseCatalogImage(&db, b.data(), b.size()), 0);
    EXPECT_EQ(Text(db.name, 32), u"Old");
    EXPECT_EQ(Text(db.driverClass, 16), u"karst2");
    EXPECT_EQ(db.reserved32[0], 0x99u);
    EXPECT_NE(db.flags & DBF_CATALOG_CHANGED, 0u);
    ASSERT_NE(db.tables, nullptr);
    // The image has no field set for this link; it follows from the column's counter type.
    EXPECT_EQ(db.tables->counterColumn, &db.tables->columns[0]);
    ASSERT_NE(db.indexes, nullptr);
    EXPECT_EQ(db.tables->columns[0].index, db.indexes);
    std::vector<std::uint8_t> now = BuildCatalogImage(&db);
    // The 16-bit value at offset 4 is the header size. Building gives the current 448 even though
    // the record came from a 416-byte header.
    EXPECT_EQ(now[4] | now[5] << 8, 448);
    FreeCatalogRecords(&db);
}

TEST(OlderCatalog, ViewOrReadOnlyIsRefused)
{
    std::vector<std::uint8_t> b = olderImage();
    // Any mode with the read-only bit: such a catalog could not be rewritten.
    for (std::uint32_t mode : {std::uint32_t(OPEN_VIEW), std::uint32_t(OPEN_READONLY),
                               std::uint32_t(OPEN_SHARED | OPEN_READONLY)}) {
        DatabaseHandle db{};
        db.openMode = mode;
        EXPECT_EQ(ParseCatalogImage(&db, b.data(), b.size()), DBERR_DOWNLEVEL_CATALOG);
    }
}

TEST(IniText, ParsesSectionsCommentsAndQuotes)
{
    // Entries before the first header go into a section without a name, which makes three
    // sections. Spaces around names and values are dropped, and a quoted value ends at its closing
    // quote, so the tail is lost.
    auto s = ParseIniText(u"  k0=v0\n[T1]\n; note\nA = 1\nB=\"x y\" tail\r\n\n[T2]\nC=null");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, u"");
    EXPECT_EQ(s[1].name, u"T1");
    ASSERT_EQ(s[1].entries.size(), 2u);
    EXPECT_EQ(s[1].entries[0].second, u"1");
    EXPECT_EQ(s[1].entries[1].second, u"x y");
    EXPECT_EQ(s[2].entries[0].first, u"C");
    // A blank line separates sections, an empty section is just its header, and no line break
    // follows the last line.
    EXPECT_EQ(FormatIniText({{u"A", {{u"x", u"1"}}}, {u"B", {}}}), u"[A]\nx=1\n\n[B]");
}

TEST(IniText, FewerValuesThanColumnsLeaveTheRestWithout)
{
    DatabaseHandle src{};
    auto *t = new TableHandle{};
    SetText(t->name, 32, u"T");
    t->columns = new TableColumn[3]{};
    t->columnCount = 3;
    for (int i = 0; i < 3; ++i) {
        SetText(t->columns[i].name, 32, i == 0 ? u"A" : i == 1 ? u"B" : u"C");
        SetColumnWidths(&t->columns[i], coltype::CT_DWORD, 4, 0);
    }
    t->columns[0].defaultValue = DupString(u"x");
    t->columns[1].defaultValue = DupString(u"y");
    t->columns[2].defaultValue = DupString(u"z");
    PushTable(&src, t);
    std::vector<std::uint8_t> image = BuildCatalogImage(&src);
    // Rewrite the text so that it gives only the first value.
    std::uint32_t at = image[68] | image[69] << 8 | image[70] << 16 | std::uint32_t(image[71]) << 24;
    std::u16string text = u"[T]\nA=q";
    // The new text is 7 characters, so 16 bytes with the terminator, against 32 before. The image
    // shrinks, and nothing of the old values for B and C remains.
    image.resize(at + 4 + text.size() * 2 + 2, 0);
    std::uint32_t n = static_cast<std::uint32_t>(text.size() * 2 + 2);
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(n >> (8 * i));
    for (std::size_t i = 0; i < text.size(); ++i) {
        image[at + 4 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        image[at + 5 + 2 * i] = 0;
    }
    // Shrinking keeps the old bytes, so the terminator has to be cleared by hand.
    image[at + 4 + 2 * text.size()] = image[at + 5 + 2 * text.size()] = 0;
    DatabaseHandle db{};
    ASSERT_EQ(ParseCatalogImage(&db, image.data(), image.size()), 0);
    EXPECT_EQ(std::u16string(db.tables->columns[0].defaultValue), u"q");
    // B and C lose their defaults altogether; the y and z of the source record must not come back.
    EXPECT_EQ(db.tables->columns[1].defaultValue, nullptr);
    EXPECT_EQ(db.tables->columns[2].defaultValue, nullptr);
    FreeCatalogRecords(&db);
    FreeCatalogRecords(&src);
}

} // namespace
