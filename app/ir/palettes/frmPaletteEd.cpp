#include "app/ir/palettes/frmPaletteEd.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/PaletteFile.h"
#include "app/ir/palettes/modIR.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/widgets/WidgetSupport.h"
#include "app/widgets/WrappedCheckBox.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace orvo::ir {

using modVarnet::BCICommand;
using orvo::widgets::Px;

namespace {
const char *const kModule = "frmPaletteEd";
constexpr std::int32_t kWidth = 6600;
constexpr std::int32_t kMinHeight = 3780;
constexpr std::int32_t kHighlighted = 255;
const QString kDragTag = QStringLiteral("PALED-DRAG");

QPointer<frmPaletteEd> &theWindow()
{
    static QPointer<frmPaletteEd> w;
    return w;
}

struct Seams {
    std::function<ByteArray()> learn;
    std::function<void(const ByteArray &)> send;
    std::function<bool(const ByteArray &, ByteArray &, ByteArray &)> analyse;
    std::function<ByteArray(const ByteArray &)> convert;
    std::function<void()> openPaste;
};
Seams &seams()
{
    static Seams s;
    return s;
}

ByteArray bytesOf(const QString &text)
{
    const QByteArray b = orvo::platform::toCp1252(text);
    return ByteArray(b.begin(), b.end());
}

QString textOf(const ByteArray &bytes)
{
    return orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void sendTest(const ByteArray &code)
{
    if (seams().send)
        seams().send(code);
    else
        modIR::SendTestCode(textOf(code));
}

// A learned RC-5 or RC-6 frame rebuilt as its two toggle codes.
bool analyse(const ByteArray &learned, ByteArray &code, ByteArray &toggle)
{
    if (seams().analyse)
        return seams().analyse(learned, code, toggle);
    const modIR::Timings timings = modIR::CodeToTimings(learned);
    const std::int32_t protocol = modIR::DetectProtocol(timings);
    modIR::IrProtocolInfo info;
    if (protocol == modIR::kRc6Mode0 || protocol == modIR::kRc6Mode6)
        info = modIR::AnalyseRc6(timings);
    else if (protocol == modIR::kRc5 || protocol == modIR::kRc5Extended)
        info = modIR::AnalyseRc5(timings);
    else
        return false;
    code = bytesOf(modIR::BuildProtocolCode(1, 0, info));
    toggle = bytesOf(modIR::BuildProtocolCode(1, 1, info));
    return !code.empty();
}

ByteArray convertDiscrete(const ByteArray &pronto)
{
    if (seams().convert)
        return seams().convert(pronto);
    return bytesOf(modCCF::cnvDiscreteCode(textOf(pronto)));
}

ByteArray learnCode()
{
    if (seams().learn)
        return seams().learn();
    const QByteArray bytes = orvo::platform::toCp1252(FLunetDownload::Default().LearnIR());
    return ByteArray(bytes.begin(), bytes.end());
}

void unexpected(const char *procedure, const orvo::TrappedError &e, const char *text = nullptr)
{
    modGeneral::ShowUserMessage(41, QString::fromLatin1(text ? text : procedure) + QStringLiteral(" - ") + e.description,
                                QString::fromLatin1(kModule), QString::fromLatin1(procedure), e.description, e.number,
                                e.line);
}

QString trimUpper(const QString &s) { return modVarnet::RecordText(s).toUpper(); }

// An emptied palette is deleted on closing; a file the editor could not
// read (another layout, records it never showed) is kept.
bool holdsNothing(const QString &path)
{
    return orvo::trappedWith([&] { return modVarnet::CountedPaletteRecords(path).empty(); },
                             [](const orvo::TrappedError &) { return false; });
}
} // namespace

QString &EditedPaletteName() { return ShellValues::PaletteUnderEdit; }

void frmPaletteEd::SetLearner(std::function<ByteArray()> learn) { seams().learn = std::move(learn); }
void frmPaletteEd::SetTestSender(std::function<void(const ByteArray &)> send) { seams().send = std::move(send); }
void frmPaletteEd::SetToggleAnalyser(std::function<bool(const ByteArray &, ByteArray &, ByteArray &)> a)
{
    seams().analyse = std::move(a);
}
void frmPaletteEd::SetDiscreteConverter(std::function<ByteArray(const ByteArray &)> convert)
{
    seams().convert = std::move(convert);
}
void frmPaletteEd::SetPasteWindowOpener(std::function<void()> open) { seams().openPaste = std::move(open); }

frmPaletteEd *frmPaletteEd::Instance() { return theWindow().data(); }

frmPaletteEd &frmPaletteEd::Load()
{
    if (!theWindow())
        theWindow() = new frmPaletteEd(orvo::shell::frmMain::Instance());
    return *theWindow();
}

// Only a close button: the narrow window leaves its caption the room.
frmPaletteEd::frmPaletteEd(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPaletteEd"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Only one of the two palette editors is open at a time.
    // The RS-232 editor stands in the main window's client area.
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("FRS23PalEdit"))
            w->close();

    for (int i = 0; i < 2; ++i) {
        tvPalList[i] = MakePaletteTree(this, QStringLiteral("tvPalList_%1").arg(i));
        tvPalList[i]->setGeometry(Px(i == 0 ? 15 : 3780), Px(240), Px(2685), Px(1620));
        tvPalList[i]->setProperty("Tag", QString());
        tvPalList[i]->viewport()->installEventFilter(this);
        tvPalList[i]->installEventFilter(this);
        tvPalList[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(tvPalList[i], &QTreeWidget::itemChanged, this, [this, i](QTreeWidgetItem *node) {
            if (m_Renaming && node == m_Editing) {
                afterLabelEdit(node);
                return;
            }
            // Names change only through a checked rename: a late commit of
            // an editor gives way to the command's name.
            const std::int32_t index = i == 0 ? GetCmdIndex(NodePosition(node)) : 0;
            if (index > 0 && node->text(0) != m_Cmds.Cmd(index).Name) {
                const QSignalBlocker quiet(tvPalList[0]);
                node->setText(0, m_Cmds.Cmd(index).Name);
            }
        });
    }
    lblPaletteName = new QLabel(this);
    lblPaletteName->setObjectName(QStringLiteral("lblPaletteName"));
    lblPaletteName->setAlignment(Qt::AlignCenter);
    lblPaletteName->setGeometry(Px(3780), 0, Px(2685), Px(225));
    // Two short lines beside the box: the column between the lists is
    // narrower than the caption on one line.
    chkAutoDetect = new orvo::widgets::WrappedCheckBox(QStringLiteral("Auto Detect"), this);
    chkAutoDetect->setObjectName(QStringLiteral("chkAutoDetect"));
    chkAutoDetect->setGeometry(Px(2760), Px(60), Px(990), Px(500));
    chkAutoDetect->setChecked(true);
    chkToggle = new QCheckBox(QStringLiteral("Toggle"), this);
    chkToggle->setObjectName(QStringLiteral("chkToggle"));
    chkToggle->setGeometry(Px(2760), Px(570), Px(990), Px(315));
    connect(chkToggle, &QCheckBox::toggled, this, [this] { chkToggle_Click(); });
    const char *captions[] = {"Record", "Test", "Add >>", "Help", "Close"};
    const int tops[] = {900, 1230, 1545, 1875, 2190};
    for (int i = 0; i < 5; ++i) {
        comItem[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        comItem[i]->setObjectName(QStringLiteral("comItem_%1").arg(i));
        // In the design two pairs of buttons overlap by a pixel; they stand apart.
        const int bottom = i < 4 ? std::min(Px(tops[i] + 330), Px(tops[i + 1])) : Px(tops[i] + 330);
        comItem[i]->setGeometry(Px(2730), Px(tops[i]), Px(1020), bottom - Px(tops[i]));
        comItem[i]->setProperty("Colour", 0);
        comItem[i]->setFocusPolicy(Qt::NoFocus);
        connect(comItem[i], &QPushButton::clicked, this, [this, i] { comItem_Click(i); });
    }
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setGeometry(Px(2880), Px(2610), Px(720), Px(720));
    lblDrag = new QLabel(QStringLiteral("Used for Dragging"), this);
    lblDrag->setObjectName(QStringLiteral("lblDrag"));
    lblDrag->adjustSize();
    MoveTwips(lblDrag, 240, 3960);
    lblDrag->hide();
    timerDrag = new QTimer(this);
    timerDrag->setObjectName(QStringLiteral("timerDrag"));
    timerDrag->setInterval(100);
    connect(timerDrag, &QTimer::timeout, this, [this] { timerDrag_Timer(); });

    setProperty("Tag", QStringLiteral("-1"));
    PlaceTwips(this, 0, 0, kWidth, ProgramSettings::Instance().PalEdHeight);
}

frmPaletteEd::~frmPaletteEd()
{
    // Unloaded with the main window, without a close: the component file
    // still gets its changes.
    if (!m_Cmds.IsEmpty())
        orvo::trapped(kModule, "Form_Unload", [&] { m_Cmds.WriteSuperBCI(); });
}

QString frmPaletteEd::Mode() const { return property("Tag").toString(); }

// ---- The component's commands

bool frmPaletteEd::ReadCommands(const QString &brand, const QString &component)
{
    tvPalList[0]->clear();
    const bool found = m_Cmds.ReadCommands(brand, component);
    SetCaption();
    return found;
}

void frmPaletteEd::CommandSetupNew() { m_Cmds.CommandSetupNew(); }

void frmPaletteEd::RefreshTreeFromArray()
{
    QTreeWidget *tree = tvPalList[0];
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const modVarnet::CommandNode &n : m_Cmds.TreeNodes())
        AddNode(tree, n.Text, n.Image);
    tvPalList[1]->setCurrentItem(nullptr);
    tvPalList[1]->clearSelection();
    SetDropHighlight(tvPalList[1], nullptr);
    tree->setUpdatesEnabled(true);
}

std::int32_t frmPaletteEd::GetCmdIndex(std::int32_t position) const { return m_Cmds.GetCmdIndex(position); }

void frmPaletteEd::CmdDeleteBCI()
{
    const std::int32_t p = NodePosition(tvPalList[0]->currentItem());
    if (p > 0 && m_Cmds.CmdDeleteBCI(p))
        MoveNode(0, p, 0);
}

bool frmPaletteEd::SortSuperBCI(std::int32_t from, std::int32_t to) { return m_Cmds.SortSuperBCI(from, to); }

void frmPaletteEd::WriteSuperBCI() { m_Cmds.WriteSuperBCI(); }

void frmPaletteEd::CmdBCITest()
{
    orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = tvPalList[0]->currentItem();
            if (!node || NodeImage(node).isEmpty())
                return;
            const QString picture = ShellValues::IconsPath + QStringLiteral("/teston.ico");
            // A missing or damaged picture is told (message 42); the test goes on.
            modVarnet::SafeLoadPicture(comItem[1], picture);
            repaint();
            const ByteArray code = m_Cmds.CodeForTest(NodePosition(node));
            if (!code.empty())
                sendTest(code);
            comItem[1]->setIcon(QIcon());
            update();
        },
        [this](const orvo::TrappedError &) { comItem[1]->setIcon(QIcon()); });
}

// ---- The palette

QString frmPaletteEd::PalettePath() const { return tvPalList[1]->property("Tag").toString(); }

void frmPaletteEd::SetPalette(const QString &path, const QString &name)
{
    tvPalList[1]->setProperty("Tag", path);
    lblPaletteName->setText(name);
}

bool frmPaletteEd::PaletteCreate()
{
    return orvo::trappedWith(
        [&] {
            if (!modGeneral::NewFile(QStringLiteral("pal"), QStringLiteral("Palette Files (*.pal)") + QChar(0) +
                                                                QStringLiteral("*.pal") + QChar(0),
                                     QStringLiteral("New Palette"), ShellValues::PalettesPath,
                                     QStringLiteral("Newpal1.pal")))
                return false;
            SetPalette(modGeneral::SelectedFilePath, modGeneral::SelectedFileTitle);
            modVarnet::CreateEmptyPalette(modGeneral::SelectedFilePath);
            frmList::UpdateSelPal();
            return true;
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(42, e.description, QString::fromLatin1(kModule),
                                        QStringLiteral("PaletteCreate"), e.description, e.number, e.line);
            return false;
        });
}

void frmPaletteEd::PaletteRead(const QString &path)
{
    QTreeWidget *tree = tvPalList[1];
    tree->clear();
    tree->setProperty("Tag", path);
    for (const modVarnet::PaletteNode &n : modVarnet::ReadPaletteEntries(path))
        AddNode(tree, n.Text, n.Image);
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    SetDropHighlight(tree, nullptr);
}

void frmPaletteEd::PaletteList(const QString &path, frmList &window)
{
    QTreeWidget *tree = window.tvPalettes;
    tree->clear();
    for (const modVarnet::PaletteNode &n : modVarnet::ListPaletteNodes(path))
        AddNode(tree, n.Text, n.Image)->setData(0, Qt::UserRole, n.Tag);
    std::int32_t slot = window.Slot();
    if (slot > 9 || slot < 0)
        slot = 0;
    const PalettePlace &place = ProgramSettings::Instance().Palettes[static_cast<std::size_t>(slot)];
    PlaceTwips(&window, place.Left, place.Top, place.Width, place.Height);
    window.SetTag(QStringLiteral("PALETTE, %1").arg(slot));
    window.SetTreeTag(QStringLiteral("PALETTE,") + path);
    tree->show();
    window.show();
}

void frmPaletteEd::CmdBCIAddPalette()
{
    orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = tvPalList[0]->currentItem();
            if (!node)
                return;
            BCICommand &e = m_Cmds.Cmd(GetCmdIndex(NodePosition(node)));
            if (e.Kind == BCICommand::NoCode)
                return;
            modVarnet::AppendCommandToPalette(PalettePath(), e, modVarnet::g_Brand);
            QTreeWidgetItem *added = AddNode(tvPalList[1], e.Name,
                                             e.Kind == BCICommand::Toggle ? QStringLiteral("ToggleCmd")
                                                                          : QStringLiteral("Cmd"));
            tvPalList[1]->scrollToItem(added);
            tvPalList[1]->setCurrentItem(nullptr);
            tvPalList[1]->clearSelection();
            SetDropHighlight(tvPalList[1], nullptr);
        },
        [](const orvo::TrappedError &e) {
            // A full palette or a file of another layout is no unexpected
            // error: the reason alone says what to do.
            if (e.number == modVarnet::kRecordFileFull || e.number == modVarnet::kNotARecordFile)
                modGeneral::ShowUserMessage(42, e.description);
            else
                unexpected("CmdBCIAddPalette", e);
        });
}

std::vector<bool> frmPaletteEd::paletteToggles() const
{
    std::vector<bool> nodes;
    for (int i = 0; i < tvPalList[1]->topLevelItemCount(); ++i)
        nodes.push_back(NodeImage(tvPalList[1]->topLevelItem(i)) == QLatin1String("ToggleCmd"));
    return nodes;
}

void frmPaletteEd::PaletteDeleteCmd(std::int32_t position, const QString &path)
{
    if (position < 1)
        return;
    const std::vector<bool> nodes = paletteToggles();
    modVarnet::DeletePaletteEntry(path, nodes, position);
    MoveNode(1, position, 0);
}

void frmPaletteEd::PaletteMoveCmd(std::int32_t from, std::int32_t to)
{
    modVarnet::MovePaletteEntry(PalettePath(), paletteToggles(), from, to);
}

// ---- The window

void frmPaletteEd::SetCaption()
{
    setWindowTitle(QStringLiteral("Palette Editor ") + modVarnet::g_Brand + QLatin1Char(' ') + modVarnet::g_Component);
}

bool frmPaletteEd::PasteIRCodeToSelNode(const std::optional<ByteArray> &code, const std::optional<ByteArray> &toggle)
{
    return orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = tvPalList[0]->currentItem();
            if (!node)
                return false;
            const std::int32_t index = GetCmdIndex(NodePosition(node));
            if (index < 1 || index > modVarnet::kMaxBciRecords)
                return false;
            BCICommand &e = m_Cmds.Cmd(index);
            if (!code) {
                SetNodeImage(node, QString());
                e.Code = e.ToggleCode = modVarnet::CodeField({});
                e.Length = e.ToggleLength = 0;
                e.Kind = BCICommand::NoCode;
                return true;
            }
            auto put = [](const ByteArray &c, ByteArray &field, std::int16_t &length) {
                field = modVarnet::CodeField(c);
                length = static_cast<std::int16_t>(std::min<std::size_t>(c.size(), modVarnet::kCodeWidth));
            };
            put(*code, e.Code, e.Length);
            e.Kind = BCICommand::Single;
            SetNodeImage(node, QStringLiteral("Cmd"));
            if (toggle) {
                put(*toggle, e.ToggleCode, e.ToggleLength);
                e.Kind = BCICommand::Toggle;
                // Both halves of a toggle pair have the single flag clear.
                if (e.Length > 0)
                    e.Code[0] &= static_cast<std::uint8_t>(~modVarnet::kSingleFlag);
                if (e.ToggleLength > 0)
                    e.ToggleCode[0] &= static_cast<std::uint8_t>(~modVarnet::kSingleFlag);
                SetNodeImage(node, QStringLiteral("ToggleCmd"));
            }
            return true;
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(41, QStringLiteral("PasteIRCodeToSelNode - ") + e.description,
                                        QString::fromLatin1(kModule), QStringLiteral("PasteIRCodetoSelNode"),
                                        e.description, e.number, e.line);
            return false;
        });
}

bool frmPaletteEd::ImportDiscreteIR(QString &text)
{
    return orvo::trappedWith(
        [&] {
            if (text.isEmpty())
                return false;
            QString digits;
            for (QChar c : text.toUpper())
                if (QStringLiteral("0123456789ABCDEF").contains(c))
                    digits.append(c);
            text = modGeneral::HexToChars(digits);
            const QByteArray raw = orvo::platform::toCp1252(text);
            ByteArray code = convertDiscrete(ByteArray(raw.begin(), raw.end()));
            code.resize(std::min<std::size_t>(code.size(), modVarnet::VerifyPenhalloFormat(code)));
            if (code.empty() || code.size() > modVarnet::kCodeWidth) {
                modGeneral::ShowUserMessage(41, QStringLiteral("Invalid Tolvane IR Code"));
                return false;
            }
            return PasteIRCodeToSelNode(code);
        },
        [](const orvo::TrappedError &e) {
            unexpected("ImportDiscreteIR", e);
            return false;
        });
}

void frmPaletteEd::MoveNode(int treeIndex, std::int32_t from, std::int32_t to)
{
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(treeIndex)];
    const int count = tree->topLevelItemCount();
    if (from < 1 || from > count)
        return;
    if (to > 0) {
        if (to > count)
            return;
        QTreeWidgetItem *node = tree->takeTopLevelItem(from - 1);
        tree->insertTopLevelItem(to - 1, node);
        return;
    }
    delete tree->takeTopLevelItem(from - 1);
    const int left = tree->topLevelItemCount();
    QTreeWidgetItem *select = nullptr;
    if (from == 1)
        select = NodeAt(tree, 1);
    else if (from - 1 == left)
        select = NodeAt(tree, from - 1);
    else
        select = NodeAt(tree, from);
    if (select) {
        tree->scrollToItem(select);
        SetDropHighlight(tree, select);
        tree->setCurrentItem(select);
    } else {
        tree->setCurrentItem(nullptr);
    }
}

bool frmPaletteEd::AddNewCommand(const QString &name, const QString &component)
{
    return m_Cmds.AddNewCommand(name, component);
}

void frmPaletteEd::NewFunction()
{
    orvo::ui::InputBoxRequest ask;
    ask.prompt = QStringLiteral("What is the name of the command you would like to add?");
    ask.title = QStringLiteral("New Command");
    const QString name = modGeneral::TrimUpper(orvo::ui::InputBox(ask).value_or(QString()));
    if (name.isEmpty())
        return;
    if (AddNewCommand(name, modVarnet::g_Component)) {
        RefreshTreeFromArray();
        if (QTreeWidgetItem *last = NodeAt(tvPalList[0], tvPalList[0]->topLevelItemCount()))
            tvPalList[0]->scrollToItem(last);
    }
}

void frmPaletteEd::DeletePalette(const QString &path)
{
    if (orvo::ui::MsgBox(QStringLiteral("Are you sure you want to delete this palette?"), orvo::ui::MsgButtons::YesNo,
                         orvo::ui::MsgIcon::None, QStringLiteral("Delete Palette")) != orvo::ui::MsgResult::Yes)
        return;
    EditedPaletteName().clear();
    MFileUtilities::KillFile(path);
    tvPalList[1]->clear();
    SetPalette(QString(), QString());
    frmList::UpdateSelPal();
}

bool frmPaletteEd::CanAddToPalette()
{
    QTreeWidgetItem *node = tvPalList[0]->currentItem();
    if (!node) {
        modGeneral::ShowUserMessage(3);
        return false;
    }
    if (NodeImage(node).isEmpty()) {
        modGeneral::ShowUserMessage(2);
        return false;
    }
    if (PalettePath().isEmpty() && !PaletteCreate())
        return false;
    return true;
}

void frmPaletteEd::RecordIR()
{
    orvo::trapped(kModule, "RecordIR", [&] {
        const ByteArray first = learnCode();
        if (first.empty())
            return;
        if (chkToggle->isChecked()) {
            orvo::ui::MsgBox(QStringLiteral("IR Code # 1 succesfully recorded.\r\nClick OK to record IR Code # 2"));
            const ByteArray second = learnCode();
            if (second.empty())
                return;
            PasteIRCodeToSelNode(first, second);
        } else if (chkAutoDetect->isChecked()) {
            ByteArray code, toggle;
            if (analyse(first, code, toggle)) {
                if (toggle.empty())
                    PasteIRCodeToSelNode(code);
                else
                    PasteIRCodeToSelNode(code, toggle);
            } else {
                PasteIRCodeToSelNode(first);
            }
        } else {
            PasteIRCodeToSelNode(first);
        }
    });
}

void frmPaletteEd::SetEditMenuItems(bool nodeHit, int tree)
{
    std::vector<bool> shown;
    if (tree == 0 && nodeHit)
        shown = {true, false, true, false, true, false};
    else if (tree == 0)
        shown = {false, false, false, true, false, false};
    else if (nodeHit)
        shown = {true, true, false, false, false, false};
    else
        shown = {false, true, false, false, false, false};
    SetMenuItemsShown(PaletteEditMenu(), QStringLiteral("mnuPaletteEdItem"), shown);
}

void frmPaletteEd::ShowEditMenu(int tree)
{
    orvo::trapped(kModule, "ShowEditMenu", [&] {
        ShellValues::PopupMenuChoice = 0;
        RunPopup(*PaletteEditMenu());
        const int choice = ShellValues::PopupMenuChoice;
        ShellValues::PopupMenuChoice = 0;
        if (tree == 0) {
            switch (choice) {
            case 1:
                if (orvo::ui::MsgBox(QStringLiteral("Are you sure you want to delete this command?"),
                                     orvo::ui::MsgButtons::YesNo) == orvo::ui::MsgResult::Yes)
                    CmdDeleteBCI();
                break;
            case 3:
                StartRename();
                break;
            case 4:
                NewFunction();
                break;
            case 5:
                if (seams().openPaste) {
                    seams().openPaste();
                } else {
                    // Until the CCF importer's paste mode takes it: the code
                    // pasted into an input box.
                    orvo::ui::InputBoxRequest ask;
                    ask.prompt = QStringLiteral("Paste the Pronto code of the command.");
                    ask.title = QStringLiteral("Import Discrete IR Code");
                    if (auto pasted = orvo::ui::InputBox(ask))
                        ImportDiscreteIR(*pasted);
                }
                break;
            default:
                break;
            }
        } else if (choice == 1) {
            PaletteDeleteCmd(NodePosition(tvPalList[1]->currentItem()), PalettePath());
        } else if (choice == 2) {
            DeletePalette(PalettePath());
        }
    });
}

void frmPaletteEd::highlightMode(int index)
{
    for (int i = 0; i < 3; ++i) {
        const bool on = i == index;
        comItem[i]->setProperty("Colour", on ? kHighlighted : 0);
        comItem[i]->setStyleSheet(on ? QStringLiteral("color: red; font-weight: bold;") : QString());
    }
    setProperty("Tag", QString::number(index));
}

void frmPaletteEd::comItem_Click(int index)
{
    if (index >= 0 && index <= 2) {
        highlightMode(comItem[index]->property("Colour").toInt() == kHighlighted ? -1 : index);
    } else if (index == 3) {
        modGeneral::ShowHelpTopic(ShellValues::HelpPath, QStringLiteral("Learning IR Commands"));
    } else if (index == 4) {
        close();
    }
}

void frmPaletteEd::chkToggle_Click()
{
    if (chkToggle->isChecked()) {
        m_SavedAutoDetect = chkAutoDetect->isChecked();
        chkAutoDetect->setChecked(false);
        chkAutoDetect->setEnabled(false);
    } else {
        chkAutoDetect->setChecked(m_SavedAutoDetect);
        chkAutoDetect->setEnabled(true);
    }
}

void frmPaletteEd::tvPalList_NodeClick(int treeIndex)
{
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(treeIndex)];
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return;
    if (m_LastButton == 2) {
        ShowEditMenu(treeIndex);
    } else if (!m_InNodeClick) {
        m_InNodeClick = true;
        SetDropHighlight(tree, node);
        if (treeIndex == 0) {
            const QString mode = Mode();
            if (mode == QLatin1String("0"))
                RecordIR();
            else if (mode == QLatin1String("1"))
                CmdBCITest();
            else if (mode == QLatin1String("2") && CanAddToPalette())
                CmdBCIAddPalette();
        }
        m_InNodeClick = false;
        if (theWindow() == this)
            tree->setFocus();
    }
    if (treeIndex == 0)
        showNodePicture();
}

void frmPaletteEd::showNodePicture()
{
    orvo::trapped(kModule, "showNodePicture", [&] {
        QTreeWidgetItem *node = tvPalList[0]->currentItem();
        const QString text = node ? node->text(0) : QString();
        if (text.startsWith(QLatin1String("[ ")) && text.mid(4, 2) == QLatin1String(" ]"))
            modVarnet::SafeLoadPicture(Image1, ShellValues::IconsPath + QStringLiteral("/ccf/") +
                                                   text.mid(2, 2).toUpper() + QStringLiteral(".bmp"));
        else
            Image1->clear();
    });
}

void frmPaletteEd::StartRename()
{
    QTreeWidgetItem *node = tvPalList[0]->currentItem();
    if (!node)
        return;
    m_SavedName = trimUpper(node->text(0));
    {
        const QSignalBlocker quiet(tvPalList[0]);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    }
    m_Editing = node;
    m_Renaming = true;
    tvPalList[0]->editItem(node);
}

void frmPaletteEd::afterLabelEdit(QTreeWidgetItem *node)
{
    m_Renaming = false;
    m_Editing = nullptr;
    const QSignalBlocker quietFlags(tvPalList[0]);
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    bool accepted = false;
    QString newName;
    orvo::trappedWith(
        [&] {
            newName = modGeneral::TrimUpper(node->text(0)).left(modVarnet::kNameWidth);
            if (newName.isEmpty() || newName == m_SavedName)
                return;
            for (int i = 0; i < tvPalList[0]->topLevelItemCount(); ++i) {
                QTreeWidgetItem *other = tvPalList[0]->topLevelItem(i);
                if (other != node && trimUpper(other->text(0)) == newName) {
                    modGeneral::ShowUserMessage(20);
                    return;
                }
            }
            newName = newName.leftJustified(modVarnet::kNameWidth, QLatin1Char(' '));
            m_Cmds.Cmd(GetCmdIndex(NodePosition(node))).Name = newName;
            accepted = true;
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(41, e.description, QString::fromLatin1(kModule),
                                        QStringLiteral("AfterLabelEdit"), e.description, e.number, e.line);
        });
    const QSignalBlocker quiet(tvPalList[0]);
    const std::int32_t index = GetCmdIndex(NodePosition(node));
    if (accepted)
        node->setText(0, newName);
    else if (index > 0)
        node->setText(0, m_Cmds.Cmd(index).Name);
}

// ---- Mouse, keys, drags

int frmPaletteEd::treeAt(const QPoint &globalPos) const
{
    for (int i = 0; i < 2; ++i)
        if (tvPalList[i]->rect().contains(tvPalList[i]->mapFromGlobal(globalPos)))
            return i;
    return -1;
}

void frmPaletteEd::treeMouseDown(int treeIndex, const QPoint &at, Qt::MouseButton button)
{
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(treeIndex)];
    m_LastButton = button == Qt::RightButton ? 2 : 1;
    QTreeWidgetItem *node = tree->itemAt(at);
    tree->setCurrentItem(node);
    if (!node)
        tree->clearSelection();
    SetDropHighlight(tree, node);
    if (node)
        m_DragNode = NodePosition(node);
    if (button == Qt::RightButton) {
        if (node)
            SetEditMenuItems(true, treeIndex);
        else if (!(treeIndex == 1 && tree->topLevelItemCount() == 0)) {
            SetEditMenuItems(false, treeIndex);
            ShowEditMenu(treeIndex);
        }
    }
}

void frmPaletteEd::treeMouseMove(int treeIndex, const QPoint &at, Qt::MouseButtons buttons)
{
    if (buttons != Qt::LeftButton)
        return;
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(treeIndex)];
    if (m_Dragging) {
        dragOver(tree->viewport()->mapToGlobal(at));
        return;
    }
    if (m_MoveCount < 6) {
        ++m_MoveCount;
        return;
    }
    m_MoveCount = 0;
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return;
    SetDropHighlight(tree, node);
    const QFontMetrics fm(lblDrag->font());
    lblDrag->setText(node->text(0));
    lblDrag->resize(std::max(Px(200), fm.horizontalAdvance(node->text(0))), fm.height());
    const QPoint here = mapFromGlobal(tree->viewport()->mapToGlobal(at));
    lblDrag->move(here.x() - lblDrag->width() / 2, here.y() - fm.height() / 4);
    lblDrag->setProperty("Tag", kDragTag);
    m_DragTree = treeIndex;
    m_Dragging = true;
    timerDrag->start();
}

void frmPaletteEd::dragOver(const QPoint &globalPos)
{
    orvo::trapped(kModule, "DragOver", [&] {
        QTreeWidget *dragTree = tvPalList[static_cast<std::size_t>(m_DragTree)];
        const int over = treeAt(globalPos);
        if (over >= 0 && over != m_DragTree) {
            QTreeWidget *other = tvPalList[static_cast<std::size_t>(over)];
            SetDropHighlight(other, nullptr);
            other->setCurrentItem(nullptr);
            other->clearSelection();
            dragTree->clearSelection();
            dragTree->setCurrentItem(nullptr);
            DragScrollState = -1;
            return;
        }
        if (over == m_DragTree) {
            DragScrollState = 0;
            const QPoint local = dragTree->viewport()->mapFromGlobal(globalPos);
            if (QTreeWidgetItem *node = dragTree->itemAt(Px(75), local.y())) {
                dragTree->setCurrentItem(node);
                return;
            }
            QTreeWidgetItem *last = NodeAt(dragTree, dragTree->topLevelItemCount());
            const QRect row = last ? dragTree->visualItemRect(last) : QRect();
            if (last && row.isValid() && local.y() > (row.top() + row.bottom()) / 2)
                dragTree->setCurrentItem(last);
            else {
                dragTree->setCurrentItem(nullptr);
                dragTree->clearSelection();
            }
            return;
        }
        const QPoint local = mapFromGlobal(globalPos);
        QWidget *child = childAt(local);
        if (child == lblPaletteName)
            DragScrollState = 1;
        else if (qobject_cast<QPushButton *>(child))
            DragScrollState = -1;
        else if (local.y() < dragTree->y())
            DragScrollState = 1;
        else if (local.y() <= dragTree->y() + dragTree->height())
            DragScrollState = -1;
        else
            DragScrollState = 2;
    });
}

void frmPaletteEd::timerDrag_Timer()
{
    if (!m_Dragging) {
        timerDrag->stop();
        return;
    }
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(m_DragTree)];
    switch (DragScrollState) {
    case 1:
    case 2:
        lblDrag->setCursor(Qt::ForbiddenCursor);
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() + (DragScrollState == 1 ? -1 : 1));
        SetDropHighlight(tree, nullptr);
        break;
    case -1:
        lblDrag->setCursor(Qt::ForbiddenCursor);
        SetDropHighlight(tree, nullptr);
        break;
    default:
        lblDrag->unsetCursor();
        break;
    }
}

void frmPaletteEd::drop(const QPoint &globalPos)
{
    m_Dragging = false;
    timerDrag->stop();
    lblDrag->unsetCursor();
    DragScrollState = 0;
    if (treeAt(globalPos) != m_DragTree)
        return;
    QTreeWidget *tree = tvPalList[static_cast<std::size_t>(m_DragTree)];
    const std::int32_t target = NodePosition(tree->currentItem());
    if (target == 0 || target == m_DragNode)
        return;
    orvo::trapped(kModule, "DragDrop", [&] {
        if (m_DragTree == 1) {
            PaletteMoveCmd(m_DragNode, target);
            MoveNode(1, m_DragNode, target);
            SetDropHighlight(tree, NodeAt(tree, target));
        } else if (SortSuperBCI(m_DragNode, target)) {
            MoveNode(0, m_DragNode, target);
        }
    });
}

bool frmPaletteEd::eventFilter(QObject *watched, QEvent *event)
{
    for (int i = 0; i < 2; ++i) {
        QTreeWidget *tree = tvPalList[static_cast<std::size_t>(i)];
        if (watched == tree && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            m_MoveCount = 0;
        if (watched == tree && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_Renaming) {
                keyPressEvent(key);
                return true;
            }
        }
        if (watched != tree->viewport())
            continue;
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (!mouse)
            break;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            treeMouseDown(i, mouse->position().toPoint(), mouse->button());
            return true;
        case QEvent::MouseMove:
            treeMouseMove(i, mouse->position().toPoint(), mouse->buttons());
            return true;
        case QEvent::MouseButtonRelease:
            if (m_Dragging) {
                drop(mouse->globalPosition().toPoint());
                return true;
            }
            if (tree->currentItem() && tree->itemAt(mouse->position().toPoint()) == tree->currentItem())
                tvPalList_NodeClick(i);
            return true;
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmPaletteEd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        orvo::trapped(kModule, "Form_KeyPress", [&] {
            if (tvPalList[0]->currentItem())
                tvPalList_NodeClick(0);
        });
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmPaletteEd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_InResize)
        return;
    m_InResize = true;
    orvo::trapped(kModule, "Form_Resize", [&] {
        const int minHeight = Px(kMinHeight);
        if (height() < minHeight || width() != Px(kWidth))
            resize(Px(kWidth), std::max(height(), minHeight));
        ProgramSettings::Instance().PalEdHeight = height() * 15;
        for (QTreeWidget *tree : tvPalList)
            tree->resize(tree->width(), std::max(1, height() - tree->y() - Px(30)));
    });
    m_InResize = false;
}

void frmPaletteEd::closeEvent(QCloseEvent *event)
{
    // The component file first: when it cannot be written the window stays
    // open with its changes rather than losing them.
    if (!m_Cmds.IsEmpty()) {
        const bool written = orvo::trappedWith(
            [&] {
                m_Cmds.WriteSuperBCI();
                return true;
            },
            [](const orvo::TrappedError &e) {
                unexpected("Form_Unload", e, "WriteSuperBCI");
                return false;
            });
        if (!written) {
            event->ignore();
            return;
        }
    }
    orvo::trapped(kModule, "Form_QueryUnload", [&] {
        QString &edited = EditedPaletteName();
        if (!edited.isEmpty()) {
            const QString path = ShellValues::PalettesPath + QLatin1Char('/') + edited;
            if (tvPalList[1]->topLevelItemCount() == 0 && holdsNothing(path)) {
                MFileUtilities::KillFile(path);
                frmList::UpdateSelPal();
            } else if (frmList *window = frmList::NewPaletteWindow()) {
                MoveTwips(window->tvPalettes, 50, 390);
                MoveTwips(window->cmdEdit, 50, 15);
                window->cmdEdit->show();
                window->SetSlot(EditedPaletteSlot);
                window->setWindowTitle(edited);
                if (modGeneral::GetExtension(edited) == QLatin1String(".pal"))
                    PaletteList(path, *window);
            }
            edited.clear();
        }
    });
    m_Cmds.Clear();
    const QString palette = PalettePath();
    if (tvPalList[1]->topLevelItemCount() == 0 && !palette.isEmpty() && QFileInfo(palette).isFile() &&
        holdsNothing(palette))
        MFileUtilities::KillFile(palette);
    if (theWindow() == this)
        theWindow() = nullptr;
    event->accept();
}

} // namespace orvo::ir
