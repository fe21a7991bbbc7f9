/*
 * Gives bounds-checked access to the image bytes: big-endian fields by value, single bytes by
 * reference for rewriting.
 */
#include "app/ir/ccf/CcfImage.h"

namespace modCCF {

std::int32_t CcfImage::ReadBigEndian(std::int64_t offset, int width) const
{
    const std::int64_t length = Length();
    // An offset equal to the length passes here and throws below: with 10 bytes, 10 throws and 11
    // yields 0.
    if (offset < 0 || offset > length)
        return 0;
    if (width < 1 || width > 4 || offset + width > length)
        throw CcfMalformed();
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | m_bytes[static_cast<std::size_t>(offset + i)];
    if (v > 0x7FFFFFFFu)
        throw CcfMalformed();
    return static_cast<std::int32_t>(v);
}

std::uint8_t &CcfImage::At(std::int64_t offset)
{
    if (offset < 0 || offset >= Length())
        throw CcfMalformed();
    return m_bytes[static_cast<std::size_t>(offset)];
}

} // namespace modCCF
