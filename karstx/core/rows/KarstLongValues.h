#pragma once
// Long values: texts and binaries kept in a table's variable-data file, the
// record holding only a 32-bit item reference (0 for none). Long texts are
// UTF-16; a long binary in memory is a 32-bit byte length and the bytes.
// Every buffer handed out is a std::malloc block the caller frees.
#include <cstdint>
#include <string>

#include "records/KarstRecords.h"

namespace karstx {

std::int32_t QueryVardataItemSize(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, std::uint32_t *size);
std::int32_t LoadVardataText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, char16_t **text);
std::int32_t QueryBinVardataItemSize(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference,
                                     std::uint32_t *size);
std::int32_t LoadBinVardataItem(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, void **block,
                                std::uint32_t *length);
std::int32_t WriteLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const char16_t *text);
std::int32_t WriteLongBinary(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const void *block);
std::int32_t AppendLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const char16_t *text);
// change: the find text, a '/', the replacement.
std::int32_t ReplaceInLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference,
                               const char16_t *change);
std::int32_t CloseTableSideFiles(TableHandle *table);

// Long values held in memory (std::malloc blocks), for after images of
// the journal: a binary replaced by a copy of the whole block (length word
// and bytes); a text set (50), appended to (51, a missing text counts as
// empty) or changed (57, "find/replacement"; 1050 without '/').
std::int32_t ReplaceLongBinaryValue(void **value, const void *block);
std::int32_t UpdateLongTextValue(char16_t **value, std::int32_t action, const char16_t *text, bool caseSensitive);

// Replaces every occurrence of find by replacement, scanning on after each
// replacement, while the text stays below limit characters.
void ReplaceAllBounded(std::u16string &text, const std::u16string &find, const std::u16string &replacement,
                       bool caseSensitive, std::size_t limit);

} // namespace karstx
