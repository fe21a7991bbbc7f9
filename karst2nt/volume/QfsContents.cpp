// A file's contents on a volume: reads, writes and zeroed ranges through the cache.
#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <cerrno>

namespace qfs {

namespace {

// Marks the blocks a transfer of the file brings in (Volume::heapBlocks).
class BlocksOf {
public:
    BlocksOf(Volume &v, const InodeSlot &s) : v_(v), was_(v.heapBlocks) { v.heapBlocks = s.selfCached; }
    // The old value is put back rather than cleared, so transfers can nest: zeroRange sets its own
    // mark inside rawWrite, and rawWrite's mark is there again on whichever return path zeroRange
    // takes.
    ~BlocksOf() { v_.heapBlocks = was_; }
    BlocksOf(const BlocksOf &) = delete;
    BlocksOf &operator=(const BlocksOf &) = delete;
private:
    Volume &v_;
    bool was_;
};

} // namespace

int Volume::rawRead(InodeSlot &s, uint32_t pos, uint8_t *dst, uint32_t count, bool meta, uint32_t &done,
                    int aheadHint)
{
    // done counts the bytes already copied even when an error is returned, since fileIo moves the
    // file position by it. A read at or past the end succeeds with 0.
    done = 0;
    if (pos >= s.d.size)
        return 0;
    const BlocksOf blocksOf(*this, s);
    // pos is below the size here, so the subtraction cannot wrap. With a size of 1000, a read of
    // 512 at 900 becomes a read of 100.
    count = std::min<uint32_t>(count, s.d.size - pos);
    while (done < count) {
        uint32_t p = pos + done;
        uint32_t fb = p / blockSize, off = p % blockSize;
        uint32_t piece = std::min(blockSize - off, count - done);
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, false, blk, fresh))
            return rc;
        // Block number 0 is a hole in the file: it reads as zeros and touches no buffer.
        if (!blk) {
            std::memset(dst + done, 0, piece);
        } else {
            if (!meta && around(s, blk)) {
                // the file's opener keeps its own copy of what it reads
                if (int rc = readBytes(blk, off, dst + done, piece))
                    return rc;
                done += piece;
                continue;
            }
            Buffer *hit = findCached(blk);
            if (!meta && !hit && aheadHint <= 1 && readsAround(blk, piece)) {
                if (int rc = readBytes(blk, off, dst + done, piece))
                    return rc;
                done += piece;
                continue;
            }
            if (aheadHint && cacheMode != QFS_CACHE_SINGLE && !hit) {
                // Blocks the rest of the request touches, counted from the start of this block.
                // With 512-byte blocks, off 100 and 1000 bytes left: (1000 + 100 + 511) / 512 = 3.
                uint32_t left = (count - done + off + blockSize - 1) / blockSize;
                int k = int(std::min<uint32_t>(left, uint32_t(batch)));
                // The hint may lift the count above batch; the file's end and the contiguous run
                // below still limit it.
                if (aheadHint > k)
                    k = aheadHint;
                uint32_t toEnd = (s.d.size - (p - off) + blockSize - 1) / blockSize;
                k = int(std::min<uint32_t>(uint32_t(k), toEnd));
                // stays within the run of blocks the file maps contiguously:
                // the blocks behind it belong to other files
                int run = 1;
                // A hole ends the run too, because its number 0 is not the successor of blk.
                for (uint64_t next; run < k; ++run) {
                    bool nextFresh;
                    if (bmap(s, fb + uint32_t(run), false, next, nextFresh) || next != blk + uint64_t(run))
                        break;
                }
                readAhead(blk, run);
                // The lookup above missed, and readAhead may have brought the block in since, so
                // the cache is asked again.
                hit = findCached(blk);
            }
            // A block served by readCached takes no release here. One from getBufferAt is held and
            // must be released after the copy.
            Buffer *b = blk < totalBlocks ? readCached(hit, meta) : nullptr;
            if (b) {
                std::memcpy(dst + done, b->data.get() + off, piece);
            } else {
                if (int rc = getBufferAt(blk, Fill::Read, hit, b))
                    return rc;
                std::memcpy(dst + done, b->data.get() + off, piece);
                if (int rc = release(b, meta))
                    return rc;
            }
            if (!meta)
                passOn(s, b);
        }
        done += piece;
    }
    return 0;
}

int Volume::zeroRange(InodeSlot &s, uint64_t from, uint64_t to, bool meta)
{
    const BlocksOf blocksOf(*this, s);
    uint64_t cb = clusterBytes();
    // Only the cluster that holds `from` is zeroed, later ones are left alone. With clusters of
    // 4096, from 5000 and to 20000, the end is (1 + 1) * 4096 = 8192.
    uint64_t end = std::min<uint64_t>(to, (from / cb + 1) * cb);
    while (from < end) {
        uint32_t fb = uint32_t(from / blockSize), off = uint32_t(from % blockSize);
        uint32_t piece = uint32_t(std::min<uint64_t>(blockSize - off, end - from));
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, false, blk, fresh))
            return rc;
        if (blk) {
            Buffer *b;
            // A block zeroed whole needs no old contents; a partly zeroed one is read first to
            // keep the bytes around the range.
            if (int rc = getBuffer(blk, piece == blockSize ? Fill::Zero : Fill::Read, b))
                return rc;
            std::memset(b->data.get() + off, 0, piece);
            markChanged(b, off, off + piece);
            if (int rc = release(b, meta))
                return rc;
        }
        from += piece;
    }
    return 0;
}

int Volume::rawWrite(InodeSlot &s, uint32_t pos, const uint8_t *src, uint32_t count, bool meta,
                     uint32_t &done)
{
    done = 0;
    if (readOnly)
        return QFS_EROFS;
    const BlocksOf blocksOf(*this, s);
    if (pos > s.d.size) {
        // bytes between the old end and the write read as zeros, even where
        // an earlier shrink left old data in the kept cluster
        if (int rc = zeroRange(s, s.d.size, pos, meta))
            return rc;
    }
    const uint32_t shift = sb.clusterShift;
    while (done < count) {
        uint32_t p = pos + done;
        uint32_t fb = p / blockSize, off = p % blockSize;
        uint32_t piece = std::min(blockSize - off, count - done);
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, true, blk, fresh))
            return rc;
        // bmap was asked to allocate, so a success that still yields block 0 means there was no
        // room.
        if (!blk)
            return QFS_ENOSPC;
        uint64_t blockStart = uint64_t(fb) * blockSize;
        // A fresh block comes with its whole cluster, whose other blocks still hold old data that
        // would show up as file contents. When the cluster starts exactly at the file's end they
        // lie past the end, and later writes there count as new blocks.
        if (fresh && shift > 0) {
            // With a shift of 2, file block 6 at block 102 has index 6 & 3 = 2 in its cluster: the
            // cluster starts at 100, and 100, 101 and 103 are zeroed.
            uint64_t firstBlk = blk - (fb & ((1u << shift) - 1));
            bool atEnd = blockStart == s.d.size && (fb & ((1u << shift) - 1)) == 0;
            if (!atEnd) {
                for (uint64_t k = 0; k < (1u << shift); ++k) {
                    if (firstBlk + k == blk)
                        continue;
                    Buffer *z;
                    if (int rc = getBuffer(firstBlk + k, Fill::Zero, z))
                        return rc;
                    if (int rc = release(z, meta))
                        return rc;
                }
            }
        }
        // A block that starts at or past the end holds nothing worth reading even when its cluster
        // was allocated earlier, so it is filled out with zeros instead of read.
        const bool newBlock = fresh || blockStart >= s.d.size;
        // a logged mount's changes wait in the cache for the log
        if (!meta && !wal && (!newBlock || !scrambled) && around(s, blk)) {
            // the file's opener keeps its own copy: straight to the host
            // file, a new block with its zeros as the cache would have sent it
            if (int rc = newBlock ? writeZeroedBlock(blk, off, src + done, piece)
                                  : writeBytes(blk, off, src + done, piece))
                return rc;
            done += piece;
            if (pos + done > s.d.size) {
                s.d.size = pos + done;
                s.changed = true;
            }
            continue;
        }
        Buffer *b;
        // Only a partial write into an old block has to read it first. In the other two cases each
        // byte of the block is replaced.
        if (piece == blockSize) {
            if (int rc = getBuffer(blk, Fill::Overwrite, b))
                return rc;
            std::memcpy(b->data.get(), src + done, piece);
            markChanged(b, 0, blockSize);
        } else if (newBlock) {
            if (int rc = getBuffer(blk, Fill::Overwrite, b))
                return rc;
            std::memset(b->data.get(), 0, blockSize);
            std::memcpy(b->data.get() + off, src + done, piece);
            markChanged(b, 0, blockSize);
        } else {
            if (int rc = getBuffer(blk, Fill::Read, b))
                return rc;
            storeBytes(b, off, src + done, piece);
        }
        done += piece;
        // The size follows each piece, so a write that fails midway leaves a size covering what
        // was stored. A rewrite inside the file does not mark the inode changed here.
        if (pos + done > s.d.size) {
            s.d.size = pos + done;
            s.changed = true;
        }
        if (int rc = release(b, meta, s.unordered))
            return rc;
        if (!meta)
            passOn(s, b);
    }
    return 0;
}

} // namespace qfs
