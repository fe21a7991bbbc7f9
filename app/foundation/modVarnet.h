#pragma once
// The program's settings store: the registry key "Software\Tolvane
// Corporation\Tovrin Pelvan Orvo450" as a per-user INI file (QSettings,
// organisation "Tolvane Corporation", application "Tovrin Pelvan Orvo450").
// Value names match without regard to case, as the registry's do. Each
// routine opens the file, does one thing, writes it back and answers true on
// success, false on any failure (inside a SettingsBatch, see below).
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>

namespace modVarnet {

bool SaveRegLong(const QString &name, std::int32_t value);
bool SaveRegString(const QString &name, const QString &value);
bool GetRegLong(const QString &name, std::int32_t &value);
bool GetRegString(const QString &name, QString &value);
bool DeleteRegValue(const QString &name);

// While a batch is open every routine above works on one copy of the file
// held in memory, which is written and synced once when the outermost batch
// commits (or ends): the program's settings are read and saved in one go.
// Inside a batch a write answers whether the file can be written.
class SettingsBatch {
public:
    SettingsBatch();
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;
    // Writes the file when this is the outermost batch; true on success.
    bool Commit();

private:
    bool m_done = false;
    bool m_ok = false;
};

// The key's default (unnamed) value is the empty name; it is kept under
// this name in the file.
inline constexpr const char *kDefaultValueName = "(Default)";

// The settings file; tests point it elsewhere, an empty path restores the
// per-user file.
void SetSettingsFile(const QString &path);
QString SettingsFile();

// Height in twips of the IR palette list window, never below 2050.
std::int32_t ListHeight();
void SetListHeight(std::int32_t twips);

// The program-wide toggle state of IR tests (0 at start): 2 when it was 1,
// else 1; the new state. Every IR tester shares it, so a toggling code
// alternates between its two forms from one test to the next.
std::uint8_t GetNextToggleState();

// The program's IR code format. VerifyPenhalloFormat gives the length the
// code's own header names (5 to 100), 1 for the one-byte kinds (a mark of
// validity, not a length), 0 for anything not in the format. The text form
// holds one character per code byte. The header's length is never compared
// with the bytes given: the caller does that.
std::uint8_t VerifyPenhalloFormat(const ByteArray &code);
std::uint8_t VerifyPenhalloFormat(const QString &code);
// True for a usable code length: 5 to 100.
bool IsValidCodeLength(std::int32_t length);

} // namespace modVarnet
