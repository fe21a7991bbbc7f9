// The warm and cold firmware upgrades through the transfer wizard window,
// against the simulated unit: the image dialog and the file box, the
// screens and buttons of every step, the check of the unit's model, each
// result code from an injected fault, and what the unit holds afterwards.
#include "WizardFixture.h"

#include <optional>

#include "tests/app/link/FirmwareFiles.h"

#include "app/link/CDownLoadFirmware.h"
#include "app/link/CLunetVersion.h"
#include "app/wizards/FLunetDownload.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace wizardtest {
namespace {

using firmwarefile::image;

class FirmwareWizard : public WizardTest {
protected:
    int unitModel() const override { return 48; }

    void SetUp() override
    {
        WizardTest::SetUp();
        if (HasFatalFailure())
            return;
        unit->SetVersionReport(report(unitModel()));
        firmware = homeDir() + "/Firmware/new.fdl";
        writeImages();
    }
    // Both models' images, each set its own bytes, and the chosen image.
    void writeImages()
    {
        for (const auto &[folder, prefix, seed] :
             {std::tuple{"Lunet", "lunet", 0}, std::tuple{"Sarvel", "Sarvel", 100}}) {
            const QString dir = homeDir() + "/Firmware/" + folder;
            const auto s = static_cast<std::uint8_t>(seed);
            write(dir + "/" + prefix + "updater.bin", image({{1, 0x1000, 50, 0}}, updaterData(s)));
            write(dir + "/" + prefix + "bootload.bin", image({{0, 0x0000, 30, 0}}, pattern(30, static_cast<std::uint8_t>(s + 7))));
            write(dir + "/" + prefix + "loader.bin", image({{0, 0x0100, 25, 0}}, pattern(25, static_cast<std::uint8_t>(s + 5))));
        }
        write(firmware, image({{2, 0x8000, 300, 0}}, firmwareData()));
    }
    void TearDown() override
    {
        ProgramSettings::Instance().SerialPort = 1;
        WizardTest::TearDown();
    }
    static Bytes report(std::int32_t m) { return {0, static_cast<std::uint8_t>(m), 5, 1, 0, 0}; }
    static Bytes updaterData(std::uint8_t seed) { return pattern(50, static_cast<std::uint8_t>(seed + 3)); }
    static Bytes firmwareData() { return pattern(300, 11); }
    static void write(const QString &path, const Bytes &b)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
    }
    // The window prepared for the mode and shown, its dialog answered with
    // the image (or cancelled), with the wait of the upgrade's link and that
    // of the model check before it: a check the unit answers keeps the
    // link's own wait (the cold way's short one included), since a one-second
    // cut can run out on a loaded machine with the answer on its way; none
    // leaves the window's own.
    void open(std::int32_t mode, bool choose = true, Wait wait = Wait::Program,
              std::optional<Wait> check = Wait::Program)
    {
        if (choose)
            dialogs.answerFile({firmware});
        w.PrepareForm(mode);
        if (check == Wait::Program && w.ModelPort())
            linkOf(w.ModelPort())->SetWaitTimeOut(linkOf(w.FirmwarePort())->WaitTimeOut());
        useWait(wait, linkOf(w.FirmwarePort()));
        if (check)
            useWait(*check, linkOf(w.ModelPort()));
        w.show();
        QCoreApplication::processEvents();
    }
    // The version queries the unit was asked.
    int queries() const
    {
        const Bytes pc = unit->FromPc();
        int n = 0;
        for (std::size_t i = 0; i + 2 < pc.size(); ++i)
            n += pc[i] == 0xFF && pc[i + 1] == 0xA5 && pc[i + 2] == 0x28;
        return n;
    }
    void expectResult(std::int32_t panel, const QString &text, const std::string &buttonStates)
    {
        EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), panel);
        EXPECT_EQ(frameShown(w), 3);
        EXPECT_EQ(w.StatusText(3), text);
        EXPECT_EQ(buttons(w), buttonStates);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(w.Busy());
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }
    QPushButton *browse() const { return w.findChild<QPushButton *>("btnBrowse"); }

    CMsgComm texts;
    FLunetDownload w;
    QString firmware;
};

TEST_F(FirmwareWizard, AWarmUpgradeSendsTheChosenImage)
{
    open(FLunetDownload::WarmFirmware);
    EXPECT_EQ(w.windowTitle(), "Warm Firmware Download");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const orvo::ui::FileDialogRequest &r = dialogs.fileRequests[0];
    EXPECT_EQ(r.mode, orvo::ui::FileDialogMode::Open);
    EXPECT_EQ(r.title, "Select Firmware Upgrade File");
    EXPECT_EQ(r.initialFolder, homeDir() + "/Firmware/Lunet");
    EXPECT_TRUE(r.filter.contains("Firmware Upgrade File (*.fdl) "));
    EXPECT_TRUE(r.filter.contains("*.fdl"));
    EXPECT_EQ(r.defaultSuffix, "fdl");
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_EQ(r.parent, &w);
    EXPECT_EQ(frameShown(w), 0);
    EXPECT_EQ(w.FileNameBox()->text(), firmware);
    EXPECT_EQ(w.FirmwareFile(), firmware);
    EXPECT_EQ(w.StatusText(0), texts.GetScreenMsg(0));
    EXPECT_EQ(buttons(w), "0110");
    EXPECT_TRUE(browse()->isEnabled());

    auto left = record(w);
    std::vector<std::string> bar;
    bool barOk = true;
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::ChunkSent, [&] {
        barOk = barOk && w.TransferBar()->value() <= w.TransferBar()->maximum() && frameShown(w) == 2 && w.Busy();
    });
    // After the window's own handler: the bar as the image begins.
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::SendingFirmware, [&](std::int32_t n) {
        bar.push_back(std::to_string(n) + ": " + std::to_string(w.TransferBar()->value()) + "/" +
                      std::to_string(w.TransferBar()->maximum()));
    });
    w.NextButton()->click();
    EXPECT_EQ(*left, (std::vector<std::string>{"1 0 0110 idle", "2 2 0000 busy"}));
    EXPECT_EQ(w.StatusText(2), "Please Wait . . . Downloading");
    expectResult(3, "Download completed successfully.", "0001");
    EXPECT_FALSE(browse()->isEnabled());
    EXPECT_TRUE(barOk);
    // Updater and image together, 350 bytes in 3 chunks; then the image's
    // 3 chunks from the start again.
    EXPECT_EQ(bar, std::vector<std::string>{"3: 1/2"});

    ASSERT_EQ(unit->Updater().size(), 1u);
    EXPECT_EQ(unit->Updater()[0].data, updaterData(0));
    ASSERT_EQ(unit->Firmware().size(), 1u);
    EXPECT_EQ(unit->Firmware()[0].header, (Bytes{2, 0x80, 0x00, 0x01, 0x2C, 1}));
    EXPECT_EQ(unit->Firmware()[0].data, firmwareData());
    // The unit was asked its model before anything went to it.
    const Bytes pc = unit->FromPc();
    EXPECT_EQ(Bytes(pc.begin(), pc.begin() + 3), (Bytes{0xFF, 0xA5, 0x28}));
    EXPECT_EQ(queries(), 1);

    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.FirmwarePort(), nullptr);
    EXPECT_EQ(w.ModelPort(), nullptr);
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
}

class EightZoneFirmware : public FirmwareWizard {
protected:
    int unitModel() const override { return 96; }
};

TEST_F(EightZoneFirmware, AColdUpgradeThroughTheBootState)
{
    open(FLunetDownload::ColdFirmware);
    EXPECT_EQ(w.windowTitle(), "Cold Firmware Download");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].initialFolder, homeDir() + "/Firmware/Sarvel");
    auto left = record(w);
    w.NextButton()->click();
    // The unit was asked, then the port left ready for the boot state.
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
    EXPECT_EQ(frameShown(w), 1);
    EXPECT_EQ(w.StatusText(1), texts.GetSarvelScreenMsg(1));
    EXPECT_TRUE(w.StatusText(1).contains("the front panel."));
    EXPECT_EQ(buttons(w), "1110");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.Busy());
    EXPECT_FALSE(browse()->isEnabled());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), "1200,N,8,1");
    EXPECT_TRUE(comm.RTSEnable());
    EXPECT_TRUE(comm.DTREnable());
    EXPECT_EQ(queries(), 1);

    std::vector<std::string> restarts;
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::SendingFirmwareLoader, [&](std::int32_t n) {
        restarts.push_back("loader " + std::to_string(n) + ": " + std::to_string(w.TransferBar()->maximum()));
    });
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::SendingFirmware, [&](std::int32_t n) {
        restarts.push_back("image " + std::to_string(n) + ": " + std::to_string(w.TransferBar()->maximum()));
    });
    // The user starts the unit with its reset switch held.
    unit->StartInBootMode();
    w.NextButton()->click();
    EXPECT_EQ(*left, (std::vector<std::string>{"1 0 0110 idle", "2 1 1110 idle", "3 2 0000 busy"}));
    expectResult(4, "Download completed successfully.\r\n\r\nCycle power on Orvo Unit unit\r\n for changes to take effect.",
                 "0001");
    EXPECT_EQ(restarts, (std::vector<std::string>{"loader 3: 2", "image 3: 2"}));
    EXPECT_EQ(unit->BootStrap(), pattern(30, 107));
    EXPECT_EQ(unit->Loader(), pattern(25, 105));
    ASSERT_EQ(unit->Firmware().size(), 1u);
    EXPECT_EQ(unit->Firmware()[0].data, firmwareData());
    EXPECT_FALSE(unit->InBootMode());
}

// Back from the boot-state step keeps the port prepared and the image
// fixed; Next prepares the port again without asking the unit again.
TEST_F(EightZoneFirmware, BackFromTheBootStateStep)
{
    open(FLunetDownload::ColdFirmware);
    w.NextButton()->click();
    ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
    w.BackButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);
    EXPECT_EQ(frameShown(w), 0);
    EXPECT_FALSE(browse()->isEnabled());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), "1200,N,8,1");
    w.NextButton()->click();
    ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
    EXPECT_EQ(queries(), 1);
    unit->StartInBootMode();
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 4);
    EXPECT_EQ(unit->Firmware().size(), 1u);
}

// The image and auxiliary set follow the open project's model; with none
// open the eight-zone set is taken.
TEST_F(FirmwareWizard, TheImagesFollowTheProjectsModel)
{
    struct Row {
        std::int32_t projectModel;
        const char *folder;
        std::uint8_t seed;
    };
    for (const Row &r : {Row{48, "Lunet", 0}, Row{96, "Sarvel", 100}, Row{0, "Sarvel", 100}}) {
        SCOPED_TRACE(r.projectModel);
        model = r.projectModel;
        unit->SetVersionReport(report(r.projectModel == 48 ? 48 : 96));
        dialogs.fileRequests.clear();
        open(FLunetDownload::WarmFirmware);
        ASSERT_EQ(dialogs.fileRequests.size(), 1u);
        EXPECT_EQ(dialogs.fileRequests[0].initialFolder, homeDir() + "/Firmware/" + r.folder);
        w.NextButton()->click();
        EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
        ASSERT_EQ(unit->Updater().size(), 1u);
        EXPECT_EQ(unit->Updater()[0].data, updaterData(r.seed));
        w.FinishButton()->click();
        unit->WaitIdle(3000);
    }
}

// What is shown is what is sent: the box takes no typing, a later choice
// replaces the first, a cancelled dialog changes nothing, and the cold
// preparation empties both.
TEST_F(FirmwareWizard, TheFileShownIsTheFileSent)
{
    const QString other = homeDir() + "/Firmware/other.fdl";
    write(other, image({{4, 0x9000, 140, 0}}, pattern(140, 77)));
    open(FLunetDownload::WarmFirmware, false);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(w.FileNameBox()->text().isEmpty());
    EXPECT_TRUE(w.FileNameBox()->isReadOnly());
    w.FileNameBox()->setFocus();
    for (QChar c : QStringLiteral("/tmp/typed.fdl")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w.FileNameBox(), &press);
    }
    EXPECT_TRUE(w.FileNameBox()->text().isEmpty());
    // Nothing chosen: Next stays on the first step.
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);

    dialogs.answerFile({firmware});
    browse()->click();
    dialogs.answerFile({other});
    browse()->click();
    dialogs.cancelFile();
    browse()->click();
    EXPECT_EQ(dialogs.fileRequests.size(), 4u);
    EXPECT_EQ(w.FileNameBox()->text(), other);
    w.NextButton()->click();
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
    ASSERT_EQ(unit->Firmware().size(), 1u);
    EXPECT_EQ(unit->Firmware()[0].data, pattern(140, 77));
    w.FinishButton()->click();

    // The same window again, cold: no image until one is chosen.
    w.PrepareForm(FLunetDownload::ColdFirmware);
    EXPECT_TRUE(w.FileNameBox()->text().isEmpty());
    EXPECT_TRUE(w.FirmwareFile().isEmpty());
    w.show();
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);
}

// An image of one chunk: the bar's range holds its value throughout.
TEST_F(FirmwareWizard, AnImageOfOneChunkKeepsTheBarInRange)
{
    write(firmware, image({{2, 0x8000, 100, 0}}, pattern(100, 9)));
    open(FLunetDownload::WarmFirmware);
    std::vector<std::pair<int, int>> seen;
    auto look = [&] { seen.emplace_back(w.TransferBar()->value(), w.TransferBar()->maximum()); };
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::ChunkSent, look);
    QObject::connect(w.FirmwarePort(), &CDownLoadFirmware::SendingFirmware, look);
    w.NextButton()->click();
    EXPECT_EQ(w.StatusText(3), "Download completed successfully.");
    ASSERT_EQ(seen.size(), 3u); // updater chunk, image start, image chunk
    for (const auto &[value, max] : seen) {
        EXPECT_GE(max, 1);
        EXPECT_LE(value, max);
    }
    EXPECT_EQ(w.TransferBar()->value(), w.TransferBar()->maximum());
}

// ---- Faults of the warm upgrade

class WarmFaults : public FirmwareWizard, public ::testing::WithParamInterface<Fault> {
protected:
    // The model check waits its wait out only when the unit is silent from
    // the start or ignores the version query.
    static Wait checkWait(const Fault &f)
    {
        SimUnit::Faults armed;
        f.arm(armed);
        return armed.silenceAfterBytes == 0 || armed.ignoreCommand == 0x28 ? Wait::UnitFallsSilent : Wait::Program;
    }
};

TEST_P(WarmFaults, EndOnTheResultStepWithTheCodesText)
{
    open(FLunetDownload::WarmFirmware, true, waitFor(GetParam()), checkWait(GetParam()));
    expectFaultEnds(w, GetParam(), 3);
    EXPECT_EQ(frameShown(w), 3);
    EXPECT_FALSE(comm.RTSEnable());
    EXPECT_TRUE(unit->Firmware().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WarmFaults,
    ::testing::Values(Fault{"PortWillNotOpen", [](auto &) {}, 1},
                      Fault{"SilentUnit", [](auto &f) { f.silenceAfterBytes = 0; }, 2},
                      Fault{"VersionQueryIgnored", [](auto &f) { f.ignoreCommand = 0x28; }, 14},
                      Fault{"VersionAnswerUnknown", [](auto &f) { f.queryAnswer = 0x33; }, 14},
                      Fault{"UnitOutOfMemory", [](auto &f) { f.memoryErrorChunk = 2; }, 3},
                      Fault{"UpdaterRefused", [](auto &f) { f.ignoreCommand = 0x2A; }, 4},
                      Fault{"HeaderByteNotEchoed", [](auto &f) { f.programHeaderNoEchoAt = 7 + 4; }, 4},
                      Fault{"NoAnswerToAChunk", [](auto &f) { f.noReplyChunk = 3; }, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// A damaged or missing file is told before the unit is contacted.
TEST_F(FirmwareWizard, FilesAreCheckedBeforeTheUnitIsAsked)
{
    struct Row {
        const char *name;
        bool cold;
        const char *file; // under the four-zone firmware folder, or the image
        Bytes contents;   // empty: the file is removed
        std::int32_t code;
    };
    const Bytes twoPrograms = image({{0, 0, 10, 0}, {0, 10, 10, 10}}, pattern(20));
    Bytes cut = image({{2, 0x8000, 300, 0}}, firmwareData());
    cut.resize(200);
    for (const Row &r : {Row{"no updater", false, "lunetupdater.bin", {}, 6},
                         Row{"updater of two programs", false, "lunetupdater.bin", twoPrograms, 6},
                         Row{"truncated image", false, nullptr, cut, 8},
                         Row{"no image", false, nullptr, {}, 8},
                         Row{"boot loader of two programs", true, "lunetbootload.bin", twoPrograms, 5},
                         Row{"no boot loader", true, "lunetbootload.bin", {}, 5},
                         Row{"no loader", true, "lunetloader.bin", {}, 7}}) {
        SCOPED_TRACE(r.name);
        writeImages();
        const QString path = r.file ? homeDir() + "/Firmware/Lunet/" + r.file : firmware;
        open(r.cold ? FLunetDownload::ColdFirmware : FLunetDownload::WarmFirmware);
        if (r.contents.empty())
            QFile::remove(path);
        else
            write(path, r.contents);
        const int before = unit->Handshakes();
        w.NextButton()->click();
        if (r.cold) {
            ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
            unit->StartInBootMode();
            w.NextButton()->click();
        }
        expectResult(r.cold ? 4 : 3, resultText(r.code), "0001");
        // The cold way asked the unit's model before its boot state.
        EXPECT_EQ(unit->Handshakes() - before, r.cold ? 1 : 0);
        EXPECT_TRUE(unit->Firmware().empty());
        EXPECT_TRUE(unit->BootStrap().empty());
        w.FinishButton()->click();
        unit->StartRunning();
        unit->WaitIdle(3000);
    }
}

// A unit of another model gets no firmware: the window names both models.
TEST_F(FirmwareWizard, AUnitOfAnotherModelIsRefused)
{
    struct Row {
        bool cold;
        Bytes reported;
        QString text;
    };
    for (const Row &r : {Row{false, report(96),
                             "Firmware download error.\r\nOrvo Unit is an eight-zone unit (Sarvel);\r\n"
                             "the firmware files are for\r\na four-zone unit (Lunet)."},
                         Row{true, report(0x31),
                             "Firmware download error.\r\nOrvo Unit is an unknown unit (model 31);\r\n"
                             "the firmware files are for\r\na four-zone unit (Lunet)."}}) {
        SCOPED_TRACE(r.cold);
        unit->SetVersionReport(r.reported);
        open(r.cold ? FLunetDownload::ColdFirmware : FLunetDownload::WarmFirmware);
        w.NextButton()->click();
        EXPECT_EQ(FLunetDownload::WrongModelText(r.reported[1], 48), r.text);
        // A cold upgrade stopped before its boot state leaves Cancel on.
        expectResult(r.cold ? 4 : 3, r.text, r.cold ? "0101" : "0001");
        EXPECT_TRUE(unit->Updater().empty());
        EXPECT_TRUE(unit->Firmware().empty());
        const Bytes pc = unit->FromPc();
        EXPECT_FALSE(pc.empty());
        EXPECT_EQ(std::count(pc.begin(), pc.end(), 0x2A), 0);
        w.FinishButton()->click();
        unit->WaitIdle(3000);
    }
}

// A unit that cannot say its model, one already in its boot state or one
// whose firmware ignores the query, still gets the cold upgrade after the
// window's own short wait: the boot-state step names the model the images
// are for.
TEST_F(EightZoneFirmware, AColdUpgradeOfAUnitThatDoesNotAnswer)
{
    struct Row {
        const char *name;
        std::function<void()> arm;
    };
    const Row rows[] = {
        {"already in its boot state", [&] { unit->StartInBootMode(); }},
        {"version query ignored", [&] { SimUnit::Faults f; f.ignoreCommand = 0x28; unit->SetFaults(f); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        open(FLunetDownload::ColdFirmware, true, Wait::Program, std::nullopt);
        r.arm();
        w.NextButton()->click();
        ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
        EXPECT_EQ(w.StatusText(1), texts.GetSarvelScreenMsg(1) + FLunetDownload::UnansweredModelText(96));
        EXPECT_TRUE(w.StatusText(1).endsWith("sent are for an eight-zone unit (Sarvel)."));
        EXPECT_EQ(buttons(w), "1110");
        EXPECT_EQ(comm.Settings(), "1200,N,8,1");
        // Back and Next again do not ask once more.
        w.BackButton()->click();
        w.NextButton()->click();
        ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
        EXPECT_LE(queries(), 1);
        unit->SetFaults({});
        unit->StartInBootMode();
        w.NextButton()->click();
        expectResult(4, "Download completed successfully.\r\n\r\nCycle power on Orvo Unit unit\r\n for changes to take effect.",
                     "0001");
        EXPECT_EQ(unit->BootStrap(), pattern(30, 107));
        ASSERT_EQ(unit->Firmware().size(), 1u);
        EXPECT_EQ(unit->Firmware()[0].data, firmwareData());
        w.FinishButton()->click();
        unit->StartRunning();
        unit->WaitIdle(3000);
    }
}

// ---- Faults of the cold upgrade

TEST_F(FirmwareWizard, ColdFaults)
{
    struct Row {
        const char *name;
        std::function<void()> arm; // before Next on the first step
        bool bootState;            // the step of the boot state is reached
        std::int32_t code;
        Wait wait;
        Wait check = Wait::Program; // the model check's
    };
    const Row rows[] = {
        // The port goes away between the model check and the boot state.
        {"port lost for the boot state",
         [&] {
             QObject::connect(w.ModelPort(), &CLunetVersion::RetrievedVersion, w.ModelPort(),
                              [] { ProgramSettings::Instance().SerialPort = 2; });
         },
         false, 1, Wait::Program},
        {"the bootstrap does not answer", [&] { SimUnit::Faults f; f.noBootCheckEcho = true; unit->SetFaults(f); }, true, 4,
         Wait::UnitFallsSilent},
        {"a loader byte echoed wrong", [&] { SimUnit::Faults f; f.loaderEchoWrongAt = 12; unit->SetFaults(f); }, true, 4,
         Wait::Program},
        {"out of memory for the image", [&] { SimUnit::Faults f; f.memoryErrorChunk = 1; unit->SetFaults(f); }, true, 3,
         Wait::UnitFallsSilent},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        open(FLunetDownload::ColdFirmware, true, r.wait, r.check);
        auto seen = trace(w);
        r.arm();
        w.NextButton()->click();
        if (r.bootState) {
            ASSERT_EQ(w.Wizard()->CurrentPanelNbr(), 2);
            unit->StartInBootMode();
            w.NextButton()->click();
        }
        expectResult(4, resultText(r.code), r.bootState ? "0001" : "0101");
        // A failure before the boot state never shows the downloading step.
        EXPECT_EQ(std::count(seen->begin(), seen->end(), 3), r.bootState ? 1 : 0);
        EXPECT_TRUE(unit->Firmware().empty());
        w.FinishButton()->click();
        EXPECT_FALSE(w.isVisible());
        ProgramSettings::Instance().SerialPort = 1;
        unit->SetFaults({});
        unit->StartRunning();
        unit->WaitIdle(3000);
    }
}

// Sessions that fail without telling the window end with the general code
// and the buttons back, never on a running or waiting step.
TEST_F(FirmwareWizard, SessionsFailingSilentlyEndWithTheGeneralCode)
{
    struct Row {
        const char *name;
        bool cold;
        std::function<void()> arm;
        std::int32_t panel;
        std::string buttons;
        Wait wait;
    };
    const Row rows[] = {
        {"warm, memory error", false, [&] { SimUnit::Faults f; f.memoryErrorChunk = 1; unit->SetFaults(f); }, 3, "0001",
         Wait::UnitFallsSilent},
        {"warm, missing updater", false,
         [&] { QFile::remove(homeDir() + "/Firmware/Lunet/lunetupdater.bin"); }, 3, "0001", Wait::Program},
        {"cold, no port for the boot state", true,
         [&] {
             QObject::connect(w.ModelPort(), &CLunetVersion::RetrievedVersion, w.ModelPort(),
                              [] { ProgramSettings::Instance().SerialPort = 2; });
         },
         4, "0101", Wait::Program},
        {"cold, bootstrap unanswered", true,
         [&] { SimUnit::Faults f; f.noBootCheckEcho = true; unit->SetFaults(f); }, 4, "0001", Wait::UnitFallsSilent},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        open(r.cold ? FLunetDownload::ColdFirmware : FLunetDownload::WarmFirmware, true, r.wait);
        QObject::disconnect(w.FirmwarePort(), &CDownLoadFirmware::Error, nullptr, nullptr);
        r.arm();
        w.NextButton()->click();
        if (r.cold && w.Wizard()->CurrentPanelNbr() == 2) {
            unit->StartInBootMode();
            w.NextButton()->click();
        }
        expectResult(r.panel, texts.ErrorDescription(4), r.buttons);
        w.FinishButton()->click();
        ProgramSettings::Instance().SerialPort = 1;
        unit->SetFaults({});
        unit->StartRunning();
        unit->WaitIdle(3000);
        writeImages();
    }
}

} // namespace
} // namespace wizardtest
