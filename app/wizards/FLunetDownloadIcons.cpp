// The keypad icon download: the icons of the open project, built for the
// model of the open editor, go to the unit without the memory tables.
#include "app/compiler/kvDownLoad.h"
#include "app/link/CDownloadIcons.h"
#include "app/wizards/FLunetDownload.h"

namespace {
constexpr std::int32_t kIconBytes = 512; // two blocks of 256, each closed by its CRC
constexpr std::int32_t kChunkBytes = 128;
constexpr std::int32_t kNoIconData = 15;
} // namespace

void FLunetDownload::m_PrepareforIcon()
{
    m_Trap("m_PrepareforIcon", [&] {
        setWindowTitle(QStringLiteral("KeyPad Icons Download"));
        for (std::int32_t f : {4, 2, 3})
            m_Wiz->AddPanel(Frame(f));
        m_IconsPort = std::make_unique<CDownloadIcons>();
        connect(m_IconsPort.get(), &CDownloadIcons::ChunkSent, this, [this] { m_IconsPort_ChunkSent(); });
        connect(m_IconsPort.get(), &CDownloadIcons::Error, this, [this](std::int32_t c) { m_IconsPort_Error(c); });
    });
}

void FLunetDownload::m_NextIconPanel(std::int32_t panel)
{
    m_Trap("m_NextIconPanel", [&] {
        if (panel == 2) {
            m_ButtonsOff();
            m_SetBusy(true);
            m_Repaint();
            m_DownLoadIcons();
        } else if (panel == 3) {
            m_ButtonsOff();
            m_SetBusy(false);
        }
    });
}

void FLunetDownload::m_DownLoadIcons()
{
    m_Trap("m_DownLoadIcons", [&] {
        orvo::compiler::kvDownLoad compiler;
        const std::int32_t bytes = compiler.PrepareIcons();
        // Anything but both whole blocks would put wrong pictures on the
        // keypads: nothing is sent.
        if (bytes != kIconBytes) {
            m_EndOnFailure(kNoIconData);
            return;
        }
        m_IconsPort->SetKeyPadBtmIcons(compiler.BottomIconData());
        m_IconsPort->SetKeyPadTopIcons(compiler.TopIconData());
        m_InitProgressBar(m_GetChunkCount(bytes, kChunkBytes));
        if (m_IconsPort->StartIconDownLoad()) {
            m_PrepareSuccessFrame(3);
            m_Wiz->GotoStep(3);
        }
    });
}

void FLunetDownload::m_IconsPort_ChunkSent() { m_IncreaseProgressBar(); }

void FLunetDownload::m_IconsPort_Error(std::int32_t code)
{
    m_Trap("m_IconsPort_Error", [&] { m_EndOnFailure(code); });
}
