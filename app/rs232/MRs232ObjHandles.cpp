/*
 * Holds the RS-232 library's four single objects in one function-local static and hands out raw
 * pointers to them. InitObjects fills the holder and FreeObjects empties it, each running its
 * steps through one StepTrap, so a step that throws leaves its own pointer as it was and the later
 * ones still run. The accessors look and never create, so a caller has to test for nullptr.
 */
#include "app/rs232/MRs232ObjHandles.h"

#include "app/rs232/CRS232Const.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/Rs232Steps.h"

#include <memory>

using namespace orvo::rs232;

namespace {

struct Singles {
    std::unique_ptr<CRS232NamesAndUtils> names;
    std::unique_ptr<CRSFileHandler> files;
    std::unique_ptr<CRS232Const> constants;
    std::unique_ptr<CRS232FrmPalList> palettes;
};

Singles &singles()
{
    static Singles s;
    return s;
}

} // namespace

namespace MRs232ObjHandles {

void InitObjects()
{
    Singles &s = singles();
    StepTrap run("OrvoTovrin.MRs232ObjHandles", "OrvoTovrin.MRs232ObjHandles.InitObjects");
    run.step([&] { s.names = std::make_unique<CRS232NamesAndUtils>(); });
    // Takes whatever pointer the step before left, which is nullptr when making the names failed
    // on a first run.
    run.step([&] { s.files = std::make_unique<CRSFileHandler>(s.names.get()); });
    run.step([&] { s.constants = std::make_unique<CRS232Const>(); });
    run.step([&] { s.palettes = std::make_unique<CRS232FrmPalList>(); });
}

void FreeObjects()
{
    Singles &s = singles();
    StepTrap run("OrvoTovrin.MRs232ObjHandles", "OrvoTovrin.MRs232ObjHandles.FreeObjects");
    run.step([&] { s.names.reset(); });
    run.step([&] { s.files.reset(); });
    run.step([&] { s.constants.reset(); });
    run.step([&] { s.palettes.reset(); });
}

CRS232NamesAndUtils *NameAndUtilsObj() { return singles().names.get(); }
CRSFileHandler *RS232FileHandlerObj() { return singles().files.get(); }
CRS232Const *RS232ConstantsObj() { return singles().constants.get(); }
CRS232FrmPalList *RS232FrmListObj() { return singles().palettes.get(); }

} // namespace MRs232ObjHandles
