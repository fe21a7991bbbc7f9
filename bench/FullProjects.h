#pragma once
// The largest projects the benchmarks build through the model, one per model.
// Four-zone: every zone with a keypad of four pages of sixteen keys, both
// tiers of every key holding commands, Pirro keys on every zone.
// Eight-zone: 16 zones, each with all four keypads of eight pages of twenty
// keys filled (and their tier-2 keys), Pirro keys, RS232 inputs and the
// sense zone, the keys running 500 distinct macros.
#include <memory>
#include <vector>

#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"

namespace fullprojects {

using namespace orvo::model;

inline OrvoCommandData ir(int n, bool toggled)
{
    OrvoCommandData d;
    d.Name = QStringLiteral("Cmd %1").arg(n);
    d.Brand = QStringLiteral("Brand");
    d.Component = QStringLiteral("Comp");
    for (int i = 0; i < 24; ++i)
        d.CodeBytes.push_back(static_cast<std::uint8_t>(n * 7 + i));
    d.CodeLen = static_cast<std::int32_t>(d.CodeBytes.size());
    if (toggled) {
        d.ToggleBytes = {static_cast<std::uint8_t>(n), 1, 2, 3};
        d.ToggleLen = 4;
    }
    d.CommandType = 1;
    return d;
}

inline void place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d, bool sarvel = false)
{
    auto c = std::make_shared<KvCommand>();
    if (sarvel ? c->CreateSarvelCommand(d) : c->CreateLunetCommand(d))
        m->AddCommand(c, 0);
}

inline std::shared_ptr<kvZone> zoneOf(int z)
{
    auto &p = orvo::model::Project();
    return p.ZoneObj(z) ? p.ZoneObj(z) : p.CreateZone(z);
}

// The eight-zone content: 500 distinct macros spread over every key.
inline void FillSarvel()
{
    auto &p = orvo::model::Project();
    std::vector<std::shared_ptr<kvMacro>> macros;
    int n = 0;
    for (int i = 0; i < 500; ++i) {
        auto m = NewMacroRow();
        place(m, ir(i % 200, i % 5 == 0), true);
        place(m, ir(200 + i / 3, false), true);
        macros.push_back(m);
    }
    for (int z = 1; z <= 16; ++z) {
        auto zone = zoneOf(z);
        for (int k = 1; k <= 4; ++k) {
            auto kp = zone->Keypad(k) ? zone->Keypad(k) : zone->CreateKeypad(k);
            for (int s = 1; s <= 8; ++s) {
                auto page = kp->Page(s) ? kp->Page(s) : kp->CreatePage(s);
                for (int key = 1; key <= 20; ++key) {
                    page->CreateGTL(key)->SetTier1Macro(macros[static_cast<std::size_t>(n++ % 500)]);
                    if (key % 4 == 0)
                        page->CreateGTL(32 + key)->SetTier1Macro(macros[static_cast<std::size_t>(n++ % 500)]);
                }
            }
        }
        for (int e = 1; e <= 16; ++e) {
            auto pirro = zone->CreatePirro(e);
            pirro->SetCommandCode(static_cast<std::uint8_t>(e));
            pirro->SetMacro(macros[static_cast<std::size_t>(n++ % 500)]);
        }
    }
    for (int id = 1; id <= 32; ++id)
        p.RS232List().CreateRS232(id)->SetMacro(macros[static_cast<std::size_t>(n++ % 500)]);
    auto sense = zoneOf(255)->CreateKeypad(1);
    for (int s = 1; s <= 4; ++s) {
        auto page = sense->CreatePage(s);
        for (int key = 1; key <= 8; ++key) {
            auto g = page->CreateGTL(key);
            place(g->CreateTier1Macro(), ir(700 + 10 * s + key, false), true);
            place(g->CreateTier2Macro(), ir(800 + 10 * s + key, false), true);
        }
    }
}

// The four-zone content.
inline void FillLunet()
{
    int n = 0;
    for (int z = 1; z <= 4; ++z) {
        auto zone = zoneOf(z);
        auto kp = zone->Keypad(1) ? zone->Keypad(1) : zone->CreateKeypad(1);
        for (int s = 1; s <= 4; ++s) {
            auto page = kp->CreatePage(s);
            for (int k = 1; k <= 16; ++k) {
                auto key = page->CreateGTL(k);
                auto t1 = key->CreateTier1Macro();
                place(t1, ir(++n, k % 4 == 0));
                place(t1, ir(++n, false));
                place(key->CreateTier2Macro(), ir(++n, false));
            }
        }
        for (int e = 1; e <= 16; ++e) {
            auto pirro = zone->CreatePirro(e);
            pirro->SetCommandCode(static_cast<std::uint8_t>(e));
            place(pirro->CreateMacro(), ir(++n, false));
        }
    }
}
} // namespace fullprojects
