#pragma once
// The device list of a Pronto CCF file: each device's file-name stem, the
// commands of its hard buttons and of the buttons on its panels, each IR
// code converted into our format. Reads that the file cannot satisfy throw
// CcfMalformed; the caller decides how far that reaches. Standard C++ only.
#include "app/ir/ccf/CcfImage.h"
#include "app/ir/ccf/ProntoConverter.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace modCCF {

// One command of a device: texts in the CCF's code page, the code area as
// the converter left it (the header written).
struct CcfCommand {
    std::string component;
    std::string name;
    ProntoConverter::CodeArea code{};
};

class CcfDevices {
public:
    // The image's device names are rewritten in place as stems are taken.
    explicit CcfDevices(CcfImage &image);

    static constexpr int kHardButtons = 8;
    static const char *HardButtonLabel(int k);

    // The first device (0: the file holds none).
    std::int64_t FirstDevice() const;
    // The next device after this one, 0 at the end; a device met twice (a
    // list that loops) is a malformed file.
    std::int64_t NextDevice(std::int64_t device);
    // The device's name with every character other than an ASCII letter,
    // digit or blank made "-" (in the image too), trimmed; "A" when empty.
    std::string DeviceStem(std::int64_t device);
    // The commands of the device's own list and its hard buttons.
    void HardButtonCommands(std::int64_t device, std::vector<CcfCommand> &out);
    // The commands of the buttons placed on the device's panels (items
    // inside frames are not visited).
    void PanelCommands(std::int64_t device, std::vector<CcfCommand> &out);

    // A CCF name of at most 20 characters; empty for a field outside the
    // file. A button's name of one character of 0x80 or more is shown as
    // "[ XX ]".
    std::string ReadCcfName(std::int64_t field, bool buttonName = false) const;

private:
    bool addCommand(std::int64_t actionList, const std::string &name, std::vector<CcfCommand> &out);

    CcfImage &m_image;
    ProntoConverter m_converter;
    std::set<std::int64_t> m_devicesSeen;
};

// The file stems of one conversion: a stem already taken gets "_" appended
// until it is new (exact comparison). Each stem remembers how many of its
// underscored forms are taken, so many devices named alike cost what their
// names take to write, not a search of every name before.
class UniqueStems {
public:
    std::string Take(const std::string &stem);

private:
    std::unordered_set<std::string> m_taken;
    std::unordered_map<std::string, std::size_t> m_underscores;
};

} // namespace modCCF
