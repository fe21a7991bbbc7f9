#pragma once
// A wizard test: the simulated base unit on the main window's serial port
// (as the link tests have it), a project file of the unit's model made
// through the store and read into the model, and helpers that drive a
// window through its panels.
#include "tests/app/link/LinkFixture.h"

#include "tests/app/compiler/CompilerFixture.h"

#include "app/compiler/CLunetMemCalc.h"
#include "app/foundation/SerialComm.h"
#include "app/link/LinkContext.h"
#include "app/compiler/kvDownLoad.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"
#include "app/store/CCleanUp.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "app/wizards/TransferWizardWindow.h"
#include "app/wizards/WizardEnvironment.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wizardtest {

using namespace orvo::model;

// What the shell would do, on the project database itself, with a record
// of the calls.
class Environment : public IWizardEnvironment {
public:
    bool IsFileOpen() override { return MDBase::IsFileOpen(); }
    void CloseCurrentProject() override
    {
        ++closes;
        MDBase::CloseDB();
        if (onClose)
            onClose();
    }
    bool OpenProject(const QString &path) override
    {
        opened.push_back(path);
        return MDBase::OpenProject(path) == 0 && Project().ReadData() == 0;
    }
    void SetCalculateProjectSize(bool on) override { counting.push_back(on); }

    int closes = 0;
    std::function<void()> onClose;
    std::vector<QString> opened;
    std::vector<bool> counting;
};

// A fault armed in the unit and the result code it must end with.
struct Fault {
    const char *name;
    std::function<void(SimUnit::Faults &)> arm;
    std::int32_t code;
};
inline void PrintTo(const Fault &f, std::ostream *os) { *os << f.name; }
// The wait that fits the fault: a port that will not open waits for nothing.
inline Wait waitFor(const Fault &f)
{
    SimUnit::Faults armed;
    f.arm(armed);
    return f.code == 1 ? Wait::Program : ::waitFor(armed);
}
// The faults every table transfer must end on (a port that will not open, a
// silent unit, both wrong CRC answers) around those of one model's flow.
inline std::vector<Fault> transferFaults(const std::vector<Fault> &own)
{
    std::vector<Fault> all{Fault{"PortWillNotOpen", [](auto &) {}, 1},
                           Fault{"SilentUnit", [](auto &f) { f.silenceAfterBytes = 0; }, 2}};
    all.insert(all.end(), own.begin(), own.end());
    all.push_back(Fault{"CommandCrcDiffers", [](auto &f) { f.wrongCrcReply = true; }, 13});
    all.push_back(Fault{"CrcAnswerOfThreeBytes", [](auto &f) { f.crcReplyLength = 3; }, 13});
    return all;
}

class WizardTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        if (HasFatalFailure())
            return;
        model = unitModel();
        ::setenv("ORVO_COM_REGISTRY", home.file("com-registry").c_str(), 1);
        const std::filesystem::path engine = std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so";
        ASSERT_EQ(orvo::com::registerServer(engine), orvo::com::S_OK);
        InstallProjectData();
        orvo::compiler::CLunetMemCalc::Install();
        ASSERT_TRUE(MProjectFile::InitializeFileObjects());
        QDir().mkpath(homeDir() + "/Projects");
        projectPath = homeDir() + "/Projects/House.pjd";
        ASSERT_EQ(MDBase::CreateProject(projectPath, model), 0);
        ASSERT_EQ(Project().ReadData(), 0);
        // The system settings of both units, as the settings windows keep them.
        for (std::int32_t r = 1; r <= 2; ++r) {
            auto rec = Project().SystemDataList().SystemData(r);
            ASSERT_TRUE(rec);
            rec->Clear();
            rec->AddBytes(pattern(96, static_cast<std::uint8_t>(40 * r)));
            ASSERT_GT(Project().SystemDataList().Save(r), 0);
        }
        orvo::compiler::kvDownLoad::SetBaseUnitModelSource([this] { return model; });
        WizardEnvironment::SetEnvironment(&env);
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << logText().toStdString();
        WizardEnvironment::SetEnvironment(nullptr);
        WizardEnvironment::SetSarvelXferTablesFactory({});
        orvo::compiler::kvDownLoad::SetBaseUnitModelSource({});
        MDBase::CloseDB();
        MDBase::SetCalculateProjectSize(false);
        MProjectFile::FreeFileObjects();
        MProjectFile::SetProjectDataFactory({});
        MProjectFile::SetMemCalcFactories({}, {});
        CCleanUp::SetProcedure({});
        orvo::com::ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
        ::unsetenv("ORVO_COM_REGISTRY");
        LinkTest::TearDown();
    }

    // Key k of zone z on the page of a source, with an IR command (and its
    // toggle code) in its first tier.
    void irKey(std::int32_t z, std::int32_t k, ByteArray code, ByteArray toggle = {}, std::int32_t source = 1)
    {
        auto zn = Project().ZoneObj(z) ? Project().ZoneObj(z) : Project().CreateZone(z);
        auto kp = zn->Keypad(1) ? zn->Keypad(1) : zn->CreateKeypad(1);
        auto pg = kp->Page(source) ? kp->Page(source) : kp->CreatePage(source);
        auto g = pg->GTL(k) ? pg->GTL(k) : pg->CreateGTL(k);
        auto m = g->Tier1Macro() ? g->Tier1Macro() : g->CreateTier1Macro();
        auto c = std::make_shared<KvCommand>();
        ASSERT_TRUE(c->CreateLunetCommand(compilertest::irRecord(code, toggle)));
        m->AddCommand(c, 0);
    }

    // Back, Cancel, Next, Finish: 1 where the button would take a click
    // once the window is enabled.
    static std::string buttons(const TransferWizardWindow &w)
    {
        std::string s;
        for (QPushButton *b : {w.BackButton(), w.CancelButton(), w.NextButton(), w.FinishButton()})
            s += b->isEnabledTo(const_cast<TransferWizardWindow *>(&w)) ? '1' : '0';
        return s;
    }
    // The frame shown now.
    static int frameShown(const TransferWizardWindow &w)
    {
        QWidget *p = w.Wizard() ? w.Wizard()->Panel(w.Wizard()->CurrentPanelNbr()) : nullptr;
        for (int n = 0; n <= 12; ++n)
            if (w.Frame(n) && w.Frame(n) == p)
                return n;
        return -1;
    }
    // Each panel the flow leaves forward, as it leaves it: "panel frame
    // buttons busy|idle" (the running panels are only seen this way, since
    // the whole flow runs inside one click).
    static std::shared_ptr<std::vector<std::string>> record(TransferWizardWindow &w)
    {
        auto seen = std::make_shared<std::vector<std::string>>();
        QObject::connect(w.Wizard(), &CWizardEn::BeforeNext, [seen, &w](std::int32_t &, bool &) {
            seen->push_back(std::to_string(w.Wizard()->CurrentPanelNbr()) + " " + std::to_string(frameShown(w)) + " " +
                            buttons(w) + (w.Busy() ? " busy" : " idle"));
        });
        return seen;
    }
    // The panels the flow passed through, in any order.
    static std::shared_ptr<std::vector<int>> trace(TransferWizardWindow &w)
    {
        auto seen = std::make_shared<std::vector<int>>();
        QObject::connect(w.Wizard(), &CWizardEn::AfterNext, [seen](std::int32_t &n) { seen->push_back(n); });
        return seen;
    }

    // The text a flow ends with for a result code; a port that would not
    // open is named with its device.
    static QString resultText(std::int32_t code)
    {
        const QString text = CMsgComm().ErrorDescription(code);
        return code == 1 ? text + QStringLiteral("\r\n\r\n") +
                               orvo::SerialComm::OpenFailure(LinkContext::SerialPortSetting())
                         : text;
    }

    // Arms the fault in the unit (code 1: the port setting names a port
    // that will not open) and presses Next: the flow must end on its result
    // step with the code's text, only Finish left and the port closed.
    void expectFaultEnds(TransferWizardWindow &w, const Fault &f, std::int32_t resultPanel)
    {
        SimUnit::Faults faults;
        f.arm(faults);
        unit->SetFaults(faults);
        if (f.code == 1)
            ProgramSettings::Instance().SerialPort = 2;
        w.NextButton()->click();
        EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), resultPanel);
        EXPECT_EQ(w.StatusText(3), resultText(f.code));
        expectOnlyFinish(w);
    }

    // The flow ended on its result panel with the text of the code: only
    // Finish left, the window enabled and the port closed.
    void expectEndedWith(const TransferWizardWindow &w, std::int32_t code)
    {
        EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), w.Wizard()->PanelCount());
        EXPECT_EQ(frameShown(w), 3);
        EXPECT_EQ(w.StatusText(3), resultText(code));
        expectOnlyFinish(w);
    }

    void expectOnlyFinish(const TransferWizardWindow &w)
    {
        EXPECT_EQ(buttons(w), "0001");
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(w.Busy());
        EXPECT_FALSE(comm.PortOpen());
    }

    Environment env;
    QString projectPath;
};

} // namespace wizardtest

#include "PrintQString.h"
