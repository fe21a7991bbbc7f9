#pragma once
// Select results written as HTML tables.
#include <cstdint>
#include <string>
#include <vector>

#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/QueryRecords.h"

namespace karstx::query {

struct TextStream;

// The display settings of one result column.
struct HtmlColumn {
    int vertical = 1;   // bottom, center, baseline, top
    int horizontal = 0; // left, center, right
    std::u16string heading;
    double total = 0;
};

// One setting per column of the data set from the column display list
// ("name[/heading][:letters], ..."): 0, 1055 or 1049.
std::int32_t ReadHtmlColumns(const karstx::DataSetHandle *ds, const char16_t *list, std::vector<HtmlColumn> &columns);
// The whole table document of a select's results.
std::int32_t WriteHtmlDocument(SelectHandle *select, const karstx::ops::HtmlSpec &spec, TextStream *out);
// A text's leading number as a double (0 when there is none).
double WideToDoubleText(const std::u16string &text);

} // namespace karstx::query
