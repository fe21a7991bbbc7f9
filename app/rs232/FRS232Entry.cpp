/*
 * Edits the bytes of one RS-232 command in a grid, as characters in row 1 and hex in row 2, with
 * one line edit laid over the current cell. EditCommand works on a copy in m_Bytes and writes the
 * command only after OK. An edit reaches m_Bytes through m_UpdateCell, which must run before
 * m_MoveToCell, as that replaces the entry's text. m_Row and m_Col name the current cell,
 * m_Changed marks an entry still to be stored, and m_Busy keeps signals raised by the code's own
 * updates from being taken for user input.
 */
#include "app/rs232/FRS232Entry.h"

#include "app/foundation/CByteArray.h"
#include "app/rs232/CByteGrid.h"
#include "app/rs232/CRS232Const.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/Screen.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "RS232Edit.FRS232Entry";
constexpr const char *kMenuModule = "OrvoTovrin.FRS232Entry";
constexpr std::int32_t kHidden = CMenuItem::kHidden;
constexpr std::int32_t kSeparatorFlags = CMenuItem::kSeparator | CMenuItem::kDisabled;

using Busy = FlagHold;

// Redrawing of the grid off for one update, on again on every way out.
class NoRedraw {
public:
    explicit NoRedraw(CByteGrid *grid) : m_Grid(grid) { m_Grid->SetRedraw(false); }
    ~NoRedraw() { m_Grid->SetRedraw(true); }
    // Not copyable: the destructor of a copy would switch redrawing on again while the first
    // guard's update is still running.
    NoRedraw(const NoRedraw &) = delete;
    NoRedraw &operator=(const NoRedraw &) = delete;

private:
    CByteGrid *m_Grid;
};

const CByteGrid::CellStyle kSymbolStyle{true, QColor(0, 0, 255), 8};
const CByteGrid::CellStyle kPlainStyle{false, Qt::black, 10};

QFont gridFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(9.75);
    return f;
}
} // namespace

// ---- Text helpers

QString FRS232Entry::m_FormatHex(std::uint8_t value)
{
    // Pads to two digits, so 10 becomes 0A. The entry field shows the same byte without the zero,
    // as A.
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

std::uint16_t FRS232Entry::m_GetHexKeyUpperCase(std::uint16_t code)
{
    // Codes 97 to 102 are the letters a to f, and 32 less gives A to F: 97 becomes 65. Other codes
    // pass unchanged.
    return code >= 97 && code <= 102 ? static_cast<std::uint16_t>(code - 32) : code;
}

// Returns the code to use, upper case for a to f, or 0 for a key to refuse. Backspace (8), tab (9)
// and return (13) are let through as well, since they edit or leave the field and add no digit.
// For example, 'c' gives 'C' and 'g' gives 0.
std::uint16_t FRS232Entry::m_VerifyKeyAsciiForHex(std::uint16_t code)
{
    const std::uint16_t c = m_GetHexKeyUpperCase(code);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 8 || c == 9 || c == 13;
    return keep ? c : 0;
}

// Drops whatever is not a hex digit, wherever it stands, and keeps the order of the rest: "1g f"
// becomes "1F".
QString FRS232Entry::m_CheckForValidHexChars(const QString &text)
{
    QString out;
    for (QChar c : text.toUpper().trimmed())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            out += c;
    return out;
}

// ---- The window

FRS232Entry::FRS232Entry(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_Bytes(std::make_unique<CByteArray>())
{
    setObjectName(QStringLiteral("FRS232Entry"));
    setWindowTitle(QStringLiteral("Record RS232 String"));
    GridValues = new CByteGrid(this);
    GridValues->setObjectName(QStringLiteral("GridValues"));
    GridValues->setFont(gridFont());
    fraActions = new QFrame(this);
    fraActions->setObjectName(QStringLiteral("fraActions"));
    btnOK = new QPushButton(QStringLiteral("OK"), fraActions);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), fraActions);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel}) {
        // Neither button may answer the Enter key, because Enter in the entry stores the byte and
        // moves right.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    fraConvert = new QGroupBox(QStringLiteral("Conversion Utilities"), fraActions);
    fraConvert->setObjectName(QStringLiteral("fraConvert"));
    m_BuildConvert(fraConvert);
    txtEntry = new QLineEdit(this);
    txtEntry->setObjectName(QStringLiteral("txtEntry"));
    txtEntry->setFrame(false);
    txtEntry->setFont(gridFont());
    // The line edit's own context menu is off because eventFilter answers the right button with
    // the cell menu.
    txtEntry->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette yellow = txtEntry->palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    txtEntry->setPalette(yellow);
    txtEntry->installEventFilter(this);

    connect(btnOK, &QPushButton::clicked, this, &FRS232Entry::btnOK_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(GridValues, &CByteGrid::LeaveCell, this, &FRS232Entry::GridValues_LeaveCell);
    connect(GridValues, &CByteGrid::EnterCell, this, &FRS232Entry::GridValues_EnterCell);
    connect(GridValues, &CByteGrid::MouseMoved, this, &FRS232Entry::GridValues_MouseMove);
    connect(GridValues, &CByteGrid::RightButtonUp, this, &FRS232Entry::GridValues_RightUp);
    // The entry is a sibling laid over the grid and does not scroll with it, so it has to be
    // placed anew after each scroll.
    connect(GridValues, &CByteGrid::Scrolled, this, &FRS232Entry::m_PlaceEntry);
    connect(txtEntry, &QLineEdit::textChanged, this, [this] { txtEntry_Change(); });
}

// Defaulted here, where CByteArray is a complete type, as the unique_ptr needs that to delete it.
FRS232Entry::~FRS232Entry() = default;

ByteArray FRS232Entry::Bytes() const { return m_Bytes->ByteArray(); }

void FRS232Entry::EditCommand(const CRS232CommandPtr &command)
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.EditCommand", [&] {
        // Both flags are reset for each run, so an earlier OK or a leftover edit cannot count for
        // this command.
        m_Changed = false;
        m_Accepted = false;
        m_Command = command;
        m_Bytes = std::make_unique<CByteArray>();
        if (command && command->CmdLen() > 0)
            m_Bytes->AddBytes(command->RS232Data());
        // Runs after m_Bytes is filled, because it shows those bytes and picks the first cell from
        // them.
        Form_Load();
        if (command)
            setWindowTitle(command->CommandName());
        RunModal(*this);
        // Cancel leaves m_Accepted false and the command untouched. After OK an empty m_Bytes
        // clears the command instead of assigning data of no length. With a null command the
        // window still runs, and the result can only be read through Bytes().
        if (m_Accepted && m_Command) {
            if (m_Bytes->Count() > 0)
                m_Command->AssignData(m_Bytes->ByteArray(), m_Bytes->Count());
            else
                m_Command->Clear();
        }
        m_Command.reset();
        m_Menus.reset();
    });
}

void FRS232Entry::Form_Load()
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.Form_Load", [&] {
        // Fetched before the menu and the grid are built, since both take their symbol names and
        // codes from m_Const.
        m_Const = MRs232ObjHandles::RS232ConstantsObj();
        if (!m_Const)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
        m_Menus = std::make_unique<CMenuPopup>();
        connect(m_Menus.get(), &CMenuPopup::MnuClick, this, &FRS232Entry::m_Menus_MnuClick);
        m_InitalizeMnu();
        {
            // Held only while the grid and the window are laid out. The block has to end before
            // m_MoveToCell(1, 1), which does nothing while m_Busy is set and would leave the entry
            // unplaced.
            Busy busy(m_Busy);
            m_PrepareGrid();
            const int buttonW = 75, buttonH = 25, gap = 6;
            btnOK->setGeometry(gap, gap, buttonW, buttonH);
            btnCancel->setGeometry(gap, gap * 2 + buttonH, buttonW, buttonH);
            // The window takes the wider of the grid and the button frame. With a grid 400 pixels
            // wide, the group gets 340 rather than 307, its right edge is at 426, the frame
            // becomes 432 wide and so does the window.
            fraConvert->setGeometry(buttonW + gap * 2, 0, std::max(GridValues->width() - buttonW - gap * 3, 340), 70);
            fraActions->setGeometry(0, GridValues->height(), fraConvert->geometry().right() + gap, 74);
            const int w = std::max(GridValues->width(), fraActions->width());
            setFixedSize(w, GridValues->height() + fraActions->height());
            const QSize client = mainClientTwips();
            using orvo::platform::pixelsToTwips;
            // The window was sized in pixels, but placeInClient is given twips like the client
            // size, so both measures are converted before centring.
            const std::int32_t wide = pixelsToTwips(w), high = pixelsToTwips(height());
            placeInClient(this, (client.width() - wide) / 2, (client.height() - high) / 2, wide, high);
        }
        m_DisplayValues();
        m_MoveToCell(1, 1);
    });
}

void FRS232Entry::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Form_Load picks the first cell before the window is shown, when m_MoveToCell skips the
    // focus, so it is given here.
    txtEntry->setFocus();
}

void FRS232Entry::m_PrepareGrid()
{
    // Each piece ends in "|^", which opens the next column, so the caption that follows completes
    // it. Numbers below 10 get a leading zero, and the part after the semicolon names the two
    // rows.
    QString format = QStringLiteral(" |^01 |^");
    for (int n = 2; n <= 9; ++n)
        format += QStringLiteral("0%1 |^").arg(n);
    for (int n = 10; n <= 99; ++n)
        format += QStringLiteral("%1 |^").arg(n);
    format += QStringLiteral("100 ;|ASCII|HEX");
    m_FormatString = format;
    GridValues->SetFormatString(format);
    int width = GridValues->verticalHeader()->sizeHint().width() + 2 * GridValues->frameWidth();
    // Only the first twelve columns count towards the width, with one pixel more for each; the
    // others are reached by scrolling. Form_Load reads this size to lay out the rest of the
    // window.
    for (int c = 0; c < 12; ++c)
        width += GridValues->columnWidth(c) + 1;
    int height = GridValues->horizontalScrollBar()->sizeHint().height() +
                 GridValues->horizontalHeader()->sizeHint().height() + 2 * GridValues->frameWidth();
    for (int r = 0; r < GridValues->rowCount(); ++r)
        height += GridValues->rowHeight(r) + 1;
    GridValues->setGeometry(0, 0, width, height);
}

void FRS232Entry::m_InitalizeMnu()
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_InitalizeMnu");
    run.step([&] {
        m_Menus->Clear();
        auto add = [&](const QString &caption, std::int32_t flags, std::int32_t key) {
            auto item = std::make_shared<CMenuItem>();
            item->SetCaption(caption);
            item->SetFlags(flags);
            item->SetKey(key);
            m_Menus->Add(item);
            // The ID is read after the item has joined the menu. Those kept in members let
            // m_ShowPopup hide items and m_Menus_MnuClick recognise them.
            return item->ID();
        };
        add(QStringLiteral("Add Symbol"), CMenuItem::kSubMenu, 0);
        // The 32 sorted symbols go into two blocks of sixteen, indexes 0 to 15 and 16 to 31, each
        // under its own heading. A symbol item carries its byte value as the key and has flags of
        // 0, which is what the click handler tests.
        for (int column = 0; column < 2; ++column) {
            add(QStringLiteral("Symbol\tValue"), column == 0 ? 66 : 34, 0);
            for (int i = column * 16; i < column * 16 + 16; ++i) {
                const QString symbol = m_Const->SortedSymbols(i);
                const std::uint8_t code = m_Const->GetValFromText(symbol);
                add(symbol + QLatin1Char('\t') + m_FormatHex(code) + QLatin1Char('h'), 0, code);
            }
        }
        add(QString(), CMenuItem::kEndSubMenu, 0);
        m_SeparatorID = add(QString(), kSeparatorFlags, 0);
        m_InsertCellID = add(QStringLiteral("Insert Cell"), 0, 0);
        m_DeleteCellID = add(QStringLiteral("Delete Cell"), 0, 0);
        m_ClearAllID = add(QStringLiteral("Clear All"), 0, 0);
    });
}

void FRS232Entry::m_ClearValues() { GridValues->ClearCells(); }

void FRS232Entry::m_DisplayValues()
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_DisplayValues", [&] {
        m_ClearValues();
        Busy busy(m_Busy);
        NoRedraw still(GridValues);
        // Positions in m_Bytes count from 1 and equal the grid column, so no offset is needed
        // between the two.
        for (std::int32_t p = 1; p <= m_Bytes->Count(); ++p) {
            const std::uint8_t b = m_Bytes->Item(p);
            GridValues->SetTextMatrix(1, p, m_Const->GetCharAscii(b));
            if (m_Const->IsValSymbol(b))
                GridValues->SetStyle(1, p, kSymbolStyle);
            GridValues->SetTextMatrix(2, p, m_FormatHex(b));
        }
    });
}

// Returns 2 once the byte is stored and 0 for a position below 1. Callers take a result above 0 as
// leave to move on to another cell.
std::int32_t FRS232Entry::m_SetCellText(std::int32_t position, std::uint8_t value)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_SetCellText", 0, [&] {
        if (position <= 0)
            return 0;
        Busy busy(m_Busy);
        NoRedraw still(GridValues);
        GridValues->SetTextMatrix(1, position, m_Const->GetCharAscii(value));
        // The plain style is set explicitly because the cell may have shown a symbol before.
        GridValues->SetStyle(1, position, m_Const->IsValSymbol(value) ? kSymbolStyle : kPlainStyle);
        GridValues->SetTextMatrix(2, position, m_FormatHex(value));
        m_Bytes->SetItem(position, value);
        return 2;
    });
}

// Returns 0 after a removal, so the key handler stays on this cell, into which the next byte has
// moved: deleting column 2 of 41 42 43 leaves 43 there. A position outside the bytes, such as the
// free cell after the last one, removes nothing and returns 1, so the move goes ahead.
std::int32_t FRS232Entry::m_DelCell(std::int32_t position)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_DelCell", 0, [&] {
        if (m_Busy)
            return 0;
        Busy busy(m_Busy);
        if (position < 1 || position > m_Bytes->Count())
            return 1;
        m_Bytes->Remove(position);
        // The whole grid is drawn again because each byte after the removed one has shifted one
        // column to the left.
        m_DisplayValues();
        return 0;
    });
}

std::uint8_t FRS232Entry::m_GetByteFromTxt(const QString &text) const
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_GetByteFromTxt", std::uint8_t{0}, [&] {
        // The row decides how the text is read: in row 1 it is a character or symbol name, in row
        // 2 hex, where "1B" gives 27. Hex text that does not parse gives 0.
        if (m_Row == 1)
            return m_Const->GetValFromText(text);
        return static_cast<std::uint8_t>(text.toUInt(nullptr, 16) & 0xFF);
    });
}

// Stores the entry in the current cell if it was edited; an empty entry deletes the byte. Returns
// 0 when busy or after a deletion, 1 when there was nothing to store or remove, and 2 after a byte
// was set. Only a result above 0 lets the key handler move on.
std::int32_t FRS232Entry::m_UpdateCell()
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_UpdateCell", 0, [&] {
        if (m_Busy)
            return 0;
        if (!m_Changed)
            return 1;
        const QString text = txtEntry->text();
        const std::int32_t result = text.isEmpty() ? m_DelCell(m_Col) : m_SetCellText(m_Col, m_GetByteFromTxt(text));
        m_Changed = false;
        return result;
    });
}

// Cells can be entered up to one past the last byte, where a new byte is added: with 3 bytes,
// columns 1 to 4. This keeps the data without gaps. While busy the answer is true, but
// m_MoveToCell then returns at once.
bool FRS232Entry::m_CanMoveToCell(std::int32_t row, std::int32_t col) const
{
    if (m_Busy)
        return true;
    if (row <= 0 || col <= 0 || row > 2 || col > kMaxBytes)
        return false;
    if (col == 1)
        return true;
    return col <= m_Bytes->Count() + 1;
}

void FRS232Entry::m_SetEntryText(const QString &text)
{
    {
        // An unblocked setText would run txtEntry_Change with the caret at the end and could jump
        // to the next cell at once. With the caret at 0, the explicit call below refreshes the hex
        // text and tooltip but stays in the cell.
        const QSignalBlocker quiet(txtEntry);
        txtEntry->setText(text);
        txtEntry->setCursorPosition(0);
    }
    txtEntry_Change();
}

// Makes a cell current and loads its byte into the entry. The old text is lost, so an edit must be
// stored through m_UpdateCell beforehand.
void FRS232Entry::m_MoveToCell(std::int32_t row, std::int32_t col)
{
    if (m_Busy)
        return;
    // Each step swallows its own exceptions, so a failure while loading the text still lets the
    // entry be placed and focused.
    auto pass = [](auto &&body) {
        try {
            body();
        } catch (...) {
        }
    };
    txtEntry->show();
    txtEntry->setToolTip(QString());
    // SetRowCol and setText can raise the grid and text signals handled here. With m_Busy set,
    // those handlers neither store anything nor start another move.
    Busy busy(m_Busy);
    pass([&] {
        m_Row = row;
        m_Col = col;
        GridValues->SetRowCol(row, col);
    });
    pass([&] {
        // The limit is set before the text because QLineEdit cuts longer text. One character fits
        // row 1 and two fit row 2; a symbol in row 1 raises it to 3 to make room for its name.
        txtEntry->setMaxLength(row == 1 ? 1 : 2);
        QString text;
        // The free cell after the last byte has nothing to load, so the entry is left empty there.
        if (col <= m_Bytes->Count()) {
            const std::uint8_t b = m_Bytes->Item(col);
            if (row == 2) {
                if (!GridValues->TextMatrix(2, col).isEmpty()) {
                    text = QString::number(b, 16).toUpper();
                    txtEntry->setToolTip(QStringLiteral("Decimal: ") + QString::number(b));
                }
            } else {
                if (m_Const->IsValSymbol(b))
                    txtEntry->setMaxLength(3);
                text = m_Const->GetCharAscii(b);
            }
        }
        txtEntry->setText(text);
        txtEntry->setCursorPosition(0);
    });
    pass([&] { m_PlaceEntry(); });
    pass([&] {
        if (GridValues->isVisible())
            txtEntry->setFocus();
    });
}

void FRS232Entry::m_PlaceEntry()
{
    const QRect r = GridValues->CellRect(m_Row, m_Col);
    // CellRect is relative to the grid, while the entry belongs to the window, so the grid's
    // position is added.
    txtEntry->setGeometry(r.translated(GridValues->pos()));
    txtEntry->setVisible(GridValues->ColIsVisible(m_Col));
    txtEntry->raise();
}

void FRS232Entry::m_MoveRight()
{
    // Steps through the bytes and the free cell, then back to column 1 of the same row. With 3
    // bytes, column 3 leads to 4 and 4 leads to 1.
    const std::int32_t c = (m_Col >= kMaxBytes || m_Col > m_Bytes->Count()) ? 1 : m_Col + 1;
    if (m_CanMoveToCell(m_Row, c))
        m_MoveToCell(m_Row, c);
}

void FRS232Entry::m_MoveLeft()
{
    const std::int32_t count = m_Bytes->Count();
    // From column 1 it wraps to the free cell after the last byte, or to the last column when the
    // grid is full. With 3 bytes, column 1 leads to 4.
    const std::int32_t c = m_Col == 1 ? (count < kMaxBytes ? count + 1 : kMaxBytes) : m_Col - 1;
    if (m_CanMoveToCell(m_Row, c))
        m_MoveToCell(m_Row, c);
}

// Goes from the character to the hex cell of the same byte, then to the character of the next one.
// With 3 bytes, row 2 column 3 leads to row 1 column 4, and from row 2 column 4 it starts again at
// row 1 column 1.
void FRS232Entry::m_MoveDown()
{
    std::int32_t r = 1, c = 1;
    if (m_Row == 2) {
        if (m_Col < kMaxBytes && m_Col <= m_Bytes->Count())
            c = m_Col + 1;
    } else {
        r = 2;
        c = m_Col;
    }
    if (m_CanMoveToCell(r, c))
        m_MoveToCell(r, c);
}

// Runs the path of m_MoveDown backwards: row 1 column 3 leads to row 2 column 2. From the first
// cell it wraps to the hex cell of the last byte, not to the free cell, and stays put when there
// are no bytes.
void FRS232Entry::m_MoveUp()
{
    std::int32_t r = 0, c = 0;
    if (m_Row == 1 && m_Col == 1) {
        if (m_Bytes->Count() == 0)
            return;
        r = 2;
        c = m_Bytes->Count();
    } else if (m_Row == 1) {
        r = 2;
        c = m_Col - 1;
    } else {
        r = 1;
        c = m_Col;
    }
    if (m_CanMoveToCell(r, c))
        m_MoveToCell(r, c);
}

void FRS232Entry::m_MoveHome()
{
    if (m_CanMoveToCell(1, 1))
        m_MoveToCell(1, 1);
}

void FRS232Entry::m_MoveToEnd()
{
    const std::int32_t count = m_Bytes->Count();
    if (count == 0)
        return;
    // A full grid has no free cell, so the last column is the end there.
    const std::int32_t c = count == kMaxBytes ? kMaxBytes : count + 1;
    if (m_CanMoveToCell(2, c))
        m_MoveToCell(2, c);
}

// ---- Keys and mouse

bool FRS232Entry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtEntry) {
        if (event->type() == QEvent::KeyPress) {
            auto *e = static_cast<QKeyEvent *>(event);
            // Moves and edit marks are handled first; the character filter sees a key only if it
            // was not consumed there. Returning true keeps the key from the line edit.
            if (txtEntry_KeyDown(e->key()))
                return true;
            if (!e->text().isEmpty() && txtEntry_KeyPress(e->text().at(0)))
                return true;
        } else if (event->type() == QEvent::FocusIn) {
            // Three characters cover the longest entry, a symbol name, so the next typed character
            // replaces the whole text.
            txtEntry->setSelection(0, 3);
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            m_ShowPopup();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool FRS232Entry::txtEntry_KeyDown(int key)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtEntry_KeyDown", false, [&] {
        const QString text = txtEntry->text();
        const int caret = txtEntry->cursorPosition();
        // A result of 0 follows a deletion, so the same cell is loaded again to show the byte that
        // moved into it.
        auto commitThen = [&](void (FRS232Entry::*move)()) {
            if (m_UpdateCell() > 0)
                (this->*move)();
            else
                m_MoveToCell(m_Row, m_Col);
        };
        switch (key) {
        case Qt::Key_Up:
            commitThen(&FRS232Entry::m_MoveUp);
            return false;
        case Qt::Key_Down:
            commitThen(&FRS232Entry::m_MoveDown);
            return false;
        case Qt::Key_Left:
        case Qt::Key_Backspace:
            // A single character in row 1 with the caret behind it is left to the line edit, so
            // the key works within the text before it changes cells. The Right key does the same
            // with the caret in front.
            if (m_Row == 1 && text.size() == 1 && caret >= 1)
                return false;
            commitThen(&FRS232Entry::m_MoveLeft);
            return false;
        case Qt::Key_Right:
            if (m_Row == 1 && text.size() == 1 && caret == 0)
                return false;
            commitThen(&FRS232Entry::m_MoveRight);
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commitThen(&FRS232Entry::m_MoveRight);
            return true; // not on to the window's buttons
        case Qt::Key_Home:
            // The result is ignored because the target does not depend on whether a byte was
            // stored or deleted.
            m_UpdateCell();
            m_MoveHome();
            return false;
        case Qt::Key_End:
            m_UpdateCell();
            m_MoveToEnd();
            return false;
        default:
            // Other keys count as an edit even before the text changes; modifiers alone do not.
            // The Delete key, for instance, empties the entry, and the next move then removes the
            // byte.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt)
                m_Changed = true;
            return false;
        }
    });
}

bool FRS232Entry::txtEntry_KeyPress(QChar typed)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtEntry_KeyPress", false, [&] {
        if (m_Row != 2)
            return false;
        const std::uint16_t code = typed.unicode();
        const std::uint16_t kept = m_VerifyKeyAsciiForHex(code);
        if (kept == 0)
            return true;
        if (kept != code) {
            // A lower-case digit is replaced by inserting its capital and swallowing the original
            // key. The insertion raises textChanged, so a completed pair still moves on.
            txtEntry->insert(QString(QChar(kept)));
            return true;
        }
        return false;
    });
}

void FRS232Entry::txtEntry_Change()
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtEntry_Change", [&] {
        const int n = m_Row == 1 ? 1 : 2;
        if (m_Row == 2) {
            {
                // Held so that putting back the filtered text does not enter this handler again.
                Busy busy(m_Busy);
                const QString clean = m_CheckForValidHexChars(txtEntry->text());
                if (clean != txtEntry->text())
                    txtEntry->setText(clean);
            }
            if (!txtEntry->text().isEmpty())
                txtEntry->setToolTip(QStringLiteral("Decimal: ") + QString::number(txtEntry->text().toUInt(nullptr, 16)));
        }
        // A full entry with the caret at its end means that typing is complete, so the byte is
        // stored and the next cell opened. In row 2, "4" waits and "41" moves on. The caret test
        // leaves out text set by m_SetEntryText, which puts the caret at 0.
        if (txtEntry->text().size() == n && txtEntry->cursorPosition() >= n) {
            m_UpdateCell();
            m_MoveRight();
        }
    });
}

void FRS232Entry::GridValues_LeaveCell()
{
    // m_Row and m_Col still name the cell being left, as only m_MoveToCell changes them, so the
    // edit goes to the right byte.
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.GridValues_LeaveCell", [&] { m_UpdateCell(); });
}

void FRS232Entry::GridValues_EnterCell()
{
    if (m_Busy)
        return;
    try {
        const int row = GridValues->Row();
        const int col = GridValues->Col();
        if (m_CanMoveToCell(row, col)) {
            m_MoveToCell(row, col);
        } else {
            // A cell beyond the free one is refused: the selection returns to the current cell,
            // which is scrolled back into view.
            m_MoveToCell(m_Row, m_Col);
            GridValues->ShowAtTopLeft(m_Row, m_Col);
        }
        // The editor takes the focus anew, which selects its text.
        txtEntry->setSelection(0, 3);
    } catch (...) {
    }
}

void FRS232Entry::GridValues_MouseMove(int row, int col)
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.GridValues_MouseMove", [&] {
        if (row == 2)
            GridValues->setToolTip(col >= 1 && col <= m_Bytes->Count()
                                       ? QStringLiteral("Decimal: ") + QString::number(m_Bytes->Item(col))
                                       : QString());
        else
            GridValues->setToolTip(QStringLiteral("Printable Characters"));
    });
}

void FRS232Entry::GridValues_RightUp(int row, int col)
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.GridValues_MouseUp", [&] {
        if (!m_CanMoveToCell(row, col))
            return;
        // The pending edit is stored before the move replaces the entry, and the move comes before
        // the menu because m_ShowPopup sets its items by m_Col.
        m_UpdateCell();
        m_MoveToCell(row, col);
        m_ShowPopup();
    });
}

// ---- The popup menu

void FRS232Entry::m_ShowPopup()
{
    StepTrap run(kModule, "RS232Edit.FRS232Entry.txtEntry_MouseDown");
    txtEntry->setUpdatesEnabled(false);
    // The entry is disabled while the menu is open, which costs it the focus, so it is enabled and
    // focused again afterwards.
    txtEntry->setEnabled(false);
    run.step([&] {
        QApplication::processEvents();
        const std::int32_t count = m_Bytes->Count();
        // The free cell holds no byte to delete or to insert before. With 2 bytes and column 3
        // current, Insert Cell and Delete Cell are hidden while Clear All and the separator stay;
        // with no bytes those go too.
        const bool pastEnd = m_Col > count;
        m_Menus->Item(m_InsertCellID)->SetFlags(pastEnd || count >= kMaxBytes ? kHidden : 0);
        m_Menus->Item(m_DeleteCellID)->SetFlags(pastEnd ? kHidden : 0);
        m_Menus->Item(m_ClearAllID)->SetFlags(count > 0 ? 0 : kHidden);
        m_Menus->Item(m_SeparatorID)->SetFlags(count > 0 ? kSeparatorFlags : kHidden);
        m_Menus->PopupMenu();
    });
    txtEntry->setUpdatesEnabled(true);
    txtEntry->setEnabled(true);
    txtEntry->setFocus();
}

void FRS232Entry::m_Menus_MnuClick(const CMenuItemPtr &item)
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_Menus_MnuClick");
    run.step([&] {
        // Marked as an edit first, because m_UpdateCell stores or deletes nothing while m_Changed
        // is false.
        m_Changed = true;
        const std::int32_t id = item->ID();
        // The IDs are compared before the key because these three items also have key 0 and flags
        // of 0 and would otherwise be taken for the symbol of code 0. The flags test keeps out
        // headings and separators, whose key is 0 too.
        if (id == m_ClearAllID)
            m_HandleClearMnu();
        else if (id == m_DeleteCellID)
            m_HandleDeleteMnu();
        else if (id == m_InsertCellID)
            m_HandleInsertMnu();
        else if (item->Key() >= 0 && item->Key() <= 31 && item->Flags() == 0)
            m_AddSymbol(static_cast<std::uint8_t>(item->Key()));
    });
}

void FRS232Entry::m_AddSymbol(std::uint8_t value)
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_AddSymbol");
    run.step([&] {
        const QString text = m_Row == 1 ? m_Const->GetCharAscii(value) : QString::number(value, 16).toUpper();
        // The limit is fitted to the text so that a symbol name is not cut in row 1; in row 2,
        // code 27 gives "1B" and a limit of 2. The byte is stored only when the cell is left or OK
        // is clicked.
        txtEntry->setMaxLength(static_cast<int>(text.size()));
        m_SetEntryText(text);
    });
}

void FRS232Entry::m_HandleInsertMnu()
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_HandleInsertMnu");
    // The current edit is stored before the bytes shift, or it would end up in the inserted cell.
    run.step([&] { m_UpdateCell(); });
    run.step([&] {
        if (m_Bytes->Count() >= kMaxBytes)
            return;
        Busy busy(m_Busy);
        // Puts a 0 byte at the current column: 41 42 with column 2 current becomes 41 00 42. The
        // entry is then shown empty but not marked as changed, so moving away without typing keeps
        // the 0.
        m_Bytes->InsertItem(0, m_Col);
        m_DisplayValues();
        // m_DisplayValues takes its own hold on the same flag, so it is set again here to keep the
        // text changes below from reaching txtEntry_Change.
        m_Busy = true;
        txtEntry->setMaxLength(m_Row == 1 ? 1 : 2);
        txtEntry->setText(QString());
    });
}

void FRS232Entry::m_HandleDeleteMnu()
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_HandleDeleteMnu");
    // Deleting works through an empty entry: m_UpdateCell sees it together with m_Changed, set by
    // the menu handler, and removes the byte. The last step loads the byte that moved into the
    // cell.
    run.step([&] { m_SetEntryText(QString()); });
    run.step([&] { m_UpdateCell(); });
    run.step([&] { m_MoveToCell(m_Row, m_Col); });
}

void FRS232Entry::m_HandleClearMnu()
{
    StepTrap run(kMenuModule, "OrvoTovrin.FRS232Entry.m_HandleClearMnu");
    run.step([&] {
        if (orvo::ui::MsgBox(QStringLiteral("Are you sure?"), orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::Question) !=
            orvo::ui::MsgResult::Yes)
            return;
        // The bytes go before the move, because m_MoveToCell fills the entry from them.
        m_Bytes->Clear();
        m_ClearValues();
        m_MoveToCell(1, 1);
    });
}

// ---- OK

void FRS232Entry::btnOK_Click()
{
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.btnOK_Click", [&] {
        // Clicking OK does not leave the grid cell, so an edit still in the entry is stored here.
        // A single hex digit counts as a byte: "4" is stored as 04.
        if (m_Changed)
            m_UpdateCell();
        // Set nowhere else, so EditCommand writes the bytes back only after this button.
        m_Accepted = true;
        accept();
    });
}

} // namespace orvo::rs232
