#pragma once
// Index key definitions: key items parsed from a definition text, their
// layout in a fixed-width key, and the comparators of every key type.
#include <cstdint>
#include <string>

namespace karst2nt {

// Column type codes as the key items use them.
enum KeyType : int32_t {
    KT_CHAR = 1, KT_LONGVARCHAR = 2, KT_NUMERIC = 3, KT_DATE = 4, KT_TIME = 5, KT_TIMESTAMP = 6,
    KT_TINYINT = 7, KT_SMALLINT = 8, KT_INTEGER = 9, KT_FLOAT = 10, KT_REAL = 11, KT_BINARY = 12,
    KT_BOOLEAN = 13, KT_COUNTER = 14, KT_BYTE = 15, KT_WORD = 16, KT_DWORD = 17,
    KT_UPDATECOUNT = 18, KT_LONGVARBINARY = 19, KT_VARCHAR = 20, KT_DECIMAL = 21,
    KT_LONGINT = 22, KT_QWORD = 23,
};

constexpr int32_t KEY_BAD_DEFINITION = 105;
constexpr int32_t KEY_NAME_MAX = 31;
constexpr double KEY_FLOAT_TOLERANCE = 2.220446049250313e-16;
constexpr double KEY_REAL_TOLERANCE = 1.1920929e-07;

// One key item, stored as such (80 bytes) in the index header page.
struct KeyItem {
    char16_t name[32];
    int32_t type;
    int32_t length;    // characters for text types, bytes otherwise
    int32_t decimals;  // numeric only
    int32_t offset;    // in the key, in bytes
};
static_assert(sizeof(KeyItem) == 80);

// Text types hold UTF-16 code units in the key.
bool KeyTypeIsText(int32_t type);

int32_t LookupKeyType(const char16_t *name, int32_t *type, int32_t *length);
int32_t KeyTypeName(int32_t type, std::u16string *out);

// Parses one item; the position after it, or nullptr when its type is unknown.
const char16_t *ParseKeyItem(const char16_t *text, KeyItem *item);
int32_t CountKeyItems(const char16_t *text);
int32_t ParseKeyDefinition(const char16_t *text, KeyItem *items, int32_t count);

int32_t KeyItemWidth(const KeyItem &item);
int32_t LayoutKey(KeyItem *items, int32_t count, int32_t *keyLength);
int32_t FormatKeyDefinition(const KeyItem *items, int32_t count, std::u16string *out);

// The items and comparator an entry comparison needs.
struct KeyDefinition {
    const KeyItem *items = nullptr;
    int32_t count = 0;
    int32_t keyLength = 0;
    int32_t comparator = 0;  // the item's type for one item, 0 for several
};

// -1, 0 or 1 for entries a and b (key then 32-bit record number).
int32_t CompareEntries(const KeyDefinition &def, const uint8_t *a, const uint8_t *b,
                       bool tieBreak, bool caseFlag);

// Single-value comparisons, shared with the exports.
int32_t CompareText(const char16_t *a, const char16_t *b, int32_t length, bool caseFlag);
int32_t CompareNumericText(const char16_t *a, const char16_t *b, int32_t length);
int32_t CompareDecimalText(const char16_t *a, const char16_t *b, int32_t length);
int32_t CompareReal(double a, double b, double tolerance);

// Reads length units of text as a decimal number (0 when unreadable).
double ParseDecimalText(const char16_t *text, int32_t length);

} // namespace karst2nt
