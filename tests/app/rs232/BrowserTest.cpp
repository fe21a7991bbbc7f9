// The brand and component browser over the device library's lists.
#include "GuiDriver.h"
#include "Rs232Fixture.h"

#include "app/rs232/CRS232NameLists.h"
#include "app/rs232/FRS23PalEdit.h"
#include "app/rs232/FRs232BrandComp.h"

#include "platform/ui/ScriptedDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>

using namespace orvo::rs232;

namespace {

// The forms are reached through static Loaded() pointers, so one left open would carry over into
// the next test.
class Browser : public Rs232Test {
protected:
    void TearDown() override
    {
        if (FRs232BrandComp *b = FRs232BrandComp::Loaded())
            b->close();
        if (FRS23PalEdit *e = FRS23PalEdit::Loaded())
            e->close();
        // Closed forms are destroyed through deferred deletion, and no event loop runs here to
        // carry it out. Flushing it destroys them before the base fixture is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Rs232Test::TearDown();
    }
    QStringList shown() const
    {
        QStringList out;
        QListWidget *l = FRs232BrandComp::Loaded()->List();
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // The text must be on show, since indexOf gives -1 otherwise. Of equal names the first is
    // clicked.
    void choose(const QString &text)
    {
        QListWidget *l = FRs232BrandComp::Loaded()->List();
        gui::clickRow(l, shown().indexOf(text));
    }
    // Stands in for the user: it collects the messages shown and supplies the queued answers.
    orvo::ui::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Browser, BrandsAreCleanedKeptInOrderAndNotMerged)
{
    // Names are trimmed and put in upper case and the blank line is dropped, but "Zeta" between
    // them does not stop the two ACME lines from both staying.
    write(varnet("brands.lst"), "  acme  \r\n\r\nZeta\r\nACME\r\n");
    CRS232BrandNameList brands;
    EXPECT_EQ(brands.Names(), (QStringList{"ACME", "ZETA", "ACME"}));
    write(varnet("brands.lst"), "other\r\n");
    // Clear drops the names already held, so the next Names() reads the changed file.
    brands.Clear();
    EXPECT_EQ(brands.Names(), QStringList{"OTHER"});
}

TEST_F(Browser, ComponentNamesComeFromTheIdentifierLinesOnly)
{
    // The mark counts in any case and anywhere in a line: "old COMPONENT=TV" gives TV. A mark with
    // nothing after it gives an empty name, and lines without one are skipped.
    write(varnet("cmpnnt.lst"), "  component=big screen\r\nPower\r\nold COMPONENT=TV\r\nCOMPONENT=\r\nVolume\r\n");
    CRS232ComponentNameList components;
    ASSERT_TRUE(components.ReadComponents());
    EXPECT_EQ(components.Names(), (QStringList{"BIG SCREEN", "TV", ""}));
    // Reading appends to the names already held, so a second read makes 3 + 3 = 6.
    ASSERT_TRUE(components.ReadComponents());
    EXPECT_EQ(components.Names().size(), 6);
}

TEST_F(Browser, ABrandThenAComponentOpenTheEditorOnASeededComponentFile)
{
    write(varnet("brands.lst"), "Acme\r\nZeta\r\n");
    write(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPower\r\nInput\r\nCOMPONENT=VCR\r\n");
    FRs232BrandComp &b = FRs232BrandComp::Load();
    b.ShowBrands();
    EXPECT_EQ(b.windowTitle(), QStringLiteral("BRANDS"));
    EXPECT_EQ(shown(), (QStringList{"ACME", "ZETA"}));
    // The first choice fixes the brand and turns the same list into the component names.
    choose(QStringLiteral("ZETA"));
    EXPECT_EQ(b.windowTitle(), QStringLiteral("ZETA: COMPONENT?"));
    EXPECT_EQ(shown(), (QStringList{"TV", "VCR"}));

    // Back to the brands, read anew.
    write(varnet("brands.lst"), "Acme\r\nZeta\r\nNew\r\n");
    b.ShowBrands();
    EXPECT_EQ(shown(), (QStringList{"ACME", "ZETA", "NEW"}));
    EXPECT_EQ(b.State(), 0);

    choose(QStringLiteral("ACME"));
    choose(QStringLiteral("TV"));
    // Choosing a component closes the browser, but Loaded() becomes null only once the deferred
    // deletion has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FRs232BrandComp::Loaded(), nullptr);
    FRS23PalEdit *editor = FRS23PalEdit::Loaded();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Palette Editor ACME TV"));
    // The commands are the lines between COMPONENT=TV and the next COMPONENT line, in upper case.
    EXPECT_EQ(commandNames(*editor->Component()), (QStringList{"POWER", "INPUT"}));
    EXPECT_TRUE(QFileInfo::exists(varnet("ACME_TV.RSI")));
}

TEST_F(Browser, AKindWithoutFunctionsOpensAnEmptyComponentAndWritesNothing)
{
    write(varnet("brands.lst"), "Acme\r\n");
    // VCR is the last line, so no function follows it and there is nothing to seed a file with.
    write(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPower\r\nCOMPONENT=VCR\r\n");
    FRs232BrandComp::Load().ShowBrands();
    choose(QStringLiteral("ACME"));
    choose(QStringLiteral("VCR"));
    ASSERT_NE(FRS23PalEdit::Loaded(), nullptr);
    EXPECT_EQ(FRS23PalEdit::Loaded()->Component()->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(varnet("ACME_VCR.RSI")));

    // Its first command creates the file.
    QTreeWidget *rci = FRS23PalEdit::Loaded()->findChild<QTreeWidget *>(QStringLiteral("tvRS232RCI"));
    // Both answers are queued before the click, because the click opens the menu and then the
    // input box. It lands 3 pixels above the bottom of the view, below the rows of the empty tree.
    dialogs.answerInput(QStringLiteral("play"));
    gui::answerMenu(QStringLiteral("&New Function"));
    gui::click(rci->viewport(), QPoint(5, rci->viewport()->height() - 3), Qt::RightButton);
    CRs232ComponentPtr stored = files().ReadComponents(varnet("ACME_VCR.RSI"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(commandNames(*stored), QStringList{"PLAY"});
    EXPECT_EQ(stored->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(stored->ComponentName(), QStringLiteral("VCR"));
}

// A brand of nothing a file name can take: told, no file, no editor.
TEST_F(Browser, ABrandThatMakesNoFileNameIsRefused)
{
    write(varnet("brands.lst"), "@&\r\n");
    write(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPower\r\n");
    FRs232BrandComp::Load().ShowBrands();
    choose(QStringLiteral("@&"));
    choose(QStringLiteral("TV"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.startsWith(QStringLiteral("The component file cannot be made:")));
    EXPECT_EQ(FRS23PalEdit::Loaded(), nullptr);
    // The two files are the lists written above; a third would mean that a component file was
    // made.
    EXPECT_EQ(QDir(home() + QStringLiteral("/Varnet")).entryList(QDir::Files).size(), 2);
}

// Lists that do not exist yet (a fresh data root) are empty lists, not
// errors.
TEST_F(Browser, MissingListsShowNothingAndAreNoError)
{
    FRs232BrandComp &b = FRs232BrandComp::Load();
    b.ShowBrands();
    EXPECT_TRUE(shown().isEmpty());

    write(varnet("brands.lst"), "Acme\r\n");
    b.ShowBrands();
    choose(QStringLiteral("ACME"));
    // No component list: the brands are not left there to be taken for components.
    EXPECT_TRUE(shown().isEmpty());
    // The browser has moved on to the component step even though there is nothing to show. State()
    // was 0 while brands were listed.
    EXPECT_EQ(b.State(), 1);
    EXPECT_EQ(logEntries(), 0);
}

// A list that is there but cannot be read is still reported.
TEST_F(Browser, AListThatIsNoFileIsLogged)
{
    // A folder takes the list's name, so the path exists but is not a regular file. That separates
    // this case from a missing list, which logs nothing.
    QDir().mkpath(varnet("brands.lst"));
    FRs232BrandComp &b = FRs232BrandComp::Load();
    b.ShowBrands();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("RS232Edit.CRs232Brandlist.m_ReadBrands")));
    EXPECT_TRUE(log().contains(QStringLiteral("is not a regular file")));
}
