/*
 * Completes, reads and writes the two configuration records of the open project, with byte
 * positions numbered from 1. The constructor fetches both records and pads short ones; after that,
 * bytes are reached through record, byteAt and put, or through the bit helpers built on them,
 * which raise on failure. Callers run these helpers inside StepLog steps, so one failed step need
 * not stop the next. A write changes only the bytes in memory, so a setter must still save with
 * m_SaveData or saveBoth. A nested view hands the macro test the same settings, read live from its
 * owner.
 */
#include "app/sarvel/model/CSarvelSystemSettings.h"

#include "app/foundation/CByteArray.h"
#include "app/foundation/MBits.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/foundation/StepLog.h"
#include "app/sarvel/model/SystemSettingsText.h"

namespace orvo::sarvel {

// The macro test's view: the same port records with a plain flag.
class CSarvelSystemSettings::TestView : public ISarvelTestSettings {
public:
    // Keeps a reference, not a copy, so the view sees later changes and must not outlive its
    // owner.
    explicit TestView(const CSarvelSystemSettings &owner) : m_Owner(owner) {}
    SarvelRs232Settings Rs232Settings(std::int32_t port) const override { return plain(m_Owner.Rs232Settings(port)); }
    SarvelRs232Settings RouterRs232Settings(std::int32_t port, std::int32_t routerPort) const override
    {
        return plain(m_Owner.RouterRs232Settings(port, routerPort));
    }
    bool UsesExpandedPort(std::int32_t port) const override { return m_Owner.UsesExpandedPort(port); }

private:
    static SarvelRs232Settings plain(const Rs232PortSettings &s)
    {
        return {s.BaudRate, s.DataBits, s.StopBits, s.Parity, s.ProcessInput != 0};
    }
    const CSarvelSystemSettings &m_Owner;
};

CSarvelSystemSettings::CSarvelSystemSettings() : m_TestView(std::make_unique<TestView>(*this))
{
    StepLog log = qualified("Class_Initialize");
    log.step([&] {
        model::CSystemDataList &list = model::Project().SystemDataList();
        m_Record1 = list.SystemData(1);
        m_Record2 = list.SystemData(2);
    });
    // A record written by an earlier version keeps its bytes and gains the
    // defaults of the bytes it lacks; record 2 gains exactly the same bytes.
    const std::int32_t n = log.value(kRecordLength, [&] { return record(1).Count(); });
    // The length of record 1 alone decides. When it cannot be read, n falls back to 205 and
    // nothing is padded or saved.
    if (n >= kRecordLength)
        return;
    // Element n is byte n + 1: a record of 200 bytes gains the five defaults of bytes 201 to 205
    // and keeps what it has.
    const ByteArray defaults = m_GetDefaultData();
    const ByteArray tail(defaults.begin() + n, defaults.end());
    log.step([&] { record(1).AddBytes(tail); });
    log.step([&] { record(2).AddBytes(tail); });
    log.step([&] { m_SaveData(1); });
    log.step([&] { m_SaveData(2); });
}

// Defined here, where TestView is complete, because unique_ptr needs the full type to delete it.
CSarvelSystemSettings::~CSarvelSystemSettings() = default;

const ISarvelTestSettings &CSarvelSystemSettings::TestSettings() const { return *m_TestView; }

ByteArray CSarvelSystemSettings::DefaultRecord()
{
    // Bytes not filled below stay 0, among them the link bytes 13 to 76, so a new record links no
    // zones.
    ByteArray r(kRecordLength, 0);
    auto fill = [&](std::int32_t first, std::int32_t last, std::uint8_t v) {
        for (std::int32_t i = first; i <= last; ++i)
            r[static_cast<std::size_t>(i - 1)] = v;
    };
    fill(1, 1, 3);       // whole house, IR routing
    fill(5, 12, 25);     // group codes
    fill(86, 86, 6);     // backlight seconds
    fill(87, 94, 48);    // de-bounce
    for (std::int32_t port : {108, 115}) {
        // 9600 baud, 8 data bits, 1 stop bit, no parity, input processed
        fill(port, port, 5);
        fill(port + 1, port + 1, 3);
        fill(port + 3, port + 3, 2);
        fill(port + 4, port + 4, 1);
    }
    for (std::int32_t base : {121, 163}) {
        fill(base, base, 255);           // no default router port
        fill(base + 1, base + 8, 5);     // router baud
        fill(base + 9, base + 16, 2);    // router parity
        fill(base + 17, base + 24, 3);   // router data bits
        fill(base + 33, base + 40, 1);   // router input
    }
    fill(205, 205, 1); // dual tuner output 2 on source 2
    return r;
}

std::uint8_t CSarvelSystemSettings::m_SetBit(std::uint8_t value, std::int16_t bit, bool flag)
{
    return flag ? MBits::SetBit(value, bit) : MBits::ClearBit(value, bit);
}

bool CSarvelSystemSettings::m_SaveData(std::int32_t n) const
{
    // Raises when the record is missing, before the list is asked to save it.
    record(n);
    return model::Project().SystemDataList().Save(n) != 0;
}

CByteArray &CSarvelSystemSettings::record(std::int32_t n) const
{
    const std::shared_ptr<CByteArray> &r = n == 1 ? m_Record1 : m_Record2;
    if (!r)
        orvo::raise(orvo::err::ObjectNotSet);
    return *r;
}

std::uint8_t CSarvelSystemSettings::byteAt(std::int32_t n, std::int32_t position) const
{
    return record(n).Item(position);
}

void CSarvelSystemSettings::put(std::int32_t n, std::int32_t position, std::int32_t value)
{
    CByteArray &r = record(n);
    // Checked before the cast, which would otherwise wrap 256 to 0 and store that.
    if (value < 0 || value > 255)
        orvo::raise(orvo::err::Overflow);
    r.SetItem(position, static_cast<std::uint8_t>(value));
}

bool CSarvelSystemSettings::bitAt(std::int32_t n, std::int32_t position, std::int32_t bit) const
{
    return MBits::IsBitSet(byteAt(n, position), static_cast<std::int16_t>(bit)) == 1;
}

void CSarvelSystemSettings::putBit(std::int32_t n, std::int32_t position, std::int32_t bit, bool flag)
{
    // Reads the record's own byte and writes it back with one bit changed, so the other seven bits
    // survive.
    put(n, position, m_SetBit(byteAt(n, position), static_cast<std::int16_t>(bit), flag));
}

void CSarvelSystemSettings::putBoth(StepLog &log, std::int32_t position, std::int32_t value)
{
    log.step([&] { put(1, position, value); });
    log.step([&] { put(2, position, value); });
}

void CSarvelSystemSettings::putBitBoth(StepLog &log, std::int32_t position, std::int32_t bit, bool flag)
{
    // Each record's own byte is updated, not a copy of record 1's, because bits such as the
    // primary-unit flag may differ between the two.
    log.step([&] { putBit(1, position, bit, flag); });
    log.step([&] { putBit(2, position, bit, flag); });
}

void CSarvelSystemSettings::saveBoth(StepLog &log) const
{
    log.step([&] { m_SaveData(1); });
    log.step([&] { m_SaveData(2); });
}

} // namespace orvo::sarvel
