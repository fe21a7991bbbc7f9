#pragma once
// The one shared instance of each eight-zone table builder for the current
// build. The tables point into each other, so a builder reads offsets from
// exactly the instances handed out here. Empty until Initialize and again
// after FreeObjects.
#include "app/compiler/CXferSarvelRS232.h"
#include "app/compiler/CXferSarvelSensesTbl.h"
#include "app/compiler/CXferSarvelTier2Tbl.h"
#include "app/compiler/CXferSarvelZneKdTbl.h"
#include "app/compiler/CXferTesselCmdTbl.h"
#include "app/compiler/CXferTesselGTLTbl.h"
#include "app/compiler/CXferTesselPageTbl.h"
#include "app/compiler/CXferTesselHeaderTbl.h"
#include "app/compiler/CXferTesselMacroTbl.h"
#include "app/compiler/CXferTesselPirroTbl.h"

#include <memory>

namespace MSarvelXferGlobals {

std::shared_ptr<CXferSarvelSensesTbl> XferSenseTbl();
std::shared_ptr<CXferSarvelTier2Tbl> XferTier2Tbl();
std::shared_ptr<CXferSarvelZneKdTbl> XferKeypadTbl();
std::shared_ptr<CXferTesselPageTbl> XferPageTbl();
std::shared_ptr<CXferTesselGTLTbl> XferGTLTbl();
std::shared_ptr<CXferTesselPirroTbl> XferPirroTBl();
std::shared_ptr<CXferTesselMacroTbl> XferMacroTbl();
std::shared_ptr<CXferSarvelRS232> XferRS232Tbl();
std::shared_ptr<CXferTesselHeaderTbl> XferHeaderTBl();
std::shared_ptr<CXferTesselCmdTbl> XferCmdTbl();

// New instances of every builder, replacing those held before.
void Initialize();
// Drops every instance; a builder still held elsewhere lives on there.
void FreeObjects();

} // namespace MSarvelXferGlobals
