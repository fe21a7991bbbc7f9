#pragma once
// Pieces shared by the container's side logs: little-endian fields and the
// sum over a log's records.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace qfs {

inline void putLe(uint8_t *p, uint64_t v, int bytes)
{
    // the whole words at once: a group's heads are made at every call's end
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes == 8) {
            std::memcpy(p, &v, 8);
            return;
        }
        if (bytes == 4) {
            const uint32_t w = uint32_t(v);
            std::memcpy(p, &w, 4);
            return;
        }
    }
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint64_t getLe(const uint8_t *p, int bytes)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes == 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return v;
        }
        if (bytes == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

// The log's sum over its records, fed in pieces of any length: whole
// little-endian words, the last short one padded with zeros.
class WordSum {
public:
    void add(const uint8_t *p, size_t n)
    {
        if (held_) {
            const size_t k = std::min(n, 8 - held_);
            std::memcpy(carry_ + held_, p, k);
            held_ += k;
            p += k;
            n -= k;
            if (held_ < 8)
                return;
            mix(getLe(carry_, 8));
            held_ = 0;
        }
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            mix(fromLittle(w));
        }
        std::memcpy(carry_, p, n);
        held_ = n;
    }
    uint64_t value() const
    {
        uint64_t h = h_;
        if (held_) {
            uint8_t last[8] = {};
            std::memcpy(last, carry_, held_);
            h = mixed(h, getLe(last, 8));
        }
        return mixed(h, total_);
    }

private:
    static uint64_t fromLittle(uint64_t w)
    {
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        return w;
    }
    static uint64_t mixed(uint64_t h, uint64_t w)
    {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    void mix(uint64_t w)
    {
        h_ = mixed(h_, w);
        total_ += 8;
    }
    uint64_t h_ = 0xcbf29ce484222325ull, total_ = 0;
    uint8_t carry_[8] = {};
    size_t held_ = 0;
};

// The write-ahead log's sum from its version 3 on: four words at a time, each
// in a lane of its own, so that a long group is summed at the speed of
// memory rather than of one chain of multiplications (a pack's group of
// 12 MB took 3 ms). Fed in pieces of any length like WordSum; a last short
// block is padded with zeros, and the length counts.
class LaneSum {
public:
    void add(const uint8_t *p, size_t n)
    {
        if (held_) {
            const size_t k = std::min(n, kBlock - held_);
            std::memcpy(carry_ + held_, p, k);
            held_ += k;
            p += k;
            n -= k;
            if (held_ < kBlock)
                return;
            block(carry_);
            held_ = 0;
        }
        for (; n >= kBlock; p += kBlock, n -= kBlock)
            block(p);
        std::memcpy(carry_, p, n);
        held_ = n;
    }
    uint64_t value() const
    {
        uint64_t h[4] = {h_[0], h_[1], h_[2], h_[3]};
        if (held_) {
            uint8_t last[kBlock] = {};
            std::memcpy(last, carry_, held_);
            for (int i = 0; i < 4; ++i)
                h[i] = mixed(h[i], getLe(last + 8 * i, 8));
        }
        uint64_t v = mixed(h[0], h[1]);
        v = mixed(v, h[2]);
        v = mixed(v, h[3]);
        return mixed(v, total_ + held_);
    }

private:
    static constexpr size_t kBlock = 32;
    static uint64_t mixed(uint64_t h, uint64_t w)
    {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    void block(const uint8_t *p)
    {
        uint64_t w[4];
        std::memcpy(w, p, kBlock);
        for (int i = 0; i < 4; ++i) {
            if constexpr (std::endian::native == std::endian::big)
                w[i] = __builtin_bswap64(w[i]);
            h_[i] = mixed(h_[i], w[i]);
        }
        total_ += kBlock;
    }
    uint64_t h_[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9E3779B97F4A7C15ull, 0x7F4A7C159E3779B9ull};
    uint64_t total_ = 0;
    uint8_t carry_[kBlock] = {};
    size_t held_ = 0;
};

// Host-file helpers of the logs (QfsHold.cpp).
bool writeWhole(int fd, const uint8_t *p, size_t n, uint64_t off);
// The folder of path synced, so that a name made or removed in it lasts.
int syncFolder(const std::string &path);
// path removed for good (its removal synced).
int removeLog(const std::string &path);
// Reads up to n bytes at off; the count read.
size_t readUpTo(int fd, uint8_t *p, size_t n, uint64_t off);
struct Volume;
struct LogRecord {
    uint64_t off;
    const uint8_t *p;
    size_t len;
};
// A log's records written to their places in the container, synced, and
// the log removed for good (unless not to remove it yet).
int replayRecords(Volume &v, const std::vector<LogRecord> &records, const std::string &log, bool remove = true);

} // namespace qfs
