#pragma once
// One zone (room): its number, its name, its keypads by position and its
// Pirro key entries by key index. Names and links are written to T15, T16
// and T11 first; every link counts one reference on the keypad or entry.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/foundation/CArray.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvKeyPad;
class kvPirro;

class kvZone {
public:
    kvZone();

    // Releases every link, deletes the zone's rows; number 0, no name.
    void Clear();
    std::int32_t KeypadCount() const { return m_Keypads.Count(); }
    std::int32_t PirroCount() const { return m_Pirros.Count(); }
    std::shared_ptr<kvPirro> Pirro(std::int32_t keyIndex) const { return m_Pirros.Item(keyIndex); }
    bool HasKeypadCommands() const;
    bool HasPirroCommands() const;
    std::int32_t ZoneNumber() const { return m_ZoneNumber; }
    QString Name() const { return m_Name; }
    // At most 20 characters; raises 520 or 513 and then keeps the old name.
    void SetName(const QString &name);
    std::shared_ptr<kvKeyPad> CreateKeypad(std::int32_t position);
    // Raises 520, 530, 517 (a position outside 1..1024) or the engine's
    // code; the file and the zone then hold what they held.
    void AddKeypad(const std::shared_ptr<kvKeyPad> &keypad, std::int32_t position);
    std::shared_ptr<kvKeyPad> Keypad(std::int32_t position) const { return m_Keypads.Item(position); }
    // Raises 514 when no link row was deleted.
    void RemoveKeyPad(std::int32_t position);
    void RemovePirro(std::int32_t keyIndex);
    // Errors are logged; none when the entry's row could not be written.
    std::shared_ptr<kvPirro> CreatePirro(std::int32_t keyIndex);
    // Raises 520, 525, 517 (a key index outside 1..1024) or 513.
    void AddPirro(const std::shared_ptr<kvPirro> &entry, std::int32_t keyIndex);

    // Friends of the loader; they write nothing and count nothing.
    void f_Initialize(const ZoneData &data);
    void f_AddKeypad(const KeypadEntry &entry);
    void f_AddPirro(const PirroEntry &entry);

private:
    std::int32_t m_CheckForKeypadErrors(const kvKeyPad *keypad) const;
    std::int32_t m_CheckforPirroErrors(const kvPirro *entry) const;

    CArray<kvKeyPad> m_Keypads;
    CArray<kvPirro> m_Pirros;
    QString m_Name;
    std::int32_t m_ZoneNumber = 0;
};

} // namespace orvo::model
