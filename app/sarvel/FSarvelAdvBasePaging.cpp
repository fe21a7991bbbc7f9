// The advanced eight-zone editor's Paging and Sense Setup tabs.
#include "app/sarvel/FSarvelAdvBase.h"

namespace orvo::sarvel {

void FSarvelAdvBase::m_DisplayDoorBellSettings() {}

} // namespace orvo::sarvel
