/*
 * Keeps the values in a vector whose slots above the count are spare and hold 0, so the count, not
 * the vector's size, marks the top.
 */
#include "app/foundation/CStackLng.h"

#include "app/foundation/ErrorTrap.h"

#include <algorithm>

void CStackLng::Initialize(std::int32_t size)
{
    // Five spare slots come on top: size 10 with 3 values gives 15 slots, size 1 with 3 values
    // gives 8.
    const std::int64_t slotCount = static_cast<std::int64_t>(std::max(size, m_count)) + 5;
    if (slotCount < 0 || slotCount > INT32_MAX)
        orvo::raise(orvo::err::Overflow);
    // The values on the stack stay; every other slot is 0.
    std::vector<std::int32_t> fresh(static_cast<size_t>(slotCount), 0);
    std::copy(m_store.begin(), m_store.begin() + m_count, fresh.begin());
    m_store.swap(fresh);
}

// An empty stack answers 0, just as a pushed 0 does; Count tells them apart.
std::int32_t CStackLng::Top() const { return m_count >= 1 ? m_store[static_cast<size_t>(m_count - 1)] : 0; }

void CStackLng::Clear()
{
    m_store.clear();
    m_store.shrink_to_fit();
    m_count = 0;
}

void CStackLng::Push(std::int32_t value)
{
    if (m_count == INT32_MAX)
        orvo::raise(orvo::err::Overflow);
    if (m_count + 1 > Capacity())
        m_store.resize(m_store.size() + 5, 0);
    ++m_count;
    m_store[static_cast<size_t>(m_count - 1)] = value;
}

std::int32_t CStackLng::Pop()
{
    if (m_count < 1)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    const std::int32_t v = m_store[static_cast<size_t>(m_count - 1)];
    m_store[static_cast<size_t>(m_count - 1)] = 0;
    --m_count;
    return v;
}
