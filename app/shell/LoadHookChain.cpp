/*
 * Load hooks are chained by wrapping: the new hook captures the one in place, runs it first and
 * then its own step.
 */
#include "app/shell/LoadHookChain.h"

#include <utility>

#include "app/shell/frmMain.h"

namespace orvo::shell {

std::function<void(frmMain &)> ChainLoadHook(std::function<void(frmMain &)> step)
{
    std::function<void(frmMain &)> previous = frmMain::LoadHook();
    frmMain::SetLoadHook([previous, step = std::move(step)](frmMain &main) {
        if (previous)
            previous(main);
        step(main);
    });
    return previous;
}

ChainedLoadHook::ChainedLoadHook(std::function<void(frmMain &)> step) : m_Step(std::move(step)) {}

bool ChainedLoadHook::Install()
{
    if (m_Installed)
        return false;
    // Passes a copy, so the step can be installed again after Remove.
    m_Previous = ChainLoadHook(m_Step);
    m_Installed = true;
    return true;
}

bool ChainedLoadHook::Remove()
{
    if (!m_Installed)
        return false;
    // Steps chained later drop out too, so remove in reverse order of installation.
    frmMain::SetLoadHook(std::move(m_Previous));
    m_Previous = {};
    m_Installed = false;
    return true;
}

} // namespace orvo::shell
