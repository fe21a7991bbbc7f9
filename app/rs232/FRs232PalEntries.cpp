/*
 * Shows the commands of one palette file as a flat list and hands a command on, by a click to the
 * placer or the environment, by a drag to the drag object. SetPalFileName has to read the palette
 * before ShowForm can show it, and both the list and the records handed out are built from
 * m_Component. The window's place lives in the program settings under its form number: it is read
 * on showing and written back on closing, when the owner is told too. After an edit the window
 * returns through ShowFormAfterEdit.
 */
#include "app/rs232/FRs232PalEntries.h"

#include "app/foundation/ProgramSettings.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/FRS23PalEdit.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/kvDragCtrl.h"
#include "platform/ui/Screen.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.FRs232PalEntries";
constexpr std::int32_t kRs232Type = 13;
constexpr std::int32_t kDragPixels = 5;

// One placer serves all palette windows. While it is empty, clicks go to the environment instead.
FRs232PalEntries::Placer &placer()
{
    static FRs232PalEntries::Placer p;
    return p;
}

// Form number 1 has its place at index 5, number 2 at index 6. The result is a reference into the
// settings, so what closeEvent assigns through it changes the settings themselves. The caller must
// bring a number whose index exists.
PalettePlace &placeOf(std::int32_t formNumber)
{
    return ProgramSettings::Instance().Palettes[static_cast<std::size_t>(formNumber + 4)];
}
} // namespace

void FRs232PalEntries::SetCommandPlacer(Placer place) { placer() = std::move(place); }

FRs232PalEntries::FRs232PalEntries(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FRs232PalEntries"));
    setAttribute(Qt::WA_DeleteOnClose);
    btnEdit = new QPushButton(QStringLiteral("Edit"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    tvRS232CmdList = new QTreeWidget(this);
    tvRS232CmdList->setObjectName(QStringLiteral("tvRS232CmdList"));
    tvRS232CmdList->setHeaderHidden(true);
    tvRS232CmdList->setRootIsDecorated(false);
    tvRS232CmdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A tree receives its mouse events on the viewport, so the filter has to sit there; the
    // positions it delivers are then the viewport coordinates that itemAt expects.
    tvRS232CmdList->viewport()->installEventFilter(this);
    connect(btnEdit, &QPushButton::clicked, this, &FRs232PalEntries::btnEdit_Click);
    connect(tvRS232CmdList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node, int) { tvRS232CmdList_NodeClick(node); });
    hide();
}

FRs232PalEntries::~FRs232PalEntries() = default;

void FRs232PalEntries::SetPalFileName(const QString &name)
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.PalFileName");
    run.step([&] {
        m_PalFileName = name;
        // The old component may live on with another holder, such as the editor, and its Cleared
        // signal must no longer reach a window that has moved to another palette.
        if (m_Component)
            disconnect(m_Component.get(), nullptr, this, nullptr);
        m_Component.reset();
        const CRS232NamesAndUtils *names = MRs232ObjHandles::NameAndUtilsObj();
        CRSFileHandler *files = MRs232ObjHandles::RS232FileHandlerObj();
        if (!names || !files)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
        m_Component = files->ReadComponents(names->RS232PalPath() + name);
        if (m_Component)
            connect(m_Component.get(), &CRs232Component::Cleared, this, &FRs232PalEntries::m_Component_Cleared);
    });
    // A palette that could not be read leaves neither a component nor a name, and ShowForm then
    // returns false.
    if (!m_Component)
        m_PalFileName.clear();
}

bool FRs232PalEntries::ShowForm()
{
    return orvo::trapped(kModule, "OrvoTovrin.FRs232PalEntries.ShowForm", false, [&] {
        if (!m_Component)
            return false;
        m_DisplayTree();
        setWindowTitle(m_PalFileName);
        m_ShowMe();
        return true;
    });
}

void FRs232PalEntries::ShowFormAfterEdit()
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.ShowFormAfterEdit");
    run.step([&] {
        if (m_Owner)
            m_Owner->Refresh();
    });
    run.step([&] {
        // An edit can leave the palette without commands; the window then closes, which also
        // notifies the owner, rather than coming back empty.
        if (!m_Component || m_Component->Count() == 0) {
            close();
            return;
        }
        m_DisplayTree();
        m_ShowMe();
    });
}

void FRs232PalEntries::m_ShowMe()
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.m_ShowMe");
    run.step([&] {
        const PalettePlace &p = placeOf(m_FormNumber);
        placeInClient(this, p.Left, p.Top, p.Width, p.Height);
        // Set after the placing, because closeEvent takes it as proof that the window's geometry
        // is worth saving.
        m_Placed = true;
    });
    run.step([&] { show(); });
}

void FRs232PalEntries::m_DisplayTree()
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.m_DisplayTree");
    run.step([&] { tvRS232CmdList->clear(); });
    // Clearing the tree deleted its nodes, so a node remembered from a mouse press would now
    // dangle.
    m_DragNode = nullptr;
    if (!m_Component)
        return;
    const QIcon icon = rs232Icon();
    for (const CRS232CommandPtr &command : *m_Component)
        run.step([&] {
            // The node's text is also the key by which m_GetRS232Cmd finds the command again, so
            // it must stay the plain command name.
            auto *node = new QTreeWidgetItem(tvRS232CmdList, QStringList{command->CommandName()});
            node->setIcon(0, icon);
        });
}

// Looks the command up by name and copies its fields into a record. When the name is not found the
// record stays as constructed. Callers go by CodeLen and drop a record of length 0 or less, which
// also turns away a command that holds no bytes.
model::OrvoCommandData FRs232PalEntries::m_GetRS232Cmd(const QString &name) const
{
    model::OrvoCommandData record;
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.m_GetRS232Cmd");
    run.step([&] {
        CRS232CommandPtr command = m_Component ? m_Component->Item(name) : nullptr;
        if (!command)
            return;
        record.Brand = command->BrandName();
        record.Component = command->ComponentName();
        record.Name = command->CommandName();
        record.CodeLen = command->CmdLen();
        record.CodeBytes = command->RS232Data();
        record.CommandType = kRs232Type;
    });
    return record;
}

// Refreshes the owner only; the tree here is rebuilt when ShowFormAfterEdit runs.
void FRs232PalEntries::m_Component_Cleared()
{
    orvo::trapped(kModule, "OrvoTovrin.FRs232PalEntries.m_Component_Cleared", [&] {
        if (m_Owner)
            m_Owner->Refresh();
    });
}

void FRs232PalEntries::btnEdit_Click()
{
    // The editor gets the component this window holds, and ShowFormAfterEdit later draws from
    // m_Component without reading the file again.
    orvo::trapped(kModule, "OrvoTovrin.FRs232PalEntries.btnEdit_Click", [&] { FRS23PalEdit::Load().EditPal(this, m_Component); });
}

void FRs232PalEntries::tvRS232CmdList_NodeClick(QTreeWidgetItem *node)
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.tvRS232CmdList_NodeClick");
    run.step([&] {
        if (!node)
            return;
        model::OrvoCommandData record = m_GetRS232Cmd(node->text(0));
        if (record.CodeLen <= 0)
            return;
        // A placer that has been set takes precedence; with neither a placer nor an environment
        // the click has no effect.
        if (placer()) {
            placer()(record);
        } else if (shell::COrvoEnvironment *env = MOrvoGlobals::OrvoEnvironment()) {
            env->PlaceDBPalCmd(record);
        }
    });
}

void FRs232PalEntries::tvRS232CmdList_MouseDown(const QPoint &pixels)
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.tvRS232CmdList_MouseDown");
    run.step([&] {
        m_DragNode = tvRS232CmdList->itemAt(pixels);
        if (!m_DragNode) {
            // An m_DownX of 0 is the mark for "no drag pending" that tvRS232CmdList_MouseMove
            // tests.
            m_DownX = 0;
            m_DownY = 0;
        } else {
            m_DownX = pixels.x();
            m_DownY = pixels.y();
        }
    });
}

void FRs232PalEntries::tvRS232CmdList_MouseMove(const QPoint &pixels)
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.tvRS232CmdList_MouseMove");
    run.step([&] {
        if (!m_DragNode || m_DownX == 0)
            return;
        // Leaving the pressed node starts nothing but forgets nothing either: a pointer that comes
        // back to it with the button still down can start the drag.
        if (tvRS232CmdList->itemAt(pixels) != m_DragNode)
            return;
        // Five pixels along either axis are enough. After a press at (40, 12), a move to (43, 15)
        // is still a click, while (45, 12) begins a drag.
        if (std::abs(pixels.x() - m_DownX) < kDragPixels && std::abs(pixels.y() - m_DownY) < kDragPixels)
            return;
        tvRS232CmdList->setCurrentItem(m_DragNode);
        // The pending press is dropped before the drag starts, so that further moves do not start
        // a second one. The node itself is needed for one more line, to fetch the record.
        m_DownX = 0;
        m_DownY = 0;
        const model::OrvoCommandData record = m_GetRS232Cmd(m_DragNode->text(0));
        m_DragNode = nullptr;
        if (record.CodeLen <= 0)
            return;
        shell::CDragDrop *drag = MOrvoGlobals::DragDropObj();
        if (!drag)
            drag = shell::CDragDrop::Current();
        if (!drag)
            return;
        // The drag object must hold the command before its process starts.
        drag->SetCommandData(record);
        // The start point is passed in twips: at 15 twips to a pixel, x = 45 becomes 675.
        drag->StartDragProcess(tvRS232CmdList, static_cast<float>(orvo::platform::pixelsToTwips(pixels.x())),
                               static_cast<float>(orvo::platform::pixelsToTwips(pixels.y())));
    });
}

bool FRs232PalEntries::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvRS232CmdList->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton)
                tvRS232CmdList_MouseDown(e->position().toPoint());
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            // A move event reports no button of its own, so the held buttons are tested here,
            // unlike at the press above.
            if (e->buttons() & Qt::LeftButton)
                tvRS232CmdList_MouseMove(e->position().toPoint());
        }
    }
    // The filter only watches; the tree still handles the events itself, so selection and
    // itemClicked keep working.
    return QWidget::eventFilter(watched, event);
}

void FRs232PalEntries::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.Form_Resize");
    run.step([&] {
        const int buttonHeight = btnEdit->sizeHint().height();
        btnEdit->setGeometry(0, 0, width(), buttonHeight);
        // 15 twips make one pixel at 96 dpi, a thin line between button and list.
        const int gap = orvo::platform::twipsToPixels(15);
        // A window lower than the button would give a negative height: 20 - 24 - 1 is -5, which
        // becomes 0.
        tvRS232CmdList->setGeometry(0, buttonHeight + gap, width(), std::max(0, height() - buttonHeight - gap));
    });
}

void FRs232PalEntries::closeEvent(QCloseEvent *event)
{
    StepTrap run(kModule, "OrvoTovrin.FRs232PalEntries.Form_QueryUnload");
    run.step([&] {
        // A window that never stood at its place (its palette could not be
        // read) keeps the slot's place as it was.
        if (!m_Placed || m_FormNumber < 1 || m_FormNumber > CRS232FrmPalList::kSlots)
            return;
        // Measured in twips, the unit in which m_ShowMe hands the place back to placeInClient.
        const QRect g = placeInClientTwips(this);
        PalettePlace &p = placeOf(m_FormNumber);
        p.Left = g.x();
        p.Top = g.y();
        p.Width = g.width();
        p.Height = g.height();
    });
    run.step([&] {
        if (m_Owner)
            m_Owner->f_FormClosedNotify(m_FormNumber);
        // The window is deleted some time after closing; without an owner, a Cleared signal
        // arriving until then refreshes nothing.
        m_Owner.clear();
    });
    event->accept();
}

} // namespace orvo::rs232
