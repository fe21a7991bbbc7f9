#pragma once
// Carries a compiled project into a base unit: its memory tables one after
// the other, then the configuration record in an exchange of its own.
// True only when the unit took every table and the record; every failure
// raises Error(code) once (1 port, 2 handshake, 3 unit memory, 4 any other)
// and leaves the port closed.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>

#include <cstdint>
#include <utility>
#include <vector>

class CXferOrvoTableList;
namespace orvo {
class SerialComm;
}
namespace orvo::compiler {
class kvDownLoad;
}

class CDownloadMacro : public QObject {
    Q_OBJECT
public:
    // Bound to the given serial control, else to the main window's.
    explicit CDownloadMacro(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CDownloadMacro() override;

    void SetKeyPadTbl(const ByteArray &b) { m_keypad = b; }
    void SetPageTbl(const ByteArray &b) { m_page = b; }
    void SetGTLTbl(const ByteArray &b) { m_gtl = b; }
    void SetMacroTbl(const ByteArray &b) { m_macro = b; }
    void SetCmdHeaderTbl(const ByteArray &b) { m_header = b; }
    void SetCommandTbl(const ByteArray &b) { m_command = b; }
    void SetPirroJumpTbl(const ByteArray &b) { m_pirroJump = b; }
    void SetPirroTbl(const ByteArray &b) { m_pirro = b; }
    void SetTier2Tbl(const ByteArray &b) { m_tier2 = b; }
    void SetConfigTbl(const ByteArray &b) { m_config = b; }
    void SetCompositeMacroTbl(const ByteArray &b) { m_composite = b; }
    // Fills every four-zone slot from a compile (its configuration data as
    // the record); answers the macro-engine bytes the unit's CRC covers:
    // every table but the commands, joined in the sending order.
    ByteArray SetLunetTables(const orvo::compiler::kvDownLoad &compiled);
    // The four-zone set: ten tables in their fixed order, then the record.
    bool StartDownLoad();
    // Every table of the list in its order, then its configuration table.
    bool StartSarvelDownload(const CXferOrvoTableList *list);

    // The link, for its wait time-out.
    CLunetProtocol &LinkObj() { return m_Port; }

signals:
    void Error(std::int32_t code);
    void ChunkSent();

private:
    using TableSet = std::vector<std::pair<std::uint8_t, ByteArray>>;
    bool m_Transfer(const TableSet &tables);
    std::int32_t m_SendTables(const TableSet &tables);
    std::int32_t m_EstablishLink();
    std::int32_t m_SendEngineTbl(std::uint8_t type, const ByteArray &bytes);
    bool m_DownLoadConfigData();
    std::int32_t m_ConfigSteps();
    bool m_Fail(std::int32_t code);

    CLunetProtocol m_Port;
    ByteArray m_keypad, m_page, m_gtl, m_macro, m_header, m_command, m_pirroJump, m_pirro, m_tier2, m_config,
        m_composite;
};
