// The main window on the program's own environment and engine: projects of
// both models are created, saved under another name, reopened and closed.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>

#include <cstdlib>

#include "MainWindowFixture.h"

using namespace orvo::shell;

namespace {

class MainWindowOnEngine : public mainwindowtest::MainWindowTest {};

} // namespace

TEST_F(MainWindowOnEngine, NewProjectsOfBothModelsOpenInTheirMenus)
{
    struct Case {
        const char *file;
        int baseItem;
        std::int32_t model;
        const char *menu;
    } cases[] = {{"Four.pjd", 0, 48, "Lunet"}, {"Eight.pjd", 1, 96, "Sarvel"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString at = projectPath(c.file);
        create(at, c.baseItem);
        ASSERT_TRUE(env().IsFileOpen());
        EXPECT_TRUE(QFileInfo::exists(at));
        EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), c.model);
        EXPECT_EQ(w->Menu(QStringLiteral("mnuLunet"))->title(), QString::fromLatin1(c.menu));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Tovrin Pelvan Orvo [") + at + QStringLiteral("]"));
        EXPECT_EQ(w->ClientHandle()->subWindowList().size(), 1);
        EXPECT_EQ(ProgramSettings::Instance().RecentFiles[0], at);
    }
    w->mnuFileItem_Click(3);
    EXPECT_FALSE(env().IsFileOpen());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tovrin Pelvan Orvo"));
    EXPECT_TRUE(w->ClientHandle()->subWindowList().isEmpty());
    EXPECT_FALSE(w->Item(QStringLiteral("mnuFileItem"), 2)->isEnabled());
}

TEST_F(MainWindowOnEngine, SaveAsKeepsTheCopyOpenAndAFailureReopensTheOriginal)
{
    ::setenv("KARST_FAIL_SYNCS", "0", 1);
    const QString original = projectPath("House.pjd");
    create(original, 1);
    ASSERT_TRUE(env().IsFileOpen());

    const QString copy = projectPath("House copy.pjd");
    dialogs.answerFile({copy});
    w->mnuFileItem_Click(2);
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), copy);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);
    EXPECT_TRUE(QFileInfo::exists(original));

    // The chosen folder does not exist: the copy cannot be made.
    const QString nowhere = home() + QStringLiteral("/no such folder/Lost.pjd");
    dialogs.answerFile({nowhere});
    const auto before = dialogs.messages.size();
    w->mnuFileItem_Click(2);
    ASSERT_GT(dialogs.messages.size(), before);
    EXPECT_TRUE(dialogs.messages.back().prompt.startsWith(QStringLiteral("The project could not be saved as ")));
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), copy);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);

    // The open project's own file: message 33, the file stays.
    dialogs.answerFile({copy});
    w->mnuFileItem_Click(2);
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("This project is already saved!  Specify a different name or path."));
    EXPECT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), copy);
}

TEST_F(MainWindowOnEngine, RecentEntryReopensAProjectAndTheSizeReportReachesTheCaption)
{
    const QString first = projectPath("First.pjd");
    const QString second = projectPath("Second.pjd");
    create(first, 0);
    create(second, 0);
    ASSERT_EQ(ProgramSettings::Instance().RecentFiles[1], first);
    w->mnuFileItem_Click(15);
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), first);
    EXPECT_EQ(ProgramSettings::Instance().RecentFiles[0], first);
    EXPECT_EQ(ProgramSettings::Instance().RecentFiles[1], second);

    emit MOrvoGlobals::OrvoEnvironment()->MemoryUseChanged(2048);
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Tovrin Pelvan Orvo [") + first + QStringLiteral("] (Memory: 2048 bytes of 32768 used)"));
}

// What a crash left beside a file is that file's: Save As moves it aside
// before the copy takes the name, and an open that finds a file at its log's
// name not written for it keeps it aside and says so in one line. A close
// whose last changes cannot reach the disk says so too.
TEST_F(MainWindowOnEngine, LogsBesideAProjectThatAreNotItsOwnAreKeptAsideAndTold)
{
    const QString original = projectPath("House.pjd");
    create(original, 1);
    ASSERT_TRUE(env().IsFileOpen());
    const QString target = projectPath("Target.pjd");
    const QByteArray foreign("a log of some other file", 24);
    auto put = [](const QString &at, const QByteArray &bytes) {
        QFile f(at);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto bytesAt = [](const QString &at) {
        QFile f(at);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    put(target + QStringLiteral("-qfw"), foreign);
    dialogs.answerFile({target});
    auto shown = dialogs.messages.size();
    w->mnuFileItem_Click(2);
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), target);
    EXPECT_EQ(dialogs.messages.size(), shown);
    EXPECT_EQ(bytesAt(target + QStringLiteral("-qfw.kept")), foreign);

    // closed, something else is put at the log's name: the next open keeps
    // it aside and says so
    w->mnuFileItem_Click(3);
    ASSERT_FALSE(env().IsFileOpen());
    put(target + QStringLiteral("-qfw"), foreign);
    shown = dialogs.messages.size();
    env().OpenProject(target);
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_EQ(env().DBName(), target);
    ASSERT_EQ(dialogs.messages.size(), shown + 1);
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("The file \"Target.pjd-qfw\" beside the project was not written for it and was not used; "
                             "it is kept as \"Target.pjd-qfw.kept2\", and the project opened as it was last stored."));
    EXPECT_EQ(bytesAt(target + QStringLiteral("-qfw.kept2")), foreign);

    // every sync fails: the close says its last changes did not reach the disk
    // (the variable is only changed while the log's syncer may read it)
    ::setenv("KARST_FAIL_SYNCS", "1", 1);
    shown = dialogs.messages.size();
    w->mnuFileItem_Click(3);
    ::setenv("KARST_FAIL_SYNCS", "0", 1);
    EXPECT_FALSE(env().IsFileOpen());
    ASSERT_GT(dialogs.messages.size(), shown);
    EXPECT_TRUE(dialogs.messages.back().prompt.contains(QStringLiteral("could not be written to the disk")))
        << dialogs.messages.back().prompt.toStdString();
    env().OpenProject(target);
    EXPECT_TRUE(env().IsFileOpen());
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);
}
