/*
 * Deletes project objects whose reference count is below 1 and takes one reference off whatever
 * each of them pointed to. CleanUp runs the pass installed through SetProcedure or else the row
 * pass here, in which select reads the doomed rows, release lowers counts in other tables and
 * purge deletes. Keypads go first and macros last, because a release can push rows of a later
 * table below 1. Tables and columns are plain numbers resolved through MDBase.
 */
#include "app/store/CCleanUp.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <source_location>
#include <vector>

#include "app/foundation/ErrorTrap.h"
#include "app/store/EngineCalls.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"

namespace {

using orvo::com::HRESULT;
using orvo::com::Variant;
using Row = std::vector<std::int32_t>;

std::function<void(bool)> &procedure()
{
    static std::function<void(bool)> p;
    return p;
}

using EngineCalls::Handles;
karstx::IKarstObj &engine() { return EngineCalls::Engine(); }
karstx::BStr text(const QString &s) { return EngineCalls::Text(s); }
// The default argument is evaluated at the call, so a failure carries the place that called check
// and not this wrapper.
void check(HRESULT hr, std::source_location where = std::source_location::current()) { EngineCalls::Check(hr, where); }

QString field(std::int32_t n) { return MDBase::FieldName(n); }
QString key(std::int32_t column, std::int32_t value) { return field(column) + QStringLiteral(" = ") + QString::number(value); }
QString unreferenced(std::int32_t column) { return field(column) + QStringLiteral(" < 1"); }


std::int32_t toInt32(const Variant &v)
{
    Variant n;
    if (orvo::com::failed(orvo::com::changeType(n, v, orvo::com::VT_I4)))
        orvo::raise(orvo::err::TypeMismatch);
    return static_cast<std::int32_t>(n.intValue());
}

// The given columns of every row of the table that meets the condition.
std::vector<Row> select(std::int32_t table, const std::vector<std::int32_t> &columns, const QString &condition)
{
    karstx::IKarstObj &k = engine();
    Handles h;
    std::int32_t ht = MDBase::TblHandles(table);
    check(k.QuickExpression(ht, text(condition).c_str(), &h.exp));
    QStringList names;
    for (std::int32_t c : columns)
        names << field(c);
    check(k.SelectRows(ht, text(names.join(QStringLiteral(", "))).c_str(), h.exp, 0, 0, -1, 0, &h.sel));
    std::int32_t count = 0, ncols = 0;
    check(k.QuerySelectCount(h.sel, &count, &ncols));
    // The result is copied out whole before returning, so callers may update and delete rows while
    // they walk it. Values keep the order of the columns asked for: {36, 39} gives column 36 as
    // row[0] and 39 as row[1].
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::int32_t r = 0; r < count; ++r) {
        Row row;
        for (const QString &name : names) {
            Variant v;
            check(k.GetSelectColumn(h.sel, r, text(name).c_str(), &v));
            row.push_back(toInt32(v));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// One reference fewer on the row of the ID; no ID, nothing to release.
void release(std::int32_t table, std::int32_t idColumn, std::int32_t id, std::int32_t countColumn)
{
    if (id == 0)
        return;
    karstx::IKarstObj &k = engine();
    Handles h;
    std::int32_t ht = MDBase::TblHandles(table);
    check(k.QuickExpression(ht, text(key(idColumn, id)).c_str(), &h.exp));
    check(k.CreateUpdateBlk(ht, &h.upd));
    Variant one = Variant::i2(1);
    // The engine subtracts in place, and one call takes off exactly one: an object linked twice is
    // released twice, from 2 to 0.
    check(k.AddUpdateAction(h.upd, text(field(countColumn)).c_str(), karstx::UPDATE_SUB, &one));
    std::int32_t updated = 0;
    check(k.UpdateRows(h.upd, h.exp, &updated));
}

// The passes call this only after releasing what the rows refer to, because the IDs to release are
// stored in the rows it deletes.
void purge(std::int32_t table, const QString &condition)
{
    karstx::IKarstObj &k = engine();
    Handles h;
    check(k.QuickExpression(MDBase::TblHandles(table), text(condition).c_str(), &h.exp));
    MDBase::DeleteRows(table, h.exp);
}

// Table 2 links keypads (column 7) to pages (column 6). A page whose count in column 3 was 1 falls
// to 0 here, and m_CleanupPages then finds it.
void m_CleanupKeypads()
{
    for (const Row &kp : select(3, {4}, unreferenced(87))) {
        for (const Row &link : select(2, {6}, key(7, kp[0])))
            release(1, 1, link[0], 3);
        purge(3, key(4, kp[0]));
        purge(2, key(7, kp[0]));
    }
}

// The macro ID sits in the row itself (column 39), so there is no link table to read or clear.
void m_CleanupPirros()
{
    for (const Row &p : select(9, {36, 39}, unreferenced(40))) {
        release(5, 19, p[1], 21);
        purge(9, key(36, p[0]));
    }
}

void m_CleanupPages()
{
    for (const Row &page : select(1, {1}, unreferenced(3))) {
        for (const Row &link : select(14, {50}, key(49, page[0])))
            release(4, 9, link[0], 18);
        purge(1, key(1, page[0]));
        purge(14, key(49, page[0]));
    }
}

// Columns 14 and 15 each hold a macro ID. The same macro in both loses two references, and an ID
// of 0 is passed over by release.
void m_CleanupGTLs()
{
    for (const Row &g : select(4, {9, 14, 15}, unreferenced(18))) {
        release(5, 19, g[1], 21);
        release(5, 19, g[2], 21);
        purge(4, key(9, g[0]));
    }
}

// An entry in table 6 refers to table 7 and, when column 48 is not 0, to a row of table 17 that
// leads on to table 8. Only the counts in those three tables are lowered here; their rows are left
// to the purge writers in CleanUp.
void m_CleanupMacros()
{
    for (const Row &m : select(5, {19}, unreferenced(21))) {
        for (const Row &entry : select(6, {45, 48}, key(46, m[0]))) {
            // The command is reached through its information row.
            if (entry[1] != 0)
                for (const Row &info : select(17, {93}, key(89, entry[1])))
                    release(8, 31, info[0], 33);
            release(7, 22, entry[0], 30);
            release(17, 89, entry[1], 94);
        }
        purge(5, key(19, m[0]));
        purge(6, key(46, m[0]));
    }
}

void cleanUpRows()
{
    if (MDBase::FileVersion() < 2)
        return;
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupKeypads", m_CleanupKeypads);
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupPirros", m_CleanupPirros);
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupPages", m_CleanupPages);
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupGTLs", m_CleanupGTLs);
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.m_CleanupMacros", m_CleanupMacros);
}

} // namespace

// Failures in the row pass are caught list by list, so the command purge still follows them; an
// exception that escapes an installed procedure skips the purge. The row pass itself takes no
// notice of deleteCommands.
void CCleanUp::CleanUp(bool deleteCommands)
{
    orvo::trapped("OrvoTovrin.CCleanUp", "OrvoTovrin.CCleanUp.CleanUp", [&] {
        if (procedure())
            procedure()(deleteCommands);
        else
            cleanUpRows();
        // The shared rows go through their own purge writers, whichever
        // pass cleared the objects above them.
        if (deleteCommands && MDBase::FileVersion() >= 2) {
            MTblCmdBlock::f_DeleteNoRefHeaders();
            MTblCmd::f_DeleteNoRefCmds();
        }
    });
}

void CCleanUp::SetProcedure(std::function<void(bool)> p) { procedure() = std::move(p); }
