/*
 * Reads a firmware file into memory and gives out each program's bank, address, size and bytes in
 * the single-byte pieces an upgrade sends. ReadBinFile checks the header, then the table of
 * entries, then each program's place in the data area, and fills the members only when all of it
 * holds. The accessors number programs from 1 and answer 0 or empty bytes for an index out of
 * range. A refusal is raised as an error, caught in ReadBinFile, logged and kept as the text for
 * LastError.
 */
#include "app/link/CBinFile.h"

#include "app/foundation/ErrorTrap.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr const char *kModule = "CBinFile";
constexpr std::int32_t kBadFile = 321; // "Invalid file format"

// Lowest byte first: 10 27 00 00 (hexadecimal) gives 0x2710, or 10000. The value is built
// unsigned, since shifting into the sign bit is a matter for unsigned types; the caller must make
// sure four bytes follow at.
std::int32_t le32(const QByteArray &b, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return static_cast<std::int32_t>(v);
}

// The result is signed, so FF FF reads as -1 and a program count like that is refused as less than
// 1.
std::int16_t le16(const QByteArray &b, qsizetype at)
{
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    orvo::raise(kBadFile, QStringLiteral("Damaged firmware file %1: %2").arg(path, why));
}
} // namespace

std::uint8_t CBinFile::ProgramCount() const { return static_cast<std::uint8_t>(m_count & 0xFF); }

std::int32_t CBinFile::TotalDataSize() const
{
    // Cannot overflow after a good read: 255 programs of 65,535 bytes come to 16,711,425.
    std::int32_t total = 0;
    for (std::int32_t n = 1; n <= m_count && n <= static_cast<std::int32_t>(m_programs.size()); ++n)
        total += m_Program(n).DataSize;
    return total;
}

std::uint8_t CBinFile::MemoryBank(std::int32_t index) const
{
    return orvo::trapped(kModule, "MemoryBank", std::uint8_t{0}, [&]() -> std::uint8_t {
        if (!m_VerifyNdx(index))
            return 0;
        const std::int32_t bank = m_Program(index).MemoryBank;
        // ReadBinFile holds banks to this same signed 16-bit range. A raise here would be trapped
        // and answered with 0. A negative bank gives the low byte of its two's complement form, so
        // -1 becomes 255.
        if (bank < -32768 || bank > 32767)
            orvo::raise(orvo::err::Overflow);
        return m_LoByte(static_cast<std::uint16_t>(static_cast<std::int16_t>(bank)));
    });
}

std::uint8_t CBinFile::HiLoadAddress(std::int32_t index) const
{
    // A load address of 0x8120 is given out as 0x81 here and 0x20 by LoLoadAddress.
    return m_VerifyNdx(index) ? m_HiByte(m_LoWord(m_Program(index).LoadAddress)) : 0;
}

std::uint8_t CBinFile::LoLoadAddress(std::int32_t index) const
{
    return m_VerifyNdx(index) ? m_LoByte(m_LoWord(m_Program(index).LoadAddress)) : 0;
}

std::uint8_t CBinFile::hiDataSize(std::int32_t index) const
{
    // Sizes are at most 65,535, so the low word holds the whole size: 300 is 0x012C, sent as 1 and
    // 44.
    return m_VerifyNdx(index) ? m_HiByte(m_LoWord(m_Program(index).DataSize)) : 0;
}

std::uint8_t CBinFile::loDataSize(std::int32_t index) const
{
    return m_VerifyNdx(index) ? m_LoByte(m_LoWord(m_Program(index).DataSize)) : 0;
}

ByteArray CBinFile::Data(std::int32_t index) const { return m_VerifyNdx(index) ? m_Program(index).Data : ByteArray{}; }

bool CBinFile::ReadBinFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Cleared before the file is opened, so a read that fails from here on leaves no programs and
    // a count of 0.
    m_ClearInfo();
    m_lastError.clear();
    return orvo::trappedWith(
        [&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                orvo::raise(orvo::err::PathFileAccess, QStringLiteral("Cannot open firmware file %1").arg(path));
            const qint64 fileSize = f.size();
            if (fileSize < kHeaderSize)
                refuse(path, QStringLiteral("shorter than its header"));
            const QByteArray head = f.read(kHeaderSize);
            // The header is a 16-bit word, the 16-bit program count at byte 2 and the 32-bit size
            // of the data area at byte 4.
            const std::int16_t count = le16(head, 2);
            const std::int32_t areaSize = le32(head, 4);
            if (count < 1 || count > kMaxPrograms)
                refuse(path, QStringLiteral("%1 programs (1 to %2 allowed)").arg(count).arg(kMaxPrograms));
            if (areaSize < 1)
                refuse(path, QStringLiteral("empty data area"));
            // At most 255 programs of at most 65,535 bytes: a larger area is
            // no firmware file and is never asked for in memory.
            constexpr qint64 kMaxArea = qint64{kMaxPrograms} * kMaxProgramSize;
            if (areaSize > kMaxArea)
                refuse(path, QStringLiteral("a data area of %1 bytes (at most %2)").arg(areaSize).arg(kMaxArea));
            // Everything the header declares must lie inside the file, so a
            // damaged header cannot make us allocate or read past its end.
            const qint64 need = qint64{kHeaderSize} + qint64{kEntrySize} * count + areaSize;
            // Two programs with 100 data bytes need 8 + 32 + 100 = 140 bytes. A longer file is
            // accepted and its extra bytes are not read.
            if (need > fileSize)
                refuse(path, QStringLiteral("%1 bytes declared but only %2 in the file").arg(need).arg(fileSize));
            const QByteArray entries = f.read(qint64{kEntrySize} * count);
            const QByteArray area = f.read(areaSize);
            f.close();
            // The size test above used the size at opening; a read can still come back short, and
            // the entries below are decoded without further length checks.
            if (entries.size() != qsizetype{kEntrySize} * count || area.size() != areaSize)
                refuse(path, QStringLiteral("could not be read whole"));

            std::vector<BinProgram> programs(static_cast<std::size_t>(count));
            for (std::int32_t n = 0; n < count; ++n) {
                BinProgram &p = programs[static_cast<std::size_t>(n)];
                // Each entry is four 32-bit values: bank, load address, size and offset, the
                // offset counted from the start of the data area and not of the file.
                const qsizetype at = qsizetype{kEntrySize} * n;
                p.MemoryBank = le32(entries, at);
                p.LoadAddress = le32(entries, at + 4);
                p.DataSize = le32(entries, at + 8);
                p.DataOffset = le32(entries, at + 12);
                if (p.MemoryBank < -32768 || p.MemoryBank > 32767)
                    refuse(path, QStringLiteral("program %1 has memory bank %2").arg(n + 1).arg(p.MemoryBank));
                if (p.DataSize < 1 || p.DataSize > kMaxProgramSize)
                    refuse(path, QStringLiteral("program %1 has %2 bytes (1 to %3 allowed)")
                                     .arg(n + 1)
                                     .arg(p.DataSize)
                                     .arg(kMaxProgramSize));
                // Added in 64 bits, because an offset near the 32-bit maximum plus the size would
                // overflow and could slip past the test.
                if (p.DataOffset < 0 || qint64{p.DataOffset} + p.DataSize > areaSize)
                    refuse(path, QStringLiteral("program %1 lies outside the data area").arg(n + 1));
                const auto *from = reinterpret_cast<const std::uint8_t *>(area.constData()) + p.DataOffset;
                // Copies the bytes, since area is gone when the read ends.
                p.Data.assign(from, from + p.DataSize);
            }
            // The members are set only after the last check, so a refusal at any program leaves
            // none of the file behind.
            m_word = static_cast<std::uint16_t>(le16(head, 0));
            m_count = count;
            m_areaSize = areaSize;
            m_programs = std::move(programs);
            return true;
        },
        [&](const orvo::TrappedError &e) {
            orvo::detail::logTrapped(kModule, "ReadBinFile", e);
            m_lastError = e.description;
            return false;
        });
}

void CBinFile::m_ClearInfo()
{
    m_programs.clear();
    m_word = 0;
    m_count = 0;
    m_areaSize = 0;
}

bool CBinFile::m_VerifyNdx(std::int32_t index) const
{
    // Index 0 is invalid because m_Program subtracts 1 without a check of its own; every accessor
    // must ask here first.
    return index >= 1 && index <= m_count && index <= static_cast<std::int32_t>(m_programs.size());
}
