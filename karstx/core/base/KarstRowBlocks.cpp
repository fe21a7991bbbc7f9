// Row copies of a results list kept in large blocks: one heap block per
// row costs the allocator's header and rounding on each (a sixth of a
// 96-byte row) and a call to free each at the end. Past the memory bound
// the rows go to a temporary file of the list, and a sort of such a list
// runs in parts that are merged.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"

namespace karstx {

namespace {

// An unlinked temporary file of fixed-width records.
class RecordFile {
public:
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;
    ~RecordFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Null when no file can be made in $TMPDIR (else /tmp).
    static std::unique_ptr<RecordFile> open(std::size_t recordSize)
    {
        const char *dir = std::getenv("TMPDIR");
        std::string folder = dir && *dir ? dir : "/tmp";
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without unnamed files: a named one, gone at once.
            std::string name = folder + "/karst-rows-XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0)
                ::unlink(name.c_str());
        }
        if (fd < 0)
            return nullptr;
        auto *file = new (std::nothrow) RecordFile(fd, recordSize);
        if (!file)
            ::close(fd);
        return std::unique_ptr<RecordFile>(file);
    }

    std::size_t recordSize() const { return size_; }

    bool write(std::int64_t first, const unsigned char *from, std::size_t count)
    {
        return transfer(first, const_cast<unsigned char *>(from), count, true);
    }
    bool read(std::int64_t first, unsigned char *to, std::size_t count) { return transfer(first, to, count, false); }

private:
    RecordFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

    bool transfer(std::int64_t first, unsigned char *at, std::size_t count, bool writing)
    {
        std::size_t left = count * size_;
        auto offset = static_cast<off_t>(first * static_cast<std::int64_t>(size_));
        while (left > 0) {
            ssize_t n = writing ? ::pwrite(fd_, at, left, offset) : ::pread(fd_, at, left, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
            offset += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    std::size_t size_;
};

// Rows are written, and read back in order, this many bytes at a time.
constexpr std::size_t kFileWindowBytes = 128 * 1024;

// 8 MB: every list of a project stays in memory, and a select of millions
// of rows holds no more than this, its pointer list and the sort's buffers
// (at four million rows, 32 MB raised the engine's peak by 58 MB over 8 MB
// and the sorted select was no faster).
std::size_t defaultHeldRowBound()
{
    if (const char *text = std::getenv("KARST_RESULTS_MEMORY_KB")) {
        long kb = std::atol(text);
        if (kb > 0)
            return static_cast<std::size_t>(std::min(kb, 16l << 20)) * 1024;
    }
    return std::size_t(8) << 20;
}

std::atomic<std::size_t> heldRowBoundSet{0};

std::uintptr_t entryOfRecord(std::int64_t record) { return static_cast<std::uintptr_t>(record) << 1 | 1; }
std::int64_t recordOfEntry(const void *entry) { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(entry) >> 1); }

} // namespace

// The rows of a list past its memory bound: records 0 to written - 1 in the
// file, then those still gathered for the next write. When the file could
// not be made or written, the rows gathered stay here and the list's later
// rows are kept in memory.
struct HeldFile {
    std::unique_ptr<RecordFile> file;
    std::size_t width = 0;
    std::int64_t written = 0;
    std::unique_ptr<unsigned char[]> gathered;
    std::size_t gatheredRows = 0, gatheredRoom = 0;
    bool failed = false;
    // The records last read, first to first + windowRows - 1.
    std::unique_ptr<unsigned char[]> window;
    std::int64_t windowFirst = -1;
    std::size_t windowRows = 0, windowRoom = 0;

    std::int64_t records() const { return written + static_cast<std::int64_t>(gatheredRows); }

    // 0, 1295 or 1094 (no room for the window).
    std::int32_t bytesOf(std::int64_t record, const unsigned char **row)
    {
        if (record >= written) {
            *row = gathered.get() + static_cast<std::size_t>(record - written) * width;
            return DBSUCCESS;
        }
        if (windowFirst >= 0 && record >= windowFirst && record < windowFirst + static_cast<std::int64_t>(windowRows)) {
            *row = window.get() + static_cast<std::size_t>(record - windowFirst) * width;
            return DBSUCCESS;
        }
        if (!window) {
            windowRoom = std::max<std::size_t>(1, kFileWindowBytes / width);
            window.reset(new (std::nothrow) unsigned char[windowRoom * width]);
            if (!window)
                return DBERR_MEMORY_ALLOC;
        }
        // A reading backwards gets the records before this one.
        std::int64_t first = record;
        if (windowFirst >= 0 && record + 1 == windowFirst)
            first = std::max<std::int64_t>(0, record + 1 - static_cast<std::int64_t>(windowRoom));
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(windowRoom), written - first));
        windowFirst = -1;
        if (!file->read(first, window.get(), n))
            return DBERR_FILE_READ;
        windowFirst = first;
        windowRows = n;
        *row = window.get() + static_cast<std::size_t>(record - first) * width;
        return DBSUCCESS;
    }
};

struct RowBlocks {
    struct Block {
        unsigned char *start;
        std::size_t size;
    };
    std::vector<Block> blocks; // by address, for FreeListedRow
    std::size_t width = 0;     // of the rows the blocks hold
    unsigned char *next = nullptr;
    std::size_t left = 0;      // bytes still free in the newest block
    std::size_t nextSize = 0;  // of the next block to make
    // Rows of the blocks made and not given back: when the list holds that
    // many rows, every row it holds lies in a block.
    std::int64_t live = 0;
    HeldFile *held = nullptr; // rows past the memory bound

    bool holds(const void *row) const
    {
        const auto *p = static_cast<const unsigned char *>(row);
        auto after = std::upper_bound(blocks.begin(), blocks.end(), p,
                                      [](const unsigned char *q, const Block &b) { return q < b.start; });
        if (after == blocks.begin())
            return false;
        const Block &b = *(after - 1);
        return p < b.start + b.size;
    }
};

namespace {

// The first block holds a few rows (most lists are short); each later one
// twice the last, up to a little under 16 KB: a long list wastes at most
// the unused end of its last block, and a block fits the holes that freed
// cache buffers (16 KB each) leave in the heap, rather than growing it.
constexpr std::size_t kFirstBlockRows = 8;
constexpr std::size_t kLargestBlock = 16 * 1024 - 64;

std::size_t roundedWidth(std::size_t width) { return (std::max<std::size_t>(width, 1) + 7) / 8 * 8; }

std::size_t firstBlockSize(std::size_t size) { return std::min(size * kFirstBlockRows, std::max(kLargestBlock, size)); }

std::size_t sizeAfter(std::size_t blockSize, std::size_t size)
{
    return std::min(std::max(blockSize * 2, size), std::max(kLargestBlock, size));
}

// The blocks of the last short list given back (its first block alone),
// kept for the thread's next list of rows as wide: a select per lookup
// lists one row and gives it back.
struct SpareRowBlocks {
    RowBlocks *blocks = nullptr;
    bool closed = false;
    ~SpareRowBlocks()
    {
        closed = true;
        if (blocks) {
            for (const RowBlocks::Block &b : blocks->blocks)
                std::free(b.start);
            delete blocks;
        }
    }
};
thread_local SpareRowBlocks spareRowBlocks;

// The spare blocks, as a list's first row leaves new ones; null when none
// of that width is kept.
RowBlocks *takeSpareBlocks(std::size_t size)
{
    SpareRowBlocks &spare = spareRowBlocks;
    RowBlocks *rb = spare.closed ? nullptr : spare.blocks;
    if (!rb || rb->width != size)
        return nullptr;
    spare.blocks = nullptr;
    const RowBlocks::Block &b = rb->blocks.front();
    rb->next = b.start;
    rb->left = b.size;
    rb->nextSize = sizeAfter(b.size, size);
    rb->live = 0;
    return rb;
}

bool keepSpareBlocks(RowBlocks *rb)
{
    SpareRowBlocks &spare = spareRowBlocks;
    if (spare.closed || spare.blocks || rb->blocks.size() != 1 || rb->blocks.front().size != firstBlockSize(rb->width))
        return false;
    spare.blocks = rb;
    return true;
}

} // namespace

namespace {

RowBlocks *blocksOf(DynArray *list, std::size_t size)
{
    RowBlocks *rb = list->rowBlocks;
    if (!rb && (rb = takeSpareBlocks(size)))
        list->rowBlocks = rb;
    if (!rb) {
        rb = new (std::nothrow) RowBlocks;
        if (!rb)
            return nullptr;
        rb->width = size;
        rb->nextSize = firstBlockSize(size);
        list->rowBlocks = rb;
    }
    return rb;
}

// A row of the blocks' width in the newest block, null when memory runs short.
void *blockRow(RowBlocks *rb)
{
    const std::size_t size = rb->width;
    if (rb->left < size) {
        std::size_t blockSize = std::max(rb->nextSize, size);
        auto *block = static_cast<unsigned char *>(std::malloc(blockSize));
        if (!block)
            return nullptr;
        try {
            RowBlocks::Block b{block, blockSize};
            rb->blocks.insert(std::upper_bound(rb->blocks.begin(), rb->blocks.end(), b,
                                               [](const RowBlocks::Block &x, const RowBlocks::Block &y) {
                                                   return x.start < y.start;
                                               }),
                              b);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
        rb->next = block;
        rb->left = blockSize;
        rb->nextSize = sizeAfter(blockSize, size);
    }
    void *row = rb->next;
    rb->next += size;
    rb->left -= size;
    ++rb->live;
    return row;
}

void closeHeldFile(RowBlocks *rb)
{
    delete rb->held;
    rb->held = nullptr;
}

// The place of a new record among those gathered for the file, writing the
// gathered ones when there is no room left; null once the file failed.
unsigned char *gatherRecord(HeldFile *h, std::int64_t *record)
{
    if (h->failed)
        return nullptr;
    if (h->gatheredRows == h->gatheredRoom) {
        if (h->file->write(h->written, h->gathered.get(), h->gatheredRows)) {
            h->written += static_cast<std::int64_t>(h->gatheredRows);
            h->gatheredRows = 0;
        } else {
            // The rows gathered stay in memory, and so do the next.
            h->failed = true;
            return nullptr;
        }
    }
    *record = h->records();
    unsigned char *row = h->gathered.get() + h->width * h->gatheredRows++;
    // The padding of the record is written as zeros.
    std::memset(row, 0, h->width);
    return row;
}

HeldFile *openHeldFile(std::size_t width)
{
    auto *h = new (std::nothrow) HeldFile;
    if (!h)
        return nullptr;
    h->width = width;
    h->file = RecordFile::open(width);
    h->gatheredRoom = std::max<std::size_t>(1, kFileWindowBytes / width);
    if (h->file)
        h->gathered.reset(new (std::nothrow) unsigned char[h->gatheredRoom * width]);
    // Without a file (or room to gather) the list's rows stay in memory.
    h->failed = !h->file || !h->gathered;
    return h;
}

} // namespace

void *NewListedRow(DynArray *list, std::size_t width)
{
    const std::size_t size = roundedWidth(width);
    RowBlocks *rb = list ? blocksOf(list, size) : nullptr;
    if (!rb)
        return nullptr;
    // Rows of another width than the blocks' are made on their own.
    return size != rb->width ? std::malloc(size) : blockRow(rb);
}

void *NewHeldRow(DynArray *list, std::size_t width, void **entry)
{
    *entry = nullptr;
    const std::size_t size = roundedWidth(width);
    RowBlocks *rb = list ? blocksOf(list, size) : nullptr;
    void *row = nullptr;
    if (!rb) {
        return nullptr;
    } else if (size != rb->width) {
        row = std::malloc(size);
    } else {
        if (!rb->held && static_cast<std::size_t>(rb->live) * size >= HeldRowMemoryBound())
            rb->held = openHeldFile(size);
        std::int64_t record = 0;
        if (rb->held && (row = gatherRecord(rb->held, &record))) {
            *entry = reinterpret_cast<void *>(entryOfRecord(record));
            return row;
        }
        row = blockRow(rb);
    }
    *entry = row;
    return row;
}

void FreeListedRow(DynArray *list, void *row)
{
    if (!row)
        return;
    if (IsFileRowEntry(row)) {
        // The newest record, still gathered, is taken back; any other stays
        // in the file unread.
        HeldFile *h = list && list->rowBlocks ? list->rowBlocks->held : nullptr;
        if (h && h->gatheredRows > 0 && recordOfEntry(row) == h->records() - 1)
            --h->gatheredRows;
        return;
    }
    if (list && list->rowBlocks && list->rowBlocks->holds(row)) {
        --list->rowBlocks->live;
        return;
    }
    std::free(row);
}

namespace {

// Every row of the list and its blocks, the list's array left as it is.
void freeRows(DynArray *list)
{
    RowBlocks *rb = list->rowBlocks;
    const bool allInBlocks = rb && rb->live == list->count;
    for (std::int32_t i = 0; !allInBlocks && i < list->count; ++i) {
        void *row = nullptr;
        std::memcpy(&row, DynArrayItem(list, i), sizeof row);
        if (row && !IsFileRowEntry(row) && !(rb && rb->holds(row)))
            std::free(row);
    }
    if (rb) {
        closeHeldFile(rb);
        list->rowBlocks = nullptr;
        if (!keepSpareBlocks(rb)) {
            for (const RowBlocks::Block &b : rb->blocks)
                std::free(b.start);
            delete rb;
        }
    }
}

} // namespace

void EmptyRowList(DynArray *list)
{
    if (!list)
        return;
    freeRows(list);
    list->count = 0;
    std::memset(list->items, 0, static_cast<std::size_t>(list->capacity) * static_cast<std::size_t>(list->elementSize));
}

void FreeRowList(DynArray *list)
{
    if (!list)
        return;
    freeRows(list);
    FreeDynArray(list);
}

std::size_t HeldRowMemoryBound()
{
    static const std::size_t fromEnvironment = defaultHeldRowBound();
    std::size_t set = heldRowBoundSet.load(std::memory_order_relaxed);
    return set ? set : fromEnvironment;
}

std::size_t SetHeldRowMemoryBound(std::size_t bytes)
{
    std::size_t before = HeldRowMemoryBound();
    heldRowBoundSet.store(bytes, std::memory_order_relaxed);
    return before;
}

struct SpilledRecords::File {
    std::unique_ptr<RecordFile> records;
};

SpilledRecords::SpilledRecords(std::size_t width)
    : width_(std::max<std::size_t>(width, 1)), perChunk_(std::max<std::size_t>(kFileWindowBytes / width_, 1))
{
}

SpilledRecords::~SpilledRecords() = default;

void SpilledRecords::push(const unsigned char *record)
{
    if (!spilling_) {
        if ((inMemory_ + 1) * width_ <= HeldRowMemoryBound() / 2) {
            if (inMemory_ == chunks_.size() * perChunk_) {
                if (chunks_.size() == chunks_.capacity())
                    chunks_.reserve(chunks_.size() * 2 + 8);
                chunks_.emplace_back(new unsigned char[perChunk_ * width_]);
            }
            std::memcpy(chunks_[inMemory_ / perChunk_].get() + (inMemory_ % perChunk_) * width_, record, width_);
            ++inMemory_;
            ++count_;
            return;
        }
        // made whole before the list depends on it (the make may throw)
        auto file = std::make_unique<File>();
        file->records = RecordFile::open(width_);
        fileFailed_ = !file->records;
        file_ = std::move(file);
        spilling_ = true;
    }
    // The records past the file's stay here, and all that follow once it failed.
    pending_.insert(pending_.end(), record, record + width_);
    ++count_;
    if (!fileFailed_ && pending_.size() >= kFileWindowBytes && !flushPending())
        fileFailed_ = true;
}

bool SpilledRecords::flushPending()
{
    const std::size_t n = pending_.size() / width_;
    if (!n)
        return true;
    if (!file_->records->write(static_cast<std::int64_t>(inFile_), pending_.data(), n))
        return false;
    inFile_ += n;
    pending_.clear();
    return true;
}

bool SpilledRecords::read(std::size_t k, unsigned char *out)
{
    if (k >= count_)
        return false;
    if (k < inMemory_) {
        std::memcpy(out, chunks_[k / perChunk_].get() + (k % perChunk_) * width_, width_);
        return true;
    }
    k -= inMemory_;
    if (k < inFile_)
        return file_->records->read(static_cast<std::int64_t>(k), out, 1);
    k -= inFile_;
    std::memcpy(out, pending_.data() + k * width_, width_);
    return true;
}

std::int32_t ListedRowBytes(DynArray *list, std::int32_t index, const unsigned char **row)
{
    *row = nullptr;
    void *entry = nullptr;
    std::memcpy(&entry, DynArrayItem(list, index), sizeof entry);
    if (!IsFileRowEntry(entry)) {
        *row = static_cast<const unsigned char *>(entry);
        return DBSUCCESS;
    }
    HeldFile *h = list->rowBlocks ? list->rowBlocks->held : nullptr;
    std::int64_t record = recordOfEntry(entry);
    if (!h || record >= h->records())
        return DBERR_FILE_READ;
    return h->bytesOf(record, row);
}

bool ListHoldsFileRows(const DynArray *list)
{
    const HeldFile *h = list && list->rowBlocks ? list->rowBlocks->held : nullptr;
    return h && h->records() > 0;
}

namespace {

// Items of one size in heap pieces of a little under 16 KB: such pieces
// fill the holes that freed memory leaves in the heap, where one large
// buffer would take new pages.
class Pieces {
public:
    explicit Pieces(std::size_t itemSize) : size_(itemSize), perPiece_(std::max<std::size_t>(1, kLargestBlock / itemSize)) {}
    // Room for count items, pieces made before kept; throws when memory runs short.
    void reserve(std::size_t count)
    {
        while (pieces_.size() * perPiece_ < count)
            pieces_.emplace_back(new unsigned char[perPiece_ * size_]);
    }
    unsigned char *at(std::size_t i) const { return pieces_[i / perPiece_].get() + (i % perPiece_) * size_; }
    std::size_t perPiece() const { return perPiece_; }

private:
    std::size_t size_, perPiece_;
    std::vector<std::unique_ptr<unsigned char[]>> pieces_;
};

// Buffered appends of records to a file.
struct RecordWriter {
    RecordFile *file;
    std::vector<unsigned char> buffer;
    std::size_t rows = 0, room;
    std::int64_t next = 0; // the record the buffer's first row becomes

    RecordWriter(RecordFile *f, std::int64_t first)
        : file(f), buffer(std::max<std::size_t>(1, (std::size_t(1) << 20) / f->recordSize()) * f->recordSize()),
          room(buffer.size() / f->recordSize()), next(first)
    {
    }
    unsigned char *add(bool &ok)
    {
        if (rows == room && !(ok = flush()))
            return nullptr;
        return buffer.data() + file->recordSize() * rows++;
    }
    bool flush()
    {
        if (rows && !file->write(next, buffer.data(), rows))
            return false;
        next += static_cast<std::int64_t>(rows);
        rows = 0;
        return true;
    }
};

// One run of rows in order: in memory (rows and their entries), or written
// to the run file (each row followed by its entry) and read back through a
// buffer of its own.
struct RunReader {
    static constexpr std::size_t kAhead = 8;
    std::size_t width = 0;
    std::vector<const unsigned char *> rows;
    std::vector<void *> entries;
    RecordFile *file = nullptr;
    std::int64_t next = 0, end = 0; // records still to load
    std::vector<unsigned char> buffer;
    std::size_t at = 0, loaded = 0;

    bool done() const { return file ? at == loaded && next == end : at == rows.size(); }
    const unsigned char *head() const { return file ? buffer.data() + at * file->recordSize() : rows[at]; }
    void *entry() const
    {
        if (!file)
            return entries[at];
        void *e = nullptr;
        std::memcpy(&e, head() + width, sizeof e);
        return e;
    }
    // Moves to the next row, loading the next records when the buffer is
    // used up: false on a failed read.
    bool advance()
    {
        ++at;
        // Rows in memory lie scattered: those a few ahead are fetched now.
        if (!file && at + kAhead < rows.size())
            __builtin_prefetch(rows[at + kAhead]);
        return fill();
    }
    bool fill()
    {
        if (!file || at < loaded || next == end)
            return true;
        std::size_t room = buffer.size() / file->recordSize();
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(room), end - next));
        if (!file->read(next, buffer.data(), n))
            return false;
        next += static_cast<std::int64_t>(n);
        at = 0;
        loaded = n;
        return true;
    }
};

// Copies count records from first on out of the held rows (the file, then
// those gathered): false on a failed read.
bool copyRecords(HeldFile *h, std::int64_t first, std::size_t count, unsigned char *to)
{
    if (first < h->written) {
        auto inFile = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), h->written - first));
        if (!h->file || !h->file->read(first, to, inFile))
            return false;
        first += static_cast<std::int64_t>(inFile);
        count -= inFile;
        to += inFile * h->width;
    }
    if (count == 0)
        return true;
    if (first - h->written + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(h->gatheredRows))
        return false;
    std::memcpy(to, h->gathered.get() + static_cast<std::size_t>(first - h->written) * h->width, count * h->width);
    return true;
}

// Brings every file row of the list into its blocks: 0, 1094 or 1295 (the
// rows not brought in stay in the file).
std::int32_t bringRowsIntoMemory(DynArray *list)
{
    RowBlocks *rb = list->rowBlocks;
    HeldFile *h = rb->held;
    for (std::int32_t i = 0; i < list->count; ++i) {
        void *entry = nullptr;
        std::memcpy(&entry, DynArrayItem(list, i), sizeof entry);
        if (!IsFileRowEntry(entry))
            continue;
        const unsigned char *bytes = nullptr;
        if (std::int32_t rc = ListedRowBytes(list, i, &bytes))
            return rc;
        void *row = blockRow(rb);
        if (!row)
            return DBERR_MEMORY_ALLOC;
        std::memcpy(row, bytes, h->width);
        std::memcpy(DynArrayItem(list, i), &row, sizeof row);
    }
    // Its later rows stay in memory too.
    h->file.reset();
    h->gathered.reset();
    h->window.reset();
    h->written = 0;
    h->gatheredRows = 0;
    h->windowFirst = -1;
    h->failed = true;
    return DBSUCCESS;
}

// The run whose head comes first: an exhausted run never wins, equal heads
// go to the earlier run. Heads are told apart by their images first.
struct RunMerge {
    std::vector<RunReader> &runs;
    const HeldRowsOrder &how;
    std::vector<std::uint64_t> images; // of the runs' heads
    std::vector<std::size_t> losers;   // the tree's inner nodes, 1 to leaves - 1
    std::size_t leaves = 1, winner = 0;

    void noteHead(std::size_t x)
    {
        if (how.image && !runs[x].done())
            images[x] = how.image(runs[x].head());
    }
    bool beats(std::size_t x, std::size_t y) const
    {
        if (x >= runs.size() || runs[x].done())
            return false;
        if (y >= runs.size() || runs[y].done())
            return true;
        int c = 0;
        if (how.image && images[x] != images[y])
            c = images[x] < images[y] ? -1 : 1;
        else if (!how.image || !how.exact)
            c = how.compare(runs[x].head(), runs[y].head());
        return c < 0 || (c == 0 && x < y);
    }
    std::size_t play(std::size_t node)
    {
        if (node >= leaves)
            return node - leaves;
        std::size_t a = play(2 * node), b = play(2 * node + 1);
        if (beats(a, b)) {
            losers[node] = b;
            return a;
        }
        losers[node] = a;
        return b;
    }
    RunMerge(std::vector<RunReader> &r, const HeldRowsOrder &h) : runs(r), how(h), images(r.size(), 0)
    {
        while (leaves < runs.size())
            leaves *= 2;
        losers.assign(leaves, 0);
        for (std::size_t x = 0; x < runs.size(); ++x)
            noteHead(x);
        winner = play(1);
    }
    // After the winner's run moved on.
    void replay()
    {
        std::size_t w = winner;
        noteHead(w);
        for (std::size_t node = (w + leaves) / 2; node >= 1; node /= 2)
            if (beats(losers[node], w))
                std::swap(losers[node], w);
        winner = w;
    }
};

} // namespace

std::int32_t SortHeldRows(DynArray *list, const HeldRowsOrder &how, bool *inMemory)
{
    *inMemory = false;
    RowBlocks *rb = list ? list->rowBlocks : nullptr;
    if (!rb || !rb->held)
        return DBSUCCESS;
    HeldFile *h = rb->held;
    const std::size_t width = rb->width, runWidth = width + sizeof(void *);
    const auto count = static_cast<std::size_t>(list->count);
    const std::size_t runRows = std::max<std::size_t>(2, HeldRowMemoryBound() / width);
    auto inMemoryAfterAll = [&] {
        std::int32_t rc = bringRowsIntoMemory(list);
        *inMemory = rc == DBSUCCESS;
        return rc;
    };
    try {
        std::unique_ptr<RecordFile> sorted = RecordFile::open(width), runFile;
        if (!sorted)
            return inMemoryAfterAll();
        // Runs: each part of the list in order. A part of rows in memory, and
        // the last part, stay in memory; the others go to the run file, each
        // row with its entry.
        std::vector<RunReader> runs;
        Pieces copies(width);
        {
            std::unique_ptr<RecordWriter> out;
            std::vector<const unsigned char *> rows;
            std::vector<void *> entries;
            std::vector<std::uint64_t> positions;
            for (std::size_t first = 0; first < count; first += runRows) {
                const std::size_t n = std::min(runRows, count - first);
                const bool last = first + n == count;
                rows.assign(n, nullptr);
                entries.assign(n, nullptr);
                std::memcpy(entries.data(), DynArrayItem(list, static_cast<std::int32_t>(first)), n * sizeof(void *));
                std::size_t fileRows = 0;
                for (void *e : entries)
                    fileRows += IsFileRowEntry(e) ? 1 : 0;
                copies.reserve(fileRows);
                // File rows are read in spans of consecutive records, each
                // within one piece.
                std::size_t copied = 0, spanAt = 0, spanRows = 0;
                std::int64_t spanFirst = -1;
                auto readSpan = [&] {
                    bool ok = spanRows == 0 || copyRecords(h, spanFirst, spanRows, copies.at(spanAt));
                    spanRows = 0;
                    return ok;
                };
                for (std::size_t i = 0; i < n; ++i) {
                    if (!IsFileRowEntry(entries[i])) {
                        rows[i] = static_cast<const unsigned char *>(entries[i]);
                        continue;
                    }
                    std::int64_t record = recordOfEntry(entries[i]);
                    if (spanRows == 0 || record != spanFirst + static_cast<std::int64_t>(spanRows) ||
                        copied % copies.perPiece() == 0) {
                        if (!readSpan())
                            return DBERR_FILE_READ;
                        spanFirst = record;
                        spanAt = copied;
                    }
                    ++spanRows;
                    rows[i] = copies.at(copied++);
                }
                if (!readSpan())
                    return DBERR_FILE_READ;
                if (std::int32_t rc = how.order(rows.data(), n, positions))
                    return rc;
                RunReader run;
                run.width = width;
                if (last || fileRows == 0) {
                    run.rows.resize(n);
                    run.entries.resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const auto p = static_cast<std::size_t>(positions[i]);
                        run.rows[i] = rows[p];
                        run.entries[i] = entries[p];
                    }
                    for (std::size_t i = 0; i < std::min(n, RunReader::kAhead); ++i)
                        __builtin_prefetch(run.rows[i]);
                    runs.push_back(std::move(run));
                    continue;
                }
                if (!runFile && !(runFile = RecordFile::open(runWidth)))
                    return inMemoryAfterAll();
                if (!out)
                    out = std::make_unique<RecordWriter>(runFile.get(), 0);
                run.file = runFile.get();
                run.next = out->next + static_cast<std::int64_t>(out->rows);
                for (std::size_t i = 0; i < n; ++i) {
                    bool ok = true;
                    unsigned char *record = out->add(ok);
                    if (!record)
                        return inMemoryAfterAll();
                    const auto p = static_cast<std::size_t>(positions[i]);
                    if (i + RunReader::kAhead < n)
                        __builtin_prefetch(rows[positions[i + RunReader::kAhead]]);
                    std::memcpy(record, rows[p], width);
                    std::memcpy(record + width, &entries[p], sizeof(void *));
                }
                run.end = run.next + static_cast<std::int64_t>(n);
                runs.push_back(std::move(run));
            }
            if (out && !out->flush())
                return inMemoryAfterAll();
        }
        // The written runs share half the bound to read through.
        std::size_t written = 0;
        for (const RunReader &r : runs)
            written += r.file ? 1 : 0;
        const std::size_t share =
            std::max<std::size_t>(1, HeldRowMemoryBound() / 2 / std::max<std::size_t>(1, written) / runWidth);
        for (RunReader &r : runs) {
            if (!r.file)
                continue;
            r.buffer.resize(std::min<std::size_t>(share, (std::size_t(1) << 20) / runWidth + 1) * runWidth);
            if (!r.fill())
                return DBERR_FILE_READ;
        }
        // The merge writes the file rows anew in their final order; the
        // list takes the new entries only when all are written.
        Pieces entries(sizeof(void *));
        entries.reserve(count);
        RecordWriter out(sorted.get(), 0);
        RunMerge merge(runs, how);
        for (std::size_t i = 0; i < count; ++i) {
            RunReader &r = runs[merge.winner];
            void *entry = r.entry();
            if (IsFileRowEntry(entry)) {
                bool ok = true;
                unsigned char *to = out.add(ok);
                if (!to)
                    return inMemoryAfterAll();
                entry = reinterpret_cast<void *>(entryOfRecord(out.next + static_cast<std::int64_t>(out.rows) - 1));
                std::memcpy(to, r.head(), width);
            }
            std::memcpy(entries.at(i), &entry, sizeof entry);
            if (!r.advance())
                return DBERR_FILE_READ;
            merge.replay();
        }
        if (!out.flush())
            return inMemoryAfterAll();
        h->file = std::move(sorted);
        h->written = out.next;
        h->gatheredRows = 0;
        h->windowFirst = -1;
        if (!h->gathered)
            h->gathered.reset(new (std::nothrow) unsigned char[h->gatheredRoom * width]);
        h->failed = !h->gathered;
        for (std::size_t i = 0; i < count; i += entries.perPiece())
            std::memcpy(DynArrayItem(list, static_cast<std::int32_t>(i)), entries.at(i),
                        std::min(entries.perPiece(), count - i) * sizeof(void *));
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

} // namespace karstx
