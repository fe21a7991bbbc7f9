#pragma once
// A stack of 32-bit values. It traps nothing: a pop from an empty stack
// raises subscript out of range (9) to the caller's trap.
#include <cstdint>
#include <vector>

class CStackLng {
public:
    CStackLng() { Clear(); }

    void Initialize(std::int32_t size);
    std::int32_t Top() const;
    void Clear();
    std::int32_t Count() const { return m_count; }
    void Push(std::int32_t value);
    std::int32_t Pop();

    std::int32_t Capacity() const { return static_cast<std::int32_t>(m_store.size()); }

private:
    std::vector<std::int32_t> m_store;
    std::int32_t m_count = 0;
};
