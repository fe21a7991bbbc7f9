/*
 * Passes the lookup and change of a device's commands on to m_Commands, and makes deep copies of
 * the whole component.
 */
#include "app/rs232/CRs232Component.h"

#include "app/rs232/Rs232Steps.h"

namespace orvo::rs232 {

CRs232ComponentPtr CRs232Component::Clone() const
{
    auto copy = std::make_shared<CRs232Component>();
    StepTrap run("OrvoTovrin.CRs232Component", "OrvoTovrin.CRs232Component.Clone");
    run.step([&] {
        copy->SetBrandName(m_BrandName);
        copy->SetComponentName(m_ComponentName);
    });
    // Each command is cloned rather than shared, so renaming or editing one in the copy leaves
    // this component's own command as it was.
    for (const CRS232CommandPtr &command : m_Commands)
        run.step([&] { copy->AddRS232Cmd(command->Clone(), 0); });
    run.step([&] { copy->SetFileName(m_FileName); });
    return copy;
}

void CRs232Component::AddRS232Cmd(const CRS232CommandPtr &command, std::int32_t position)
{
    m_Commands.Add(command, position);
}

void CRs232Component::RemoveRS232Cmd(const QString &name) { m_Commands.Remove(name); }

CRS232CommandPtr CRs232Component::Item(const QString &name) const { return m_Commands.Item(name); }

bool CRs232Component::CommandExists(const QString &name) const { return m_Commands.Item(name) != nullptr; }

std::int32_t CRs232Component::Count() const { return m_Commands.Count(); }

void CRs232Component::Clear()
{
    m_Commands.Clear();
    // Raised after the list is emptied, so a directly connected slot already finds no commands.
    emit Cleared();
}

} // namespace orvo::rs232
