/*
 * Fills the macro list in two passes and adds new macros to the open project. ReadData empties the
 * list, turns each row of table 5 into a kvMacro listed under its ID, and only when that pass
 * returned 0 places the entries of table 6 as commands in those macros. The order matters because
 * an entry finds its macro through the list. NewMacroRow works the other way round: it writes the
 * row first and lists a macro built from what the store returned.
 */
#include "app/model/CMacroList.h"

#include "app/model/KvCommand.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/store/MTblMacro.h"

namespace orvo::model {

namespace {
constexpr std::int32_t kMacros = 5, kEntries = 6;
constexpr std::int32_t F19 = 19, F88 = 88, F21 = 21;
constexpr std::int32_t F46 = 46, F47 = 47, F45 = 45, F48 = 48;
} // namespace

// A null macro is passed over without a log entry; only a refused key is logged, and the macro
// already held under it stays.
void CMacroList::Add(const Ptr &macro)
{
    if (macro && !IdKeyedList::Add(macro, macro->ID()))
        LogFailure("OrvoTovrin.CMacroList", "OrvoTovrin.CMacroList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

void CMacroList::m_GetMacroList()
{
    TableSelect s(kMacros);
    const std::int32_t count = s.Count();
    if (count > 0)
        s.Sort({F19});
    for (std::int32_t row = 0; row < count; ++row) {
        MacroData d;
        d.ID = s.Int(row, F19);
        d.F88Value = s.Int(row, F88);
        d.RefCount = s.Int(row, F21);
        auto m = std::make_shared<kvMacro>();
        m->f_Initialize(d);
        Add(m);
    }
}

void CMacroList::m_GetMacroEntries()
{
    TableSelect s(kEntries, ColumnList({F46, F47, F45, F48}), 1);
    const std::int32_t count = s.Count();
    Ptr parent;
    std::int32_t parentID = 0;
    for (std::int32_t row = 0; row < count; ++row) {
        MacroEntry e;
        e.MacroID = s.Int(row, F46);
        // The parent is looked up only when the macro ID changes, so entries of macros 3, 3, 7
        // cost two lookups. The null test forces a lookup on the first row, whatever its ID.
        if (!parent || e.MacroID != parentID) {
            parentID = e.MacroID;
            parent = ItemByID(parentID);
        }
        // An entry without its macro stops the whole pass; what was placed before it stays in the
        // list.
        if (!parent)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("Macro entry of macro %1, which is missing").arg(parentID));
        e.Position = s.Int(row, F47);
        CheckReadPosition(e.Position, "Macro entry");
        e.HeaderID = s.Int(row, F45);
        e.InfoID = s.Int(row, F48);
        auto command = std::make_shared<KvCommand>();
        command->f_Initialize(e);
        // A position the macro refuses is raised as a fault too, so no entry is dropped silently.
        if (!parent->f_AddEntry(command, e.Position))
            orvo::raise(orvo::err::SubscriptOutOfRange);
    }
}

std::int32_t CMacroList::ReadData()
{
    Clear();
    std::int32_t r = TrapReader("kvMacroList", "kvMacroList.m_GetMacroList", [&] { m_GetMacroList(); });
    if (r == 0)
        r = TrapReader("kvMacroList", "kvMacroList.m_GetMacroList", [&] { m_GetMacroEntries(); });
    return r;
}

std::shared_ptr<kvMacro> NewMacroRow()
{
    CMacroList &macros = Project().MacroList();
    // A macro ID must fit its 16 bits before the row is written.
    CheckRoomForShortID(macros.PeekLastID(), "macro", "MTblMacro.f_AddMacroToFile");
    MacroData d = MTblMacro::f_AddMacroToFile();
    // An ID of 0 or below means no row was written, so nothing is listed.
    if (d.ID <= 0)
        return {};
    auto m = std::make_shared<kvMacro>();
    m->f_Initialize(d);
    macros.Add(m);
    return m;
}

} // namespace orvo::model
