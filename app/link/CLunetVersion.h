#pragma once
// Asks the unit which model it is and which versions its parts run, and
// decodes the answer into values and display texts. One event per
// GetLunetVersion: Error(code) or RetrievedVersion.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

namespace orvo {
class SerialComm;
}

class CLunetVersion : public QObject {
    Q_OBJECT
public:
    // The file an eight-zone answer is dumped to, in the application folder.
    static constexpr const char *kVersionFile = "Version.sarvel";

    explicit CLunetVersion(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CLunetVersion() override;

    QString UEIVersion() const { return m_ueiVersion; }
    QString SarvelKeypadVersion(std::int32_t zone, std::int32_t keypad) const;
    std::int32_t BaseUnit() const { return m_baseUnit; }
    float FirmwareVersion() const { return m_firmwareVersion; }
    QString MasterKeyPadVersion(std::int32_t zone) const;
    QString SlaveKeyPadVersion(std::int32_t zone) const;
    QString HC05Version() const { return m_hc05Version; }
    void GetLunetVersion();

    CLunetProtocol &LinkObj() { return m_Port; }

    // The text builders, shared with the owner's display.
    static QString m_MakeStringVersion(std::uint8_t major, std::uint8_t minor);
    static QString m_MakeStringVersionHex(std::uint8_t major, std::uint8_t minor, bool pad);
    static float m_MakeVersionValue(std::uint8_t major, std::uint8_t minor);

signals:
    void Error(std::int32_t code);
    void RetrievedVersion();

private:
    std::int32_t m_Query();
    void m_FormatData();
    void m_ProcessLunetInfo();
    void m_ProcessSarvelInfo();
    void m_GetSarvelKeypadInfo();
    QString m_GetHC05Version(std::int32_t at) const;
    void m_GetUEIVersion();
    bool m_WriteVersionFile() const;
    // Reply byte at (from 1); a reply too short for it is an error.
    std::uint8_t m_Byte(std::int32_t at) const;
    QString m_KeypadText(std::int32_t at) const;

    CLunetProtocol m_Port;
    ByteArray m_reply;
    std::int32_t m_baseUnit = 0;
    float m_firmwareVersion = 0;
    std::array<QString, 4> m_master, m_slave;
    std::array<std::array<QString, 4>, 8> m_sarvel;
    QString m_hc05Version;
    QString m_ueiVersion;
};
