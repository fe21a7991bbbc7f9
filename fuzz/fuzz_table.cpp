// Table files from outside: any bytes opened as a table must give a code,
// never a crash, a hang or a stray access.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "records/KarstRecords.h"

using namespace karstx;
using namespace fuzzscratch;

// Writes the input to a scratch file, opens it through a table handle filled in by hand and, if
// the file can be queried, reads its records, then writes, deletes, recalls, appends and packs
// before a last read. The handles are fresh for each input, but the column array is static and has
// to be cleared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::u16string path = scratchPath("fuzz-table", "t.qtb");
    writeInput(path, data, size);

    DatabaseHandle db{};
    db.alignment = 8;
    static TableColumn columns[255];
    std::memset(columns, 0, sizeof columns);
    TableHandle t{};
    t.database = &db;
    t.columns = columns;
    t.columnCapacity = 255;
    // The extra character carries the terminating zero.
    std::memcpy(t.dataFilePath, path.c_str(), (path.size() + 1) * 2);

    if (_DrvOpenDbTable(&t, 'W', 'N') != 0)
        return 0;
    std::int32_t hasLong = 0;
    if (_DrvQueryTableFile(&t, &hasLong, nullptr) == 0) {
        std::vector<uint8_t> row(t.rowBufferWidth + 8, 0);
        std::uint32_t count = 0;
        _DrvQueryTableSize(&t, &count);
        // With count = 3 this asks for records 0 to 4, one number beyond the count.
        for (std::uint32_t n = 0; n <= count + 1 && n < 3000; ++n)
            _DrvReadRecord(&t, n, row.data());
        _DrvWriteRecord(&t, 1, row.data());
        _DrvDeleteRecord(&t, count);
        _DrvRecallRecord(&t, count);
        std::uint32_t n = 0;
        _DrvAppendRecord(&t, row.data(), &n);
        _DrvPackTable(&t, 0);
        _DrvReadRecord(&t, 1, row.data());
    }
    _DrvCloseDbTable(&t);
    return 0;
}
