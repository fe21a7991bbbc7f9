#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstHeldRows.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

struct HeldBound {
    std::size_t before;
    explicit HeldBound(std::size_t bytes) : before(SetHeldRowMemoryBound(0)) { SetHeldRowMemoryBound(bytes); }
    ~HeldBound() { SetHeldRowMemoryBound(before); }
};

struct HeldRow {
    std::int32_t key, position;
};

HeldRow heldRow(DynArray *list, std::int32_t i)
{
    const unsigned char *bytes = nullptr;
    EXPECT_EQ(ListedRowBytes(list, i, &bytes), 0);
    HeldRow r{-1, -1};
    if (bytes)
        std::memcpy(&r, bytes, sizeof r);
    return r;
}

} // namespace

// Rows past the bound go to the list's file and read back as written; a
// sort in runs gives the stable order, and leaves the file rows in list
// order, so that reading in order reads the file from its front.
TEST(RowLists, RowsPastTheBoundLieInTheListsFileAndSortInRuns)
{
    for (bool withImage : {false, true}) {
        SCOPED_TRACE(withImage);
        HeldBound bound(1024);
        DynArray *list = AllocDynArray(sizeof(void *), 16, 512);
        ASSERT_NE(list, nullptr);
        std::vector<HeldRow> written;
        for (std::int32_t i = 0; i < 5000; ++i) {
            void *entry = nullptr;
            auto *row = static_cast<unsigned char *>(NewHeldRow(list, 12, &entry));
            ASSERT_NE(row, nullptr);
            HeldRow r{static_cast<std::int32_t>((i * 7919) % 13), i};
            std::memcpy(row, &r, sizeof r);
            append(list, entry);
            written.push_back(r);
            // A row given back at once leaves no gap.
            if (i % 1000 == 999) {
                void *spare = nullptr;
                ASSERT_NE(NewHeldRow(list, 12, &spare), nullptr);
                FreeListedRow(list, spare);
            }
        }
        EXPECT_TRUE(ListHoldsFileRows(list));
        for (std::int32_t i = 0; i < list->count; i += 97)
            EXPECT_EQ(heldRow(list, i).position, i);
        // Backwards too.
        for (std::int32_t i = list->count - 1; i >= 0; i -= 3)
            ASSERT_EQ(heldRow(list, i).position, i);

        auto order = [](const unsigned char *const *rows, std::size_t n, std::vector<std::uint64_t> &out) {
            std::vector<std::uint64_t> positions(n);
            for (std::size_t i = 0; i < n; ++i)
                positions[i] = i;
            std::stable_sort(positions.begin(), positions.end(), [&](std::uint64_t a, std::uint64_t b) {
                HeldRow x, y;
                std::memcpy(&x, rows[a], sizeof x);
                std::memcpy(&y, rows[b], sizeof y);
                return x.key < y.key;
            });
            out = positions;
            return 0;
        };
        auto compare = [](const unsigned char *a, const unsigned char *b) {
            HeldRow x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return x.key < y.key ? -1 : (y.key < x.key ? 1 : 0);
        };
        HeldRowsOrder how{order, compare, nullptr, false};
        // Rows told apart by the image of their key alone: its high bits.
        if (withImage)
            how.image = [](const unsigned char *row) {
                HeldRow x;
                std::memcpy(&x, row, sizeof x);
                return static_cast<std::uint64_t>(x.key / 4);
            };
        bool inMemory = true;
        ASSERT_EQ(SortHeldRows(list, how, &inMemory), 0);
        EXPECT_FALSE(inMemory);
        std::stable_sort(written.begin(), written.end(), [](const HeldRow &x, const HeldRow &y) { return x.key < y.key; });
        ASSERT_EQ(list->count, 5000);
        std::uintptr_t lastRecord = 0;
        bool anyInFile = false;
        for (std::int32_t i = 0; i < list->count; ++i) {
            HeldRow r = heldRow(list, i);
            ASSERT_EQ(r.key, written[static_cast<std::size_t>(i)].key) << i;
            ASSERT_EQ(r.position, written[static_cast<std::size_t>(i)].position) << i;
            void *entry = rowAt(list, i);
            if (IsFileRowEntry(entry)) {
                auto record = reinterpret_cast<std::uintptr_t>(entry);
                EXPECT_TRUE(!anyInFile || record > lastRecord) << i;
                lastRecord = record;
                anyInFile = true;
            }
        }
        EXPECT_TRUE(anyInFile);
        FreeRowList(list);
    }
}

// A write of the list's file that fails (here past the process's file size
// limit) keeps the rows gathered for it and every later row in memory; a
// sort that cannot write its runs brings the file rows into memory.
TEST(RowLists, AFailedWriteOfTheListsFileKeepsItsRowsInMemory)
{
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HeldBound bound(1024);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit low{};
        ::getrlimit(RLIMIT_FSIZE, &low);
        low.rlim_cur = 200 * 1024; // one write of the rows gathered, not two
        if (::setrlimit(RLIMIT_FSIZE, &low) != 0)
            ::_exit(1);
        DynArray *list = AllocDynArray(sizeof(void *), 16, 512);
        const std::int32_t rows = 30000;
        for (std::int32_t i = 0; i < rows; ++i) {
            void *entry = nullptr;
            auto *row = static_cast<unsigned char *>(NewHeldRow(list, 12, &entry));
            if (!row)
                ::_exit(2);
            HeldRow r{rows - i, i};
            std::memcpy(row, &r, sizeof r);
            if (AppendDynArrayItem(list, &entry))
                ::_exit(3);
        }
        std::int32_t inFile = 0;
        for (std::int32_t i = 0; i < rows; ++i)
            inFile += IsFileRowEntry(rowAt(list, i)) ? 1 : 0;
        // Rows past the first write are in memory, or gathered for the failed one.
        if (inFile == 0 || inFile > 2 * static_cast<std::int32_t>(128 * 1024 / 16))
            ::_exit(4);
        for (std::int32_t i = 0; i < rows; ++i) {
            const unsigned char *bytes = nullptr;
            HeldRow r{};
            if (ListedRowBytes(list, i, &bytes) || !bytes)
                ::_exit(5);
            std::memcpy(&r, bytes, sizeof r);
            if (r.position != i || r.key != rows - i)
                ::_exit(6);
        }
        HeldRowsOrder how;
        how.order = [](const unsigned char *const *, std::size_t n, std::vector<std::uint64_t> &out) {
            out.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                out[i] = i;
            return 0;
        };
        how.compare = [](const unsigned char *, const unsigned char *) { return 0; };
        bool inMemory = false;
        if (SortHeldRows(list, how, &inMemory) != 0 || !inMemory || ListHoldsFileRows(list))
            ::_exit(7);
        for (std::int32_t i = 0; i < rows; ++i) {
            const unsigned char *bytes = nullptr;
            HeldRow r{};
            if (IsFileRowEntry(rowAt(list, i)) || ListedRowBytes(list, i, &bytes) || !bytes)
                ::_exit(8);
            std::memcpy(&r, bytes, sizeof r);
            if (r.position != i)
                ::_exit(9);
        }
        FreeRowList(list);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Records kept for a failure read back as they were pushed: the first in
// memory, then from the file and the gathered tail; with a file that
// cannot grow past its first write (a limit on file sizes) the rest stay
// in memory, and with no folder for the file all of them do.
TEST(SpilledRecordLists, EveryRecordReadsBackWhereverItWent)
{
    struct Case {
        const char *name;
        rlim_t fileLimit;              // 0: none
        const char *temporaryFolder;   // null: as it is
    } cases[] = {{"file", 0, nullptr}, {"failed write", 200 * 1024, nullptr}, {"no folder", 0, "/nonexistent/folder"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HeldBound bound(8 * 1024);   // 1 KB of records in memory
            if (c.temporaryFolder)
                ::setenv("TMPDIR", c.temporaryFolder, 1);
            if (c.fileLimit) {
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit low{};
                ::getrlimit(RLIMIT_FSIZE, &low);
                low.rlim_cur = c.fileLimit;
                if (::setrlimit(RLIMIT_FSIZE, &low) != 0)
                    ::_exit(1);
            }
            constexpr std::uint32_t kRecords = 30000;
            SpilledRecords records(12);
            unsigned char record[12];
            for (std::uint32_t i = 0; i < kRecords; ++i) {
                const std::uint32_t words[3] = {i, i * 2654435761u, ~i};
                std::memcpy(record, words, sizeof record);
                records.push(record);
            }
            if (records.size() != kRecords)
                ::_exit(2);
            for (std::uint32_t k = kRecords; k-- > 0;) {
                std::uint32_t words[3] = {};
                if (!records.read(k, record))
                    ::_exit(3);
                std::memcpy(words, record, sizeof record);
                if (words[0] != k || words[1] != k * 2654435761u || words[2] != ~k)
                    ::_exit(4);
            }
            if (records.read(kRecords, record))
                ::_exit(5);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
