/*
 * Holds one shared pointer for each table builder of a build in a single static record and hands
 * out copies of them. Initialize fills the slots and FreeObjects empties them, so an accessor
 * called before the first or after the second answers an empty pointer, which callers have to
 * expect. The public functions run their work inside orvo::trapped, and the accessors name an
 * empty pointer as the answer for a failure as well. The record has no lock, so callers on several
 * threads must order their calls themselves.
 */
#include "app/compiler/MSarvelXferGlobals.h"

#include "app/foundation/ErrorTrap.h"

namespace MSarvelXferGlobals {
namespace {
constexpr const char *kModule = "OrvoTovrin.MSarvelXferGlobals";

// Default construction leaves the slots null, which is the state before Initialize.
struct Builders {
    std::shared_ptr<CXferTesselCmdTbl> cmd;
    std::shared_ptr<CXferTesselHeaderTbl> header;
    std::shared_ptr<CXferTesselMacroTbl> macro;
    std::shared_ptr<CXferTesselPirroTbl> pirro;
    std::shared_ptr<CXferTesselGTLTbl> gtl;
    std::shared_ptr<CXferTesselPageTbl> page;
    std::shared_ptr<CXferSarvelZneKdTbl> keypad;
    std::shared_ptr<CXferSarvelTier2Tbl> tier2;
    std::shared_ptr<CXferSarvelSensesTbl> sense;
    std::shared_ptr<CXferSarvelRS232> rs232;
};

// The record is made on the first call, not at program start, so a caller running during static
// initialisation still finds it constructed. Accessors and life-cycle functions must go through
// this reference to see the same slots.
Builders &held()
{
    static Builders b;
    return b;
}
} // namespace

std::shared_ptr<CXferSarvelSensesTbl> XferSenseTbl()
{
    // The pointer is copied, so the caller shares ownership: a table fetched before a second
    // Initialize stays alive but is no longer the instance that later callers get.
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferSenseTbl", std::shared_ptr<CXferSarvelSensesTbl>(),
                         [] { return held().sense; });
}

std::shared_ptr<CXferSarvelTier2Tbl> XferTier2Tbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferTier2Tbl", std::shared_ptr<CXferSarvelTier2Tbl>(),
                         [] { return held().tier2; });
}

std::shared_ptr<CXferSarvelZneKdTbl> XferKeypadTbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferKeypadTbl", std::shared_ptr<CXferSarvelZneKdTbl>(),
                         [] { return held().keypad; });
}

std::shared_ptr<CXferTesselPageTbl> XferPageTbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferPageTbl", std::shared_ptr<CXferTesselPageTbl>(),
                         [] { return held().page; });
}

std::shared_ptr<CXferTesselGTLTbl> XferGTLTbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferGTLTbl", std::shared_ptr<CXferTesselGTLTbl>(),
                         [] { return held().gtl; });
}

std::shared_ptr<CXferTesselPirroTbl> XferPirroTBl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferPirroTBl", std::shared_ptr<CXferTesselPirroTbl>(),
                         [] { return held().pirro; });
}

std::shared_ptr<CXferTesselMacroTbl> XferMacroTbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferMacroTbl", std::shared_ptr<CXferTesselMacroTbl>(),
                         [] { return held().macro; });
}

std::shared_ptr<CXferSarvelRS232> XferRS232Tbl()
{
    return orvo::trapped("MSarvelXferGlobals", "XferRS232Tbl", std::shared_ptr<CXferSarvelRS232>(),
                         [] { return held().rs232; });
}

std::shared_ptr<CXferTesselHeaderTbl> XferHeaderTBl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferHeaderTBl",
                         std::shared_ptr<CXferTesselHeaderTbl>(), [] { return held().header; });
}

std::shared_ptr<CXferTesselCmdTbl> XferCmdTbl()
{
    return orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.XferCmdTbl", std::shared_ptr<CXferTesselCmdTbl>(),
                         [] { return held().cmd; });
}

void Initialize()
{
    orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.Initialize", [] {
        // Each instance is complete before its assignment replaces the old one, which is destroyed
        // at that moment unless somebody else still holds it.
        held().cmd = std::make_shared<CXferTesselCmdTbl>();
        held().header = std::make_shared<CXferTesselHeaderTbl>();
        held().macro = std::make_shared<CXferTesselMacroTbl>();
        held().pirro = std::make_shared<CXferTesselPirroTbl>();
        held().gtl = std::make_shared<CXferTesselGTLTbl>();
        held().page = std::make_shared<CXferTesselPageTbl>();
        held().keypad = std::make_shared<CXferSarvelZneKdTbl>();
        held().tier2 = std::make_shared<CXferSarvelTier2Tbl>();
        held().sense = std::make_shared<CXferSarvelSensesTbl>();
        held().rs232 = std::make_shared<CXferSarvelRS232>();
    });
}

void FreeObjects()
{
    orvo::trapped(kModule, "OrvoTovrin.MSarvelXferGlobals.FreeObjects", [] {
        // Resetting an empty slot does nothing, so a repeated call, or one without Initialize
        // before it, changes nothing.
        held().cmd.reset();
        held().header.reset();
        held().macro.reset();
        held().pirro.reset();
        held().gtl.reset();
        held().page.reset();
        held().keypad.reset();
        held().tier2.reset();
        held().sense.reset();
        held().rs232.reset();
    });
}

} // namespace MSarvelXferGlobals
