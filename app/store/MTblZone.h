#pragma once
// Writer of the zones (T15) with their keypads by position (T16) and their
// Pirro key entries by key index (T11).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblZone {

// Cuts the record's name, writes the zone row and its link rows (entries
// with child ID 0 skipped); status.
std::int32_t f_SaveZoneData(ZoneData &data);
// Writes the keypad link at its slot: the one row there is rewritten, else
// a row is inserted; status.
std::int32_t f_AddKeypad(KeypadEntry &entry);
// The link at the slot; the number of rows deleted.
std::int32_t f_RemoveKeypad(KeypadEntry &entry);
std::int32_t f_AddPirro(PirroEntry &entry);
std::int32_t f_RemovePirro(PirroEntry &entry);
// The zone's name (cut on the writer's own copy); count, or the failure's
// error number.
std::int32_t f_UpdateZoneName(std::int32_t zoneNumber, orvo::com::BStr name);
// The zone row and its link rows; the number of Pirro links deleted.
std::int32_t f_DeleteZone(std::int32_t zoneNumber);

} // namespace MTblZone
