// The File menu's project commands, the recent files, the command line,
// the tool menus and the window's closing, over a stand-in environment.
#include "LayoutCheck.h"
#include "ShellFixture.h"
#include "platform/ui/HelpWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <memory>

#include "app/shell/frmAbout.h"
#include "app/store/CZipArchive.h"
#include "platform/ui/DialogSeam.h"

using namespace orvo::shell;
using namespace orvo::shell::test;

using ProjectCommands = ShellFixture;

TEST_F(ProjectCommands, OpenProjectClosesTheOldOneAndOpensTheChosenFile)
{
    const QString a = project(QStringLiteral("A.pjd"));
    const QString b = project(QStringLiteral("B.pjd"));
    openProject(a);
    EXPECT_EQ(dialogs.fileRequests.back().title, QStringLiteral("Open Project"));
    EXPECT_EQ(dialogs.fileRequests.back().initialFolder, ShellValues::ProjectsPath);
    EXPECT_EQ(w->ProjectFileName(), a);
    openProject(b);
    // The window's name and the environment's are checked separately, since each keeps its own.
    EXPECT_EQ(w->ProjectFileName(), b);
    EXPECT_EQ(env().dbName, b);
}

TEST_F(ProjectCommands, RecentFilesKeepTheLastFourInOrderWithoutDoubles)
{
    QStringList paths;
    for (const char *n : {"One.pjd", "Two.pjd", "Three.pjd", "Four.pjd", "Five.pjd"})
        paths << project(QString::fromLatin1(n));
    for (const QString &p : paths)
        openProject(p);
    // This is a reference to the live settings, so the assignment to recent[1] further down
    // changes what the window works with.
    auto &recent = ProgramSettings::Instance().RecentFiles;
    // Five projects were opened and four fit: the newest comes first and One.pjd has dropped out.
    EXPECT_EQ(QStringList(recent.begin(), recent.end()), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    // Menu items 14 to 17 show entries 0 to 3 of the list, so an entry's index is the item's
    // number less 14.
    for (int i = 14; i <= 17; ++i)
        EXPECT_TRUE(file(i)->isVisible()) << i;
    EXPECT_TRUE(file(14)->isChecked());
    EXPECT_TRUE(file(18)->isVisible());

    // Entry 3 moves to the top; entries 1 and 2 move down one; 4 stays.
    w->mnuFileItem_Click(16);
    EXPECT_EQ(QStringList(recent.begin(), recent.end()), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    EXPECT_EQ(file(14)->text(), paths[2]);

    // The open project's own entry in another case is not doubled.
    openProject(paths[2]);
    // Plants the doubled entry by hand. UpdateMRUFs() must then keep the open project's name as it
    // is in the first place and not leave its upper-case twin in the second.
    recent[1] = paths[2].toUpper();
    w->UpdateMRUFs();
    EXPECT_EQ(recent[0], paths[2]);
    EXPECT_NE(recent[1].toUpper(), paths[2].toUpper());
}

TEST_F(ProjectCommands, RecentFileThatIsGoneIsDroppedWithMessage39)
{
    const QString keep = project(QStringLiteral("Keep.pjd"));
    const QString gone = project(QStringLiteral("Gone.pjd"));
    openProject(keep);
    openProject(gone);
    // Closes the project first, so that the click below meets a missing file with nothing open.
    w->mnuFileItem_Click(3);
    QFile::remove(gone);
    const auto calls = env().calls.size();
    w->mnuFileItem_Click(14);
    EXPECT_EQ(prompts(dialogs).back(), QStringLiteral("This file no longer exists at this path!"));
    // No new call was recorded, so the missing file is noticed before the environment is asked to
    // do anything.
    EXPECT_EQ(env().calls.size(), calls);
    // The entry is blanked in its slot and the others do not move up: Keep.pjd is still behind
    // item 15, while item 14 is hidden.
    EXPECT_TRUE(ProgramSettings::Instance().RecentFiles[0].isEmpty());
    EXPECT_FALSE(file(14)->isVisible());
    EXPECT_TRUE(file(15)->isVisible());
    EXPECT_EQ(file(15)->text(), keep);
    EXPECT_TRUE(file(18)->isVisible());
}

TEST_F(ProjectCommands, RecentFileCaptionsShortenLongPaths)
{
    // 46 letters and ".pjd" make a name of 50 characters, which fits whole into the 55 that a
    // shortened caption keeps from the end.
    const QString name50 = QString(46, QLatin1Char('n')) + QStringLiteral(".pjd");
    struct Case {
        QString entry;
        QString caption;
    } cases[] = {
        {QStringLiteral("/p/") + QString(47, QLatin1Char('a')) + QStringLiteral(".pjd"), {}}, // 54: whole
        {QStringLiteral("/pp/") + QString(47, QLatin1Char('a')) + QStringLiteral(".pjd"), {}},
        {QStringLiteral("/very/long/folder/names/here/") + QString(30, QLatin1Char('x')) + QStringLiteral("/") + name50,
         {}},
        {QStringLiteral("/f/") + QString(60, QLatin1Char('L')) + QStringLiteral(".pjd"), {}},
    };
    // A path of 54 characters, here 3 + 47 + 4, is still shown whole.
    cases[0].caption = cases[0].entry;
    // From 55 characters on, the caption is the first 3, three dots and the last 55.
    cases[1].caption = cases[1].entry.left(3) + QStringLiteral("...") + cases[1].entry.right(55);
    cases[2].caption = cases[2].entry.left(3) + QStringLiteral("...") + cases[2].entry.right(55);
    const QString longName = QString(60, QLatin1Char('L')) + QStringLiteral(".pjd");
    // This name alone has 64 characters, too many for the 55 at the end. It is cut from its own
    // start instead, to 52 characters and three more dots, so that its beginning stays readable: 3
    // + 3 + 52 + 3 = 61.
    cases[3].caption = QStringLiteral("/f/...") + longName.left(52) + QStringLiteral("...");
    ASSERT_EQ(cases[0].entry.size(), 54);
    ASSERT_EQ(cases[1].entry.size(), 55);
    for (const Case &c : cases) {
        const QString caption = w->CleanMRUFCap(c.entry);
        EXPECT_EQ(caption, c.caption);
        if (c.entry.size() > 54)
            EXPECT_EQ(caption.size(), 61);
    }
    // What follows the last slash is returned with its case kept; a name without a slash comes
    // back whole.
    EXPECT_EQ(frmMain::ParseCmdLine(QStringLiteral("/a/b/House.PJD")), QStringLiteral("House.PJD"));
    EXPECT_EQ(frmMain::ParseCmdLine(QStringLiteral("plain.pjd")), QStringLiteral("plain.pjd"));
}

TEST_F(ProjectCommands, SaveAsOpensTheCopyAndPutsItFirst)
{
    const QString original = project(QStringLiteral("House.pjd"));
    openProject(original);
    const QString copy = ShellValues::ProjectsPath + QStringLiteral("/Copy.pjd");
    // The answer is queued before the click, because the command asks for the file name while it
    // runs.
    dialogs.answerFile({copy});
    w->mnuFileItem_Click(2);
    EXPECT_EQ(dialogs.fileRequests.back().title, QStringLiteral("Save Project as"));
    EXPECT_EQ(env().dbName, copy);
    EXPECT_EQ(w->ProjectFileName(), copy);
    QFile in(copy);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the new file is a real copy and not just a name the
    // environment was given.
    EXPECT_EQ(in.readAll(), QByteArray("project bytes"));
    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_EQ(ProgramSettings::Instance().RecentFiles[0], copy);
    // The original moves down one place instead of being replaced by its copy.
    EXPECT_EQ(ProgramSettings::Instance().RecentFiles[1], original);
}

TEST_F(ProjectCommands, SaveAsOntoTheOpenFileInAnyCaseGivesMessage33)
{
    const QString original = project(QStringLiteral("House.pjd"));
    openProject(original);
    // The second choice is the whole path in upper case. It is refused even where the file system
    // would treat it as another file, so the comparison goes by the text of the path.
    for (const QString &chosen : {original, original.toUpper()}) {
        dialogs.answerFile({chosen});
        w->mnuFileItem_Click(2);
        EXPECT_EQ(prompts(dialogs).back(),
                  QStringLiteral("This project is already saved!  Specify a different name or path."));
        EXPECT_EQ(env().dbName, original);
        EXPECT_TRUE(QFileInfo::exists(original));
    }
}

TEST_F(ProjectCommands, FailedSaveAsSaysSoAndReopensTheOriginal)
{
    const QString original = project(QStringLiteral("House.pjd"));
    // The two cases fail at different steps. In the first the target folder is missing, so no copy
    // can be written; in the second the copy can be written but the environment refuses to open
    // it, after the original has been left.
    struct Case {
        const char *name;
        QString target;
        bool refuseCopy;
    } cases[] = {
        {"cannot copy there", root + QStringLiteral("/missing folder/Copy.pjd"), false},
        {"copy does not open", ShellValues::ProjectsPath + QStringLiteral("/Broken.pjd"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openProject(original);
        if (c.refuseCopy)
            env().refuseOpen << c.target;
        dialogs.answerFile({c.target});
        const auto before = dialogs.messages.size();
        w->mnuFileItem_Click(2);
        // Makes sure that this click brought a message, so that the text checked next can't be one
        // from the case before.
        ASSERT_GT(dialogs.messages.size(), before);
        EXPECT_TRUE(prompts(dialogs).back().startsWith(QStringLiteral("The project could not be saved as ") + c.target));
        EXPECT_TRUE(env().IsFileOpen());
        EXPECT_EQ(env().dbName, original);
        EXPECT_EQ(w->ProjectFileName(), original);
        // Item 2 is Save As itself: after the failure the user can try again with another name.
        EXPECT_TRUE(file(2)->isEnabled());
        // No partly written copy may stay beside the target.
        EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral(".part")));
    }
}

TEST_F(ProjectCommands, CommandLineWithoutFolderTellsTheUserToOpenByHand)
{
    // A name without a folder ends in the message and opens nothing, although the same file name
    // with its full path opens below.
    ShellValues::CommandLine = QStringLiteral("house.pjd");
    w->ProjectOpenCmdLine();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("There was an error.  Try opening this file manually."));
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Unexpected error!"));
    EXPECT_FALSE(env().IsFileOpen());

    const QString house = project(QStringLiteral("house.pjd"));
    ShellValues::CommandLine = house;
    w->ProjectOpenCmdLine();
    EXPECT_EQ(env().dbName, house);
}

TEST_F(ProjectCommands, ExitClosesTheProjectSavesTheSettingsAndUnloads)
{
    openProject(project(QStringLiteral("House.pjd")));
    w->Move(300, 450, 9000, 6000);
    // The QPointer turns null when the window is destroyed, which makes the unloading visible
    // without touching a dead object.
    QPointer<frmMain> gone = w;
    w->mnuFileItem_Click(19);
    // A deletion posted with deleteLater() waits for the event loop, which doesn't run here, so it
    // is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // The file is read through a separate QSettings, so this looks at what was stored and not at
    // the values still in memory. Searching the joined keys finds MainWidth under whatever group
    // it is kept.
    QSettings stored(modVarnet::SettingsFile(), QSettings::IniFormat);
    const QString all = stored.allKeys().join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QLatin1String("MainWidth"))) << all.toStdString() << " in " << modVarnet::SettingsFile().toStdString();
    EXPECT_EQ(ProgramSettings::Instance().MainWidth, 9000);
    EXPECT_EQ(ProgramSettings::Instance().MainLeft, 300);
    EXPECT_FALSE(ProgramSettings::Instance().RecentFiles[0].isEmpty());
}

TEST_F(ProjectCommands, MaximisedWindowKeepsItsLastNormalPlace)
{
    w->show();
    w->Move(150, 300, 6000, 4500);
    // Lets the move and resize events arrive before the window is maximised, so the normal place
    // has been seen by then.
    QCoreApplication::processEvents();
    w->SetMaximised(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->IsMaximised());
    // The stored size is that of the move, not the size the window has while maximised.
    EXPECT_EQ(ProgramSettings::Instance().MainWidth, 6000);
    EXPECT_EQ(ProgramSettings::Instance().MainHeight, 4500);
}

namespace {

// Answers a file dialog after running a click of another menu meanwhile, as
// a user can while a dialog lets messages run.
class ClickDuringDialog : public orvo::ui::ScriptedDialogs {
public:
    std::function<void()> meanwhile;
    orvo::ui::FileDialogResult fileDialog(const orvo::ui::FileDialogRequest &request) override
    {
        // The click runs before the scripted answer is returned, so the command that opened the
        // dialog is still under way. Without a function set, this behaves as the base class does.
        if (meanwhile)
            meanwhile();
        return ScriptedDialogs::fileDialog(request);
    }
};

} // namespace

TEST_F(ProjectCommands, OtherMenusAreDeadWhileAFileCommandRuns)
{
    installAllTools();
    int abouts = 0;
    w->SetAboutRunner([&](QWidget *) { ++abouts; });
    ClickDuringDialog busy;
    busy.meanwhile = [&] {
        // Busy() is true from inside the dialog, and the clicks that follow are made by direct
        // calls, so the handlers themselves must refuse and not just greyed-out menu entries.
        EXPECT_TRUE(w->Busy());
        w->mnuHelpItem_Click(3);
        w->mnuPaletteItem_Click(0);
        w->mnuComponentItem_Click(3);
        w->mnuBaseItem_Click(3);
        w->mnuFileItem_Click(12);
        w->mnuX10Items_Click(0); // X10 still acts
    };
    w->mnuFileItem_Click(1);
    EXPECT_EQ(abouts, 0);
    // The X10 entry is the one tool expected. It also proves that the lambda ran, as otherwise the
    // two checks for nothing happening would pass for no reason.
    EXPECT_EQ(toolsRun, (QStringList{"mnuX10Items_0"}));
    EXPECT_TRUE(wizards.isEmpty());
    EXPECT_FALSE(w->Busy());
    // The same Help item that was ignored a moment ago now works, so the block is lifted with the
    // end of the command.
    w->mnuHelpItem_Click(3);
    EXPECT_EQ(abouts, 1);
}

TEST_F(ProjectCommands, HelpItemsOpenTheirPagesAndTellOfAMissingOne)
{
    std::vector<QUrl> opened;
    modGeneral::SetLinkOpener([&](const QUrl &u) {
        opened.push_back(u);
        // Returning true reports the page as opened, so no other way of showing it is tried.
        return true;
    });
    QDir().mkpath(ShellValues::HelpPath);
    for (const char *page : {"Tovrin.html", "Remote Central IR Code Imports.html"}) {
        QFile f(ShellValues::HelpPath + QLatin1Char('/') + QLatin1String(page));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    item("mnuHelpItem", 0)->trigger();
    item("mnuLinksItem", 1)->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ShellValues::HelpPath + QStringLiteral("/Tovrin.html")));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(ShellValues::HelpPath + QStringLiteral("/Remote Central IR Code Imports.html")));
    EXPECT_TRUE(dialogs.messages.empty());

    QFile::remove(ShellValues::HelpPath + QStringLiteral("/Tovrin.html"));
    item("mnuHelpItem", 0)->trigger();
    // The count is still 2: the missing page is noticed before the opener is asked, and the
    // message names both the page and the folder it was looked for in.
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.contains(QStringLiteral("\"Tovrin.html\" is not installed")));
    EXPECT_TRUE(dialogs.messages[0].prompt.contains(ShellValues::HelpPath));
}

TEST_F(ProjectCommands, HelpWithNoDesktopProgramShowsInTheHelpWindowWithItsLinks)
{
    int asked = 0;
    modGeneral::SetLinkOpener([&](const QUrl &) {
        ++asked;
        return false; // nothing on the machine opens a page
    });
    QDir().mkpath(ShellValues::HelpPath);
    // The lambda returns nothing because ASSERT_TRUE leaves by a plain return. A failure there
    // ends the lambda, not the test.
    const auto write = [](const QString &name, const QByteArray &html) {
        QFile f(ShellValues::HelpPath + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    write(QStringLiteral("Tovrin.html"), "<html><body><p><a href=\"Transfer Wizards.html\">Transfer Wizards</a></p></body></html>");
    write(QStringLiteral("Transfer Wizards.html"), "<html><head><title>Transfer Wizards</title></head><body>Sending</body></html>");
    item("mnuHelpItem", 0)->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    orvo::platform::HelpWindow *help = orvo::platform::HelpWindow::Existing();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Page(), QUrl::fromLocalFile(ShellValues::HelpPath + QStringLiteral("/Tovrin.html")));

    // A click on the link follows it in the window.
    QTextBrowser *browser = help->Browser();
    QTextCursor at = browser->document()->find(QStringLiteral("Transfer Wizards"));
    ASSERT_FALSE(at.isNull());
    // find() returns the link text as a selection. Two characters past its start lies well inside
    // the link, where a point on its edge could miss it.
    at.setPosition(at.selectionStart() + 2);
    const QPoint p = browser->cursorRect(at).center();
    // A link is followed on release after a press at the same spot, so both events are needed.
    // They go to the viewport, since cursorRect() gives viewport coordinates, and the release
    // carries no button as still held.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, p, browser->viewport()->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(browser->viewport(), &e);
    }
    EXPECT_EQ(help->Page(), QUrl::fromLocalFile(ShellValues::HelpPath + QStringLiteral("/Transfer Wizards.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Sending")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Help - Transfer Wizards"));
    const auto problems = orvo::test::checkLayout(help);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    help->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing the window destroys it, so the next request would have to make a new one.
    EXPECT_EQ(orvo::platform::HelpWindow::Existing(), nullptr);

    // A missing page is still told, whatever opens pages.
    QFile::remove(ShellValues::HelpPath + QStringLiteral("/Tovrin.html"));
    item("mnuHelpItem", 0)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.contains(QStringLiteral("\"Tovrin.html\" is not installed")));
    // For a missing page the help window isn't opened at all; the message is the one thing the
    // user gets.
    EXPECT_EQ(orvo::platform::HelpWindow::Existing(), nullptr);
    // The opener refers to a local counter, so it is taken out before the test ends.
    modGeneral::SetLinkOpener({});
}

TEST_F(ProjectCommands, UserLinksOpenTheirTargetsAsUrls)
{
    std::vector<QUrl> opened;
    modGeneral::SetLinkOpener([&](const QUrl &u) {
        opened.push_back(u);
        return true;
    });
    w->AddLinkItem(3, QStringLiteral("Tolvane"), QStringLiteral("https://www.tolvane.com/support"));
    w->AddLinkItem(4, QStringLiteral("Nothing behind"), QString());
    item("mnuLinksItem", 3)->trigger();
    // An item with an empty target can be triggered but opens nothing, which is why one address is
    // counted after two clicks.
    item("mnuLinksItem", 4)->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.tolvane.com/support")));
    QString caption, tag;
    ASSERT_TRUE(w->LinkItem(3, caption, tag));
    EXPECT_EQ(caption, QStringLiteral("Tolvane"));
    // Item 2 was not added here, and the lookup reports that by returning false.
    EXPECT_FALSE(w->LinkItem(2, caption, tag));
}

TEST_F(ProjectCommands, CloseAllPalettesClosesByTagAndCaption)
{
    // A window can be closed for its tag, its caption or its object name. Case does not matter for
    // "tv.PAL" or "ccf importer". "Select Palette" is the mixed one: it stays with an empty tag
    // and goes with a ".pal" tag.
    struct Case {
        const char *caption;
        const char *tag;
        const char *name;
        bool closed;
    } cases[] = {
        {"Anything", "PALETTE 1", "", true},     {"Anything", "tv.PAL", "", true},
        {"IR Palette Editor", "", "", true},     {"Select Palette", "", "", false},
        {"Select Palette", "home.pal", "", true}, {"ccf importer", "", "", true},
        {"Pirro", "", "FrmPirro", true},          {"Generator", "", "frmAmpCmd", true},
        {"Brands", "brands.lst", "", false},
    };
    std::vector<QPointer<QWidget>> windows;
    for (const Case &c : cases) {
        auto *win = new QWidget;
        // Deletion on close lets the QPointers tell closed windows from kept ones.
        win->setAttribute(Qt::WA_DeleteOnClose);
        win->setWindowTitle(QString::fromLatin1(c.caption));
        win->setProperty("Tag", QString::fromLatin1(c.tag));
        win->setObjectName(QString::fromLatin1(c.name));
        win->show();
        windows.emplace_back(win);
    }
    w->mnuPaletteItem_Click(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].isNull(), cases[i].closed) << cases[i].caption << " " << cases[i].tag;
        // Removes the windows that were meant to stay; for those already gone the pointer is null
        // and delete does nothing.
        delete windows[i].data();
    }
}

TEST(AboutBox, ShowsTheVersionTheProgramGivesOnItsCommandLine)
{
    QProcess program;
    program.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString told = QString::fromLatin1(program.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(told.startsWith(QStringLiteral("TovrinOrvo "))) << told.toStdString();
    // "TovrinOrvo " is 11 characters long, so the version starts at index 11.
    const QString version = told.mid(11);
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version); // as the program sets it at start-up
    frmAbout box;
    const QLabel *label = box.findChild<QLabel *>(QStringLiteral("lblVersion"));
    ASSERT_NE(label, nullptr);
    // The build number is the last part of the version, padded to two digits: "4.5.7" gives "Ver.
    // 4.5.7 Build: 07".
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("\nVer. ") + version + QStringLiteral(" Build: ") +
                                       QStringLiteral("%1").arg(version.section(QLatin1Char('.'), -1).toInt(), 2, 10, QLatin1Char('0'))))
        << label->text().toStdString();
    box.show();
    const auto problems = orvo::test::checkLayout(&box);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    QCoreApplication::setApplicationVersion(saved);
}

TEST(AboutBox, VersionLineAndLink)
{
    EXPECT_EQ(frmAbout::VersionLine(QStringLiteral("4.5.7"), 7), QStringLiteral("Ver. 4.5.7 Build: 07"));
    EXPECT_EQ(frmAbout::VersionLine(QStringLiteral("4.5.12"), 12), QStringLiteral("Ver. 4.5.12 Build: 12"));
    frmAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tovrin Pelvan Orvo"));
    std::vector<QUrl> opened;
    modGeneral::SetLinkOpener([&](const QUrl &u) {
        opened.push_back(u);
        return true;
    });
    box.OpenWebLink();
    modGeneral::SetLinkOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(frmAbout::WebAddress()));
    // The address above is compared with the class's own value, so the scheme is pinned
    // separately.
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
}

TEST_F(ProjectCommands, CcfZipCountsItsFilesAndAsksBeforeOverwriting)
{
    const QString src = root + QStringLiteral("/src");
    QDir().mkpath(src);
    for (const char *n : {"a.ccf", "b.ccf"}) {
        QFile f(src + QLatin1Char('/') + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("new ") + n);
    }
    // Two archives of one file each stand in for a CCF zip of two.
    const QString out = root + QStringLiteral("/out");
    QDir().mkpath(out);
    // An older file of the same name makes the first archive run into the overwrite question;
    // b.ccf has no such rival.
    QFile old(out + QStringLiteral("/a.ccf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString error;
    for (const char *n : {"a.ccf", "b.ccf"}) {
        const QString zip = root + QLatin1Char('/') + QLatin1String(n) + QStringLiteral(".zip");
        ASSERT_TRUE(CZipArchive::ZipFile(zip, src + QLatin1Char('/') + QLatin1String(n), QLatin1String(n), 6, error));
    }
    // Set to zero first, so that the 1 found afterwards must come from this listing.
    ShellValues::ListingCount = 0;
    QStringList names;
    ASSERT_TRUE(w->CZip().List(root + QStringLiteral("/a.ccf.zip"), names, error));
    EXPECT_EQ(ShellValues::ListingCount, 1);

    auto read = [](const QString &p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    // Answering No skips the file but is no failure: UnzipAll() still returns true and the old
    // contents stay.
    ASSERT_TRUE(w->CZip().UnzipAll(root + QStringLiteral("/a.ccf.zip"), out, error));
    EXPECT_EQ(read(out + QStringLiteral("/a.ccf")), QByteArray("old"));
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("A.CCF already exists.  Do you want to overwrite?"));
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("File Already Exists"));

    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    ASSERT_TRUE(w->CZip().UnzipAll(root + QStringLiteral("/a.ccf.zip"), out, error));
    EXPECT_EQ(read(out + QStringLiteral("/a.ccf")), QByteArray("new a.ccf"));

    const auto asked = dialogs.messages.size();
    ASSERT_TRUE(w->CZip().UnzipAll(root + QStringLiteral("/b.ccf.zip"), out, error));
    EXPECT_EQ(dialogs.messages.size(), asked); // a new file passes unasked
    EXPECT_EQ(read(out + QStringLiteral("/b.ccf")), QByteArray("new b.ccf"));
}

TEST_F(ProjectCommands, PaletteEditorItemsFirstUnloadTheListWindows)
{
    installAllTools();
    auto make = [](const char *name) {
        auto *win = new QWidget;
        win->setAttribute(Qt::WA_DeleteOnClose);
        win->setObjectName(QString::fromLatin1(name));
        win->show();
        return QPointer<QWidget>(win);
    };
    QPointer<QWidget> list = make("frmList"), rs232 = make("FRS232PalList"), other = make("frmX10");
    // Filled in beforehand so that its clearing by the command can be seen.
    ShellValues::PaletteUnderEdit = QStringLiteral("tv.pal");
    w->mnuComponentItem_Click(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    EXPECT_TRUE(rs232.isNull());
    // The windows of the palette lists go, while another tool's window stays open.
    EXPECT_FALSE(other.isNull());
    EXPECT_TRUE(ShellValues::PaletteUnderEdit.isEmpty());
    EXPECT_EQ(toolsRun, (QStringList{"mnuComponentItem_0"}));
    delete other.data();
}

TEST_F(ProjectCommands, EveryFileCommandEndsWithTheShownPaletteEditorEnabled)
{
    // Makes a disabled window under the palette editor's object name, either shown or hidden. The
    // unique_ptr removes it at the end of its scope, so each turn of the loop starts with a fresh
    // pair.
    auto editor = [](bool shown) {
        auto *win = new QWidget(nullptr, Qt::Tool);
        win->setObjectName(QStringLiteral("frmPaletteEd"));
        win->setVisible(shown);
        win->setEnabled(false);
        return std::unique_ptr<QWidget>(win);
    };
    // Close Project, a separator, and Open Project stopped at its dialog.
    for (std::int16_t index : {3, 4, 1}) {
        auto shown = editor(true), hidden = editor(false);
        if (index == 1)
            dialogs.cancelFile();
        w->mnuFileItem_Click(index);
        EXPECT_TRUE(shown->isEnabled()) << index;
        // The hidden editor stays disabled, so being shown is part of the condition and the name
        // alone is not enough.
        EXPECT_FALSE(hidden->isEnabled()) << index;
    }
    // Index -1 does nothing at all.
    auto shown = editor(true);
    w->mnuFileItem_Click(-1);
    EXPECT_FALSE(shown->isEnabled());
}
