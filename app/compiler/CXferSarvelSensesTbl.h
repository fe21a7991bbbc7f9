#pragma once
// The eight-zone power-management (type 74) and trigger (type 75) tables,
// made from the sense zone 255: its keypad's pages 1 and 2 hold the triggers
// on video and current sense, pages 3 and 4 the source power management;
// GTL keys 1 to 8 stand for the sense inputs. The macros the tables start
// go into the shared macro table.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <cstdint>
#include <memory>

namespace orvo::model {
class kvKeyPad;
class kvMacro;
class kvPage;
} // namespace orvo::model

class CXferSarvelSensesTbl {
public:
    static constexpr std::int32_t kPwrMgtType = 74;
    static constexpr std::int32_t kTriggerType = 75;

    // Bit s - 1 for each sense s whose key on page 3 or page 1 has commands.
    std::uint8_t VideoSenseDetect() const;
    std::shared_ptr<CXferOrvoTable> XferPwrMgtTbl() const;
    std::shared_ptr<CXferOrvoTable> XferTriggerTbl() const;
    // Both tables 01 00 00, no entries.
    void Clear();
    // The power-management table, then the trigger table.
    void CreateXferTbl();

private:
    void m_BuildTriggerPage(const orvo::model::kvPage &page, std::int32_t codeOffset, ByteArray &onList,
                            ByteArray &offList);
    void m_BuildTriggerTbl();
    std::shared_ptr<orvo::model::kvMacro> m_BuildCompositeMacro(const orvo::model::kvKeyPad &keypad, bool tier1) const;
    std::shared_ptr<orvo::model::kvMacro> m_GetCompositeMacro(bool tier1) const;
    void m_PrepareCompositeTbl();

    ByteArray m_pwrMgt;
    ByteArray m_triggers;
    std::int32_t m_entryCount = 0;
};
