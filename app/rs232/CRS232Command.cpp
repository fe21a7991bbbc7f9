#include "app/rs232/CRS232Command.h"

#include "app/foundation/CByteArray.h"
#include "app/foundation/ErrorTrap.h"
#include "app/rs232/Rs232Steps.h"

#include <algorithm>

namespace orvo::rs232 {

namespace {
constexpr const char *kCmdModule = "RS232Edit.CRS232Command";
constexpr const char *kListModule = "OrvoTovrin.CRS232CommandList";
} // namespace

QString FixRs232Name(const QString &name) { return name.trimmed().toUpper().left(kMaxRs232NameLen); }

CRS232Command::CRS232Command() : m_Data(std::make_unique<CByteArray>()) {}

CRS232Command::~CRS232Command() = default;

void CRS232Command::SetComponentName(const QString &name) { m_ComponentName = FixRs232Name(name); }

void CRS232Command::SetBrandName(const QString &name) { m_BrandName = FixRs232Name(name); }

void CRS232Command::SetCommandName(const QString &name) { m_CommandName = FixRs232Name(name); }

CRS232CommandPtr CRS232Command::Clone() const
{
    auto copy = std::make_shared<CRS232Command>();
    StepTrap run("OrvoTovrin.CRS232Command", "OrvoTovrin.CRS232Command.Clone");
    run.step([&] { copy->SetBrandName(m_BrandName); });
    run.step([&] { copy->SetComponentName(m_ComponentName); });
    run.step([&] { copy->SetCommandName(m_CommandName); });
    run.step([&] { copy->AssignData(RS232Data(), CmdLen()); });
    return copy;
}

ByteArray CRS232Command::RS232Data() const
{
    return orvo::trapped(kCmdModule, "RS232Edit.CRS232Command.RS232Data", ByteArray{}, [&] { return m_Data->ByteArray(); });
}

void CRS232Command::AssignData(const ByteArray &data, std::int32_t length)
{
    orvo::trapped(kCmdModule, "RS232Edit.CRS232Command.AssignData", [&] {
        m_Data = std::make_unique<CByteArray>();
        if (length >= 1 && static_cast<std::size_t>(length) <= data.size())
            m_Data->AddBytes(ByteArray(data.begin(), data.begin() + length));
    });
}

void CRS232Command::Clear() { m_Data = std::make_unique<CByteArray>(); }

std::int32_t CRS232Command::CmdLen() const { return m_Data->Count(); }

// ---- CRS232CommandList

std::vector<CRS232CommandList::Keyed>::const_iterator CRS232CommandList::find(const QString &name) const
{
    return std::find_if(m_Keyed.begin(), m_Keyed.end(), [&](const Keyed &k) {
        return QString::compare(k.key, name, Qt::CaseInsensitive) == 0;
    });
}

void CRS232CommandList::rebuild()
{
    m_Items.clear();
    for (const Keyed &k : m_Keyed)
        m_Items.push_back(k.command);
}

void CRS232CommandList::Add(const CRS232CommandPtr &command, std::int32_t position)
{
    if (!command)
        return;
    const QString key = command->CommandName();
    if (find(key) != m_Keyed.end())
        return;
    const std::int32_t count = Count();
    if (position != 0 && position >= 1 && position <= count)
        m_Keyed.insert(m_Keyed.begin() + (position - 1), Keyed{key, command});
    else
        m_Keyed.push_back(Keyed{key, command});
    rebuild();
}

void CRS232CommandList::Remove(const QString &name)
{
    auto it = find(name);
    if (it == m_Keyed.end())
        return;
    m_Keyed.erase(it);
    rebuild();
}

CRS232CommandPtr CRS232CommandList::Item(const QString &name) const
{
    auto it = find(name);
    return it == m_Keyed.end() ? nullptr : it->command;
}

std::int32_t CRS232CommandList::Count() const { return static_cast<std::int32_t>(m_Keyed.size()); }

void CRS232CommandList::Clear()
{
    orvo::trapped(kListModule, "OrvoTovrin.CRS232CommandList.Clear", [&] {
        m_Keyed.clear();
        m_Items.clear();
    });
}

} // namespace orvo::rs232
