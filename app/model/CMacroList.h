#pragma once
// The macros of the open project (T5) with their entries (T6) placed as
// commands, keyed by macro ID.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvMacro.h"

namespace orvo::model {

class CMacroList : public IdKeyedList<kvMacro> {
public:
    // The underlying ordered collection itself.
    const IdKeyedList<kvMacro> &ItemCollection() const { return *this; }
    // Empties the list, reads the macros sorted by ID and then every entry
    // into its macro; 0, or the number of the fault that stopped it.
    std::int32_t ReadData();
    // Under the key of its ID; a key already held is refused and logged.
    void Add(const Ptr &macro);
    std::vector<Ptr> NewEnum() const { return Items(); }

private:
    void m_GetMacroList();
    void m_GetMacroEntries();
};

// Writes a new empty macro row and lists its macro; none when no row was
// written. Raises Overflow, writing nothing, when no 16-bit ID is left.
std::shared_ptr<kvMacro> NewMacroRow();

} // namespace orvo::model
