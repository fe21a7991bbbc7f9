/*
 * Copies the project's five lists on construction, clears the sense zone out of the originals, and
 * assigns the copies back on destruction.
 */
#include "app/compiler/SenseZoneOut.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"

namespace orvo::compiler {

SenseZoneOut::SenseZoneOut()
{
    auto &p = model::Project();
    m_Macros = p.MacroList();
    m_GTLs = p.GTLList();
    m_Pages = p.PageList();
    m_Keypads = p.KeypadList();
    m_Zones = p.ZoneList();
    p.ClearSenseZone();
}

SenseZoneOut::~SenseZoneOut()
{
    // An exception leaving a destructor would end the program, so the trap holds it here.
    orvo::trapped("OrvoTovrin.SenseZoneOut", "OrvoTovrin.SenseZoneOut.Restore", [&] {
        auto &p = model::Project();
        p.MacroList() = m_Macros;
        p.GTLList() = m_GTLs;
        p.PageList() = m_Pages;
        p.KeypadList() = m_Keypads;
        p.ZoneList() = m_Zones;
    });
}

} // namespace orvo::compiler
