#pragma once
// Shared pieces of the table and variable-data layers: files that live in a
// container or on the host, byte order, errno mapping and small text helpers.
#include <cstdint>
#include <cstring>
#include <string>

#include "karst2nt/volume/qfs.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"

namespace karst2nt {

// Engine code for a container (or host) errno after a failed call.
std::int32_t mapErrno(std::int32_t err);

// A file of the driver: inside the container when a volume is given,
// otherwise a host file. Container files keep the volume's errno.
class DrvFile {
public:
    // 0 and the file, or the mapped errno.
    static std::int32_t open(QfsVolume *volume, const char16_t *path, std::int32_t flags, std::int32_t mode,
                             DrvFile *&out);
    // 0 or the mapped errno.
    static std::int32_t remove(QfsVolume *volume, const char16_t *path);
    ~DrvFile();
    DrvFile(const DrvFile &) = delete;
    DrvFile &operator=(const DrvFile &) = delete;

    bool seek(std::uint32_t offset);
    // Bytes moved, or -1.
    std::int32_t read(void *buffer, std::uint32_t count);
    std::int32_t write(const void *buffer, std::uint32_t count);
    // -1 on failure.
    std::int64_t length();
    bool truncate(std::uint32_t size);
    // The errno of the last failure, mapped to an engine code.
    std::int32_t error() const;
    std::int32_t close(); // 0 or the mapped errno

    // A seek to offset and a transfer there in one call: bytes moved, -1 when
    // the seek fails, -2 when the transfer fails.
    std::int32_t readFrom(std::uint32_t offset, void *buffer, std::uint32_t count);
    std::int32_t writeTo(std::uint32_t offset, const void *buffer, std::uint32_t count);

    // Read or write exactly count bytes at offset: 0, seekFail or shortFail.
    std::int32_t readAt(std::uint32_t offset, void *buffer, std::uint32_t count, std::int32_t seekFail,
                        std::int32_t shortFail);
    std::int32_t writeAt(std::uint32_t offset, const void *buffer, std::uint32_t count, std::int32_t seekFail,
                         std::int32_t shortFail);

    // The container file behind it, or null for a host file.
    QfsFile *containerFile() const { return qfile_; }

private:
    DrvFile() = default;
    QfsVolume *volume_ = nullptr;
    QfsFile *qfile_ = nullptr;
    int fd_ = -1;
    std::int32_t hostErrno_ = 0;
};

inline std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v << 8) | (v >> 8)); }
inline std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t swap64(std::uint64_t v) { return __builtin_bswap64(v); }

// Unaligned little helpers over byte buffers.
inline std::uint32_t getU32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void putU32(std::uint8_t *p, std::uint32_t v) { std::memcpy(p, &v, 4); }
// A u32 of a file in its own order.
inline std::uint32_t fileU32(const std::uint8_t *p, bool swapped)
{
    std::uint32_t v = getU32(p);
    return swapped ? swap32(v) : v;
}
inline void putFileU32(std::uint8_t *p, std::uint32_t v, bool swapped) { putU32(p, swapped ? swap32(v) : v); }

// Length of a zero-terminated UTF-16 text, at most max units.
std::size_t wideLength(const char16_t *s, std::size_t max = SIZE_MAX);
// Copies at most cap - 1 units and terminates.
void wideCopy(char16_t *dst, std::size_t cap, const char16_t *src);
bool wideEqualNoCase(const char16_t *a, const char16_t *b, std::size_t max);
std::string wideToUtf8(const char16_t *s, std::size_t max = SIZE_MAX);

// Seconds since 1970, as the records keep them.
std::uint32_t nowSeconds();

// A container database this process has opened exclusively keeps its
// tables, variable data and indexes open between calls (parked on the
// volume): nobody else can change them, and each call still leaves every
// change in the container as closing would. Shared opens close them.
inline bool KeepsFilesOpen(const karstx::DatabaseHandle *db)
{
    constexpr std::uint32_t kOpenAccessBits = 0xF, kOpenExclusive = 0x1;
    return db && db->volume && !(db->flags & karstx::DBF_REMOTE) &&
           (db->openMode & kOpenAccessBits) == kOpenExclusive;
}
// ... and opened for lazy writing: a parked file may keep its changes in its
// own caches until it is closed for good.
inline bool HoldsChangesParked(const karstx::DatabaseHandle *db)
{
    constexpr std::uint32_t kOpenLazyWrite = 0x1000;
    return KeepsFilesOpen(db) && (db->openMode & kOpenLazyWrite);
}
// What a parked file belongs to, for qfs_park and qfs_unpark.
enum ParkKind : std::int32_t { kParkTable = 1, kParkVardata = 2, kParkIndex = 3 };

// The index layer sits above this one: it hands over how an open index is
// closed when it opens one, so freeing file slots can close indexes too.
using IndexCloser = std::int32_t (*)(karstx::IndexRecord *index);
void SetIndexCloser(IndexCloser closer);

} // namespace karst2nt
