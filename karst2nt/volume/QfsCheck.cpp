// The mount's check of a container's structure. A power cut lets the disk
// keep any subset of the blocks written since the last sync, so inodes,
// directory entries and the two bitmaps may disagree. The names reached
// from the root decide what lives; the rest is derived from them: an inode
// no live name reaches is freed, an entry naming a freed inode goes, link
// counts follow the names and both bitmaps are rebuilt from the live
// inodes. A cluster that two live files claim cannot be mended (either
// file's next write would overwrite the other's data): the mount is refused.
// Pointers outside the data area are left alone: the file operations refuse
// them with EIO and never write through them.
#include "karst2nt/volume/QfsVolume.h"

#include <cstdio>
#include <unistd.h>

#include "records/KarstWriteHook.h"

namespace qfs {

namespace {

thread_local std::string lastDamage;

struct Checker {
    Volume &v;
    std::vector<Inode> inodes;          // by number; [0] unused
    std::vector<uint16_t> names;        // live names per inode
    std::vector<uint8_t> live;
    std::vector<uint32_t> owner;        // per cluster-bitmap bit: the inode that holds it
    struct DeadEntry { uint64_t block; uint32_t offset; };
    std::vector<DeadEntry> deadEntries;
    std::string damage;
    int repairs = 0;
    // A block of the tree could not be read (a container cut short): the
    // names it holds are unknown, so nothing is freed or recounted.
    bool unreadable = false;

    explicit Checker(Volume &vol) : v(vol) {}

    int readInodes()
    {
        const uint32_t count = v.sb.inodeCount;
        inodes.assign(count, Inode{});
        names.assign(count, 0);
        live.assign(count, 0);
        for (uint32_t n = 1; n < count;) {
            const uint64_t block = v.inodeTableStart + (n - 1) / v.inodesPerBlock;
            Buffer *b;
            if (int rc = v.getBuffer(block, Fill::Read, b))
                return rc;
            for (uint32_t k = (n - 1) % v.inodesPerBlock; k < v.inodesPerBlock && n < count; ++k, ++n) {
                decodeInode(v, b->data.get() + k * 64, inodes[n]);
            }
            if (int rc = v.release(b, true))
                return rc;
        }
        return 0;
    }

    // The pointers of an indirect cluster's first block, up to its last
    // one that is not 0 (a file fills them from the first).
    int pointersOf(uint32_t cluster, std::vector<uint32_t> &out)
    {
        Buffer *b;
        out.clear();
        if (int rc = v.getBuffer(uint64_t(cluster) << v.sb.clusterShift, Fill::Read, b)) {
            if (rc != QFS_EIO && rc != QFS_ENOSPC)
                return rc;
            unreadable = true;
            return 0;
        }
        static const uint8_t zeros[256] = {};
        const uint8_t *data = b->data.get();
        size_t end = v.pointersPerBlock * 4;
        while (end >= sizeof zeros && std::memcmp(data + end - sizeof zeros, zeros, sizeof zeros) == 0)
            end -= sizeof zeros;
        out.resize(end / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = v.get32(data + 4 * i);
        return v.release(b, true);
    }

    // fn(file cluster index, cluster) for each data cluster, and
    // fn(UINT64_MAX, cluster) for each indirect one; pointers outside the
    // data area are passed over.
    template <class Fn>
    int forEachCluster(const Inode &d, Fn fn)
    {
        const uint64_t n = v.pointersPerBlock;
        for (int i = 0; i < kDirectCount; ++i)
            if (v.validCluster(d.direct[i]))
                if (int rc = fn(uint64_t(i), d.direct[i]))
                    return rc;
        std::vector<uint32_t> single, dbl;
        auto viaSingle = [&](uint32_t ind, uint64_t first) -> int {
            if (int rc = fn(UINT64_MAX, ind))
                return rc;
            if (int rc = pointersOf(ind, single))
                return rc;
            for (uint64_t i = 0; i < single.size(); ++i)
                if (v.validCluster(single[i]))
                    if (int rc = fn(first + i, single[i]))
                        return rc;
            return 0;
        };
        if (v.validCluster(d.single))
            if (int rc = viaSingle(d.single, kDirectCount))
                return rc;
        if (v.validCluster(d.dbl)) {
            if (int rc = fn(UINT64_MAX, d.dbl))
                return rc;
            if (int rc = pointersOf(d.dbl, dbl))
                return rc;
            for (uint64_t t = 0; t < dbl.size(); ++t)
                if (v.validCluster(dbl[t]))
                    if (int rc = viaSingle(dbl[t], kDirectCount + n + t * n))
                        return rc;
        }
        return 0;
    }

    bool isDirectory(uint32_t n) const { return (inodes[n].mode & kTypeMask) == kTypeDir; }

    // The names of the tree below the root: each directory's mapped blocks,
    // entries within its size; "." and ".." are the tree's own links.
    int walkTree()
    {
        std::vector<uint32_t> queue{1};
        live[1] = 1;
        const uint32_t perBlock = v.blockSize / kEntrySize;
        for (size_t at = 0; at < queue.size(); ++at) {
            const uint32_t dir = queue[at];
            const Inode &d = inodes[dir];
            const uint64_t entries = d.size / kEntrySize;
            std::vector<std::pair<uint64_t, uint64_t>> blocks;   // file block, volume block
            int rc = forEachCluster(d, [&](uint64_t q, uint32_t c) {
                if (q == UINT64_MAX)
                    return 0;
                for (uint64_t r = 0; r < (uint64_t(1) << v.sb.clusterShift); ++r) {
                    const uint64_t fb = (q << v.sb.clusterShift) + r;
                    if (fb * perBlock < entries)
                        blocks.emplace_back(fb, (uint64_t(c) << v.sb.clusterShift) + r);
                }
                return 0;
            });
            if (rc)
                return rc;
            for (auto [fb, block] : blocks) {
                Buffer *b;
                if (int rc2 = v.getBuffer(block, Fill::Read, b)) {
                    if (rc2 != QFS_EIO && rc2 != QFS_ENOSPC)
                        return rc2;
                    unreadable = true;
                    continue;
                }
                const uint64_t inBlock = std::min<uint64_t>(perBlock, entries - fb * perBlock);
                std::vector<uint32_t> found;
                for (uint64_t k = 0; k < inBlock; ++k) {
                    const uint8_t *p = b->data.get() + k * kEntrySize;
                    const uint32_t n = v.get32(p);
                    if (n == 0 || n >= v.sb.inodeCount)
                        continue;   // free, or refused by lookups with EIO
                    const char16_t c0 = char16_t(v.get16(p + 4)), c1 = char16_t(v.get16(p + 6)),
                                   c2 = char16_t(v.get16(p + 8));
                    if (c0 == u'.' && (c1 == 0 || (c1 == u'.' && c2 == 0)))
                        continue;
                    if (inodes[n].mode == 0) {
                        // made or freed by a write whose inode never landed
                        deadEntries.push_back({block, uint32_t(k * kEntrySize)});
                        continue;
                    }
                    if (names[n] < UINT16_MAX)
                        ++names[n];
                    if (!live[n]) {
                        live[n] = 1;
                        if (isDirectory(n))
                            found.push_back(n);
                    }
                }
                if (int rc2 = v.release(b, true))
                    return rc2;
                queue.insert(queue.end(), found.begin(), found.end());
            }
        }
        return 0;
    }

    int claimClusters()
    {
        owner.assign(size_t(v.sb.clusterCount - v.sb.firstDataCluster) + 1, 0);
        for (uint32_t n = 1; n < v.sb.inodeCount; ++n) {
            if (!live[n])
                continue;
            int rc = forEachCluster(inodes[n], [&](uint64_t, uint32_t c) {
                uint32_t &o = owner[c - v.sb.firstDataCluster + 1];
                if (o) {
                    char text[160];
                    std::snprintf(text, sizeof text, "cluster %u belongs to inode %u and to inode %u", c, o, n);
                    damage = text;
                    return int(QFS_E_DAMAGED);
                }
                o = n;
                return 0;
            });
            if (rc)
                return rc;
        }
        return 0;
    }

    int writeInode(uint32_t n, const Inode &d)
    {
        InodeSlot s;
        if (int rc = v.readInode(n, s.d))
            return rc;
        s.d.mode = d.mode;
        s.d.links = d.links;
        if (d.mode == 0) {
            s.d = Inode{};
        }
        s.number = n;
        ++repairs;
        return v.writeInode(s);
    }

    // A bitmap's words as they should be: bit 0 and the bits held set,
    // bits past the last one that counts clear.
    template <class Held>
    std::vector<uint16_t> wantedWords(int16_t blocks, uint32_t counted, Held held) const
    {
        std::vector<uint16_t> words(size_t(blocks) * v.blockSize / 2, 0);
        words[0] = 1;
        for (uint32_t bit = 1; bit < counted && bit / 16 < words.size(); ++bit)
            if (held(bit))
                words[bit / 16] = uint16_t(words[bit / 16] | 1u << (bit % 16));
        return words;
    }

    // Makes a bitmap's words what want says: setting only sets bits,
    // clearing only clears them.
    int rebuildBitmap(uint64_t mapStart, const std::vector<uint16_t> &want, bool setting)
    {
        const size_t perBlock = v.blockSize / 2;
        for (size_t first = 0; first < want.size(); first += perBlock) {
            Buffer *b;
            if (int rc = v.getBuffer(mapStart + first / perBlock, Fill::Read, b))
                return rc;
            // the usual case: the block is as it should be
            const bool agrees = !v.swap && std::memcmp(b->data.get(), &want[first], v.blockSize) == 0;
            for (size_t w = 0; w < perBlock && !agrees; ++w) {
                uint8_t *p = b->data.get() + 2 * w;
                const uint16_t old = v.get16(p);
                const uint16_t now = setting ? uint16_t(old | want[first + w]) : uint16_t(old & want[first + w]);
                if (now != old) {
                    v.put16(p, now);
                    v.markChanged(b, uint32_t(2 * w), uint32_t(2 * w + 2));
                    ++repairs;
                }
            }
            if (int rc = v.release(b, true))
                return rc;
        }
        return 0;
    }

    // Each step leaves a state this check mends again, should it be cut:
    // what must be marked is marked first, what goes is freed last.
    int mend()
    {
        const uint32_t count = v.sb.inodeCount;
        const std::vector<uint16_t> inodeWords =
            wantedWords(v.sb.inodeBitmapBlocks, count, [&](uint32_t bit) { return live[bit] != 0; });
        const std::vector<uint16_t> clusterWords =
            wantedWords(v.sb.clusterBitmapBlocks, v.sb.clusterCount - v.sb.firstDataCluster + 1,
                        [&](uint32_t bit) { return owner[bit] != 0; });
        for (uint32_t n = 2; n < count && !unreadable; ++n) {
            if (!live[n])
                continue;
            Inode d = inodes[n];
            if (isDirectory(n)) {
                if (d.links != 0)
                    continue;
                d.links = 2;
            } else if (d.links != names[n]) {
                d.links = names[n];
            } else {
                continue;
            }
            if (int rc = writeInode(n, d))
                return rc;
        }
        if (int rc = rebuildBitmap(2, inodeWords, true))
            return rc;
        if (int rc = rebuildBitmap(v.clusterBitmapStart, clusterWords, true))
            return rc;
        if (unreadable)
            return 0;
        for (const DeadEntry &e : deadEntries) {
            Buffer *b;
            if (int rc = v.getBuffer(e.block, Fill::Read, b))
                return rc;
            uint8_t *p = b->data.get() + e.offset;
            std::memcpy(p + 120, p, 4);
            std::memset(p, 0, 4);
            v.markChanged(b, e.offset, e.offset + kEntrySize);
            ++repairs;
            if (int rc = v.release(b, true))
                return rc;
        }
        for (uint32_t n = 2; n < count; ++n)
            if (!live[n] && inodes[n].mode != 0)
                if (int rc = writeInode(n, Inode{}))
                    return rc;
        if (int rc = rebuildBitmap(2, inodeWords, false))
            return rc;
        return rebuildBitmap(v.clusterBitmapStart, clusterWords, false);
    }
};

} // namespace

int checkVolume(Volume &v)
{
    lastDamage.clear();
    Checker c(v);
    int rc = c.readInodes();
    if (!rc)
        rc = c.walkTree();
    if (!rc)
        rc = c.claimClusters();
    if (rc) {
        lastDamage = c.damage.empty() ? "its metadata cannot be read" : c.damage;
        return QFS_E_DAMAGED;
    }
    // A read-only mount changes nothing: what it reads is what the names lead to.
    if (v.readOnly)
        return 0;
    if (int mrc = c.mend()) {
        lastDamage = "it could not be mended";
        return mrc == QFS_ENOMEM ? mrc : QFS_E_DAMAGED;
    }
    if (c.repairs && !v.memory) {
        // the mended structure is the base every later write builds on
        if (int frc = v.flushChanged())
            return frc;
        if (hostDataSync(v.fd) != 0)
            return QFS_EIO;
        karstx::writehook::afterFileSync(v.fd);
    }
    return 0;
}

const std::string &lastMountDamage() { return lastDamage; }

} // namespace qfs

extern "C" int32_t qfs_damage(char16_t *text, int32_t size)
{
    const std::string &d = qfs::lastDamage;
    if (!text || size <= 0)
        return int32_t(d.size());
    const size_t n = std::min(d.size(), size_t(size - 1));
    for (size_t i = 0; i < n; ++i)
        text[i] = char16_t(uint8_t(d[i]));
    text[n] = 0;
    return int32_t(n);
}
