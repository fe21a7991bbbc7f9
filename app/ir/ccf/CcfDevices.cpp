/*
 * Walks the linked device list of a CCF image and turns the buttons of each device into named
 * commands. Devices, panels, buttons and names are reached through file offsets, where 0 means
 * none. HardButtonCommands and PanelCommands both end in addCommand, which runs the one shared
 * converter and copies out its code area. DeviceStem rewrites names in the image itself, so the
 * component text of a command depends on whether the first device's stem was taken before.
 * UniqueStems stands apart and keeps equal stems distinct.
 */
#include "app/ir/ccf/CcfDevices.h"

namespace modCCF {

namespace {
constexpr std::int64_t kFirstDeviceField = 52;
constexpr std::int64_t kDeviceName = 4;
constexpr std::int64_t kDeviceActions = 16;
constexpr std::int64_t kDevicePanels = 60;
constexpr std::int64_t kPanelItemCount = 8;
constexpr std::int64_t kPanelItems = 10;
constexpr std::int64_t kItemSize = 9;
constexpr int kButtonItem = 1;
constexpr std::size_t kNameWidth = 20;

const char *const kLabels[CcfDevices::kHardButtons] = {
    "[Source]", "[Hrd Left Button]", "[Hrd Right Button]", "[Hrd Vol-]",
    "[Hrd vol+]", "[Hrd Chan-]", "[Hrd Chan+]", "[Hrd Mute Button]",
};

bool isNameCharacter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}
} // namespace

CcfDevices::CcfDevices(CcfImage &image) : m_image(image), m_converter(image) {}

const char *CcfDevices::HardButtonLabel(int k) { return k >= 0 && k < kHardButtons ? kLabels[k] : ""; }

std::int64_t CcfDevices::FirstDevice() const { return m_image.ReadBigEndian(kFirstDeviceField, 4); }

// Records the given device before following its link, so a record that links to itself is caught
// too. The set is never cleared: a second walk over two or more devices with the same object
// throws CcfMalformed.
std::int64_t CcfDevices::NextDevice(std::int64_t device)
{
    m_devicesSeen.insert(device);
    const std::int64_t next = m_image.ReadBigEndian(device, 4);
    if (next != 0 && m_devicesSeen.count(next))
        throw CcfMalformed();
    return next;
}

std::string CcfDevices::DeviceStem(std::int64_t device)
{
    const std::int64_t name = m_image.ReadBigEndian(device + kDeviceName, 4);
    std::string stem;
    if (name != 0 && name < m_image.Length()) {
        const std::int64_t n = m_image.ReadBigEndian(name, 1);
        // A name that runs past the end of the file keeps what is there.
        for (std::int64_t i = 1; i <= n && name + i < m_image.Length(); ++i) {
            // At returns a reference, so the replacement lands in the image: TV/Sat is stored as
            // TV-Sat.
            std::uint8_t &c = m_image.At(name + i);
            if (!isNameCharacter(c))
                c = '-';
            stem += static_cast<char>(c);
        }
    }
    // Only the stem is trimmed; the blanks stay in the image.
    const auto first = stem.find_first_not_of(' ');
    stem = first == std::string::npos ? std::string() : stem.substr(first, stem.find_last_not_of(' ') - first + 1);
    return stem.empty() ? std::string("A") : stem;
}

std::string CcfDevices::ReadCcfName(std::int64_t field, bool buttonName) const
{
    // This guard also covers a field exactly at the end, for which ReadBigEndian would throw.
    if (field <= 0 || field >= m_image.Length())
        return {};
    const std::int64_t n = m_image.ReadBigEndian(field, 1);
    std::string text;
    for (std::int64_t i = 1; i <= n && text.size() < kNameWidth && field + i < m_image.Length(); ++i)
        text += static_cast<char>(m_image.ReadBigEndian(field + i, 1));
    if (buttonName && n == 1 && text.size() == 1 && static_cast<std::uint8_t>(text[0]) >= 0x80) {
        static const char digits[] = "0123456789ABCDEF";
        const auto c = static_cast<std::uint8_t>(text[0]);
        return std::string("[ ") + digits[c >> 4] + digits[c & 15] + " ]";
    }
    return text;
}

bool CcfDevices::addCommand(std::int64_t actionList, const std::string &name, std::vector<CcfCommand> &out)
{
    if (actionList == 0 || !m_converter.ConvertActionList(actionList))
        return false;
    // The header is built from the converter's state and has to be in the code area before the
    // copy below.
    m_converter.WriteCodeHeader();
    // Every command carries the name of the file's first device.
    const std::int64_t first = FirstDevice();
    CcfCommand c;
    c.component = ReadCcfName(m_image.ReadBigEndian(first + kDeviceName, 4));
    c.name = name;
    c.code = m_converter.Code();
    out.push_back(std::move(c));
    return true;
}

void CcfDevices::HardButtonCommands(std::int64_t device, std::vector<CcfCommand> &out)
{
    for (int k = 0; k < kHardButtons; ++k)
        addCommand(m_image.ReadBigEndian(device + kDeviceActions + 4 * k, 4), kLabels[k], out);
}

void CcfDevices::PanelCommands(std::int64_t device, std::vector<CcfCommand> &out)
{
    // The set is local to the call, so only a loop within this device's own panel list throws.
    std::set<std::int64_t> panelsSeen;
    for (std::int64_t panel = m_image.ReadBigEndian(device + kDevicePanels, 4); panel != 0;
         panel = m_image.ReadBigEndian(panel, 4)) {
        if (!panelsSeen.insert(panel).second)
            throw CcfMalformed();
        const std::int32_t items = m_image.ReadBigEndian(panel + kPanelItemCount, 1);
        for (std::int32_t i = 0; i < items; ++i) {
            // Item 2 starts at panel + 10 + 18; its button offset is at byte 4 and its type at
            // byte 8.
            const std::int64_t item = panel + kPanelItems + kItemSize * i;
            const std::int64_t button = m_image.ReadBigEndian(item + 4, 4);
            if (m_image.ReadBigEndian(item + 8, 1) != kButtonItem || button == 0)
                continue;
            const std::int64_t actions = m_image.ReadBigEndian(button + 4, 4);
            if (actions == 0)
                continue;
            const std::int64_t nameField = m_image.ReadBigEndian(button + 8, 4);
            addCommand(actions, ReadCcfName(nameField, true), out);
        }
    }
}

// Taking TV, TV, TV_ and TV gives TV, TV_, TV__ and TV___: the third call finds TV_ taken by the
// second, and the fourth starts at two underscores and steps over TV__.
std::string UniqueStems::Take(const std::string &stem)
{
    // Every form of this stem with fewer underscores is taken already.
    std::size_t &known = m_underscores[stem];
    std::string candidate = stem + std::string(known, '_');
    while (m_taken.count(candidate)) {
        candidate += '_';
        ++known;
    }
    m_taken.insert(candidate);
    ++known;
    return candidate;
}

} // namespace modCCF
