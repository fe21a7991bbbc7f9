// Index-driven selection over the driver's own B-tree indexes (memory index
// files), compared with matching every row, on trees of several levels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "FakeTable.h"
#include "RandomConditions.h"

using namespace karstx::query;
using querytest::FakeTable;

namespace {

struct DriverLibrary {
    DriverLibrary()
    {
#ifdef ORVO_BIN_DIR
        handle = dlopen(ORVO_BIN_DIR "/libkarst2nt.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            error = dlerror();
#endif
        if (!handle) {
            // A test program that holds the driver itself.
            handle = dlopen(nullptr, RTLD_NOW);
            if (handle && !dlsym(handle, "_DrvCreateIndex")) {
                dlclose(handle);
                handle = nullptr;
            }
        }
    }
    ~DriverLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    void *Get(const char *name) const { return handle ? dlsym(handle, name) : nullptr; }
    void *handle = nullptr;
    std::string error = "no driver library";
};

const DriverLibrary &Driver()
{
    static DriverLibrary lib;
    return lib;
}

using CreateIndexFn = std::int32_t (*)(IndexRecord *);
using OpenIndexFn = std::int32_t (*)(IndexRecord *, std::int32_t, std::int32_t);
using CloseIndexFn = std::int32_t (*)(IndexRecord *);
using AllocKeyFn = std::int32_t (*)(IndexRecord *, void **);
using FreeKeyFn = std::int32_t (*)(void *);
using AddKeyFn = std::int32_t (*)(IndexRecord *, const void *, std::uint32_t);

// One driver index on one column, in a memory index file.
struct DriverIndex {
    IndexRecord record{};
    karstx::IndexKeyPart part{};
};

TEST(DriverIndexSelection, AgreesWithMatchingEveryRowOnDeepTrees)
{
    const DriverLibrary &lib = Driver();
    auto create = reinterpret_cast<CreateIndexFn>(lib.Get("_DrvCreateIndex"));
    auto open = reinterpret_cast<OpenIndexFn>(lib.Get("_DrvOpenIndex"));
    auto close = reinterpret_cast<CloseIndexFn>(lib.Get("_DrvCloseIndex"));
    auto allocKey = reinterpret_cast<AllocKeyFn>(lib.Get("_DrvAllocKey"));
    auto freeKey = reinterpret_cast<FreeKeyFn>(lib.Get("_DrvFreeKey"));
    auto addKey = reinterpret_cast<AddKeyFn>(lib.Get("_DrvAddKey"));
    if (!create || !open || !close || !allocKey || !freeKey || !addKey)
        GTEST_SKIP() << "driver index exports not available: " << lib.error;

    for (bool cs : {false, true}) {
        querytest::RandomConditions gen(cs ? 99u : 7u);
        FakeTable t(cs);
        std::vector<TableColumn *> cols = gen.AddColumns(t, false);
        // Enough keys for a root above leaf pages.
        for (int r = 0; r < 1500; ++r)
            gen.FillRow(t, cols);

        // The driver's key cursor; rows and sizes stay with the test table.
        karstx::DriverSlot slot = FakeTable::Slot();
        const struct { int id; const char *name; } procs[] = {
            {DRV_OPEN_INDEX, "_DrvOpenIndex"}, {DRV_ALLOC_KEY, "_DrvAllocKey"}, {DRV_FREE_KEY, "_DrvFreeKey"},
            {DRV_FIND_RECORD, "_DrvFindRecord"}, {DRV_CURRENT_KEY, "_DrvCurrentKey"},
            {DRV_NEXT_KEY, "_DrvNextKey"}, {DRV_PREVIOUS_KEY, "_DrvPreviousKey"}, {DRV_TOP_INDEX, "_DrvTopIndex"},
        };
        for (const auto &p : procs) {
            slot.procedures[static_cast<std::size_t>(p.id)] = lib.Get(p.name);
            ASSERT_NE(slot.procedures[static_cast<std::size_t>(p.id)], nullptr) << p.name;
        }
        t.db.driver = &slot;

        // At most five memory index files live at once: index five columns.
        std::vector<std::unique_ptr<DriverIndex>> indexes;
        // Integer, float, char, longint, boolean; then word, real, char, numeric, binary.
        const std::size_t chosen[2][5] = {{0, 2, 4, 6, 8}, {1, 3, 4, 5, 7}};
        for (std::size_t i = 0; i < 5; ++i) {
            TableColumn *c = cols[chosen[cs ? 1 : 0][i]];
            auto ix = std::make_unique<DriverIndex>();
            std::u16string path = u"//memory/query" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            std::copy(path.begin(), path.end(), ix->record.filePath);
            std::copy(c->name, c->name + 31, ix->part.columnName);
            ix->part.column = c;
            ix->record.database = &t.db;
            ix->record.table = &t.table;
            ix->record.keyPartCount = 1;
            ix->record.keyParts = &ix->part;
            ASSERT_EQ(create(&ix->record), 0);
            ASSERT_EQ(open(&ix->record, u'W', u'N'), 0);
            void *key = nullptr;
            ASSERT_EQ(allocKey(&ix->record, &key), 0);
            for (std::size_t r = 0; r < t.rows.size(); ++r) {
                std::memset(key, 0, ix->record.keyLength);
                std::memcpy(key, t.rows[r].data() + c->rowOffset, c->byteWidth);
                ASSERT_EQ(addKey(&ix->record, key, static_cast<std::uint32_t>(r + 1)), 0);
            }
            freeKey(key);
            c->index = &ix->record;
            indexes.push_back(std::move(ix));
        }

        // Each condition with the driver's seek, which needs no step back
        // (reals step back all the same), and with its search and current key.
        std::vector<std::u16string> conditions;
        for (int q = 0; q < 150; ++q)
            conditions.push_back(gen.Condition(cols));
        void *seek = lib.Get("_DrvSeekKey");
        ASSERT_NE(seek, nullptr);
        for (bool seeking : {true, false}) {
            SCOPED_TRACE(seeking ? "seek" : "search");
            slot.procedures[DRV_SEEK_KEY] = seeking ? seek : nullptr;
            int built = 0;
            for (const std::u16string &c : conditions)
                built += querytest::CompareBothPaths(t, c) ? 1 : 0;
            EXPECT_GT(built, 50);
        }

        for (auto &ix : indexes) {
            close(&ix->record);
            ix->part.column->index = nullptr;
        }
    }
}

} // namespace
