// The main window's menu tree and the states its menus take as projects
// open and close and the user level changes.
#include "LayoutCheck.h"
#include "ShellFixture.h"

#include <QMenuBar>

#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/kvDragCtrl.h"

using namespace orvo::shell;
using namespace orvo::shell::test;

namespace {

// The index is the number at the end of the action's object name, not its position in the menu.
// The shortcut defaults to an empty string, so a row that leaves it out still demands that the
// item has none.
struct Expected {
    int index;
    const char *caption;
    const char *shortcut = "";
};

// Checks just the rows it is given, so an extra item in the menu goes unnoticed here. The ASSERT
// leaves this helper alone: after a missing item the remaining rows of that list are skipped,
// while the calling test carries on with its next list.
void expectItems(frmMain &w, const char *array, std::initializer_list<Expected> items)
{
    for (const Expected &e : items) {
        QAction *a = w.Item(QString::fromLatin1(array), e.index);
        ASSERT_NE(a, nullptr) << array << " " << e.index;
        EXPECT_EQ(a->objectName(), QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(e.index));
        // A caption of "-" marks a separator row and is never compared as text.
        if (QLatin1String(e.caption) == QLatin1String("-")) {
            EXPECT_TRUE(a->isSeparator()) << array << " " << e.index;
            // A separator's text would show as an item of its own.
            EXPECT_TRUE(a->text().isEmpty()) << array << " " << e.index;
        } else {
            EXPECT_EQ(a->text(), QString::fromLatin1(e.caption)) << array << " " << e.index;
        }
        // Runs for separators as well: an empty key sequence prints as "", which equals the
        // default in Expected.
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(e.shortcut)) << array << " " << e.index;
    }
}

} // namespace

using MainMenuTree = ShellFixture;

TEST_F(MainMenuTree, MenuBarHoldsTheMenusInOrderWithTheirCaptions)
{
    // Both lists are read through the action's menu, so each action in the bar must carry one. A
    // plain action placed there would be a null dereference, not a failed expectation.
    QStringList titles, names;
    for (QAction *a : w->menuBar()->actions()) {
        titles << a->menu()->title();
        names << a->menu()->objectName();
    }
    // Hidden menus count too, as actions() lists them regardless of visibility. The order is
    // therefore the full one, with the model menu in third place even while no project shows it.
    EXPECT_EQ(names, (QStringList{"mnuFile", "mnuBase", "mnuLunet", "mnuComponent", "mnuPalette", "mnuX10", "mnuLinks",
                                  "mnuLunetUserSettings", "mnuWindow", "mnuHelp"}));
    EXPECT_EQ(titles, (QStringList{"&File", "&Base Unit", "&Lunet", "&Component", "&Palette", "&X10", "&Links",
                                   "User Settings (Advanced)", "&Window", "&Help"}));
    // These four menus are opened as popups: they must be found by name, yet must not appear in
    // the bar.
    for (const char *popup : {"mnuLunetGTL", "mnuLunetPirro", "PopCCF", "mnuPaletteEd"}) {
        ASSERT_NE(menu(popup), nullptr) << popup;
        EXPECT_FALSE(names.contains(QString::fromLatin1(popup)));
    }
}

TEST_F(MainMenuTree, AtItsFirstSizeTheWindowShowsEveryMenuWhole)
{
    // Geometry is settled only once the window is shown and its pending events are handled;
    // measuring earlier would read sizes from before the layout.
    w->show();
    QCoreApplication::processEvents();
    const auto problems = orvo::test::checkLayout(w);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    // No menu title is pushed into the bar's overflow.
    QMenuBar *bar = w->menuBar();
    // QRect::right() is left + width - 1, hence the bound of width - 1. In a bar 800 wide, a title
    // at 750 with width 50 ends at 799 and just fits. Hidden menus take no room and are skipped.
    for (QAction *a : bar->actions())
        if (a->isVisible())
            EXPECT_LE(bar->actionGeometry(a).right(), bar->width() - 1) << a->text().toStdString();
}

TEST_F(MainMenuTree, ItemsCarryTheirExactCaptionsNamesAndShortcuts)
{
    // Items 14 to 17 are the recent-file entries, empty here. Item 14 + n stands for
    // RecentFiles[n]: the tests on the engine click 15 to reopen RecentFiles[1].
    expectItems(*w, "mnuFileItem",
                {{0, "New Project", "Ctrl+N"},
                 {1, "Open Project", "Ctrl+O"},
                 {2, "Save Project As", "Ctrl+S"},
                 {3, "Close Project"},
                 {4, "-"},
                 {5, "Base Unit Transfer", "Ctrl+B"},
                 {6, "&KeyPad Icons DownLoad", "Ctrl+I"},
                 {7, "Sarvel Project Recovery"},
                 {8, "-"},
                 {9, "Import CCF"},
                 {10, "Select Converted File"},
                 {11, "-"},
                 {12, "Preferences", "F2"},
                 {13, "-"},
                 {14, ""},
                 {15, ""},
                 {16, ""},
                 {17, ""},
                 {18, "-"},
                 {19, "Exit", "Ctrl+Q"}});
    // Captions are compared character by character, so the double space after "Lunet" belongs to
    // the expected text.
    expectItems(*w, "mnuBaseItem",
                {{0, "Lunet  (Setup Environment)"}, {1, "Sarvel (Setup Environment)"}, {2, "-"}, {3, "Who am I?"}});
    expectItems(*w, "mnuLunetItems",
                {{0, "&Query Firmware Version", "Ctrl+F1"}, {1, "&Warm Firmware Upgrade"}, {2, "&Cold Firmware Upgrade"}});
    expectItems(*w, "mnuComponentItem",
                {{0, "Palette Editor", "F3"},
                 {1, "RS232 Palette Editor"},
                 {2, "-"},
                 {3, "Add Brand"},
                 {4, "Add Regular Component"},
                 {5, "Add Tolvane Component"}});
    expectItems(*w, "mnuPaletteItem",
                {{0, "Select IR Command Palette", "F4"},
                 {1, "Select Pirro+ Command Palette", "F5"},
                 {2, "Orvo Amplifier Command Generator", "F6"},
                 {3, "IR Library"},
                 {4, "Select RS232 Command Palette"},
                 {5, "Close All Palettes"}});
    expectItems(*w, "mnuX10Items",
                {{0, "Select Marrek file"}, {1, "Create Marrek file"}, {2, "-"}, {3, "Blank Marrek file"}});
    expectItems(*w, "mnuLinksItem", {{0, "Edit Links"}, {1, "Remote Central Help"}, {2, "-"}});
    expectItems(*w, "mnuUsersLevel", {{0, "Advanced Tovrin"}, {1, "Basic Tovrin"}});
    // The numbering has a gap at 1. The next line pins that down: looking up an index that does
    // not exist gives a null pointer instead of a neighbouring item.
    expectItems(*w, "mnuHelpItem", {{0, "Help Topics"}, {2, "-"}, {3, "About Tovrin Pelvan Orvo", "F1"}});
    EXPECT_EQ(item("mnuHelpItem", 1), nullptr);
    expectItems(*w, "mnuGTLItems",
                {{0, "Delete Key"},
                 {1, "Delete Bank (Zone Level)"},
                 {2, "Delete All (System Level)"},
                 {3, "Punch (Zone Level)"},
                 {4, "Punch All (System Level)"},
                 {5, "Copy"},
                 {6, "Paste"},
                 {7, "Load Icon"}});
    // Close to the GTL list but not the same: item 3 punches at system level here and at zone
    // level there, and there is no item 7.
    expectItems(*w, "mnuPirroItems",
                {{0, "Delete Key"},
                 {1, "Delete Bank (Zone Level)"},
                 {2, "Delete All (System Level)"},
                 {3, "Punch (System Level)"},
                 {4, "Punch All (System Level)"},
                 {5, "Copy"},
                 {6, "Paste"}});
    // The lookup name starts with a small p, although the menu that holds these items is called
    // PopCCF.
    expectItems(*w, "popCCFItem", {{0, "Add Link"}, {1, "Delete Link"}, {2, "Rename Link"}, {3, "Test Link"}});
    expectItems(*w, "mnuPaletteEdItem",
                {{0, "Delete"},
                 {1, "Delete Palette"},
                 {2, "Rename"},
                 {3, "New Function"},
                 {4, "Import Discrete IR Code"},
                 {5, "Properties"}});
}

// ---- States

namespace {

// One row of the state table: what the menus show in a state.
struct State {
    const char *name;
    bool fileItems;     // File 2, 3, 5, 6 enabled
    bool baseItems;     // Base Unit 0, 1 enabled
    // One number serves both items, so a state with both checked cannot be written down.
    int checkedBase;    // -1 none, else the checked Base Unit item
    const char *model;  // model menu caption, nullptr hidden
    // Entry 0 belongs to item 1. One flag covers visible and enabled together, so an item shown
    // but greyed out fails in either setting.
    bool palette[5];    // Palette 1 to 5 shown and enabled
    bool component1;    // Component 1 shown and enabled
    // A borrowed pointer to UTF-8 text. Whoever builds the State must keep the string alive until
    // expectState has returned.
    const char *caption;
};

// Compares the whole menu state after a step, so leftovers from an earlier project show up too. It
// expects the tool handlers to be installed: without them File 5 and 6 stay disabled even with a
// project open.
void expectState(ShellFixture &f, const State &s)
{
    SCOPED_TRACE(s.name);
    for (int i : {2, 3, 5, 6})
        EXPECT_EQ(f.file(i)->isEnabled(), s.fileItems) << "File " << i;
    for (int i : {0, 1}) {
        EXPECT_EQ(f.item("mnuBaseItem", i)->isEnabled(), s.baseItems) << "Base " << i;
        // With checkedBase at -1 neither index matches, so both items must be unchecked.
        EXPECT_EQ(f.item("mnuBaseItem", i)->isChecked(), s.checkedBase == i) << "Base " << i;
    }
    QMenu *model = f.menu("mnuLunet");
    EXPECT_EQ(model->menuAction()->isVisible(), s.model != nullptr);
    // A hidden model menu may keep its last title, so the title counts only while the menu shows.
    if (s.model)
        EXPECT_EQ(model->title(), QString::fromLatin1(s.model));
    for (int i = 1; i <= 5; ++i) {
        QAction *p = f.item("mnuPaletteItem", i);
        EXPECT_EQ(p->isVisible(), s.palette[i - 1]) << "Palette " << i;
        EXPECT_EQ(p->isEnabled(), s.palette[i - 1]) << "Palette " << i;
    }
    EXPECT_EQ(f.item("mnuComponentItem", 1)->isVisible(), s.component1);
    EXPECT_EQ(f.item("mnuComponentItem", 1)->isEnabled(), s.component1);
    // QString(const char *) decodes UTF-8, matching the toUtf8() captions of the callers;
    // fromLatin1 would garble a project path with other characters.
    EXPECT_EQ(f.w->windowTitle(), QString(s.caption));
    // These two stay visible in every state, so they have no field in State.
    EXPECT_TRUE(f.menu("mnuLunetUserSettings")->menuAction()->isVisible());
    EXPECT_TRUE(f.item("mnuPaletteItem", 0)->isVisible());
}

const bool kNone[5] = {false, false, false, false, false};

} // namespace

// Fixture for states in which the menus are limited by project and level alone, not by an absent
// tool. The base SetUp has to be called explicitly, because the override replaces it.
struct MainMenuStates : ShellFixture {
    void SetUp() override
    {
        ShellFixture::SetUp();
        installAllTools();
    }
};

TEST_F(MainMenuStates, NoProjectAtLoad)
{
    expectState(*this, {"no project", false, false, -1, nullptr, {false, false, false, false, false}, false,
                        "Tovrin Pelvan Orvo"});
}

// Each case starts from what the previous one left behind, so the closing check also proves that
// nothing of a model or level carries over. Level 0 is advanced and 1 is basic: a Sarvel project
// shows Palette 1 to 4 at level 0, but just 1 and 3 at level 1.
TEST_F(MainMenuStates, ProjectsOfEitherModelAndLevelThenClosed)
{
    struct Case {
        const char *file;
        int level;
        State open;
    };
    const QString lunet = project(QStringLiteral("House.pjd"));
    const QString sarvel = project(QStringLiteral("Big sarvel.pjd"));
    // Named variables, because the State rows keep only pointers into these arrays; a temporary
    // would be gone before the loop reads it.
    const QByteArray lunetCaption = ("Tovrin Pelvan Orvo [" + lunet + "]").toUtf8();
    const QByteArray sarvelCaption = ("Tovrin Pelvan Orvo [" + sarvel + "]").toUtf8();
    const Case cases[] = {
        {"House.pjd", 0, {"lunet advanced", true, true, 0, "Lunet", {true, true, false, false, false}, false, lunetCaption}},
        {"House.pjd", 1, {"lunet basic", true, true, 0, "Lunet", {true, false, false, false, false}, false, lunetCaption}},
        {"Big sarvel.pjd", 0, {"sarvel advanced", true, true, 1, "Sarvel", {true, true, true, true, false}, true, sarvelCaption}},
        {"Big sarvel.pjd", 1, {"sarvel basic", true, true, 1, "Sarvel", {true, false, true, false, false}, false, sarvelCaption}},
    };
    for (const Case &c : cases) {
        // The environment and the settings each hold a level. Both are set before the project
        // opens, so that the menus are built from one consistent level.
        env().level = c.level;
        ProgramSettings::Instance().UserLevel = c.level;
        openProject(ShellValues::ProjectsPath + QLatin1Char('/') + QString::fromLatin1(c.file));
        expectState(*this, c.open);
        w->mnuFileItem_Click(3);
        expectState(*this, {"closed", false, false, -1, nullptr, {false, false, false, false, false}, false,
                            "Tovrin Pelvan Orvo"});
    }
}

TEST_F(MainMenuStates, NewProjectNamesTheFileAndOffersOnlyTheModels)
{
    openProject(project(QStringLiteral("House.pjd")));
    const QString fresh = ShellValues::ProjectsPath + QStringLiteral("/Fresh One.pjd");
    // The answer must be queued before the click, since the file dialog is asked for and answered
    // inside that call.
    dialogs.answerFile({fresh});
    w->mnuFileItem_Click(0);
    EXPECT_TRUE(env().calls.contains(QStringLiteral("ProjectCloseNotify")));
    EXPECT_FALSE(env().IsFileOpen());
    const QByteArray caption = ("Tovrin Pelvan Orvo [" + fresh + "]").toUtf8();
    // The state between naming a file and creating it: the Base Unit items are enabled and the
    // caption already shows the path, but nothing is open, so the File items stay disabled.
    expectState(*this, {"file named", false, true, -1, nullptr, {false, false, false, false, false}, false, caption});
    EXPECT_EQ(dialogs.fileRequests.back().title, QStringLiteral("New Project"));
    EXPECT_EQ(dialogs.fileRequests.back().fileName, QStringLiteral("Newproj1.pjd"));

    // Picking the model creates the project without a question.
    const auto asked = dialogs.messages.size();
    // trigger() does nothing on a disabled action, so this also proves the item can be used.
    // Calling mnuBaseItem_Click directly would pass over that check.
    item("mnuBaseItem", 0)->trigger();
    EXPECT_EQ(dialogs.messages.size(), asked);
    EXPECT_TRUE(env().calls.contains(QStringLiteral("CreateLunetProject ") + fresh));
    expectState(*this, {"lunet advanced", true, true, 0, "Lunet", {true, true, false, false, false}, false, caption});
}

TEST_F(MainMenuStates, ChangingTheModelOfAnOpenProjectAsksFirst)
{
    openProject(project(QStringLiteral("House.pjd")));
    // The length of the call log is the measure for "nothing happened": picking the current model
    // and answering No must both leave it unchanged.
    const auto calls = env().calls.size();
    w->mnuBaseItem_Click(0); // already a Lunet project
    EXPECT_EQ(env().calls.size(), calls);

    dialogs.answerMessage(orvo::ui::MsgResult::No);
    w->mnuBaseItem_Click(1);
    EXPECT_EQ(env().calls.size(), calls);
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("The project will be lost if you change the Base Unit.\r\n\r\nContinue?"));
    EXPECT_EQ(dialogs.messages.back().buttons, orvo::ui::MsgButtons::YesNo);

    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w->mnuBaseItem_Click(1);
    // The project is created anew under the same file name. The environment logs this model as
    // CreateTesselProject, while the menu title reads Sarvel.
    EXPECT_TRUE(env().calls.contains(QStringLiteral("CreateTesselProject ") + w->ProjectFileName()));
    EXPECT_EQ(menu("mnuLunet")->title(), QStringLiteral("Sarvel"));
}

// Uses the plain fixture on purpose: with no tool handlers installed, an open project alone must
// not enable these items.
TEST_F(ShellFixture, ItemsOfWindowsNotYetThereStayDisabledUntilTheirOpenerComes)
{
    openProject(project(QStringLiteral("Big sarvel.pjd")));
    for (const char *name : {"mnuFileItem_5", "mnuFileItem_6", "mnuFileItem_7", "mnuFileItem_9",
                             "mnuBaseItem_3", "mnuLunetItems_0", "mnuComponentItem_0", "mnuComponentItem_1",
                             "mnuPaletteItem_0", "mnuPaletteItem_1", "mnuPaletteItem_3", "mnuX10Items_0",
                             "mnuLinksItem_0"}) {
        const QString n = QString::fromLatin1(name);
        // Splits at the last underscore: "mnuFileItem_5" has it at 11, which gives the array
        // "mnuFileItem" and the index 5.
        const int cut = static_cast<int>(n.lastIndexOf(QLatin1Char('_')));
        EXPECT_FALSE(w->Item(n.left(cut), n.mid(cut + 1).toInt())->isEnabled()) << name;
    }
    // Those the window runs itself stay available.
    for (int i : {0, 1, 2, 3, 12, 19})
        EXPECT_TRUE(file(i)->isEnabled()) << i;
    EXPECT_TRUE(item("mnuPaletteItem", 5)->isVisible() == false);

    bool ran = false;
    // The project is already open, so setting a handler has to enable the item at once, without a
    // reopen. The handler refers to a local variable and must not run after this test's body ends.
    w->SetToolHandler(QStringLiteral("mnuPaletteItem_3"), [&] { ran = true; });
    EXPECT_TRUE(item("mnuPaletteItem", 3)->isEnabled());
    item("mnuPaletteItem", 3)->trigger();
    EXPECT_TRUE(ran);
}

TEST_F(MainMenuStates, TransferItemsGoToTheOpenEditorAndWizardsGetTheirModes)
{
    openProject(project(QStringLiteral("House.pjd")));
    file(5)->trigger();
    file(6)->trigger();
    EXPECT_EQ(env().unit->transfers, 1);
    EXPECT_EQ(env().unit->iconTransfers, 1);
    w->mnuFileItem_Click(7);
    w->mnuBaseItem_Click(3);
    for (int i : {0, 1, 2})
        w->mnuLunetItems_Click(static_cast<std::int16_t>(i));
    // One entry per call, in call order: File 7 gives "Sarvel 7", Base Unit 3 gives "Lunet 5", and
    // Lunet items 0, 1 and 2 give modes 5, 0 and 1. Two different items thus share mode 5.
    EXPECT_EQ(wizards, (QStringList{"Sarvel 7", "Lunet 5", "Lunet 5", "Lunet 0", "Lunet 1"}));
}

TEST_F(ShellFixture, UserLevelIsTakenOverWithoutProjectAndRefusedDownwardsWithOne)
{
    item("mnuUsersLevel", 1)->trigger();
    EXPECT_EQ(ProgramSettings::Instance().UserLevel, 1);
    EXPECT_EQ(menu("mnuLunetUserSettings")->title(), QStringLiteral("User Settings (Basic)"));
    EXPECT_TRUE(item("mnuUsersLevel", 1)->isChecked());
    EXPECT_FALSE(item("mnuUsersLevel", 0)->isChecked());

    // The current level again: the check mark stays on it.
    item("mnuUsersLevel", 1)->trigger();
    // Triggering a checkable action can flip its mark, so choosing the current level again could
    // leave no level checked.
    EXPECT_TRUE(item("mnuUsersLevel", 1)->isChecked());

    // Back to advanced before opening, so that the next click is a step down with a project open,
    // which must be refused. The marks are checked as well, since the refused click may have moved
    // them.
    item("mnuUsersLevel", 0)->trigger();
    openProject(project(QStringLiteral("House.pjd")));
    item("mnuUsersLevel", 1)->trigger();
    EXPECT_EQ(ProgramSettings::Instance().UserLevel, 0);
    EXPECT_EQ(menu("mnuLunetUserSettings")->title(), QStringLiteral("User Settings (Advanced)"));
    EXPECT_TRUE(item("mnuUsersLevel", 0)->isChecked());
    EXPECT_FALSE(item("mnuUsersLevel", 1)->isChecked());
}

TEST_F(ShellFixture, CaptionShowsTheMemoryCountUntilTheCaptionChanges)
{
    const QString house = project(QStringLiteral("House.pjd"));
    openProject(house);
    // DisplayMemory takes the count from this shared value, so it has to be set first. Closing the
    // project then rebuilds the caption without the count.
    ShellValues::MemoryUsed = 1234;
    w->DisplayMemory();
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Tovrin Pelvan Orvo [") + house + QStringLiteral("] (Memory: 1234 bytes of 32768 used)"));
    w->mnuFileItem_Click(3);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tovrin Pelvan Orvo"));
}

// Key popups pass their index on unchanged, GTL to the open unit and Pirro to the environment.
// Editor popups only store a choice, counted from 1: item 2 leaves 3 and item 0 leaves 1.
TEST_F(ShellFixture, KeyPopupsGoToTheEnvironmentAndEditorPopupsLeaveTheirChoice)
{
    openProject(project(QStringLiteral("House.pjd")));
    item("mnuGTLItems", 6)->trigger();
    EXPECT_EQ(env().unit->gtl, (std::vector<std::int32_t>{6}));
    item("mnuPirroItems", 3)->trigger();
    EXPECT_EQ(env().pirro, (std::vector<std::int32_t>{3}));
    item("popCCFItem", 2)->trigger();
    EXPECT_EQ(ShellValues::PopupMenuChoice, 3);
    item("mnuPaletteEdItem", 0)->trigger();
    EXPECT_EQ(ShellValues::PopupMenuChoice, 1);
}

// The counterpart to the refused step down: going from basic to advanced is allowed while a
// project is open. It must update both the environment's level and the settings, and refresh the
// menus without a reopen.
TEST_F(MainMenuStates, BasicProjectTurnedAdvancedShowsTheAdvancedMenus)
{
    env().level = 1;
    ProgramSettings::Instance().UserLevel = 1;
    openProject(project(QStringLiteral("Big sarvel.pjd")));
    EXPECT_FALSE(item("mnuPaletteItem", 2)->isVisible());
    EXPECT_FALSE(item("mnuComponentItem", 1)->isVisible());
    EXPECT_EQ(menu("mnuLunetUserSettings")->title(), QStringLiteral("User Settings (Basic)"));

    item("mnuUsersLevel", 0)->trigger();
    EXPECT_EQ(env().level, 0);
    EXPECT_EQ(ProgramSettings::Instance().UserLevel, 0);
    EXPECT_TRUE(item("mnuPaletteItem", 2)->isVisible());
    EXPECT_TRUE(item("mnuPaletteItem", 4)->isEnabled());
    EXPECT_TRUE(item("mnuComponentItem", 1)->isVisible());
    EXPECT_EQ(menu("mnuLunetUserSettings")->title(), QStringLiteral("User Settings (Advanced)"));
    EXPECT_TRUE(item("mnuUsersLevel", 0)->isChecked());
}

TEST_F(ShellFixture, DragObjectBindsToTheCarrierOfTheMainWindow)
{
    // An ASSERT, because the next line dereferences the pointer. The test binds nothing itself, so
    // the carrier must be in place once the fixture is set up.
    ASSERT_NE(MOrvoGlobals::DragDropObj(), nullptr);
    EXPECT_EQ(MOrvoGlobals::DragDropObj()->Carrier(), w->kvDrag());
    EXPECT_EQ(w->kvDrag()->objectName(), QStringLiteral("kvDrag"));
    EXPECT_FALSE(w->kvDrag()->isVisible());
    EXPECT_EQ(w->mnuLunetGTL(), menu("mnuLunetGTL"));
    EXPECT_EQ(w->mnuLunetPirro(), menu("mnuLunetPirro"));
    QStringList gtl;
    for (QAction *a : menu("mnuLunetGTL")->actions())
        gtl << a->text();
    // Compares the complete list, so an item added to the popup or to GTLMenuCaptions alone fails
    // here, as does a changed order.
    EXPECT_EQ(gtl, CSarvelBaseMenus::GTLMenuCaptions());
}
