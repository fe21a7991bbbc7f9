// The driver frame: version, capabilities, errno mapping and the exports by name.
#include <dlfcn.h>

#include "TableTestSupport.h"
#include "karst2nt/table/DriverCommon.h"
#include "records/KarstResultCodes.h"

using namespace tabletest;

namespace {

// Checks the driver calls that stand outside record handling: version and extension strings, the
// capability table, the errno mapping, the exported names, the widest column and the closing of
// the oldest vardata file. Most tests call the functions directly, while the export test loads the
// shared library and looks them up by name. The last two tests define their tables through a
// TestDb of their own.
TEST(DriverFrame, VersionAndExtensions)
{
    char16_t version[32] = {}, cls[32] = {};
    EXPECT_EQ(0, _DrvVersion(version, cls));
    EXPECT_EQ(std::u16string(u"V4.3"), version);
    EXPECT_EQ(std::u16string(u"karst2"), cls);
    // Null skips one output: i stays empty after the first call, and the second call fills it
    // alone.
    char16_t t[8] = {}, i[8] = {}, v[8] = {};
    EXPECT_EQ(0, _DrvQueryExtensions(t, nullptr, v));
    EXPECT_EQ(std::u16string(u".qtb"), t);
    EXPECT_EQ(std::u16string(u""), i);
    EXPECT_EQ(std::u16string(u".vld"), v);
    EXPECT_EQ(0, _DrvQueryExtensions(nullptr, i, nullptr));
    EXPECT_EQ(std::u16string(u".qdx"), i);
}

TEST(DriverFrame, CapabilityTable)
{
    // Indexed by capability id; entries 0 and 26 are placeholders, as the first loop never
    // compares them.
    const std::int32_t expected[33] = {0,    128, 254, 128, 64, 1, 128, 64, 64, 1, 2, 2, 4, 4, 8, 4, 1,
                                       8192, 254, 2147483647, 65535, 2147483647, 65535, 8, 12, 6, 0, 1, 4, 4,
                                       2,    128, 0};
    for (std::int32_t id = 1; id <= 32; ++id) {
        if (id == 26)
            continue;
        // The start value differs from all expected ones, so id 32, whose answer is 0, must really
        // be written.
        std::int32_t value = -5;
        EXPECT_EQ(0, _DrvQueryCapability(id, &value)) << id;
        EXPECT_EQ(expected[id], value) << id;
    }
    for (std::int32_t id : {26, 0, 33, -1}) {
        std::int32_t value = 77;
        EXPECT_EQ(-1, _DrvQueryCapability(id, &value)) << id;
        // A refused id leaves the caller's value as it was.
        EXPECT_EQ(77, value);
    }
}

TEST(DriverFrame, ErrnoMapping)
{
    // The values 5, 0 and 58 share code 1173, so even an errno of 0 comes out as an error.
    struct Case {
        std::int32_t err, code;
    } cases[] = {{2, 1170}, {9, 1167}, {12, 1094}, {13, 1168}, {24, 1169}, {28, 1171}, {5, 1173}, {0, 1173},
                 {58, 1173}};
    for (const auto &c : cases)
        EXPECT_EQ(c.code, karst2nt::mapErrno(c.err)) << c.err;
}

TEST(DriverFrame, LibraryExportsEveryTableProcedureByName)
{
    // RTLD_NOW resolves the library's function references at load, so an unresolved one fails here
    // and not at a later call.
    void *lib = dlopen(ORVO_BIN_DIR "/libkarst2nt.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        lib = dlopen(ORVO_BIN_DIR "/../lib/libkarst2nt.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    const char *names[] = {
        "_DrvCreateDbTable", "_DrvQueryTableSize", "_DrvOpenDbTable", "_DrvCloseDbTable",
        "_DrvAppendRecord", "_DrvReadRecord", "_DrvWriteRecord", "_DrvDeleteRecord", "_DrvFlushDbTable",
        "_DrvQueryTableFile", "_DrvCreateVardata", "_DrvOpenVardata", "_DrvAddVardataItem",
        "_DrvRemoveVardataItem", "_DrvQueryVardataSize", "_DrvRetrieveVardataItem", "_DrvCloseVardata",
        "_DrvWidestTableColumn", "_DrvCloseOldestFile", "_DrvQueryExtensions", "_DrvCalcOffsets",
        "_DrvWriteVardataItem", "_DrvPackTable", "_DrvVersion", "_DrvQueryCapability", "_DrvRecallRecord",
        "_DrvWriteBinVardataItem", "_DrvAddBinVardataItem", "_DrvQueryBinVardataSize",
        "_DrvRetrieveBinVardataItem", "_DrvFreeMemTable"};
    for (const char *n : names)
        EXPECT_NE(nullptr, dlsym(lib, n)) << n;
    using Version = std::int32_t (*)(char16_t *, char16_t *);
    // The compiler cannot check this cast; the alias must match the exported signature.
    auto version = reinterpret_cast<Version>(dlsym(lib, "_DrvVersion"));
    char16_t v[32] = {}, c[32] = {};
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(0, version(v, c));
    EXPECT_EQ(std::u16string(u"karst2"), c);
    dlclose(lib);
}

TEST(DriverFrame, WidestColumn)
{
    TestDb db(false);
    TableHandle *t = db.define("T", {{"A", CT_TINYINT}, {"B", CT_CHAR, 20}, {"C", CT_FLOAT}});
    std::uint32_t w = 0;
    EXPECT_EQ(0, _DrvWidestTableColumn(t, &w));
    // 20 characters of two bytes each; the widest column is measured in bytes.
    EXPECT_EQ(40u, w);
}

TEST(DriverFrame, CloseOldestFileClosesTheLeastRecentVardata)
{
    TestDb db(false);
    TableHandle *a = db.define("A", {{"M", CT_VARCHAR}});
    TableHandle *b = db.define("B", {{"M", CT_VARCHAR}});
    EXPECT_EQ(0, _DrvCloseOldestFile(db.db())); // nothing open
    for (TableHandle *t : {a, b}) {
        ASSERT_EQ(0, _DrvCreateVardata(t));
        ASSERT_EQ(0, _DrvOpenVardata(&t->vardata, 'W', 'N'));
    }
    // Fixed use times make the order certain: b, with 50, is older than a.
    a->vardata.lastUse = 100;
    b->vardata.lastUse = 50;
    EXPECT_EQ(0, _DrvCloseOldestFile(db.db()));
    EXPECT_EQ(nullptr, b->vardata.file);
    EXPECT_NE(nullptr, a->vardata.file);
    EXPECT_EQ(0u, b->vardata.lastUse);
    EXPECT_EQ(0u, b->vardata.openCount);
    EXPECT_EQ(u'U', b->vardata.accessLetter);
    // b now has lastUse 0, lower than a's 100, yet a is closed: files already closed are passed
    // over.
    EXPECT_EQ(0, _DrvCloseOldestFile(db.db()));
    EXPECT_EQ(nullptr, a->vardata.file);
}

} // namespace
