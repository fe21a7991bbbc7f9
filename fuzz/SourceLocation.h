#pragma once
// clang before 15 cannot build libstdc++'s std::source_location (it lacks
// __builtin_source_location), and the program's layers take one for the
// line of every error they raise. The converter's harness is built with
// this header first, which gives those layers the same interface there.
#include <source_location>

#if !defined(__cpp_lib_source_location)
#include <cstdint>

namespace std {
struct source_location {
    static constexpr source_location current(uint_least32_t line = __builtin_LINE(),
                                             uint_least32_t column = __builtin_COLUMN(),
                                             const char *file = __builtin_FILE(),
                                             const char *function = __builtin_FUNCTION()) noexcept
    {
        source_location l;
        l.line_ = line;
        l.column_ = column;
        l.file_ = file;
        l.function_ = function;
        return l;
    }
    constexpr source_location() noexcept = default;
    constexpr uint_least32_t line() const noexcept { return line_; }
    constexpr uint_least32_t column() const noexcept { return column_; }
    constexpr const char *file_name() const noexcept { return file_; }
    constexpr const char *function_name() const noexcept { return function_; }

private:
    uint_least32_t line_ = 0;
    uint_least32_t column_ = 0;
    const char *file_ = "";
    const char *function_ = "";
};
} // namespace std
#endif
