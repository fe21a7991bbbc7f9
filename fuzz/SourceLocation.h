#pragma once
// Included before every source of the fuzz readers. clang before 15 gives
// libstdc++ no std::source_location; the readers' error trapping needs only
// the line, which this stand-in gives.
#include <version>
#if defined(__clang__) && !__has_builtin(__builtin_source_location)
#include <cstdint>
namespace std {
struct source_location {
    static constexpr source_location current(std::uint_least32_t line = __builtin_LINE()) noexcept
    {
        source_location where;
        where.m_line = line;
        return where;
    }
    constexpr std::uint_least32_t line() const noexcept { return m_line; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }
    constexpr const char *file_name() const noexcept { return ""; }
    constexpr const char *function_name() const noexcept { return ""; }
    std::uint_least32_t m_line = 0;
};
} // namespace std
#endif
