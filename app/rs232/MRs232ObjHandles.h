#pragma once
// The RS-232 library's single objects, made with the application-wide
// objects when the main window loads and released when it unloads.
namespace orvo::rs232 {
class CRS232NamesAndUtils;
class CRSFileHandler;
class CRS232Const;
class CRS232FrmPalList;
} // namespace orvo::rs232

namespace MRs232ObjHandles {

// In this order: names, file handler (which takes the names), mnemonics,
// palette-window manager. A failing one does not stop the rest.
void InitObjects();
// Releases them in the same order; running it twice is harmless.
void FreeObjects();

// nullptr before InitObjects and after FreeObjects.
orvo::rs232::CRS232NamesAndUtils *NameAndUtilsObj();
orvo::rs232::CRSFileHandler *RS232FileHandlerObj();
orvo::rs232::CRS232Const *RS232ConstantsObj();
orvo::rs232::CRS232FrmPalList *RS232FrmListObj();

} // namespace MRs232ObjHandles
