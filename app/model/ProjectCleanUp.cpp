#include "app/model/ProjectCleanUp.h"

#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/store/MDBase.h"

namespace orvo::model {

namespace {

// Clears every unreferenced object of the list and removes it by the ID it
// had (a cleared GTL key or macro forgets its ID).
template <class List>
void sweep(List &list)
{
    for (const auto &item : list.NewEnum()) {
        if (item->RefCount() > 0)
            continue;
        const std::int32_t id = item->ID();
        item->Clear();
        list.Remove(id);
    }
}

} // namespace

void CleanUpObjects(bool)
{
    if (MDBase::FileVersion() < 2)
        return;
    CProjectData *p = nullptr;
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.CleanUp", [&] { p = &Project(); });
    if (!p)
        return;
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupKeypads", [&] { sweep(p->KeypadList()); });
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupPirros", [&] { sweep(p->PirroList()); });
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupPages", [&] { sweep(p->PageList()); });
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupGTLs", [&] { sweep(p->GTLList()); });
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupMacros", [&] { sweep(p->MacroList()); });
}

} // namespace orvo::model
