/*
 * Sends a set of typed tables to the unit, then a configuration record under a second handshake.
 * Both public starts build a TableSet and hand it to m_Transfer, which runs the table exchange
 * and, only if that succeeded, the configuration exchange. Each exchange has its own error trap
 * and reports through m_Fail, so a failed transfer raises one Error. The table slots and m_config
 * keep their contents between transfers.
 */
#include "app/link/CDownloadMacro.h"

#include "app/compiler/CXferOrvoTableList.h"
#include "app/compiler/kvDownLoad.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

#include <optional>

using namespace linkresult;

namespace {
constexpr const char *kModule = "CDownloadMacro";
constexpr std::uint8_t kTables = 0x22;
constexpr std::uint8_t kConfig = 0x29;
constexpr std::uint8_t kConfigType = 0xB1;
} // namespace

// The joined bytes depend on the order of these calls, which must stay in step with the list in
// StartDownLoad: a CRC over the same tables in another order would differ. The commands and the
// configuration are stored but not joined.
ByteArray CDownloadMacro::SetLunetTables(const orvo::compiler::kvDownLoad &compiled)
{
    ByteArray engine;
    const auto table = [&](ByteArray &slot, const ByteArray &b) {
        slot = b;
        engine.insert(engine.end(), b.begin(), b.end());
    };
    table(m_keypad, compiled.KeyPadTbl());
    table(m_page, compiled.PageTbl());
    table(m_gtl, compiled.GTLTbl());
    table(m_macro, compiled.MacroTbl());
    table(m_composite, compiled.CompositeMacroTbl());
    table(m_header, compiled.CmdHeaderTbl());
    table(m_pirroJump, compiled.PirroZonesTbl());
    table(m_pirro, compiled.PirroTbl());
    table(m_tier2, compiled.Tier2Tbl());
    m_command = compiled.CommandsTbl();
    m_config = compiled.ConfigData();
    return engine;
}

CDownloadMacro::CDownloadMacro(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    connect(&m_Port, &CLunetProtocol::ChunkSent, this, &CDownloadMacro::ChunkSent);
}

CDownloadMacro::~CDownloadMacro() = default;

bool CDownloadMacro::StartDownLoad()
{
    // The order is that of sending, not of the type numbers: 74 goes between 68 and 69, and 73
    // before 72.
    return m_Transfer({{65, m_keypad},
                       {66, m_page},
                       {67, m_gtl},
                       {68, m_macro},
                       {74, m_composite},
                       {69, m_header},
                       {70, m_pirroJump},
                       {71, m_pirro},
                       {73, m_tier2},
                       {72, m_command}});
}

bool CDownloadMacro::StartSarvelDownload(const CXferOrvoTableList *list)
{
    // The whole list is checked and gathered before the port is touched, so a bad entry cannot
    // leave the unit with half a set. An empty optional stands for a missing list, a missing
    // entry, a type out of range or a trapped error.
    const auto tables = orvo::trappedWith(
        [&] {
            std::optional<TableSet> set;
            if (!list)
                return set;
            set.emplace();
            for (const auto &t : list->NewEnum()) {
                // The type travels as one byte; without this check 256 would be cut to 0 and go
                // out as another type.
                if (!t || t->XferTblType < 0 || t->XferTblType > 255)
                    return std::optional<TableSet>();
                set->emplace_back(static_cast<std::uint8_t>(t->XferTblType), t->XferTblData());
            }
            const auto config = list->XferConfigData();
            // Replaces whatever SetConfigTbl or SetLunetTables stored, so a later StartDownLoad
            // sends this record unless it is set again.
            m_config = config ? config->XferTblData() : ByteArray();
            return set;
        },
        [&](const orvo::TrappedError &e) {
            LinkSession::LogUnexpected(kModule, "StartSarvelDownload", e);
            return std::optional<TableSet>();
        });
    if (!tables)
        return m_Fail(General);
    return m_Transfer(*tables);
}

bool CDownloadMacro::m_Fail(std::int32_t code)
{
    LinkSession::Close(m_Port);
    emit Error(code);
    return false;
}

bool CDownloadMacro::m_Transfer(const TableSet &tables)
{
    const std::int32_t code = orvo::trappedWith([&] { return m_SendTables(tables); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, "StartDownLoad", e);
                                                });
    if (code != Ok)
        return m_Fail(code);
    return m_DownLoadConfigData();
}

std::int32_t CDownloadMacro::m_SendTables(const TableSet &tables)
{
    std::int32_t code = m_EstablishLink();
    if (code != Ok)
        return code;
    for (const auto &[type, bytes] : tables) {
        code = m_SendEngineTbl(type, bytes);
        if (code != Ok)
            return code;
    }
    // The end's echo is not looked at: the configuration step that follows
    // tells whether the unit still answers, with its own code.
    m_Port.Finish(3);
    // The configuration exchange needs no OpenCommPort of its own: NormalHandshake reopens the
    // port with the number and settings it already has.
    LinkSession::Close(m_Port);
    return Ok;
}

std::int32_t CDownloadMacro::m_EstablishLink() { return LinkSession::EstablishLink(m_Port, kTables); }

std::int32_t CDownloadMacro::m_SendEngineTbl(std::uint8_t type, const ByteArray &bytes)
{
    // Stays General when the type byte is not echoed; otherwise the block's result replaces it. A
    // table counts as sent only once the End after it is echoed too.
    std::int32_t code = General;
    if (m_Port.SendByte(type, true)) {
        code = LinkSession::BlockResult(m_Port.SendDataChunk(bytes));
        if (code == Ok && !m_Port.Finish(1))
            code = General;
    }
    if (code != Ok) {
        m_Port.Finish(2);
        LinkSession::Close(m_Port);
    }
    return code;
}

bool CDownloadMacro::m_DownLoadConfigData()
{
    const std::int32_t code = orvo::trappedWith([&] { return m_ConfigSteps(); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, "m_DownLoadConfigData", e);
                                                });
    if (code != Ok)
        return m_Fail(code);
    return true;
}

// The number of Ends depends on how far the exchange got: one if the first command failed, two if
// the type byte or the data failed, three after a complete record.
std::int32_t CDownloadMacro::m_ConfigSteps()
{
    if (!m_Port.NormalHandshake()) {
        LinkSession::Close(m_Port);
        return NoHandshake;
    }
    if (!m_Port.SendByte(kConfig, true)) {
        m_Port.Finish(1);
        LinkSession::Close(m_Port);
        return General;
    }
    if (!m_Port.SendByte(kConfigType, true)) {
        m_Port.Finish(2);
        LinkSession::Close(m_Port);
        return General;
    }
    // An empty record gets 0 from SendDataChunk, not Ack, and nothing of it is sent.
    std::int32_t code = LinkSession::BlockResult(m_Port.SendDataChunk(m_config));
    if (code == Ok) {
        // An end the unit did not echo leaves the record unconfirmed.
        if (!m_Port.Finish(3))
            code = General;
    } else {
        m_Port.Finish(2);
    }
    LinkSession::Close(m_Port);
    return code;
}
