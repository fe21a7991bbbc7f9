// Both eight-zone editors as the shell's base-unit editor for the unit
// itself: the memory count of the project, and the transfer wizards their
// transfer commands open, modal, with what the wizard ends on when the unit
// cannot be reached.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

#include <QApplication>
#include <QTimer>

#include "app/compiler/CLunetMemCalc.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modVarnet.h"
#include "app/link/CMsgComm.h"
#include "app/store/MemCalcAccess.h"
#include "app/wizards/CWizardEn.h"
#include "app/wizards/FLunetDownload.h"
#include "app/wizards/FSarvelDownload.h"

namespace {

using namespace sarveltest;

// What the user met in the modal wizard.
struct Met {
    bool opened = false;
    QString kind, title;
    std::int32_t mode = -1;
    bool memoryCounted = true;
    QString result; // the result step's text after Next, when pressed
};

template <typename Window>
class Transfers : public Window {
protected:
    void SetUp() override
    {
        // The compiler's memory calculators, made with the project's objects.
        orvo::compiler::CLunetMemCalc::Install();
        Window::SetUp();
        if (this->HasFatalFailure())
            return;
        // Port 1 is a device that is not there: the unit cannot be reached.
        ProgramSettings::Instance().SerialPort = 1;
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), this->path("no-tty"));
    }
    void TearDown() override
    {
        Window::TearDown();
        MProjectFile::SetMemCalcFactories({}, {});
    }

    // Runs the command, which opens a modal wizard; while it is open the
    // user looks at it, presses Next when asked, and closes it.
    template <typename Command>
    Met whileWizardOpen(Command command, bool pressNext = false)
    {
        Met met;
        QTimer look;
        look.setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *wizard = qobject_cast<TransferWizardWindow *>(modal)) {
                met.opened = true;
                met.kind = wizard->objectName();
                met.title = wizard->windowTitle();
                met.mode = wizard->WizardMode();
                met.memoryCounted = this->env().LunetPrjObj().CalculateProjectSize();
                if (pressNext) {
                    wizard->NextButton()->click();
                    if (wizard->Wizard() && wizard->Wizard()->CurrentPanelNbr() == wizard->Wizard()->PanelCount())
                        met.result = wizard->StatusText(3);
                }
            }
            if (modal)
                modal->close();
        });
        look.start(0);
        command();
        return met;
    }
};

using Windows = ::testing::Types<AdvWindowTest, BasicWindowTest>;
TYPED_TEST_SUITE(Transfers, Windows);

TYPED_TEST(Transfers, TheMemoryCountFollowsTheProjectsCommands)
{
    // As the memory timer runs the count: the size count on, the delay
    // that the loading and every edit arm over.
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(false);
    const std::int32_t before = this->window->GetMemoryCount();
    EXPECT_GT(before, 0);
    this->releaseKey(12);
    this->place(QStringLiteral("One"), 101);
    this->place(QStringLiteral("Two"), 102);
    MProjectFile::EnableTimer(false);
    EXPECT_GT(this->window->GetMemoryCount(), before);
    EXPECT_FALSE(this->log().contains(QStringLiteral("GetMemoryCount")));
}

// A calculator that cannot count.
class BrokenCalc : public ISarvelMemCalc {
public:
    std::int32_t CountMemory() override { orvo::raise(orvo::err::InvalidCall, QStringLiteral("No count")); }
};

TYPED_TEST(Transfers, AFailedMemoryCountIsZeroAndLogged)
{
    this->closeWindow();
    MProjectFile::SetMemCalcFactories({}, [] { return std::make_unique<BrokenCalc>(); });
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
    this->openWindow();
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(false);
    EXPECT_EQ(this->window->GetMemoryCount(), 0);
    EXPECT_TRUE(this->log().contains(QStringLiteral("OrvoTovrin.%1.IBaseUnit_GetMemoryCount").arg(this->window->objectName())))
        << this->log().toStdString();
    EXPECT_TRUE(this->log().contains(QStringLiteral("No count")));
}

TYPED_TEST(Transfers, IconTransferOpensTheKeypadIconWizard)
{
    const Met met = this->whileWizardOpen([this] { this->window->IconXfer(); });
    EXPECT_TRUE(met.opened);
    EXPECT_EQ(met.kind, QStringLiteral("FLunetDownload"));
    EXPECT_EQ(met.mode, 4);
    EXPECT_EQ(met.title, QStringLiteral("KeyPad Icons Download"));
}

TYPED_TEST(Transfers, AnIconTransferThatCannotReachTheUnitLeavesTheWindowAsItWas)
{
    const Met met = this->whileWizardOpen([this] { this->window->IconXfer(); }, true);
    EXPECT_TRUE(met.result.startsWith(CMsgComm().ErrorDescription(1))) << met.result.toStdString();
    EXPECT_TRUE(this->env().IsFileOpen());
    EXPECT_EQ(this->env().CurrentBaseUnit(), static_cast<IBaseUnit *>(this->window));
    EXPECT_FALSE(this->log().contains(QStringLiteral("IBaseUnit_IconXfer")));
}

TYPED_TEST(Transfers, ATableTransferThatCannotReachTheUnitKeepsTheProjectEditable)
{
    const Met met = this->whileWizardOpen([this] { this->window->BaseUnitXfer(); }, true);
    EXPECT_EQ(met.kind, QStringLiteral("FSarvelDownload"));
    EXPECT_TRUE(met.result.startsWith(CMsgComm().ErrorDescription(1))) << met.result.toStdString();
    EXPECT_TRUE(this->env().IsFileOpen());
    EXPECT_EQ(this->env().CurrentBaseUnit(), static_cast<IBaseUnit *>(this->window));
    EXPECT_FALSE(this->log().contains(QStringLiteral("IBaseUnit_BaseUnitXfer")));
    // The transfer closed and reopened the project file on its way.
    this->releaseKey(12);
    this->place(QStringLiteral("After"), 103);
    EXPECT_EQ(this->treeTexts().filter(QStringLiteral("After")).size(), 1);
    this->reopenFile();
    EXPECT_TRUE(this->userNames(this->keyMacro(1, 1, 12)).contains(QStringLiteral("After")));
}

using BasicTransfers = Transfers<BasicWindowTest>;

TEST_F(BasicTransfers, TheTableTransferIsTheEightZoneWizardForTablesAlone)
{
    const Met met = whileWizardOpen([this] { window->BaseUnitXfer(); });
    EXPECT_TRUE(met.opened);
    EXPECT_EQ(met.kind, QStringLiteral("FSarvelDownload"));
    EXPECT_EQ(met.mode, FSarvelDownload::MacroTables);
    EXPECT_EQ(met.title, QStringLiteral("Base Unit Transfer"));
}

using AdvTransfers = Transfers<AdvWindowTest>;

TEST_F(AdvTransfers, TheTableTransferFollowsTheExpansionWithTheMemoryCountHeldOff)
{
    const struct {
        bool expanded;
        std::int32_t mode;
    } cases[] = {{false, FSarvelDownload::MacroTables}, {true, FSarvelDownload::ExpandedMacros}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expanded);
        env().SetExpandedSystem(c.expanded);
        const Met met = whileWizardOpen([this] { window->BaseUnitXfer(); });
        EXPECT_EQ(met.kind, QStringLiteral("FSarvelDownload"));
        EXPECT_EQ(met.mode, c.mode);
        EXPECT_FALSE(met.memoryCounted);
        EXPECT_TRUE(env().LunetPrjObj().CalculateProjectSize());
    }
}

} // namespace
