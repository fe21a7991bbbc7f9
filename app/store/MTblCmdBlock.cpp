/*
 * Stores the headers that route placed commands and changes them afterwards. f_SaveHeaderData
 * inserts a whole row; the single-value updates and f_UpdateConditions go through one helper that
 * finds the row by header ID. Reference counts have their own path, and f_DeleteNoRefHeaders
 * removes the rows that nothing refers to any more. Functions share no state beyond the table
 * itself, as each call makes its own writer.
 */
#include "app/store/MTblCmdBlock.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblCmdBlock {

namespace {

constexpr std::int32_t kHeaders = 7;
// ID, type, parameter, destination source and zone, match register,
// condition count and bytes, ref count.
constexpr std::int32_t F22 = 22, F26 = 26, F27 = 27, F99 = 99, F98 = 98, F100 = 100, F28 = 28, F29 = 29, F30 = 30;

const QString kModule = QStringLiteral("MTblCmdBlock");

// Common body of the column updates. The operation name is handed to the writer, so each caller
// passes its own function name. On failure the result comes from the writer, otherwise it is the
// count from the update.
std::int32_t UpdateColumns(const QString &operation, std::int32_t headerID, const Columns &columns)
{
    WriterCall w(Reaction::Stop, kModule, operation);
    std::int32_t count = 0;
    // The empty argument is the place of the row test that UpdatePicture in MTblBmp fills; no such
    // test is given here.
    if (!UpdateByKey(w, kHeaders, KeyCondition(F22, headerID), columns, {}, count))
        return w.Count();
    return count;
}

} // namespace

std::int32_t f_SaveHeaderData(HeaderData &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblCmdBlock"), QStringLiteral("f_SaveHeaderData"));
    Columns columns{{F26, Integer(data.TypeParam)}, {F27, Integer(data.Parameter)}, {F28, Integer(data.ConditionCount)}};
    // The condition bytes are added just for a positive count; with a count of 0 the row is
    // inserted without that column.
    if (data.ConditionCount > 0)
        columns.push_back({F29, Bytes(data.ConditionBytes)});
    columns.push_back({F30, Integer(data.RefCount)});
    columns.push_back({F99, Integer(data.DestSource)});
    columns.push_back({F98, Integer(data.DestZone)});
    columns.push_back({F100, Integer(data.MatchRegister)});
    std::int32_t id = 0;
    InsertObject(w, kHeaders, F22, &IProjectData::CmdHeaderList, columns, id);
    return id;
}

std::int32_t f_UpdateType(std::int32_t headerID, std::uint8_t value)
{
    // The value is a single byte, so this and the four updates below take 0 to 255, while the
    // insert writes the same columns as integers from the record.
    return UpdateColumns(QStringLiteral("f_UpdateType"), headerID, {{F26, Byte(value)}});
}

std::int32_t f_UpdateParameter(std::int32_t headerID, std::uint8_t value)
{
    return UpdateColumns(QStringLiteral("f_UpdateParameter"), headerID, {{F27, Byte(value)}});
}

std::int32_t f_UpdateDestZone(std::int32_t headerID, std::uint8_t value)
{
    return UpdateColumns(QStringLiteral("f_UpdateDestZone"), headerID, {{F98, Byte(value)}});
}

std::int32_t f_UpdateDestSource(std::int32_t headerID, std::uint8_t value)
{
    return UpdateColumns(QStringLiteral("f_UpdateDestSource"), headerID, {{F99, Byte(value)}});
}

std::int32_t f_UpdateMatchReg(std::int32_t headerID, std::uint8_t value)
{
    return UpdateColumns(QStringLiteral("f_UpdateMatchReg"), headerID, {{F100, Byte(value)}});
}

std::int32_t f_UpdateConditions(std::int32_t headerID, std::int32_t conditionCount, ByteArray &conditionBytes)
{
    return UpdateColumns(QStringLiteral("f_UpdateConditions"), headerID,
                         {{F28, Integer(conditionCount)}, {F29, Bytes(conditionBytes)}});
}

std::int32_t f_UpdateRefCount(std::int32_t headerID, std::int32_t action)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateRefCount"));
    std::int32_t count = 0;
    // The count column comes before the key column in this call. Both are plain integers, so
    // swapping them would still compile.
    if (!ChangeRefCount(w, kHeaders, F30, F22, headerID, action, count))
        return w.Count();
    return count;
}

std::int32_t f_DeleteNoRefHeaders()
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeleteNoRefHeaders"));
    std::int32_t count = 0;
    // Selects by reference count and not by ID, so one call covers the whole table.
    if (!DeleteWhere(w, kHeaders, UnreferencedCondition(F30), count))
        return w.Count();
    return count;
}

} // namespace MTblCmdBlock
