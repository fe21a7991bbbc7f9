#include "karst2nt/index/PagedFile.h"
#include "karst2nt/volume/CacheBudget.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

namespace karst2nt {

// A memory paged file keeps the same byte image a container file would.
struct MemoryPagedFile {
    bool used = false;
    std::u16string path;
    int32_t pageSize = 0;
    int32_t flagsWord = -1;
    std::vector<uint8_t> bytes;
};

namespace {

constexpr int kMemoryFiles = 5;
constexpr size_t kMaxPath = 259;
constexpr int64_t kMaxOffset = 0x7FFFFFFF;

MemoryPagedFile g_memory[kMemoryFiles];
std::mutex g_memoryLock;

std::u16string PathText(const char16_t *path)
{
    std::u16string s;
    for (size_t i = 0; path[i] && i < kMaxPath; ++i)
        s.push_back(path[i]);
    return s;
}

MemoryPagedFile *FindMemory(const char16_t *path)
{
    std::u16string s = PathText(path);
    for (auto &m : g_memory)
        if (m.used && m.path == s)
            return &m;
    return nullptr;
}

// The memory file of that path, else a free entry taken for it; nullptr
// when all are in use.
MemoryPagedFile *ClaimMemory(const char16_t *path)
{
    MemoryPagedFile *m = FindMemory(path);
    if (!m) {
        for (auto &e : g_memory)
            if (!e.used) {
                m = &e;
                break;
            }
        if (!m)
            return nullptr;
    }
    m->used = true;
    m->path = PathText(path);
    return m;
}

int32_t VolumeError(QfsVolume *volume)
{
    int32_t e = volume ? qfs_geterrno(volume) : 0;
    return e > 0 ? e : QFS_EIO;  // a short transfer may leave no errno
}

uint32_t SlotStride(int32_t pageSize)
{
    return (uint32_t(pageSize) + 23u + 7u) & ~7u;
}

// Raw transfers of whole byte ranges, for container and memory files alike.
int32_t ReadAt(PagedFile *f, int64_t offset, void *buf, uint32_t count)
{
    if (offset < 0 || offset + count > kMaxOffset + 1)
        return QFS_EINVAL;
    if (f->memory) {
        auto &b = f->memory->bytes;
        if (uint64_t(offset) + count > b.size())
            return QFS_EIO;
        std::memcpy(buf, b.data() + offset, count);
        return 0;
    }
    if (qfs_readAt(f->file, int32_t(offset), buf, count) != int32_t(count))
        return VolumeError(f->volume);
    return 0;
}

int32_t WriteAt(PagedFile *f, int64_t offset, const void *buf, uint32_t count)
{
    if (offset < 0 || offset + count > kMaxOffset + 1)
        return QFS_EFBIG;
    if (!f->writable)
        return QFS_EBADF;
    if (f->memory) {
        auto &b = f->memory->bytes;
        try {
            if (uint64_t(offset) + count > b.size())
                b.resize(size_t(offset) + count);
        } catch (const std::bad_alloc &) {
            return QFS_ENOMEM;
        }
        std::memcpy(b.data() + offset, buf, count);
        return 0;
    }
    if (qfs_writeAt(f->file, int32_t(offset), buf, count) != int32_t(count))
        return VolumeError(f->volume);
    return 0;
}

int32_t FileLength(PagedFile *f, int64_t *length)
{
    if (f->memory) {
        *length = int64_t(f->memory->bytes.size());
        return 0;
    }
    int32_t n = qfs_filelength(f->file);
    if (n < 0)
        return 5;
    *length = std::max<int64_t>(n, f->appendedEnd);
    return 0;
}

int32_t SetLength(PagedFile *f, int64_t length)
{
    if (f->memory) {
        f->memory->bytes.resize(size_t(length));
        return 0;
    }
    f->appendedEnd = std::min(f->appendedEnd, length);
    return qfs_chsize(f->file, uint32_t(length)) == 0 ? 0 : VolumeError(f->volume);
}

// Only the bytes marked changed go; the rest of the page is as the file has it.
int32_t WriteBuffer(PagedFile *f, PageBuffer *b)
{
    const uint32_t size = uint32_t(f->pageSize);
    const uint32_t from = std::min(b->dirtyFrom, size), to = std::max(from, std::min(b->dirtyTo, size));
    if (from == to)
        return 0;
    return WriteAt(f, int64_t(b->page) * f->pageSize + from, b->data + from, to - from);
}

// Notes b as the holder of page in the page map, which grows by doubling;
// throws bad_alloc when it cannot grow.
void MapPage(PagedFile *f, int32_t page, PageBuffer *b)
{
    if (size_t(page) >= f->byPage.size())
        f->byPage.resize(std::max(size_t(page) + 1, f->byPage.size() * 2), nullptr);
    f->byPage[size_t(page)] = b;
}

// Gives a buffer another page, keeping the page map of a grown cache.
void SetPage(PagedFile *f, PageBuffer *b, int32_t page)
{
    if (f->growLimit > 0) {
        if (b->page >= 0 && size_t(b->page) < f->byPage.size() && f->byPage[size_t(b->page)] == b)
            f->byPage[size_t(b->page)] = nullptr;
        if (page >= 0) {
            try {
                MapPage(f, page, b);
            } catch (const std::bad_alloc &) {
                // without the map the ring is walked as for any file
                f->growLimit = 0;
                f->byPage.clear();
            }
        }
    }
    b->page = page;
}

void MakeHead(PagedFile *f, PageBuffer *b)
{
    if (f->touched < f->bufferCount)
        ++f->touched;
    if (b == f->mru)
        return;
    if (b == f->lru) {
        f->mru = b;  // the ring only turns
        f->lru = b->prev;
        return;
    }
    b->prev->next = b->next;
    b->next->prev = b->prev;
    b->prev = f->lru;
    b->next = f->mru;
    f->lru->next = b;
    f->mru->prev = b;
    f->mru = b;
}

// Pages of this size a pool piece holds whole, 0 when they do not divide one.
int32_t PagesPerPiece(int32_t pageSize)
{
    return pageSize >= 1024 && qfs::kPieceBytes % size_t(pageSize) == 0 ? int32_t(qfs::kPieceBytes / size_t(pageSize))
                                                                          : 0;
}

// Adds count empty buffers at the least recently used end; with inPiece
// (count a piece's worth of pages) their pages are a pool piece.
int32_t AddBuffers(PagedFile *f, int32_t count, bool inPiece = false)
{
    uint64_t stride = SlotStride(f->pageSize);
    // a grown cache is bounded by the budget instead
    if (count < 1 || (f->growLimit == 0 && uint64_t(f->bufferCount + count) * stride > PAGED_CACHE_LIMIT))
        return QFS_ENOMEM;
    static_assert(std::is_trivially_destructible_v<PageBuffer>);
    const size_t head = (size_t(count) * sizeof(PageBuffer) + 15) & ~size_t(15);
    try {
        if (f->chunks.size() == f->chunks.capacity())
            f->chunks.reserve(f->chunks.size() + 4);  // so that the pushes below cannot fail
        if (inPiece && f->pieces.size() == f->pieces.capacity())
            f->pieces.reserve(f->pieces.size() + 4);
    } catch (const std::bad_alloc &) {
        return QFS_ENOMEM;
    }
    qfs::OwnedPiece piece(inPiece ? qfs::takePiece() : nullptr);
    if (inPiece && !piece)
        return QFS_ENOMEM;
    std::unique_ptr<uint8_t[]> chunk(
        new (std::nothrow) uint8_t[head + (inPiece ? 0 : size_t(count) * size_t(f->pageSize))]);
    if (!chunk)
        return QFS_ENOMEM;
    uint8_t *const pages = inPiece ? piece.get() : chunk.get() + head;
    if (f->chunks.empty())
        f->firstBuffers = count;
    for (int32_t i = 0; i < count; ++i) {
        PageBuffer *b = new (chunk.get() + size_t(i) * sizeof(PageBuffer)) PageBuffer;
        // Bytes are zeroed when first needed, not here: most buffers of a
        // file opened for one call are filled by reads or never used.
        b->data = pages + size_t(i) * size_t(f->pageSize);
        if (!f->mru) {
            b->next = b->prev = b;
            f->mru = f->lru = b;
        } else {
            b->prev = f->lru;
            b->next = f->mru;
            f->lru->next = b;
            f->mru->prev = b;
            f->lru = b;
        }
    }
    f->bufferCount += count;
    f->chunks.push_back(std::move(chunk));
    if (piece)
        f->pieces.push_back(std::move(piece));
    return 0;
}

// The victim for a page to be brought in: the least recently used buffer
// that is not pinned. A pinned buffer is never taken; the cache grows instead.
// Appending: the page goes past the file's end.
int32_t TakeBuffer(PagedFile *f, PageBuffer **out, bool appending = false)
{
    // A cache that may grow takes new buffers before it gives up a page.
    if (!f->growthHeld && f->growLimit > f->bufferCount && f->lru->page >= 0) {
        const uint64_t stride = SlotStride(f->pageSize);
        // A piece at a time while the file has a piece's pages more than
        // the cache, or, as it grows, once it is a piece long (its next
        // pages fill the piece); else a few pages, so that the cache does
        // not outgrow the file.
        int32_t perPiece = PagesPerPiece(f->pageSize);
        const int32_t left = f->growLimit - f->bufferCount;
        int64_t length = 0;
        if (perPiece > 0 && (left < perPiece || FileLength(f, &length) != 0 ||
                             length / f->pageSize < (appending ? 0 : int64_t(f->bufferCount)) + perPiece))
            perPiece = 0;
        const int32_t want = perPiece > 0 ? perPiece : std::min(left, int32_t(64));
        const uint64_t got = qfs::takeCache(uint64_t(want) * stride);
        int32_t more = int32_t(got / stride);
        bool added = false;
        if (more == perPiece && perPiece > 0)
            added = AddBuffers(f, more, true) == 0;
        if (!added) {
            more = std::min(more, int32_t(64));
            added = more > 0 && AddBuffers(f, more) == 0;
        }
        const uint64_t kept = added ? uint64_t(more) * stride : 0;
        qfs::giveCache(got - kept);
        f->budgetTaken += kept;
    }
    PageBuffer *b = f->lru;
    bool found = false;
    for (int32_t k = 0; k < f->bufferCount; ++k, b = b->prev) {
        if (!(b->flags & PAGE_PINNED) && b->pins == 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (int32_t rc = AddBuffers(f, 1))
            return rc;
        b = f->lru;
    }
    if (b->flags & PAGE_DIRTY) {
        if (int32_t rc = WriteBuffer(f, b))
            return rc;
        b->flags &= ~PAGE_DIRTY;
    }
    MakeHead(f, b);
    *out = b;
    return 0;
}

// Adds count pages at the end of the file, written from a taken buffer whose
// first word is cleared; the buffer is left holding the first of them.
int32_t AppendPages(PagedFile *f, int32_t count, PageBuffer **out)
{
    int64_t len;
    if (FileLength(f, &len) != 0)
        return 5;
    int64_t start = len / f->pageSize;
    if ((start + count) * f->pageSize > kMaxOffset + 1)
        return QFS_EFBIG;
    PageBuffer *b;
    if (int32_t rc = TakeBuffer(f, &b, true))
        return rc;
    SetPage(f, b, -1);
    b->flags = 0;
    std::memset(b->data, 0, b->blank ? size_t(f->pageSize) : 4);
    b->blank = false;
    if (count == 1 && !f->memory) {
        // Written whole at its write-back, not as it is now and then again.
        MarkDirty(b, 0, uint32_t(f->pageSize));
        f->appendedEnd = (start + 1) * f->pageSize;
        SetPage(f, b, int32_t(start));
        *out = b;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t rc = WriteAt(f, (start + i) * f->pageSize, b->data, uint32_t(f->pageSize))) {
            SetLength(f, len);
            return rc;
        }
    }
    SetPage(f, b, int32_t(start));
    *out = b;
    return 0;
}

struct PinGuard {
    PageBuffer *b;
    explicit PinGuard(PageBuffer *buffer) : b(buffer)
    {
        b->pins++;
        b->flags |= PAGE_PINNED;
    }
    ~PinGuard()
    {
        if (--b->pins == 0)
            b->flags &= ~PAGE_PINNED;
    }
};

bool ValidListPage(PagedFile *f, int32_t page)
{
    return page >= f->firstUserPage && page < PagedPageCount(f);
}

// The free-page directory: its capacity and count of lists, then a
// (list page, size) pair for each list; both bounded by what a page holds.
struct Directory {
    PageBuffer *page = nullptr;
    bool sw = false;
    uint32_t perList = 0;  // page numbers one list page holds
    uint32_t cap = 0;
    uint32_t count = 0;
    int32_t listPage(uint32_t k) const { return int32_t(Get32(page->data, 8 + 8 * k, sw)); }
    uint32_t listSize(uint32_t k) const { return std::min(Get32(page->data, 12 + 8 * k, sw), perList); }
};

int32_t ReadDirectory(PagedFile *f, Directory *d)
{
    if (int32_t rc = PagedGetPage(f, f->directoryPage, &d->page))
        return rc;
    d->sw = f->swapped;
    d->perList = uint32_t(f->pageSize) / 4;
    d->cap = std::min<uint32_t>(Get32(d->page->data, 0, d->sw), uint32_t(f->pageSize - 24) / 8);
    d->count = std::min(Get32(d->page->data, 4, d->sw), d->cap);
    return 0;
}

// The page numbers of list k.
int32_t ReadList(PagedFile *f, const Directory &d, uint32_t k, PageBuffer **list, std::vector<int32_t> *nums)
{
    if (int32_t rc = PagedGetPage(f, d.listPage(k), list))
        return rc;
    const uint32_t size = d.listSize(k);
    nums->resize(size);
    for (uint32_t j = 0; j < size; ++j)
        (*nums)[j] = int32_t(Get32((*list)->data, 4 * j, d.sw));
    return 0;
}

// Writes list k back with the given page numbers, in order.
void StoreList(const Directory &d, uint32_t k, PageBuffer *list, std::vector<int32_t> &nums)
{
    std::sort(nums.begin(), nums.end());
    for (uint32_t q = 0; q < nums.size(); ++q)
        Put32(list->data, 4 * q, uint32_t(nums[q]), d.sw);
    Put32(d.page->data, 12 + 8 * k, uint32_t(nums.size()), d.sw);
    MarkDirty(list);
    MarkDirty(d.page);
}

int32_t TakeRun(PagedFile *f, int32_t n, int32_t *first, bool *found)
{
    *found = false;
    Directory dir;
    if (int32_t rc = ReadDirectory(f, &dir))
        return rc;
    PinGuard pin(dir.page);
    const int32_t pages = PagedPageCount(f);
    for (uint32_t k = 0; k < dir.count; ++k) {
        const uint32_t size = dir.listSize(k);
        if (size < uint32_t(n) || !ValidListPage(f, dir.listPage(k)))
            continue;
        PageBuffer *list;
        std::vector<int32_t> nums;
        if (int32_t rc = ReadList(f, dir, k, &list, &nums))
            return rc;
        for (uint32_t j = 0; j + uint32_t(n) <= size; ++j) {
            bool run = true;
            for (int32_t q = 1; q < n && run; ++q)
                run = int64_t(nums[j + q]) == int64_t(nums[j]) + q;
            // Pages that cannot be user pages come from a damaged list.
            if (!run || nums[j] < f->firstUserPage || int64_t(nums[j]) + n > pages)
                continue;
            *first = nums[j];
            nums.erase(nums.begin() + j, nums.begin() + j + n);
            StoreList(dir, k, list, nums);
            *found = true;
            return 0;
        }
    }
    return 0;
}

} // namespace

bool PagedIsMemoryPath(const char16_t *path)
{
    static const char16_t lower[] = u"//memory/";
    static const char16_t upper[] = u"//MEMORY/";
    return path && (std::char_traits<char16_t>::compare(path, lower, 9) == 0 ||
                    std::char_traits<char16_t>::compare(path, upper, 9) == 0) &&
           std::char_traits<char16_t>::length(path) >= 9;
}

int32_t PagedCreate(QfsVolume *volume, const char16_t *path, int32_t pageSize, int32_t flags)
{
    return PagedCreateWith(volume, path, pageSize, flags, nullptr);
}

int32_t PagedCreateWith(QfsVolume *volume, const char16_t *path, int32_t pageSize, int32_t flags,
                        const uint8_t *firstPage)
{
    if (!path)
        return QFS_EINVAL;
    PagedFile f;
    f.writable = true;
    f.pageSize = pageSize;
    std::lock_guard<std::mutex> lock(g_memoryLock);
    if (PagedIsMemoryPath(path)) {
        MemoryPagedFile *m = ClaimMemory(path);
        if (!m)
            return 23;
        m->pageSize = pageSize;
        m->flagsWord = -1;
        m->bytes.clear();
        f.memory = m;
    }
    if (pageSize < PAGED_MIN_PAGE)
        return PAGED_PAGE_TOO_SMALL;
    if (!f.memory) {
        if (!volume)
            return QFS_EBADF;  // index files live only in a container
        f.volume = volume;
        f.file = qfs_openW(volume, path, (flags & PAGED_TRUNCATE) ? 0x242 : 0x42, 6);
        if (!f.file || f.file == QFS_BAD_FILE)
            return VolumeError(volume);
        qfs_selfcached(f.file);   // its opener reads it through its own pages
    }
    // The header page, the directory page and the first user page go in one write.
    const bool list = (flags & PAGED_FREE_LIST) != 0;
    const size_t pages = (list ? 2 : 1) + (firstPage ? 1 : 0);
    // Built on the stack, whose pages the thread has touched already: heap
    // memory new to the process costs a page fault for each 4 KB here.
    uint8_t onStack[12288];
    std::vector<uint8_t> image;
    const size_t bytes = pages * size_t(pageSize);
    int32_t rc = 0;
    try {
        if (bytes > sizeof onStack)
            image.assign(bytes, 0);
    } catch (const std::bad_alloc &) {
        rc = 12;
    }
    uint8_t *const page = bytes > sizeof onStack ? image.data() : onStack;
    if (bytes <= sizeof onStack)
        std::memset(onStack, 0, bytes);
    if (rc == 0) {
        Put32(page, 0, PAGED_MAGIC, false);
        Put32(page, 4, uint32_t(pageSize), false);
        Put32(page, 8, list ? 2 : 1, false);
        Put32(page, 12, list ? 1 : 0xFFFFFFFFu, false);
        Put32(page, 16, uint32_t(flags & PAGED_FREE_LIST), false);
        Put32(page, 20, PAGED_BYTE_ORDER, false);
        if (list)
            Put32(page + pageSize, 0, uint32_t(pageSize - 24) / 8, false);
        if (firstPage)
            std::memcpy(page + (pages - 1) * size_t(pageSize), firstPage, size_t(pageSize));
        if (uint64_t(pages) * uint64_t(pageSize) > uint64_t(kMaxOffset) + 1)
            rc = QFS_EFBIG;
        else
            rc = WriteAt(&f, 0, page, uint32_t(pages * size_t(pageSize)));
    }
    if (f.file && qfs_close(f.file) != 0 && rc == 0)
        rc = VolumeError(volume);
    return rc;
}

int32_t PagedOpen(QfsVolume *volume, const char16_t *path, int32_t mode, int32_t bufferCount,
                  PagedFile **out)
{
    if (!path || !out)
        return QFS_EINVAL;
    *out = nullptr;
    std::unique_ptr<PagedFile> f(new (std::nothrow) PagedFile);
    if (!f)
        return 12;
    f->writable = (mode & PAGED_READ_WRITE) != 0;
    f->volume = volume;
    if (PagedIsMemoryPath(path)) {
        std::lock_guard<std::mutex> lock(g_memoryLock);
        f->memory = FindMemory(path);
        if (!f->memory)
            return QFS_ENOENT;
    } else {
        if (!volume)
            return QFS_EBADF;  // index files live only in a container
        const int32_t flags = f->writable ? QFS_O_RDWR : QFS_O_RDONLY;
        for (int attempt = 0;; ++attempt) {
            f->file = qfs_openW(volume, path, flags, 6);
            if (f->file && f->file != QFS_BAD_FILE) {
                qfs_selfcached(f->file);   // the page cache below keeps the pages
                break;
            }
            f->file = nullptr;
            int32_t e = VolumeError(volume);
            if (e != QFS_EACCES || attempt >= 101)
                return e;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    uint32_t w[6];
    int32_t rc = ReadAt(f.get(), 0, w, sizeof w);
    if (rc == 0) {
        if (w[5] == PAGED_BYTE_ORDER_SWAPPED) {
            for (uint32_t &x : w)
                x = Swap32(x);
            f->swapped = true;
        }
        f->magic = w[0];
        f->pageSize = int32_t(w[1]);
        f->firstUserPage = int32_t(w[2]);
        f->directoryPage = int32_t(w[3]);
        f->fileFlags = w[4];
        f->byteOrder = w[5];
        const bool list = (f->fileFlags & PAGED_FREE_LIST) != 0;
        // A header that cannot describe a paged file is refused, not trusted.
        if (f->magic != PAGED_MAGIC || f->byteOrder != PAGED_BYTE_ORDER ||
            f->pageSize < PAGED_MIN_PAGE || SlotStride(f->pageSize) > PAGED_CACHE_LIMIT / 4 ||
            (f->fileFlags & ~uint32_t(PAGED_FREE_LIST)) != 0 ||
            f->firstUserPage != (list ? 2 : 1) || f->directoryPage != (list ? 1 : -1))
            rc = PAGED_NOT_PAGED;
    }
    if (rc == 0) {
        int32_t count = std::max(bufferCount, 4);
        uint32_t stride = SlotStride(f->pageSize);
        if (uint64_t(count) * stride > PAGED_CACHE_LIMIT)
            count = int32_t(PAGED_CACHE_LIMIT / stride);
        rc = AddBuffers(f.get(), count) ? 12 : 0;
    }
    if (rc != 0) {
        if (f->file)
            qfs_close(f->file);
        return rc;
    }
    *out = f.release();
    return 0;
}

int32_t PagedFlush(PagedFile *f)
{
    if (!f)
        return 0;
    // Buffers beyond the ones used since the last write-back are clean.
    PageBuffer *b = f->mru;
    const int32_t walk = std::min(f->touched + 1, f->bufferCount);
    for (int32_t k = 0; k < walk; ++k, b = b->next) {
        if (b->flags & PAGE_DIRTY) {
            if (int32_t rc = WriteBuffer(f, b))
                return rc;
            b->flags &= ~PAGE_DIRTY;
        }
    }
    f->touched = 0;
    return 0;
}

int32_t PagedClose(PagedFile *f)
{
    if (!f)
        return 0;
    int32_t rc = PagedFlush(f);
    if (f->file && qfs_close(f->file) != 0 && rc == 0)
        rc = VolumeError(f->volume);
    qfs::giveCache(f->budgetTaken);
    delete f;
    return rc;
}

int32_t PagedShrink(PagedFile *f)
{
    if (!f || f->memory || f->growLimit == 0 || f->chunks.size() < 2 || f->firstBuffers < 1)
        return 0;
    if (int32_t rc = PagedFlush(f))
        return rc;
    PageBuffer *b = f->mru;
    for (int32_t k = 0; k < f->bufferCount; ++k, b = b->next)
        if ((b->flags & PAGE_PINNED) || b->pins != 0)
            return 0;
    // The first chunk's buffers, emptied, are the whole ring again.
    auto *first = reinterpret_cast<PageBuffer *>(f->chunks.front().get());
    for (int32_t i = 0; i < f->firstBuffers; ++i) {
        PageBuffer *p = first + i;
        p->page = -1;
        p->flags = 0;
        p->next = first + (i + 1) % f->firstBuffers;
        p->prev = first + (i + f->firstBuffers - 1) % f->firstBuffers;
    }
    f->mru = first;
    f->lru = first + (f->firstBuffers - 1);
    f->chunks.resize(1);
    f->pieces.clear();
    f->bufferCount = f->firstBuffers;
    f->touched = 0;
    std::vector<PageBuffer *>().swap(f->byPage);
    qfs::giveCache(f->budgetTaken);
    f->budgetTaken = 0;
    return 0;
}

int32_t PagedGetPage(PagedFile *f, int32_t page, PageBuffer **out)
{
    if (!f || !out)
        return QFS_EINVAL;
    if (page < 0 || int64_t(page) * f->pageSize > kMaxOffset)
        return QFS_EINVAL;
    PageBuffer *b = f->mru;
    if (f->growLimit > 0) {
        if (size_t(page) < f->byPage.size() && f->byPage[size_t(page)]) {
            b = f->byPage[size_t(page)];
            MakeHead(f, b);
            *out = b;
            return 0;
        }
    } else {
        for (int32_t k = 0; k < f->bufferCount; ++k, b = b->next) {
            if (b->page == page) {
                MakeHead(f, b);
                *out = b;
                return 0;
            }
        }
    }
    if (int32_t rc = TakeBuffer(f, &b))
        return rc;
    SetPage(f, b, page);
    b->flags = 0;
    if (int32_t rc = ReadAt(f, int64_t(page) * f->pageSize, b->data, uint32_t(f->pageSize))) {
        SetPage(f, b, -1);  // never mistaken later for a good copy
        return rc;
    }
    b->blank = false;
    *out = b;
    return 0;
}

void PagedAllowGrowth(PagedFile *f, int32_t limit)
{
    if (!f || f->growLimit > 0 || limit <= f->bufferCount)
        return;
    const uint64_t cap = qfs::cacheBudgetBytes() / SlotStride(f->pageSize);
    try {
        PageBuffer *b = f->mru;
        for (int32_t k = 0; k < f->bufferCount; ++k, b = b->next)
            if (b->page >= 0)
                MapPage(f, b->page, b);
    } catch (const std::bad_alloc &) {
        f->byPage.clear();
        return;
    }
    f->growLimit = int32_t(std::min<uint64_t>(uint64_t(limit), cap));
}

int32_t PagedPageData(PagedFile *f, int32_t page, uint8_t **data)
{
    PageBuffer *b;
    if (int32_t rc = PagedGetPage(f, page, &b))
        return rc;
    *data = b->data;
    return 0;
}

int32_t PagedMarkDirty(PagedFile *, PageBuffer *buffer)
{
    if (buffer)
        MarkDirty(buffer);
    return 0;
}

int32_t PagedPageCount(PagedFile *f)
{
    int64_t len = 0;
    if (!f || FileLength(f, &len) != 0)
        return 0;
    return int32_t(len / f->pageSize);
}

int32_t PagedAllocate(PagedFile *f, int32_t count, int32_t *first, bool reuse)
{
    if (!f || !first || count < 1)
        return QFS_EINVAL;
    if (reuse && (f->fileFlags & PAGED_FREE_LIST)) {
        bool found = false;
        if (int32_t rc = TakeRun(f, count, first, &found))
            return rc;
        if (found)
            return 0;
    }
    PageBuffer *b;
    if (int32_t rc = AppendPages(f, count, &b))
        return rc;
    *first = b->page;
    return 0;
}

int32_t PagedFreePage(PagedFile *f, int32_t page)
{
    return PagedFreeRun(f, page, 1);
}

int32_t PagedFreeRun(PagedFile *f, int32_t first, int32_t n)
{
    if (!f || n < 1)
        return QFS_EINVAL;
    if (!(f->fileFlags & PAGED_FREE_LIST))
        return 0;
    Directory dir;
    if (int32_t rc = ReadDirectory(f, &dir))
        return rc;
    PinGuard pin(dir.page);
    const bool sw = dir.sw;
    n = std::min<int32_t>(n, int32_t(dir.perList));
    const uint32_t count = dir.count;
    for (uint32_t k = 0; k < count; ++k) {
        if (dir.perList - dir.listSize(k) < uint32_t(n) || !ValidListPage(f, dir.listPage(k)))
            continue;
        PageBuffer *list;
        std::vector<int32_t> nums;
        if (int32_t rc = ReadList(f, dir, k, &list, &nums))
            return rc;
        for (int32_t q = 0; q < n; ++q)
            nums.push_back(first + q);
        StoreList(dir, k, list, nums);
        return 0;
    }
    if (count >= dir.cap)
        return 0;  // the directory is full: the pages stay unused
    PageBuffer *list;
    if (int32_t rc = AppendPages(f, 1, &list))
        return rc;
    const int32_t newPage = list->page;
    for (int32_t q = 0; q < n; ++q)
        Put32(list->data, 4 * size_t(q), uint32_t(first + q), sw);
    Put32(dir.page->data, 8 + 8 * count, uint32_t(newPage), sw);
    Put32(dir.page->data, 12 + 8 * count, uint32_t(n), sw);
    Put32(dir.page->data, 4, count + 1, sw);
    MarkDirty(list);
    MarkDirty(dir.page);
    return 0;
}

int32_t PagedDiscardMemory(const char16_t *path)
{
    std::lock_guard<std::mutex> lock(g_memoryLock);
    MemoryPagedFile *m = path ? FindMemory(path) : nullptr;
    if (!m)
        return QFS_ENOENT;
    *m = MemoryPagedFile{};
    return 0;
}

int32_t PagedLoadMemory(const char16_t *path, const uint8_t *bytes, size_t size)
{
    std::lock_guard<std::mutex> lock(g_memoryLock);
    if (!PagedIsMemoryPath(path))
        return QFS_EINVAL;
    MemoryPagedFile *m = ClaimMemory(path);
    if (!m)
        return 23;
    m->bytes.assign(bytes, bytes + size);
    return 0;
}

} // namespace karst2nt
