/*
 * Holds named RS-232 commands with their bytes, and a list that keeps them both in order and
 * findable by name. Each command owns its byte buffer, which is replaced as a whole when data is
 * assigned or cleared. The list stores every command in two parallel vectors and a hash, so Add,
 * Remove and Clear must change all three together.
 */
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
    // The bytes go through AssignData into the copy's own buffer, so later changes to either
    // command do not reach the other.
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
        // The old buffer is already gone here. With 5 bytes of data, length 3 keeps the first
        // three, while length 6 keeps none rather than all five.
        if (length >= 1 && static_cast<std::size_t>(length) <= data.size())
            m_Data->AddBytes(ByteArray(data.begin(), data.begin() + length));
    });
}

void CRS232Command::Clear() { m_Data = std::make_unique<CByteArray>(); }

std::int32_t CRS232Command::CmdLen() const { return m_Data->Count(); }

// ---- CRS232CommandList

void CRS232CommandList::Add(const CRS232CommandPtr &command, std::int32_t position)
{
    if (!command)
        return;
    const QString k = key(command->CommandName());
    if (m_Index.contains(k))
        return;
    const std::int32_t count = Count();
    // With 3 commands, position 2 gives index 1, while 0 or 4 gives index 3, the end.
    const std::size_t at = position >= 1 && position <= count ? static_cast<std::size_t>(position - 1) : m_Items.size();
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(at), command);
    m_Keys.insert(m_Keys.begin() + static_cast<std::ptrdiff_t>(at), k);
    m_Index.insert(k, command);
}

void CRS232CommandList::Remove(const QString &name)
{
    const QString k = key(name);
    if (!m_Index.remove(k))
        return;
    // Searches the stored keys, not the commands' present names, because a command renamed after
    // Add is still listed under its old key.
    const auto it = std::find(m_Keys.begin(), m_Keys.end(), k);
    if (it == m_Keys.end())
        return;
    // Erased before the key, since the offset is computed from an iterator that erasing from
    // m_Keys invalidates.
    m_Items.erase(m_Items.begin() + (it - m_Keys.begin()));
    m_Keys.erase(it);
}

// An unknown name gives a null pointer.
CRS232CommandPtr CRS232CommandList::Item(const QString &name) const { return m_Index.value(key(name)); }

std::int32_t CRS232CommandList::Count() const { return static_cast<std::int32_t>(m_Items.size()); }

void CRS232CommandList::Clear()
{
    orvo::trapped(kListModule, "OrvoTovrin.CRS232CommandList.Clear", [&] {
        m_Items.clear();
        m_Keys.clear();
        m_Index.clear();
    });
}

} // namespace orvo::rs232
