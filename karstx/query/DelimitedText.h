#pragma once
// Delimited text files of table rows: what the export writes and the
// import reads back, and the side file ".qvd" that holds the long values
// the text file refers to.
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx::query {

struct TextStream;

// "," ":" and ";" are delimiters; anything else stands for ",".
char16_t DelimiterOf(char16_t delimiter);

// The side file's path: the file's extension replaced by ".qvd", the base
// name cut so that both fit the database's name-length limit.
std::u16string SideFilePath(const DatabaseHandle *db, const std::u16string &path);

// The path as the export and import take it: at most 259 characters,
// trailing blanks cut.
std::u16string CleanFilePath(const char16_t *path);

// One data line cut into its values (the line without its line end):
// quotes opened at the start of a value hide the delimiter, a backslash
// before a double quote stands for it, and the last value loses its outer
// blanks (a blank-only last value is no value at all).
std::vector<std::u16string> SplitImportLine(const std::u16string &line, char16_t delimiter);

// The escapes of a text value: "\x" with one or two hexadecimal digits is
// that character, a doubled backslash one backslash.
std::u16string DecodeTextValue(const std::u16string &value);
// A text value as the export writes it: CR, LF and backslash escaped.
std::u16string EncodeTextValue(const std::u16string &value);

// Imports the rows of a delimited file into a table the caller has locked
// for writing: 0, or the code of the first failure (rows before it stay).
std::int32_t ImportRowsLocked(TableHandle *table, const std::u16string &path, std::int32_t options,
                              char16_t delimiter);

} // namespace karstx::query
