// The main window on the program's own environment and engine: projects of
// both models are created, saved under another name, reopened and closed.
#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>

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
