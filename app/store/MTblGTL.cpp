/*
 * Inserts, updates and deletes the rows that tie a GTL key to its two tier macros. Each function
 * makes its own writer and addresses existing rows by GTL ID. The macro IDs and the reference
 * count are changed by separate functions, so neither update disturbs the other's columns.
 */
#include "app/store/MTblGTL.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblGTL {

namespace {

constexpr std::int32_t kGTLs = 4;
constexpr std::int32_t F9 = 9, F14 = 14, F15 = 15, F18 = 18; // ID, tier-1, tier-2, ref count

const QString kModule = QStringLiteral("MTblGTL");

} // namespace

std::int32_t f_SaveGTLData(GTLData &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblGTL"), QStringLiteral("f_SaveGTLData"));
    std::int32_t id = 0;
    InsertObject(w, kGTLs, F9, &IProjectData::GTLList,
                 {{F14, Integer(data.Tier1MacroID)}, {F15, Integer(data.Tier2MacroID)}, {F18, Integer(data.RefCount)}},
                 id);
    return id;
}

std::int32_t f_UpdateGTL(GTLData &data)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateGTL"));
    std::int32_t count = 0;
    if (!UpdateByKey(w, kGTLs, KeyCondition(F9, data.ID),
                     {{F14, Integer(data.Tier1MacroID)}, {F15, Integer(data.Tier2MacroID)}}, {}, count))
        return w.Count();
    return count;
}

// The action comes first here, whereas MTblCmd and MTblCmdBlock take the ID first; swapped
// arguments would compile without complaint.
std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t gtlID)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateRefCount"));
    std::int32_t count = 0;
    if (!ChangeRefCount(w, kGTLs, F18, F9, gtlID, action, count))
        return w.Count();
    return count;
}

std::int32_t f_DeleteGTL(std::int32_t gtlID)
{
    WriterCall w(Reaction::Stop, QStringLiteral("mtblgtl"), QStringLiteral("f_DeleteGTL"));
    std::int32_t count = 0;
    // Deletes by ID without looking at the reference count.
    if (!DeleteWhere(w, kGTLs, KeyCondition(F9, gtlID), count))
        return w.Count();
    return count;
}

} // namespace MTblGTL
