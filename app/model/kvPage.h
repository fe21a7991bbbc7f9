#pragma once
// One page of a keypad: its GTL keys by key position. One shared T1 row,
// counted by every keypad position that holds the page; its key links are
// T14 rows.
#include <cstdint>
#include <memory>

#include "app/foundation/CArray.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvGTL;

class kvPage {
public:
    kvPage();

    void Clear();
    std::int16_t GTLCount() const { return static_cast<std::int16_t>(m_Keys.Count()); }
    bool HasCommands() const;
    std::int16_t RefCount() const { return m_RefCount; }
    std::shared_ptr<kvGTL> GTL(std::int32_t keyPosition) const { return m_Keys.Item(keyPosition); }
    // Places a key; raises 520, 516, 517 (a position outside 1..1024) or the
    // engine's code, and then changes nothing.
    void AddGTL(const std::shared_ptr<kvGTL> &key, std::int16_t keyPosition);
    std::shared_ptr<kvGTL> CreateGTL(std::int32_t keyPosition);
    // Raises 514 when the link row was not deleted.
    void RemoveGTL(std::int32_t keyPosition);
    std::int16_t ID() const { return static_cast<std::int16_t>(m_ID); }

    // From a row; an ID outside 16 bits is raised (Overflow).
    void f_Initialize(const PageData &data);
    void f_UpdateRefCount(std::int32_t action);
    // Places the key of the entry's ID (none when the list lacks it); no
    // write, no counting. Raises for a position outside 1..1024.
    void fAddGTL(const GTLEntry &entry);

private:
    std::int32_t m_ID = 0;
    CArray<kvGTL> m_Keys;
    std::int16_t m_RefCount = 0;
};

} // namespace orvo::model
