#pragma once
// What the general helpers need of the main window (frmMain), which
// implements this: the owner of the program's open and save dialogs, its
// place (the reference for centring them) and its serial control.
#include <QRect>

class QWidget;
namespace orvo {
class SerialComm;
}

class IMainWindowServices {
public:
    virtual ~IMainWindowServices() = default;

    // The window that owns the project open and save dialogs.
    virtual QWidget *WindowHandle() = 0;
    // Left, top, width and height in twips.
    virtual QRect PlaceTwips() const = 0;
    // The serial communications control (ocxComm).
    virtual orvo::SerialComm &ocxComm() = 0;
};
