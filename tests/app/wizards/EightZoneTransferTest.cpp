// The eight-zone transfer wizard against a simulated eight-zone unit: the
// zip stored, the tables and configuration record sent, the CRC check over
// both, each result code from an injected fault, and the recovery of the
// stored project.
#include "WizardFixture.h"

#include "app/compiler/CXferOrvoTableList.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/link/CPrjRecovery.h"
#include "app/wizards/FSarvelDownload.h"

#include <algorithm>
#include <random>

namespace wizardtest {
namespace {

using List = std::shared_ptr<CXferOrvoTableList>;

// Stands in for the table compiler. The window gets a new instance from each factory call, so the
// build count lives in the fixture and is reached through a pointer; a member count would go with
// the instance.
class Builder : public ISarvelXferTables {
public:
    Builder(List p, List s, int *builds, QString error)
        : m_p(std::move(p)), m_s(std::move(s)), m_builds(builds), m_error(std::move(error))
    {
    }
    bool CreateXferTables() override
    {
        // Failed builds count as well, so a count of 1 means one attempt, not one success.
        ++*m_builds;
        return m_error.isEmpty();
    }
    QString LastError() const override { return m_error; }
    List XferTblList(bool primary) override { return primary ? m_p : m_s; }

private:
    List m_p, m_s;
    int *m_builds;
    QString m_error;
};

// Zips the project database as the project file object does, keeping the
// file's bytes as they were zipped; or hands a file of its own.
class ZipHost : public IProjectZipHost {
public:
    QString OpenProjectPath() override { return instead.isEmpty() ? MDBase::DBName() : instead; }
    // The file is read after CloseDB, so the kept bytes are those on disk once the database has
    // let go of it. With a substitute file the open database is left alone and nothing is kept.
    void CloseProject() override
    {
        if (!instead.isEmpty())
            return;
        MDBase::CloseDB();
        QFile f(path);
        zipped = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void OpenProject(const QString &p) override
    {
        // The order of the tests matters: a substitute file is never handed to MDBase, which has
        // not closed its own project. Error 75 is thrown both for the forced failure and for a
        // real one, so the zip code sees the same exception either way.
        if (cannotReopen || (instead.isEmpty() && MDBase::OpenProject(p) != 0))
            throw orvo::RuntimeError(75);
    }
    void ProjectLost() override
    {
        if (onLost)
            onLost();
    }
    // An empty "instead" means the project database is zipped; a path there replaces it. "path" is
    // the file that CloseProject reads back for comparison.
    QString path, instead;
    QByteArray zipped;
    bool cannotReopen = false;
    std::function<void()> onLost;
};

// Joins the simulated unit, the zip host and the stub compiler. SetUp installs hooks that point
// into this object, and the tests then drive the window by clicks; a click returns only when its
// run has ended, so faults and dialog answers must be in place before it.
class EightZone : public WizardTest {
protected:
    int unitModel() const override { return 96; }
    void SetUp() override
    {
        WizardTest::SetUp();
        if (HasFatalFailure())
            return;
        // The order in which the unit runs its CRC over the engine tables, which is not the
        // sending order: 74 to 76 come before 70, and 68 and 69 near the end. Type 72 is absent
        // because the command table is gathered separately by m_GetCmdDataForCrc.
        unit->SetEngineCrcOrder({77, 65, 66, 67, 74, 75, 76, 70, 71, 68, 69, 73});
        zipHost.path = projectPath;
        CProjectZip::SetProjectHost(&zipHost);
        primary = makeList(1, 700);
        secondary = makeList(90, 300);
        // The lambda reads the lists and compileError when the window asks for a builder, so a
        // test may still change them after SetUp.
        WizardEnvironment::SetSarvelXferTablesFactory(
            [this] { return std::make_unique<Builder>(primary, secondary, &builds, compileError); });
    }
    void TearDown() override
    {
        // The host is registered by raw pointer and is a member of this fixture, so it is
        // withdrawn before the fixture goes; otherwise the next zip would call into a dead object.
        CProjectZip::SetProjectHost(nullptr);
        WizardTest::TearDown();
    }
    // Hand-made tables of both units in sending order; what the real builder
    // puts in them is its own tests' business.
    static List makeList(std::uint8_t seed, std::size_t commandBytes)
    {
        auto list = std::make_shared<CXferOrvoTableList>();
        list->Clear();
        for (std::uint8_t type : {77, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76}) {
            auto t = std::make_shared<CXferOrvoTable>();
            t->XferTblType = type;
            // Size and seed both depend on the type, so tables that were swapped or cut cannot
            // compare equal. In the primary list, type 77 has 97 bytes with seed 78 and type 65
            // has 85 bytes with seed 66; type 72 alone takes its size from the caller.
            t->SetXferTblData(pattern(type == 72 ? commandBytes : 20u + type, static_cast<std::uint8_t>(seed + type)));
            list->Add(t);
        }
        // The configuration record is attached with SetXferConfigData instead of Add, as it is not
        // one of the tables in the sending order; expectHolds compares it on its own.
        auto cfg = std::make_shared<CXferOrvoTable>();
        cfg->XferTblType = 177;
        cfg->SetXferTblData(pattern(120, seed));
        list->SetXferConfigData(cfg);
        return list;
    }
    void open(FSarvelDownload &win, std::int32_t mode, Wait wait = Wait::Program)
    {
        // PrepareForm comes first because the waits are put on the links of the window's ports for
        // this run. All three links get the same wait, so a fault ends equally soon in the store,
        // the tables or the CRC check.
        win.PrepareForm(mode);
        useWait(wait, linkOf(win.MacroPort()), linkOf(win.ProjectRecoveryPort()), linkOf(win.VerifyCRC()));
        win.show();
    }
    // Checks contents and sending order separately: the same tables sent in another order would
    // pass the first comparison and fail the second.
    void expectHolds(const CXferOrvoTableList &list)
    {
        std::vector<std::uint8_t> order;
        for (const auto &t : list.NewEnum()) {
            order.push_back(static_cast<std::uint8_t>(t->XferTblType));
            EXPECT_EQ(unit->Tables().at(static_cast<std::uint8_t>(t->XferTblType)), t->XferTblData());
        }
        EXPECT_EQ(unit->TableOrder(), order);
        EXPECT_EQ(unit->Config(), list.XferConfigData()->XferTblData());
    }
    // The zip the unit keeps, as the bytes it was given.
    QByteArray heldZip() const
    {
        // Block 1 is copied, then block 2 is appended; an empty second block adds nothing. The
        // returned array owns its bytes, so it stays valid when the unit is written again.
        Bytes all = unit->ProjectBlock(1);
        const Bytes b2 = unit->ProjectBlock(2);
        all.insert(all.end(), b2.begin(), b2.end());
        return QByteArray(reinterpret_cast<const char *>(all.data()), static_cast<qsizetype>(all.size()));
    }
    static QByteArray fileBytes(const QString &path)
    {
        // A file that cannot be opened gives an empty array, so a comparison means something only
        // when the expected bytes are known not to be empty.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    CMsgComm texts;
    ZipHost zipHost;
    List primary, secondary;
    int builds = 0;
    QString compileError;
    // Declared last and therefore destroyed first, while the lists, counter and zip host it may
    // reach through the hooks still exist.
    FSarvelDownload w;
};

TEST_F(EightZone, AGoodTransferStoresTheZipAndTheTables)
{
    open(w, FSarvelDownload::MacroTables);
    EXPECT_EQ(w.windowTitle(), "Base Unit Transfer");
    EXPECT_EQ(frameShown(w), 4);
    EXPECT_EQ(w.StatusText(4), texts.GetSarvelScreenMsg(4));
    EXPECT_EQ(w.StatusLabel(4)->pos(), QPoint(twips(360), twips(1545)));
    EXPECT_EQ(w.BackButton()->text(), "<&Back");
    EXPECT_EQ(w.NextButton()->text(), "&Next>");
    EXPECT_EQ(w.FinishButton()->text(), "Finish");
    // The digits stand for Back, Cancel, Next and Finish, with 1 for enabled. Here Cancel and Next
    // are on; 0001 on the result step leaves Finish alone.
    EXPECT_EQ(buttons(w), "0110");

    auto left = record(w);
    w.NextButton()->click();
    // Each entry is a step as it is left: its number, the frame shown, the buttons and whether the
    // window was busy. So "2 5 0000 busy" is step 2 on frame 5 with every button off. The result
    // step is not left, which is why step 5 is checked apart.
    EXPECT_EQ(*left, (std::vector<std::string>{"1 4 0110 idle", "2 5 0000 busy", "3 2 0000 busy", "4 10 0000 busy"}));
    for (int n : {5, 2, 10})
        EXPECT_EQ(w.StatusText(n), texts.GetSarvelScreenMsg(n)) << n;
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.Busy());
    EXPECT_EQ(builds, 1);
    expectHolds(*primary);
    // Stops here on an empty zip source, since the recovered file is compared with these bytes
    // below and two empty arrays would match.
    ASSERT_FALSE(zipHost.zipped.isEmpty());
    EXPECT_EQ(heldZip().size(), w.ProjectRecoveryPort()->DataLen());
    EXPECT_EQ(unit->ProjectBlock(1), w.ProjectRecoveryPort()->ZippedData(1));
    EXPECT_EQ(unit->ProjectBlock(2), w.ProjectRecoveryPort()->ZippedData(2));
    EXPECT_TRUE(MDBase::IsFileOpen()); // the zip reopened the project
    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(env.opened.empty());

    // The unit gives the same project back under the name the user chose.
    FSarvelDownload rec;
    open(rec, FSarvelDownload::ProjectRecovery);
    EXPECT_EQ(rec.windowTitle(), "Project Recovery");
    EXPECT_EQ(rec.StatusText(4), "The current project will be closed.\r\nMake sure Tovrin Pelvan is connected to\r\na "
                                 "Sarvel. This feature is only supported\r\nby this unit.");
    // Showing the prompt must not close the project; that waits for Next, so the user can still
    // cancel with the project open.
    EXPECT_EQ(env.closes, 0);
    const QString target = homeDir() + "/Projects/Recovered.pjd";
    dialogs.answerFile({target});
    auto steps = record(rec);
    rec.NextButton()->click();
    // Recovery is shorter than a transfer: the fetch is step 2 and the result step 3. The window
    // reports idle during the fetch although its buttons are off.
    EXPECT_EQ(*steps, (std::vector<std::string>{"1 4 0110 idle", "2 5 0000 idle"}));
    EXPECT_EQ(env.closes, 1);
    EXPECT_EQ(rec.Wizard()->CurrentPanelNbr(), 3);
    EXPECT_EQ(rec.StatusText(3), "Recovery completed successfully.");
    EXPECT_EQ(rec.StatusLabel(3)->pos(), QPoint(twips(120), twips(1740)));
    EXPECT_EQ(buttons(rec), "0001");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Select filename");
    // Closes the circle: database bytes zipped, sent in blocks, fetched, unzipped and written
    // under the new name must equal the original file.
    EXPECT_EQ(fileBytes(target), zipHost.zipped);
    rec.FinishButton()->click();
    EXPECT_EQ(env.opened, std::vector<QString>{target});
    EXPECT_TRUE(MDBase::IsFileOpen());
}

// Preparing a used window again must undo what the previous mode left. The result label moves to
// the place for recovery, while the label of the first step stays where the transfer had it.
TEST_F(EightZone, AfterATransferTheSameWindowRecoversWithItsTextInPlace)
{
    open(w, FSarvelDownload::MacroTables);
    w.NextButton()->click();
    ASSERT_EQ(w.StatusText(3), "Download completed successfully.");
    w.FinishButton()->click();

    open(w, FSarvelDownload::ProjectRecovery);
    dialogs.answerFile({homeDir() + "/Projects/Back.pjd"});
    w.NextButton()->click();
    EXPECT_EQ(w.StatusText(3), "Recovery completed successfully.");
    EXPECT_EQ(w.StatusLabel(3)->pos(), QPoint(twips(120), twips(1740)));
    EXPECT_EQ(w.StatusLabel(4)->pos(), QPoint(twips(360), twips(1545)));
    w.FinishButton()->click();
}

class EightZoneFaults : public EightZone, public ::testing::WithParamInterface<Fault> {};

TEST_P(EightZoneFaults, EndOnTheResultStepWithTheCodesText)
{
    open(w, FSarvelDownload::MacroTables, waitFor(GetParam()));
    expectFaultEnds(w, GetParam(), 5);
}

// The shared transfer faults are extended with one of this wizard's own. The zip is stored before
// the tables, so a memory error at chunk 1 hits the zip. The last argument names each case after
// its fault.
INSTANTIATE_TEST_SUITE_P(
    Codes, EightZoneFaults,
    ::testing::ValuesIn(transferFaults({Fault{"NoMemoryForTheZip", [](auto &f) { f.memoryErrorChunk = 1; }, 3}})),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EightZone, AUnitWithoutMemoryForATable)
{
    // The project is zipped once beforehand just to learn the length, which tells where the table
    // chunks begin. With a zip of 1000 bytes, 8 chunks of 128, the fault would fall on chunk 11,
    // the third after the zip.
    CPrjRecovery zip;
    ASSERT_TRUE(zip.ZipProject());
    open(w, FSarvelDownload::MacroTables, Wait::UnitFallsSilent);
    SimUnit::Faults f;
    f.memoryErrorChunk = TransferWizardWindow::m_GetChunkCount(zip.DataLen(), 128) + 3;
    unit->SetFaults(f);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(3));
    // The zip stays in the unit when a later table fails; the transfer does not take it back.
    EXPECT_FALSE(unit->ProjectBlock(1).empty());
    EXPECT_EQ(buttons(w), "0001");
}

TEST_F(EightZone, AZipOfMoreThanTwoBlocksIsNeverSent)
{
    zipHost.instead = homeDir() + "/big.pjd";
    QFile big(zipHost.instead);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Bytes that do not compress: the zip outgrows two blocks.
    std::mt19937 noise(7);
    // The generator has a fixed seed, so each run zips the same 120000 bytes.
    QByteArray bytes(120000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(noise() & 0xFF);
    big.write(bytes);
    // Closing writes out what is still buffered, so the zip sees the whole file.
    big.close();
    open(w, FSarvelDownload::MacroTables);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(4));
    // No handshake means the size was checked before the unit was contacted at all.
    EXPECT_EQ(unit->Handshakes(), 0);
    EXPECT_EQ(buttons(w), "0001");
}

TEST_F(EightZone, WithoutTablesTheProjectHasNoValidData)
{
    WizardEnvironment::SetSarvelXferTablesFactory({});
    open(w, FSarvelDownload::MacroTables);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(12));
    EXPECT_TRUE(unit->Tables().empty());
}

TEST_F(EightZone, AFailedCompileSendsNoTablesAndSaysWhatDidNotFit)
{
    compileError = QStringLiteral("Macro table: offset 70000 does not fit in 16 bits");
    // The expanded system compiles before it stores anything; the single
    // unit has its zip stored first.
    const struct {
        FSarvelDownload::Mode mode;
        std::int32_t resultStep;
        bool zipStored;
    } cases[] = {{FSarvelDownload::ExpandedMacros, 8, false}, {FSarvelDownload::MacroTables, 5, true}};
    // The unit is shared by both cases, so their order matters: the expanded system must leave no
    // zip, and a zip stored earlier by the single unit would still be there and fail that check.
    for (const auto &c : cases) {
        FSarvelDownload win;
        open(win, c.mode);
        win.NextButton()->click();
        EXPECT_EQ(win.Wizard()->CurrentPanelNbr(), c.resultStep) << c.mode;
        EXPECT_EQ(win.StatusText(3), texts.ErrorDescription(12) + "\r\n\r\n" + compileError) << c.mode;
        EXPECT_EQ(buttons(win), "0001") << c.mode;
        EXPECT_TRUE(win.isEnabled()) << c.mode;
        EXPECT_EQ(!unit->ProjectBlock(1).empty(), c.zipStored) << c.mode;
        EXPECT_TRUE(unit->Tables().empty()) << c.mode;
        EXPECT_TRUE(unit->Config().empty()) << c.mode;
    }
}

TEST_F(EightZone, AProjectLostWhileZippedKeepsTheWindowToItsResult)
{
    zipHost.cannotReopen = true;
    // The failed reopening makes the host report the project lost, and this handler tries to close
    // the window in the middle of its run. The window must refuse until its result is shown, and
    // then close on Finish.
    zipHost.onLost = [this] { w.close(); }; // the main window unloads its windows
    open(w, FSarvelDownload::MacroTables);
    w.NextButton()->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(4));
    EXPECT_EQ(unit->Handshakes(), 0);
    EXPECT_EQ(buttons(w), "0001");
    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(EightZone, AStoreFailingSilentlyEndsWithTheGeneralCode)
{
    open(w, FSarvelDownload::MacroTables, Wait::UnitFallsSilent);
    // Removes every receiver of the port's Error signal, the window included. The memory error
    // would otherwise give code 3; without the signal the window must notice the failed store
    // itself and fall back to code 4.
    QObject::disconnect(w.ProjectRecoveryPort(), &CPrjRecovery::Error, nullptr, nullptr);
    SimUnit::Faults f;
    f.memoryErrorChunk = 1;
    unit->SetFaults(f);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(4));
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(EightZone, TheExpandedSystemServesBothUnitsWithOneZip)
{
    open(w, FSarvelDownload::ExpandedMacros);
    auto left = record(w);
    EXPECT_EQ(frameShown(w), 11);
    EXPECT_EQ(w.StatusText(11), texts.GetSarvelScreenMsg(11));
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(frameShown(w), 12);
    EXPECT_EQ(buttons(w), "0110");
    EXPECT_TRUE(w.isEnabled());
    expectHolds(*primary);
    // Taken between the halves, as the same simulated unit then plays the secondary and its tables
    // are replaced.
    const QByteArray firstZip = heldZip();

    w.NextButton()->click();
    // The second half starts at the prompt in step 5 and has no step with frame 5, so nothing is
    // compiled or zipped again; the build count of 1 below agrees.
    EXPECT_EQ(*left, (std::vector<std::string>{"1 11 0110 idle", "2 5 0000 busy", "3 2 0000 busy", "4 10 0000 busy",
                                               "5 12 0110 idle", "6 2 0000 busy", "7 10 0000 busy"}));
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 8);
    EXPECT_EQ(w.StatusText(3), texts.GetSuccessMsg(6));
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_EQ(builds, 1);
    expectHolds(*secondary);
    EXPECT_EQ(heldZip(), firstZip);
}

TEST_F(EightZone, APrimaryMismatchEndsWithoutTheSecondaryPrompt)
{
    open(w, FSarvelDownload::ExpandedMacros);
    auto seen = trace(w);
    SimUnit::Faults f;
    f.wrongCrcReply = true;
    unit->SetFaults(f);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 8);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(13));
    // Step 5 is the secondary prompt. Looking only at the final step would not show whether the
    // window had passed through it, so the trace is searched.
    EXPECT_EQ(std::count(seen->begin(), seen->end(), 5), 0);
}

TEST_F(EightZone, CancelAtTheSecondaryPromptLeavesThePrimaryAsSent)
{
    open(w, FSarvelDownload::ExpandedMacros);
    w.NextButton()->click();
    ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    // Cancel asks first. No keeps the prompt and its buttons, Yes closes the window, and what the
    // primary received stays in it either way.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    w.CancelButton()->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(buttons(w), "0110");
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w.CancelButton()->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, orvo::ui::applicationTitle());
    EXPECT_FALSE(w.isVisible());
    expectHolds(*primary);
}

TEST(EightZoneCrcData, EngineBytesInTheUnitsOrderWithoutMissingTypes)
{
    CXferOrvoTableList list;
    list.Clear();
    for (std::uint8_t type : {77, 65, 68, 72, 73, 75}) {
        auto t = std::make_shared<CXferOrvoTable>();
        t->XferTblType = type;
        t->SetXferTblData({type, static_cast<std::uint8_t>(type + 1)});
        list.Add(t);
    }
    // Each table holds its type and the type plus one, so the result shows the order directly: 77,
    // 65, 75, 68, 73. Absent types such as 66 leave no gap or filler, and 72 appears only in the
    // command data.
    EXPECT_EQ(FSarvelDownload::m_GetEngineDataForCrc(list), (ByteArray{77, 78, 65, 66, 75, 76, 68, 69, 73, 74}));
    EXPECT_EQ(FSarvelDownload::m_GetCmdDataForCrc(list), (ByteArray{72, 73}));
    CXferOrvoTableList none;
    none.Clear();
    EXPECT_TRUE(FSarvelDownload::m_GetCmdDataForCrc(none).empty());
}

// ---- Recovery

class Recovery : public EightZone {};

TEST_F(Recovery, WithNoProjectOpenNothingIsClosed)
{
    // With no project open the prompt drops its first sentence about closing, and Next has nothing
    // to close.
    MDBase::CloseDB();
    open(w, FSarvelDownload::ProjectRecovery);
    EXPECT_EQ(w.StatusText(4), "Make sure Tovrin Pelvan is connected to\r\na Sarvel. This feature is only supported\r\nby this unit.");
    EXPECT_EQ(w.StatusText(5), "Retrieving data...\r\nThis may take several minutes.");
    w.NextButton()->click();
    EXPECT_EQ(env.closes, 0);
    // A unit that keeps no project.
    EXPECT_EQ(w.StatusText(3), "Project Recovery Failed.\r\n\r\nMake sure Tovrin Pelvan is connected\r\nto a Sarvel "
                               "with firmware version 1.34\r\nor higher.");
    EXPECT_EQ(buttons(w), "0001");
    QLabel *l = w.StatusLabel(3);
    // The failure text is centred in its frame by its own width, unlike the success text, which
    // has a fixed position.
    EXPECT_EQ(l->x(), (w.Frame(3)->width() - l->width()) / 2);
    w.FinishButton()->click();
    EXPECT_TRUE(env.opened.empty());
}

TEST_F(Recovery, CancelOnTheFirstStepClosesNothing)
{
    open(w, FSarvelDownload::ProjectRecovery);
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w.CancelButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.closes, 0);
    EXPECT_TRUE(env.opened.empty());
    EXPECT_TRUE(MDBase::IsFileOpen());
}

// Runs a whole transfer first, in a window of its own, so that the unit holds a project and w is
// still unused when the test begins.
class StoredRecovery : public Recovery {
protected:
    void SetUp() override
    {
        Recovery::SetUp();
        if (HasFatalFailure())
            return;
        FSarvelDownload send;
        open(send, FSarvelDownload::MacroTables);
        send.NextButton()->click();
        ASSERT_EQ(send.StatusText(3), "Download completed successfully.");
        send.FinishButton()->click();
    }
};

TEST_F(StoredRecovery, ANameTheUserCancelsRecoversNothing)
{
    open(w, FSarvelDownload::ProjectRecovery);
    dialogs.cancelFile();
    w.NextButton()->click();
    // The project is closed even though the file name is then cancelled.
    EXPECT_EQ(env.closes, 1);
    EXPECT_TRUE(w.StatusText(3).startsWith("Project Recovery Failed."));
    EXPECT_FALSE(w.ProjectRecovered());
    w.FinishButton()->click();
    EXPECT_TRUE(env.opened.empty());
    EXPECT_FALSE(MDBase::IsFileOpen()); // the project closed for the fetch stays closed
}

TEST_F(StoredRecovery, TheProjectsCloseCannotUnloadTheWindow)
{
    open(w, FSarvelDownload::ProjectRecovery);
    // The host's close handler tries to take the window down during the recovery. It has to
    // survive that, or the result and the opening of the recovered project on Finish would be
    // lost.
    env.onClose = [this] { w.close(); };
    const QString target = homeDir() + "/Projects/Again.pjd";
    dialogs.answerFile({target});
    w.NextButton()->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.StatusText(3), "Recovery completed successfully.");
    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.opened, std::vector<QString>{target});

    // A later run cancelled on its first step opens nothing.
    FSarvelDownload again;
    open(again, FSarvelDownload::ProjectRecovery);
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    again.CancelButton()->click();
    EXPECT_EQ(env.opened.size(), 1u);
}

} // namespace
} // namespace wizardtest
