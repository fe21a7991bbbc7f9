// Variable-data files from outside: any bytes opened as one must give a
// code, never a crash, a hang or a stray access.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "records/KarstRecords.h"

using namespace karstx;
using namespace fuzzscratch;

// Opens the input as a variable-data file through handles linked by hand, retrieves items by
// references from the input and then by small fixed ones, and last adds, removes and writes items
// on the same open handle before closing it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::u16string path = scratchPath("fuzz-vardata", "t.vld");
    if (!writeInput(path, data, size))
        return 0;
    DatabaseHandle db{};
    TableHandle t{};
    t.database = &db;
    t.accessLetter = u'W';
    t.shareLetter = u'N';
    VardataHandle &vd = t.vardata;
    vd.database = &db;
    vd.table = &t;
    std::memcpy(vd.path, path.c_str(), (path.size() + 1) * 2);

    if (_DrvOpenVardata(&vd, 'W', 'N') != 0)
        return 0;
    // References taken from the input itself, then the ordinary operations.
    std::vector<uint8_t> buffer(1u << 16);
    // Four bytes make one reference, so at most 16 come from the first 64 bytes of input; a
    // shorter tail is left out.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        std::uint32_t ref;
        std::memcpy(&ref, data + i, 4);
        // Keeps the reference within 0 to 4095: 5000 becomes 904.
        ref %= 4096;
        std::uint32_t len = 0, cap = 0;
        if (_DrvQueryBinVardataSize(&vd, ref, &len, &cap) == 0 && len + 4 <= buffer.size())
            _DrvRetrieveBinVardataItem(&vd, ref, buffer.data());
    }
    for (std::uint32_t ref = 1; ref < 40; ++ref) {
        std::uint32_t len = 0, cap = 0;
        if (_DrvQueryVardataSize(&vd, ref, &len, &cap) == 0 && len + 2 <= buffer.size())
            _DrvRetrieveVardataItem(&vd, ref, buffer.data());
    }
    std::uint32_t ref = 0;
    // The largest size passed with this array is 300, its full length; a larger one would read
    // past its end.
    static const std::uint8_t item[300] = {1, 2, 3};
    _DrvAddBinVardataItem(&vd, 100, item, &ref);
    _DrvRemoveVardataItem(&vd, 2);
    _DrvRemoveVardataItem(&vd, 1);
    _DrvAddBinVardataItem(&vd, 300, item, &ref);
    _DrvAddVardataItem(&vd, -1, u"text", &ref);
    _DrvWriteBinVardataItem(&vd, 50, item, 1);
    _DrvCloseVardata(&vd);
    return 0;
}
