#pragma once
// Shared helpers for names and values as wide texts: the column-type and
// update-action name tables, value tokens, quoting, fixed-width numbers,
// bounded copies, file-name sanitising and unique names, DynArray and a
// few file probes.
#include <cstddef>
#include <cstdint>
#include <string>

// The lookups by name over the database records (FindOpenTable, FindIndex,
// OpenFileRetry, unique table and index names) live beside these helpers.
#include "karstx/core/base/KarstNameLookup.h"
// WideLength and the formatter, used with these helpers everywhere.
#include "karstx/core/base/KarstFormat.h"

namespace karstx {

// Column-type names.
std::int32_t MapTypeString(const char16_t *typeText);                // code or -1
std::int32_t MapColumnType(std::int32_t code, char16_t *out);         // 0 or -1 ("<Unknown>"); out 32 chars
std::int32_t ParseColumnTypeName(const char16_t *name, std::int32_t *code, std::int32_t *isText,
                                 std::int32_t *byteWidth, std::int32_t *width); // 0 or 1053
const char16_t *GetColumnTypeName(std::int32_t code);                 // canonical name, or "<Unknown>"
bool IsTextStoredType(std::int32_t code);                             // 1, 3, 4, 5, 6, 13, 21

// Update-action names: the code, -1 when unknown.
std::int32_t MapAction(const char16_t *actionText);

// Value tokens; capacity is the length argument on entry, the token's full
// length on return; the position after the token is returned.
const char16_t *ReadValueToken(const char16_t *pos, char16_t *out, std::int32_t *length);
const char16_t *ReadRawValueToken(const char16_t *pos, char16_t *out, std::int32_t *length);
const char16_t *ReadValueList(const char16_t *pos, char16_t *out, std::int32_t *length);
void UnescapeQuotes(char16_t *text);

// Quoting.
void QuoteString(char16_t *out, const char16_t *text, char16_t escape, char16_t quote);
void QuoteInPlace(char16_t *text, char16_t quote); // text needs room for the quotes and escapes
char16_t *AppendQuotedListItem(char16_t *out, const char16_t *value, bool commaFirst);

// Numbers into fixed-width fields: 1 when cut, else 0.
std::int32_t FormatDoubleG(char16_t *out, double value, int width, bool terminated);
std::int32_t FormatDoubleF(char16_t *out, double value, int width, int decimals, bool terminated);
std::int32_t NormalizeNumericText(char16_t *text, int width, int decimals);
void StripTrailingZeros(char16_t *text);

// Wide-text helpers.
char16_t *DupString(const char16_t *text); // delete[] to free
void CopyWideBounded(char16_t *out, const char16_t *text, std::size_t capacity);
void AppendBounded(char16_t *text, const char16_t *more, std::size_t capacity);
void TruncateString(char16_t *text, int count);
void PadWideString(char16_t *text, int width, char16_t fill);
void PadField(char16_t *field, int width, char16_t fill);
void RightJustify(char16_t *text, int width, char16_t fill);
void RightJustifyField(char16_t *field, int width, char16_t fill);
void TrimTrailingBlanks(char16_t *text);
void TrimLeadingBlanks(char16_t *text);
int TrimBlanks(char16_t *text);
void UpperCaseString(char16_t *text);
void UpperCaseField(char16_t *field, int count);
void LowerCaseField(char16_t *field, int count);
int CountChar(const char16_t *text, char16_t c);
int FindChar(const char16_t *text, char16_t c);
void CopyUntilChar(char16_t *out, const char16_t *text, char16_t c);
int FindSubstring(const char16_t *text, const char16_t *pattern, bool caseSensitive);
int FindSubstringOrEnd(const char16_t *text, const char16_t *pattern, bool caseSensitive);
void CopyUntilSubstring(char16_t *out, const char16_t *text, const char16_t *pattern, bool caseSensitive);
int FindInField(const char16_t *field, const char16_t *pattern, int width, bool caseSensitive);
int CompareNoCase(const char16_t *a, const char16_t *b);
// A name as written, brackets removed ("[x y]" gives "x y"); out 256 chars.
void BareName(const char16_t *name, char16_t *out, std::size_t capacity);
// A name in brackets or double quotes: p stands on the opening mark and is
// moved past the closing one, name gets what lies between; false when the
// text ends first.
bool ReadEnclosedName(const char16_t *&p, std::u16string &name);

// File names and files ('/' is the separator here; '\' is accepted too).
void JoinPath(const char16_t *folder, const char16_t *name, char16_t *out);
void MakeFileName(char16_t *path, const char16_t *extension, int limit);
// Drops controls, the blank unless allowed and, unless the process runs a
// multi-byte code page (multiByteCodePage()), the characters no file name holds.
void SanitizeFileName(const char16_t *text, char16_t *out, std::size_t capacity, bool allowBlank);
void SanitizeFileNameFor(const char16_t *text, char16_t *out, std::size_t capacity, bool allowBlank,
                         bool multiByte);
std::int32_t MakeUniqueFileName(const char16_t *folderPath, const char16_t *name, const char16_t *extension,
                                char16_t *outPath, char16_t *outName, int limit);
std::int32_t TestFolderWritable(const char16_t *folder);
std::int32_t FileHasStaggerMarker(const char16_t *path);
// False for a name that holds a path separator or "..": table, column and
// index names, and the file names a catalog gives, never lead to a path.
bool PathSafeName(const char16_t *name);
void *AllocLargestBuffer(std::size_t minimum, std::size_t wanted, std::size_t *outSize); // free() it
// A zeroed block as std::calloc gives it (free() it). The allocator keeps
// freed small blocks for malloc and not for calloc, and most of the
// engine's zeroed blocks are small and live for one call: a small block is
// taken with malloc and zeroed here.
void *ZeroedAlloc(std::size_t count, std::size_t size);

// One block a thread gave back, kept for its next one of no more bytes: a
// lookup makes and frees blocks of the same sizes. Keep it thread_local; a
// block given back after the thread's keeper went is freed.
class SpareBlock {
public:
    SpareBlock() = default;
    SpareBlock(const SpareBlock &) = delete;
    SpareBlock &operator=(const SpareBlock &) = delete;
    ~SpareBlock();
    // A zeroed block of the bytes (free() it or give it back).
    void *take(std::size_t bytes);
    // Keeps the block when none is kept, else frees it. Blocks come from
    // more than one place, so the room kept is the allocator's.
    void giveBack(void *block);

private:
    void *block_ = nullptr;
    std::size_t room_ = 0;
    bool closed_ = false;
};

// Reads a text stream's bytes (ReadStreamByte, found by argument lookup)
// up to and including a line feed, or to the end (-1).
template <class Stream>
void SkipLine(Stream *stream)
{
    for (int c = ReadStreamByte(stream); c != -1 && c != '\n'; c = ReadStreamByte(stream)) {
    }
}

struct RowBlocks;

// Growable array of fixed-size elements.
struct DynArray {
    std::int32_t count;
    std::int32_t elementSize;
    std::int32_t growth;
    std::int32_t capacity;
    unsigned char *items;
    // A list of row copies may keep its rows together in large blocks
    // (NewListedRow) instead of one heap block each.
    RowBlocks *rowBlocks;
};
DynArray *AllocDynArray(std::int32_t elementSize, std::int32_t capacity, std::int32_t growth);
// Frees the array itself; a row list's rows go with FreeRowList.
void FreeDynArray(DynArray *array);

// Lists of row copies (an array of row addresses). A row made by
// NewListedRow lies in one of the list's blocks, which hold rows of one
// width; rows of other widths, and rows made elsewhere with malloc, may
// share the list. Each row it makes joins the list or is given back with
// FreeListedRow. Null when memory runs short.
void *NewListedRow(DynArray *list, std::size_t width);
// Gives back one row of the list (a malloc'ed one is freed; a block's
// stays until the whole list goes).
void FreeListedRow(DynArray *list, void *row);
// Frees every row of the list, its blocks and the list.
void FreeRowList(DynArray *list);
// Frees every row of the list and its blocks, and leaves the list as new.
void EmptyRowList(DynArray *list);
std::int32_t AppendDynArrayItem(DynArray *array, const void *element); // 0, or 1 when it cannot grow
void RemoveDynArrayItem(DynArray *array, std::int32_t index);
inline void *DynArrayItem(DynArray *array, std::int32_t index)
{
    return array->items + static_cast<std::size_t>(index) * static_cast<std::size_t>(array->elementSize);
}

} // namespace karstx
