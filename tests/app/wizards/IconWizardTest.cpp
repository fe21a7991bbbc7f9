// The keypad icon download through the transfer wizard window, for both
// models, against the simulated unit: the screens and buttons of every
// panel, the code each fault ends with, and the icons the unit holds.
#include "WizardFixture.h"

#include "tests/app/compiler/IconFiles.h"

#include "app/link/CDownloadIcons.h"
#include "app/model/CBitmap.h"
#include "app/model/CIconList.h"
#include "app/model/CSourceList.h"
#include "app/model/kvSource.h"
#include "app/wizards/FLunetDownload.h"

#include <algorithm>

namespace wizardtest {
namespace {

using orvo::compiler::kvDownLoad;

// An eight-zone icon file: 31 by 9 pixels, 1 bit each, bottom-up.
ByteArray sarvelIconFile(const ByteArray &pixels)
{
    // The 62 bytes are a 14-byte file header, a 40-byte info header and two 4-byte palette
    // entries. Fields not set below stay zero, which also makes the first palette entry black.
    ByteArray b(62, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The file size counts the pixels actually passed, so 36 pixel bytes give 98. A short pixel
    // block still gets a header that agrees with its length, but not with the 31 by 9 picture.
    compilertest::putLE(b, 2, static_cast<std::uint32_t>(62 + pixels.size()), 4);
    compilertest::putLE(b, 10, 62, 4);
    compilertest::putLE(b, 14, 40, 4);
    compilertest::putLE(b, 18, 31, 4);
    compilertest::putLE(b, 22, 9, 4);
    compilertest::putLE(b, 26, 1, 2);
    compilertest::putLE(b, 28, 1, 2);
    compilertest::putLE(b, 34, static_cast<std::uint32_t>(pixels.size()), 4);
    b[58] = b[59] = b[60] = 0xFF; // black, white
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A picture of the model's own kind, every pixel dark.
ByteArray darkIconOf(int model)
{
    // A row of 31 bits is padded to 4 bytes, so 9 rows take 36 bytes; zero bits pick the black
    // palette entry.
    return model == 48 ? compilertest::darkIcon() : sarvelIconFile(ByteArray(36, 0));
}

// The parameter is the unit's model, 48 or 96, and each test runs once for each.
class IconWizard : public WizardTest, public ::testing::WithParamInterface<int> {
protected:
    int unitModel() const override { return GetParam(); }

    void SetUp() override
    {
        WizardTest::SetUp();
        if (HasFatalFailure())
            return;
        auto bitmap = std::make_shared<CBitmap>();
        // The picture must decode, or the tests would start from a project without a usable icon.
        ASSERT_TRUE(bitmap->GetBmpFromData(darkIconOf(model)));
        iconSource(2, bitmap);
    }
    // Gives source n an icon. A bitmap is added to the project's list under a new number, which
    // replaces iconId; with a null bitmap iconId is used as given, even if the list has no such
    // icon.
    void iconSource(std::int32_t n, std::shared_ptr<CBitmap> bitmap, std::int32_t iconId = 0)
    {
        if (bitmap) {
            iconId = Project().IconList().LastID() + 1;
            Project().IconList().Add(bitmap, iconId);
        }
        auto s = std::make_shared<kvSource>();
        s->f_Initialize(SourceRecord{n, iconId, QStringLiteral("Tuner")});
        // Any source already under this number is taken out first, so the new one replaces it.
        Project().SourceList().Remove(n);
        Project().SourceList().Add(s);
    }
    void open(Wait wait = Wait::Program)
    {
        // Prepared anew on every call, since Finish releases the port and some tests open the
        // window several times.
        w.PrepareForm(FLunetDownload::Icons);
        useWait(wait, linkOf(w.IconsPort()));
        w.show();
    }
    void expectResult(std::int32_t code) { expectEndedWith(w, code); }
    FLunetDownload w;
};

TEST_P(IconWizard, AGoodDownloadLeavesTheUnitHoldingTheIconsSent)
{
    open();
    EXPECT_EQ(w.windowTitle(), "KeyPad Icons Download");
    EXPECT_EQ(frameShown(w), 4);
    EXPECT_EQ(w.StatusText(4), "Make sure Tovrin is connected to\r\nOrvo Unit. Click Next to continue.\r\nCancel to exit.");
    EXPECT_EQ(w.StatusText(2), "Please Wait . . . Downloading");
    EXPECT_EQ(buttons(w), "0110");
    EXPECT_EQ(env.counting, std::vector<bool>{false});

    auto left = record(w);
    std::vector<std::pair<int, int>> bar; // value and maximum at each chunk
    bool downloading = true;
    // The first pair recorded is 2 of 3, so the bar has already moved on from its starting 1 when
    // this handler runs.
    QObject::connect(w.IconsPort(), &CDownloadIcons::ChunkSent, [&] {
        bar.emplace_back(w.TransferBar()->value(), w.TransferBar()->maximum());
        downloading = downloading && frameShown(w) == 2 && w.Busy() && !w.isEnabled();
    });
    w.NextButton()->click();
    // This mode has no separate preparing or verifying panel: panel 2 downloads and panel 3 shows
    // the result.
    EXPECT_EQ(*left, (std::vector<std::string>{"1 4 0110 idle", "2 2 0000 busy"}));
    EXPECT_TRUE(downloading);
    // Four chunks on a bar of 0 to 3 that starts at 1 and stops at its end.
    EXPECT_EQ(bar, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}, {3, 3}, {3, 3}}));
    EXPECT_EQ(w.TransferBar()->minimum(), 0);
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 3);
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.FinishButton()->isDefault());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.Busy());

    kvDownLoad dl;
    // 512 bytes in the four chunks seen above make 128 bytes a chunk.
    ASSERT_EQ(dl.PrepareIcons(), 512);
    EXPECT_EQ(unit->Icons(1), dl.TopIconData());
    EXPECT_EQ(unit->Icons(2), dl.BottomIconData());
    // Only the icons went: no tables, one exchange.
    EXPECT_TRUE(unit->Tables().empty());
    EXPECT_EQ(unit->Handshakes(), 1);

    // The icons are the open model's: the other model's would differ.
    kvDownLoad::SetBaseUnitModelSource([this] { return model == 48 ? 96 : 48; });
    kvDownLoad other;
    other.PrepareIcons();
    EXPECT_NE(other.TopIconData(), unit->Icons(1));

    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.IconsPort(), nullptr);
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
}

TEST_P(IconWizard, FaultsEndOnTheResultPanelWithTheirCode)
{
    // The first fault arms nothing in the unit; its failure comes from the port number chosen in
    // the loop.
    const Fault faults[] = {
        {"PortWillNotOpen", [](auto &) {}, 1},
        {"SilentUnit", [](auto &f) { f.silenceAfterBytes = 0; }, 2},
        {"UnitOutOfMemory", [](auto &f) { f.memoryErrorChunk = 3; }, 3},
        {"IconCommandIgnored", [](auto &f) { f.ignoreCommand = 0x21; }, 4},
        {"BottomBlockIgnored", [](auto &f) { f.ignoreIconBlock = 0x32; }, 4},
        {"NoAnswerToAChunk", [](auto &f) { f.noReplyChunk = 2; }, 4},
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.name);
        SimUnit::Faults armed;
        f.arm(armed);
        // Setting a fresh structure each round also clears the fault of the round before.
        unit->SetFaults(armed);
        // Only the fault with code 1 uses port 2. The others set the port back to 1, so the order
        // of the list does not matter.
        ProgramSettings::Instance().SerialPort = f.code == 1 ? 2 : 1;
        open(waitFor(f));
        w.NextButton()->click();
        expectResult(f.code);
        w.FinishButton()->click();
        EXPECT_FALSE(w.isVisible());
        // Lets the unit settle before the next round changes its faults.
        unit->WaitIdle(3000);
    }
}

TEST_P(IconWizard, NoValidIconDataEndsBeforeTheUnitIsContacted)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"a source naming a missing icon (four-zone) or a damaged one (eight-zone)",
         [this] {
             if (model == 48) {
                 // No icon has number 999, so the source points at nothing in the list.
                 iconSource(5, nullptr, 999);
             } else {
                 auto bitmap = std::make_shared<CBitmap>();
                 // Only 10 of the 36 pixel bytes are present, which makes the picture damaged.
                 bitmap->GetBmpFromData(sarvelIconFile(ByteArray(10, 0)));
                 iconSource(5, bitmap);
             }
         }},
        {"a model without keypad icons", [] { kvDownLoad::SetBaseUnitModelSource([] { return 12; }); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Shows that the case really leaves no icon data before the window is tried.
        ASSERT_EQ(kvDownLoad().PrepareIcons(), 0);
        open();
        // Started after open(), so the first panel is not in the list.
        auto seen = trace(w);
        w.NextButton()->click();
        expectResult(15);
        EXPECT_EQ(w.StatusText(3), "Keypad icons error.\r\nProject does not contain valid icon data.");
        // Straight from the downloading step to the result (the steps nest).
        std::sort(seen->begin(), seen->end());
        EXPECT_EQ(*seen, (std::vector<int>{2, 3}));
        w.FinishButton()->click();
    }
    // Checked after the loop, so it covers both cases: no handshake and not one byte from the PC.
    EXPECT_EQ(unit->Handshakes(), 0);
    EXPECT_TRUE(unit->FromPc().empty());
}

// A sender that fails without telling the window must not leave it on the
// downloading screen with every button off.
TEST_P(IconWizard, ASessionFailingSilentlyEndsWithTheGeneralCodeAndTheButtonsBack)
{
    open(Wait::UnitFallsSilent);
    // The window no longer hears of the memory error, so it ends with the general code 4 rather
    // than the 3 this fault gives when reported.
    QObject::disconnect(w.IconsPort(), &CDownloadIcons::Error, nullptr, nullptr);
    SimUnit::Faults f;
    f.memoryErrorChunk = 1;
    unit->SetFaults(f);
    w.NextButton()->click();
    expectResult(4);
}

TEST_P(IconWizard, CancelOnTheFirstPanelAsksFirst)
{
    open();
    // Queued ahead of the click, which asks the question and takes the answer before it returns.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    w.CancelButton()->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);
    EXPECT_EQ(buttons(w), "0110");
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w.CancelButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.IconsPort(), nullptr);
    EXPECT_EQ(unit->Handshakes(), 0);
}

// The generated names replace the bare index, so a failure shows which model it belongs to.
INSTANTIATE_TEST_SUITE_P(Models, IconWizard, ::testing::Values(48, 96),
                         [](const auto &info) { return info.param == 48 ? "FourZone" : "EightZone"; });

} // namespace
} // namespace wizardtest
