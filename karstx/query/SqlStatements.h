#pragma once
// What the SQL statement operations share: the statement record each one
// gets and gives, the bounds of names and words, and SELECT.
#include <cstdint>
#include <string>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/CoreServicesNeeded.h"

namespace karstx::query {

constexpr std::size_t kNameLimit = 31;
constexpr std::size_t kInsertValueLimit = 513;
constexpr std::size_t kUpdateValueLimit = 4095;
// Readers copy this much, so that a longer text is seen and refused.
constexpr std::size_t kReadRoom = 8192;

// What a statement operation gets and gives.
struct Statement {
    DatabaseHandle *db = nullptr;
    std::int32_t hdb = 0;
    const char16_t *text = nullptr; // the text after the statement's keywords
    std::int32_t *handle = nullptr;
    std::u16string message;
    std::int32_t offset = 0;        // where it stopped, from the start of text

    std::int32_t fail(std::int32_t code, const char16_t *at)
    {
        offset = static_cast<std::int32_t>(at - text);
        return code;
    }
    // The message of a statement that went through.
    template <class... Values>
    std::int32_t succeed(const char16_t *format, Values... values)
    {
        char16_t line[400];
        FormatWide(line, format, values...);
        message = line;
        return DBSUCCESS;
    }
};

inline bool sameWord(const WString &a, const char16_t *b) { return CompareNoCase(a.c_str(), b) == 0; }

// A handle a statement frees on every path, with the operation that frees
// its kind (data sets, update blocks, expressions, selects, joins).
template <std::int32_t (*Free)(std::int32_t)>
struct HandleToken {
    std::int32_t h = 0;
    HandleToken() = default;
    HandleToken(const HandleToken &) = delete;
    HandleToken &operator=(const HandleToken &) = delete;
    ~HandleToken()
    {
        if (h)
            Free(h);
    }
};

// SELECT at a nesting level (0 for a statement) on the text after "select":
// the select goes to *st.handle, also when a later step fails.
std::int32_t SqlSelect(std::int32_t level, Statement &st);

} // namespace karstx::query
