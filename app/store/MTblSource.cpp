/*
 * Writes the rows that tie a source number to an icon ID: f_SaveSource inserts one,
 * f_UpdateSourceIcon changes the icon of one already there.
 */
#include "app/store/MTblSource.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblSource {

namespace {

constexpr std::int32_t kSources = 18;
constexpr std::int32_t F71 = 71, F72 = 72; // source number, icon ID

} // namespace

std::int32_t f_SaveSource(SourceData &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblSource"), QStringLiteral("f_SaveSource"));
    std::int32_t status = 0;
    KeyedInsert(w, kSources, {{F72, Integer(data.IconID)}, {F71, Integer(data.SourceNumber)}}, status);
    return status;
}

std::int32_t f_UpdateSourceIcon(SourceData &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblSource"), QStringLiteral("f_UpdateSourceIcon"));
    std::int32_t count = 0;
    // With two rows for source 4 the row test refuses the update, so neither gets the icon and the
    // count is 0.
    UpdateByKey(w, kSources, KeyCondition(F71, data.SourceNumber), {{F72, Integer(data.IconID)}},
                [](std::int32_t rows) { return rows == 1; }, count);
    return count;
}

} // namespace MTblSource
