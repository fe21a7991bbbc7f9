/*
 * Holds one process-wide switch, off until Set turns it on.
 */
#include "app/store/SizeCountSetting.h"

namespace SizeCountSetting {
namespace {
bool &flag()
{
    static bool on = false;
    return on;
}
} // namespace
bool On() { return flag(); }
void Set(bool on) { flag() = on; }
} // namespace SizeCountSetting
