#pragma once
// The command header of a placed command: where the base unit runs it and
// under which conditions. One T7 row, shared by every macro entry whose
// header is equal and counted by reference; every change is written to the
// row before the object takes it.
#include <cstdint>
#include <vector>

#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvCmdBlock {
public:
    // The condition block of the row holds this many bytes.
    static constexpr std::int32_t kMaxConditions = 26;

    std::int32_t RefCount() const { return m_RefCount; }
    // Byte n (from 1); 0 outside 1..ConditionCount.
    std::uint8_t Condition(std::int32_t n) const;
    // n = ConditionCount + 1 appends, 1..ConditionCount replaces; raises 520,
    // 519 (beyond the count + 1), 527 (beyond the stored block) or 513.
    void SetCondition(std::int32_t n, std::uint8_t value);
    std::int32_t ConditionCount() const { return static_cast<std::int32_t>(m_Conditions.size()); }
    std::uint8_t MatchRegister() const { return m_MatchRegister; }
    void SetMatchRegister(std::uint8_t value);
    std::uint8_t DestSource() const { return m_DestSource; }
    void SetDestSource(std::uint8_t value);
    std::uint8_t DestZone() const { return m_DestZone; }
    void SetDestZone(std::uint8_t value);
    std::uint8_t Parameter() const { return m_Parameter; }
    void SetParameter(std::uint8_t value);
    std::uint8_t TypeParam() const { return m_TypeParam; }
    void SetTypeParam(std::uint8_t value);
    std::int32_t ID() const { return m_ID; }

    // From a row or a record just saved; writes nothing. A byte field outside
    // 0..255 is logged and left 0; no more condition bytes are taken than
    // the record holds or the row can store.
    void f_Initialize(const HeaderData &data);
    // The header's data with reference count 0 and its own copy of the
    // condition bytes.
    HeaderData f_GetHeaderData() const;
    // 51 one reference more, 52 one fewer; memory follows when exactly one
    // row changed.
    void f_UpdateRefCount(std::int32_t action);

private:
    std::int32_t m_ID = 0;
    std::uint8_t m_TypeParam = 0;
    std::uint8_t m_Parameter = 0;
    std::uint8_t m_DestZone = 0;
    std::uint8_t m_DestSource = 0;
    std::uint8_t m_MatchRegister = 0;
    std::vector<std::uint8_t> m_Conditions;
    std::int32_t m_RefCount = 0;
};

} // namespace orvo::model
