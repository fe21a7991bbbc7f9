// Allocation of inodes and clusters from a volume's bitmaps.
#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <bit>

namespace qfs {

// Finds a clear bit in [0, bits), sets it and returns its number in found. The first pass scans
// from `from` to the end, the second wraps round to what lies before it; QFS_ENOSPC means both
// found every bit set.
int Volume::takeBit(uint64_t mapStart, uint32_t bits, uint32_t from, uint32_t &found)
{
    if (from >= bits)
        from = 0;
    const uint32_t perBlock = blockSize * 8;
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t lo = pass == 0 ? from : 0, hi = pass == 0 ? bits : from;
        uint32_t bit = lo;
        while (bit < hi) {
            uint32_t blk = bit / perBlock;
            Buffer *b;
            if (int rc = getBuffer(mapStart + blk, Fill::Read, b))
                return rc;
            // Capped at hi as well as at the block's end, so padding bits past the map's last
            // valid one are never handed out.
            uint32_t blockEnd = std::min<uint64_t>(hi, uint64_t(blk + 1) * perBlock);
            while (bit < blockEnd) {
                // The map is read in 16-bit words: bit 35 lies in the word at byte 4, as its bit
                // 3.
                uint32_t off = (bit % perBlock) / 16 * 2;
                uint16_t w = get16(b->data.get() + off);
                if (w != 0xFFFF) {
                    for (uint32_t i = bit % 16; i < 16; ++i) {
                        uint32_t n = bit - bit % 16 + i;
                        if (n >= blockEnd)
                            break;
                        if (!(w & (1u << i))) {
                            put16(b->data.get() + off, uint16_t(w | (1u << i)));
                            markChanged(b, off, off + 2);
                            found = n;
                            return release(b, true);
                        }
                    }
                }
                // On to the next word boundary: a scan begun at bit 35 goes on at 48.
                bit = (bit / 16 + 1) * 16;
            }
            if (int rc = release(b, true))
                return rc;
        }
    }
    return QFS_ENOSPC;
}

int Volume::clearBit(uint64_t mapStart, uint32_t bit)
{
    const uint32_t perBlock = blockSize * 8;
    Buffer *b;
    if (int rc = getBuffer(mapStart + bit / perBlock, Fill::Read, b))
        return rc;
    uint32_t off = (bit % perBlock) / 16 * 2;
    uint16_t w = get16(b->data.get() + off);
    put16(b->data.get() + off, uint16_t(w & ~(1u << (bit % 16))));
    markChanged(b, off, off + 2);
    return release(b, true);
}

int Volume::allocInode(uint32_t &number)
{
    if (readOnly)
        return QFS_EROFS;
    for (int tries = 0; tries < 2; ++tries) {
        uint32_t n;
        int rc = takeBit(2, sb.inodeCount, inodeHint, n);
        if (rc == QFS_ENOSPC)
            return QFS_ENFILE;
        if (rc)
            return rc;
        // The bit stays set, so the second try must find another number.
        if (n == 0)
            continue;   // a cleared bit 0 is taken back and never handed out
        inodeHint = n;
        number = n;
        return 0;
    }
    return QFS_ENFILE;
}

int Volume::freeInode(uint32_t number)
{
    if (number == 0 || number >= sb.inodeCount)
        return QFS_EIO;
    if (int rc = clearBit(2, number))
        return rc;
    // The next search starts at the freed number and so reuses it first.
    if (number < inodeHint)
        inodeHint = number;
    return 0;
}

int Volume::allocCluster(uint32_t goal, uint32_t &cluster)
{
    if (readOnly)
        return QFS_EROFS;
    const uint32_t fdc = sb.firstDataCluster;
    // Bit k stands for cluster fdc + k - 1 and bit 0 for none, hence the extra bit. With fdc 10
    // and 100 clusters there are 91 bits, and bits 1 to 90 mean clusters 10 to 99.
    const uint32_t bits = sb.clusterCount - fdc + 1;
    if (!validCluster(goal))
        goal = fdc;
    // A goal equal to the first data cluster counts as no preference, and the search then starts
    // at clusterHint.
    bool fromHint = goal == fdc;
    uint32_t start = fromHint ? clusterHint : goal - fdc + 1;
    uint32_t k = 0;
    for (int tries = 0; tries < 2; ++tries) {
        if (int rc = takeBit(clusterBitmapStart, bits, start, k))
            return rc;
        if (k != 0)
            break;
    }
    if (k == 0)
        return QFS_ENOSPC;
    // A search near a goal leaves the hint alone, so free clusters lower down are still found
    // later.
    if (fromHint)
        clusterHint = k;
    uint32_t c = fdc + k - 1;
    uint64_t end = base + (uint64_t(c + 1) << sb.clusterShift) * blockSize;
    // The host file must reach the cluster's end before it is handed out; if it cannot grow, the
    // bit is given back.
    if (end > hostEnd && growHost(end, clusterBytes())) {
        clearBit(clusterBitmapStart, k);
        if (k < clusterHint)
            clusterHint = k;
        return QFS_ENOSPC;
    }
    cluster = c;
    return 0;
}

int Volume::freeCluster(uint32_t cluster)
{
    if (!validCluster(cluster))
        return QFS_EIO;
    uint32_t k = cluster - sb.firstDataCluster + 1;
    if (int rc = clearBit(clusterBitmapStart, k))
        return rc;
    if (k < clusterHint)
        clusterHint = k;
    // A freed cluster's blocks are read by no one: their buffers go first,
    // and their memory back, so the cache does not grow for them.
    const uint64_t first = uint64_t(cluster) << sb.clusterShift;
    // With clusterShift 3, cluster 5 covers blocks 40 to 47. Blocks not cached are skipped, and
    // forget leaves buffers that are in use or changed.
    for (uint64_t n = first; n < first + (uint64_t(1) << sb.clusterShift); ++n)
        forget(findCached(n));
    return 0;
}

} // namespace qfs
