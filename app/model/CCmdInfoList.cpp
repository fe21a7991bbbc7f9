/*
 * Keeps the catalogue rows in two indexes, one by ID and one by command ID and type, and finds the
 * row equal to a given record. Reading goes through Add, which fills both indexes, and Clear
 * empties both, so the two describe the same rows. A lookup picks the group by its key first and
 * compares texts only inside it.
 */
#include "app/model/CCmdInfoList.h"

#include "app/model/RowReader.h"
#include "app/store/TableWriterSupport.h"

namespace orvo::model {

namespace {

constexpr std::int32_t kTable = 17;
// ID, command ID, brand, component, name, type, ref count.
constexpr std::int32_t F89 = 89, F93 = 93, F91 = 91, F92 = 92, F90 = 90, F97 = 97, F94 = 94;

orvo::com::BStr toBStr(const QString &s) { return orvo::com::BStr(s.toStdU16String()); }

// A text as its column keeps it.
QString stored(const orvo::com::BStr &text, std::size_t width)
{
    // The cut works in place, so it is made on a copy and the caller's text keeps its full length.
    orvo::com::BStr t = text;
    TableWriterSupport::CutText(t, width);
    return QString::fromStdU16String(t.str());
}

bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

std::int32_t CCmdInfoList::ReadData()
{
    Clear();
    return m_GetCmdInfoList();
}

std::int32_t CCmdInfoList::m_GetCmdInfoList()
{
    return trappedNumber("OrvoTovrin.CCmdInfoList", "OrvoTovrin.CCmdInfoList.m_GetCmdInfoList", [&] {
        RowReader sel;
        // Rows are added in this order, which makes it the order of NewEnum and of the rows inside
        // each group.
        const std::int32_t count = sel.SelectSorted(kTable, {F91, F92, F90});
        for (std::int32_t row = 0; row < count; ++row) {
            CmdInfoRecord r;
            r.Brand = toBStr(sel.Text(row, F91));
            r.CmdID = sel.Int(row, F93);
            r.Component = toBStr(sel.Text(row, F92));
            r.ID = sel.Int(row, F89);
            r.Name = toBStr(sel.Text(row, F90));
            r.CmdType = sel.Int(row, F97);
            r.RefCount = sel.Int(row, F94);
            auto info = std::make_shared<CCmdInfo>();
            info->f_Initialize(r);
            Add(info);
        }
    });
}

void CCmdInfoList::Add(const Ptr &info)
{
    if (!info)
        return;
    // A row whose ID is already held is kept out of the groups as well; otherwise GetInfoObj could
    // return an object that Item does not know.
    const bool added = m_Infos.Add(info, info->ID());
    m_Infos.UpdateLastID(info->ID());
    if (added)
        m_AddInfoToCmdIDList(info);
}

void CCmdInfoList::m_AddInfoToCmdIDList(const Ptr &info)
{
    // Creates the group when this is the first row with its command ID and type.
    Group &g = m_Groups[{info->CmdID(), info->TovrinType()}];
    for (const Ptr &held : g)
        if (held->ID() == info->ID())
            return;
    g.push_back(info);
}

const CCmdInfoList::Group *CCmdInfoList::m_GetCmdIdCollection(const GroupKey &key) const
{
    // Uses find, not the index operator, so that asking for an unknown key adds no empty group;
    // the caller gets a null pointer instead.
    auto it = m_Groups.find(key);
    return it == m_Groups.end() ? nullptr : &it->second;
}

CCmdInfoList::Ptr CCmdInfoList::GetInfoObj(const CmdInfoRecord &record) const
{
    const Group *g = m_GetCmdIdCollection({record.CmdID, record.CmdType});
    if (!g)
        return {};
    // The first equal row of the group wins. The ID and reference count of the record are not
    // compared, so a record for a row not stored yet can be looked up.
    for (const Ptr &info : *g)
        if (m_IsInfoDataEqual(info->f_GetInfoData(), record))
            return info;
    return {};
}

bool CCmdInfoList::m_IsInfoDataEqual(const CmdInfoRecord &held, const CmdInfoRecord &wanted)
{
    using TableWriterSupport::kCommandNameWidth;
    using TableWriterSupport::kNameWidth;
    // The held texts are cut as stored; the wanted ones are cut the same way,
    // so a long name finds the row stored for it.
    return held.CmdID == wanted.CmdID && held.CmdType == wanted.CmdType &&
           sameText(stored(held.Brand, kNameWidth), stored(wanted.Brand, kNameWidth)) &&
           sameText(stored(held.Component, kNameWidth), stored(wanted.Component, kNameWidth)) &&
           sameText(stored(held.Name, kCommandNameWidth), stored(wanted.Name, kCommandNameWidth));
}

void CCmdInfoList::Clear()
{
    m_Infos.Clear();
    m_Groups.clear();
}

} // namespace orvo::model
