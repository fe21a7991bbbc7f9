// Mounts arbitrary bytes as a container and walks every file in it: reads
// each one whole, then writes, shrinks and removes, so damaged metadata is
// met on every path.
#include "karst2nt/volume/QfsVolume.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzScratch.h"

namespace {

// Each input is mounted in two modes in turn. In each, walk visits the tree, a file is created,
// renamed and removed, and the volume is unmounted and mounted again for a second walk. The input
// is not written again between the modes, so the second starts from whatever the first left in the
// file. The budget goes by reference, so one count covers a walk through all its directories.
std::u16string toU16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// dir must end in a slash, because paths are made by plain joining: "/" and "a" give "/a", passed
// on as "/a/". Directories that loop back on themselves end at the depth limit or with the budget.
void walk(QfsVolume *vol, const std::u16string &dir, int depth, int &budget)
{
    if (depth > 6 || budget <= 0)
        return;
    QfsFindData d{};
    QfsFind *h = qfs_findfirstW(vol, (dir + u"*.*").c_str(), &d);
    if (h == QFS_BAD_FIND)
        return;
    do {
        // The count drops before the test, so a budget of 200 lets 199 entries through, "." and
        // ".." included.
        if (--budget <= 0)
            break;
        std::u16string name(d.name);
        if (name == u"." || name == u"..")
            continue;
        std::u16string path = dir + name;
        if ((d.mode & 0xF000) == 0x4000) {
            walk(vol, path + u"/", depth + 1, budget);
            continue;
        }
        QfsFile *f = qfs_openW(vol, path.c_str(), QFS_O_RDWR, 0);
        if (f == QFS_BAD_FILE)
            f = qfs_openW(vol, path.c_str(), QFS_O_RDONLY, 0);
        if (f == QFS_BAD_FILE)
            continue;
        std::vector<uint8_t> buf(65536);
        // At most 64 reads of 65536 bytes, 4 MB in all, whatever length the file claims.
        for (int i = 0; i < 64 && qfs_read(f, buf.data(), uint32_t(buf.size())) > 0; ++i) {
        }
        qfs_lseek(f, 100, QFS_SEEK_SET);
        qfs_write(f, "fuzz", 4);
        // The positioned transfers the driver's own layers use: inside,
        // across a block's end, past the file's end, and at the 4 GB edge.
        const int32_t length = qfs_filelength(f);
        for (int32_t at : {0, 16380, length > 0 ? length - 1 : 0, length + 20000, 0x7FFFFFF0}) {
            qfs_readAt(f, at, buf.data(), 9000);
            qfs_writeAt(f, at, buf.data(), 9000);
        }
        qfs_chsize(f, 10);
        qfs_close(f);
        QfsStat st;
        qfs_statW(vol, path.c_str(), &st);
    } while (qfs_findnextW(h, &d) == 0);
    qfs_findclose(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string file = [] {
        char tmpl[] = "/tmp/fuzz_volume_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        // Static because the exit handler captures nothing; built before the handler is
        // registered, it is destroyed only after the handler has run.
        static std::string name(tmpl);
        std::atexit([] { unlink(name.c_str()); });
        return name;
    }();
    if (!fuzzscratch::writeInput(file, data, size))
        return 0;
    const std::u16string path = toU16(file);
    for (int mode : {QFS_MOUNT_MEMORY | QFS_CACHE_LAZY, 0}) {
        QfsVolume *vol = nullptr;
        // The mode is skipped only when the mount fails with both -1 and 0.
        if (qfs_mountW(path.c_str(), nullptr, -1, mode, 8, &vol) != 0 &&
            qfs_mountW(path.c_str(), nullptr, 0, mode, 8, &vol) != 0)
            continue;
        int budget = 200;
        walk(vol, u"/", 0, budget);
        QfsFile *n = qfs_creatW(vol, u"/new.qtb", 6);
        if (n != QFS_BAD_FILE) {
            std::vector<uint8_t> big(40000, 0x5a);
            qfs_write(n, big.data(), uint32_t(big.size()));
            qfs_close(n);
        }
        qfs_renameW(vol, u"/new.qtb", u"/renamed");
        qfs_removeW(vol, u"/renamed");
        qfs_umount(vol);
        // What the writes left must mount and read again.
        if (qfs_mountW(path.c_str(), nullptr, -1, mode, 8, &vol) == 0 ||
            qfs_mountW(path.c_str(), nullptr, 0, mode, 8, &vol) == 0) {
            int again = 100;
            walk(vol, u"/", 0, again);
            qfs_umount(vol);
        }
    }
    return 0;
}
