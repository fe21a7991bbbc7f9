/*
 * Reads the source rows of table 18 into kvSource objects and keeps them under their source
 * numbers. The public methods wrap an inner IdKeyedList and turn a null source, a held number or a
 * missing number into a trapped fault.
 */
#include "app/model/CSourceList.h"

#include "app/model/RowReader.h"

namespace orvo::model {

namespace {
constexpr std::int32_t kTable = 18;
constexpr std::int32_t F71 = 71, F72 = 72, F73 = 73; // number, icon ID, text
} // namespace

std::int32_t CSourceList::ReadData()
{
    Clear();
    return m_GetSourceList();
}

std::int32_t CSourceList::m_GetSourceList()
{
    return trappedNumber("CSourceList", "CSourceList.m_GetSourceList", [&] {
        RowReader sel;
        const std::int32_t count = sel.SelectSorted(kTable, {F71});
        for (std::int32_t row = 0; row < count; ++row) {
            SourceRecord r;
            r.SourceNumber = sel.Int(row, F71);
            r.Text = sel.Text(row, F73);
            r.IconID = sel.Int(row, F72);
            auto source = std::make_shared<kvSource>();
            // No icon list is passed here, unlike in CSarvelSource, so the source has only the
            // icon ID from its row to go by.
            source->f_Initialize(r);
            Add(source);
        }
    });
}

void CSourceList::Add(const Ptr &source)
{
    orvo::trapped("OrvoTovrin.CSourceList", "OrvoTovrin.CSourceList.Add", [&] {
        if (!source)
            orvo::raise(orvo::err::ObjectNotSet);
        // The inner list reports a held number by returning false; raising it here brings it to
        // the trap, which logs it.
        if (!m_Sources.Add(source, source->SourceNumber()))
            raiseKeyInUse();
    });
}

void CSourceList::Remove(std::int32_t sourceNumber)
{
    orvo::trapped("OrvoTovrin.CSourceList", "OrvoTovrin.CSourceList.Remove", [&] {
        // Removing a number that is not listed is a fault, so it is tested before the inner list
        // is touched.
        if (!m_Sources.Contains(sourceNumber))
            orvo::raise(orvo::err::InvalidCall);
        m_Sources.Remove(sourceNumber);
    });
}

} // namespace orvo::model
