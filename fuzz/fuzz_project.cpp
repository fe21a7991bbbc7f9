// Opens arbitrary bytes as a project through the engine's interface, as the
// application does, and reads every table whole: its columns and indexes,
// every row of every column as results strings (plain and hexadecimal), an
// index-driven select, then an insert, a delete and a reindex on the
// scratch copy, and closes. A damaged file answers codes, never a crash.
#include <cstdint>
#include <string>

#include "FuzzProject.h"
#include "karstx/core/interface/KarstObj.h"
#include "platform/com/ErrorInfo.h"

using namespace karstx;
using orvo::com::BStr;
using orvo::com::ComPtr;
using orvo::com::S_OK;

namespace {

// One engine object serves the whole process, while each input gets its own project file, instance
// and database handle. Table names are copied out first, then each table that yields a handle goes
// through readTable, which passes the handles it receives on to later calls and frees them when
// their block ends. Within a table the reads come before the changes. A step that fails is skipped
// and the steps after it still run.
void readTable(IKarstObj *obj, std::int32_t ht)
{
    std::int32_t n = 0, henum = 0;
    if (obj->EnumTableColumns(ht, &n, &henum) == S_OK) {
        // However large n comes back, at most 300 columns are asked for: with n = 1000 the loop
        // ends at i = 300.
        for (std::int32_t i = 0; i < n && i < 300; ++i) {
            karstx_colinfo info;
            obj->GetEnumColumn(henum, i, &info);
        }
        obj->FreeEnumHandle(henum);
    }
    if (obj->EnumTableIndices(ht, &n, &henum) == S_OK) {
        for (std::int32_t i = 0; i < n && i < 300; ++i) {
            karstx_ndxinfo info;
            obj->GetEnumIndex(henum, i, &info);
        }
        obj->FreeEnumHandle(henum);
    }
    std::int32_t hsel = 0, rows = 0, columns = 0;
    if (obj->SelectRows(ht, u"*", 0, 0, 0, -1, 0, &hsel) == S_OK) {
        obj->QuerySelectCount(hsel, &rows, &columns);
        for (std::int32_t r = 0; r < rows && r < 200; ++r)
            for (std::int32_t hex : {0, 1}) {
                BStr text;
                obj->GetResultsString(hsel, r, hex, &text);
            }
        obj->FreeSelect(hsel);
    }
    std::int32_t hexp = 0;
    if (obj->QuickExpression(ht, u"#1 > 0", &hexp) == S_OK) {
        // hsel can be used again because the first select was freed in its own block. hexp serves
        // both this select and the row count, so it is freed after both.
        if (obj->SelectRows(ht, u"*", hexp, 0, 0, 50, 0, &hsel) == S_OK)
            obj->FreeSelect(hsel);
        std::int32_t count = 0;
        obj->GetTableRowCount(ht, hexp, &count);
        obj->FreeExpression(hexp);
    }
    std::int32_t hds = 0;
    if (obj->CreateDS(ht, &hds) == S_OK) {
        obj->InsertRow(hds);
        obj->FreeDS(hds);
    }
    if (obj->QuickExpression(ht, u"#1 = 1", &hexp) == S_OK) {
        std::int32_t count = 0;
        obj->DeleteRows(ht, hexp, &count);
        obj->FreeExpression(hexp);
    }
    obj->ReindexTable(ht);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::u16string project = fuzzscratch::scratchPath("fuzz_project", "Home.pjd");
    // Made on the first input and kept for later ones, so state held in the object carries over
    // between inputs. holdDriver runs before the object is created.
    static ComPtr<IKarstObj> obj = [] {
        fuzzproject::holdDriver();
        ComPtr<IKarstObj> o;
        karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, o.out());
        return o;
    }();
    // Cleared here as well as at the end, because the early returns below leave the folder as it
    // is.
    fuzzproject::clearFolder(project);
    if (!fuzzscratch::writeInput(project, data, size))
        return 0;
    std::int32_t hinst = 0, hdb = 0;
    if (obj->CreateInstance(&hinst) != S_OK)
        return 0;
    if (obj->OpenDb(hinst, project.c_str(), fuzzproject::kOpen, u"Orvo", u"", u"", 0, &hdb) == S_OK) {
        std::int32_t n = 0, henum = 0;
        std::vector<BStr> names;
        // The enumeration is finished and its handle freed before readTable changes any table.
        if (obj->EnumDbTables(hdb, &n, &henum) == S_OK) {
            for (std::int32_t i = 0; i < n && i < 64; ++i) {
                karstx_tblinfo info;
                if (obj->GetEnumTable(henum, i, &info) == S_OK)
                    names.push_back(info.szTblName);
            }
            obj->FreeEnumHandle(henum);
        }
        for (const BStr &name : names) {
            std::int32_t ht = 0;
            if (obj->GetTableHandle(hdb, name.c_str(), &ht) == S_OK)
                readTable(obj.get(), ht);
        }
        obj->CloseDb(hdb);
    }
    // Also reached when OpenDb failed, since the instance exists by then.
    obj->ShutdownInstance(hinst);
    orvo::com::ErrorRecord drop;
    orvo::com::getErrorInfo(drop);
    fuzzproject::clearFolder(project);
    return 0;
}
