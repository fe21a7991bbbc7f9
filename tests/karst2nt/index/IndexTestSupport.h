#pragma once
// Shared helpers of the index tests: a mounted container in a fresh folder,
// memory paged files, and key building.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karst2nt/index/BTree.h"
#include "karst2nt/volume/qfs.h"

namespace karst2nt::test {

inline std::u16string U(const std::string &s)
{
    return std::u16string(s.begin(), s.end());
}

// A container volume mounted for the length of one test.
class Container {
public:
    Container()
    {
        host_ = U(dir_.file("test.qfs"));
        EXPECT_EQ(qfs_mkfsW(host_.c_str(), u"", 8, 1, 65536, 200, 0), 0);
        EXPECT_EQ(qfs_mountW(host_.c_str(), u"", 0, 0, 64, &volume_), 0);
    }
    ~Container()
    {
        if (volume_)
            qfs_umount(volume_);
    }
    QfsVolume *volume() const { return volume_; }
    const TempDir &dir() const { return dir_; }

    // The whole content of a file in the container.
    std::vector<uint8_t> read(const char16_t *path) const
    {
        std::vector<uint8_t> bytes;
        QfsFile *f = qfs_openW(volume_, path, QFS_O_RDONLY, 6);
        if (!f || f == QFS_BAD_FILE)
            return bytes;
        bytes.resize(size_t(qfs_filelength(f)));
        if (!bytes.empty())
            qfs_read(f, bytes.data(), uint32_t(bytes.size()));
        qfs_close(f);
        return bytes;
    }
    void write(const char16_t *path, const std::vector<uint8_t> &bytes) const
    {
        QfsFile *f = qfs_openW(volume_, path, QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, 6);
        ASSERT_TRUE(f && f != QFS_BAD_FILE);
        ASSERT_EQ(qfs_write(f, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
        qfs_close(f);
    }

private:
    TempDir dir_;
    std::u16string host_;
    QfsVolume *volume_ = nullptr;
};

// A memory paged file path, discarded at the end of the test.
class MemoryPath {
public:
    explicit MemoryPath(const char16_t *path = u"//memory/test.qdx") : path_(path) {}
    ~MemoryPath() { PagedDiscardMemory(path_.c_str()); }
    const char16_t *c_str() const { return path_.c_str(); }

private:
    std::u16string path_;
};

inline uint32_t Word(const std::vector<uint8_t> &bytes, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

inline void PutWord(std::vector<uint8_t> &bytes, size_t offset, uint32_t v)
{
    std::memcpy(bytes.data() + offset, &v, 4);
}

// Text of a key item, blank-padded to its width.
inline void PutText(uint8_t *key, int32_t offset, int32_t length, const std::u16string &text)
{
    for (int32_t i = 0; i < length; ++i) {
        char16_t c = i < int32_t(text.size()) ? text[size_t(i)] : u' ';
        std::memcpy(key + offset + 2 * i, &c, 2);
    }
}

template <typename T> void PutValue(uint8_t *key, int32_t offset, T v)
{
    std::memcpy(key + offset, &v, sizeof v);
}

} // namespace karst2nt::test
