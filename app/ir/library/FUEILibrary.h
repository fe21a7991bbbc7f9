#pragma once
// The IR library palette: the library as a tree of components, brands,
// setup-code groups and functions, filled as the user opens it. A function
// is placed into the macro being edited by a click or dragged onto the
// editor's macro tree; with the Test button pressed a click sends it to the
// base unit for a test instead.
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "app/model/OrvoCommandData.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo {
class SerialComm;
}
namespace orvo::shell {
class COrvoEnvironment;
class CDragDrop;
} // namespace orvo::shell

namespace orvo::ir {

class CUEIComponentList;

class FUEILibrary : public QWidget {
    Q_OBJECT
public:
    // Opens the window, or fills it afresh when it is open; reports a library
    // that could not be loaded and leaves no window.
    static void ShowForm();
    // The open window, nullptr when none.
    static FUEILibrary *Window();

    // What the window uses in place of the application's objects (tests);
    // nullptr restores them.
    static void SetEnvironment(orvo::shell::COrvoEnvironment *environment);
    static void SetSerialPort(orvo::SerialComm *port);
    static void SetDragDrop(orvo::shell::CDragDrop *dragDrop);

    ~FUEILibrary() override;

    bool TestMode() const { return m_TestMode; }
    // The image key of a node: "Root", "Component", "Brand", "BrandCode", "Function".
    static QString ImageKey(const QTreeWidgetItem *node);

    void tvUEI_NodeClick(QTreeWidgetItem *node);
    void btnTest_Click();

    QTreeWidget *tvUEI = nullptr;
    QPushButton *btnTest = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit FUEILibrary(QWidget *parent = nullptr);
    bool fill();
    void m_SetValues(QTreeWidgetItem *node);
    void m_TestCmd(const model::OrvoCommandData &record);
    void mouseDown(Qt::MouseButton button, const QPoint &at);
    void mouseMove(Qt::MouseButtons buttons, const QPoint &at);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, const QString &key);
    static QPoint pixelsOf(const QPoint &at);

    std::shared_ptr<CUEIComponentList> m_List;
    bool m_TestMode = false;
    QPoint m_Press;
    QTreeWidgetItem *m_PressNode = nullptr;
};

} // namespace orvo::ir
