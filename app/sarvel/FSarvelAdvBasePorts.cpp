// The advanced eight-zone editor's serial port and dual tuner tabs.
#include "app/sarvel/FSarvelAdvBase.h"

namespace orvo::sarvel {

void FSarvelAdvBase::m_DisplayRs232Settings() {}

void FSarvelAdvBase::m_DisplayDualTunerSettings() {}

} // namespace orvo::sarvel
