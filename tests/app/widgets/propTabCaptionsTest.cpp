// The tab captions page: loading from the edited control, editing, the four
// buttons, and applying back; through a frame of the test's own.
#include "WidgetFixture.h"

#include "app/widgets/ctlTabs.h"
#include "app/widgets/propTabCaptions.h"

#include <QStringList>

namespace widgettest {
namespace {

// Plays the host of the property page: it hands out whatever controls the test put in and counts
// the page's change notices.
class TestFrame : public PropertyPageFrame {
public:
    QList<QObject *> SelectedControls() const override { return controls; }
    void PageChanged() override { ++changes; }
    QList<QObject *> controls;
    int changes = 0;
};

// Another control with the two members the page uses, and no drawing.
class CaptionHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(short Tabs READ Tabs WRITE SetTabs)
public:
    // The page does not know this class; it finds the property and the two calls by name through
    // the meta-object. As the class is declared in a .cpp, the moc output has to be included at
    // the end.
    short Tabs() const { return static_cast<short>(captions.size()); }
    void SetTabs(short n) { captions.resize(n); }
    Q_INVOKABLE QString Caption(short i) const { return captions.value(i - 1); }
    // Positions count from 1, and captions[i - 1] needs an existing line, so Tabs has to be set
    // before the captions of added tabs.
    Q_INVOKABLE void SetCaption(short i, const QString &t) { captions[i - 1] = t; }
    QStringList captions;
};

// A page wired to a test frame whose selected control is strip. load() fills the strip and makes
// the page read it; lines() and button() look at the page's own widgets. The page is declared
// last, so it is destroyed before the frame and the strip.
class CaptionsPage : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        page.SetFrame(&frame);
        frame.controls = {&strip};
        strip.resize(300, 100);
    }
    void load(const QStringList &captions)
    {
        // Count first, so that tabs 1 to n exist when their captions are set.
        strip.SetTabs(static_cast<short>(captions.size()));
        for (int i = 0; i < captions.size(); ++i)
            strip.SetCaption(static_cast<short>(i + 1), captions[i]);
        page.PropertyPage_SelectionChanged();
    }
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < page.cmbCaptions->count(); ++i)
            out << page.cmbCaptions->item(i)->text();
        return out;
    }
    QPushButton *button(int index) const { return page.findChild<QPushButton *>(QString("cmd_%1").arg(index)); }

    ctlTabs strip;
    TestFrame frame;
    propTabCaptions page;
};

TEST_F(CaptionsPage, ControlsHaveTheirNamesTextsAndPlaces)
{
    EXPECT_EQ(propTabCaptions::PageCaption(), "Tab Captions");
    EXPECT_EQ(page.size(), QSize(380, 242));
    EXPECT_EQ(page.findChild<QLabel *>("lblCaption")->text(), "Caption:");
    EXPECT_EQ(page.findChild<QLineEdit *>("txtCaption")->geometry(), QRect(6, 25, 202, 21));
    EXPECT_EQ(page.findChild<QListWidget *>("cmbCaptions")->geometry(), QRect(6, 51, 202, 121));
    struct B {
        int index;
        const char *text;
        QPoint at;
        const char *tip;
    };
    for (const B &b : {B{0, "Down", {160, 200}, "Down"}, B{1, "Up", {160, 177}, "Up"}, B{2, "Add", {6, 177}, ""},
                       B{3, "Delete", {6, 200}, ""}}) {
        ASSERT_NE(button(b.index), nullptr) << b.index;
        EXPECT_EQ(button(b.index)->text(), b.text);
        EXPECT_EQ(button(b.index)->geometry(), QRect(b.at, QSize(49, 22))) << b.index;
        EXPECT_EQ(button(b.index)->toolTip(), b.tip);
    }
}

TEST_F(CaptionsPage, LoadingListsTheCaptionsAndSelectsTheFirstInFull)
{
    load({"A", "B", "C"});
    EXPECT_EQ(lines(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(page.cmbCaptions->currentRow(), 0);
    EXPECT_EQ(page.txtCaption->text(), "A");
    EXPECT_EQ(page.txtCaption->selectedText(), "A");
    // Filling the text box from the list counts as no edit, though its text changes.
    EXPECT_FALSE(page.Changed());
    EXPECT_EQ(frame.changes, 0);
    // Loading again replaces the list.
    load({"X"});
    EXPECT_EQ(lines(), QStringList{"X"});
    EXPECT_TRUE(logged().empty());
}

TEST_F(CaptionsPage, EditingChangesTheLineNotTheStrip)
{
    load({"A", "B"});
    page.cmbCaptions->setCurrentRow(1); // the user picks a line
    EXPECT_EQ(page.txtCaption->text(), "B");
    EXPECT_EQ(page.txtCaption->selectedText(), "B");
    EXPECT_FALSE(page.Changed());
    // setText() sends textChanged but not textEdited, so the page has to listen to the former and
    // tell this from its own filling of the box.
    page.txtCaption->setText("Zone 1");
    EXPECT_EQ(lines(), (QStringList{"A", "Zone 1"}));
    EXPECT_TRUE(page.Changed());
    EXPECT_EQ(frame.changes, 1);
    // The strip keeps B until PropertyPage_ApplyChanges.
    EXPECT_EQ(strip.Caption(2), "B");
}

TEST_F(CaptionsPage, ButtonsMoveAddAndDeleteLines)
{
    struct Case {
        QStringList start;
        int selected;
        int button;
        QStringList want;
        int wantSelected;
        bool changed;
    };
    using P = propTabCaptions;
    // The first three do nothing: the only line cannot be deleted, and the ends have nowhere to
    // move. A moved line stays selected. Add puts an empty line below the selected one. Delete
    // selects the line that moves up into its place, as C at row 1, or the new last line when the
    // last went.
    for (const Case &c : {Case{{"A"}, 0, P::Delete, {"A"}, 0, false},
                          Case{{"A", "B", "C"}, 0, P::Up, {"A", "B", "C"}, 0, false},
                          Case{{"A", "B", "C"}, 2, P::Down, {"A", "B", "C"}, 2, false},
                          Case{{"A", "B", "C"}, 0, P::Down, {"B", "A", "C"}, 1, true},
                          Case{{"A", "B", "C"}, 2, P::Up, {"A", "C", "B"}, 1, true},
                          Case{{"A", "B", "C"}, 2, P::Add, {"A", "B", "C", ""}, 3, true},
                          Case{{"A", "B", "C"}, 0, P::Add, {"A", "", "B", "C"}, 1, true},
                          Case{{"A", "B", "C"}, 2, P::Delete, {"A", "B"}, 1, true},
                          Case{{"A", "B", "C"}, 0, P::Delete, {"B", "C"}, 0, true},
                          Case{{"A", "B", "C"}, 1, P::Delete, {"A", "C"}, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.start.join(",").toStdString() << " line " << c.selected << " button "
                                        << c.button);
        load(c.start);
        page.cmbCaptions->setCurrentRow(c.selected);
        frame.changes = 0;
        button(c.button)->click();
        EXPECT_EQ(lines(), c.want);
        EXPECT_EQ(page.cmbCaptions->currentRow(), c.wantSelected);
        // The selected line is shown, selected in full, to be typed over.
        EXPECT_EQ(page.txtCaption->text(), c.want[c.wantSelected]);
        EXPECT_EQ(page.txtCaption->selectedText(), c.want[c.wantSelected]);
        EXPECT_EQ(page.Changed(), c.changed);
        EXPECT_EQ(frame.changes, c.changed ? 1 : 0);
    }
    // Typing after Add fills the new line.
    load({"A"});
    button(P::Add)->click();
    page.txtCaption->setText("New");
    EXPECT_EQ(lines(), (QStringList{"A", "New"}));
    EXPECT_TRUE(logged().empty());
}

TEST_F(CaptionsPage, ApplyingWritesCountAndCaptionsIntoTheStrip)
{
    load({"A", "B"});
    page.cmbCaptions->setCurrentRow(1);
    button(propTabCaptions::Add)->click();
    page.txtCaption->setText("C");
    // Add gave a third line, which took C; row 1 is B, and emptying it must leave an empty
    // caption, not drop the line.
    page.cmbCaptions->setCurrentRow(1);
    page.txtCaption->setText("");
    EXPECT_EQ(strip.Tabs(), 2);
    page.PropertyPage_ApplyChanges();
    EXPECT_EQ(strip.Tabs(), 3);
    EXPECT_EQ(strip.Caption(1), "A");
    EXPECT_EQ(strip.Caption(2), "");
    EXPECT_EQ(strip.Caption(3), "C");
    EXPECT_FALSE(page.Changed());
    EXPECT_TRUE(logged().empty());
}

TEST_F(CaptionsPage, ApplyingFewerLinesMovesTheStripsSelection)
{
    load({"A", "B", "C", "D", "E"});
    // Selected before the handler is connected, so only the move caused by applying is recorded.
    strip.SetSelectedTab(5);
    std::vector<std::pair<short, short>> clicks;
    QObject::connect(&strip, &ctlTabs::TabClick, [&](short &o, short &n) { clicks.emplace_back(o, n); });
    page.cmbCaptions->setCurrentRow(4);
    // Each click removes the selected last line and selects the new last one, so rows 4, 3 and 2
    // go and A and B remain. The strip still has 5 tabs until applying cuts it to 2, which moves
    // its selection from 5 to 2 with one TabClick.
    button(propTabCaptions::Delete)->click();
    button(propTabCaptions::Delete)->click();
    button(propTabCaptions::Delete)->click();
    page.PropertyPage_ApplyChanges();
    EXPECT_EQ(strip.Tabs(), 2);
    EXPECT_EQ(strip.SelectedTab(), 2);
    EXPECT_EQ(clicks, (std::vector<std::pair<short, short>>{{5, 2}}));
}

TEST_F(CaptionsPage, AnyControlWithTabsAndCaptionServesOnlyTheFirstIsUsed)
{
    CaptionHolder holder;
    holder.captions = {"x", "y"};
    ctlTabs other;
    frame.controls = {&holder, &other};
    page.PropertyPage_SelectionChanged();
    EXPECT_EQ(lines(), (QStringList{"x", "y"}));
    button(propTabCaptions::Up)->click(); // line 0: nothing
    page.txtCaption->setText("first");
    button(propTabCaptions::Add)->click();
    page.txtCaption->setText("z");
    page.PropertyPage_ApplyChanges();
    EXPECT_EQ(holder.captions, (QStringList{"first", "z", "y"}));
    // The second control keeps the caption and the two tabs it was built with.
    EXPECT_EQ(other.Caption(1), "Tab 1");
    EXPECT_EQ(other.Tabs(), 2);
}

TEST_F(CaptionsPage, AControlWithoutTheMembersOrNoSelectionIsLogged)
{
    QObject plain;
    frame.controls = {&plain};
    page.PropertyPage_SelectionChanged();
    EXPECT_TRUE(lines().isEmpty());
    page.PropertyPage_ApplyChanges();
    frame.controls.clear();
    page.PropertyPage_SelectionChanged();
    page.PropertyPage_ApplyChanges();
    const QString m = "OrvoTovrin.propTabCaptions";
    // Two rounds of load and apply. A control without the members gives 438 both times; with
    // nothing selected, loading gives 91 and applying 9. The errors end in the log, so the test
    // goes on after each call.
    EXPECT_EQ(logged(), (std::vector<LogEntry>{{m, m + ".PropertyPage_SelectionChanged", 438},
                                               {m, m + ".PropertyPage_ApplyChanges", 438},
                                               {m, m + ".PropertyPage_SelectionChanged", 91},
                                               {m, m + ".PropertyPage_ApplyChanges", 9}}));
    // QObject::setProperty() with an unknown name adds a dynamic property, so the page has to find
    // out that Tabs exists before writing it.
    EXPECT_FALSE(plain.property("Tabs").isValid()); // no property made up on it
}

} // namespace
} // namespace widgettest

#include "propTabCaptionsTest.moc"
