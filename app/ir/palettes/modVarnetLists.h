#pragma once
// The brand and component lists in the Varnet folder ("brands.lst", and
// "cmpnnt.lst" or, for the maker's own brand "TOLVANE", "qorcomp.lst"),
// the choice of a CCF, zip or converted file, and a picture loader that
// survives a missing file. ANSI text lines ending in CR LF.
#include "app/ir/palettes/IrListText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QLabel;

namespace modVarnet {

inline constexpr const char *kBrandList = "brands.lst";
inline constexpr const char *kComponentList = "cmpnnt.lst";
inline constexpr const char *kOwnComponentList = "qorcomp.lst";
inline constexpr const char *kOwnBrand = "TOLVANE";

// The palette editor's current brand and component.
inline QString g_Brand;
inline QString g_Component;
// The folder under the Ccf folder that receives a conversion.
inline QString g_CcfFolderName;

// What the readers put into the palette list window.
struct ListShowing {
    QString caption;
    QString listTag;   // "brands.lst" or "cmpnnt.lst"
    QString windowTag; // empty: the window sets its own
    QStringList items; // as read; the window's sorted list orders them
    // The brands open at the main window's client corner, 3500 x 3600 twips.
    bool atClientCorner = false;
};
// The palette list window installs how it shows a list; without one the
// readers show nothing.
void SetListWindow(std::function<void(const ListShowing &)> show);

// The path of a list file in the Varnet folder.
QString ListFilePath(const char *name);
// The lines of a list file without their line ends (CR LF, LF or a lone
// CR) and without control characters; none for a missing file. Raises
// when the file is no regular file, too large or cannot be read.
QStringList ReadListLines(const QString &path);
// Appends the component line to the list (created when missing) unless
// the component is listed; true when appended. Raises on failure.
bool AddComponentLine(const char *list, const QString &component);

// Shows the brands: every non-empty line, trimmed, in capitals.
void ReadBrands();
// Sets g_Brand and shows the brand's components: the lines whose text
// before the first "=" is "component" in any case, by the text after it.
void ReadComponents(const QString &brand);
// Adds the brand (trimmed, capitals, at most 20 characters), or with an
// empty text asks for one; rewrites the list sorted and normalised. True
// when added.
bool AddBrand(const QString &brand);
// A sorted copy in character-code order; equal values keep their order.
QStringList Array1DSort(const QStringList &values);
void SetPaletteComponent(const QString &component);

// Lets the user choose a file: mode 5 a CCF or zip file, 3 a CCF file, 4 a
// converted file; a zip file is expanded into a folder of the Ccf folder.
// True when a usable file was chosen (modGeneral::SelectedFilePath).
bool OpenCCF(std::uint8_t mode, const QString &folder);

// Loads the picture file into the control; on failure shows the reason
// and keeps the control's picture. True when loaded.
bool SafeLoadPicture(QLabel *control, const QString &path);
bool SafeLoadPicture(QAbstractButton *control, const QString &path);

} // namespace modVarnet
