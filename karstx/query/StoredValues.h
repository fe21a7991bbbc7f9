#pragma once
// Values as a results row stores them, for the writers of text and HTML.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace karstx::query {

struct SelectHandle;

// Calls row with each row of a select's results, reporting progress to the
// database's event procedure; rows deleted since the select are passed
// over. 0, the first code row gives, or 1119 when the procedure cancels.
std::int32_t ForEachResultRow(SelectHandle *select, const std::function<std::int32_t(const unsigned char *)> &row);

// The characters of a stored text up to its first zero.
inline std::u16string StoredText(const unsigned char *at, std::uint32_t count)
{
    std::u16string t(count, u'\0');
    std::memcpy(t.data(), at, 2 * static_cast<std::size_t>(count));
    std::size_t end = t.find(u'\0');
    if (end != std::u16string::npos)
        t.resize(end);
    return t;
}

template <class T>
T StoredValue(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void TrimBlanks(std::u16string &t, bool leading, bool trailing)
{
    if (trailing)
        while (!t.empty() && t.back() == u' ')
            t.pop_back();
    if (leading)
        t.erase(0, std::min(t.find_first_not_of(u' '), t.size()));
}

} // namespace karstx::query
