// SQL text from outside: any statement run on a small database must give a
// code and a text, never a crash, a hang or a stray access.
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzScratch.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstOperations.h"

using namespace karstx;

namespace {

std::int32_t gInstance = 0, gDb = 0;
std::u16string gPath;

// The database every input runs on, made again when an input closed it.
bool openDatabase()
{
    if (gDb && handleRecord(gDb))
        return true;
    if (!gInstance && CreateInstance(&gInstance))
        return false;
    if (gPath.empty()) {
        gPath = fuzzscratch::scratchPath("fuzz-sql", "db.pjd");
        std::ofstream(std::string(gPath.begin(), gPath.end())).close();
        if (ops::CreateDb(gInstance, gPath.c_str(), u"2", u"karst2", 0x1880))
            return false;
    }
    if (ops::OpenDb(gInstance, gPath.c_str(), 0x2401, u"Fuzz", u"", u"", nullptr, &gDb))
        return false;
    std::int32_t h = 0;
    ops::CreateTable(gDb, u"T", u"F1 integer, F2 char(8), F3 longint, F4 numeric(6:2), F5 date", 0, &h);
    ops::CreateTable(gDb, u"U", u"K integer, G char(8), W float", 0, &h);
    for (const char16_t *s : {u"insert into T values (1, 'a', 5, 1.50, 20240101)",
                              u"insert into T values (2, 'b', -9000000000000000000, 2.25, 19991231)",
                              u"insert into U values (1, 'one', 0.5)", u"insert into U values (2, 'two', 1e300)"}) {
        std::int32_t out = 0;
        char16_t *text = nullptr;
        ops::ExecuteSQL(gDb, s, &out, &text);
        ops::FreeEngineBuffer(text);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096 || !openDatabase())
        return 0;
    // Two bytes a character, so every wide character can come up.
    std::u16string statement;
    for (size_t i = 0; i + 1 < size; i += 2)
        statement.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    std::int32_t out = 0;
    char16_t *text = nullptr;
    ops::ExecuteSQL(gDb, statement.c_str(), &out, &text);
    ops::FreeEngineBuffer(text);
    if (out) {
        std::uint32_t word = 0;
        if (handleFirstWord(out, word) && word == handleSignature(HT_HSELECT))
            ops::FreeSelect(out);
    }
    return 0;
}
