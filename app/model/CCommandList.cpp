/*
 * Keeps the stored commands in an ID collection and in buckets by CRC, so that a command with the
 * same bytes can be found without comparing against the whole list. Loading fills the ID
 * collection from table 8 first and then builds the buckets from it. Add, Remove and Clear deal
 * with both indexes, which must hold the same commands. Faults inside the helpers come back as
 * error numbers, and zero means success.
 */
#include "app/model/CCommandList.h"

#include <algorithm>

#include "app/foundation/MCRC16.h"
#include "app/model/RowReader.h"

namespace orvo::model {

namespace {

constexpr std::int32_t kTable = 8;
// ID, CRC, length, bytes, toggle length, toggle bytes, ref count.
constexpr std::int32_t F31 = 31, F35 = 35, F34 = 34, F32 = 32, F96 = 96, F95 = 95, F33 = 33;
constexpr std::int32_t kMaxBytes = 200;

// The first n bytes of a column, never more than it delivered.
ByteArray firstBytes(const ByteArray &column, std::int32_t n)
{
    // Also keeps a negative length from turning into a huge unsigned one in the cast below.
    if (n <= 0)
        return {};
    // The smallest of three limits wins: n = 300 on a column of 250 bytes gives 200 bytes, n = 5
    // on a column of 3 gives 3.
    const auto take = std::min<std::size_t>({static_cast<std::size_t>(n), column.size(),
                                             static_cast<std::size_t>(kMaxBytes)});
    return ByteArray(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(take));
}

// Equal first n bytes; an array shorter than n is a subscript error.
bool sameBytes(const ByteArray &a, const ByteArray &b, std::int32_t n)
{
    if (n <= 0)
        return true;
    const auto len = static_cast<std::size_t>(n);
    // Checked before std::equal, which would read past the end of a short array. The trap in
    // m_AreCommandsEqual turns the error into "not equal".
    if (a.size() < len || b.size() < len)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return std::equal(a.begin(), a.begin() + n, b.begin());
}

} // namespace

std::int32_t CCommandList::CommandCRC(const CmdRecord &record) { return MCRC16::GetCmdCRC(record); }

std::int32_t CCommandList::ReadData()
{
    Clear();
    // The ID pass must come first, because the CRC pass walks the collection it fills. If either
    // fails, both indexes are emptied, so no half-built list remains.
    std::int32_t r = m_GetCommandListByID();
    if (r != 0) {
        Clear();
        return r;
    }
    r = m_GetCommandListbyCRC();
    if (r != 0) {
        Clear();
        return r;
    }
    return 0;
}

std::int32_t CCommandList::m_GetCommandListByID()
{
    return trappedNumber("CCommandList", "CCommandList.m_GetCommandListByID", [&] {
        RowReader sel;
        const std::int32_t count = sel.SelectSorted(kTable, {F31});
        for (std::int32_t row = 0; row < count; ++row) {
            CmdRecord r;
            r.CmdID = sel.Int(row, F31);
            r.CRC = sel.Int(row, F35);
            r.RefCount = sel.Int(row, F33);
            r.CmdLen = sel.Int(row, F34);
            r.ToggleLen = sel.Int(row, F96);
            if (r.CmdLen != 0)
                r.CmdBytes = firstBytes(sel.Blob(row, F32), r.CmdLen);
            if (r.ToggleLen != 0)
                r.ToggleBytes = firstBytes(sel.Blob(row, F95), r.ToggleLen);
            auto command = std::make_shared<CCommand>();
            command->f_Initialize(r);
            // A repeated ID ends the whole load with an error, and ReadData then clears the list.
            if (!m_Commands.Add(command, r.CmdID))
                raiseKeyInUse();
        }
    });
}

std::int32_t CCommandList::m_GetCommandListbyCRC()
{
    return trappedNumber("CCommandList", "CCommandList.m_GetCommandListbyCRC", [&] {
        for (const Ptr &c : m_Commands.Items()) {
            const std::int32_t r = m_AddToCRCList(c);
            // m_AddToCRCList traps its own faults and returns a number; raising it again stops the
            // loop and passes the same number out to ReadData.
            if (r != 0)
                orvo::raise(r);
        }
    });
}

std::int32_t CCommandList::m_AddToCRCList(const Ptr &command)
{
    return trappedNumber("CCommandList", "CCommandList.m_AddToCRCList", [&] {
        // Different commands may share a CRC, so each value leads to a bucket. Only a repeated ID
        // within the bucket is refused.
        Bucket &bucket = m_ByCRC[command->CRC()];
        for (const Ptr &held : bucket)
            if (held->ID() == command->ID())
                raiseKeyInUse();
        bucket.push_back(command);
    });
}

bool CCommandList::m_AddToIDList(const Ptr &command)
{
    // A null pointer or a held ID is raised and trapped here, and the comparison with 0 turns the
    // outcome into a plain yes or no. Add therefore passes no null pointer on to the CRC index.
    return trappedNumber("CCommandList", "CCommandList.Add", [&] {
               if (!command)
                   orvo::raise(orvo::err::ObjectNotSet);
               if (!m_Commands.Add(command, command->ID()))
                   raiseKeyInUse();
           }) == 0;
}

void CCommandList::Add(const Ptr &command)
{
    // A command whose ID is held already stays out of the CRC index too, so
    // that a lookup never finds an object the ID collection does not hold.
    if (m_AddToIDList(command))
        m_AddToCRCList(command);
}

const CCommandList::Bucket *CCommandList::m_GetCRCCollection(std::int32_t crc) const
{
    auto it = m_ByCRC.find(crc);
    return it == m_ByCRC.end() ? nullptr : &it->second;
}

CCommandList::Ptr CCommandList::GetCmdObj(CmdRecord &record) const
{
    // A CRC of 0 means "not worked out yet". The computed value is written into the caller's
    // record, which is why the parameter is not const.
    if (record.CRC == 0)
        record.CRC = CommandCRC(record);
    const Bucket *bucket = m_GetCRCCollection(record.CRC);
    if (!bucket)
        return {};
    // An equal CRC only narrows the search; the bytes decide.
    for (const Ptr &c : *bucket)
        if (m_AreCommandsEqual(c->f_CmdData(), record))
            return c;
    return {};
}

bool CCommandList::m_AreCommandsEqual(const CmdRecord &a, const CmdRecord &b)
{
    return orvo::trapped("CCommandList", "CCommandList.m_AreCommandsEqual", false, [&] {
        if (a.CmdLen != b.CmdLen || !sameBytes(a.CmdBytes, b.CmdBytes, a.CmdLen))
            return false;
        // The toggle code is part of a command's identity: two commands with the same bytes but
        // different toggle lengths are stored apart.
        if (a.ToggleLen != b.ToggleLen)
            return false;
        if (a.ToggleLen <= 0)
            return true;
        return sameBytes(a.ToggleBytes, b.ToggleBytes, a.ToggleLen);
    });
}

void CCommandList::Clear()
{
    m_Commands.Clear();
    m_ByCRC.clear();
}

void CCommandList::Remove(const Ptr &command)
{
    orvo::trapped("OrvoTovrin.CCommandList", "OrvoTovrin.CCommandList.Remove", [&] {
        if (!command)
            orvo::raise(orvo::err::ObjectNotSet);
        // Asked before the removal, since afterwards the ID would be gone in either case. The flag
        // delays the error, so that a command absent from one index is still taken out of the
        // other.
        bool failed = !m_Commands.Contains(command->ID());
        m_Commands.Remove(command->ID());
        auto it = m_ByCRC.find(command->CRC());
        if (it == m_ByCRC.end()) {
            failed = true;
        } else {
            Bucket &b = it->second;
            // Matched by ID, not by pointer, so another object with the same ID and CRC removes
            // the held one.
            auto pos = std::find_if(b.begin(), b.end(), [&](const Ptr &c) { return c->ID() == command->ID(); });
            if (pos == b.end())
                failed = true;
            else
                b.erase(pos);
            // Drops the bucket with its last command, so that CRC values no longer in use do not
            // pile up in the map.
            if (b.empty())
                m_ByCRC.erase(it);
        }
        // Raised only after both indexes have been dealt with; the trap ends it here, and the
        // caller gets no result to test.
        if (failed)
            orvo::raise(orvo::err::InvalidCall);
    });
}

} // namespace orvo::model
