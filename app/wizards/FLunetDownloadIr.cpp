// IR learning: the unit's learning eye records a remote's button, the
// window counts the time down, checks the code against the IR code format
// and hands it to the palette editor that asked.
#include "app/foundation/modVarnet.h"
#include "app/link/CDownloadIcons.h"
#include "app/link/CLearnIr.h"
#include "app/link/LinkContext.h"
#include "app/wizards/FLunetDownload.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {
constexpr std::int32_t kResultLabel = 3;
constexpr std::int32_t kCountDownLabel = 7;
constexpr std::int32_t kCountDownMin = 1;
constexpr std::int32_t kCountDownMax = 15;
// Time for the window to paint the link step before the port is opened.
constexpr std::int64_t kPaintMs = 500;
// An accepted code closes the window after this pause.
constexpr int kCloseMs = 300;
constexpr std::int32_t kInvalidLearnedIR = 10;
constexpr std::int32_t kLongestCode = 100;
constexpr std::int32_t kSarvelModel = 96;
} // namespace

QString FLunetDownload::LearnIR()
{
    QString code;
    m_Trap("LearnIR", [&] {
        ShowForm(LearnIr);
        code = m_LearnedIR;
        m_LearnedIR.clear();
    });
    return code;
}

void FLunetDownload::m_PrepareForIrLearn()
{
    orvo::trapped("FLunetDownLoad", "m_PrepareForIrLearn", [&] {
        setWindowTitle(QStringLiteral("Learning IR"));
        for (std::int32_t f : {6, 8, 7, 3})
            m_Wiz->AddPanel(Frame(f));
        m_LearnedIR.clear();
        ProgBarIr->setRange(kCountDownMin, kCountDownMax);
        ProgBarIr->setValue(kCountDownMin);
        ProgBarIr->setVisible(false);
        tmrIrLearn.stop();
        connect(&tmrIrLearn, &QTimer::timeout, this, &FLunetDownload::tmrIrLearn_Timer, Qt::UniqueConnection);
        m_LearnIRPort = std::make_unique<CLearnIr>();
        connect(m_LearnIRPort.get(), &CLearnIr::Error, this, [this](std::int32_t c) { m_LearnIRPort_Error(c); });
        connect(m_LearnIRPort.get(), &CLearnIr::LearnIRStarted, this, [this] { m_LearnIRPort_LearnIrStarted(); });
        connect(m_LearnIRPort.get(), &CLearnIr::LearnIRFinished, this, [this] { m_LearnIRPort_LearnIRFinished(); });
    });
}

// The instructions of step 1 are not waited on: learning starts as the
// window comes up. The jump waits for the event loop so that the window is
// on the screen while the unit learns.
void FLunetDownload::m_StartIrLearnOnShow()
{
    QTimer::singleShot(0, this, [this] {
        m_Trap("Form_Resize", [&] {
            if (m_WizardMode == LearnIr && m_Wiz && m_Wiz->CurrentPanelNbr() <= 1 && isVisible())
                m_Wiz->GotoStep(2);
        });
    });
}

void FLunetDownload::m_NextIrLearnPanel(std::int32_t panel)
{
    m_Trap("m_NextIrLearnPanel", [&] {
        switch (panel) {
        case 2:
            m_ButtonsOff();
            m_SetBusy(true);
            m_LearnIR();
            break;
        case 3:
            m_ButtonsOff();
            tmrIrLearn.start();
            ProgBarIr->setVisible(true);
            break;
        case 4:
            btnBack->setEnabled(false);
            tmrIrLearn.stop();
            m_SetBusy(false);
            if (!m_LearnedIR.isEmpty()) {
                tmrUnload.setInterval(kCloseMs);
                tmrUnload.start();
            }
            break;
        default: break;
        }
    });
}

void FLunetDownload::m_LearnIR()
{
    m_Trap("m_LearnIR", [&] {
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() <= kPaintMs) {
            LinkContext::YieldToMessages();
            QThread::msleep(5);
        }
        if (!m_LearnIRPort->EstablishLink())
            return;
        if (!m_LearnIRPort->LearnIR())
            return;
        m_IrVerify();
    });
}

void FLunetDownload::m_IrVerify()
{
    m_Trap("m_IrVerify", [&] {
        m_LearnedIR = m_LearnIRPort->LearnedIR();
        // Far more than any code: it only keeps the count in range.
        const auto length = static_cast<std::int32_t>(std::min<qsizetype>(m_LearnedIR.size(), 1 << 16));
        if (!modVarnet::IsValidCodeLength(length)) {
            m_RejectLearnedIR();
            return;
        }
        std::int32_t n = modVarnet::VerifyPenhalloFormat(m_LearnedIR);
        // The one-byte kinds answer 1 for "valid": that is no length to cut
        // the code to.
        if (n == 1)
            n = length;
        if (n > 0 && n != length) {
            if (length > n)
                m_LearnedIR.truncate(n);
            else
                n = 0;
        }
        if (n < 1 || n > kLongestCode) {
            m_RejectLearnedIR();
            return;
        }
        m_PrepareSuccessFrame(kResultLabel);
        m_GotoIrResult();
    });
}

void FLunetDownload::m_RejectLearnedIR()
{
    m_PrepareErrorFrame(kInvalidLearnedIR, kResultLabel);
    m_LearnedIR.clear();
    m_GotoIrResult();
}

void FLunetDownload::m_GotoIrResult()
{
    if (m_Wiz && m_Wiz->CurrentPanelNbr() != m_Wiz->PanelCount())
        m_Wiz->GotoStep(m_Wiz->PanelCount());
}

void FLunetDownload::m_LearnIRPort_LearnIrStarted()
{
    m_Trap("m_LearnIRPort_LearnIrStarted", [&] { m_Wiz->GotoStep(3); });
}

void FLunetDownload::m_LearnIRPort_LearnIRFinished()
{
    m_Trap("m_LearnIRPort_LearnIRFinished", [&] {
        StatusLabel(kCountDownLabel)->setText(LinkContext::CurrentBaseModel() == kSarvelModel
                                                  ? m_CommMsgs.GetSarvelScreenMsg(kCountDownLabel)
                                                  : m_CommMsgs.GetScreenMsg(kCountDownLabel));
        m_CenterLabel(kCountDownLabel);
        tmrIrLearn.stop();
        ProgBarIr->setVisible(false);
    });
}

void FLunetDownload::m_LearnIRPort_Error(std::int32_t code)
{
    m_Trap("m_LearnIRPort_Error", [&] {
        m_PrepareErrorFrame(code, kResultLabel);
        m_GotoIrResult();
    });
}

// A unit that keeps the exchange open past the count-down is stopped: the
// closed port ends the learner's wait, and it reports the time-out.
void FLunetDownload::tmrIrLearn_Timer()
{
    try {
        if (ProgBarIr->value() < ProgBarIr->maximum())
            ProgBarIr->setValue(ProgBarIr->value() + 1);
        if (ProgBarIr->value() < ProgBarIr->maximum())
            return;
        m_PrepareErrorFrame(learnresult::TimedOut, kResultLabel);
        if (m_LearnIRPort)
            m_LearnIRPort->SetStopIRLearn(true);
    } catch (...) {
    }
}

void FLunetDownload::m_ReleaseIrAndIcons()
{
    m_LearnIRPort.reset();
    m_IconsPort.reset();
    tmrIrLearn.stop();
    ProgBarIr->setVisible(false);
}
