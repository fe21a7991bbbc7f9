// Variable-data files: long values as runs of 64-byte chunks with a free list.
#include "karst2nt/table/Vardata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace karstx;

namespace karst2nt {
namespace {

// Highest file offset a run may reach. Keeping offsets within 31 bits lets them be held in 32-bit
// fields without wrapping.
constexpr std::uint64_t kMaxFileOffset = 0x7FFFFFFFu;

// One 8-byte run header in decoded form. The free flag decides how the second word is read, so
// test it before using that word as a length or a link.
struct Run {
    std::uint32_t offset = 0;  // of the run header in the file
    std::uint32_t chunks = 0;  // run length without the free bit
    bool free = false;
    std::uint32_t second = 0;  // item length, or the next free run
    // The header sits in the first chunk, so one chunk holds 56 bytes and two hold 120. With 0
    // chunks this would wrap, which readRun rules out before it calls it.
    std::uint32_t capacity() const { return chunks * kVardataChunk - 8; }
};

// The handle's own database wins over its table's; with neither, the result is null.
QfsVolume *volumeOf(const VardataHandle *vd)
{
    if (vd->database)
        return vd->database->volume;
    if (vd->table && vd->table->database)
        return vd->table->database->volume;
    return nullptr;
}

// Every number goes out in the file's own byte order, so a swapped file stays swapped when
// rewritten. The fill table is plain bytes and is copied as it is.
void buildHeader(const VardataFile *f, std::uint8_t *h)
{
    std::memset(h, 0, kVardataHeaderSize);
    const bool s = f->swapped;
    putFileU32(h + vh::Magic, kVardataMagic, s);
    putFileU32(h + vh::HeaderSize, f->headerSize, s);
    putFileU32(h + vh::Word8, f->word8, s);
    putFileU32(h + vh::Word12, f->word12, s);
    std::memcpy(h + vh::Fill, f->fill, 256);
    putFileU32(h + vh::DataOffset, f->dataOffset, s);
    putFileU32(h + vh::UsedChunks, f->usedChunks, s);
    putFileU32(h + vh::FreeChunks, f->freeChunks, s);
    putFileU32(h + vh::FirstFree, f->firstFree, s);
    putFileU32(h + vh::Reserved, f->reserved, s);
    putFileU32(h + vh::ChunkSize, f->chunkSize, s);
    std::memset(h + vh::Tail, 0xFF, kVardataHeaderSize - vh::Tail);
}

// Writes the whole header from memory, so counts and the free list head must be updated in the
// VardataFile before the call.
std::int32_t writeHeader(VardataFile *f)
{
    std::uint8_t h[kVardataHeaderSize];
    buildHeader(f, h);
    return f->file->writeAt(0, h, sizeof h, DBERR_FILE_SEEK, DBERR_FILE_WRITE);
}

// Offset of chunk n, or 0 when n cannot be a chunk of this file.
std::uint32_t chunkOffset(const VardataFile *f, std::uint32_t n)
{
    if (n == 0)
        return 0;
    // References are 1-based because 0 means no item: with data at 1024, reference 3 lies at 1024
    // + 2 * 64 = 1152. The 64-bit product keeps a large reference from wrapping into range.
    std::uint64_t off = f->dataOffset + std::uint64_t(n - 1) * kVardataChunk;
    return off + 8 > kMaxFileOffset ? 0 : static_cast<std::uint32_t>(off);
}

// Fetches and checks a run header; every path that follows a reference or a free link comes
// through here, so a bad number is refused before it is used as a position.
std::int32_t readRun(VardataFile *f, std::uint32_t ref, Run &run)
{
    run.offset = chunkOffset(f, ref);
    if (!run.offset)
        return DBERR_FILE_SEEK;
    std::uint8_t h[8];
    std::int32_t rc = f->file->readAt(run.offset, h, 8, DBERR_FILE_SEEK, DBERR_FILE_READ);
    if (rc)
        return rc;
    std::uint32_t first = fileU32(h, f->swapped);
    run.second = fileU32(h + 4, f->swapped);
    run.free = (first & kRunFree) != 0;
    // The tests below run in a needed order: the chunk count is bounded first, so the
    // multiplication in capacity() cannot overflow.
    run.chunks = first & ~kRunFree;
    // A run must hold its own header and lie inside the file's reach.
    if (run.chunks == 0 || run.offset + std::uint64_t(run.chunks) * kVardataChunk > kMaxFileOffset + 1 ||
        (!run.free && run.second > run.capacity()))
        return DBERR_BAD_DRIVER_SIGNATURE;
    return 0;
}

// The caller sets the free bit in the first word itself; the second word is then a link, otherwise
// a length.
std::int32_t writeRunHeader(VardataFile *f, std::uint32_t offset, std::uint32_t first, std::uint32_t second)
{
    std::uint8_t h[8];
    putFileU32(h, first, f->swapped);
    putFileU32(h + 4, second, f->swapped);
    return f->file->writeAt(offset, h, 8, DBERR_FILE_SEEK, DBERR_FILE_WRITE);
}

// Writes an item into a run: header, bytes, zeros to the end of its last chunk.
std::int32_t writeItem(VardataFile *f, const Run &run, const std::uint8_t *data, std::uint32_t n)
{
    std::uint8_t h[8];
    // Written without the free bit, so this also marks a reused run as used. The full chunk count
    // is kept even when the item needs fewer, so the spare room is not lost.
    putFileU32(h, run.chunks, f->swapped);
    putFileU32(h + 4, n, f->swapped);
    std::int32_t w = f->file->writeTo(run.offset, h, 8);
    if (w == -1)
        return DBERR_FILE_SEEK;
    if (w != 8)
        return DBERR_FILE_WRITE;
    // Continues at the position the header write left, so nothing may move the file in between.
    if (n && f->file->write(data, n) != static_cast<std::int32_t>(n))
        return DBERR_FILE_WRITE;
    static const std::uint8_t zeros[kVardataChunk] = {};
    // For 100 bytes, 108 with the header round up to 128, leaving 20 zeros; for 56 the chunk is
    // exactly full and no padding follows. Chunks of a longer run beyond this point keep their old
    // bytes.
    std::uint32_t pad = static_cast<std::uint32_t>((std::uint64_t(n) + 8 + kVardataChunk - 1) / kVardataChunk *
                                                       kVardataChunk - 8 - n);
    while (pad) {
        std::uint32_t k = std::min<std::uint32_t>(pad, kVardataChunk);
        if (f->file->write(zeros, k) != static_cast<std::int32_t>(k))
            return DBERR_FILE_WRITE;
        pad -= k;
    }
    return 0;
}

// A parked file closed for good: it holds nothing unwritten.
std::int32_t closeParkedFile(void *object)
{
    // Also the callback handed to qfs_park, hence the untyped parameter. It frees both the file
    // object and the record around it.
    auto *f = static_cast<VardataFile *>(object);
    f->file->close();
    delete f->file;
    delete f;
    return 0;
}

// The file as an earlier close of this record parked it, when it serves the
// access wanted.
VardataFile *unpark(VardataHandle *vd, std::int32_t access)
{
    // Has to ask the same question as closeFile, which parks files only under this setting.
    if (!KeepsFilesOpen(vd->database))
        return nullptr;
    auto *f = static_cast<VardataFile *>(qfs_unpark(volumeOf(vd), kParkVardata, vd, vd->path));
    // A file parked read-only cannot serve a writer, so it is closed and the caller opens a new
    // one; a writable one serves readers too.
    if (f && access == u'W' && !f->writable) {
        closeParkedFile(f);
        return nullptr;
    }
    return f;
}

std::int32_t openFile(VardataHandle *vd, std::int32_t access, std::int32_t share)
{
    if (VardataFile *kept = unpark(vd, access)) {
        // The parked object still points to the table of its earlier open. Its header fields are
        // used as they stand, without reading the file again.
        kept->table = vd->table;
        vd->file = kept;
        vd->accessLetter = static_cast<char16_t>(access);
        vd->shareLetter = static_cast<char16_t>(share);
        ++vd->openCount;
        return 0;
    }
    auto *f = new (std::nothrow) VardataFile;
    if (!f)
        return DBERR_MEMORY_ALLOC;
    f->table = vd->table;
    f->writable = access == u'W';
    // Any access letter other than W opens the file for reading only.
    std::int32_t flags = access == u'W' ? QFS_O_RDWR : QFS_O_RDONLY;
    std::int32_t rc = DrvFile::open(volumeOf(vd), vd->path, flags, 0, f->file);
    std::uint8_t h[kVardataHeaderSize];
    if (rc == 0)
        rc = f->file->readAt(0, h, sizeof h, DBERR_CRT_IO, DBERR_CRT_IO);
    if (rc == 0) {
        // The magic is read in the machine's order; finding it reversed is what marks the file as
        // swapped. This has to be settled before any other field is decoded.
        std::uint32_t magic = getU32(h);
        if (magic == kVardataMagicSwapped)
            f->swapped = true;
        else if (magic != kVardataMagic)
            rc = DBERR_BAD_DRIVER_SIGNATURE;
    }
    if (rc == 0) {
        auto field = [&](std::uint32_t off) { return fileU32(h + off, f->swapped); };
        f->headerSize = field(vh::HeaderSize);
        f->word8 = field(vh::Word8);
        f->word12 = field(vh::Word12);
        std::memcpy(f->fill, h + vh::Fill, 256);
        // Accepted only from the end of the header up to 1 MiB, so chunk 1 can never overlap the
        // header.
        f->dataOffset = field(vh::DataOffset);
        f->usedChunks = field(vh::UsedChunks);
        f->freeChunks = field(vh::FreeChunks);
        f->firstFree = field(vh::FirstFree);
        f->reserved = field(vh::Reserved);
        // Must equal kVardataChunk, since all offset arithmetic uses that constant and not this
        // field.
        f->chunkSize = field(vh::ChunkSize);
        if (f->headerSize != kVardataHeaderSize || f->chunkSize != kVardataChunk ||
            f->dataOffset < kVardataHeaderSize || f->dataOffset > (1u << 20))
            rc = DBERR_BAD_DRIVER_SIGNATURE;
    }
    // The handle gets no file and its open count is not raised; the access and share letters
    // return to their closed state.
    if (rc) {
        delete f->file;
        delete f;
        vd->accessLetter = u'U';
        vd->shareLetter = u'W';
        return rc;
    }
    vd->file = f;
    vd->accessLetter = static_cast<char16_t>(access);
    vd->shareLetter = static_cast<char16_t>(share);
    ++vd->openCount;
    return 0;
}

// Opens on first use, so item calls work on a handle that was never opened or has been closed
// since. The letters come from the table, or U and W when it has none.
std::int32_t ensureOpen(VardataHandle *vd)
{
    vd->lastUse = nowSeconds();
    if (vd->file)
        return 0;
    char16_t access = vd->table && vd->table->accessLetter ? vd->table->accessLetter : u'U';
    char16_t share = vd->table && vd->table->shareLetter ? vd->table->shareLetter : u'W';
    std::int32_t rc = openFile(vd, access, share);
    // Stamped again so that the time spent opening does not count as idle time.
    if (rc == 0)
        vd->lastUse = nowSeconds();
    return rc;
}

// Leaves the handle closed whatever the result, and the next item call opens it again through
// ensureOpen.
std::int32_t closeFile(VardataHandle *vd)
{
    if (!vd->file)
        return 0;
    VardataFile *f = vd->file;
    std::int32_t rc = 0;
    // Ownership passes to the parking place only when qfs_park returns 0; otherwise the file is
    // closed and freed here.
    if (!(KeepsFilesOpen(vd->database) && f->file->containerFile() &&
          qfs_park(f->file->containerFile(), kParkVardata, vd, vd->path, f, &closeParkedFile) == 0)) {
        rc = f->file->close();
        delete f->file;
        delete f;
    }
    vd->file = nullptr;
    vd->lastUse = 0;
    // Guarded, as the unsigned count would wrap below 0.
    if (vd->openCount)
        --vd->openCount;
    vd->accessLetter = u'U';
    vd->shareLetter = u'W';
    return rc;
}

// The bytes of an item as the caller gives them.
struct ItemBytes {
    // Filled only when text had to be swapped. In that case bytes points into it, so the ItemBytes
    // must outlive every use of the pointer.
    std::vector<std::uint8_t> copy;
    const std::uint8_t *bytes = nullptr;
    std::uint32_t n = 0;
};

// Opens the file when it is closed and takes the caller's item; text
// (length -1) is measured and, for a file of the other order, swapped into
// a copy.
std::int32_t takeItem(VardataHandle *vd, std::int32_t length, const void *data, bool text, ItemBytes &item)
{
    // Comes first because the byte order is known only once the header has been read.
    std::int32_t rc = ensureOpen(vd);
    if (rc)
        return rc;
    item.bytes = static_cast<const std::uint8_t *>(data);
    if (text && length == -1) {
        // The cap on characters keeps the doubled byte count within 31 bits.
        const std::size_t chars = wideLength(static_cast<const char16_t *>(data), 0x3FFFFFF0u);
        item.n = static_cast<std::uint32_t>(chars * 2);
        if (vd->file->swapped && item.n) {
            try {
                item.copy.resize(item.n);
            } catch (const std::bad_alloc &) {
                return DBERR_MEMORY_ALLOC;
            }
            const auto *src = static_cast<const char16_t *>(data);
            for (std::size_t i = 0; i < chars; ++i) {
                std::uint16_t c = swap16(src[i]);
                std::memcpy(&item.copy[2 * i], &c, 2);
            }
            item.bytes = item.copy.data();
        }
        return 0;
    }
    // A length of -1 has a meaning for text only; for binary it ends here like any other negative
    // value.
    if (length < 0 || std::uint64_t(length) > kMaxFileOffset - kVardataHeaderSize)
        return DBERR_ENGINE_INTERNAL;
    item.n = static_cast<std::uint32_t>(length);
    return 0;
}

// Stores a new item and returns its chunk number. The order is: find or append a run, unlink it if
// reused, write the item, then write the header, and only then hand out the reference.
std::int32_t addItem(VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t *reference, bool text)
{
    if (!vd || !reference)
        return DBERR_NULL_PTR_PARAM;
    *reference = 0;
    // Empty data takes no run: it succeeds with reference 0, which the query and remove functions
    // accept as nothing stored.
    if (!data || length == 0)
        return 0;
    ItemBytes item;
    std::int32_t rc = takeItem(vd, length, data, text, item);
    if (rc || item.n == 0)
        return rc;
    VardataFile *f = vd->file;
    const std::uint8_t *bytes = item.bytes;
    const std::uint32_t n = item.n;
    // The length before any write; it gives the append position and the point to cut back to after
    // a failure.
    const std::int64_t end = f->file->length();
    if (end < 0)
        return f->file->error();

    // First fit on the free list; a cycle or a used run in it means damage.
    std::uint32_t prev = 0, cur = f->firstFree, steps = 0;
    // Each free run takes at least one chunk, so an intact list cannot have more entries than the
    // file has chunks; 6400 bytes allow 101 steps.
    const std::uint64_t maxSteps = std::uint64_t(end) / kVardataChunk + 1;
    Run run;
    bool reused = false;
    while (cur) {
        if (++steps > maxSteps)
            return DBERR_BAD_DRIVER_SIGNATURE;
        rc = readRun(f, cur, run);
        if (rc)
            return rc;
        if (!run.free)
            return DBERR_BAD_DRIVER_SIGNATURE;
        // The run is taken whole and not split, so a small item may occupy a large run.
        if (run.capacity() >= n) {
            reused = true;
            break;
        }
        prev = cur;
        cur = run.second;
    }

    std::uint32_t ref = 0;
    Run prevRun;
    // A run that is not to be kept goes back where it came from: onto the
    // free list where it was, or cut off the end of the file.
    auto giveBack = [&](bool headerToo) {
        // Captured by reference, so it sees the run and its neighbour as they are when called. Its
        // own write results are dropped, because the caller returns the error that led here.
        if (reused) {
            // The item write has overwritten this header on disk, but the copy in memory still
            // holds the old link.
            writeRunHeader(f, run.offset, run.chunks | kRunFree, run.second);
            if (prev) {
                writeRunHeader(f, prevRun.offset, prevRun.chunks | kRunFree, cur);
            } else {
                f->firstFree = cur;
                headerToo = true;
            }
        } else {
            f->file->truncate(static_cast<std::uint32_t>(end));
        }
        if (headerToo)
            writeHeader(f);
    };
    if (reused) {
        ref = cur;
        // Unlink first, so that a failure later can link the run back.
        if (prev) {
            // Read again, since the search loop has since loaded the next run over this one.
            rc = readRun(f, prev, prevRun);
            if (rc == 0)
                rc = writeRunHeader(f, prevRun.offset, prevRun.chunks | kRunFree, run.second);
        } else {
            f->firstFree = run.second;
            rc = writeHeader(f);
            // The file still names this run as its head, so memory must agree with it again.
            if (rc)
                f->firstFree = cur;
        }
        if (rc)
            return rc;
        rc = writeItem(f, run, bytes, n);
        if (rc) {
            giveBack(false);
            return rc;
        }
    } else {
        std::uint64_t past = end > f->dataOffset ? std::uint64_t(end) - f->dataOffset : 0;
        // Rounds the end up to a chunk boundary and makes it 1-based. With data at 1024 and the
        // file ending at 1124, 100 bytes count as 2 chunks, so the new run is chunk 3 at offset
        // 1152.
        std::uint64_t first = (past + kVardataChunk - 1) / kVardataChunk + 1;
        std::uint64_t chunks = (std::uint64_t(n) + 8 + kVardataChunk - 1) / kVardataChunk;
        // Checked before anything is written, so a full file stays as it was.
        if (f->dataOffset + (first - 1 + chunks) * kVardataChunk > kMaxFileOffset)
            return DBERR_CRT_ENOSPC;
        ref = static_cast<std::uint32_t>(first);
        run.offset = chunkOffset(f, ref);
        run.chunks = static_cast<std::uint32_t>(chunks);
        rc = writeItem(f, run, bytes, n);
        if (rc) {
            giveBack(false);
            return rc;
        }
    }
    // Kept for the way back if the header write fails.
    const std::uint32_t usedBefore = f->usedChunks, freeBefore = f->freeChunks;
    // The minimum stops the count at 0 when the header recorded fewer free chunks than this run
    // has.
    if (reused)
        f->freeChunks -= std::min(f->freeChunks, run.chunks);
    f->usedChunks += run.chunks;
    rc = writeHeader(f);
    if (rc) {
        // The header does not count the run, so nothing would ever free it.
        f->usedChunks = usedBefore;
        // Both counts must be restored before giveBack, which writes them out with the header.
        f->freeChunks = freeBefore;
        giveBack(true);
        return rc;
    }
    *reference = ref;
    return 0;
}

// Replaces an item in place under the same reference. The file header stays untouched because it
// counts chunks, and the run keeps all of its own.
std::int32_t overwriteItem(VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t ref, bool text)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    if (!data || ref == 0)
        return 0;
    ItemBytes item;
    std::int32_t rc = takeItem(vd, length, data, text, item);
    if (rc)
        return rc;
    Run run;
    rc = readRun(vd->file, ref, run);
    if (rc)
        return rc;
    // An item cannot outgrow its run: one first stored with 100 bytes has 2 chunks and takes at
    // most 120. A larger value needs a new item.
    if (run.free || item.n > run.capacity())
        return DBERR_ENGINE_INTERNAL;
    return writeItem(vd->file, run, item.bytes, item.n);
}

// A used run's header, for the readers.
std::int32_t usedRun(VardataHandle *vd, std::uint32_t ref, Run &run)
{
    std::int32_t rc = ensureOpen(vd);
    if (rc)
        return rc;
    rc = readRun(vd->file, ref, run);
    if (rc)
        return rc;
    // A stale reference to a freed run reads as no data, since its second word is now a link and
    // not a length.
    return run.free ? DBERR_NO_DATA : 0;
}

std::int32_t querySize(VardataHandle *vd, std::uint32_t ref, std::uint32_t *length, std::uint32_t *capacity)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    // Cleared before any step that can fail, so the caller finds 0 after an error; either pointer
    // may be null.
    if (length)
        *length = 0;
    if (capacity)
        *capacity = 0;
    if (ref == 0)
        return 0;
    Run run;
    std::int32_t rc = usedRun(vd, ref, run);
    if (rc)
        return rc;
    if (length)
        *length = run.second;
    if (capacity)
        *capacity = run.capacity();
    return 0;
}

std::int32_t readItem(VardataHandle *vd, const Run &run, std::uint8_t *out)
{
    if (run.second == 0)
        return 0;
    // Skips the 8-byte header and writes exactly the stored length, adding no terminator. The
    // buffer must be at least that large, which querySize can tell beforehand.
    return vd->file->file->readAt(run.offset + 8, out, run.second, DBERR_FILE_SEEK, DBERR_FILE_READ);
}

} // namespace
} // namespace karst2nt

using namespace karst2nt;

extern "C" {

std::int32_t _DrvCreateVardata(TableHandle *t)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    VardataHandle *vd = &t->vardata;
    QfsVolume *vol = vd->database ? vd->database->volume : (t->database ? t->database->volume : nullptr);
    DrvFile *file = nullptr;
    // An existing file at this path is emptied.
    std::int32_t rc = DrvFile::open(vol, vd->path, QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, 6, file);
    if (rc)
        return rc;
    VardataFile f;
    // The rest of the header comes from the defaults of a fresh VardataFile.
    std::memset(f.fill, 0xFF, sizeof f.fill);
    std::uint8_t h[kVardataHeaderSize];
    buildHeader(&f, h);
    if (file->write(h, sizeof h) != static_cast<std::int32_t>(sizeof h))
        rc = DBERR_FILE_WRITE;
    // Closed even after a failed write; the write's error takes precedence over one from closing.
    std::int32_t crc = file->close();
    if (rc == 0)
        rc = crc;
    delete file;
    // A file with an incomplete header is not left behind, as openFile would refuse it.
    if (rc)
        DrvFile::remove(vol, vd->path);
    return rc;
}

std::int32_t _DrvOpenVardata(VardataHandle *vd, std::int32_t access, std::int32_t share)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    if (vd->file) {
        // An open file is kept unless writing is wanted and it was opened for less; the share
        // letter is not compared.
        if (access != u'W' || vd->accessLetter == u'W')
            return 0;
        // If this parks the read-only file, openFile takes it back, finds it not writable and
        // opens a new one.
        closeFile(vd);
    }
    std::int32_t rc = openFile(vd, access, share);
    if (rc == 0)
        vd->lastUse = nowSeconds();
    return rc;
}

std::int32_t _DrvCloseVardata(VardataHandle *vd)
{
    return vd ? closeFile(vd) : 0;
}

std::int32_t _DrvAddVardataItem(VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t *reference)
{
    // The text form accepts length -1 and measures the string itself.
    return addItem(vd, length, data, reference, true);
}

std::int32_t _DrvAddBinVardataItem(VardataHandle *vd, std::int32_t length, const void *data,
                                   std::uint32_t *reference)
{
    return addItem(vd, length, data, reference, false);
}

std::int32_t _DrvWriteVardataItem(VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t reference)
{
    return overwriteItem(vd, length, data, reference, true);
}

std::int32_t _DrvWriteBinVardataItem(VardataHandle *vd, std::int32_t length, const void *data,
                                     std::uint32_t reference)
{
    return overwriteItem(vd, length, data, reference, false);
}

// Puts a run at the head of the free list, where the next addItem tries it first. Neighbouring
// free runs are not joined.
std::int32_t _DrvRemoveVardataItem(VardataHandle *vd, std::uint32_t reference)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    if (reference == 0)
        return 0;
    std::int32_t rc = ensureOpen(vd);
    if (rc)
        return rc;
    VardataFile *f = vd->file;
    Run run;
    rc = readRun(f, reference, run);
    // Removing a run that is already free succeeds without change; linking it again would make a
    // cycle in the list.
    if (rc || run.free)
        return rc;
    // The run gets its link to the old head before the header names it. Freeing run 3 while the
    // head is 7 stores 7 in the run, then makes 3 the head.
    rc = writeRunHeader(f, run.offset, run.chunks | kRunFree, f->firstFree);
    if (rc)
        return rc;
    f->firstFree = reference;
    f->freeChunks += run.chunks;
    f->usedChunks -= std::min(f->usedChunks, run.chunks);
    return writeHeader(f);
}

std::int32_t _DrvQueryVardataSize(VardataHandle *vd, std::uint32_t reference, std::uint32_t *length,
                                  std::uint32_t *capacity)
{
    // Both query forms report bytes, so text and binary share one path.
    return querySize(vd, reference, length, capacity);
}

std::int32_t _DrvQueryBinVardataSize(VardataHandle *vd, std::uint32_t reference, std::uint32_t *length,
                                     std::uint32_t *capacity)
{
    return querySize(vd, reference, length, capacity);
}

std::int32_t _DrvRetrieveVardataItem(VardataHandle *vd, std::uint32_t reference, void *buffer)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    if (!buffer || reference == 0)
        return 0;
    Run run;
    std::int32_t rc = usedRun(vd, reference, run);
    if (rc == 0)
        rc = readItem(vd, run, static_cast<std::uint8_t *>(buffer));
    if (rc == 0 && vd->file->swapped) {
        auto *p = static_cast<std::uint8_t *>(buffer);
        // Turns characters up to the first zero one; whatever follows it stays in the file's
        // order, as does an odd last byte.
        for (std::uint32_t i = 0; i + 1 < run.second; i += 2) {
            if (p[i] == 0 && p[i + 1] == 0)
                break;
            std::swap(p[i], p[i + 1]);
        }
    }
    return rc;
}

std::int32_t _DrvRetrieveBinVardataItem(VardataHandle *vd, std::uint32_t reference, void *buffer)
{
    if (!vd)
        return DBERR_NULL_PTR_PARAM;
    if (!buffer || reference == 0)
        return 0;
    Run run;
    std::int32_t rc = usedRun(vd, reference, run);
    if (rc)
        return rc;
    auto *p = static_cast<std::uint8_t *>(buffer);
    // The length goes in front in the machine's own order, so the buffer needs 4 bytes more than
    // the item.
    putU32(p, run.second);
    return readItem(vd, run, p + 4);
}

} // extern "C"
