// One exact lookup through the interface, as the application makes it (a
// condition, the select, the count, three values, the frees), on table T1 of
// 2,000 rows with an index, in a database that holds tables T1 to Tn open as
// a project holds T1 to T20: each select names its results table by the open
// tables' names, and T11 to T19 take the first numbers after "T1".
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstTypes.h"

namespace {

using karstx::IKarstObj;
using orvo::com::BStr;
using orvo::com::ComPtr;
using orvo::com::S_OK;
using orvo::com::Variant;

constexpr int kRows = 2000;

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

struct Project {
    TempDir dir;
    ComPtr<IKarstObj> obj;
    std::int32_t hinst = 0, hdb = 0, ht = 0;
    bool ok = false;

    explicit Project(int tables)
    {
        if (karstx::karstObjFactory()->CreateInstance(nullptr, karstx::IID_IKarstObj, obj.out()) != S_OK)
            return;
        std::string file = dir.file("Bench.pjd");
        { std::ofstream(file).close(); }
        std::u16string path = u16(file);
        if (obj->CreateInstance(&hinst) != S_OK || obj->CreateDb(hinst, path.c_str(), u"2", u"karst2", 0x1080) != S_OK ||
            obj->OpenDb(hinst, path.c_str(), karstx::OPEN_STAGGER | karstx::OPEN_HUGECACHE | karstx::OPEN_EXCLUSIVE,
                        u"Orvo", u"", u"", 0, &hdb) != S_OK)
            return;
        if (obj->CreateTable(hdb, u"T1", u"K counter, D dword, C char(20)", 0, &ht) != S_OK ||
            obj->CreateIndex(ht, u"T1D", u"D", 0) != S_OK)
            return;
        for (int t = 2; t <= tables; ++t) {
            std::int32_t h = 0;
            std::u16string name = u"T" + u16(std::to_string(t));
            if (obj->CreateTable(hdb, name.c_str(), u"K counter, D dword", 0, &h) != S_OK)
                return;
        }
        std::int32_t ds = 0;
        if (obj->CreateDS(ht, &ds) != S_OK)
            return;
        for (int i = 0; i < kRows; ++i) {
            Variant d = Variant::i4(i);
            Variant c = Variant::text(BStr(u"name " + u16(std::to_string(i))));
            if (obj->SetDSColumn(ds, u"D", &d) != S_OK || obj->SetDSColumn(ds, u"C", &c) != S_OK ||
                obj->InsertRow(ds) != S_OK)
                return;
        }
        obj->FreeDS(ds);
        ok = true;
    }
    ~Project()
    {
        if (hdb)
            obj->CloseDb(hdb);
        if (hinst)
            obj->ShutdownInstance(hinst);
    }
};

// Arg: the tables open (T1 to Tn).
void BM_ExactLookup(benchmark::State &state)
{
    Project p(static_cast<int>(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("the project could not be made");
        return;
    }
    Variant v;
    std::uint32_t key = 0;
    for (auto _ : state) {
        std::int32_t hexp = 0, h = 0, count = 0, columns = 0;
        key = (key + 7919) % kRows;
        std::u16string condition = u"D = " + u16(std::to_string(key));
        bool ok = p.obj->QuickExpression(p.ht, condition.c_str(), &hexp) == S_OK &&
                  p.obj->SelectRows(p.ht, u"*", hexp, 0, 0, -1, 0, &h) == S_OK;
        p.obj->FreeExpression(hexp);
        ok = ok && p.obj->QuerySelectCount(h, &count, &columns) == S_OK && count == 1;
        for (const char16_t *c : {u"K", u"D", u"C"})
            ok = ok && p.obj->GetSelectColumn(h, 0, c, &v) == S_OK;
        if (h)
            p.obj->FreeSelect(h);
        if (!ok) {
            state.SkipWithError("a lookup failed");
            return;
        }
    }
}
BENCHMARK(BM_ExactLookup)->Arg(1)->Arg(20);

} // namespace
