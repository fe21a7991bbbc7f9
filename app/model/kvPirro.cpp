/*
 * Ties a command code to one optional macro and keeps both in step with a stored row.
 * SetCommandCode and SetMacro each write the whole record and change memory only when exactly one
 * row was updated. CreateMacro gets a new macro row and binds it through SetMacro. f_Initialize
 * looks the macro up in the project's macro list, which must therefore be filled before.
 */
#include "app/model/kvPirro.h"

#include "app/model/CMacroList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/store/MTblPirro.h"

namespace orvo::model {

bool kvPirro::HasCommands() const { return m_Macro && m_Macro->CommandCount() > 0; }

std::int16_t kvPirro::CommandCount() const { return m_Macro ? m_Macro->CommandCount() : 0; }

void kvPirro::SetCommandCode(std::uint8_t code)
{
    const QString source = QStringLiteral("kvPirro.CommandCode");
    if (m_ID <= 0)
        CError().RaiseError(520, source);
    // The record carries the second code and the macro ID along, so writing a new code leaves the
    // other columns at their present values.
    PirroData d = f_GetPirroData();
    d.KeyCode = code;
    if (MTblPirro::f_UpdatePirro(d) != 1)
        CError().RaiseError(513, source);
    m_CommandCode = code;
}

void kvPirro::SetMacro(const std::shared_ptr<kvMacro> &macro)
{
    const QString source = QStringLiteral("kvPirro.Macro");
    if (m_ID <= 0)
        CError().RaiseError(520, source);
    PirroData d = f_GetPirroData();
    d.MacroID = macro ? macro->ID() : 0;
    // A macro without a row is refused before the write, because its ID of 0 would be stored as no
    // macro at all.
    if (macro && macro->ID() <= 0)
        CError().RaiseError(520, source);
    if (MTblPirro::f_UpdatePirro(d) != 1)
        CError().RaiseError(513, source);
    RebindMacro(m_Macro, macro);
}

std::shared_ptr<kvMacro> kvPirro::CreateMacro()
{
    return ReRaise("kvPirro.CreateMacro", [&] {
        // A macro already bound is returned as it is, so repeated calls create no second row. The
        // result is null when no new macro row could be made.
        if (m_Macro)
            return m_Macro;
        if (auto m = NewMacroRow())
            SetMacro(m);
        return m_Macro;
    });
}

void kvPirro::f_Initialize(const PirroData &d)
{
    // The checks stand before the first assignment: a raise leaves the entry as it was.
    CheckShortID(d.ID, "Pirro key entry");
    CheckShortID(d.RefCount < 0 ? 0 : d.RefCount, "Pirro key entry reference count");
    m_ID = static_cast<std::int16_t>(d.ID);
    m_RefCount = static_cast<std::int16_t>(d.RefCount);
    m_CommandCode = d.KeyCode;
    m_SecondCode = d.SecondCode;
    // A macro ID of 0 or less gives no macro, without a search in the list.
    m_Macro = d.MacroID > 0 ? Project().MacroList().ItemByID(d.MacroID) : nullptr;
}

PirroData kvPirro::f_GetPirroData() const
{
    PirroData d;
    d.ID = m_ID;
    d.SecondCode = m_SecondCode;
    d.KeyCode = m_CommandCode;
    d.MacroID = m_Macro ? m_Macro->ID() : 0;
    d.RefCount = m_RefCount;
    return d;
}

void kvPirro::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    // The count in memory changes only when the store reports exactly one updated row, so a failed
    // update does not make the two drift apart.
    if (MTblPirro::UpdateRefCount(m_ID, action) == 1)
        m_RefCount = static_cast<std::int16_t>(m_RefCount + (action == kRefAdd ? 1 : -1));
}

void kvPirro::Clear()
{
    orvo::trapped("OrvoTovrin.kvPirro", "OrvoTovrin.kvPirro.Clear", [&] {
        if (m_Macro) {
            // The macro gives back its reference while the pointer is still held, and the entry's
            // row is deleted after that. If giving it back raises, the pointer stays and the
            // delete is not reached.
            m_Macro->f_UpdateRefCount(kRefSub);
            m_Macro.reset();
        }
        MTblPirro::f_DeletePirro(m_ID);
    });
}

} // namespace orvo::model
