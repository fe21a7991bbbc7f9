// The string editor driven by keys, clicks and its popup menu, and its
// byte calculator.
#include "GuiDriver.h"
#include "Rs232Fixture.h"

#include "app/foundation/CMenuPopup.h"
#include "app/rs232/CByteGrid.h"
#include "app/rs232/FRS232Entry.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace orvo::rs232;

namespace {

// Each test hands edit() a lambda that plays the user. EditCommand() ends up in the modal runner
// set there, which shows the dialog, publishes it in w and calls the lambda. Outside that call w
// is null, so entry(), grid(), box(), at(), keys() and choose() work only inside the lambda.
class StringEditor : public Rs232Test {
protected:
    void TearDown() override
    {
        // Both hooks outlive the fixture, and the modal runner set by edit() holds references to
        // that call's arguments and to this object, so neither may be left for the next test.
        SetModalRunner({});
        CMenuPopup::SetMenuRunner({});
        Rs232Test::TearDown();
    }

    static CRS232CommandPtr command(const ByteArray &bytes)
    {
        auto c = std::make_shared<CRS232Command>();
        // Given in lower case on purpose: the first test expects POWER ON, both in the window
        // title and in the command afterwards.
        c->SetCommandName(QStringLiteral("power on"));
        c->AssignData(bytes, static_cast<std::int32_t>(bytes.size()));
        return c;
    }

    // Opens the editor on the command; drive runs while it is on the screen
    // and must close it (OK, Cancel or Esc).
    void edit(const CRS232CommandPtr &cmd, const std::function<void()> &drive)
    {
        SetModalRunner([&](QDialog &d) {
            d.show();
            // The cast is unchecked, so no other QDialog may run through this hook while a test is
            // editing. Message prompts are answered by dialogs instead.
            w = static_cast<FRS232Entry *>(&d);
            drive();
            // Tests that merely look at the editor return with it still open; rejecting it here
            // ends the modal run in the same way as a cancel.
            if (d.isVisible())
                d.reject();
            // The dialog is a local of edit() and is gone when that returns, so the pointer must
            // not outlast the run.
            w = nullptr;
        });
        FRS232Entry entry;
        entry.EditCommand(cmd);
    }

    QLineEdit *entry() const { return w->findChild<QLineEdit *>(QStringLiteral("txtEntry")); }
    CByteGrid *grid() const { return w->findChild<CByteGrid *>(QStringLiteral("GridValues")); }
    QLineEdit *box(const char *name) const { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    void ok() { w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click(); }
    // The keys go to the entry box even when they are arrows, Home or End: the cell cursor is
    // moved from there, not from the grid.
    void keys(std::initializer_list<int> ks)
    {
        for (int k : ks)
            gui::key(entry(), k);
    }
    // A QPoint used as (row, column), not (x, y). Both count from 1; row 1 holds the characters
    // and row 2 the hex digits, so (2, 3) is the hex cell of the third byte.
    QPoint at() const { return {w->CurrentRow(), w->CurrentCol()}; }
    // Opens the popup menu and answers it with the item of that caption.
    void choose(const QString &caption, QStringList *visible = nullptr)
    {
        // The answer has to be in place before the right press, because the menu runs inside that
        // press.
        gui::answerMenu(caption, visible);
        gui::press(entry(), QPoint(2, 2), Qt::RightButton);
    }

    FRS232Entry *w = nullptr;
    orvo::ui::ScriptedDialogs dialogs;
};

} // namespace

// With no bytes the append position is column 1, which is also where the editor opens. OK without
// typing must not add a byte.
TEST_F(StringEditor, AnEmptyCommandOpensOnTheFirstCharacterCellAndStaysEmpty)
{
    auto cmd = command({});
    QStringList offered;
    edit(cmd, [&] {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("POWER ON"));
        EXPECT_EQ(at(), QPoint(1, 1));
        // Row 0 and column 0 are headers, so byte n stands in column n of rows 1 and 2. The column
        // captions end in a space, which the comparison needs.
        EXPECT_EQ(grid()->TextMatrix(0, 1), QStringLiteral("01 "));
        EXPECT_EQ(grid()->TextMatrix(0, 100), QStringLiteral("100 "));
        EXPECT_EQ(grid()->TextMatrix(1, 0), QStringLiteral("ASCII"));
        EXPECT_EQ(grid()->TextMatrix(2, 0), QStringLiteral("HEX"));
        choose(QString(), &offered);
        ok();
    });
    // There is nothing to delete, shift or clear yet, so the other entries that the menu test
    // picks on a filled string are not offered.
    EXPECT_EQ(offered, QStringList{"Add Symbol"});
    EXPECT_EQ(cmd->CmdLen(), 0);
    EXPECT_EQ(cmd->CommandName(), QStringLiteral("POWER ON"));
}

// Row 1 takes one character per byte and row 2 takes two digits. A finished cell is written to
// both rows and the cursor moves one column on, staying in its row.
TEST_F(StringEditor, ACharacterOrTwoHexDigitsCompleteACell)
{
    auto cmd = command({});
    edit(cmd, [&] {
        gui::type(entry(), QStringLiteral("A"));
        EXPECT_EQ(grid()->TextMatrix(1, 1), QStringLiteral("A"));
        EXPECT_EQ(grid()->TextMatrix(2, 1), QStringLiteral("41"));
        EXPECT_EQ(at(), QPoint(1, 2));
        keys({Qt::Key_Down});
        EXPECT_EQ(at(), QPoint(2, 2));
        gui::type(entry(), QStringLiteral("0"));
        // The first digit is pending: the tooltip already shows its value, but the grid stays
        // empty until the second digit arrives.
        EXPECT_EQ(entry()->toolTip(), QStringLiteral("Decimal: 0"));
        EXPECT_TRUE(grid()->TextMatrix(2, 2).isEmpty());
        // A letter that is no hex digit is dropped and leaves the pending 0 as it was.
        gui::type(entry(), QStringLiteral("g"));
        EXPECT_EQ(entry()->text(), QStringLiteral("0"));
        gui::type(entry(), QStringLiteral("d"));
        // 0D is 13, a control character, so the character row shows its mnemonic, in bold blue to
        // tell it from the typed letters C and R.
        EXPECT_EQ(grid()->TextMatrix(1, 2), QStringLiteral("CR"));
        EXPECT_TRUE(grid()->Style(1, 2).bold);
        EXPECT_EQ(grid()->Style(1, 2).color, QColor(0, 0, 255));
        EXPECT_EQ(grid()->TextMatrix(2, 2), QStringLiteral("0D"));
        EXPECT_EQ(at(), QPoint(2, 3));
        // Hex letters are raised to upper case as they are typed. This lone digit is left pending,
        // to be stored as 0F, which is 15.
        gui::type(entry(), QStringLiteral("f"));
        EXPECT_EQ(entry()->text(), QStringLiteral("F"));
        ok();
    });
    // The pending "F" is committed by OK.
    EXPECT_EQ(cmd->RS232Data(), (ByteArray{65, 13, 15}));
}

// Down and Up run through both cells of a byte before changing column, while Left, Right and
// Return keep the row. Five bytes make column 6 the append position. Right and Left wrap through
// it, as does Down from (2, 6) to (1, 1), but Up from (1, 1) goes to (2, 5), the last real byte.
TEST_F(StringEditor, TheCursorWalksTheCellsAsTheKeysSay)
{
    edit(command({1, 2, 3, 4, 5}), [&] {
        struct Step {
            int key;
            QPoint from, to;
        } steps[] = {
            {Qt::Key_Down, {1, 3}, {2, 3}}, {Qt::Key_Down, {2, 3}, {1, 4}}, {Qt::Key_Down, {2, 6}, {1, 1}},
            {Qt::Key_Up, {1, 1}, {2, 5}},   {Qt::Key_Up, {2, 4}, {1, 4}},   {Qt::Key_Up, {1, 4}, {2, 3}},
            {Qt::Key_Left, {2, 1}, {2, 6}}, {Qt::Key_Right, {1, 6}, {1, 1}}, {Qt::Key_End, {1, 2}, {2, 6}},
            {Qt::Key_Home, {2, 4}, {1, 1}}, {Qt::Key_Return, {2, 2}, {2, 3}},
        };
        // The model counts data cells from zero without the headers, while Step and at() count
        // from 1, hence the minus ones in the click.
        for (const Step &s : steps) {
            // Reach the starting cell by a click, as a user would.
            gui::click(grid()->viewport(), grid()->visualRect(grid()->model()->index(s.from.x() - 1, s.from.y() - 1)).center());
            // An assertion, not an expectation, because the key's result means nothing from a
            // wrong starting cell.
            ASSERT_EQ(at(), s.from);
            gui::key(entry(), s.key);
            EXPECT_EQ(at(), s.to) << s.key << " from " << s.from.x() << "," << s.from.y();
        }
        // A click past the append position leaves the cursor where it was.
        gui::click(grid()->viewport(), grid()->visualRect(grid()->model()->index(0, 7)).center());
        // The last step ended on (2, 3), and the click fell on (1, 8), beyond append column 6.
        EXPECT_EQ(at(), QPoint(2, 3));
    });
}

TEST_F(StringEditor, AFullStringWrapsAndHasNoAppendPosition)
{
    // Parentheses give 100 copies of x; braces would give the two bytes 100 and x.
    ByteArray full(100, 'x');
    edit(command(full), [&] {
        keys({Qt::Key_End});
        // Column 100 is the last one, so End stops on the last byte instead of after it, and Right
        // and Left wrap between columns 100 and 1.
        EXPECT_EQ(at(), QPoint(2, 100));
        keys({Qt::Key_Right});
        EXPECT_EQ(at(), QPoint(2, 1));
        keys({Qt::Key_Left});
        EXPECT_EQ(at(), QPoint(2, 100));
    });
    // An empty string has the append position as its one column. Up has no last byte to go to, and
    // End stays in the character row, although on a filled string it goes to the hex row.
    edit(command({}), [&] {
        keys({Qt::Key_Up, Qt::Key_End});
        EXPECT_EQ(at(), QPoint(1, 1));
    });
}

TEST_F(StringEditor, AfterAClickATypedCharacterReplacesTheByteAfterAKeyMoveItIsRefused)
{
    auto cmd = command({'a', 'b', 'c'});
    edit(cmd, [&] {
        keys({Qt::Key_Return});
        EXPECT_EQ(at(), QPoint(1, 2));
        // A key move puts the caret before the character and selects nothing, so the typed x is
        // refused. The click further down selects the character, and typing then replaces it.
        EXPECT_TRUE(entry()->selectedText().isEmpty());
        EXPECT_EQ(entry()->cursorPosition(), 0);
        gui::type(entry(), QStringLiteral("x"));
        EXPECT_EQ(w->Bytes(), (ByteArray{'a', 'b', 'c'}));
        gui::click(grid()->viewport(), grid()->visualRect(grid()->model()->index(0, 2)).center());
        EXPECT_EQ(at(), QPoint(1, 3));
        EXPECT_EQ(entry()->selectedText(), QStringLiteral("c"));
        gui::type(entry(), QStringLiteral("z"));
        EXPECT_EQ(w->Bytes(), (ByteArray{'a', 'b', 'z'}));
        // Replacing the last of three bytes moves on to column 4, the append position.
        EXPECT_EQ(at(), QPoint(1, 4));
        ok();
    });
    EXPECT_EQ(cmd->RS232Data(), (ByteArray{'a', 'b', 'z'}));
}

TEST_F(StringEditor, DeletingACharacterAndMovingOnRemovesTheByte)
{
    auto cmd = command({'a', 'b', 'c'});
    edit(cmd, [&] {
        keys({Qt::Key_Right});
        EXPECT_EQ(at(), QPoint(1, 2));
        // The caret must stand before the character, or Delete would have nothing to remove.
        entry()->setCursorPosition(0);
        keys({Qt::Key_Delete});
        EXPECT_TRUE(entry()->text().isEmpty());
        // Leaving the cell is what removes the byte. The c slides from column 3 into column 2, so
        // the cursor stays there and already shows the next byte, instead of skipping it.
        keys({Qt::Key_Right});
        EXPECT_EQ(at(), QPoint(1, 2));
        EXPECT_EQ(entry()->text(), QStringLiteral("c"));
        EXPECT_EQ(w->Bytes(), (ByteArray{'a', 'c'}));
        ok();
    });
    EXPECT_EQ(cmd->RS232Data(), (ByteArray{'a', 'c'}));
}

// Backspace leaves the same empty box as Delete does, but moving on then keeps the byte. The two
// keys must stay distinguishable after the box is empty.
TEST_F(StringEditor, BackspaceAfterTheCharacterOnlyEmptiesTheEditor)
{
    auto cmd = command({'a', 'b'});
    edit(cmd, [&] {
        entry()->setCursorPosition(1);
        keys({Qt::Key_Backspace});
        EXPECT_TRUE(entry()->text().isEmpty());
        keys({Qt::Key_Right});
        EXPECT_EQ(w->Bytes(), (ByteArray{'a', 'b'}));
        EXPECT_EQ(at(), QPoint(1, 2));
        entry()->setCursorPosition(1);
        keys({Qt::Key_Backspace});
        // The emptied box has room again, so the z is accepted without a click and overwrites b in
        // column 2.
        gui::type(entry(), QStringLiteral("z"));
        EXPECT_EQ(w->Bytes(), (ByteArray{'a', 'z'}));
        ok();
    });
    EXPECT_EQ(cmd->RS232Data(), (ByteArray{'a', 'z'}));
}

TEST_F(StringEditor, MenuDeletesInsertsAndClears)
{
    auto cmd = command({1, 2, 3, 4, 5});
    edit(cmd, [&] {
        gui::clickRow(grid(), 0);
        keys({Qt::Key_Right, Qt::Key_Right});
        ASSERT_EQ(at(), QPoint(1, 3));
        choose(QStringLiteral("Delete Cell"));
        // Column 3 held the 3; the 4 moves into its place and the cursor does not move.
        EXPECT_EQ(w->Bytes(), (ByteArray{1, 2, 4, 5}));
        EXPECT_EQ(at(), QPoint(1, 3));
        keys({Qt::Key_Left});
        choose(QStringLiteral("Insert Cell"));
        // The new byte goes in before the current cell: at column 2 it pushes the 2 to column 3.
        EXPECT_EQ(w->Bytes(), (ByteArray{1, 0, 2, 4, 5}));
        EXPECT_EQ(grid()->TextMatrix(1, 2), QStringLiteral("NUL"));
        EXPECT_EQ(grid()->TextMatrix(2, 2), QStringLiteral("00"));
        // The box is empty although the grid shows NUL and 00. Moving off it must keep the
        // inserted zero, unlike the move after the Delete key.
        EXPECT_TRUE(entry()->text().isEmpty());
        keys({Qt::Key_Right});
        EXPECT_EQ(w->Bytes(), (ByteArray{1, 0, 2, 4, 5}));

        // Queued before the menu choice, since the question comes up while the choice is being
        // carried out.
        dialogs.answerMessage(orvo::ui::MsgResult::No);
        choose(QStringLiteral("Clear All"));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Are you sure?"));
        EXPECT_EQ(w->Bytes().size(), 5u);
        dialogs.answerMessage(orvo::ui::MsgResult::Yes);
        choose(QStringLiteral("Clear All"));
        EXPECT_TRUE(w->Bytes().empty());
        EXPECT_TRUE(grid()->TextMatrix(1, 1).isEmpty());
        EXPECT_EQ(at(), QPoint(1, 1));
        ok();
    });
    EXPECT_EQ(cmd->CmdLen(), 0);
}

// A symbol chosen from the menu goes into the entry box first. In the character row it arrives as
// the mnemonic and reaches the grid when the cursor leaves.
TEST_F(StringEditor, AddSymbolWritesTheMnemonicWhenTheCursorLeaves)
{
    auto cmd = command({});
    edit(cmd, [&] {
        choose(QStringLiteral("ESC"));
        EXPECT_EQ(entry()->text(), QStringLiteral("ESC"));
        EXPECT_TRUE(grid()->TextMatrix(1, 1).isEmpty());
        keys({Qt::Key_Right});
        EXPECT_EQ(grid()->TextMatrix(1, 1), QStringLiteral("ESC"));
        EXPECT_EQ(grid()->TextMatrix(2, 1), QStringLiteral("1B"));
        keys({Qt::Key_Down});
        EXPECT_EQ(at(), QPoint(2, 2));
        choose(QStringLiteral("ESC"));
        // In the hex row the same symbol arrives as its two digits. The cursor stays, whereas two
        // typed digits would move it on, and OK still stores the byte.
        EXPECT_EQ(entry()->text(), QStringLiteral("1B"));
        EXPECT_EQ(at(), QPoint(2, 2));
        ok();
    });
    EXPECT_EQ(cmd->RS232Data(), (ByteArray{27, 27}));
}

// Items count from 1. The symbols run from item 3, ACK, to item 35, VT, sorted by mnemonic and not
// by value, so NUL with value 0 comes as late as item 26. The caption holds the hex value after a
// tab, and Key() the byte itself.
TEST_F(StringEditor, TheSymbolMenuListsTheMnemonicsInTwoSortedColumns)
{
    edit(command({}), [&] {
        CMenuPopup *menu = w->Menus();
        ASSERT_EQ(menu->Count(), 40);
        EXPECT_EQ(menu->Item(2)->Caption(), QStringLiteral("Symbol\tValue"));
        EXPECT_EQ(menu->Item(2)->Flags(), 66);
        EXPECT_EQ(menu->Item(3)->Caption(), QStringLiteral("ACK\t06h"));
        EXPECT_EQ(menu->Item(3)->Key(), 6);
        EXPECT_EQ(menu->Item(19)->Flags(), 34);
        EXPECT_EQ(menu->Item(35)->Caption(), QStringLiteral("VT\t0Bh"));
        EXPECT_EQ(menu->Item(26)->Caption(), QStringLiteral("NUL\t00h"));
        EXPECT_EQ(menu->Item(36)->Flags(), 255);
        EXPECT_EQ(menu->Item(40)->Caption(), QStringLiteral("Clear All"));
    });
}

TEST_F(StringEditor, TooltipsNameTheDecimalValue)
{
    edit(command({65, 10}), [&] {
        CByteGrid *g = grid();
        // Moves the mouse over a cell with no button down and returns the tooltip that the move
        // set; row and column count from 1 like at().
        auto over = [&](int row, int col) {
            gui::mouse(g->viewport(), QEvent::MouseMove, g->visualRect(g->model()->index(row - 1, col - 1)).center(),
                       Qt::NoButton, Qt::NoButton);
            return g->toolTip();
        };
        EXPECT_EQ(over(2, 1), QStringLiteral("Decimal: 65"));
        EXPECT_EQ(over(1, 1), QStringLiteral("Printable Characters"));
        // Two bytes put the append position in column 3, so column 4 lies outside the string and
        // has no tooltip.
        EXPECT_TRUE(over(2, 4).isEmpty());
        keys({Qt::Key_Right, Qt::Key_Down});
        EXPECT_EQ(at(), QPoint(2, 2));
        // The entry box shows 10 without its leading zero, the grid with it.
        EXPECT_EQ(entry()->text(), QStringLiteral("A"));
        EXPECT_EQ(entry()->toolTip(), QStringLiteral("Decimal: 10"));
        EXPECT_EQ(g->TextMatrix(2, 2), QStringLiteral("0A"));
    });
}

TEST_F(StringEditor, CancelEscAndTheCloseBoxLeaveTheCommand)
{
    // Way 0 is the Cancel button, 1 is Esc sent to the dialog itself and not to the entry box, 2
    // closes the window. Each starts from a fresh command, so one way cannot hide the result of
    // another.
    for (int way = 0; way < 3; ++way) {
        auto cmd = command({1, 2});
        edit(cmd, [&] {
            gui::type(entry(), QStringLiteral("x"));
            if (way == 0)
                w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            else if (way == 1)
                gui::key(w, Qt::Key_Escape);
            else
                w->close();
        });
        EXPECT_EQ(cmd->RS232Data(), (ByteArray{1, 2})) << way;
    }
}

TEST_F(StringEditor, TheCalculatorShowsOneValueFourWays)
{
    // Each row names the box typed into, the text, and what all four boxes must show after it. The
    // formats depend on the source: decimal 10 gives hex A, but binary 1010 gives 0A. Decimal 256
    // does not fit a byte and empties all four. In binary 12 the 2 is dropped, which leaves the
    // value 1.
    struct Case {
        const char *box, *typed, *dec, *hex, *bin, *chr;
    } cases[] = {
        {"txtDecimal", "65", "65", "41", "01000001", "A"},
        {"txtDecimal", "10", "10", "A", "00001010", "LF"},
        {"txtDecimal", "0", "0", "0", "0", "NUL"},
        {"txtDecimal", "256", "", "", "", ""},
        {"txtDecimal", "x", "", "", "", ""},
        {"txtBinary", "1010", "10", "0A", "1010", "LF"},
        {"txtBinary", "12", "1", "01", "1", "SOH"},
        {"txtHex", "ff", "255", "FF", "11111111", "\xFF"},
        {"txtHex", "1", "1", "1", "00000001", "SOH"},
        {"txtChar", "A", "65", "41", "01000001", "A"},
    };
    auto cmd = command({7});
    edit(cmd, [&] {
        for (const Case &c : cases) {
            // The boxes fill each other, so all four are emptied before typing; otherwise the text
            // would be added to the last case's result.
            for (const char *name : {"txtDecimal", "txtHex", "txtBinary", "txtChar"})
                box(name)->clear();
            gui::type(box(c.box), QString::fromLatin1(c.typed));
            EXPECT_EQ(box("txtDecimal")->text(), QString::fromLatin1(c.dec)) << c.box << " " << c.typed;
            EXPECT_EQ(box("txtHex")->text(), QString::fromLatin1(c.hex)) << c.box << " " << c.typed;
            EXPECT_EQ(box("txtBinary")->text(), QString::fromLatin1(c.bin)) << c.box << " " << c.typed;
            EXPECT_EQ(box("txtChar")->text(), QString::fromLatin1(c.chr)) << c.box << " " << c.typed;
        }
        // Emptying one box empties the others. The character box also holds one character at most,
        // so the B of AB is dropped.
        box("txtChar")->clear();
        EXPECT_TRUE(box("txtDecimal")->text().isEmpty());
        gui::type(box("txtChar"), QStringLiteral("AB"));
        EXPECT_EQ(box("txtChar")->text(), QStringLiteral("A"));
        box("txtHex")->setText(QStringLiteral("41"));
        box("txtHex")->clear();
        EXPECT_TRUE(box("txtChar")->text().isEmpty());
        // The calculator works beside the string: none of the values above may reach the bytes
        // being edited.
        EXPECT_EQ(w->Bytes(), ByteArray{7});
        ok();
    });
    EXPECT_EQ(cmd->RS232Data(), ByteArray{7});
}

// These helpers are static and need no window.
TEST(StringEditorText, HexAndBinaryHelpers)
{
    EXPECT_EQ(FRS232Entry::m_FormatHex(0), QStringLiteral("00"));
    EXPECT_EQ(FRS232Entry::m_FormatHex(10), QStringLiteral("0A"));
    EXPECT_EQ(FRS232Entry::m_FormatHex(255), QStringLiteral("FF"));
    // Characters that are no hex digits, the space included, are removed, and the rest is raised
    // to upper case.
    EXPECT_EQ(FRS232Entry::m_CheckForValidHexChars(QStringLiteral("3g f")), QStringLiteral("3F"));
    EXPECT_EQ(FRS232Entry::m_VerifyKeyAsciiForHex('a'), 'A');
    // Zero means the key is refused. Code 8, the backspace, passes unchanged so that editing still
    // works in a hex field.
    EXPECT_EQ(FRS232Entry::m_VerifyKeyAsciiForHex('g'), 0);
    EXPECT_EQ(FRS232Entry::m_VerifyKeyAsciiForHex(8), 8);
    // 5 is 4 + 1, padded on the left to eight digits.
    EXPECT_EQ(FRS232Entry::m_GetBinaryString(5), QStringLiteral("00000101"));
    EXPECT_EQ(FRS232Entry::m_CheckBinaryString(QStringLiteral("1a0 1")), QStringLiteral("101"));
    // Read from the left as 8 + 0 + 2 + 0.
    EXPECT_EQ(FRS232Entry::m_ConvBinaryStrToValue(QStringLiteral("1010")), 10);
}
