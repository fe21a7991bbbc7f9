/*
 * Holds two byte records of system settings, reads them from table 12 and writes them back one at
 * a time. Both buffers are created with the list and only emptied or refilled afterwards, which
 * keeps pointers from SystemData valid. Record numbers run from 1 to 2 and pass through one range
 * check before they index the array. Changes made in a buffer reach the project file only through
 * Save.
 */
#include "app/model/CSystemDataList.h"

#include "app/model/RowReader.h"
#include "app/store/MTblSystemData.h"

namespace orvo::model {

namespace {
constexpr std::int32_t kTable = 12;
constexpr std::int32_t F56 = 56, F55 = 55; // record number, bytes
} // namespace

CSystemDataList::CSystemDataList()
    : m_Records{std::make_shared<CByteArray>(), std::make_shared<CByteArray>()}
{
}

// Record n sits at index n - 1, so record 2 is m_Records[1]; 0 and 3 raise before the array is
// touched.
CByteArray &CSystemDataList::record(std::int32_t n) const
{
    if (n != 1 && n != 2)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return *m_Records[n - 1];
}

std::shared_ptr<CByteArray> CSystemDataList::SystemData(std::int32_t n) const
{
    return orvo::trapped("OrvoTovrin.CSystemDataList", "OrvoTovrin.CSystemDataList.SystemData",
                         std::shared_ptr<CByteArray>(), [&] {
                             // Called only for its range check: a wrong number raises here and the
                             // trap returns the null pointer.
                             record(n);
                             return m_Records[n - 1];
                         });
}

std::int32_t CSystemDataList::ReadData()
{
    return orvo::trapped("OrvoTovrin.CSystemDataList", "OrvoTovrin.CSystemDataList.ReadData", std::int32_t{0}, [&] {
        Clear();
        // Record 2 is read only when record 1 gave 0, so the first fault is the one returned.
        std::int32_t r = m_GetRecordInfo(1);
        if (r == 0)
            r = m_GetRecordInfo(2);
        return r;
    });
}

std::int32_t CSystemDataList::m_GetRecordInfo(std::int32_t n)
{
    return trappedNumber("CSystemDataList", "CSystemDataList.m_GetRecordInfo", [&] {
        RowReader sel;
        sel.Select(kTable, Field(F56) + QStringLiteral(" = ") + QString::number(n));
        const std::int32_t count = sel.Count();
        // A record stored twice is no error: it reads empty.
        if (count == 1) {
            // Only a single matching row is taken. With none, the record stays empty as ReadData's
            // Clear left it.
            ByteArray bytes = sel.Blob(0, F55);
            if (!bytes.empty())
                record(n).AddBytes(bytes);
        }
    });
}

void CSystemDataList::Clear()
{
    orvo::trapped("OrvoTovrin.CSystemDataList", "OrvoTovrin.CSystemDataList.Clear", [&] {
        // The buffers are emptied in place. Assigning new ones would cut off holders of a pointer
        // that SystemData handed out.
        m_Records[0]->Clear();
        m_Records[1]->Clear();
    });
}

std::int32_t CSystemDataList::Save(std::int32_t n)
{
    return orvo::trapped("OrvoTovrin.CSystemDataList", "OrvoTovrin.CSystemDataList.Save", std::int32_t{0}, [&] {
        // A number other than 1 or 2 raises here, before the store is called, and gives 0 rows.
        ByteArray bytes = record(n).ByteArray();
        return MTblSystemData::f_SaveSystemData(n, bytes);
    });
}

} // namespace orvo::model
