/*
 * Asks the unit for its version record and turns the reply bytes into a model number, a firmware
 * value and display texts. GetLunetVersion drives it: m_Query opens the port, links and stores the
 * reply in m_reply, then m_FormatData reads the first four bytes and picks the decoder for the
 * model. The decoders fetch bytes through m_Byte, which counts from 1 and raises when the reply is
 * too short. The getters return what the last decoding left, so call them after RetrievedVersion.
 */
#include "app/link/CLunetVersion.h"

#include "app/foundation/ErrorTrap.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"
#include "platform/ui/AppFolders.h"

#include <QSaveFile>

namespace {
constexpr const char *kModule = "CLunetVersion";
constexpr std::int32_t kNoVersion = 14;
constexpr std::int32_t kLunetModel = 48;
constexpr std::int32_t kSarvelModel = 96;
const QString kNA = QStringLiteral("N/A");
} // namespace

CLunetVersion::CLunetVersion(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    // A null comm falls back to the main serial control, so the protocol object gets its port here
    // in either case.
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
}

CLunetVersion::~CLunetVersion() = default;

QString CLunetVersion::SarvelKeypadVersion(std::int32_t zone, std::int32_t keypad) const
{
    // Unlike the two getters below, a zone or keypad out of range gives an empty text without
    // raising anything.
    if (zone < 1 || zone > 8 || keypad < 1 || keypad > 4)
        return {};
    return m_sarvel[static_cast<std::size_t>(zone - 1)][static_cast<std::size_t>(keypad - 1)];
}

namespace {
// The raise stays inside the trap, so a zone outside 1 to 4 ends as the empty fallback text and
// does not reach the caller.
QString zoneText(const char *procedure, const std::array<QString, 4> &texts, std::int32_t zone)
{
    return orvo::trapped(kModule, procedure, QString(), [&] {
        if (zone < 1 || zone > 4)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return texts[static_cast<std::size_t>(zone - 1)];
    });
}
} // namespace

QString CLunetVersion::MasterKeyPadVersion(std::int32_t zone) const
{
    return zoneText("MasterKeyPadVersion", m_master, zone);
}

QString CLunetVersion::SlaveKeyPadVersion(std::int32_t zone) const
{
    return zoneText("SlaveKeyPadVersion", m_slave, zone);
}

void CLunetVersion::GetLunetVersion()
{
    // An exception during the query is logged and becomes kNoVersion, so the caller gets an Error
    // event for it like for any refused query.
    const std::int32_t code = orvo::trappedWith([&] { return m_Query(); },
                                                [&](const orvo::TrappedError &e) {
                                                    LinkSession::LogUnexpected(kModule, "GetLunetVersion", e);
                                                    return kNoVersion;
                                                });
    if (code != linkresult::Ok) {
        emit Error(code);
        return;
    }
    m_FormatData();
    emit RetrievedVersion();
}

std::int32_t CLunetVersion::m_Query()
{
    // The order is fixed: the handshake needs the open port and the query needs the link. Each
    // failure has its own code, and m_reply is replaced only when all three steps succeed.
    if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
        return linkresult::PortNotOpened;
    if (!m_Port.NormalHandshake())
        return linkresult::NoHandshake;
    if (!m_Port.QueryLunet(linkbyte::QueryVersion))
        return kNoVersion;
    m_reply = m_Port.InputDataBuffer();
    return linkresult::Ok;
}

std::uint8_t CLunetVersion::m_Byte(std::int32_t at) const
{
    // The test for at < 1 comes first because a negative value cast to size_t would turn into a
    // huge index. Position 1 is element 0 of the reply.
    if (at < 1 || static_cast<std::size_t>(at) > m_reply.size())
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("The version reply of %1 bytes has no byte %2")
                                                        .arg(m_reply.size())
                                                        .arg(at));
    return m_reply[static_cast<std::size_t>(at - 1)];
}

void CLunetVersion::m_FormatData()
{
    orvo::trapped(kModule, "m_FormatData", [&] {
        // The high byte comes first: 0x00 0x30 gives 48, the kLunetModel layout, and 0x00 0x60
        // gives 96, the kSarvelModel layout.
        m_baseUnit = (std::int32_t{m_Byte(1)} << 8) | m_Byte(2); // two unsigned bytes
        // The minor number precedes the major one in the reply, so bytes 3 and 4 holding 5 and 2
        // give 2.05.
        m_firmwareVersion = m_MakeVersionValue(m_Byte(4), m_Byte(3));
    });
    if (m_baseUnit == kLunetModel)
        m_ProcessLunetInfo();
    else if (m_baseUnit == kSarvelModel)
        m_ProcessSarvelInfo();
}

QString CLunetVersion::m_KeypadText(std::int32_t at) const
{
    // Each keypad takes two bytes, minor first. Only when both are zero is the text N/A; a 0 and 7
    // pair still gives "0.07".
    const std::uint8_t minor = m_Byte(at);
    const std::uint8_t major = m_Byte(at + 1);
    return minor == 0 && major == 0 ? kNA : m_MakeStringVersion(major, minor);
}

void CLunetVersion::m_ProcessLunetInfo()
{
    // The keypad fields start at byte 7, so a reply of six bytes or fewer has none and gets N/A
    // throughout. A longer reply that ends before byte 23 is decoded until m_Byte raises at the
    // first missing byte.
    if (m_reply.size() <= 6) {
        m_master.fill(kNA);
        m_slave.fill(kNA);
        m_hc05Version = kNA;
        return;
    }
    orvo::trapped(kModule, "m_ProcessLunetInfo", [&] {
        // The masters take the pairs at 7, 9, 11 and 13, the slaves those at 15, 17, 19 and 21,
        // which leaves byte 23 for the HC05 value.
        for (std::int32_t z = 0; z < 4; ++z)
            m_master[static_cast<std::size_t>(z)] = m_KeypadText(7 + 2 * z);
        for (std::int32_t z = 0; z < 4; ++z)
            m_slave[static_cast<std::size_t>(z)] = m_KeypadText(15 + 2 * z);
        m_hc05Version = m_GetHC05Version(23);
    });
}

void CLunetVersion::m_ProcessSarvelInfo()
{
    // Decoding depends on the dump: if the file cannot be written, the texts are emptied and the
    // reply is not decoded further.
    if (!m_WriteVersionFile()) {
        // Texts of an earlier answer must not pass for this unit's.
        for (auto &zone : m_sarvel)
            zone.fill(QString());
        m_hc05Version.clear();
        m_ueiVersion.clear();
        return;
    }
    orvo::trapped(kModule, "m_ProcessSarvelInfo", [&] {
        // The 32 keypads use two bytes each, 7 to 70, so the HC05 byte follows at 71 and the UEI
        // count at 73.
        m_GetSarvelKeypadInfo();
        m_hc05Version = m_GetHC05Version(71);
        m_GetUEIVersion();
    });
}

bool CLunetVersion::m_WriteVersionFile() const
{
    return orvo::trapped(kModule, "m_WriteVersionFile", false, [&] {
        const QString path = orvo::platform::applicationFolder() + QLatin1Char('/') + QLatin1String(kVersionFile);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an earlier dump intact.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("Cannot write %1").arg(path));
        const auto n = static_cast<qint64>(m_reply.size());
        if (f.write(reinterpret_cast<const char *>(m_reply.data()), n) != n || !f.commit())
            orvo::raise(orvo::err::DiskFull, QStringLiteral("Cannot write %1").arg(path));
        return true;
    });
}

void CLunetVersion::m_GetSarvelKeypadInfo()
{
    // Keypads run fastest, then zones: zone 2, keypad 1 is at 7 + 8 = 15, and zone 8, keypad 4 is
    // at 69.
    std::int32_t at = 7;
    for (auto &zone : m_sarvel)
        for (QString &keypad : zone) {
            keypad = m_KeypadText(at);
            at += 2;
        }
}

QString CLunetVersion::m_GetHC05Version(std::int32_t at) const
{
    // Both numbers share one byte, the major in the upper four bits: 0x1A gives "1.A".
    const std::uint8_t b = m_Byte(at);
    return m_MakeStringVersionHex(static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0x0F), false);
}

void CLunetVersion::m_GetUEIVersion()
{
    // The count is the unit's word; only bytes the reply holds are read.
    const std::int32_t n = m_Byte(73);
    QString text;
    // The member is emptied first and updated after every byte, so if the reply ends before the
    // count is reached, the bytes read so far remain and no older text does.
    m_ueiVersion = text;
    for (std::int32_t i = 1; i <= n; ++i) {
        // With i starting at 1, the first byte shown is 75; byte 74 is not read.
        const std::uint8_t b = m_Byte(74 + i);
        // Each byte becomes two hex digits and a space, with a line break after every fifth: 12
        // bytes give lines of 5, 5 and 2.
        text += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        if (i % 5 == 0)
            text += QStringLiteral("\r\n");
        m_ueiVersion = text;
    }
    m_ueiVersion = text;
}

QString CLunetVersion::m_MakeStringVersion(std::uint8_t major, std::uint8_t minor)
{
    // The padding keeps minor 5 ("2.05") apart from minor 50 ("2.50"), which matters once
    // m_MakeVersionValue turns the text into a number.
    return QString::number(major) + QLatin1Char('.') + (minor < 10 ? QStringLiteral("0") : QString()) +
           QString::number(minor);
}

QString CLunetVersion::m_MakeStringVersionHex(std::uint8_t major, std::uint8_t minor, bool pad)
{
    return QString::number(major, 16).toUpper() + QLatin1Char('.') +
           (pad && minor < 10 ? QStringLiteral("0") : QString()) + QString::number(minor, 16).toUpper();
}

float CLunetVersion::m_MakeVersionValue(std::uint8_t major, std::uint8_t minor)
{
    // The text is formed with a point whatever the user's locale.
    return m_MakeStringVersion(major, minor).toFloat();
}
