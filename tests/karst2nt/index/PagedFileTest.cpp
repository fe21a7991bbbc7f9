#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "IndexTestSupport.h"
#include "karst2nt/index/PagedFile.h"
#include "karst2nt/volume/CacheBudget.h"

namespace karst2nt {
namespace {

using test::Container;
using test::MemoryPath;
using test::Word;

// Page numbers held by the free-page list, from the file's bytes.
std::vector<int32_t> FreeList(const std::vector<uint8_t> &bytes, int32_t P)
{
    std::vector<int32_t> pages;
    const uint32_t count = Word(bytes, size_t(P) + 4);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t list = Word(bytes, size_t(P) + 8 + 8 * k);
        const uint32_t size = Word(bytes, size_t(P) + 12 + 8 * k);
        for (uint32_t j = 0; j < size; ++j)
            pages.push_back(int32_t(Word(bytes, size_t(list) * P + 4 * j)));
    }
    return pages;
}

// A cache allowed to grow takes its buffers from the process's cache
// budget: as many as the file's pages when the budget has room, never more
// than the budget leaves, all of it given back at the close; its pages read
// back right either way.
TEST(PagedFiles, AGrowingCacheKeepsWithinTheBudget)
{
    constexpr int32_t kPages = 600, P = 4096;
    struct Case {
        const char *budgetMb;
        bool holdsEveryPage;
    } cases[] = {{"16", true}, {"1", false}};
    for (const Case &k : cases) {
        ::setenv("KARST_CACHE_MB", k.budgetMb, 1);
        Container c;
        ASSERT_EQ(PagedCreate(c.volume(), u"/g.qdx", P, PAGED_TRUNCATE | PAGED_FREE_LIST), 0);
        PagedFile *f = nullptr;
        ASSERT_EQ(PagedOpen(c.volume(), u"/g.qdx", PAGED_READ_WRITE, 8, &f), 0);
        int32_t first = 0;
        ASSERT_EQ(PagedAllocate(f, kPages, &first, false), 0);
        for (int32_t n = first; n < first + kPages; ++n) {
            PageBuffer *b = nullptr;
            ASSERT_EQ(PagedGetPage(f, n, &b), 0);
            std::memcpy(b->data, &n, 4);
            PagedMarkDirty(f, b);
        }
        ASSERT_EQ(PagedClose(f), 0);

        const uint64_t before = qfs::cacheTaken();
        ASSERT_EQ(PagedOpen(c.volume(), u"/g.qdx", 0, 8, &f), 0);
        PagedAllowGrowth(f, 1 << 20);
        for (int round = 0; round < 2; ++round)
            for (int32_t n = first; n < first + kPages; ++n) {
                uint8_t *data = nullptr;
                ASSERT_EQ(PagedPageData(f, n, &data), 0);
                int32_t word = 0;
                std::memcpy(&word, data, 4);
                ASSERT_EQ(word, n) << k.budgetMb;
            }
        const uint64_t taken = qfs::cacheTaken() - before;
        EXPECT_EQ(taken, f->budgetTaken) << k.budgetMb;
        EXPECT_LE(taken, uint64_t(std::atoi(k.budgetMb)) << 20) << k.budgetMb;
        EXPECT_GT(f->bufferCount, 8) << k.budgetMb;
        EXPECT_LE(f->bufferCount, kPages + 64) << k.budgetMb;
        if (k.holdsEveryPage)
            EXPECT_GE(f->bufferCount, kPages) << k.budgetMb;
        else
            EXPECT_LT(f->bufferCount, kPages / 2) << k.budgetMb;
        ASSERT_EQ(PagedClose(f), 0);
        EXPECT_EQ(qfs::cacheTaken(), before) << k.budgetMb;
    }
    ::unsetenv("KARST_CACHE_MB");
}

// Bytes of page n told apart from every other page's and salt's.
void FillPage(uint8_t *data, int32_t pageSize, int32_t n, uint8_t salt)
{
    for (int32_t i = 0; i < pageSize; i += 4) {
        const uint32_t word = uint32_t(n) * 2654435761u + uint32_t(i) + salt;
        std::memcpy(data + i, &word, 4);
    }
}

// Allocates count pages one by one, each filled as FillPage fills it.
void AllocateFilledPages(PagedFile *f, int32_t count, uint8_t salt, std::vector<int32_t> *pages)
{
    for (int32_t k = 0; k < count; ++k) {
        int32_t n = 0;
        ASSERT_EQ(PagedAllocate(f, 1, &n, false), 0);
        PageBuffer *b = nullptr;
        ASSERT_EQ(PagedGetPage(f, n, &b), 0);
        FillPage(b->data, f->pageSize, n, salt);
        PagedMarkDirty(f, b);
        pages->push_back(n);
    }
}

// A large file's cache grows a pool piece of pages at a time, also while
// the file grows page by page; a second file's cache reuses the pieces the
// first one gave back. Every page reads back what was written, through
// the cache and after the file is opened again; the cache never outgrows
// the file by more than a piece, and its budget all comes back.
TEST(PagedFiles, ACacheGrownAPieceAtATimeKeepsEveryPageRight)
{
    constexpr int32_t P = 4096, kPerPiece = int32_t(qfs::kPieceBytes / P), kPages = 3 * kPerPiece + 100;
    ::setenv("KARST_CACHE_MB", "32", 1);
    Container c;
    const uint64_t before = qfs::cacheTaken();
    const auto fill = [](uint8_t *data, int32_t n, uint8_t salt) { FillPage(data, P, n, salt); };
    for (const auto &[name, salt] : {std::pair{u"/a.qdx", uint8_t(1)}, std::pair{u"/b.qdx", uint8_t(2)}}) {
        SCOPED_TRACE(int(salt));
        ASSERT_EQ(PagedCreate(c.volume(), name, P, PAGED_TRUNCATE | PAGED_FREE_LIST), 0);
        PagedFile *f = nullptr;
        ASSERT_EQ(PagedOpen(c.volume(), name, PAGED_READ_WRITE, 8, &f), 0);
        PagedAllowGrowth(f, 1 << 20);
        std::vector<int32_t> pages;
        ASSERT_NO_FATAL_FAILURE(AllocateFilledPages(f, kPages, salt, &pages));
        EXPECT_GE(f->bufferCount, kPages);
        EXPECT_LE(f->bufferCount, PagedPageCount(f) + kPerPiece);
        ASSERT_EQ(PagedClose(f), 0);
        EXPECT_EQ(qfs::cacheTaken(), before);

        std::vector<uint8_t> want(P);
        ASSERT_EQ(PagedOpen(c.volume(), name, PAGED_READ_WRITE, 8, &f), 0);
        PagedAllowGrowth(f, 1 << 20);
        for (int round = 0; round < 2; ++round)
            for (int32_t n : pages) {
                uint8_t *data = nullptr;
                ASSERT_EQ(PagedPageData(f, n, &data), 0);
                fill(want.data(), n, salt);
                ASSERT_EQ(std::memcmp(data, want.data(), P), 0) << n;
            }
        EXPECT_LE(f->bufferCount, PagedPageCount(f) + 64);
        ASSERT_EQ(PagedClose(f), 0);
        EXPECT_EQ(qfs::cacheTaken(), before);

        const std::vector<uint8_t> bytes = c.read(name);
        ASSERT_GE(bytes.size(), size_t(pages.back() + 1) * P);
        for (int32_t n : {pages.front(), pages[size_t(kPerPiece)], pages.back()}) {
            fill(want.data(), n, salt);
            EXPECT_EQ(std::memcmp(bytes.data() + size_t(n) * P, want.data(), P), 0) << n;
        }
    }
    ::unsetenv("KARST_CACHE_MB");
}

// A shrink writes the cache's changes, gives the buffers it grew by back to
// the budget and keeps no page it held; the cache then grows again as
// pages are read, and every page reads back as written.
TEST(PagedFiles, AShrunkCacheKeepsEveryChangeAndGrowsAgain)
{
    constexpr int32_t P = 4096, kPerPiece = int32_t(qfs::kPieceBytes / P), kPages = kPerPiece + 300;
    ::setenv("KARST_CACHE_MB", "32", 1);
    Container c;
    const uint64_t before = qfs::cacheTaken();
    const auto fill = [](uint8_t *data, int32_t n, uint8_t salt) { FillPage(data, P, n, salt); };
    ASSERT_EQ(PagedCreate(c.volume(), u"/s.qdx", P, PAGED_TRUNCATE | PAGED_FREE_LIST), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(c.volume(), u"/s.qdx", PAGED_READ_WRITE, 8, &f), 0);
    // A cache that never grew has nothing to give back.
    EXPECT_EQ(PagedShrink(f), 0);
    EXPECT_EQ(f->bufferCount, 8);
    PagedAllowGrowth(f, 1 << 20);
    std::vector<int32_t> pages;
    ASSERT_NO_FATAL_FAILURE(AllocateFilledPages(f, kPages, 1, &pages));
    ASSERT_GT(qfs::cacheTaken(), before);
    const int32_t grown = f->bufferCount;

    // A pinned page keeps the cache as it is.
    PageBuffer *pinned = nullptr;
    ASSERT_EQ(PagedGetPage(f, pages[5], &pinned), 0);
    pinned->flags |= PAGE_PINNED;
    EXPECT_EQ(PagedShrink(f), 0);
    EXPECT_EQ(f->bufferCount, grown);
    EXPECT_GT(qfs::cacheTaken(), before);
    pinned->flags &= ~PAGE_PINNED;

    ASSERT_EQ(PagedShrink(f), 0);
    EXPECT_EQ(f->bufferCount, 8);
    EXPECT_EQ(qfs::cacheTaken(), before);
    std::vector<uint8_t> want(P);
    {
        const std::vector<uint8_t> bytes = c.read(u"/s.qdx");
        ASSERT_GE(bytes.size(), size_t(pages.back() + 1) * P);
        for (int32_t n : pages) {
            fill(want.data(), n, 1);
            ASSERT_EQ(std::memcmp(bytes.data() + size_t(n) * P, want.data(), P), 0) << n;
        }
    }
    // Read again, every page as written; some changed once more.
    for (int32_t n : pages) {
        PageBuffer *b = nullptr;
        ASSERT_EQ(PagedGetPage(f, n, &b), 0);
        fill(want.data(), n, 1);
        ASSERT_EQ(std::memcmp(b->data, want.data(), P), 0) << n;
        if (n % 7 == 0) {
            fill(b->data, n, 2);
            PagedMarkDirty(f, b);
        }
    }
    EXPECT_GT(f->bufferCount, 8);
    EXPECT_GT(qfs::cacheTaken(), before);
    ASSERT_EQ(PagedClose(f), 0);
    EXPECT_EQ(qfs::cacheTaken(), before);
    const std::vector<uint8_t> bytes = c.read(u"/s.qdx");
    for (int32_t n : pages) {
        fill(want.data(), n, n % 7 == 0 ? 2 : 1);
        ASSERT_EQ(std::memcmp(bytes.data() + size_t(n) * P, want.data(), P), 0) << n;
    }
    ::unsetenv("KARST_CACHE_MB");
}

TEST(PagedFiles, NewFileLayoutAndFirstAllocation)
{
    Container c;
    struct Case {
        int32_t flags;
        size_t length;
        int32_t first;
    } cases[] = {{PAGED_TRUNCATE | PAGED_FREE_LIST, 2 * 4096, 2}, {PAGED_TRUNCATE, 4096, 1}};
    for (const Case &k : cases) {
        ASSERT_EQ(PagedCreate(c.volume(), u"/a.qdx", 4096, k.flags), 0);
        auto bytes = c.read(u"/a.qdx");
        ASSERT_EQ(bytes.size(), k.length);
        const bool list = k.flags & PAGED_FREE_LIST;
        EXPECT_EQ(Word(bytes, 0), PAGED_MAGIC);
        EXPECT_EQ(Word(bytes, 4), 4096u);
        EXPECT_EQ(Word(bytes, 8), list ? 2u : 1u);
        EXPECT_EQ(Word(bytes, 12), list ? 1u : 0xFFFFFFFFu);
        EXPECT_EQ(Word(bytes, 16), list ? 2u : 0u);
        EXPECT_EQ(Word(bytes, 20), PAGED_BYTE_ORDER);
        EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.begin() + 4096, [](uint8_t b) { return b == 0; }));
        if (list) {
            EXPECT_EQ(Word(bytes, 4096), 509u);  // directory capacity
            EXPECT_EQ(Word(bytes, 4100), 0u);
        }
        PagedFile *f = nullptr;
        ASSERT_EQ(PagedOpen(c.volume(), u"/a.qdx", PAGED_READ_WRITE, 8, &f), 0);
        int32_t first = -1;
        EXPECT_EQ(PagedAllocate(f, 1, &first, true), 0);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(PagedClose(f), 0);
    }
}

// An appended page is written from a taken buffer: zeros from one that never
// held a page (whatever its memory held before), else that buffer's old
// bytes with the first word cleared. Small pages keep the buffers in one
// small heap block, which the next file's buffers are likely to reuse.
TEST(PagedFiles, AppendedPageBytes)
{
    constexpr int32_t P = 64;
    MemoryPath a(u"//memory/a.qdx"), b(u"//memory/b.qdx");
    ASSERT_EQ(PagedCreate(nullptr, a.c_str(), P, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(nullptr, a.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    int32_t first = 0;
    ASSERT_EQ(PagedAllocate(f, 4, &first, false), 0);
    for (int32_t p = first; p < first + 4; ++p) {
        PageBuffer *buffer = nullptr;
        ASSERT_EQ(PagedGetPage(f, p, &buffer), 0);
        std::memset(buffer->data, 0xAB, P);
        PagedMarkDirty(f, buffer);
    }
    ASSERT_EQ(PagedClose(f), 0);
    auto page = [&](const MemoryPath &path, int32_t n) {
        PagedFile *g = nullptr;
        uint8_t *data = nullptr;
        std::vector<uint8_t> bytes;
        if (PagedOpen(nullptr, path.c_str(), 0, 4, &g) == 0 && PagedPageData(g, n, &data) == 0)
            bytes.assign(data, data + P);
        PagedClose(g);
        return bytes;
    };
    const std::vector<uint8_t> zeros(P, 0);

    // A fresh file: every buffer is new.
    ASSERT_EQ(PagedCreate(nullptr, b.c_str(), P, 3), 0);
    ASSERT_EQ(PagedOpen(nullptr, b.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    ASSERT_EQ(PagedAllocate(f, 3, &first, false), 0);
    ASSERT_EQ(first, 2);
    ASSERT_EQ(PagedClose(f), 0);
    for (int32_t p = 2; p < 5; ++p)
        EXPECT_EQ(page(b, p), zeros) << p;

    // Every buffer holds a page of a: the least recently used one is taken.
    ASSERT_EQ(PagedOpen(nullptr, a.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    for (int32_t p = 2; p < 6; ++p) {
        PageBuffer *buffer = nullptr;
        ASSERT_EQ(PagedGetPage(f, p, &buffer), 0);
    }
    ASSERT_EQ(PagedAllocate(f, 1, &first, false), 0);
    EXPECT_EQ(first, 6);
    ASSERT_EQ(PagedClose(f), 0);
    std::vector<uint8_t> kept(P, 0xAB);
    std::memset(kept.data(), 0, 4);
    EXPECT_EQ(page(a, 6), kept);
}

// Pages appended in a container file are written once, whole, when their
// buffers go back: a page changed in part reads as zeros around the change,
// and the next allocation already counts the pages not yet written (a
// reused buffer's page keeps its old bytes but the first word, as before).
TEST(PagedFiles, AppendedPagesReachTheFileWholeAtTheirWriteBack)
{
    Container c;
    constexpr int32_t P = 4096;
    ASSERT_EQ(PagedCreate(c.volume(), u"/a.qdx", P, PAGED_TRUNCATE | PAGED_FREE_LIST), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(c.volume(), u"/a.qdx", PAGED_READ_WRITE, 4, &f), 0);
    int32_t first = -1, second = -1;
    ASSERT_EQ(PagedAllocate(f, 1, &first, false), 0);
    ASSERT_EQ(PagedAllocate(f, 1, &second, false), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(PagedPageCount(f), 4);
    PageBuffer *b = nullptr;
    ASSERT_EQ(PagedGetPage(f, first, &b), 0);
    std::memset(b->data + 100, 0x5A, 10);
    MarkDirty(b, 100, 110);
    // more pages than buffers: the first ones go back before the close
    int32_t last = -1;
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(PagedAllocate(f, 1, &last, false), 0);
    EXPECT_EQ(last, 9);
    ASSERT_EQ(PagedClose(f), 0);
    const auto bytes = c.read(u"/a.qdx");
    ASSERT_EQ(bytes.size(), size_t(10 * P));
    // pages 2 to 5 came from buffers that never held a page
    for (size_t i = 2 * size_t(P); i < 6 * size_t(P); ++i)
        ASSERT_EQ(bytes[i], i >= 2 * size_t(P) + 100 && i < 2 * size_t(P) + 110 ? 0x5A : 0) << i;
    for (int32_t p = 6; p < 10; ++p)
        EXPECT_EQ(Word(bytes, size_t(p) * P), 0u) << p;
}

TEST(PagedFiles, RefusesWhatIsNotAPagedFile)
{
    Container c;
    EXPECT_EQ(PagedCreate(c.volume(), u"/small.qdx", 23, 3), PAGED_PAGE_TOO_SMALL);
    ASSERT_EQ(PagedCreate(c.volume(), u"/a.qdx", 4096, 3), 0);
    auto good = c.read(u"/a.qdx");
    struct Damage {
        size_t offset;
        uint32_t value;
    } damages[] = {{0, 0x1B1B1B1C}, {20, 0x04060407}, {4, 0}, {4, 0x7FFFFFFF}, {8, 7}, {12, 5}, {16, 6}};
    for (const Damage &d : damages) {
        auto bytes = good;
        test::PutWord(bytes, d.offset, d.value);
        c.write(u"/b.qdx", bytes);
        PagedFile *f = reinterpret_cast<PagedFile *>(1);
        EXPECT_EQ(PagedOpen(c.volume(), u"/b.qdx", PAGED_READ_WRITE, 8, &f), PAGED_NOT_PAGED)
            << d.offset;
        EXPECT_EQ(f, nullptr);
    }
    c.write(u"/short.qdx", std::vector<uint8_t>(10, 0x1B));
    PagedFile *f = nullptr;
    EXPECT_NE(PagedOpen(c.volume(), u"/short.qdx", 0, 8, &f), 0);
    EXPECT_EQ(PagedOpen(c.volume(), u"/missing.qdx", 0, 8, &f), QFS_ENOENT);
}

TEST(PagedFiles, BufferCountAndCacheGrowthWhenAllPinned)
{
    MemoryPath path;
    ASSERT_EQ(PagedCreate(nullptr, path.c_str(), 64, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), PAGED_READ_WRITE, 1, &f), 0);
    EXPECT_EQ(f->bufferCount, 4);
    int32_t first = 0;
    ASSERT_EQ(PagedAllocate(f, 6, &first, false), 0);
    EXPECT_EQ(first, 2);
    std::vector<PageBuffer *> pinned;
    for (int32_t p = 2; p < 6; ++p) {
        PageBuffer *b = nullptr;
        ASSERT_EQ(PagedGetPage(f, p, &b), 0);
        b->data[8] = uint8_t(p);
        b->pins = 1;
        b->flags |= PAGE_PINNED | PAGE_DIRTY;
        pinned.push_back(b);
    }
    // Every buffer is pinned: another page must not take any of them.
    PageBuffer *b = nullptr;
    ASSERT_EQ(PagedGetPage(f, 7, &b), 0);
    EXPECT_EQ(f->bufferCount, 5);
    for (size_t k = 0; k < pinned.size(); ++k) {
        EXPECT_EQ(pinned[k]->page, int32_t(k) + 2);
        EXPECT_EQ(pinned[k]->data[8], uint8_t(k + 2));
        pinned[k]->pins = 0;
        pinned[k]->flags &= ~PAGE_PINNED;
    }
    EXPECT_EQ(PagedClose(f), 0);
}

TEST(PagedFiles, RunsComeFromTheFreeList)
{
    Container c;
    ASSERT_EQ(PagedCreate(c.volume(), u"/a.qdx", 4096, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(c.volume(), u"/a.qdx", PAGED_READ_WRITE, 8, &f), 0);
    int32_t first = 0;
    ASSERT_EQ(PagedAllocate(f, 11, &first, false), 0);
    ASSERT_EQ(first, 2);  // pages 2 to 12
    for (int32_t p : {12, 7, 10, 8, 11})
        ASSERT_EQ(PagedFreePage(f, p), 0);
    ASSERT_EQ(PagedAllocate(f, 3, &first, true), 0);
    EXPECT_EQ(first, 10);
    ASSERT_EQ(PagedAllocate(f, 3, &first, true), 0);
    EXPECT_EQ(first, 14);  // no run of three left: appended behind the list page
    ASSERT_EQ(PagedClose(f), 0);
    auto bytes = c.read(u"/a.qdx");
    EXPECT_EQ(FreeList(bytes, 4096), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(bytes.size(), size_t(17) * 4096);

    ASSERT_EQ(PagedOpen(c.volume(), u"/a.qdx", PAGED_READ_WRITE, 8, &f), 0);
    ASSERT_EQ(PagedAllocate(f, 1, &first, true), 0);
    EXPECT_EQ(first, 7);
    ASSERT_EQ(PagedAllocate(f, 1, &first, false), 0);
    EXPECT_EQ(first, 17);  // without reuse the file grows
    ASSERT_EQ(PagedClose(f), 0);
}

TEST(PagedFiles, FullDirectoryRecordsNothing)
{
    MemoryPath path;
    // 32-byte pages: one directory entry, eight numbers per list page.
    ASSERT_EQ(PagedCreate(nullptr, path.c_str(), 32, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    int32_t first = 0;
    ASSERT_EQ(PagedAllocate(f, 20, &first, false), 0);
    for (int32_t p = 2; p < 11; ++p)
        EXPECT_EQ(PagedFreePage(f, p), 0);  // the ninth finds no room
    const int32_t length = PagedPageCount(f);
    std::vector<int32_t> got;
    for (int k = 0; k < 9; ++k) {
        ASSERT_EQ(PagedAllocate(f, 1, &first, true), 0);
        got.push_back(first);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, length}));
    EXPECT_EQ(PagedClose(f), 0);
}

TEST(PagedFiles, ByteSwappedFileConvertsItsFreeList)
{
    MemoryPath path;
    ASSERT_EQ(PagedCreate(nullptr, path.c_str(), 64, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    int32_t first = 0;
    ASSERT_EQ(PagedAllocate(f, 8, &first, false), 0);
    ASSERT_EQ(PagedClose(f), 0);
    // Rewrite the image as the other byte order would have made it.
    std::vector<uint8_t> image(10 * 64, 0);
    auto put = [&](size_t off, uint32_t v) { test::PutWord(image, off, Swap32(v)); };
    const uint32_t header[] = {PAGED_MAGIC, 64, 2, 1, 2, PAGED_BYTE_ORDER};
    for (int k = 0; k < 6; ++k)
        put(4 * size_t(k), header[k]);
    put(64, (64 - 24) / 8);
    put(64 + 4, 1);
    put(64 + 8, 9);  // list page 9 holding 4 and 5
    put(64 + 12, 2);
    put(9 * 64, 4);
    put(9 * 64 + 4, 5);
    ASSERT_EQ(PagedLoadMemory(path.c_str(), image.data(), image.size()), 0);
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), PAGED_READ_WRITE, 4, &f), 0);
    EXPECT_TRUE(f->swapped);
    EXPECT_EQ(f->pageSize, 64);
    EXPECT_EQ(f->directoryPage, 1);
    ASSERT_EQ(PagedFreePage(f, 3), 0);
    ASSERT_EQ(PagedAllocate(f, 2, &first, true), 0);
    EXPECT_EQ(first, 3);  // 3, 4 consecutive after sorting
    ASSERT_EQ(PagedClose(f), 0);
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), 0, 4, &f), 0);
    uint8_t *list = nullptr;
    ASSERT_EQ(PagedPageData(f, 9, &list), 0);
    uint8_t *dir = nullptr;
    uint32_t size = 0, number = 0;
    std::memcpy(&number, list, 4);
    EXPECT_EQ(Swap32(number), 5u);  // still in the file's order
    ASSERT_EQ(PagedPageData(f, 1, &dir), 0);
    std::memcpy(&size, dir + 12, 4);
    EXPECT_EQ(Swap32(size), 1u);
    EXPECT_EQ(PagedClose(f), 0);
}

TEST(PagedFiles, ReadOnlyFileIsNeverWritten)
{
    MemoryPath path;
    ASSERT_EQ(PagedCreate(nullptr, path.c_str(), 64, 3), 0);
    PagedFile *f = nullptr;
    ASSERT_EQ(PagedOpen(nullptr, path.c_str(), 0, 4, &f), 0);
    int32_t first = 0;
    EXPECT_NE(PagedAllocate(f, 1, &first, false), 0);
    PageBuffer *b = nullptr;
    EXPECT_NE(PagedGetPage(f, 5, &b), 0);  // beyond the end
    EXPECT_EQ(PagedGetPage(f, 1, &b), 0);
    EXPECT_EQ(PagedClose(f), 0);
}

TEST(PagedFiles, MemoryTableHoldsFive)
{
    std::vector<std::u16string> paths;
    for (int k = 0; k < 5; ++k) {
        paths.push_back(u"//MEMORY/f" + std::u16string(1, char16_t(u'0' + k)));
        ASSERT_EQ(PagedCreate(nullptr, paths.back().c_str(), 64, 3), 0);
    }
    EXPECT_EQ(PagedCreate(nullptr, u"//memory/sixth", 64, 3), 23);
    for (auto &p : paths)
        EXPECT_EQ(PagedDiscardMemory(p.c_str()), 0);
    EXPECT_FALSE(PagedIsMemoryPath(u"//Memory/x"));
    EXPECT_TRUE(PagedIsMemoryPath(u"//memory/x"));
}

} // namespace
} // namespace karst2nt
