/*
 * Stores Pirro key entries as single rows of one table, found by their ID in F36. f_SavePirroData
 * makes the row and returns the new ID, which the other functions need to reach it again.
 */
#include "app/store/MTblPirro.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblPirro {

namespace {

constexpr std::int32_t kPirros = 9;
// ID, second code byte, key code, macro ID, ref count.
constexpr std::int32_t F36 = 36, F38 = 38, F37 = 37, F39 = 39, F40 = 40;

const QString kOldModule = QStringLiteral("TovrinPelvanLunet.MTblPirro");

} // namespace

std::int32_t f_SavePirroData(PirroData &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblPirro"), QStringLiteral("f_SavePirroData"));
    Columns columns{{F37, Byte(data.KeyCode)}, {F38, Byte(data.SecondCode)}, {F40, Integer(data.RefCount)}};
    // A macro ID of 0 keeps F39 out of the column list altogether, so the new row is given no
    // macro value here.
    if (data.MacroID != 0)
        columns.push_back({F39, Integer(data.MacroID)});
    std::int32_t id = 0;
    InsertObject(w, kPirros, F36, &IProjectData::PirroList, columns, id);
    return id;
}

// Unlike the save, this writes a macro ID of 0 as a number, so it also replaces an earlier macro.
// The reference count is left alone.
std::int32_t f_UpdatePirro(PirroData &data)
{
    WriterCall w(Reaction::Stop, QStringLiteral("MTblPirro"), QStringLiteral("f_UpdatePirro"));
    std::int32_t count = 0;
    if (!UpdateByKey(w, kPirros, KeyCondition(F36, data.ID),
                     {{F37, Byte(data.KeyCode)}, {F38, Byte(data.SecondCode)}, {F39, Integer(data.MacroID)}}, {},
                     count))
        return w.Count();
    return count;
}

// The ID comes first, then the action, as in MTblMacro.
std::int32_t UpdateRefCount(std::int32_t pirroID, std::int32_t action)
{
    WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("UpdateRefCount"));
    std::int32_t count = 0;
    if (!ChangeRefCount(w, kPirros, F40, F36, pirroID, action, count))
        return w.Count();
    return count;
}

std::int32_t f_DeletePirro(std::int32_t pirroID)
{
    WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("f_DeletePirro"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kPirros, KeyCondition(F36, pirroID), count))
        return w.Count();
    return count;
}

} // namespace MTblPirro
