#pragma once
// The copy of the project that an eight-zone unit keeps: the zipped project
// stored in one or two blocks of at most 48,640 bytes, and fetched back and
// unzipped into a project file. Every failure of a store or a fetch raises
// Error(code) once and leaves the port closed.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"
#include "app/store/CProjectZip.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CPrjRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kBlockBytes = 48640;

    explicit CPrjRecovery(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CPrjRecovery() override;

    QString RecoveredProjectName() const { return m_zip.CurrentProjectName(); }
    ByteArray ZippedData(std::int32_t block) const { return m_zip.ZippedData(block); }
    bool GetProjectFromUnit();
    // True when the project zipped into one or two blocks.
    bool ZipProject();
    std::int32_t DataLen() const { return m_zip.TotalZippedDataSize(); }
    bool DownLoadPrjRecovery();

    // The link, for its wait time-out; the image, for what it holds.
    CLunetProtocol &LinkObj() { return m_Port; }
    CProjectZip &ZipObj() { return m_zip; }
    // The sizes of the last size answer.
    std::int32_t UnitBlockSize(std::int32_t block) const { return block == 1 ? m_size1 : block == 2 ? m_size2 : 0; }

signals:
    void Error(std::int32_t code);
    void ChunkSent();

private:
    std::int32_t m_LinkStep(std::uint8_t command);
    std::int32_t m_Store();
    std::int32_t m_SendDataBlock(std::int32_t n);
    std::int32_t m_Fetch();
    std::int32_t m_GetBaseUnitDataBlockCount();
    std::int32_t m_SizeQuery();
    // Link, request with its echo, the unit's answer byte taken back, its block.
    std::int32_t m_QueryBlock(std::uint8_t request, std::uint8_t answer, std::int32_t limit);
    std::int32_t m_GetDataBlockFromUnit(std::int32_t n);
    std::int32_t m_FetchBlock(std::int32_t n);
    void m_EndExchange();
    bool m_Report(std::int32_t code);

    CLunetProtocol m_Port;
    CProjectZip m_zip;
    std::int32_t m_size1 = 0;
    std::int32_t m_size2 = 0;
};
