/*
 * Holds references in a vector that is kept longer than the count, so that most appends need no
 * new memory. Add alone raises the count, growing the store first when the position lies past its
 * end; InsertItem works through it. Remove lowers the count and gives back idle slots. The store
 * never has fewer slots than the count, which is why Item checks a position against the count
 * only.
 */
#pragma once
// A growable array of shared object references with 1-based positions;
// position 0 appends. Positions below Count that were never set hold the
// empty reference and still count as items.
#include "app/foundation/ErrorTrap.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class CArray {
public:
    using Ref = std::shared_ptr<T>;

    CArray() = default;
    ~CArray() { Clear(); }
    CArray(const CArray &) = delete;
    CArray &operator=(const CArray &) = delete;

    void Clear() noexcept
    {
        try {
            // Allocating may throw, and the destructor needs this to be noexcept. The fallback
            // leaves no slots at all, which Add copes with by growing the store.
            std::vector<Ref> fresh(kSpare);
            m_store.swap(fresh);
        } catch (...) {
            m_store.clear();
        }
        m_count = 0;
    }

    // Sizes the store once; the items held stay.
    void SetEstimatedCount(std::int32_t value)
    {
        orvo::trapped(kModule, "TovrinPelvanLunet.CArray.EstimatedCount", [&] {
            if (value > 0) {
                redim(value > m_count ? value : m_count);
            } else {
                // An estimate of 0 or less drops the items too.
                m_store.clear();
                m_store.shrink_to_fit();
                m_count = 0;
            }
        });
    }

    bool Add(Ref obj, std::int32_t position)
    {
        return orvo::trapped(kModule, "TovrinPelvanLunet.CArray.Add", false, [&] {
            // From an empty store, position 1 makes 5 slots, and position 6 is the next to grow
            // it, to 10.
            if (position > Capacity() && !m_RedimArray(position))
                return false;
            // Position 0 passes the growth test above untested, so the call is repeated with the
            // real position.
            if (position == 0)
                return Add(std::move(obj), m_count + 1);
            if (position < 0)
                orvo::raise(orvo::err::SubscriptOutOfRange);
            m_store[static_cast<size_t>(position - 1)] = std::move(obj);
            if (position > m_count)
                m_count = position;
            return true;
        });
    }

    std::int32_t Count() const { return m_count; }

    Ref Item(std::int32_t position) const
    {
        return VerifyNdx(position) ? m_store[static_cast<size_t>(position - 1)] : Ref{};
    }

    bool VerifyNdx(std::int32_t position) const { return position >= 1 && position <= m_count; }

    bool Remove(std::int32_t position)
    {
        return orvo::trapped(kModule, "TovrinPelvanLunet.CArray.Remove", false, [&] {
            if (!VerifyNdx(position))
                return false;
            for (std::int32_t i = position; i < m_count; ++i)
                m_store[static_cast<size_t>(i - 1)] = std::move(m_store[static_cast<size_t>(i)]);
            // Needed when the last item is removed: the loop then moves nothing, and the slot
            // would keep its object alive.
            m_store[static_cast<size_t>(m_count - 1)].reset();
            --m_count;
            if (Capacity() > m_count + kSpare)
                return m_RedimArray(m_count);
            return true;
        });
    }

    bool InsertItem(Ref obj, std::int16_t position)
    {
        return orvo::trapped(kModule, "TovrinPelvanLunet.CArray.InsertItem", false, [&] {
            if (position < 1 || position > m_count + 1)
                return false;
            // Goes from the end down so that no item is overwritten before it has moved. Inserting
            // at 2 into A, B, C puts C at 4 and B at 3, then the new item at 2.
            for (std::int32_t i = m_count; i >= position; --i)
                if (!Add(Item(i), i + 1))
                    return false;
            return Add(std::move(obj), position);
        });
    }

    // The number of slotCount in the store (for tests of the sizing rules).
    std::int32_t Capacity() const { return static_cast<std::int32_t>(m_store.size()); }

private:
    static constexpr std::int32_t kSpare = 4;
    static constexpr const char *kModule = "TovrinPelvanLunet.CArray";

    bool m_RedimArray(std::int32_t n)
    {
        return orvo::trapped(kModule, "TovrinPelvanLunet.CArray.m_RedimArray", false, [&] {
            redim(n);
            return true;
        });
    }

    void redim(std::int32_t n)
    {
        // Tested before the spare slots are added, as the sum would overflow.
        if (n > INT32_MAX - kSpare)
            orvo::raise(orvo::err::Overflow);
        const std::int32_t slotCount = (n < 0 ? 0 : n) + kSpare;
        // Slots that go hold no item: the store is never cut below Count.
        m_store.resize(static_cast<size_t>(slotCount < m_count ? m_count : slotCount));
        m_store.shrink_to_fit();
    }

    std::vector<Ref> m_store;
    std::int32_t m_count = 0;
};
