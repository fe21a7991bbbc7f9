// Pronto CCF files from outside: any bytes walked as a device list, every
// device's hard buttons and panels converted as the converter does it, must
// end in a result or a malformed-file report, never a crash, a hang or a
// stray access. Every device's file stem is its name's stem followed only by
// underscores, and no two are equal, however many devices are named alike.
// The same bytes also go in as one pasted Pronto code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/ir/ccf/CcfDevices.h"
#include "app/ir/ccf/ProntoConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    {
        modCCF::ProntoConverter pasted(bytes);
        if (pasted.ConvertActionList())
            pasted.WriteCodeHeader();
    }
    modCCF::CcfImage image(std::move(bytes));
    try {
        modCCF::CcfDevices devices(image);
        modCCF::UniqueStems stems;
        std::set<std::string> taken;
        for (std::int64_t device = devices.FirstDevice(); device != 0; device = devices.NextDevice(device)) {
            const std::string stem = devices.DeviceStem(device);
            const std::string unique = stems.Take(stem);
            if (unique.compare(0, stem.size(), stem) != 0 ||
                unique.find_first_not_of('_', stem.size()) != std::string::npos || !taken.insert(unique).second)
                std::abort();
            std::vector<modCCF::CcfCommand> commands;
            devices.HardButtonCommands(device, commands);
            try {
                devices.PanelCommands(device, commands);
            } catch (const modCCF::CcfMalformed &) {
            }
        }
    } catch (const modCCF::CcfMalformed &) {
    }
    return 0;
}
