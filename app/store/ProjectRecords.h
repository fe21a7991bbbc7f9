#pragma once
// The plain row records in which the object model, its lists and the table
// writers exchange project rows. Numbers are 32-bit signed unless a field
// says otherwise; an ID of 0 stands for no object. Entry arrays are indexed
// from 0: entry n (1 to the record's count) is element n - 1. Texts are
// BStr so that a writer can hand the engine a reference to the record's own
// field; they start empty, never null.
#include <cstdint>
#include <vector>

#include "app/foundation/ByteArray.h"
#include "app/foundation/CommandRecord.h"
#include "platform/com/BStr.h"

// One T6 row: a command placed at a position of a macro.
struct MacroEntry {
    std::int32_t MacroID = 0;
    std::int32_t HeaderID = 0;
    std::int32_t InfoID = 0;
    std::int32_t Position = 0;
};

// One T5 row and its T6 rows.
struct MacroData {
    std::int32_t ID = 0;
    std::int32_t F88Value = 0;
    std::int32_t EntryCount = 0;
    std::vector<MacroEntry> Entries;
    std::int32_t RefCount = 0;
};

// One T7 row.
struct HeaderData {
    std::int32_t ID = 0;
    std::int32_t TypeParam = 0;
    std::int32_t Parameter = 0;
    std::int32_t DestSource = 0;
    std::int32_t DestZone = 0;
    std::int32_t MatchRegister = 0;
    std::int32_t ConditionCount = 0;
    ByteArray ConditionBytes; // condition n is element n - 1
    std::int32_t RefCount = 0;
};

// One T8 row: the command record the CRC helper already reads.
using CommandData = CommandRecord;

// One T17 row.
struct CmdInfoData {
    std::int32_t ID = 0;
    std::int32_t CmdID = 0;
    orvo::com::BStr Brand{u""};
    orvo::com::BStr Component{u""};
    orvo::com::BStr Name{u""};
    std::int32_t CmdType = 0;
    std::int32_t RefCount = 0;
};

// One T2 row.
struct PageEntry {
    std::int32_t KeypadID = 0;
    std::int32_t PageID = 0;
    std::int32_t Position = 0;
};

// One T3 row and its T2 rows.
struct KeypadData {
    std::int32_t ID = 0;
    orvo::com::BStr Name{u""};
    std::int32_t PageCount = 0;
    std::vector<PageEntry> Pages;
    std::int32_t RefCount = 0;
};

// One T14 row.
struct GTLEntry {
    std::int32_t PageID = 0;
    std::int32_t GTLID = 0;
    std::int32_t KeyPosition = 0;
};

// One T1 row and its T14 rows.
struct PageData {
    std::int32_t ID = 0;
    std::int32_t GTLCount = 0;
    std::vector<GTLEntry> GTLs;
    std::int32_t RefCount = 0;
};

// One T4 row.
struct GTLData {
    std::int32_t ID = 0;
    std::int32_t Tier1MacroID = 0;
    std::int32_t Tier2MacroID = 0;
    std::int32_t RefCount = 0;
};

// One T16 row.
struct KeypadEntry {
    std::int32_t ZoneNumber = 0;
    std::int32_t KeypadID = 0;
    std::int32_t Position = 0;
    std::int32_t Flag = 0;
};

// One T11 row.
struct PirroEntry {
    std::int32_t ZoneNumber = 0;
    std::int32_t PirroID = 0;
    std::int32_t Position = 0;
};

// One T15 row, its T16 and its T11 rows.
struct ZoneData {
    std::int32_t ZoneNumber = 0;
    orvo::com::BStr Name{u""};
    std::int32_t KeypadCount = 0;
    std::vector<KeypadEntry> Keypads;
    std::int32_t PirroCount = 0;
    std::vector<PirroEntry> Pirros;
};

// One T9 row.
struct PirroData {
    std::int32_t ID = 0;
    std::uint8_t SecondCode = 0;
    std::uint8_t KeyCode = 0;
    std::int32_t MacroID = 0;
    std::int32_t RefCount = 0;
};

// One T10 row.
struct BmpData {
    std::int32_t ID = 0;
    orvo::com::BStr Name{u""};
    ByteArray Bitmap;
    std::int32_t RefCount = 0;
};

// One T18 row.
struct SourceData {
    std::int32_t SourceNumber = 0;
    std::int32_t IconID = 0;
};

// One T20 row.
struct RS232Data {
    std::int32_t EntryID = 0;
    std::int32_t MacroID = 0;
};
