#pragma once
// The sense zone's keypads, pages, GTL keys and macros out of the project's
// lists for as long as this object lives, so that a compile's general passes
// never meet them; the lists the editors hold are put back as they were when
// it goes. The sense zone itself stays reachable as ZoneObj(255).
// Only for work that does not pump window messages: an edit made meanwhile
// would be undone by the restore.
#include "app/model/CGTLList.h"
#include "app/model/CKeyPadList.h"
#include "app/model/CMacroList.h"
#include "app/model/CPageList.h"
#include "app/model/CZoneList.h"

namespace orvo::compiler {

class SenseZoneOut {
public:
    SenseZoneOut();
    ~SenseZoneOut();
    SenseZoneOut(const SenseZoneOut &) = delete;
    SenseZoneOut &operator=(const SenseZoneOut &) = delete;

private:
    model::CMacroList m_Macros;
    model::CGTLList m_GTLs;
    model::CPageList m_Pages;
    model::CKeyPadList m_Keypads;
    model::CZoneList m_Zones;
};

} // namespace orvo::compiler
