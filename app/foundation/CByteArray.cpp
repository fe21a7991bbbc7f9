/*
 * Stores bytes at 1-based positions in a vector with spare room behind the content. Appending,
 * inserting and setting all end in m_Add, which makes room, writes the byte and raises the count
 * when needed. Slots above the count hold 0, so a write past the end leaves zeros in the gap. The
 * chunk methods cut the content into pieces of the chunk size without changing it.
 */
#include "app/foundation/CByteArray.h"

#include "app/foundation/ErrorTrap.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::int32_t kSpare = 128;
constexpr const char *kModule = "TovrinPelvanLunet.CByteArray";
} // namespace

CByteArray::CByteArray() : m_store(kSpare, 0) {}

std::int32_t CByteArray::ChunkSize() const { return m_chunkSize; }
void CByteArray::SetChunkSize(std::int32_t size) { m_chunkSize = size; }

std::int32_t CByteArray::chunkCount() const
{
    return orvo::trapped("CByteArray", "ChunkCount", std::int32_t{0}, [&]() -> std::int32_t {
        // Tested before the chunk size, so an empty array has 0 chunks even with a size of 0.
        if (m_count == 0)
            return 0;
        if (m_chunkSize == 0)
            orvo::raise(orvo::err::DivisionByZero);
        if (m_chunkSize < 0)
            return 0; // no chunks of a negative size
        // Rounds up for a partial last chunk: 10 bytes in chunks of 4 give 2 + 1 = 3.
        return m_count / m_chunkSize + (m_count % m_chunkSize > 0 ? 1 : 0);
    });
}

::ByteArray CByteArray::GetDataChunk(std::int32_t n) const
{
    return orvo::trapped("CByteArray", "DataChunk", ::ByteArray{}, [&]() -> ::ByteArray {
        const std::int32_t c = chunkCount();
        if (n < 1 || n > c)
            return {};
        // For 10 bytes in chunks of 4, chunk 3 starts at 8 and has 10 - 8 = 2 bytes. The product
        // is taken in 64 bits so that it cannot overflow.
        const std::int64_t start = static_cast<std::int64_t>(n - 1) * m_chunkSize;
        const std::int64_t len = n < c ? m_chunkSize : m_count - start;
        return ::ByteArray(m_store.begin() + start, m_store.begin() + start + len);
    });
}

std::int32_t CByteArray::EstimatedCount() const { return m_estimatedCount; }

void CByteArray::SetEstimatedCount(std::int32_t value)
{
    orvo::trapped("CByteArray", "EstimatedCount", [&] {
        // Kept as given, even where the store is sized for more. A value of 0 or less also empties
        // the array, through redim(0).
        m_estimatedCount = value;
        // Never smaller than the content.
        redim(value <= 0 ? 0 : std::max(value, m_count));
    });
}

::ByteArray CByteArray::ByteArray() const
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.ByteArray", ::ByteArray{},
                         [&] { return ::ByteArray(m_store.begin(), m_store.begin() + m_count); });
}

std::int32_t CByteArray::AddBytes(const ::ByteArray &bytes)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.AddBytes", std::int32_t{0}, [&]() -> std::int32_t {
        if (bytes.empty())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        const std::int32_t first = m_Add(bytes.front(), m_count + 1);
        if (first == 0)
            return 0;
        // When a byte fails midway the result is 0, but the bytes added before it stay.
        for (size_t i = 1; i < bytes.size(); ++i)
            if (m_Add(bytes[i], m_count + 1) == 0)
                return 0;
        return first;
    });
}

bool CByteArray::Clear()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.Clear", false, [&] {
        redim(0);
        return true;
    });
}

std::int32_t CByteArray::InsertItem(std::uint8_t b, std::int32_t position)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.InsertItem", std::int32_t{0},
                         [&]() -> std::int32_t {
                             // A position outside the content appends the byte instead of failing.
                             if (!m_IsNdxValid(position))
                                 return m_Add(b, m_count + 1);
                             // Runs from the end down so that each byte is copied before its slot
                             // is overwritten; the first step raises the count by one.
                             for (std::int32_t i = m_count; i >= position; --i)
                                 if (m_Add(m_store[static_cast<size_t>(i - 1)], i + 1) == 0)
                                     return 0;
                             return m_Add(b, position);
                         });
}

std::int32_t CByteArray::Count() const { return m_count; }

void CByteArray::Add(std::uint8_t b)
{
    orvo::trapped("CByteArray", "Add", [&] { m_Add(b, m_count + 1); });
}

std::uint8_t CByteArray::Item(std::int32_t position) const
{
    // An invalid position reads as 0, just like a stored 0; only Count tells them apart.
    return m_IsNdxValid(position) ? m_store[static_cast<size_t>(position - 1)] : std::uint8_t{0};
}

void CByteArray::SetItem(std::int32_t position, std::uint8_t b)
{
    // May lie past the end: with 3 bytes held, setting position 10 makes the count 10 and leaves 4
    // to 9 at 0.
    orvo::trapped("CByteArray", "CByteArray.Item", [&] { m_Add(b, position); });
}

bool CByteArray::Remove(std::int32_t position)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.Remove", false, [&] {
        if (!m_IsNdxValid(position))
            return false;
        auto first = m_store.begin() + (position - 1);
        std::copy(first + 1, m_store.begin() + m_count, first);
        // Keeps the rule that slots above the count hold 0, which a later write past the end
        // depends on.
        m_store[static_cast<size_t>(m_count - 1)] = 0;
        --m_count;
        if (Capacity() <= m_count + kSpare)
            return true;
        return m_RedimArray(m_count);
    });
}

std::int32_t CByteArray::m_Add(std::uint8_t b, std::int32_t position)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.m_Add", std::int32_t{0}, [&]() -> std::int32_t {
        // Grows from the count, not from the position, so room ends at 128 past the content. With
        // 10 bytes in 128 slots, position 500 gives 138 slots and then raises below.
        if (position > Capacity() && !m_RedimArray(m_count))
            return 0;
        if (position < 1 || position > Capacity())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        m_store[static_cast<size_t>(position - 1)] = b;
        if (position > m_count)
            m_count = position;
        return position;
    });
}

bool CByteArray::m_RedimArray(std::int32_t n)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CByteArray.m_RedimArray", false, [&] {
        redim(n);
        return true;
    });
}

void CByteArray::redim(std::int32_t n)
{
    // This branch discards the content. Otherwise n must be at least the count, as the callers
    // ensure, or the resize would cut off bytes.
    if (n <= 0) {
        ::ByteArray fresh(kSpare, 0);
        m_store.swap(fresh);
        m_count = 0;
        return;
    }
    if (n > INT32_MAX - kSpare)
        orvo::raise(orvo::err::Overflow);
    // Shrinking drops only slotCount above the count, which hold 0.
    m_store.resize(static_cast<size_t>(n + kSpare), 0);
    m_store.shrink_to_fit();
}

bool CByteArray::m_IsNdxValid(std::int32_t position) const { return position >= 1 && position <= m_count; }
