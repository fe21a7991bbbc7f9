/*
 * Stores the zipped project in the unit as one or two blocks and reads it back. ZipProject has to
 * succeed before DownLoadPrjRecovery, because m_Store sends what m_zip holds. GetProjectFromUnit
 * goes the other way: it asks for the block sizes, fetches each block over a link of its own,
 * collects them in m_zip and unzips them. Inner steps return a result code, and the two public
 * transfers pass it to m_Report, which closes the link and emits Error for anything but Ok.
 */
#include "app/link/CPrjRecovery.h"

#include "app/foundation/MErrorHandler.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

using namespace linkresult;

namespace {
constexpr const char *kModule = "CPrjRecovery";
constexpr std::uint8_t kStore = 0x26;
constexpr std::uint8_t kQuery = 0x25;
constexpr std::uint8_t kStoreOpen1 = 0x83;
constexpr std::uint8_t kStoreOpen2 = 0x84;
constexpr std::uint8_t kSizeRequest = 0x73;
constexpr std::uint8_t kSizeAnswer = 0x7C;
// The size record is four bytes; anything far beyond it is not one.
constexpr std::int32_t kSizeRecordLimit = 128;
} // namespace

CPrjRecovery::CPrjRecovery(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    connect(&m_Port, &CLunetProtocol::ChunkSent, this, &CPrjRecovery::ChunkSent);
    // Zipping cuts at kBlockBytes, the same size m_Fetch later takes as the largest block and as
    // the length of a full first one.
    m_zip.SetChunkSize(kBlockBytes);
}

CPrjRecovery::~CPrjRecovery() = default;

bool CPrjRecovery::m_Report(std::int32_t code)
{
    if (code == Ok)
        return true;
    LinkSession::Close(m_Port);
    emit Error(code);
    return false;
}

void CPrjRecovery::m_EndExchange()
{
    // With the port closed this does nothing, so it can follow a link that never came up or an
    // exchange that has already ended.
    if (m_Port.IsPortOpen()) {
        m_Port.Finish(2);
        LinkSession::Close(m_Port);
    }
}

bool CPrjRecovery::ZipProject()
{
    return orvo::trapped(kModule, "ZipProject", false, [&] {
        if (!m_zip.Zip())
            return false;
        const std::int32_t blocks = m_zip.ChunckCount();
        // The exchange has command bytes for blocks 1 and 2 only, so a project that needs a third
        // cannot be stored and its zipped data is dropped.
        if (blocks < 1 || blocks > 2) {
            m_zip.Clear();
            return false;
        }
        return true;
    });
}

std::int32_t CPrjRecovery::m_LinkStep(std::uint8_t command) { return LinkSession::EstablishLink(m_Port, command); }

bool CPrjRecovery::DownLoadPrjRecovery()
{
    const std::int32_t code = orvo::trappedWith([&] { return m_Store(); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, "DownLoadPrjRecovery", e);
                                                });
    return m_Report(code);
}

std::int32_t CPrjRecovery::m_Store()
{
    // Checked again here because a caller may start the download without a successful ZipProject;
    // nothing is sent in that case.
    const std::int32_t blocks = m_zip.ChunckCount();
    if (blocks < 1 || blocks > 2)
        return General;
    std::int32_t code = m_LinkStep(kStore);
    if (code != Ok)
        return code;
    // A missing echo does not return at once: the block loop is skipped, but the end sequence and
    // the close below still run.
    if (!m_Port.SendByte(kStoreOpen1, true) || !m_Port.SendByte(kStoreOpen2, true))
        code = General;
    for (std::int32_t n = 1; code == Ok && n <= blocks; ++n)
        code = m_SendDataBlock(n);
    // The unit keeps the blocks only once it has seen the whole end.
    if (m_Port.IsPortOpen() && !m_Port.Finish(2) && code == Ok)
        code = General;
    LinkSession::Close(m_Port);
    return code;
}

std::int32_t CPrjRecovery::m_SendDataBlock(std::int32_t n)
{
    // General stands until the block is accepted; it is what remains when n is out of range or the
    // block's command byte is not echoed.
    std::int32_t code = General;
    if ((n == 1 || n == 2) && m_Port.SendByte(static_cast<std::uint8_t>(n == 1 ? 0x81 : 0x82), true))
        code = LinkSession::BlockResult(m_Port.SendDataChunk(m_zip.ZippedData(n)));
    // Finish must stay the first operand: with the test of code in front, a failed block would no
    // longer be closed with its end byte.
    if (!m_Port.Finish(1) && code == Ok)
        code = General;
    return code;
}

bool CPrjRecovery::GetProjectFromUnit()
{
    const std::int32_t code = orvo::trappedWith([&] { return m_Fetch(); },
                                                [&](const orvo::TrappedError &e) {
                                                    // An exception skips the m_EndExchange calls further
                                                    // down, so the exchange is ended here before the
                                                    // error is logged.
                                                    m_EndExchange();
                                                    return LinkSession::LogUnexpected(kModule, "GetProjectFromUnit", e);
                                                });
    return m_Report(code);
}

std::int32_t CPrjRecovery::m_Fetch()
{
    // The old image goes first, so a failed fetch cannot leave an earlier project's data behind.
    m_zip.Clear();
    std::int32_t code = m_GetBaseUnitDataBlockCount();
    if (code != Ok)
        return code;
    // Sizes are unsigned; a block the unit could not hold, or a second block
    // behind a partial first, is no image of ours.
    if (m_size1 > kBlockBytes || m_size2 > kBlockBytes || (m_size2 != 0 && m_size1 != kBlockBytes)) {
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("GetProjectFromUnit"), 0,
                                QStringLiteral("The unit reported impossible block sizes %1 and %2")
                                    .arg(m_size1)
                                    .arg(m_size2),
                                0);
        return General;
    }
    // A second size without a first was already refused above, so the cases left are two blocks,
    // one block, or none, which means there is nothing to fetch and counts as a failure.
    const std::int32_t blocks = m_size2 != 0 ? 2 : m_size1 != 0 ? 1 : 0;
    if (blocks == 0)
        return General;
    m_Port.ClearBuffers();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        code = m_GetDataBlockFromUnit(n);
        if (code != Ok) {
            // When block 2 fails, block 1 is dropped with it, so no half image stays in m_zip.
            m_zip.Clear();
            return code;
        }
    }
    if (!m_zip.Unzip()) {
        m_zip.Clear();
        return General;
    }
    return Ok;
}

std::int32_t CPrjRecovery::m_GetBaseUnitDataBlockCount()
{
    m_size1 = 0;
    m_size2 = 0;
    // GetDataChunk appends to the received bytes, so leftovers would be read as the start of the
    // size record.
    m_Port.ClearReceivedBytes();
    const std::int32_t code = m_SizeQuery();
    // The exchange ends whether or not the query succeeded; each block query then sets up its link
    // anew through m_LinkStep.
    m_EndExchange();
    return code;
}

// Runs one request: link, echoed request byte, the unit's answer byte, the same byte sent back,
// then the data. The data stays in the port object's received bytes, which the caller must clear
// beforehand and read afterwards.
std::int32_t CPrjRecovery::m_QueryBlock(std::uint8_t request, std::uint8_t answer, std::int32_t limit)
{
    std::int32_t code = m_LinkStep(kQuery);
    if (code != Ok)
        return code;
    if (!m_Port.SendByte(request, true))
        return General;
    // The byte is compared only after the wait succeeded, since ByteWaitedFor gives the last byte
    // received and not a new one.
    if (!m_Port.WaitForByte() || m_Port.ByteWaitedFor() != answer)
        return General;
    if (!m_Port.SendByte(answer, false))
        return General;
    // The limit holds for this receive only and is reset to 0, no limit. Callers must pass more
    // than 0 to have a bound; m_Fetch does so by asking only for blocks with a non-zero size.
    m_Port.SetReceiveLimit(limit);
    const bool got = m_Port.GetDataChunk();
    m_Port.SetReceiveLimit(0);
    return got ? Ok : General;
}

std::int32_t CPrjRecovery::m_SizeQuery()
{
    const std::int32_t code = m_QueryBlock(kSizeRequest, kSizeAnswer, kSizeRecordLimit);
    if (code != Ok)
        return code;
    const ByteArray rec = m_Port.InputDataBuffer();
    // Sizes come low byte first: 0x34 0x12 is 0x1234, or 4660. A record of two or three bytes sets
    // only the first size, and a shorter one leaves both at 0, which m_Fetch reports as General.
    if (rec.size() >= 2)
        m_size1 = rec[0] | (rec[1] << 8);
    if (rec.size() >= 4)
        m_size2 = rec[2] | (rec[3] << 8);
    m_Port.Finish(1);
    return Ok;
}

std::int32_t CPrjRecovery::m_GetDataBlockFromUnit(std::int32_t n)
{
    const std::int32_t code = m_FetchBlock(n);
    m_EndExchange();
    return code;
}

std::int32_t CPrjRecovery::m_FetchBlock(std::int32_t n)
{
    if (n != 1 && n != 2)
        return General;
    const std::int32_t expected = n == 1 ? m_size1 : m_size2;
    // Without this, block 2 would be appended to block 1 and fail the length check below.
    m_Port.ClearReceivedBytes();
    // Block 1 is requested with 0x71 and answered with 0x7A, block 2 with 0x72 and 0x7B. The
    // announced size is the receive limit, so a block that runs past it is refused while it
    // arrives.
    const std::int32_t code = m_QueryBlock(n == 1 ? 0x71 : 0x72, n == 1 ? 0x7A : 0x7B, expected);
    if (code != Ok)
        return code;
    const ByteArray block = m_Port.InputDataBuffer();
    // The limit stops only blocks that are too long; this catches short ones. If 300 bytes were
    // announced and 256 came, the block is refused and not added.
    if (static_cast<std::int32_t>(block.size()) != expected) {
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("m_GetDataBlockFromUnit"), 0,
                                QStringLiteral("Block %1 holds %2 bytes; the unit announced %3")
                                    .arg(n)
                                    .arg(block.size())
                                    .arg(expected),
                                0);
        return General;
    }
    m_zip.AddZippedData(block);
    return Ok;
}
