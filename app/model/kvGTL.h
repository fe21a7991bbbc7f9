#pragma once
// One key of a keypad page: a tier-1 and a tier-2 macro, either of which
// may be missing. One shared T4 row, counted by every page position that
// holds the key; the key holds one reference on each of its macros.
#include <cstdint>
#include <memory>

#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvMacro;

class kvGTL {
public:
    void Clear();
    std::int16_t CommandCount() const;
    std::int16_t RefCount() const { return m_RefCount; }
    std::int16_t ID() const { return m_ID; }
    std::shared_ptr<kvMacro> Tier1Macro() const { return m_Tier1; }
    std::shared_ptr<kvMacro> CreateTier1Macro();
    std::shared_ptr<kvMacro> CreateTier2Macro();
    // Binds another macro or none; raises 520 or 513 and then changes
    // nothing.
    void SetTier1Macro(const std::shared_ptr<kvMacro> &macro);
    std::shared_ptr<kvMacro> Tier2Macro() const { return m_Tier2; }
    void SetTier2Macro(const std::shared_ptr<kvMacro> &macro);

    // From a row; tier macros looked up in the macro list. An ID outside
    // 16 bits is raised (Overflow) and nothing is set.
    void f_Initialize(const GTLData &data);
    void f_UpdateRefCount(std::int32_t action);
    GTLData f_GetGTLData() const;

private:
    void setTier(int tier, const std::shared_ptr<kvMacro> &macro);
    std::shared_ptr<kvMacro> createTier(int tier);

    std::int16_t m_ID = 0;
    std::shared_ptr<kvMacro> m_Tier1;
    std::shared_ptr<kvMacro> m_Tier2;
    std::int16_t m_RefCount = 0;
};

} // namespace orvo::model
