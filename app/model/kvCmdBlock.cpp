/*
 * Keeps one command header in memory in step with its stored row. The setters test the ID, write
 * the column and change the member last, so a raised error leaves the object as it was.
 * f_Initialize fills the object from a record, and f_GetHeaderData turns it back into one. The
 * reference count moves apart from the other fields, through f_UpdateRefCount.
 */
#include "app/model/kvCmdBlock.h"

#include <algorithm>

#include "app/foundation/MErrorHandler.h"
#include "app/model/CError.h"
#include "app/model/ModelSupport.h"
#include "app/store/MTblCmdBlock.h"

namespace orvo::model {

namespace {

// One byte property: the ID test, the column's writer, then the object.
template <class Write>
void setByte(std::int32_t id, std::uint8_t value, std::uint8_t &field, Write write, const char *source)
{
    if (id < 0)
        CError().RaiseError(520, QLatin1String(source));
    // Any result other than one changed row raises 513, and the raise skips the assignment below,
    // so the field keeps the value it had.
    if (write(id, value) != 1)
        CError().RaiseError(513, QLatin1String(source));
    field = value;
}

} // namespace

std::uint8_t kvCmdBlock::Condition(std::int32_t n) const
{
    // The range test must come before the cast: for n = 0 the index n - 1 would turn into a huge
    // unsigned number.
    if (n < 1 || n > ConditionCount())
        return 0;
    return m_Conditions[static_cast<std::size_t>(n - 1)];
}

void kvCmdBlock::SetCondition(std::int32_t n, std::uint8_t value)
{
    const QString source = QStringLiteral("kvCmdBlock.Condition(Let)");
    if (m_ID < 0)
        CError().RaiseError(520, source);
    // With 3 conditions, n = 2 replaces the second byte, n = 4 appends and n = 5 raises 519. With
    // a full block of 26, n = 27 passes this test and is stopped by the next one with 527.
    if (n > ConditionCount() + 1)
        CError().RaiseError(519, source);
    // The row cannot keep more than its block holds.
    if (n > kMaxConditions)
        CError().RaiseError(527, source);
    // The change is made on a copy, so m_Conditions still holds the old bytes if the write below
    // raises.
    std::vector<std::uint8_t> bytes = m_Conditions;
    if (n >= 1) {
        if (n == ConditionCount() + 1)
            bytes.push_back(value);
        else
            bytes[static_cast<std::size_t>(n - 1)] = value;
    }
    ByteArray out(bytes.begin(), bytes.end());
    if (MTblCmdBlock::f_UpdateConditions(m_ID, static_cast<std::int32_t>(out.size()), out) != 1)
        CError().RaiseError(513, source);
    m_Conditions = std::move(bytes);
}

void kvCmdBlock::SetMatchRegister(std::uint8_t v)
{
    setByte(m_ID, v, m_MatchRegister, MTblCmdBlock::f_UpdateMatchReg, "kvCmdBlock.MatchRegister(Let)");
}
void kvCmdBlock::SetDestSource(std::uint8_t v)
{
    setByte(m_ID, v, m_DestSource, MTblCmdBlock::f_UpdateDestSource, "kvCmdBlock.DestSource(Let)");
}
void kvCmdBlock::SetDestZone(std::uint8_t v)
{
    setByte(m_ID, v, m_DestZone, MTblCmdBlock::f_UpdateDestZone, "kvCmdBlock.DestZone(Let)");
}
void kvCmdBlock::SetParameter(std::uint8_t v)
{
    setByte(m_ID, v, m_Parameter, MTblCmdBlock::f_UpdateParameter, "kvCmdBlock.Parameter(Let)");
}
void kvCmdBlock::SetTypeParam(std::uint8_t v)
{
    setByte(m_ID, v, m_TypeParam, MTblCmdBlock::f_UpdateType, "kvCmdBlock.TypeParam(Let)");
}

void kvCmdBlock::f_Initialize(const HeaderData &d)
{
    const QString module = QStringLiteral("OrvoTovrin.kvCmdBlock");
    const QString proc = QStringLiteral("OrvoTovrin.kvCmdBlock.f_Initialize");
    // An unfit value sets the field to 0 instead of leaving it, so nothing from an earlier load
    // survives. 255 is kept, 256 and -1 are logged, and loading goes on with the next field.
    auto toByte = [&](std::int32_t v, std::uint8_t &field, const char *name) {
        if (v < 0 || v > 255) {
            field = 0;
            MErrorHandler::LogError(module, proc, orvo::err::Overflow,
                                    QStringLiteral("%1 %2 does not fit in a byte").arg(QLatin1String(name)).arg(v), 0);
            return;
        }
        field = static_cast<std::uint8_t>(v);
    };
    m_ID = d.ID;
    toByte(d.TypeParam, m_TypeParam, "TypeParam");
    toByte(d.Parameter, m_Parameter, "Parameter");
    toByte(d.DestSource, m_DestSource, "DestSource");
    toByte(d.DestZone, m_DestZone, "DestZone");
    toByte(d.MatchRegister, m_MatchRegister, "MatchRegister");
    m_RefCount = d.RefCount;
    // Both limits are needed to keep begin() + n inside the record: a count of 30 with 12 bytes
    // present becomes 26 here and 12 on the next line, and a count of -1 becomes 0.
    std::int32_t n = std::clamp(d.ConditionCount, 0, kMaxConditions);
    n = std::min<std::int32_t>(n, static_cast<std::int32_t>(d.ConditionBytes.size()));
    m_Conditions.assign(d.ConditionBytes.begin(), d.ConditionBytes.begin() + n);
}

HeaderData kvCmdBlock::f_GetHeaderData() const
{
    HeaderData d;
    d.ID = m_ID;
    d.TypeParam = m_TypeParam;
    d.Parameter = m_Parameter;
    d.DestSource = m_DestSource;
    d.DestZone = m_DestZone;
    d.MatchRegister = m_MatchRegister;
    d.ConditionCount = ConditionCount();
    d.ConditionBytes.assign(m_Conditions.begin(), m_Conditions.end());
    d.RefCount = 0;
    return d;
}

void kvCmdBlock::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    // The member moves only along with the row: from 3 it goes to 4 or 2, and it stays 3 when no
    // row was changed.
    if (MTblCmdBlock::f_UpdateRefCount(m_ID, action) == 1)
        m_RefCount += action == kRefAdd ? 1 : -1;
}

} // namespace orvo::model
