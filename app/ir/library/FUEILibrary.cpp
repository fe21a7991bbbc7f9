/*
 * Shows the IR library as a tree that grows as the user clicks, and hands the chosen function on.
 * ShowForm creates or reuses the one window and has fill load the component level; tvUEI_NodeClick
 * adds the lower levels on demand. Before a command is read, m_SetValues copies the node's path
 * into the current selections of the shared library objects, which CurrentCommand then relies on.
 * A click places the command or, in test mode, sends it to the serial port, while mouseDown and
 * mouseMove turn a press with movement into a drag.
 */
#include "app/ir/library/FUEILibrary.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cstdlib>

#include "app/foundation/ErrorTrap.h"
#include "app/ir/library/UEILibrary.h"
#include "app/link/CTestIR.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/shell/kvDragCtrl.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

namespace orvo::ir {

namespace {

constexpr const char *kModule = "OrvoTovrin.FUEILibrary";
// Two values are kept on the nodes: the tag holds the setup code and is set on "BrandCode" nodes
// only, while the image role holds the key that tells the node's level. The click and drag code
// decides by that key, not by the text or the depth.
constexpr int kTagRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// Pixels the pointer moves from the press before a drag starts.
constexpr int kDragDistance = 5;

// Null members mean that the application's own object is used. The pointers are not owned, so
// whoever sets one must keep the object alive until it is replaced or reset.
struct Overrides {
    orvo::shell::COrvoEnvironment *environment = nullptr;
    orvo::SerialComm *port = nullptr;
    orvo::shell::CDragDrop *dragDrop = nullptr;
};
Overrides &overrides()
{
    static Overrides o;
    return o;
}

QPointer<FUEILibrary> &theWindow()
{
    // The QPointer turns null by itself when the window is deleted on closing, which is how
    // ShowForm knows that it has to build a new one.
    static QPointer<FUEILibrary> w;
    return w;
}

QIcon imageOf(const QString &key)
{
    QStyle *s = QApplication::style();
    if (key == QLatin1String("Root"))
        return s->standardIcon(QStyle::SP_DriveHDIcon);
    if (key == QLatin1String("Component"))
        return s->standardIcon(QStyle::SP_DirIcon);
    if (key == QLatin1String("Brand"))
        return s->standardIcon(QStyle::SP_FileDialogListView);
    if (key == QLatin1String("BrandCode"))
        return s->standardIcon(QStyle::SP_FileIcon);
    // Function nodes get the arrow, as does any key not matched above.
    return s->standardIcon(QStyle::SP_ArrowRight);
}

void setTwips(QWidget *w, int left, int top, int width, int height)
{
    using orvo::platform::twipsToPixels;
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace

void FUEILibrary::SetEnvironment(orvo::shell::COrvoEnvironment *environment) { overrides().environment = environment; }
void FUEILibrary::SetSerialPort(orvo::SerialComm *port) { overrides().port = port; }
void FUEILibrary::SetDragDrop(orvo::shell::CDragDrop *dragDrop) { overrides().dragDrop = dragDrop; }

FUEILibrary *FUEILibrary::Window() { return theWindow().data(); }

FUEILibrary::FUEILibrary(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FUEILibrary"));
    setWindowTitle(QStringLiteral("IR Library"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(orvo::platform::twipsToPixels(4185), orvo::platform::twipsToPixels(5955));
    tvUEI = new QTreeWidget(this);
    tvUEI->setObjectName(QStringLiteral("tvUEI"));
    tvUEI->setHeaderHidden(true);
    tvUEI->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The click handler opens and folds nodes itself; Qt's own toggling on a double click would
    // work against it.
    tvUEI->setExpandsOnDoubleClick(false);
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // miss the presses and moves that start a drag.
    tvUEI->viewport()->installEventFilter(this);
    setTwips(tvUEI, 60, 45, 4035, 5340);
    connect(tvUEI, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { tvUEI_NodeClick(node); });
    btnTest = new QPushButton(QStringLiteral("Test"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setCheckable(true);
    setTwips(btnTest, 3000, 5475, 1095, 405);
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTest_Click(); });
}

FUEILibrary::~FUEILibrary() = default;

void FUEILibrary::ShowForm()
{
    orvo::trapped(kModule, "OrvoTovrin.FUEILibrary.ShowForm", [&] {
        QPointer<FUEILibrary> &w = theWindow();
        if (!w) {
            QWidget *parent = nullptr;
            w = new FUEILibrary(parent);
            if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance()) {
                QMdiSubWindow *sub = main->ClientHandle()->addSubWindow(w, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
                // Closing the frame deletes it, and the palette inside goes with it as its child.
                sub->setAttribute(Qt::WA_DeleteOnClose);
                sub->setWindowTitle(w->windowTitle());
            }
        }
        // Runs for an open window too, so calling ShowForm again reloads the tree and drops what
        // had been unfolded.
        if (!w->fill()) {
            // A library that is not there is no fault to report: say which
            // file is looked for and where.
            const QFileInfo file(MUEIObjectHandles::UEIXMLFilename());
            const QString text =
                file.exists() ? QStringLiteral("Error Loading IR Library. Contact Tolvane Technical Support")
                              : QStringLiteral("No IR library is installed: the file \"") + file.fileName() +
                                    QStringLiteral("\" was not found in the folder ") +
                                    QDir::toNativeSeparators(file.absolutePath()) +
                                    QStringLiteral(".\r\nPut an IR library file there to use the IR Library.");
            orvo::ui::MsgBox(text, orvo::ui::MsgButtons::OkOnly,
                             file.exists() ? orvo::ui::MsgIcon::Critical : orvo::ui::MsgIcon::Information,
                             orvo::ui::applicationTitle());
            // Closes the outermost widget: the MDI frame when the palette sits in one, otherwise
            // the palette itself.
            QWidget *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()) ? w->parentWidget() : w.data();
            frame->close();
            return;
        }
        // Top right of the main window's client area.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
            // The left edge is the free width: in a viewport of 1000 pixels a frame 290 wide is
            // placed at 710.
            sub->move(sub->mdiArea()->viewport()->width() - sub->width(), 0);
            sub->show();
        } else {
            w->move(orvo::platform::twipsToPixels(orvo::platform::screenWidthTwips()) - w->width(), 0);
        }
        w->m_TestMode = false;
        w->btnTest->setChecked(false);
        // setChecked does not emit clicked, so the handler is called by hand to bring the button's
        // colour and style in line with the mode.
        w->btnTest_Click();
        w->show();
        w->raise();
    });
}

bool FUEILibrary::fill()
{
    m_List = MUEIObjectHandles::UEIComponentList();
    tvUEI->clear();
    // clear() has just deleted the nodes, so a remembered press would point at freed memory.
    m_PressNode = nullptr;
    // Without a list the tree stays empty, and ShowForm reports the failure and closes the window.
    if (!m_List)
        return false;
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("IR - Library"), QStringLiteral("Root"));
    for (const auto &component : *m_List)
        addNode(root, component->Name(), QStringLiteral("Component"));
    root->setExpanded(true);
    return true;
}

QTreeWidgetItem *FUEILibrary::addNode(QTreeWidgetItem *parent, const QString &text, const QString &key)
{
    // Passing the parent to the constructor also attaches the node and gives it its owner; with no
    // parent it becomes a top-level item of the tree.
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvUEI);
    node->setText(0, text);
    node->setIcon(0, imageOf(key));
    node->setData(0, kImageRole, key);
    return node;
}

QString FUEILibrary::ImageKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kImageRole).toString() : QString();
}

// Makes the library's current component, brand, code and function match the node's path. The path
// is gathered from the node upwards and then applied from the root down, because a brand can be
// set only on a component already chosen, and a code only on a current brand. Levels below the
// node keep their earlier selection, so a complete command needs a function node.
void FUEILibrary::m_SetValues(QTreeWidgetItem *node)
{
    std::vector<QTreeWidgetItem *> path;
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        path.push_back(n);
    std::shared_ptr<CUEIComponent> component;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        QTreeWidgetItem *n = *it;
        const QString key = ImageKey(n);
        if (key == QLatin1String("Component")) {
            m_List->SetCurrentComponent(n->text(0));
            component = m_List->CurrentComponent();
        } else if (key == QLatin1String("Brand") && component) {
            component->SetCurrentBrand(n->text(0));
        } else if (key == QLatin1String("BrandCode") && component && component->CurrentBrand()) {
            // The code comes from the tag because the node's text is only a running number such as
            // "Cmd Group2".
            component->CurrentBrand()->SetCurrentCode(static_cast<std::int16_t>(n->data(0, kTagRole).toInt()));
        } else if (key == QLatin1String("Function") && component) {
            component->SetCurrentFunction(n->text(0));
        }
    }
}

void FUEILibrary::tvUEI_NodeClick(QTreeWidgetItem *node)
{
    orvo::trapped(kModule, "OrvoTovrin.FUEILibrary.tvUEI_NodeClick", [&] {
        if (!node || !m_List)
            return;
        // Must come before the branches below, which read their children from the current
        // component and brand.
        m_SetValues(node);
        const QString key = ImageKey(node);
        std::shared_ptr<CUEIComponent> component = m_List->CurrentComponent();
        // A node is filled the first time it is clicked; later clicks find children and only fold
        // or unfold it.
        if (node->childCount() == 0 && component) {
            if (key == QLatin1String("Component")) {
                for (const auto &brand : *component->BrandList())
                    addNode(node, brand->Name(), QStringLiteral("Brand"));
            } else if (key == QLatin1String("Brand") && component->CurrentBrand()) {
                // Groups are numbered from 1 in list order while the real code goes into the tag:
                // codes 12 and 305 appear as "Cmd Group1" and "Cmd Group2" with tags 12 and 305.
                int n = 0;
                for (std::int16_t code : component->CurrentBrand()->Codes())
                    addNode(node, QStringLiteral("Cmd Group") + QString::number(++n), QStringLiteral("BrandCode"))
                        ->setData(0, kTagRole, static_cast<int>(code));
            } else if (key == QLatin1String("BrandCode")) {
                for (const auto &function : *component->FunctionList())
                    addNode(node, function->Name(), QStringLiteral("Function"));
            }
        }
        // A node filled just above is still folded, so the same click opens it. A node that stayed
        // empty falls through and stops at the key check unless it is a function.
        if (node->childCount() > 0) {
            node->setExpanded(!node->isExpanded());
            return;
        }
        if (key != QLatin1String("Function") || !component)
            return;
        model::OrvoCommandData record = component->CurrentCommand();
        // Test mode takes the command away from the editor: the click tests it and places nothing.
        if (m_TestMode) {
            m_TestCmd(record);
            return;
        }
        orvo::shell::COrvoEnvironment *env =
            overrides().environment ? overrides().environment : MOrvoGlobals::OrvoEnvironment();
        if (env)
            env->PlaceDBPalCmd(record);
    });
}

void FUEILibrary::btnTest_Click()
{
    orvo::trapped(kModule, "OrvoTovrin.FUEILibrary.btnTest_Click", [&] {
        // The mode is taken from the button's checked state rather than flipped, so calling this
        // again with the same state changes nothing.
        m_TestMode = btnTest->isChecked();
        // Red and sunken while pressed.
        btnTest->setProperty("ForeColor", m_TestMode ? 255 : 0);
        btnTest->setProperty("ButtonStyle", m_TestMode ? 2 : 1);
        btnTest->setStyleSheet(m_TestMode ? QStringLiteral("color: rgb(255, 0, 0);") : QString());
    });
}

void FUEILibrary::m_TestCmd(const model::OrvoCommandData &record)
{
    orvo::trapped("FUEILibrary", "m_TestCmd", [&] {
        MOrvoGlobals::EnableGUI(false);
        // The destructor enables the interface again on every way out, including the error raised
        // for a missing port and a failure during the test.
        struct Enable {
            ~Enable() { MOrvoGlobals::EnableGUI(true); }
        } enableAgain;
        orvo::SerialComm *port = overrides().port;
        if (!port)
            if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance())
                port = &main->ocxComm();
        // Reached when no port was set and there is no main window to supply one.
        if (!port)
            orvo::raise(orvo::err::ObjectNotSet);
        CTestIR test;
        test.SetCommandCount(1);
        // The port has to be handed over before TestIR, which itself receives only the test type
        // and the code bytes.
        test.SetMsCommObj(port);
        test.TestIR(testtype::LibraryIr, record.CodeBytes);
    });
}

QPoint FUEILibrary::pixelsOf(const QPoint &at) { return at; }

void FUEILibrary::mouseDown(Qt::MouseButton button, const QPoint &at)
{
    if (button != Qt::LeftButton)
        return;
    QTreeWidgetItem *node = tvUEI->itemAt(at);
    // Only functions can be dragged. A left press anywhere else clears the remembered node, so
    // later movement does not start a drag from an earlier press.
    if (!node || ImageKey(node) != QLatin1String("Function")) {
        m_PressNode = nullptr;
        return;
    }
    m_PressNode = node;
    m_Press = pixelsOf(at);
}

void FUEILibrary::mouseMove(Qt::MouseButtons buttons, const QPoint &at)
{
    orvo::trapped(kModule, "OrvoTovrin.FUEILibrary.tvUEI_MouseMove", [&] {
        // The comparison is exact: a second button held along with the left one prevents the drag.
        if (buttons != Qt::LeftButton || !m_PressNode)
            return;
        QTreeWidgetItem *node = tvUEI->itemAt(at);
        // The pointer must still be over the pressed node when the distance is reached; passing
        // over another node starts nothing but keeps the press remembered.
        if (node != m_PressNode)
            return;
        const QPoint p = pixelsOf(at);
        // Each axis is measured on its own and one is enough: a move of 4 and 4 pixels does not
        // start a drag, 5 and 0 does.
        if (std::abs(p.x() - m_Press.x()) < kDragDistance && std::abs(p.y() - m_Press.y()) < kDragDistance)
            return;
        tvUEI->setCurrentItem(node);
        // During a drag no click has necessarily selected this path, so the selections are set
        // here before CurrentCommand reads them.
        m_SetValues(node);
        // Forgetting the press means one attempt per press, even when one of the checks below
        // gives up.
        m_PressNode = nullptr;
        std::shared_ptr<CUEIComponent> component = m_List ? m_List->CurrentComponent() : nullptr;
        if (!component)
            return;
        const model::OrvoCommandData record = component->CurrentCommand();
        // A command without code bytes has nothing to drop, and in test mode functions are not for
        // placing.
        if (record.CodeLen <= 0 || m_TestMode)
            return;
        // Sources in order: the object set from outside, the application's own, then the current
        // drag object; with none of them the drag is quietly dropped.
        orvo::shell::CDragDrop *drag = overrides().dragDrop ? overrides().dragDrop : MOrvoGlobals::DragDropObj();
        if (!drag)
            drag = orvo::shell::CDragDrop::Current();
        if (!drag)
            return;
        // The command must be stored before the drag starts, since StartDragProcess is given only
        // the source tree and the position.
        drag->SetCommandData(record);
        const std::int32_t tpp = orvo::platform::kTwipsPerPixel;
        // The position is handed over in twips, so the pixel values are multiplied by the twips
        // per pixel.
        drag->StartDragProcess(tvUEI, static_cast<float>(at.x() * tpp), static_cast<float>(at.y() * tpp));
    });
}

bool FUEILibrary::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvUEI->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            mouseDown(e->button(), e->position().toPoint());
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            mouseMove(e->buttons(), e->position().toPoint());
            // Only the moves are held back. The press goes on to the tree, which needs it to
            // report an ordinary click.
            if (e->buttons() & Qt::LeftButton)
                return true; // no rubber-band selection while a drag is armed
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FUEILibrary::closeEvent(QCloseEvent *event)
{
    m_TestMode = false;
    // Lets go of this window's share of the library. The click and drag handlers test for a null
    // list, so an event arriving before the window is deleted does nothing.
    m_List.reset();
    event->accept();
}

} // namespace orvo::ir
