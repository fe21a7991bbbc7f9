/*
 * Takes firmware from files on disk into the unit in two stages: a read call loads the files into
 * members and keeps a refusal code, and the matching start call sends them only if that code is
 * Ok. The warm start opens the port itself, while the cold start needs an earlier successful
 * InitiateBooterHandshake and the port still open. Both starts end in m_DownLoadFirmWare. The
 * steps run inside m_Run, which turns a bad code or a trapped error into one Error signal and a
 * closed port.
 */
#include "app/link/CDownLoadFirmware.h"

#include "app/foundation/MErrorHandler.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

using namespace linkresult;
using namespace firmwareresult;

namespace {
constexpr const char *kModule = "CDownLoadFirmware";
constexpr std::uint8_t kUpdater = 0x2A; // "*"
constexpr std::uint8_t kFirmware = 0x23; // "#"

// Rounds up so that a part chunk counts as one: 25 bytes in chunks of 10 give 2 + 1 = 3, and 0
// bytes give 0. The chunk size must not be zero.
std::int32_t chunksOf(std::int32_t bytes, std::int32_t chunk) { return bytes / chunk + (bytes % chunk ? 1 : 0); }
} // namespace

CDownLoadFirmware::CDownLoadFirmware(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    connect(&m_Port, &CLunetProtocol::ChunkSent, this, &CDownLoadFirmware::ChunkSent);
}

CDownLoadFirmware::~CDownLoadFirmware() = default;

// Hands back the caller's own code on failure, so the result tells which file was at fault. With
// oneProgram set, a readable file holding more than one program is refused too, but without a log
// entry.
std::int32_t CDownLoadFirmware::m_Read(CBinFile &file, const QString &path, std::int32_t code, bool oneProgram)
{
    if (!file.ReadBinFile(path)) {
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("ReadBinFiles"), code,
                                path + QStringLiteral(": ") +
                                    (file.LastError().isEmpty() ? QStringLiteral("file not found") : file.LastError()),
                                0);
        return code;
    }
    if (oneProgram && file.ProgramCount() > 1)
        return code;
    return Ok;
}

std::int32_t CDownLoadFirmware::ReadWarmBinFiles(const QString &firmware, const QString &updater)
{
    std::int32_t code = m_Read(m_updater, updater, UpdaterFile, true);
    if (code == Ok)
        code = m_Read(m_firmware, firmware, FirmwareFile, false);
    // Kept for StartWarmFirmWareDownload, which refuses with the same code until a later read
    // succeeds. The first bad file decides it, since the firmware is not read after a bad updater.
    m_warmRefusal = code;
    if (code != Ok) {
        emit Error(code);
        return 0;
    }
    return m_firmware.TotalDataSize() + m_updater.TotalDataSize();
}

std::int32_t CDownLoadFirmware::ReadColdBinFiles(const QString &firmware, const QString &loader, const QString &bootstrap)
{
    std::int32_t code = m_Read(m_bootstrap, bootstrap, BootstrapFile, true);
    if (code == Ok)
        code = m_Read(m_loader, loader, LoaderFile, false);
    if (code == Ok)
        code = m_Read(m_firmware, firmware, FirmwareFile, false);
    m_coldRefusal = code;
    if (code != Ok) {
        // The booter handshake may have left the port open with RTS on.
        LinkSession::Close(m_Port);
        emit Error(code);
        return 0;
    }
    return m_firmware.TotalDataSize() + m_loader.TotalDataSize() + m_bootstrap.TotalDataSize();
}

bool CDownLoadFirmware::m_Run(const char *procedure, const std::function<std::int32_t()> &steps)
{
    // An error thrown inside the steps is logged and becomes a code here, so it takes the same
    // path as a code the steps returned.
    const std::int32_t code = orvo::trappedWith([&] { return steps(); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, procedure, e);
                                                });
    if (code == Ok)
        return true;
    // Whatever failed, the port does not stay open with RTS on.
    LinkSession::Close(m_Port);
    emit Error(code);
    return false;
}

bool CDownLoadFirmware::InitiateBooterHandshake()
{
    return m_Run("InitiateBooterHandshake", [&] {
        // This sets the port number, which BooterHandShake does not do; that call then reopens the
        // port at 1200 baud. After success the port stays open, because m_Run closes it only on
        // failure.
        if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
            return PortNotOpened;
        return m_Port.BooterHandShake() ? Ok : NoHandshake;
    });
}

bool CDownLoadFirmware::StartWarmFirmWareDownload()
{
    return m_Run("StartWarmFirmWareDownload", [&] {
        // Nothing goes to the unit of files that were not read whole.
        if (m_warmRefusal != Ok)
            return m_warmRefusal;
        if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
            return PortNotOpened;
        std::int32_t code = m_DownLoadFirmwareUpdater();
        if (code != Ok)
            return code;
        // The firmware goes in a session of its own: the port is reopened and left idle for half a
        // second before the next handshake.
        m_Port.CloseCommPort();
        if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
            return PortNotOpened;
        m_Port.Pause(500);
        return m_DownLoadFirmWare();
    });
}

bool CDownLoadFirmware::StartColdFirmwareDownLoad()
{
    return m_Run("StartColdFirmwareDownLoad", [&] {
        if (m_coldRefusal != Ok)
            return m_coldRefusal;
        // The port is the one the booter handshake left open; closed, the
        // bootstrap cannot go.
        if (!m_Port.IsPortOpen())
            return General;
        m_Port.ClearBuffers();
        m_Port.SendByte(linkbyte::End, false);
        m_Port.Pause(10);
        if (!m_Port.SendBootStrap(m_bootstrap.Data(1)))
            return General;
        m_Port.Pause(500);
        // The first echo the cold way insists on. SendBootStrap has by now moved the port to 9600
        // baud, so this also shows that the unit follows at that speed.
        if (!m_Port.SendByte(linkbyte::End, true))
            return General;
        emit SendingFirmwareLoader(chunksOf(m_loader.TotalDataSize(), CRs232Booter::kLoaderChunk));
        if (!m_Port.SendBootFirmWareLoader(m_loader.Data(1)))
            return General;
        m_Port.CloseCommPort();
        if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
            return PortNotOpened;
        m_Port.Pause(500);
        m_Port.ClearBuffers();
        return m_DownLoadFirmWare();
    });
}

std::int32_t CDownLoadFirmware::m_DownLoadFirmwareUpdater()
{
    if (!m_Port.NormalHandshake())
        return NoHandshake;
    if (!m_Port.SendByte(kUpdater, true)) {
        m_Port.Finish(2);
        return General;
    }
    return m_DownLoadBinFile(m_updater);
}

std::int32_t CDownLoadFirmware::m_DownLoadFirmWare()
{
    if (!m_Port.NormalHandshake())
        return NoHandshake;
    if (!m_Port.SendByte(kFirmware, true)) {
        m_Port.Finish(2);
        return General;
    }
    // Announced before the first chunk goes, so a listener has its total when ChunkSent begins to
    // arrive.
    emit SendingFirmware(chunksOf(m_firmware.TotalDataSize(), linkbyte::ChunkBytes));
    const std::int32_t code = m_DownLoadBinFile(m_firmware);
    m_Port.CloseCommPort();
    return code;
}

// The file goes as its program count, then for each program six echoed header bytes, the data in
// chunks and one End. A failure returns at once without sending Ends and leaves the port to the
// callers.
std::int32_t CDownLoadFirmware::m_DownLoadBinFile(const CBinFile &file)
{
    const std::uint8_t count = file.ProgramCount();
    if (!m_Port.SendByte(count, true))
        return General;
    // n must be wider than the 8-bit count: with 255 programs an 8-bit n would wrap to 0 and the
    // loop would never end. Programs are numbered from 1.
    for (std::int32_t n = 1; n <= count; ++n) {
        for (std::uint8_t b : {file.MemoryBank(n), file.HiLoadAddress(n), file.LoLoadAddress(n), file.hiDataSize(n),
                               file.loDataSize(n), static_cast<std::uint8_t>(n)})
            if (!m_Port.SendByte(b, true))
                return General;
        const std::int32_t code = LinkSession::BlockResult(m_Port.SendDataChunk(file.Data(n)));
        if (code != Ok)
            return code;
        if (!m_Port.Finish(1))
            return General;
    }
    m_Port.Finish(2);
    return Ok;
}
