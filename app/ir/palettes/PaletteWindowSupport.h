#pragma once
// What the palette windows share: places in twips, the beep, the node
// pictures "Cmd" and "ToggleCmd" of their trees, the main window's palette
// editor menu, and the way their commands reach the open project.
#include "app/model/OrvoCommandData.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace orvo::ir {

// The window's place in twips of the main window's client area (of the
// screen without a main window).
void PlaceTwips(QWidget *window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
struct TwipsRect {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
TwipsRect WindowTwips(const QWidget *window);
// A control's place inside its window, in twips.
void MoveTwips(QWidget *control, std::int32_t left, std::int32_t top);

// Beeps; tests count the beeps.
void Beep();
int BeepCount();

// A tree of the palette windows: flat, no header, one column.
QTreeWidget *MakePaletteTree(QWidget *parent, const QString &name);
// Adds a node at the end with the text and picture key ("Cmd", "ToggleCmd"
// or empty) and returns it.
QTreeWidgetItem *AddNode(QTreeWidget *tree, const QString &text, const QString &image);
QString NodeImage(const QTreeWidgetItem *node);
void SetNodeImage(QTreeWidgetItem *node, const QString &image);
// The node's position from 1; 0 for none.
std::int32_t NodePosition(const QTreeWidgetItem *node);
// The node at position from 1, nullptr for none.
QTreeWidgetItem *NodeAt(QTreeWidget *tree, std::int32_t position);
// The drop highlight of a tree (one node or none).
void SetDropHighlight(QTreeWidget *tree, QTreeWidgetItem *node);
QTreeWidgetItem *DropHighlight(QTreeWidget *tree);

// The main window's hidden palette editor menu "mnuPaletteEd" (a menu of
// our own when there is no main window) with its items "mnuPaletteEdItem_n".
QMenu *PaletteEditMenu();
// The main window's hidden links popup "PopCCF" ("popCCFItem_n").
QMenu *PopCcfMenu();
// Shows item n of the menu's items "<itemArray>_n" when shown[n] is set.
void SetMenuItemsShown(QMenu *menu, const QString &itemArray, const std::vector<bool> &shown);
// Pops the menu up and waits for it to close; the chosen item's index + 1
// is then in ShellValues::PopupMenuChoice. Tests install their own; an
// empty function restores the default.
void SetPopupRunner(std::function<void(QMenu &menu)> run);
void RunPopup(QMenu &menu);

// How a palette command reaches the project: is a project open, place by
// click, start a drag. Through the environment and the drag carrier by
// default; tests install their own (empty members restore the default).
struct CommandPlacing {
    std::function<bool()> isFileOpen;
    std::function<void(orvo::model::OrvoCommandData &record)> place;
    std::function<void(QWidget *source, float xTwips, float yTwips, const orvo::model::OrvoCommandData &record)> drag;
};
void SetCommandPlacing(CommandPlacing placing);
bool ProjectIsOpen();
void PlaceCommand(orvo::model::OrvoCommandData &record);
void DragCommand(QWidget *source, float xTwips, float yTwips, const orvo::model::OrvoCommandData &record);

} // namespace orvo::ir
