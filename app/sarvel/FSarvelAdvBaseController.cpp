// The advanced eight-zone editor's Controller and Zone Linking tabs.
#include "app/sarvel/FSarvelAdvBase.h"

namespace orvo::sarvel {

void FSarvelAdvBase::m_DisplayZoneLinking() {}

void FSarvelAdvBase::m_DisplayBackLightSetting() {}

void FSarvelAdvBase::m_DisplayMonitorLockout() {}

} // namespace orvo::sarvel
