/*
 * Ties an entry to its macro, writing the row first and changing the object in memory only once
 * exactly one row was updated. CreateMacro passes a new macro through SetMacro, so both share its
 * checks. f_Initialize supplies the ID that SetMacro requires.
 */
#include "app/model/kvRS232.h"

#include "app/model/CMacroList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/store/MTblRS232.h"

namespace orvo::model {

std::int32_t kvRS232::CommandCount() const { return m_Macro ? m_Macro->CommandCount() : 0; }

std::shared_ptr<kvMacro> kvRS232::CreateMacro()
{
    return ReRaise("OrvoTovrin.kvRS232.CreateMacro", [&] {
        if (m_Macro)
            return m_Macro;
        if (auto m = NewMacroRow())
            SetMacro(m);
        return m_Macro;
    });
}

void kvRS232::SetMacro(const std::shared_ptr<kvMacro> &macro)
{
    const QString source = QStringLiteral("kvRS232.Macro");
    if (m_ID < 1)
        CError().RaiseError(520, source);
    RS232Data d;
    d.EntryID = m_ID;
    d.MacroID = macro ? macro->ID() : 0;
    // A null macro passes this check and is stored as MacroID 0, which f_Initialize reads back as
    // no macro.
    if (macro && macro->ID() < 1)
        CError().RaiseError(520, source);
    if (MTblRS232::f_UpdateRS232(d) != 1)
        CError().RaiseError(513, source);
    RebindMacro(m_Macro, macro);
}

void kvRS232::f_Initialize(const RS232Data &d)
{
    m_ID = d.EntryID;
    m_Macro = d.MacroID > 0 ? Project().MacroList().ItemByID(d.MacroID) : nullptr;
}

} // namespace orvo::model
