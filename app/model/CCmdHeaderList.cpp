/*
 * Loads the command headers of table 7 into an ID-keyed list and finds the held header that
 * matches a given record. ReadData builds a record for each row, cuts its condition count to the
 * bytes really there, and adds the object made from it. The lookup relies on that count, since it
 * compares just that many condition bytes.
 */
#include "app/model/CCmdHeaderList.h"

#include <algorithm>

#include "app/foundation/MErrorHandler.h"
#include "app/model/ModelSupport.h"

namespace orvo::model {

namespace {
constexpr std::int32_t kHeaders = 7;
constexpr std::int32_t F22 = 22, F26 = 26, F27 = 27, F28 = 28, F29 = 29, F30 = 30, F98 = 98, F99 = 99, F100 = 100;
} // namespace

bool CCmdHeaderList::m_AreLunetHeadersEqual(const HeaderData &a, const HeaderData &b)
{
    if (a.TypeParam != b.TypeParam || a.Parameter != b.Parameter || a.DestSource != b.DestSource ||
        a.DestZone != b.DestZone || a.MatchRegister != b.MatchRegister || a.ConditionCount != b.ConditionCount)
        return false;
    // Without conditions the routing fields decide alone; whatever the byte arrays hold is not
    // looked at.
    if (a.ConditionCount <= 0)
        return true;
    const auto n = static_cast<std::size_t>(a.ConditionCount);
    // A record built elsewhere may announce more bytes than it carries. Such a pair is logged and
    // counts as different, so that the comparison below never runs past the end of an array.
    if (a.ConditionBytes.size() < n || b.ConditionBytes.size() < n) {
        MErrorHandler::LogError(QStringLiteral("OrvoTovrin.CCmdHeaderList"),
                                QStringLiteral("OrvoTovrin.CCmdHeaderList.m_AreLunetHeadersEqual"),
                                orvo::err::SubscriptOutOfRange, orvo::errorDescription(orvo::err::SubscriptOutOfRange),
                                0);
        return false;
    }
    return std::equal(a.ConditionBytes.begin(), a.ConditionBytes.begin() + a.ConditionCount, b.ConditionBytes.begin());
}

CCmdHeaderList::Ptr CCmdHeaderList::GetLunetHeaderObj(const HeaderData &data) const
{
    // ID and reference count take no part in the match, so a record without an ID yet can find its
    // header.
    for (const Ptr &h : Items())
        if (m_AreLunetHeadersEqual(h->f_GetHeaderData(), data))
            return h;
    return {};
}

void CCmdHeaderList::Add(const Ptr &header)
{
    if (header)
        IdKeyedList::Add(header, header->ID());
}

std::int32_t CCmdHeaderList::ReadData()
{
    Clear();
    // A header list that could not be read must stop the load: new headers
    // would take IDs that the file already holds.
    std::int32_t r = TrapReader("CCmdHeaderList", "CCmdHeaderList.m_GetHeaderList", [&] {
        TableSelect s(kHeaders);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({F22});
        for (std::int32_t row = 0; row < count; ++row) {
            HeaderData d;
            d.ConditionCount = s.Int(row, F28);
            d.DestSource = s.Int(row, F99);
            d.DestZone = s.Int(row, F98);
            d.ID = s.Int(row, F22);
            d.MatchRegister = s.Int(row, F100);
            d.Parameter = s.Int(row, F27);
            // The block holds 26 bytes: a larger count is cut to what is there.
            d.ConditionCount = std::clamp(d.ConditionCount, 0, kvCmdBlock::kMaxConditions);
            if (d.ConditionCount > 0) {
                d.ConditionBytes = s.Blob(row, F29);
                // Second cut, to the bytes the column delivered: a count of 5 with a blob of 3
                // bytes becomes 3.
                d.ConditionCount = std::min<std::int32_t>(d.ConditionCount,
                                                          static_cast<std::int32_t>(d.ConditionBytes.size()));
            }
            d.RefCount = s.Int(row, F30);
            d.TypeParam = s.Int(row, F26);
            auto h = std::make_shared<kvCmdBlock>();
            h->f_Initialize(d);
            Add(h);
        }
    });
    // Drops the rows read before the fault, so a non-zero result comes with an empty list, not a
    // partial one.
    if (r != 0)
        Clear();
    return r;
}

} // namespace orvo::model
