#include "karstx/core/base/KarstNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace karstx;

namespace {

void append(DynArray *list, void *row) { ASSERT_EQ(AppendDynArrayItem(list, &row), 0); }
void *rowAt(DynArray *list, std::int32_t i)
{
    void *p = nullptr;
    std::memcpy(&p, DynArrayItem(list, i), sizeof p);
    return p;
}

} // namespace

// Rows kept in a list's blocks are each their own bytes, whatever the
// number of blocks they span; rows made elsewhere share the list, and the
// list frees every kind (the sanitizer's leak check holds the test to it).
TEST(RowLists, RowsKeepTheirBytesAndTheListFreesEveryKind)
{
    struct Case {
        std::size_t width;
        int rows;
    } cases[] = {{1, 3}, {96, 1}, {96, 1}, {96, 9}, {96, 5000}, {4000, 40}, {20000, 1}, {20000, 3}, {96, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        DynArray *list = AllocDynArray(sizeof(void *), 16, 512);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < c.rows; ++i) {
            auto *row = static_cast<unsigned char *>(NewListedRow(list, c.width));
            ASSERT_NE(row, nullptr);
            std::memset(row, i & 0xFF, c.width);
            append(list, row);
            // A row of another width, and one of the heap's own, between them.
            if (i % 7 == 0) {
                void *other = NewListedRow(list, c.width + 24);
                ASSERT_NE(other, nullptr);
                std::memset(other, 0xEE, c.width + 24);
                append(list, other);
                append(list, std::malloc(32));
            }
        }
        std::int32_t i = 0;
        for (int r = 0; r < c.rows; ++r, ++i) {
            auto *row = static_cast<unsigned char *>(rowAt(list, i));
            EXPECT_TRUE(std::all_of(row, row + c.width, [&](unsigned char b) { return b == (r & 0xFF); }));
            if (r % 7 == 0)
                i += 2;
        }
        // Rows given back one by one, from the list's middle and ends.
        for (int end = 0; end < 3 && list->count > 0; ++end) {
            std::int32_t at = end == 0 ? 0 : (end == 1 ? list->count / 2 : list->count - 1);
            FreeListedRow(list, rowAt(list, at));
            RemoveDynArrayItem(list, at);
        }
        FreeRowList(list);
    }
    FreeRowList(nullptr);
    FreeListedRow(nullptr, nullptr);
}

// A list whose rows all lie in its blocks, some given back, and one that
// then takes a row of the heap's in place of one given back: each frees
// what it holds, no more and no less.
TEST(RowLists, ListsOfBlockRowsAloneAndWithAHeapRow)
{
    for (bool heapRow : {false, true}) {
        DynArray *list = AllocDynArray(sizeof(void *), 4, 512);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 1000; ++i)
            append(list, NewListedRow(list, 40));
        for (int k = 0; k < 10; ++k) {
            FreeListedRow(list, rowAt(list, 0));
            RemoveDynArrayItem(list, 0);
        }
        if (heapRow)
            append(list, std::malloc(40));
        FreeRowList(list);
    }
}

// The blocks of a short list given back serve the next list of as wide
// rows: lists made one after another, and side by side, each hold their
// own bytes.
TEST(RowLists, ListsMadeAfterAShortOneHoldTheirOwnRows)
{
    for (int round = 0; round < 4; ++round) {
        DynArray *shortList = AllocDynArray(sizeof(void *), 4, 512);
        ASSERT_NE(shortList, nullptr);
        append(shortList, NewListedRow(shortList, 96));
        FreeRowList(shortList);
        DynArray *lists[2] = {AllocDynArray(sizeof(void *), 4, 512), AllocDynArray(sizeof(void *), 4, 512)};
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 12; ++i) {
                auto *row = static_cast<unsigned char *>(NewListedRow(lists[k], 96));
                ASSERT_NE(row, nullptr);
                std::memset(row, 16 * k + i, 96);
                append(lists[k], row);
            }
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 12; ++i) {
                auto *row = static_cast<unsigned char *>(rowAt(lists[k], i));
                EXPECT_TRUE(std::all_of(row, row + 96, [&](unsigned char b) { return b == 16 * k + i; }));
            }
        FreeRowList(lists[round % 2]);
        FreeRowList(lists[1 - round % 2]);
    }
}
