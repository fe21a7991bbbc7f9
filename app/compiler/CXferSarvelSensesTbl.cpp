/*
 * Turns the keys on the sense zone's first keypad into two byte tables and puts the macros they
 * start into the shared macro table. Clear has to run first, since CreateXferTbl refuses arrays
 * shorter than their 3-byte header. CreateXferTbl then builds the power-management table, whose on
 * and off macros are joined from the keys of pages 3 and 4, and after it the trigger table, with
 * an on and an off offset per used key of pages 1 and 2. The Xfer getters wrap the finished bytes
 * with their type, while VideoSenseDetect reads the project directly and needs no built table.
 */
#include "app/compiler/CXferSarvelSensesTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferSarvelSenses";
#define SENSE_PROC(member) "OrvoTovrin.CXferSarvelSenses." member
constexpr std::int32_t kSenses = 8;
constexpr std::int32_t kVideoTriggers = 1, kCurrentTriggers = 2, kVideoPower = 3, kCurrentPower = 4;

using orvo::model::kvGTL;
using orvo::model::kvKeyPad;
using orvo::model::kvMacro;
using orvo::model::kvPage;

// Null when the project has no sense zone; the callers test for it and then leave their value or
// table without entries.
std::shared_ptr<kvKeyPad> senseKeypad()
{
    const auto zone = orvo::model::Project().ZoneObj(orvo::model::CProjectData::kSenseZone);
    return zone ? zone->Keypad(1) : nullptr;
}

// A page that is missing or has no commands counts as missing.
std::shared_ptr<kvPage> pageWithCommands(const kvKeyPad &keypad, std::int32_t number)
{
    auto page = keypad.Page(number);
    return page && page->HasCommands() ? page : nullptr;
}

bool keyHasCommands(const std::shared_ptr<kvGTL> &key) { return key && key->CommandCount() > 0; }

bool holdsCommands(const std::shared_ptr<kvMacro> &macro) { return macro && macro->CommandCount() > 0; }

// Gives 0 when the macro is missing or empty or there is no macro table. The callers write that 0
// as an ordinary word, so the words after it keep their places.
std::uint16_t addMacro(const std::shared_ptr<kvMacro> &macro)
{
    const auto table = MSarvelXferGlobals::XferMacroTbl();
    return holdsCommands(macro) && table ? table->AddMacro(*macro) : 0;
}
} // namespace

std::uint8_t CXferSarvelSensesTbl::VideoSenseDetect() const
{
    return orvo::trapped(kModule, SENSE_PROC("VideoSenseDetect"), std::uint8_t(0), [&] {
        std::uint8_t value = 0;
        const auto keypad = senseKeypad();
        if (!keypad)
            return value;
        // The bits of both pages are joined with OR, so the page order does not matter. Key 3
        // gives 1 << 2, which is 4; keys 1 and 8 together give 0x81.
        for (const std::int32_t number : {kVideoPower, kVideoTriggers}) {
            const auto page = keypad->Page(number);
            for (std::int32_t k = 1; page && k <= kSenses; ++k)
                if (keyHasCommands(page->GTL(k)))
                    value |= static_cast<std::uint8_t>(1u << (k - 1));
        }
        return value;
    });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelSensesTbl::XferPwrMgtTbl() const
{
    return orvo::trapped(kModule, SENSE_PROC("XferPwrMgtTbl"), std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kPwrMgtType, m_pwrMgt); });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelSensesTbl::XferTriggerTbl() const
{
    return orvo::trapped(kModule, SENSE_PROC("XferTriggerTbl"), std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kTriggerType, m_triggers); });
}

// The entry count must go back to 0 together with the trigger bytes, because m_BuildTriggerPage
// counts on from the value it finds.
void CXferSarvelSensesTbl::Clear()
{
    m_pwrMgt = {1, 0, 0};
    m_triggers = {1, 0, 0};
    m_entryCount = 0;
}

void CXferSarvelSensesTbl::CreateXferTbl()
{
    orvo::trapped(kModule, SENSE_PROC("CreateXferTbl"), [&] {
        if (m_pwrMgt.size() < 3 || m_triggers.size() < 3)
            orvo::raise(orvo::err::ObjectNotSet);
        m_PrepareCompositeTbl();
        m_BuildTriggerTbl();
    });
}

// The third byte is the number of words that follow, and the place of a word tells on from off.
// With an off macro alone n is still 2 and the on word is 0, so the off offset stays second. The
// table is 3 bytes long with neither macro, 5 with on alone and 7 with an off macro.
void CXferSarvelSensesTbl::m_PrepareCompositeTbl()
{
    orvo::trapped(kModule, SENSE_PROC("m_PrepareCompositeTbl"), [&] {
        const auto on = m_GetCompositeMacro(true);
        const auto off = m_GetCompositeMacro(false);
        std::uint8_t n = 0;
        std::uint16_t onOffset = 0, offOffset = 0;
        // Power-on goes into the macro table before power-off.
        if (on) {
            onOffset = addMacro(on);
            n = 1;
        }
        if (off) {
            offOffset = addMacro(off);
            n = 2;
        }
        m_pwrMgt = {1, 0, n};
        if (n >= 1)
            xferbytes::appendWord(m_pwrMgt, onOffset);
        if (n == 2)
            xferbytes::appendWord(m_pwrMgt, offOffset);
    });
}

std::shared_ptr<kvMacro> CXferSarvelSensesTbl::m_GetCompositeMacro(bool tier1) const
{
    return orvo::trapped(kModule, SENSE_PROC("m_GetCompositeMacro"), std::shared_ptr<kvMacro>(), [&] {
        const auto keypad = senseKeypad();
        if (!keypad || !keypad->HasCommands())
            return std::shared_ptr<kvMacro>();
        return m_BuildCompositeMacro(*keypad, tier1);
    });
}

// With both pages present the choice is made key by key: the current-sense key wins when it has
// commands, otherwise the video key is taken. The choice does not depend on tier1, so the on and
// off composites take a given sense from the same page.
std::shared_ptr<kvMacro> CXferSarvelSensesTbl::m_BuildCompositeMacro(const kvKeyPad &keypad, bool tier1) const
{
    return orvo::trapped(kModule, SENSE_PROC("m_BuildCompositeMacro"), std::shared_ptr<kvMacro>(), [&] {
        const auto video = pageWithCommands(keypad, kVideoPower);
        const auto current = pageWithCommands(keypad, kCurrentPower);
        if (!video && !current)
            return std::shared_ptr<kvMacro>();
        // In memory only, without an ID: the macro table registers none for it.
        auto composite = std::make_shared<kvMacro>();
        for (std::int32_t k = 1; k <= kSenses; ++k) {
            std::shared_ptr<kvGTL> key;
            if (!video)
                key = current->GTL(k);
            else if (!current)
                key = video->GTL(k);
            else
                key = keyHasCommands(current->GTL(k)) ? current->GTL(k) : video->GTL(k);
            // A sense without a key adds nothing.
            const auto macro = key ? (tier1 ? key->Tier1Macro() : key->Tier2Macro()) : nullptr;
            for (std::int32_t pos = 1; macro && pos <= macro->CommandCount(); ++pos)
                if (const auto command = macro->Command(pos))
                    composite->f_AddEntry(command->Clone(), 0);
        }
        // Null rather than an empty macro, because m_PrepareCompositeTbl picks its word count by
        // testing the pointers.
        return composite->CommandCount() > 0 ? composite : nullptr;
    });
}

// Layout after the header: the codes, then the on offsets, then the off offsets, in the same key
// order. Codes go straight into m_triggers while the offsets wait in two side lists, as they may
// follow only after the last code. Key 2 of page 1 and key 1 of page 2 give codes 1 and 8 and a
// table of 3 + 2 + 4 + 4 = 13 bytes.
void CXferSarvelSensesTbl::m_BuildTriggerTbl()
{
    orvo::trapped(kModule, SENSE_PROC("m_BuildTriggerTbl"), [&] {
        const auto keypad = senseKeypad();
        if (!keypad)
            return;
        ByteArray onList, offList;
        // Page 1 codes 0 to 7, page 2 codes 8 to 15.
        if (const auto page = pageWithCommands(*keypad, kVideoTriggers))
            m_BuildTriggerPage(*page, -1, onList, offList);
        if (const auto page = pageWithCommands(*keypad, kCurrentTriggers))
            m_BuildTriggerPage(*page, 7, onList, offList);
        if (m_entryCount <= 0)
            return;
        m_triggers[2] = static_cast<std::uint8_t>(m_entryCount);
        m_triggers.insert(m_triggers.end(), onList.begin(), onList.end());
        m_triggers.insert(m_triggers.end(), offList.begin(), offList.end());
    });
}

void CXferSarvelSensesTbl::m_BuildTriggerPage(const kvPage &page, std::int32_t codeOffset, ByteArray &onList,
                                              ByteArray &offList)
{
    for (std::int32_t k = 1; k <= kSenses; ++k) {
        // The trap sits inside the loop, so an error in one key costs that key and the next ones
        // are still handled.
        orvo::trapped(kModule, SENSE_PROC("m_BuildTriggerPage"), [&] {
            const auto key = page.GTL(k);
            if (!keyHasCommands(key))
                return;
            // The on macro goes into the macro table before the off macro.
            const std::uint16_t on = addMacro(key->Tier1Macro());
            const std::uint16_t off = addMacro(key->Tier2Macro());
            // Counted only after both macros are in the macro table, so an error while adding them
            // leaves no code without its two offsets.
            ++m_entryCount;
            m_triggers.push_back(static_cast<std::uint8_t>(k + codeOffset));
            xferbytes::appendWord(onList, on);
            xferbytes::appendWord(offList, off);
        });
    }
}
