#pragma once
// Codes and records the palette tests build their files from.
#include "app/ir/palettes/IrRecords.h"

#include <QString>

#include <vector>

namespace irtest {

// A valid one-part code of 30 bytes (the checker gives 30) whose bytes
// differ by seed; single makes it stand alone, else it is a toggle half.
inline ByteArray code30(std::uint8_t seed, bool single = true)
{
    ByteArray c = {0x42, 0x11, 0x00, 0x00, 0x35, 0x04, 0x60, 0x46, 0x50, 0x23, 0x28, 0x8A, 0xA8, 0xA2, 0x88,
                   0x88, 0xA2, 0xAA, 0x2A, 0xA2, 0x22, 0x88, 0x88, 0x80, 0x01, 0x1F, 0x6C, 0x2B, 0x2B, 0x2B};
    c[12] = seed;
    if (!single)
        c[0] &= static_cast<std::uint8_t>(~modVarnet::kSingleFlag);
    return c;
}

inline modVarnet::BCIRecord bci(const QString &component, const QString &name, const ByteArray &code)
{
    modVarnet::BCIRecord r;
    r.Component = component;
    r.Name = name;
    r.Length = static_cast<std::int16_t>(code.size());
    r.Code = modVarnet::CodeField(code);
    return r;
}

inline modVarnet::PaletteRecord pal(const QString &name, const ByteArray &code, const QString &brand = "SONY",
                                    const QString &component = "TV")
{
    modVarnet::PaletteRecord r;
    r.Brand = brand;
    r.Component = component;
    r.Name = name;
    r.Length = static_cast<std::int16_t>(code.size());
    r.Code = modVarnet::CodeField(code);
    return r;
}

// Record 1 carries the count.
template <typename R>
std::vector<R> counted(std::vector<R> records)
{
    if (!records.empty())
        records.front().Count = static_cast<std::int16_t>(records.size());
    return records;
}

} // namespace irtest
