// The four-zone table transfer through the transfer wizard window, against
// a simulated four-zone unit: the screens and buttons of every panel, each
// result code from an injected fault, and what the unit holds afterwards.
#include "WizardFixture.h"

#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/wizards/FLunetDownload.h"

#include <algorithm>

namespace wizardtest {
namespace {

using orvo::compiler::kvDownLoad;

class FourZone : public WizardTest {
protected:
    // Model 48 is the four-zone unit that the whole suite runs against.
    int unitModel() const override { return 48; }

    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from that function, so the check after
        // it stops here before the project is touched.
        WizardTest::SetUp();
        if (HasFatalFailure())
            return;
        // Each zone gets key 2 with a code whose first byte is the zone number, so the four zones
        // compile to different commands.
        for (int z = 1; z <= 4; ++z)
            irKey(z, 2, {static_cast<std::uint8_t>(z), 20, 30, 40, 50});
    }
    // The window prepared for the mode and shown, with the links' wait.
    void open(std::int32_t mode, Wait wait = Wait::Program)
    {
        // PrepareForm has to come first, because the wait is tied to the links of the window's
        // ports and those ports are gone once the window has closed.
        w.PrepareForm(mode);
        useWait(wait, linkOf(w.MacroPort()), linkOf(w.VerifyData()));
        w.show();
    }
    // The unit's table of a type; a table it never got is empty.
    Bytes held(std::uint8_t type) const
    {
        // The result is kept in a local so that the iterator stays valid until the bytes are
        // returned.
        const auto t = unit->Tables();
        auto it = t.find(type);
        return it == t.end() ? Bytes{} : it->second;
    }
    // Compares the unit with a compile the caller has already run for the same half of the
    // project. The checks are non-fatal, so one run reports every table that differs.
    void expectHolds(kvDownLoad &dl)
    {
        EXPECT_EQ(held(65), dl.KeyPadTbl());
        EXPECT_EQ(held(66), dl.PageTbl());
        EXPECT_EQ(held(67), dl.GTLTbl());
        EXPECT_EQ(held(68), dl.MacroTbl());
        EXPECT_EQ(held(74), dl.CompositeMacroTbl());
        EXPECT_EQ(held(69), dl.CmdHeaderTbl());
        EXPECT_EQ(held(70), dl.PirroZonesTbl());
        EXPECT_EQ(held(71), dl.PirroTbl());
        EXPECT_EQ(held(73), dl.Tier2Tbl());
        EXPECT_EQ(held(72), dl.CommandsTbl());
        EXPECT_EQ(unit->Config(), dl.ConfigData());
    }
    CMsgComm texts;
    // Built together with the fixture, before SetUp runs, so a test goes through open() before it
    // uses the ports.
    FLunetDownload w;
};

TEST_F(FourZone, AGoodTransferLeavesTheUnitHoldingTheCompiledTables)
{
    open(FLunetDownload::MacroTables);
    EXPECT_EQ(w.windowTitle(), "Base Unit Transfer");
    EXPECT_EQ(frameShown(w), 4);
    EXPECT_EQ(w.StatusText(4), "Make sure Tovrin is connected to\r\nOrvo Unit. Click Next to continue.\r\nCancel to exit.");
    // One digit per button: the second is Cancel, the third Next and the last Finish. 0110
    // therefore offers Next and Cancel, and 0001 on the result panel offers Finish alone.
    EXPECT_EQ(buttons(w), "0110");
    EXPECT_TRUE(w.NextButton()->isDefault());
    // Opening the window adds one false, and closing it adds a true, so the list also shows that
    // each happened once.
    EXPECT_EQ(env.counting, std::vector<bool>{false});

    // Each entry is written as a panel is left: panel number, screen, buttons, busy state. The
    // result panel is never left during the click, so panel 5 is missing from the list below.
    auto left = record(w);
    int chunks = 0;
    bool barOk = true;
    QObject::connect(w.MacroPort(), &CDownloadMacro::ChunkSent, [&] {
        ++chunks;
        // The flag is and-ed with itself so that one bad chunk keeps it false for the rest of the
        // transfer.
        barOk = barOk && w.TransferBar()->value() <= w.TransferBar()->maximum() && frameShown(w) == 2 && w.Busy() &&
                !w.isEnabled();
    });
    // The click returns only when the transfer has ended, so everything after it looks at the
    // final state.
    w.NextButton()->click();
    EXPECT_EQ(*left, (std::vector<std::string>{"1 4 0110 idle", "2 5 0000 idle", "3 2 0000 busy", "4 10 0000 busy"}));
    EXPECT_GT(chunks, 0);
    EXPECT_TRUE(barOk);
    EXPECT_EQ(w.StatusText(5), "Preparing data for download. Please wait...");
    EXPECT_EQ(w.StatusText(2), "Please Wait . . . Downloading");
    EXPECT_EQ(w.StatusText(10), "Verifying data... Please wait.");
    EXPECT_EQ(frameShown(w), 3);
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.FinishButton()->isDefault());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.Busy());

    kvDownLoad dl;
    // The expected bytes come from a separate compile of the same project, where true selects the
    // primary half. A result of 0 has to stop the test, since empty tables would also match a unit
    // that received nothing.
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    expectHolds(dl);
    // The order of sending is not numeric: 74 follows 68, and the commands table, 72, goes last.
    EXPECT_EQ(unit->TableOrder(), (std::vector<std::uint8_t>{65, 66, 67, 68, 74, 69, 70, 71, 73, 72}));
    // The bar never passes its end, whatever the chunk reports.
    EXPECT_LE(w.TransferBar()->value(), w.TransferBar()->maximum());
    EXPECT_EQ(w.TransferBar()->value(), w.TransferBar()->maximum());

    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
    EXPECT_EQ(w.MacroPort(), nullptr);
}

class FourZoneFaults : public FourZone, public ::testing::WithParamInterface<Fault> {};

TEST_P(FourZoneFaults, EndOnTheResultPanelWithTheCodesText)
{
    // The wait is chosen to suit the fault.
    open(FLunetDownload::MacroTables, waitFor(GetParam()));
    // 5 is the number of the result panel in this mode.
    expectFaultEnds(w, GetParam(), 5);
}

// These three faults are handed to transferFaults, which supplies the list the suite runs over.
// The last number of each is the result code expected, and the name becomes part of the test name,
// so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Codes, FourZoneFaults,
    ::testing::ValuesIn(transferFaults({Fault{"UnitOutOfMemory", [](auto &f) { f.memoryErrorChunk = 2; }, 3},
                                        Fault{"NoAnswerToAChunk", [](auto &f) { f.noReplyChunk = 3; }, 4},
                                        Fault{"CheckCommandIgnored", [](auto &f) { f.ignoreCommand = 0x2B; }, 4}})),
    [](const auto &info) { return std::string(info.param.name); });

// Commands past the reach of the tables' 16-bit offsets leave the compile
// without data.
TEST_F(FourZone, AProjectWithoutValidDataEndsBeforeAnythingIsSent)
{
    // 4 zones, 4 sources and 14 keys make 224 commands of two 198-byte blocks, 88,704 bytes in
    // all, while a 16-bit offset reaches 65,535.
    for (int z = 1; z <= 4; ++z)
        for (int source = 1; source <= 4; ++source)
            for (int k = 3; k <= 16; ++k) {
                Bytes code = pattern(198, static_cast<std::uint8_t>(z * 41 + k));
                // The pattern's seed leaves out the source, so these three bytes are what make
                // each of the 224 codes different.
                code[0] = static_cast<std::uint8_t>(z);
                code[1] = static_cast<std::uint8_t>(k);
                code[2] = static_cast<std::uint8_t>(source);
                irKey(z, k, code, pattern(198, static_cast<std::uint8_t>(k)), source);
            }
    // Confirms that the project really compiles to nothing; otherwise the result below could have
    // another cause.
    ASSERT_EQ(kvDownLoad().PrepareMacroEngine(true), 0);
    open(FLunetDownload::MacroTables);
    // Collects the numbers of the panels entered, so it has to be in place before the click.
    auto seen = trace(w);
    w.NextButton()->click();
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(12));
    EXPECT_EQ(w.StatusText(3), "Base Unit Transfer Error.\r\nProject does not contain valid data.");
    EXPECT_EQ(std::count(seen->begin(), seen->end(), 3), 0); // never the downloading screen
    EXPECT_EQ(unit->Handshakes(), 0);
    EXPECT_EQ(buttons(w), "0001");
}

// A sender that fails without telling the window must not leave it on the
// downloading screen with every button off.
TEST_F(FourZone, ASessionFailingSilentlyEndsWithTheGeneralCode)
{
    open(FLunetDownload::MacroTables, Wait::UnitFallsSilent);
    // Removes every listener of Error, the window's own included. This has to follow open(), which
    // prepares the port.
    QObject::disconnect(w.MacroPort(), &CDownloadMacro::Error, nullptr, nullptr);
    SimUnit::Faults f;
    f.memoryErrorChunk = 1;
    unit->SetFaults(f);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    // The same fault ends with code 3 when the error is reported; unheard, it falls back to 4.
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(4));
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(FourZone, ACheckThatNeverAnswersEndsWithTheGeneralCode)
{
    open(FLunetDownload::MacroTables);
    // With all signals of the check cut, the window hears neither success nor failure, although
    // the unit itself has no fault.
    QObject::disconnect(w.VerifyData(), nullptr, nullptr, nullptr);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(4));
    EXPECT_EQ(buttons(w), "0001");
}

TEST_F(FourZone, CancelAsksAndOnlyYesCloses)
{
    open(FLunetDownload::MacroTables);
    // The answer is queued before the click, because the question is asked and answered inside it.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    w.CancelButton()->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, "Are you sure?");
    EXPECT_EQ(dialogs.messages[0].title, "Lunet Download");
    EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Question);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);
    EXPECT_EQ(buttons(w), "0110");
    // Esc is Cancel.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    // Qt's dialogs call reject() for Esc, so this takes the same path as the key.
    w.reject();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(w.isVisible());

    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w.CancelButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
    EXPECT_EQ(unit->Handshakes(), 0);
}

TEST_F(FourZone, ACloseFromOutsideUnloadsAndEscOnTheResultDoesNothing)
{
    open(FLunetDownload::MacroTables);
    w.NextButton()->click();
    ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    w.reject(); // Cancel is off on the result panel
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    // Closing without Finish must still release the port and add the final true.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.MacroPort(), nullptr);
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
}

class FourZoneExpanded : public FourZone {
protected:
    void SetUp() override
    {
        FourZone::SetUp();
        if (HasFatalFailure())
            return;
        // Zones 5 to 8 give the secondary half something to compile. They use another key and
        // shorter codes, so its commands differ from the primary's.
        for (int z = 5; z <= 8; ++z)
            irKey(z, 3, {static_cast<std::uint8_t>(z), 60, 70});
    }
};

TEST_F(FourZoneExpanded, PrimaryThenSecondaryAfterItsPrompt)
{
    open(FLunetDownload::ExpandedMacros);
    auto left = record(w);
    EXPECT_EQ(frameShown(w), 11);
    EXPECT_EQ(w.StatusText(11),
              "Make sure Tovrin is connected to\r\nthe Primary Orvo Unit (Zones 1 - 4.)\r\nClick Next to Continue. Cancel to Exit.");
    w.NextButton()->click();

    // The primary unit is served and the secondary prompt waits.
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    EXPECT_EQ(frameShown(w), 12);
    EXPECT_EQ(w.StatusText(12), "Make sure Tovrin is connected to\r\nthe Secondary Orvo unit (Zones 5 - 8.)");
    EXPECT_EQ(buttons(w), "0010");
    EXPECT_TRUE(w.isEnabled());
    // One simulated unit plays both roles, so the primary tables must be checked before the second
    // click replaces them.
    kvDownLoad primary;
    ASSERT_GT(primary.PrepareMacroEngine(true), 0);
    expectHolds(primary);

    w.NextButton()->click();
    // Panels 5 to 8 repeat the steps of 1 to 4 for the secondary unit, but their prompt, 0010, no
    // longer offers Cancel.
    EXPECT_EQ(*left, (std::vector<std::string>{"1 11 0110 idle", "2 5 0000 idle", "3 2 0000 busy", "4 10 0000 busy",
                                               "5 12 0010 idle", "6 5 0000 idle", "7 2 0000 busy", "8 10 0000 busy"}));
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 9);
    EXPECT_EQ(frameShown(w), 3);
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.\r\n\r\nConnect Orvo Unit units, then cycle \r\npower on both for changes to take effect.");
    EXPECT_EQ(buttons(w), "0001");
    kvDownLoad secondary;
    const std::int32_t secondaryBytes = secondary.PrepareMacroEngine(false);
    ASSERT_GT(secondaryBytes, 0);
    expectHolds(secondary);
    // The bar was set up again from the secondary unit's own bytes.
    EXPECT_EQ(w.TransferBar()->maximum(), std::max(1, TransferWizardWindow::m_GetChunkCount(secondaryBytes, 128) - 1));
    // Without this, a compile that ignored its argument would pass both comparisons above.
    EXPECT_NE(primary.CommandsTbl(), secondary.CommandsTbl());
}

TEST_F(FourZoneExpanded, APrimaryCrcMismatchEndsWithoutTheSecondaryPrompt)
{
    open(FLunetDownload::ExpandedMacros);
    auto seen = trace(w);
    SimUnit::Faults f;
    f.wrongCrcReply = true;
    unit->SetFaults(f);
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 9);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(13));
    // Panel 5 is the secondary prompt; the failed check must jump past it to panel 9.
    EXPECT_EQ(std::count(seen->begin(), seen->end(), 5), 0);
    EXPECT_EQ(buttons(w), "0001");
}

TEST_F(FourZoneExpanded, ASecondaryFailureEndsWithItsCode)
{
    open(FLunetDownload::ExpandedMacros);
    w.NextButton()->click();
    ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 5);
    // Armed only after the primary unit has been served, so that chunk 1 here is the first chunk
    // for the secondary.
    SimUnit::Faults f;
    f.memoryErrorChunk = 1;
    unit->SetFaults(f);
    // open() installed the ordinary wait, so it is replaced by one that suits the fault before the
    // second half starts.
    useWait(waitFor(f), linkOf(w.MacroPort()), linkOf(w.VerifyData()));
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 9);
    EXPECT_EQ(w.StatusText(3), texts.ErrorDescription(3));
    EXPECT_EQ(buttons(w), "0001");
}

// The progress bar: Min 0, Max chunks - 1 (at most 32000), starting at 1,
// and never a maximum below its value.
class BarProbe : public FLunetDownload {
public:
    using FLunetDownload::m_IncreaseProgressBar;
    using FLunetDownload::m_InitProgressBar;
};

TEST(TransferProgress, ChunkCountsAndTheBarsRange)
{
    struct Row {
        std::int32_t bytes, chunks, max;
    };
    // The rows sit on the edges: 128 bytes fill one chunk and 129 need two, a single chunk still
    // gets a maximum of 1, and 32,001 chunks are the first count to reach the limit of 32,000.
    for (const Row &r : {Row{1, 1, 1}, Row{128, 1, 1}, Row{129, 2, 1}, Row{300, 3, 2}, Row{25600, 200, 199},
                         Row{128 * 32001, 32001, 32000}, Row{128 * 40000 + 5, 40001, 32000}}) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(TransferWizardWindow::m_GetChunkCount(r.bytes, 128), r.chunks);
        BarProbe w;
        w.m_InitProgressBar(r.chunks);
        EXPECT_EQ(w.TransferBar()->minimum(), 0);
        EXPECT_EQ(w.TransferBar()->maximum(), r.max);
        EXPECT_EQ(w.TransferBar()->value(), 1);
        for (int i = 0; i < 3; ++i)
            w.m_IncreaseProgressBar();
        // Three steps from 1 give 4 unless the maximum is lower: 300 bytes make 3 chunks and a
        // maximum of 2, so the bar stops at 2.
        EXPECT_EQ(w.TransferBar()->value(), std::min(r.max, 4));
    }
    EXPECT_EQ(TransferWizardWindow::m_GetChunkCount(0, 128), 0);
}

} // namespace
} // namespace wizardtest
