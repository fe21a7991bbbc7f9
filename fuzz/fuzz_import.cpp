// Delimited text files from outside: any bytes imported into a table, or
// made into a table of their own, must give a code, never a crash, a hang
// or a stray access.
//
// Input: one byte of options (bit 0 no header, bit 1 no numeric long
// values, bits 2-3 the delimiter), two bytes (little-endian) of side-file
// length, the side file ".qvd", then the text file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/interface/KarstOperations.h"

using namespace karstx;

namespace {

struct Engine {
    std::filesystem::path dir;
    std::int32_t hinst = 0, hdb = 0, table = 0;
    std::u16string text, side;

    static std::u16string wide(const std::filesystem::path &p)
    {
        std::string s = p.string();
        return std::u16string(s.begin(), s.end());
    }

    Engine()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-import-XXXXXX").string();
        const char *made = mkdtemp(tmpl.data());
        if (!made)
            std::abort();
        dir = made;
        text = wide(dir / "in.txt");
        side = wide(dir / "in.qvd");
        std::u16string db = wide(dir / "fz.pjd");
        std::ofstream(dir / "fz.pjd").close();
        if (CreateInstance(&hinst) || ops::CreateDb(hinst, db.c_str(), u"2", u"karst2", 0x1880) ||
            ops::OpenDb(hinst, db.c_str(), 0x2401, u"Fuzz", u"", u"", nullptr, &hdb) ||
            ops::CreateTable(hdb, u"T",
                             u"F1 char(20), F2 longvarchar, F3 numeric(10:2), F4 date, F5 time, F6 timestamp, "
                             u"F7 tinyint, F8 smallint, F9 integer, F10 float, F11 real, F12 binary(4), "
                             u"F13 boolean, F14 counter, F15 byte, F16 word, F17 dword, F18 updatecount, "
                             u"F19 longvarbinary, F20 varchar(30), F21 decimal(8), F22 longint, F23 qword",
                             0, &table))
            std::abort();
    }
    ~Engine()
    {
        ops::CloseDb(hdb);
        ShutdownInstance(hinst);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void put(const std::filesystem::path &p, const uint8_t *data, size_t size)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > (1u << 18))
        return 0;
    static Engine engine;
    static unsigned runs = 0;
    const std::int32_t options = data[0] & 3;
    static const char16_t delimiters[] = {u',', u';', u':', u'|'};
    const char16_t delimiter = delimiters[(data[0] >> 2) & 3];
    size_t sideLength = static_cast<size_t>(data[1] | data[2] << 8);
    if (sideLength > size - 3)
        sideLength = size - 3;
    put(engine.dir / "in.qvd", data + 3, sideLength);
    put(engine.dir / "in.txt", data + 3 + sideLength, size - 3 - sideLength);

    ops::ImportTable(engine.table, engine.text.c_str(), options, delimiter);
    std::int32_t made = 0;
    if (ops::CreateTableFromFile(engine.hdb, u"Made", engine.text.c_str(), 0, delimiter, &made) == 0 && made)
        ops::DropTable(made, 0);
    // The rows go again now and then, so the table stays small.
    if (++runs % 64 == 0) {
        std::int32_t count = 0;
        ops::DeleteRows(engine.table, 0, &count);
        ops::PackTable(engine.table, 0);
    }
    return 0;
}
