// Compiled on its own: its kLunet and kSarvel are also DefaultProjectsTest's.
// The main window with the program's own parts: the transfer items follow
// the open project, each one opens its wizard in its mode, the eight-zone
// compiler reports a failed build with its text, and a project lost while
// it is zipped for a transfer is closed with a message.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/compiler/CXferOrvoTableList.h"
#include "app/link/CMsgComm.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/store/CCleanUp.h"
#include "app/store/kvProjectFile.h"
#include "app/wizards/FLunetDownload.h"
#include "app/wizards/FSarvelDownload.h"
#include "app/wizards/WizardEnvironment.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/ScriptedDialogs.h"
#include "MainWindowFixture.h"
#include "tests/support/PrintQString.h"
#include "tests/support/WindowPlaceCheck.h"

namespace {

using namespace orvo::shell;

constexpr std::int32_t kLunet = 48, kSarvel = 96;

// The overridden hooks put the program's real parts into the main window, so menu items open real
// wizards. The window w, env() and the scripted dialogs come from the base fixture.
class ProgramWizards : public mainwindowtest::MainWindowTest {
protected:
    void installParts() override { InstallProgramParts(); }
    void removeParts() override { RemoveProgramParts(); }

    // The concrete class, needed for SetExpandedSystem and LunetPrjObj.
    COrvoEnvironment &environment() { return *MOrvoGlobals::OrvoEnvironment(); }
    QAction *item(const char *array, int index) { return w->Item(QString::fromLatin1(array), index); }
    QAction *file(int index) { return item("mnuFileItem", index); }

    // A new project of the model, from its built-in default project.
    QString create(std::int32_t model, std::int32_t level = 0)
    {
        // Set on every call, so a level left by an earlier case doesn't carry over to the next
        // project.
        ProgramSettings::Instance().UserLevel = level;
        const QString at = ShellValues::ProjectsPath + (model == kLunet ? QStringLiteral("/House.pjd")
                                                                         : QStringLiteral("/Big house.pjd"));
        if (model == kLunet)
            env().CreateLunetProject(at);
        else
            env().CreateTesselProject(at);
        EXPECT_TRUE(env().IsFileOpen());
        return at;
    }

    // What the modal wizard that trigger opened showed; inspect runs while
    // it is up and must close it.
    struct Seen {
        QString window;
        // The starting values match no expected result: if no wizard appears, the name is empty,
        // the mode is -1 and counting is still true, so the comparisons fail too.
        std::int32_t mode = -1;
        QString caption;
        bool counting = true;
    };
    // A modal wizard holds trigger() in its own event loop until it closes, so code after the call
    // can't look at it. A timer with interval 0 runs inside that loop, finds the wizard, records
    // it and closes it, and then trigger() returns.
    Seen whileModal(const std::function<void()> &trigger,
                    const std::function<void(TransferWizardWindow &)> &inspect = {})
    {
        Seen seen;
        bool found = false;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // While nothing is modal, or the modal window is some other dialog, the cast gives
            // null and the timer tries again.
            auto *win = qobject_cast<TransferWizardWindow *>(QApplication::activeModalWidget());
            if (!win || found)
                return;
            // Marked and stopped before inspect runs, since a click in there may start another
            // event loop in which the timer would fire again.
            found = true;
            probe.stop();
            // Read before inspect or Cancel acts on the wizard, because the memory count is
            // expected to resume once it has closed.
            seen = {QString::fromLatin1(win->metaObject()->className()), win->WizardMode(), win->windowTitle(),
                    environment().LunetPrjObj().CalculateProjectSize()};
            if (inspect) {
                inspect(*win);
            } else {
                // The answer is queued before the click, because the confirmation is asked while
                // click() is still running.
                dialogs.answerMessage(orvo::ui::MsgResult::Yes);
                win->CancelButton()->click();
            }
            if (win->isVisible()) {
                ADD_FAILURE() << "the wizard stayed open";
                // Without this a wizard that refused to close would keep trigger() from returning
                // and the test would hang instead of failing.
                win->done(QDialog::Rejected);
            }
        });
        probe.start();
        trigger();
        EXPECT_TRUE(found) << "no wizard opened";
        return seen;
    }
};

TEST_F(ProgramWizards, TransferItemsAreOfferedWhileAProjectOfEitherModelIsOpen)
{
    // The state text goes into each message, since the same checks run for no project, for each
    // model and after closing.
    const auto expectTransfers = [&](bool open, const char *state) {
        EXPECT_EQ(file(5)->isEnabled(), open) << state;
        EXPECT_EQ(file(6)->isEnabled(), open) << state;
        // The whole unit menu is hidden without a project, yet its items are expected to stay
        // enabled, as the loop below checks.
        EXPECT_EQ(w->Menu(QStringLiteral("mnuLunet"))->menuAction()->isVisible(), open) << state;
        // Recovery and the version query need no project.
        EXPECT_TRUE(file(7)->isEnabled()) << state;
        EXPECT_TRUE(item("mnuBaseItem", 3)->isEnabled()) << state;
        for (int i : {0, 1, 2})
            EXPECT_TRUE(item("mnuLunetItems", i)->isEnabled()) << state << " unit item " << i;
    };
    expectTransfers(false, "no project");
    for (std::int32_t model : {kLunet, kSarvel}) {
        create(model);
        expectTransfers(true, model == kLunet ? "Lunet" : "Sarvel");
        // Item 3 closes the project, so the second model starts from the same empty state as the
        // first.
        file(3)->trigger();
        expectTransfers(false, "closed");
    }
}

TEST_F(ProgramWizards, EachItemOpensItsWizardInItsMode)
{
    struct Case {
        std::int32_t model; // 0: no project
        std::int32_t level;
        bool expanded;
        const char *array;
        int index;
        const char *window;
        std::int32_t mode;
        const char *caption;
    };
    // For item 5 the mode depends on two things: an expanded system at level 0 gives 6, while
    // level 1 or a system that isn't expanded gives 2. The icon download opens FLunetDownload for
    // a Sarvel project as well, and recovery opens FSarvelDownload for a Lunet one.
    const Case cases[] = {
        {kLunet, 0, false, "mnuFileItem", 5, "FLunetDownload", 2, "Base Unit Transfer"},
        {kLunet, 0, true, "mnuFileItem", 5, "FLunetDownload", 6, "Base Unit Transfer"},
        {kLunet, 1, true, "mnuFileItem", 5, "FLunetDownload", 2, "Base Unit Transfer"},
        {kSarvel, 0, false, "mnuFileItem", 5, "FSarvelDownload", 2, "Base Unit Transfer"},
        {kSarvel, 0, true, "mnuFileItem", 5, "FSarvelDownload", 6, "Base Unit Transfer"},
        {kSarvel, 1, true, "mnuFileItem", 5, "FSarvelDownload", 2, "Base Unit Transfer"},
        {kLunet, 0, false, "mnuFileItem", 6, "FLunetDownload", 4, "KeyPad Icons Download"},
        {kSarvel, 1, false, "mnuFileItem", 6, "FLunetDownload", 4, "KeyPad Icons Download"},
        {0, 0, false, "mnuFileItem", 7, "FSarvelDownload", 7, "Project Recovery"},
        {kLunet, 0, false, "mnuFileItem", 7, "FSarvelDownload", 7, "Project Recovery"},
        {0, 0, false, "mnuBaseItem", 3, "FLunetDownload", 5, "Base Unit Version Query"},
        {kSarvel, 0, false, "mnuLunetItems", 0, "FLunetDownload", 5, "Base Unit Version Query"},
        {kLunet, 0, false, "mnuLunetItems", 1, "FLunetDownload", 0, "Warm Firmware Download"},
        {kSarvel, 0, false, "mnuLunetItems", 2, "FLunetDownload", 1, "Cold Firmware Download"},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.array) + " " + std::to_string(c.index) + " model " +
                                 std::to_string(c.model) + " level " + std::to_string(c.level) +
                                 (c.expanded ? " expanded" : "");
        if (c.model != 0) {
            create(c.model, c.level);
            // Set for each project, so the value of the previous case has no effect.
            environment().SetExpandedSystem(c.expanded);
        }
        QAction *a = item(c.array, c.index);
        // Checked before use: a disabled action ignores trigger(), which would otherwise be
        // reported only as a wizard that didn't open.
        ASSERT_TRUE(a && a->isEnabled()) << name;
        const Seen seen = whileModal([&] { a->trigger(); });
        EXPECT_EQ(seen.window, QLatin1String(c.window)) << name;
        EXPECT_EQ(seen.mode, c.mode) << name;
        EXPECT_EQ(seen.caption, QLatin1String(c.caption)) << name;
        if (c.model != 0) {
            // The project's memory count waits while a transfer window is up.
            if (c.mode != 7) {
                EXPECT_FALSE(seen.counting) << name;
                EXPECT_TRUE(environment().LunetPrjObj().CalculateProjectSize()) << name;
            }
            EXPECT_TRUE(env().IsFileOpen()) << name;
            // Closing here also gives the rows with model 0 their state without a project.
            file(3)->trigger();
        }
    }
}

TEST_F(ProgramWizards, TheEightZoneWizardIsCentredOnTheClientArea)
{
    w->move(180, 120);
    w->resize(1000, 760);
    w->show();
    QCoreApplication::processEvents();
    // Stays in place if the inspection never runs, so the final comparison with an empty text
    // fails in that case.
    QString problems = QStringLiteral("not inspected");
    whileModal([&] { item("mnuFileItem", 7)->trigger(); },
               [&](TransferWizardWindow &wizard) {
                   // The place has to be measured while the wizard is up, so the findings are
                   // carried out of the callback as text.
                   problems = orvo::test::describe(orvo::test::checkWindowPlace(
                       &wizard, w, w->ClientHandle(), orvo::test::WindowAnchor::ClientCentre));
                   dialogs.answerMessage(orvo::ui::MsgResult::Yes);
                   wizard.CancelButton()->click();
               });
    EXPECT_EQ(problems, QString());
}

TEST_F(ProgramWizards, TheEightZoneCompilerTellsWhyABuildFailed)
{
    create(kSarvel);
    // The undamaged project has to build first; the later failure can then be blamed on the
    // changed commands.
    auto tables = WizardEnvironment::NewSarvelXferTables();
    ASSERT_TRUE(tables);
    ASSERT_TRUE(tables->CreateXferTables()) << tables->LastError().toStdString();
    EXPECT_TRUE(tables->LastError().isEmpty());
    ASSERT_TRUE(tables->XferTblList(true));
    EXPECT_GT(tables->XferTblList(true)->DataLen(), 0);

    // Command rows of 300 bytes (as a damaged file holds them) cannot have
    // their one-byte length.
    int damaged = 0;
    // Commands are numbered from 1 to CommandCount() inclusive.
    for (const auto &macro : orvo::model::Project().MacroList().NewEnum())
        for (std::int32_t i = 1; i <= macro->CommandCount(); ++i) {
            const auto command = macro->Command(i)->CmdObj();
            // This is a copy, so the changes reach the command only when f_Initialize takes the
            // record back.
            auto record = command->f_CmdData();
            // One byte holds at most 255; a length of 300 cut down to it would read 300 - 256 =
            // 44, so the build has to fail instead.
            record.CmdBytes = ByteArray(300, 0x41);
            record.CmdLen = 300;
            command->f_Initialize(record);
            ++damaged;
        }
    // With no command damaged, the failure expected below would have no cause.
    ASSERT_GT(damaged, 0);
    auto again = WizardEnvironment::NewSarvelXferTables();
    EXPECT_FALSE(again->CreateXferTables());
    EXPECT_TRUE(again->LastError().contains(QLatin1String("command table (72)"))) << again->LastError().toStdString();
}

TEST_F(ProgramWizards, AProjectLostWhileZippedForATransferIsClosedWithAMessage)
{
    const QString project = create(kSarvel);
    // The overview window must be there at the start, or finding none at the end would prove
    // nothing.
    ASSERT_TRUE(w->ClientHandle()->findChild<QMdiSubWindow *>(QStringLiteral("ProjectOverview")));
    // The file goes away while the zip has the project closed.
    CCleanUp::SetProcedure([project](bool) { QFile::remove(project); });
    const CMsgComm texts;
    QString result;
    bool windowKept = false;
    whileModal([&] { file(5)->trigger(); },
               [&](TransferWizardWindow &win) {
                   // Next starts the transfer. It fails for want of the project file, and the
                   // wizard is expected to stay open with the reason in its status text.
                   win.NextButton()->click();
                   windowKept = win.isVisible();
                   // Both results are copied before Finish closes the wizard and compared after
                   // trigger() has returned.
                   result = win.StatusText(3);
                   win.FinishButton()->click();
               });
    EXPECT_TRUE(windowKept);
    EXPECT_EQ(result, texts.ErrorDescription(4));

    ASSERT_FALSE(dialogs.messages.empty());
    // The last message is taken, since others may have been shown before it.
    const auto &told = dialogs.messages.back();
    EXPECT_EQ(told.prompt, COrvoEnvironment::ProjectLostText(project));
    EXPECT_EQ(told.icon, orvo::ui::MsgIcon::Exclamation);
    EXPECT_TRUE(told.prompt.contains(project));

    EXPECT_FALSE(env().IsFileOpen());
    EXPECT_EQ(env().CurrentBaseUnit(), nullptr);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 0);
    // Qt deletes such windows through a posted event, so the event is delivered here by hand;
    // otherwise findChild could still find the overview.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->ClientHandle()->findChild<QMdiSubWindow *>(QStringLiteral("ProjectOverview")));
    EXPECT_FALSE(file(5)->isEnabled());
    EXPECT_EQ(w->windowTitle(), orvo::ui::applicationTitle());
    // Nothing is counted without a project.
    EXPECT_FALSE(environment().LunetPrjObj().CalculateProjectSize());
}

} // namespace
