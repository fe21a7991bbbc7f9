/*
 * Holds the two optional macros of a key and keeps the binding in step with the key's row. Both
 * public setters and both create methods run through setTier, which writes the whole record before
 * RebindMacro changes the held pointer. f_Initialize resolves macro IDs through the project's
 * macro list, so the macros must be in that list before keys are loaded.
 */
#include "app/model/kvGTL.h"

#include "app/model/CMacroList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblMacro.h"

namespace orvo::model {

std::int16_t kvGTL::CommandCount() const
{
    return static_cast<std::int16_t>((m_Tier1 ? m_Tier1->CommandCount() : 0) +
                                     (m_Tier2 ? m_Tier2->CommandCount() : 0));
}

void kvGTL::setTier(int tier, const std::shared_ptr<kvMacro> &macro)
{
    const char *source = tier == 1 ? "kvGTL.Tier1Macro" : "kvGTL.Tier2Macro";
    if (m_ID < 1)
        CError().RaiseError(520, QLatin1String(source));
    // A macro without a row cannot be bound: its 0 would read as no macro.
    if (macro && macro->ID() < 1)
        CError().RaiseError(520, QLatin1String(source));
    // The update takes a full record, so it starts from the current state and changes one ID. With
    // macros 12 and 7 bound, clearing tier 1 writes 0 and 7, and tier 2 stays bound.
    GTLData d = f_GetGTLData();
    (tier == 1 ? d.Tier1MacroID : d.Tier2MacroID) = macro ? macro->ID() : 0;
    if (MTblGTL::f_UpdateGTL(d) != 1)
        CError().RaiseError(513, QLatin1String(source));
    RebindMacro(tier == 1 ? m_Tier1 : m_Tier2, macro);
}

void kvGTL::SetTier1Macro(const std::shared_ptr<kvMacro> &macro) { setTier(1, macro); }
void kvGTL::SetTier2Macro(const std::shared_ptr<kvMacro> &macro) { setTier(2, macro); }

std::shared_ptr<kvMacro> kvGTL::createTier(int tier)
{
    return ReRaise(tier == 1 ? "kvGTL.CreateTier1Macro" : "kvGTL.CreateTier2Macro", [&] {
        // This is a reference to the member, so the return at the end sees the macro that setTier
        // has bound in the meantime.
        std::shared_ptr<kvMacro> &held = tier == 1 ? m_Tier1 : m_Tier2;
        if (held)
            return held;
        // Without a new macro row nothing is bound, and the caller gets a null pointer; callers
        // must test for it.
        if (auto m = NewMacroRow())
            setTier(tier, m);
        return held;
    });
}

std::shared_ptr<kvMacro> kvGTL::CreateTier1Macro() { return createTier(1); }
std::shared_ptr<kvMacro> kvGTL::CreateTier2Macro() { return createTier(2); }

void kvGTL::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    if (MTblGTL::f_UpdateRefCount(action, m_ID) == 1)
        m_RefCount = static_cast<std::int16_t>(m_RefCount + (action == kRefAdd ? 1 : -1));
}

GTLData kvGTL::f_GetGTLData() const
{
    GTLData d;
    d.ID = m_ID;
    d.Tier1MacroID = m_Tier1 ? m_Tier1->ID() : 0;
    d.Tier2MacroID = m_Tier2 ? m_Tier2->ID() : 0;
    d.RefCount = m_RefCount;
    return d;
}

void kvGTL::f_Initialize(const GTLData &d)
{
    // Both checks come before the first assignment, so a raise leaves the key unchanged and the
    // casts below cannot cut off an ID that is too large. A reference count of -1 is checked as 0
    // and then stored as -1.
    CheckShortID(d.ID, "GTL key");
    CheckShortID(d.RefCount < 0 ? 0 : d.RefCount, "GTL key reference count");
    m_ID = static_cast<std::int16_t>(d.ID);
    m_RefCount = static_cast<std::int16_t>(d.RefCount);
    CMacroList &macros = Project().MacroList();
    // An ID of 0 or less means that the tier has no macro, and the list is not asked.
    m_Tier1 = d.Tier1MacroID > 0 ? macros.ItemByID(d.Tier1MacroID) : nullptr;
    m_Tier2 = d.Tier2MacroID > 0 ? macros.ItemByID(d.Tier2MacroID) : nullptr;
}

void kvGTL::Clear()
{
    FailureSteps run("OrvoTovrin.kvGTL", "OrvoTovrin.kvGTL.Clear");
    run.step([&] {
        if (m_Tier1)
            m_Tier1->f_UpdateRefCount(kRefSub);
        m_Tier1.reset();
    });
    run.step([&] {
        if (m_Tier2)
            m_Tier2->f_UpdateRefCount(kRefSub);
        m_Tier2.reset();
    });
    // The key's row goes after the references on its macros have been given back. The ID is set to
    // 0 only afterwards, because the delete still needs it.
    run.step([&] { MTblGTL::f_DeleteGTL(m_ID); });
    m_ID = 0;
    run.Log();
}

} // namespace orvo::model
