// The structure side of the conversion: GTL keys, Pirro entries, pages,
// keypads with their names, zones, icon bitmaps and source icons. The link
// readers group the rows of a link table into their owners by position.
#include <functional>

#include "app/convert/CFennetFileImport.h"
#include "app/convert/ConvertSupport.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/RowReader.h"
#include "app/store/EngineCalls.h"
#include "app/store/MDBase.h"

namespace orvo::convert {

using namespace convertsupport;
using orvo::model::RowReader;

namespace {

// The rest is joined on as it stands, so it must bring its own leading space, as " <> 0" does.
QString condition(std::int32_t field, const char *rest) { return MDBase::FieldName(field) + QLatin1String(rest); }

QString sortList(std::int32_t a, std::int32_t b)
{
    return MDBase::FieldName(a) + QStringLiteral(", ") + MDBase::FieldName(b);
}

// Runs a reading step that goes on past every failure and never fails.
template <class F>
bool tolerant(F &&body)
{
    // Whatever the body stored before the failure stays, so a caller gets true with a partly
    // filled collection.
    try {
        body();
    } catch (...) {
    }
    return true;
}

template <class F>
void eachRow(RowReader &r, F &&row)
{
    // Only the row calls are guarded. A failure of Count leaves this function and ends the whole
    // reading step.
    const std::int32_t n = r.Count();
    for (std::int32_t i = 0; i < n; ++i) {
        try {
            row(i);
        } catch (...) {
            // The row is left as far as it was read.
        }
    }
}

// Groups the sorted rows of a link table into owner records: each owner is
// kept once its last row is read, an owner of ID 0 never; a member that its
// list does not hold is dropped with its row.
template <class Owner, class Member>
void readLinks(std::int32_t table, const QString &sort, std::int32_t ownerField, std::int32_t memberField,
               std::int32_t positionField, KeyedCollection<Owner> &owners, const KeyedCollection<Member> &members,
               const std::function<std::shared_ptr<Owner>(std::int32_t)> &make,
               const std::function<std::int32_t(const Owner &)> &idOf,
               const std::function<bool(Owner &, std::shared_ptr<Member>, std::int32_t)> &place)
{
    RowReader r;
    r.Select(table);
    r.Sort(sort);
    // The owner of ID 0 stands in until the first row, so that idOf always has a record to read;
    // keep later drops it.
    std::shared_ptr<Owner> owner = make(0);
    auto keep = [&] {
        if (idOf(*owner) != 0)
            owners.Add(HexKey(idOf(*owner)), owner);
    };
    eachRow(r, [&](std::int32_t row) {
        const std::int32_t id = r.Int(row, ownerField);
        // A change of ID is the only sign that an owner is complete, so the sort must put the
        // owner field first. Rows for owners 7, 7, 9 keep 7 when the third row is read. Were they
        // 7, 9, 7, the second record for 7 would be refused as a held key and its members lost.
        if (id != idOf(*owner)) {
            keep();
            owner = make(id);
        }
        const std::int32_t member = r.Int(row, memberField);
        const std::int32_t position = r.Int(row, positionField);
        // The result of place is ignored: a member whose position the list refuses is dropped, and
        // the loop goes on.
        if (auto m = members.Find(HexKey(member)))
            place(*owner, m, position);
    });
    // No further row follows the last owner to trigger its keep, so it is stored here.
    keep();
}

} // namespace

bool CFennetFileImport::m_GetGTLList()
{
    return tolerant([&] {
        RowReader r;
        // Takes the rows that name at least one macro; a row with 0 in both fields gets no record,
        // and page links to it find nothing.
        r.Select(4, condition(14, " <> 0 or ") + condition(15, " <> 0"));
        r.Sort(MDBase::FieldName(9));
        eachRow(r, [&](std::int32_t row) {
            auto key = std::make_shared<CImportGTL>();
            key->OldID = r.Int(row, 9);
            // Stored before the macros are looked up, so that a failure there leaves a key that
            // pages can still find, with the later fields at their defaults. When an ID comes
            // twice, the first record stays in the collection.
            m_GTLs.Add(HexKey(key->OldID), key);
            if (const std::int32_t t1 = r.Int(row, 14); t1 != 0)
                key->Tier1Macro = m_GetMacroRef(t1);
            if (const std::int32_t t2 = r.Int(row, 15); t2 != 0)
                key->Tier2Macro = m_GetMacroRef(t2);
            key->RefCount = r.Int(row, 18);
        });
    });
}

bool CFennetFileImport::m_GetPirroList()
{
    return tolerant([&] {
        RowReader r;
        // Since rows with 0 in field 39 are left out here, the macro reference below is fetched
        // without a test for 0.
        r.Select(9, condition(39, " <> 0 "));
        r.Sort(MDBase::FieldName(36));
        eachRow(r, [&](std::int32_t row) {
            auto entry = std::make_shared<CImportPirro>();
            entry->OldID = r.Int(row, 36);
            m_Pirros.Add(HexKey(entry->OldID), entry);
            entry->GroupCode = static_cast<std::uint8_t>(r.Int(row, 38));
            entry->CommandCode = static_cast<std::uint8_t>(r.Int(row, 37));
            entry->RefCount = r.Int(row, 40);
            // Fetched last, so that a failure costs the entry only its macro: the codes and the
            // count are set by then, and the entry is already in the collection.
            entry->Macro = m_GetMacroRef(r.Int(row, 39));
        });
    });
}

bool CFennetFileImport::m_GetPageList()
{
    return tolerant([&] {
        // Field 49 holds the page, 50 the GTL key and 51 its position. m_GetGTLList has to run
        // first, because members are looked up in m_GTLs and an unknown one is dropped.
        readLinks<CImportPage, CImportGTL>(
            14, sortList(49, 51), 49, 50, 51, m_Pages, m_GTLs,
            [](std::int32_t id) {
                auto p = std::make_shared<CImportPage>();
                p->OldID = id;
                return p;
            },
            [](const CImportPage &p) { return p.OldID; },
            [](CImportPage &p, std::shared_ptr<CImportGTL> g, std::int32_t pos) { return p.AddGTL(g, pos); });
    });
}

bool CFennetFileImport::m_GetKeypadList()
{
    tolerant([&] {
        // Looks its members up in m_Pages, so m_GetPageList has to run before. Here the owner is
        // field 7 and the member field 6.
        readLinks<CImportKeypad, CImportPage>(
            2, sortList(7, 8), 7, 6, 8, m_Keypads, m_Pages,
            [](std::int32_t id) {
                auto k = std::make_shared<CImportKeypad>();
                k->OldID = id;
                return k;
            },
            [](const CImportKeypad &k) { return k.OldID; },
            [](CImportKeypad &k, std::shared_ptr<CImportPage> p, std::int32_t pos) {
                // The page's count rises only once the keypad has taken it; a page refused for its
                // position gains no reference.
                if (!k.AddPage(p, pos))
                    return false;
                ++p->RefCount;
                return true;
            });
    });
    // Runs even when reading the links broke off, so the keypads stored up to then still get their
    // names.
    m_GetKeypadNames();
    return true;
}

void CFennetFileImport::m_GetKeypadNames()
{
    orvo::trapped(kModule, proc("m_GetKeypadNames").constData(), [&] {
        karstx::IKarstObj &k = EngineCalls::Engine();
        EngineCalls::Handles all;
        // All rows of the name table are selected once; each keypad then narrows this selection by
        // its old ID instead of opening the table again.
        EngineCalls::Check(k.SelectRows(MDBase::TblHandles(3), u"*", 0, 0, 0, -1, 0, &all.sel));
        const auto nameColumn = EngineCalls::Text(MDBase::FieldName(5));
        for (const auto &e : m_Keypads.Entries()) {
            CImportKeypad &keypad = *e.item;
            EngineCalls::Handles h;
            EngineCalls::Check(
                k.QuickExpression(all.sel, EngineCalls::Text(condition(4, " = ") + QString::number(keypad.OldID)).c_str(),
                                  &h.exp));
            std::int32_t count = 0;
            EngineCalls::Check(k.GetTableRowCount(all.sel, h.exp, &count));
            // No row or several rows for the ID give no clear name, so the keypad keeps the one it
            // has, and the next keypad follows.
            if (count != 1)
                continue;
            EngineCalls::Check(k.SelectRows(all.sel, nameColumn.c_str(), h.exp, 0, 0, 1, 0, &h.sel));
            orvo::com::Variant v, t;
            EngineCalls::Check(k.GetSelectColumn(h.sel, 0, nameColumn.c_str(), &v));
            // A value that cannot become text raises out of the loop, so the keypads after this
            // one are left without their names.
            if (orvo::com::failed(orvo::com::changeType(t, v, orvo::com::VT_BSTR)))
                orvo::raise(orvo::err::TypeMismatch);
            keypad.name = QString::fromStdU16String(t.textValue().str());
        }
    });
}

bool CFennetFileImport::m_GetZoneList()
{
    return tolerant([&] {
        // Needs m_Pirros filled, as the members come from there. Zones are keyed by their number,
        // which m_GetZoneKeypads relies on.
        readLinks<CImportZone, CImportPirro>(
            11, sortList(52, 54), 52, 53, 54, m_Zones, m_Pirros,
            [](std::int32_t number) {
                auto z = std::make_shared<CImportZone>();
                z->ZoneNumber = number;
                return z;
            },
            [](const CImportZone &z) { return z.ZoneNumber; },
            [](CImportZone &z, std::shared_ptr<CImportPirro> p, std::int32_t pos) { return z.AddPirro(p, pos); });
    });
}

bool CFennetFileImport::m_GetZoneKeypads()
{
    for (const auto &e : m_Keypads.Entries()) {
        const auto &keypad = e.item;
        // A keypad's old ID serves as its zone number: keypad 3 goes to zone 3, which is made here
        // if no link row named it. This has to follow m_GetZoneList, whose Add would refuse a zone
        // number already held and so lose its Pirro entries.
        auto zone = m_Zones.Find(HexKey(keypad->OldID));
        if (!zone) {
            zone = std::make_shared<CImportZone>();
            zone->ZoneNumber = keypad->OldID;
            m_Zones.Add(HexKey(keypad->OldID), zone);
        }
        // Copies the name as it is now, so m_GetKeypadNames must have run.
        zone->name = keypad->name;
        if (zone->AddKeypad(keypad, 1))
            ++keypad->RefCount;
    }
    return true;
}

bool CFennetFileImport::m_GetBmpList()
{
    return orvo::trapped(kModule, proc("m_GetBmpList").constData(), false, [&] {
        RowReader r;
        r.Select(10);
        const std::int32_t n = r.Count();
        // Unlike the tolerant readers, the loop has no guard for a single row: the first bad row
        // or repeated ID ends the reading.
        for (std::int32_t row = 0; row < n; ++row) {
            auto bmp = std::make_shared<CImportBmp>();
            bmp->OldID = r.Int(row, 41);
            bmp->name = r.Text(row, 42);
            bmp->RefCount = r.Int(row, 44);
            bmp->SetData(r.Blob(row, 43));
            if (!m_Bmps.Add(HexKey(bmp->OldID), bmp))
                orvo::model::raiseKeyInUse();
        }
        return true;
    });
}

bool CFennetFileImport::m_GetSourceBmpList()
{
    return orvo::trapped(kModule, proc("m_GetSourceBmpList").constData(), false, [&] {
        const QString where = condition(56, " = 1");
        // Returns before row 0 is read unless exactly one row matches; no sources are stored then,
        // and the result is still true.
        if (RowCount(MDBase::TblHandles(12), where) != 1)
            return true;
        RowReader r;
        r.Select(12, where);
        for (std::int32_t n = 1; n <= 4; ++n) {
            auto source = std::make_shared<CImportSource>();
            source->SourceNumber = n;
            // A source without an icon keeps none.
            if (const std::int32_t id = r.Int(0, 56 + n); id != 0) {
                source->Bmp = m_Bmps.Find(HexKey(id));
                if (!source->Bmp)
                    orvo::raise(orvo::err::SubscriptOutOfRange,
                                QStringLiteral("Source %1 shows icon %2, which the file does not hold").arg(n).arg(id));
            }
            m_Sources.Add(HexKey(n), source);
        }
        return true;
    });
}

} // namespace orvo::convert
