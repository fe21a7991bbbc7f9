// Keypad icons come in as picture files and inside projects from anyone:
// any bytes must load or be refused without a crash or a read past their
// end, and an icon taken as ready must hold the pixel rows the icon tables
// read.
#include <cstdint>
#include <cstdlib>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CBitmap.h"

using orvo::model::CBitmap;

// The loader logs what it traps; here the entries only have to be well-formed.
void orvo::detail::logTrapped(const char *module, const char *procedure, const TrappedError &) noexcept
{
    if (!module || !*module || !procedure || !*procedure)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0; // the decoder's own speed is not what is tried here
    const ByteArray bytes(data, data + size);
    CBitmap b;
    if (!b.GetBmpFromData(bytes)) {
        if (size == 0 && !b.FileData().empty())
            std::abort();
        return 0;
    }
    const bool lunet = b.IsBmpLunetReady(), tessel = b.IsBmpTesselReady();
    if (lunet && tessel)
        std::abort();
    if (lunet || tessel) {
        if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M' || b.BitsPerPixel() != 1 || b.Width() != 31)
            std::abort(); // only a BMP of the icon layout
        const std::size_t rows = lunet ? 10 : 9;
        if (b.DataBytes().size() < rows * 4)
            std::abort(); // every row is there
    }
    if (b.ColourTable().size() * 4 > size)
        std::abort();
    (void)b.InvertPic();
    return 0;
}
