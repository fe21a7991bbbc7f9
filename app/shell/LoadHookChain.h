#pragma once
// A part's own step at the end of every main window's load, after whatever
// load hook was in place before it (the program's wizard openers, the
// parts installed earlier).
#include <functional>

namespace orvo::shell {

class frmMain;

// Chains step behind the load hook in place; gives back that hook.
std::function<void(frmMain &)> ChainLoadHook(std::function<void(frmMain &)> step);

// A step that is chained once and can be taken out again: a second Install
// changes nothing, Remove puts back the hook found at installation.
class ChainedLoadHook {
public:
    explicit ChainedLoadHook(std::function<void(frmMain &)> step);

    // True when this call chained the step, false when it was in place.
    bool Install();
    // True when the step was in place and is now taken out.
    bool Remove();
    bool Installed() const { return m_Installed; }

private:
    std::function<void(frmMain &)> m_Step;
    std::function<void(frmMain &)> m_Previous;
    bool m_Installed = false;
};

} // namespace orvo::shell
