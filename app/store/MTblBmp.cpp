/*
 * Writes keypad icons to their table through the shared writer helpers: one function inserts an
 * icon, the other replaces the bitmap of a stored one by its ID.
 */
#include "app/store/MTblBmp.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblBmp {

namespace {

constexpr std::int32_t kIcons = 10;
constexpr std::int32_t F41 = 41, F42 = 42, F43 = 43, F44 = 44; // ID, name, bitmap, ref count

const QString kModule = QStringLiteral("OrvoTovrin.MTblBmp");

} // namespace

std::int32_t f_SaveBmp(BmpData &data)
{
    // Cut before the row is built, so the record and the stored name agree.
    CutText(data.Name, kIconNameWidth);
    WriterCall w(Reaction::GoOn, kModule, QStringLiteral("f_SaveBmp"));
    std::int32_t id = 0;
    InsertObject(w, kIcons, F41, &IProjectData::IconList,
                 {{F43, Bytes(data.Bitmap)}, {F42, Text(data.Name)}, {F44, Integer(data.RefCount)}}, id);
    return id;
}

std::int32_t UpdatePicture(std::int32_t iconID, ByteArray &bitmap)
{
    WriterCall w(Reaction::GoOn, kModule, QStringLiteral("UpdatePicture"));
    std::int32_t count = 0;
    UpdateByKey(w, kIcons, KeyCondition(F41, iconID), {{F43, Bytes(bitmap)}},
                [](std::int32_t rows) { return rows == 1; }, count);
    return count;
}

} // namespace MTblBmp
