// TEMPORARY: see PendingLists.h.
#include "app/model/PendingLists.h"

#include <algorithm>

#include "app/foundation/MCRC16.h"
#include "app/model/ModelSupport.h"
#include "app/store/MTblCmd.h"
#include "app/store/TableWriterSupport.h"

namespace orvo::model {

std::uint8_t CCommand::CmdElement(std::int32_t n) const
{
    // The bound is the number of bytes held, not CmdLen. A result of 0 can also be a real zero
    // byte of the command, so it does not prove that n was out of range.
    if (n < 1 || n > static_cast<std::int32_t>(m_Data.CmdBytes.size()))
        return 0;
    return m_Data.CmdBytes[static_cast<std::size_t>(n - 1)];
}

void CCommand::f_UpdateRefCount(std::int32_t action)
{
    // The table is updated first, and the count in memory follows only when that call returns 1,
    // which keeps the two in step. Any other action stops at the first test and never reaches the
    // table.
    if ((action == kRefAdd || action == kRefSub) && MTblCmd::f_UpdateRefCount(ID(), action) == 1)
        m_Data.RefCount += action == kRefAdd ? 1 : -1;
}

std::int32_t CCommandList::ReadData()
{
    Clear();
    std::int32_t r = TrapReader("CCommandList", "CCommandList.ReadData", [&] {
        TableSelect s(8);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({31});
        for (std::int32_t row = 0; row < count; ++row) {
            CommandData d;
            d.CmdID = s.Int(row, 31);
            d.CRC = s.Int(row, 35);
            d.RefCount = s.Int(row, 33);
            // Lengths are forced into 0 to 200 before they size anything: a stored -3 becomes 0
            // and 250 becomes 200.
            d.CmdLen = std::clamp(s.Int(row, 34), 0, 200);
            d.ToggleLen = std::clamp(s.Int(row, 96), 0, 200);
            if (d.CmdLen) {
                d.CmdBytes = s.Blob(row, 32);
                // The bytes are cut or extended to the clamped length, so that their size equals
                // CmdLen; GetCmdObj compares sizes as well as contents. With a length of 0 the
                // column is not read at all.
                d.CmdBytes.resize(static_cast<std::size_t>(d.CmdLen));
            }
            if (d.ToggleLen) {
                d.ToggleBytes = s.Blob(row, 95);
                d.ToggleBytes.resize(static_cast<std::size_t>(d.ToggleLen));
            }
            auto c = std::make_shared<CCommand>();
            c->f_Initialize(d);
            Add(c);
        }
    });
    // A failure part way through would leave the rows added so far, so the list is emptied before
    // the number goes back.
    if (r)
        Clear();
    return r;
}

CCommandList::Ptr CCommandList::GetCmdObj(CommandData &record) const
{
    // The CRC is written into the caller's record, which therefore keeps it after the search; 0
    // counts as not yet computed.
    if (record.CRC == 0)
        record.CRC = MCRC16::GetCmdCRC(record);
    for (const Ptr &c : Items()) {
        const CommandData d = c->f_CmdData();
        // CRC and lengths only rule out commands cheaply. Equal CRCs do not prove equal bytes, so
        // the contents are still compared below.
        if (d.CRC != record.CRC || d.CmdLen != record.CmdLen || d.ToggleLen != record.ToggleLen)
            continue;
        if (!std::equal(d.CmdBytes.begin(), d.CmdBytes.end(), record.CmdBytes.begin(), record.CmdBytes.end()))
            continue;
        // The toggle lengths are equal here. When they are 0, whatever the record holds in
        // ToggleBytes is ignored.
        if (d.ToggleLen <= 0 || d.ToggleBytes == record.ToggleBytes)
            return c;
    }
    return {};
}

void CCmdInfo::f_UpdateRefCount(std::int32_t action)
{
    if ((action == kRefAdd || action == kRefSub) && MTblCmd::f_UpdateCmdInfoRefCount(ID(), action) == 1)
        m_Data.RefCount += action == kRefAdd ? 1 : -1;
}

std::int32_t CCmdInfoList::ReadData()
{
    Clear();
    return TrapReader("OrvoTovrin.CCmdInfoList", "OrvoTovrin.CCmdInfoList.ReadData", [&] {
        TableSelect s(17);
        const std::int32_t count = s.Count();
        // Sorted by brand, then component, then name, so the entries are added in that order and
        // not by ID.
        if (count > 0)
            s.Sort({91, 92, 90});
        for (std::int32_t row = 0; row < count; ++row) {
            CmdInfoData d;
            d.Brand = orvo::com::BStr(s.Text(row, 91).toStdU16String());
            d.CmdID = s.Int(row, 93);
            d.Component = orvo::com::BStr(s.Text(row, 92).toStdU16String());
            d.ID = s.Int(row, 89);
            d.Name = orvo::com::BStr(s.Text(row, 90).toStdU16String());
            d.CmdType = s.Int(row, 97);
            d.RefCount = s.Int(row, 94);
            auto i = std::make_shared<CCmdInfo>();
            i->f_Initialize(d);
            Add(i);
        }
    });
}

CCmdInfoList::Ptr CCmdInfoList::GetInfoObj(const CmdInfoData &record) const
{
    // The texts are cut on a copy, which leaves the caller's record whole. Without the cut, a name
    // longer than its column could not equal the shortened form read from the table.
    CmdInfoData cut = record;
    TableWriterSupport::CutText(cut.Name, TableWriterSupport::kCommandNameWidth);
    TableWriterSupport::CutText(cut.Brand, TableWriterSupport::kNameWidth);
    TableWriterSupport::CutText(cut.Component, TableWriterSupport::kNameWidth);
    auto same = [](const orvo::com::BStr &a, const orvo::com::BStr &b) {
        return QString::fromStdU16String(a.str()).compare(QString::fromStdU16String(b.str()), Qt::CaseInsensitive) ==
               0;
    };
    for (const Ptr &i : Items()) {
        const CmdInfoData d = i->f_GetInfoData();
        // ID and RefCount take no part in the match. Texts differing only in case are equal, so
        // "Volume Up" finds "VOLUME UP" if the command ID and type agree too.
        if (d.CmdID == cut.CmdID && d.CmdType == cut.CmdType && same(d.Brand, cut.Brand) &&
            same(d.Component, cut.Component) && same(d.Name, cut.Name))
            return i;
    }
    return {};
}

} // namespace orvo::model
