#pragma once
// Replaces a base unit's firmware. Warm: the running firmware takes an
// updater under "*", then the new firmware under "#". Cold: a unit in its
// boot mode takes a bootstrap at 1200 baud and a loader in echoed 10-byte
// chunks, then the firmware under "#". Every failure raises Error(code)
// once (1 port, 2 no link, 3 unit memory, 4 any other, 5 to 8 a missing or
// damaged bootstrap, updater, loader or firmware file) and leaves the port
// closed with RTS off; a damaged file is refused before the port is opened.
#include "app/link/CBinFile.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace orvo {
class SerialComm;
}

namespace firmwareresult {
inline constexpr std::int32_t BootstrapFile = 5;
inline constexpr std::int32_t UpdaterFile = 6;
inline constexpr std::int32_t LoaderFile = 7;
inline constexpr std::int32_t FirmwareFile = 8;
} // namespace firmwareresult

class CDownLoadFirmware : public QObject {
    Q_OBJECT
public:
    // Bound to the given serial control, else to the main window's.
    explicit CDownLoadFirmware(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CDownLoadFirmware() override;

    // The bytes of the files together; 0 after an Error.
    std::int32_t ReadColdBinFiles(const QString &firmware, const QString &loader, const QString &bootstrap);
    std::int32_t ReadWarmBinFiles(const QString &firmware, const QString &updater);
    // Leaves the port open at 1200 baud with RTS and DTR on.
    bool InitiateBooterHandshake();
    bool StartWarmFirmWareDownload();
    bool StartColdFirmwareDownLoad();

    CLunetProtocol &LinkObj() { return m_Port; }

signals:
    void Error(std::int32_t code);
    void ChunkSent();
    void SendingFirmwareLoader(std::int32_t chunks);
    void SendingFirmware(std::int32_t chunks);

private:
    std::int32_t m_DownLoadFirmwareUpdater();
    std::int32_t m_DownLoadFirmWare();
    std::int32_t m_DownLoadBinFile(const CBinFile &file);
    bool m_Run(const char *procedure, const std::function<std::int32_t()> &steps);
    std::int32_t m_Read(CBinFile &file, const QString &path, std::int32_t code, bool oneProgram);

    CLunetProtocol m_Port;
    CBinFile m_firmware, m_updater, m_bootstrap, m_loader;
    // Why each way may not start: the code of its last failed read, or of
    // its first file before any read; 0 once its files were read whole.
    std::int32_t m_warmRefusal = firmwareresult::UpdaterFile;
    std::int32_t m_coldRefusal = firmwareresult::BootstrapFile;
};
