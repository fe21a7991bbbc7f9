#pragma once
// Whether one stored row satisfies a validated condition expression.
#include <cstdint>

#include "karstx/query/ConditionExpression.h"

namespace karstx::query {

int MatchRowToExpression(ExpressionHandle *hexp, const void *row, std::int32_t rowId, int *match);
int EvaluateTermResults(ExpressionHandle *hexp, int *match);

// The settings of the database that comparisons follow.
struct MatchSettings {
    bool caseSensitive = false;
    char16_t singleWildcard = u'?';
    char16_t multiWildcard = u'*';
};
MatchSettings SettingsOf(const DatabaseHandle *database);

// One comparison of a term against a value laid out as the row buffer holds it,
// except that CT_VARCHAR is its text blank-padded to the declared width and
// CT_LONGVARCHAR the whole terminated text. outcome is 0 or 1.
int CompareTermValue(const ExpTerm &term, const void *value, const MatchSettings &settings, int &outcome);

int LikeMatch(const char16_t *pattern, const char16_t *text, bool caseSensitive, char16_t single, char16_t multi);
int LikeField(const char16_t *pattern, const char16_t *field, int width, bool caseSensitive, char16_t single,
              char16_t multi);
int GlobMatch(const char16_t *pattern, const char16_t *text);
int MatchesField(const char16_t *pattern, const char16_t *field, int width);
WString MakeSoundexCode(const char16_t *text);
int SoundsLikeText(const char16_t *value, const char16_t *text);
int SoundsLikeField(const char16_t *value, const char16_t *field, int width);
int ValueInList(std::int32_t type, const void *rowValue, const void *list, std::int32_t itemSize,
                std::int32_t itemCount, bool caseSensitive);
int ValueWithinRange(std::int32_t type, const void *rowValue, const void *list, std::int32_t itemSize,
                     bool caseSensitive);

} // namespace karstx::query
