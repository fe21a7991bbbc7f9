/*
 * Keeps a zone's keypads and Pirro key entries in step with their link rows in the store. Adding
 * and removing go through linkSlot and unlinkSlot, which write the row first, then change the
 * slot, then move the reference count. The Create methods save a new object's row, put the object
 * into the project list and then link it by the same path. The f_ methods fill the zone from rows
 * already stored, so they skip both the writing and the counting.
 */
#include "app/model/kvZone.h"

#include "app/model/CKeyPadList.h"
#include "app/model/CPirroList.h"
#include "app/model/CProjectData.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPirro.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblZone.h"

namespace orvo::model {

namespace {
constexpr qsizetype kNameChars = 20;
constexpr std::int32_t kLinkFlag = 1;

// The link rows of one kind of slot: the row's object ID and its writers.
template <class Entry>
struct SlotRows {
    // The pointer to member lets one template fill KeypadID or PirroID, so both kinds of link
    // share the same write and rollback order.
    std::int32_t Entry::*id;
    std::int32_t (*add)(Entry &);
    std::int32_t (*remove)(Entry &);
};
const SlotRows<KeypadEntry> kKeypadRows{&KeypadEntry::KeypadID, &MTblZone::f_AddKeypad, &MTblZone::f_RemoveKeypad};
const SlotRows<PirroEntry> kPirroRows{&PirroEntry::PirroID, &MTblZone::f_AddPirro, &MTblZone::f_RemovePirro};

KeypadEntry keypadLink(std::int32_t zone, std::int32_t position)
{
    KeypadEntry entry;
    entry.ZoneNumber = zone;
    entry.Position = position;
    entry.Flag = kLinkFlag;
    return entry;
}

PirroEntry pirroLink(std::int32_t zone, std::int32_t keyIndex)
{
    PirroEntry entry;
    entry.ZoneNumber = zone;
    entry.Position = keyIndex;
    return entry;
}

// 520 without a zone number or an object ID; missing without an object.
template <class Item>
std::int32_t objectError(std::int32_t zone, const Item *item, std::int32_t missing)
{
    // The zone is tested before the object: zone 0 with a null keypad gives 520, not 530.
    if (zone <= 0)
        return 520;
    if (!item)
        return missing;
    return item->ID() <= 0 ? 520 : 0;
}

// Writes the slot's link row, takes the object into the slot and moves the
// reference from the object it replaces. An object error or a place the
// zone cannot hold is refused before the row is written; when the slot
// list refuses it the row is put back as it was, so that the file keeps
// what the zone holds. writeFailure is raised when the row cannot be
// written (0: the writer's own status).
template <class Item, class Entry>
void linkSlot(CArray<Item> &held, const std::shared_ptr<Item> &item, Entry entry, const SlotRows<Entry> &rows,
              std::int32_t objectFailure, std::int32_t writeFailure, const QString &source)
{
    // Must stay ahead of everything that uses item, since a null object is reported through this
    // code and item is dereferenced further down without another test.
    if (objectFailure)
        CError().RaiseError(objectFailure, source);
    if (!ValidPosition(entry.Position))
        CError().RaiseError(517, source);
    // Read before the slot is overwritten: the old object is needed both to restore its row and to
    // give up its reference.
    std::shared_ptr<Item> old = held.Item(entry.Position);
    entry.*rows.id = item->ID();
    if (const std::int32_t status = rows.add(entry); status != 0)
        CError().RaiseError(writeFailure ? writeFailure : status, source);
    if (!held.Add(item, entry.Position)) {
        // With a previous object the row is written again under its ID; with an empty slot the new
        // row is deleted, because there is nothing to restore.
        if (old) {
            entry.*rows.id = old->ID();
            rows.add(entry);
        } else {
            rows.remove(entry);
        }
        CError().RaiseError(517, source);
    }
    // The new reference is added before the old one is released, so linking the same object to its
    // own slot again takes a count of 1 to 2 and back to 1, never through 0.
    item->f_UpdateRefCount(kRefAdd);
    if (old)
        old->f_UpdateRefCount(kRefSub);
}

// Deletes the slot's link rows; once they are gone the zone lets the object
// go, however many rows a damaged file held there.
template <class Item, class Entry>
void unlinkSlot(CArray<Item> &held, Entry entry, const SlotRows<Entry> &rows, const char *source,
                const QString &missingSource)
{
    std::shared_ptr<Item> item = held.Item(entry.Position);
    if (!item)
        return;
    // The row to delete is named by the object's ID as well as by zone and position, so the ID has
    // to be taken from the slot while it is still filled.
    entry.*rows.id = item->ID();
    if (ReRaise(source, [&] { return rows.remove(entry); }) < 1)
        CError().RaiseError(514, missingSource);
    held.Add(nullptr, entry.Position);
    ReRaise(source, [&] { item->f_UpdateRefCount(kRefSub); });
}
} // namespace

kvZone::kvZone()
{
    m_Keypads.SetEstimatedCount(4);
    m_Pirros.SetEstimatedCount(60);
}

bool kvZone::HasKeypadCommands() const
{
    // Positions start at 1 and slots may be empty, so each pointer is tested before use; the first
    // keypad with commands ends the search.
    for (std::int32_t p = 1; p <= KeypadCount(); ++p)
        if (auto k = Keypad(p); k && k->HasCommands())
            return true;
    return false;
}

bool kvZone::HasPirroCommands() const
{
    for (std::int32_t p = 1; p <= PirroCount(); ++p)
        if (auto e = Pirro(p); e && e->HasCommands())
            return true;
    return false;
}

void kvZone::SetName(const QString &name)
{
    // Cut before the write so that the row and m_Name receive the same text: a 25-character name
    // is kept as its first 20 in both.
    const QString cut = name.left(kNameChars);
    if (m_ZoneNumber <= 0)
        CError().RaiseError(520, QStringLiteral("kvZone.Name"));
    if (MTblZone::f_UpdateZoneName(m_ZoneNumber, orvo::com::BStr(cut.toStdU16String())) != 1)
        CError().RaiseError(513, QStringLiteral("kvZone.Name"));
    m_Name = cut;
}

std::int32_t kvZone::m_CheckForKeypadErrors(const kvKeyPad *keypad) const
{
    return objectError(m_ZoneNumber, keypad, 530);
}

std::int32_t kvZone::m_CheckforPirroErrors(const kvPirro *entry) const
{
    return objectError(m_ZoneNumber, entry, 525);
}

void kvZone::AddKeypad(const std::shared_ptr<kvKeyPad> &keypad, std::int32_t position)
{
    // The 0 passes the writer's own status on to the caller, whereas AddPirro reports a failed
    // write as 513.
    linkSlot(m_Keypads, keypad, keypadLink(m_ZoneNumber, position), kKeypadRows, m_CheckForKeypadErrors(keypad.get()),
             0, QStringLiteral("kvZone.AddKeypad"));
}

std::shared_ptr<kvKeyPad> kvZone::CreateKeypad(std::int32_t position)
{
    // An occupied slot is returned as it is, so calling this twice for one position creates a
    // single keypad.
    if (auto k = Keypad(position))
        return k;
    if (!ValidPosition(position))
        CError().RaiseError(517, QStringLiteral("kvZone.AddKeypad"));
    CKeyPadList &keypads = Project().KeypadList();
    // Position and ID room are both checked before the save, so a refusal here leaves no keypad
    // row without a link.
    CheckRoomForShortID(keypads.PeekLastID(), "keypad", "kvZone.CreateKeypad");
    KeypadData d;
    d.ID = MTblKeypad::f_SaveKeypadData(d);
    std::shared_ptr<kvKeyPad> keypad;
    if (d.ID > 0) {
        keypad = std::make_shared<kvKeyPad>();
        keypad->f_Initialize(d);
        keypads.Add(keypad);
    }
    // When the save gave no ID, keypad is still null and AddKeypad raises 530, or 520 if the zone
    // has no number; the return is then not reached.
    AddKeypad(keypad, position);
    return keypad;
}

void kvZone::RemoveKeyPad(std::int32_t position)
{
    unlinkSlot(m_Keypads, keypadLink(m_ZoneNumber, position), kKeypadRows, "kvZone.RemoveKeyPad",
               QStringLiteral("kvZone.RemoveKeypad"));
}

void kvZone::AddPirro(const std::shared_ptr<kvPirro> &entry, std::int32_t keyIndex)
{
    linkSlot(m_Pirros, entry, pirroLink(m_ZoneNumber, keyIndex), kPirroRows, m_CheckforPirroErrors(entry.get()), 513,
             QStringLiteral("kvZone.AddPirro"));
}

std::shared_ptr<kvPirro> kvZone::CreatePirro(std::int32_t keyIndex)
{
    FailureSteps run("OrvoTovrin.kvZone", "OrvoTovrin.kvZone.CreatePirro");
    if (auto e = Pirro(keyIndex))
        return e;
    run.step([&] {
        if (!ValidPosition(keyIndex))
            CError().RaiseError(517, QStringLiteral("kvZone.CreatePirro"));
        CPirroList &entries = Project().PirroList();
        CheckRoomForShortID(entries.PeekLastID(), "Pirro key entry", "kvZone.CreatePirro");
        PirroData d;
        // The key code is derived from the key index and saved with the new row, before the entry
        // is linked under that same index.
        d.KeyCode = MPirroCodes::PirroCode(keyIndex);
        d.ID = MTblPirro::f_SavePirroData(d);
        if (d.ID <= 0)
            return;
        auto entry = std::make_shared<kvPirro>();
        entry->f_Initialize(d);
        entries.Add(entry);
        AddPirro(entry, keyIndex);
    });
    run.Log();
    // Reads the slot rather than the local entry, so the caller gets what was really linked, and
    // null if the step failed before that.
    return Pirro(keyIndex);
}

void kvZone::RemovePirro(std::int32_t keyIndex)
{
    unlinkSlot(m_Pirros, pirroLink(m_ZoneNumber, keyIndex), kPirroRows, "kvZone.RemovePirro",
               QStringLiteral("kvZone.RemovePirro"));
}

void kvZone::Clear()
{
    FailureSteps run("kvZone", "kvZone.Clear");
    // The references are released while the slots still hold their objects, one object per step;
    // emptying the arrays first would leave nothing to count down.
    for (std::int32_t p = 1; p <= PirroCount(); ++p)
        run.step([&] {
            if (auto e = Pirro(p))
                e->f_UpdateRefCount(kRefSub);
        });
    m_Pirros.Clear();
    for (std::int32_t p = 1; p <= KeypadCount(); ++p)
        run.step([&] {
            if (auto k = Keypad(p))
                k->f_UpdateRefCount(kRefSub);
        });
    m_Keypads.Clear();
    // Needs the zone number, which is why the number is reset only afterwards.
    run.step([&] { MTblZone::f_DeleteZone(m_ZoneNumber); });
    m_Name.clear();
    m_ZoneNumber = 0;
    run.Log();
}

void kvZone::f_Initialize(const ZoneData &d)
{
    m_ZoneNumber = d.ZoneNumber;
    m_Name = QString::fromStdU16String(d.Name.str());
}

void kvZone::f_AddKeypad(const KeypadEntry &e)
{
    CheckReadPosition(e.Position, "Zone keypad");
    // The link row carries only an ID, so the project's keypad list must be filled before the zone
    // links are read; the same holds for the Pirro list below.
    m_Keypads.Add(Project().KeypadList().ItemByID(e.KeypadID), e.Position);
}

void kvZone::f_AddPirro(const PirroEntry &e)
{
    CheckReadPosition(e.Position, "Zone Pirro key");
    m_Pirros.Add(Project().PirroList().ItemByID(e.PirroID), e.Position);
}

} // namespace orvo::model
