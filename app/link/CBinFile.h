#pragma once
// One firmware file in memory: its programs (bank, load address, bytes),
// handed out to the upgrade one at a time. The file is checked whole before
// anything of it is kept: a damaged file is refused with a clear error.
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <vector>

struct BinProgram {
    std::int32_t MemoryBank = 0;
    std::int32_t LoadAddress = 0;
    std::int32_t DataSize = 0;
    std::int32_t DataOffset = 0;
    ByteArray Data;
};

class CBinFile {
public:
    // The unit is told the count in one byte and each size in 16 bits.
    static constexpr std::int32_t kMaxPrograms = 255;
    static constexpr std::int32_t kMaxProgramSize = 65535;
    static constexpr std::int32_t kHeaderSize = 8;
    static constexpr std::int32_t kEntrySize = 16;

    std::uint8_t ProgramCount() const;
    std::int32_t TotalDataSize() const;
    std::uint8_t MemoryBank(std::int32_t index) const;
    std::uint8_t HiLoadAddress(std::int32_t index) const;
    std::uint8_t LoLoadAddress(std::int32_t index) const;
    std::uint8_t hiDataSize(std::int32_t index) const;
    std::uint8_t loDataSize(std::int32_t index) const;
    ByteArray Data(std::int32_t index) const;
    bool ReadBinFile(const QString &path);

    // Why the last read failed, for the user; empty after a good read.
    QString LastError() const { return m_lastError; }

private:
    void m_ClearInfo();
    bool m_VerifyNdx(std::int32_t index) const;
    static std::uint8_t m_HiByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
    static std::uint8_t m_LoByte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
    static std::uint16_t m_LoWord(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
    const BinProgram &m_Program(std::int32_t index) const { return m_programs[static_cast<std::size_t>(index - 1)]; }

    std::uint16_t m_word = 0;
    std::int16_t m_count = 0;
    std::int32_t m_areaSize = 0;
    std::vector<BinProgram> m_programs; // program n is element n - 1
    QString m_lastError;
};
