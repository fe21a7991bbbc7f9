/*
 * Gives volume tests a container file in a temporary folder and ways to look at it from both
 * sides. A test formats it with make(), attaches it with mount(), works through open(), putFile()
 * and getFile(), and detaches it with unmount(). These share vol, which is null while nothing is
 * mounted. readHost() and writeHost() go past the volume to the raw container bytes, which le16()
 * and le32() decode.
 */
#pragma once
// A container in a fresh folder, and small helpers for the tests.
#include "karst2nt/volume/qfs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

// Widens char by char without decoding, so it suits ASCII names only.
inline std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// A file that cannot be opened reads as empty, with no failure noted.
inline std::vector<uint8_t> readHost(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeHost(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint16_t le16(const std::vector<uint8_t> &b, size_t off) { return uint16_t(b[off] | b[off + 1] << 8); }
inline uint32_t le32(const std::vector<uint8_t> &b, size_t off)
{
    // Each byte is widened first; as a promoted int, a high byte shifted by 24 could reach the
    // sign bit.
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

// A file's whole contents on a mounted volume (empty, with a failure noted,
// when it does not open).
inline std::vector<uint8_t> readWhole(QfsVolume *v, const std::string &name)
{
    QfsFile *f = qfs_openW(v, u16(name).c_str(), QFS_O_RDONLY, 6);
    EXPECT_NE(f, QFS_BAD_FILE) << qfs_geterrno(v);
    // EXPECT does not leave the function, so the bad handle must be stopped here.
    if (f == QFS_BAD_FILE)
        return {};
    std::vector<uint8_t> out(size_t(qfs_filelength(f)));
    if (!out.empty()) {
        EXPECT_EQ(qfs_read(f, out.data(), uint32_t(out.size())), int32_t(out.size()));
    }
    EXPECT_EQ(qfs_close(f), 0);
    return out;
}

class VolumeTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, and path from host, so the order of these members matters.
    std::string host = dir.file("vol.pjd");
    std::u16string path = u16(host);
    QfsVolume *vol = nullptr;

    // a plain volume: block-size code, cluster code, blocks, files
    void make(int bsCode = 8, int clCode = 1, int blocks = 8192, int files = 1000, int flags = 0)
    {
        // With this flag the host file has to exist, empty, before formatting.
        if (flags & QFS_MKFS_STAGGER)
            writeHost(host, {});
        ASSERT_EQ(qfs_mkfsW(path.c_str(), nullptr, bsCode, clCode, blocks, files, flags), 0);
    }
    void mount(int mode = 0, int buffers = 64, int offset = 0)
    {
        ASSERT_EQ(qfs_mountW(path.c_str(), nullptr, offset, mode, buffers, &vol), 0);
        ASSERT_NE(vol, nullptr);
    }
    void unmount()
    {
        if (vol) {
            EXPECT_EQ(qfs_umount(vol), 0);
        }
        // Cleared so that TearDown does not unmount the volume a second time.
        vol = nullptr;
    }
    void TearDown() override
    {
        if (vol)
            qfs_umount(vol);
    }

    QfsFile *open(const std::string &name, int flags, int mode = 6)
    {
        return qfs_openW(vol, u16(name).c_str(), flags, mode);
    }
    // Empty data still creates the file.
    void putFile(const std::string &name, const std::vector<uint8_t> &data)
    {
        QfsFile *f = qfs_creatW(vol, u16(name).c_str(), 6);
        ASSERT_NE(f, QFS_BAD_FILE) << qfs_geterrno(vol);
        if (!data.empty()) {
            ASSERT_EQ(qfs_write(f, data.data(), uint32_t(data.size())), int32_t(data.size()));
        }
        ASSERT_EQ(qfs_close(f), 0);
    }
    std::vector<uint8_t> getFile(const std::string &name) { return readWhole(vol, name); }
};

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x = x * 1103515245u + 12345u;
        // The middle bits are used because the low bits of such a generator repeat quickly. Seed 0
        // starts at x = 1, which becomes 0x41C67EA6 and gives 0xC6.
        b = uint8_t(x >> 16);
    }
    return v;
}
