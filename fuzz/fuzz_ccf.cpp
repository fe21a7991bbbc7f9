// Pronto CCF files from outside: any bytes walked as a device list, every
// device's hard buttons and panels converted as the converter does it, must
// end in a result or a malformed-file report, never a crash, a hang or a
// stray access. The same bytes also go in as one pasted Pronto code.
#include <cstddef>
#include <cstdint>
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
        for (std::int64_t device = devices.FirstDevice(); device != 0; device = devices.NextDevice(device)) {
            (void)devices.DeviceStem(device);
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
