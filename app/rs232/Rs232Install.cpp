#include "app/rs232/Rs232Install.h"

#include "app/rs232/MRs232ObjHandles.h"
#include "app/shell/MOrvoGlobals.h"

namespace orvo::rs232 {

void InstallRs232Library()
{
    MOrvoGlobals::LibraryHooks hooks = MOrvoGlobals::CurrentLibraryHooks();
    hooks.rs232Init = &MRs232ObjHandles::InitObjects;
    hooks.rs232Free = &MRs232ObjHandles::FreeObjects;
    MOrvoGlobals::SetLibraryHooks(std::move(hooks));
}

} // namespace orvo::rs232
