/*
 * Inserts RS-232 input rows and changes their macro; the caller chooses the entry ID, so no new ID
 * is returned.
 */
#include "app/store/MTblRS232.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblRS232 {

namespace {

constexpr std::int32_t kInputs = 20;
constexpr std::int32_t F101 = 101, F102 = 102; // entry ID, macro ID

const QString kModule = QStringLiteral("OrvoTovrin.MTblRS232");

} // namespace

std::int32_t f_CreateEntry(RS232Data &data)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_CreateEntry"));
    std::int32_t status = 0;
    if (!KeyedInsert(w, kInputs, {{F101, Integer(data.EntryID)}, {F102, Integer(data.MacroID)}}, status))
        return w.Failure();
    return status;
}

// Only F102 is rewritten. A failure comes back in the same integer as the count, so the caller
// must tell an error number from a number of rows.
std::int32_t f_UpdateRS232(RS232Data &data)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateRS232"));
    std::int32_t count = 0;
    if (!UpdateByKey(w, kInputs, KeyCondition(F101, data.EntryID), {{F102, Integer(data.MacroID)}}, {}, count))
        return w.Failure();
    return count;
}

} // namespace MTblRS232
