// IR learning through the transfer wizard window against the simulated
// unit: the panels a learn passes, the count-down, the check of the learned
// code and what the caller gets back, and the code of each failure.
#include "WizardFixture.h"

#include "app/link/CLearnIr.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/Cp1252.h"

#include <QCoreApplication>
#include <QThread>

#include <optional>

namespace wizardtest {
namespace {

// A one-part code whose header names `header` bytes, given as `text`
// bytes; its bit string runs through the code page's upper half.
Bytes irCode(std::size_t header, std::size_t text)
{
    Bytes b(text);
    for (std::size_t i = 0; i < text; ++i)
        b[i] = static_cast<std::uint8_t>(0x80 + i);
    b[0] = 0x42;
    b[1] = static_cast<std::uint8_t>(header - 13);
    b[2] = 0;
    b[11] = 0x8A;
    return b;
}

Bytes cat2(std::uint8_t status, const Bytes &code)
{
    Bytes b{status};
    b.insert(b.end(), code.begin(), code.end());
    return b;
}

QString text(const Bytes &b)
{
    return orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())));
}

class IrLearnWizard : public WizardTest {
protected:
    int unitModel() const override { return 48; }

    // Processes window messages until the condition holds (or ms passed).
    template <typename P>
    static bool waitUntil(P done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return true;
    }
    bool onResult() const { return w.Wizard() && w.Wizard()->CurrentPanelNbr() == 4 && !w.Busy(); }

    // The window prepared and shown; learning starts by itself.
    void open()
    {
        w.PrepareForm(FLunetDownload::LearnIr);
        w.show();
    }
    void expectResult(std::int32_t code)
    {
        expectEndedWith(w, code);
        EXPECT_FALSE(w.IrLearnTimer()->isActive());
    }

    // What one call of LearnIR gave: the code, the result text and buttons
    // and the count-down bar when its panel was first seen.
    struct Call {
        QString code;
        QString result;
        std::string buttons;
        int barAtStart = -1;
        bool closedByItself = false;
        qint64 closeMs = -1;
    };
    Call learnThroughTheWindow()
    {
        Call c;
        QElapsedTimer sinceResult;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!w.isVisible() || !w.Wizard())
                return;
            if (w.Wizard()->CurrentPanelNbr() == 3 && c.barAtStart < 0)
                c.barAtStart = w.IrBar()->value();
            if (!onResult())
                return;
            if (!sinceResult.isValid()) {
                sinceResult.start();
                c.result = w.StatusText(3);
                c.buttons = buttons(w);
            } else if (sinceResult.elapsed() > kOwnCloseMs) {
                w.FinishButton()->click(); // it stays: the user finishes
            }
        });
        watch.start();
        c.code = w.LearnIR();
        c.closeMs = sinceResult.isValid() ? sinceResult.elapsed() : -1;
        c.closedByItself = c.closeMs >= 0 && c.closeMs < kOwnCloseMs;
        return c;
    }

    // How long a window that closes by itself is given to do so before the
    // user finishes it: room for a loaded machine.
    static constexpr int kOwnCloseMs = 2500;

    CMsgComm texts;
    FLunetDownload w;
};

TEST_F(IrLearnWizard, ThePanelsOfAGoodLearn)
{
    const Bytes code = irCode(35, 35);
    unit->SetLearnReply(cat2(0, code));
    SimUnit::Faults f;
    f.learnMs = 400; // the remote's button takes its time
    unit->SetFaults(f);
    w.PrepareForm(FLunetDownload::LearnIr);
    EXPECT_EQ(w.windowTitle(), "Learning IR");
    EXPECT_EQ(frameShown(w), 6);
    EXPECT_EQ(w.StatusText(6), "1.  Make sure Tovrin is connected\r\nto the Orvo Unit.\r\n\r\n2.  Locate IR Learning Eye in "
                               "back of the unit.\r\n\r\n3.  Place remote control right in front of\r\nthe Learning "
                               "Eye.\r\n\r\n4.  Click Next to continue. Cancel to exit.");
    EXPECT_EQ(w.StatusText(8), "Establishing link with the Orvo Unit...");
    EXPECT_EQ(w.StatusText(7), "Press the remote control button.\r\nThis operation will time out in 10 seconds");
    EXPECT_FALSE(w.IrBar()->isVisible());
    EXPECT_EQ(w.IrBar()->minimum(), 1);
    EXPECT_EQ(w.IrBar()->maximum(), 15);
    w.IrLearnTimer()->setInterval(50);
    auto left = record(w);
    std::vector<std::pair<bool, int>> ticks; // bar shown, its value
    QObject::connect(w.IrLearnTimer(), &QTimer::timeout,
                     [&] { ticks.emplace_back(w.IrBar()->isVisible(), w.IrBar()->value()); });
    bool barHiddenWhenAnswered = false;
    QObject::connect(w.LearnIRPort(), &CLearnIr::LearnIRFinished,
                     [&] { barHiddenWhenAnswered = !w.IrBar()->isVisible() && !w.IrLearnTimer()->isActive(); });
    w.show();

    // No click: learning starts as the window comes up.
    ASSERT_TRUE(waitUntil([&] { return onResult(); }, 10000));
    EXPECT_EQ(*left, (std::vector<std::string>{"1 6 0110 idle", "2 8 0000 busy", "3 7 0000 busy"}));
    ASSERT_FALSE(ticks.empty());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_TRUE(ticks[i].first);
        EXPECT_EQ(ticks[i].second, static_cast<int>(i) + 2);
    }
    EXPECT_LT(ticks.back().second, 15);
    EXPECT_TRUE(barHiddenWhenAnswered);
    EXPECT_EQ(frameShown(w), 3);
    EXPECT_EQ(w.StatusText(3), "IR learned successfully.");
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(comm.PortOpen());

    // An accepted code closes the window by itself.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, 10000));
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_EQ(w.LearnIRPort(), nullptr);
    EXPECT_EQ(env.counting, (std::vector<bool>{false, true}));
}

// What the caller gets: the code as the unit learned it, cut only to the
// length its own header names; anything else is refused.
TEST_F(IrLearnWizard, TheLearnedCodeAsTheCallerGetsIt)
{
    Bytes oneByteKind(21, 0x55);
    oneByteKind[0] = 0x03;
    Bytes notInTheFormat = irCode(30, 30);
    notInTheFormat[0] = 0x44;
    struct Case {
        const char *name;
        Bytes reply;
        Bytes expected; // empty: refused with error 10
    };
    const Case cases[] = {
        {"as long as its header", cat2(0, irCode(35, 35)), irCode(35, 35)},
        {"longer than its header: cut to it", cat2(0, irCode(20, 24)), irCode(20, 20)},
        {"a one-byte kind is kept whole", cat2(0, oneByteKind), oneByteKind},
        {"the longest usable", cat2(0, irCode(100, 100)), irCode(100, 100)},
        {"four bytes", {0, 0x03, 1, 2, 3}, {}},
        {"101 bytes", cat2(0, irCode(100, 101)), {}},
        {"shorter than its header", cat2(0, irCode(30, 24)), {}},
        {"not in the format", cat2(0, notInTheFormat), {}},
        {"nothing after the status", {0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetLearnReply(c.reply);
        const Call call = learnThroughTheWindow();
        EXPECT_EQ(call.barAtStart, 1);
        EXPECT_EQ(call.buttons, "0001");
        if (c.expected.empty()) {
            EXPECT_TRUE(call.code.isEmpty());
            EXPECT_EQ(call.result, texts.ErrorDescription(10));
            EXPECT_FALSE(call.closedByItself);
        } else {
            EXPECT_EQ(call.code, text(c.expected));
            EXPECT_EQ(orvo::platform::toCp1252(call.code).size(), static_cast<qsizetype>(c.expected.size()));
            EXPECT_EQ(call.result, "IR learned successfully.");
            EXPECT_TRUE(call.closedByItself);
            EXPECT_GE(call.closeMs, 200);
        }
        EXPECT_FALSE(w.isVisible());
        unit->WaitIdle(3000);
    }
}

// A fault armed in the unit (its faults, its learn answer) or in the
// window, and the code it must end with.
struct LearnFault {
    const char *name;
    std::function<void(SimUnit::Faults &)> arm;
    std::optional<Bytes> reply;
    std::function<void(FLunetDownload &)> inWindow;
    std::int32_t code;
};
void PrintTo(const LearnFault &f, std::ostream *os) { *os << f.name; }

class IrLearnFaults : public IrLearnWizard, public ::testing::WithParamInterface<LearnFault> {};

TEST_P(IrLearnFaults, EndOnTheResultWithTheCodesTextAndNothingHandedBack)
{
    const LearnFault &f = GetParam();
    w.PrepareForm(FLunetDownload::LearnIr);
    SimUnit::Faults faults;
    if (f.arm)
        f.arm(faults);
    unit->SetFaults(faults);
    useWait(waitFor(faults), linkOf(w.LearnIRPort()));
    if (f.reply)
        unit->SetLearnReply(*f.reply);
    if (f.inWindow)
        f.inWindow(w);
    if (f.code == 1)
        ProgramSettings::Instance().SerialPort = 2;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return onResult(); }, 20000));
    expectResult(f.code);
    // Only Finish closes it.
    EXPECT_FALSE(waitUntil([&] { return !w.isVisible(); }, 600));
    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IrLearnFaults,
    ::testing::Values(LearnFault{"PortWillNotOpen", {}, {}, {}, 1},
                      LearnFault{"SilentUnit", [](auto &f) { f.silenceAfterBytes = 0; }, {}, {}, 2},
                      LearnFault{"UnitTimedOutWaitingForIr", {}, Bytes{1, 5, 6}, {}, 9},
                      LearnFault{"UnitFailedToLearn", {}, Bytes{7, 5, 6}, {}, 11},
                      LearnFault{"AnswerOtherThanLearned", [](auto &f) { f.queryAnswer = 0x62; }, {}, {}, 11},
                      LearnFault{"InvalidCode", {}, cat2(0, irCode(30, 24)), {}, 10},
                      // The count-down runs out while the unit still waits:
                      // the port is closed and the learn ends as a time-out.
                      LearnFault{"CountDownRunsOut", [](auto &f) { f.learnMs = 8000; }, {},
                                 [](FLunetDownload &w) { w.IrLearnTimer()->setInterval(40); }, 9},
                      // A learner that fails without telling the window.
                      LearnFault{"SessionFailingSilently", {}, Bytes{7},
                                 [](FLunetDownload &w) {
                                     QObject::disconnect(w.LearnIRPort(), &CLearnIr::Error, nullptr, nullptr);
                                 },
                                 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(IrLearnWizard, TheCountDownStopsAtItsEnd)
{
    SimUnit::Faults f;
    f.learnMs = 8000;
    unit->SetFaults(f);
    w.PrepareForm(FLunetDownload::LearnIr);
    w.IrLearnTimer()->setInterval(40);
    std::vector<int> values;
    QObject::connect(w.IrLearnTimer(), &QTimer::timeout, [&] { values.push_back(w.IrBar()->value()); });
    QElapsedTimer t;
    w.show();
    t.start();
    ASSERT_TRUE(waitUntil([&] { return onResult(); }, 10000));
    EXPECT_LT(t.elapsed(), 5000); // long before the unit would have answered
    ASSERT_GE(values.size(), 14u);
    EXPECT_EQ(values[12], 14);
    EXPECT_EQ(values[13], 15);
    EXPECT_EQ(values.back(), 15);
    EXPECT_EQ(w.StatusText(3), "Learn IR error.\r\nUnit timed out while waiting for IR.");
    EXPECT_FALSE(w.LearnIRPort()->StopIRLearn());
}

// The link's own wait for the unit (12 seconds) ends before the count-down
// (14 ticks of a second) does.
TEST_F(IrLearnWizard, AUnitThatNeverAnswersEndsBeforeTheCountDown)
{
    SimUnit::Faults f;
    f.learnMs = 15000;
    unit->SetFaults(f);
    open();
    ASSERT_TRUE(waitUntil([&] { return onResult(); }, 20000));
    expectResult(11);
    EXPECT_LT(w.IrBar()->value(), 15);
}

} // namespace
} // namespace wizardtest
