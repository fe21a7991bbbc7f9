#pragma once
// Error trapping: every procedure of the application traps its own errors.
//
// A procedure's body runs inside orvo::trapped(). Whatever the body throws is
// caught at that boundary, written to the daily error log through
// MErrorHandler::LogError with the module text, the procedure text, the error
// number, its description and the failing line, and the procedure returns its
// failure value; the program goes on. Use:
//
//     int32_t CThing::Count()
//     {
//         return orvo::trapped("OrvoTovrin.CThing", "OrvoTovrin.CThing.Count", 0, [&] {
//             ...                                  // may throw
//             orvo::raise(9);                      // a run-time error by number
//             return n;
//         });
//     }
//     void CThing::Reset() { orvo::trapped("CThing", "Reset", [&] { ... }); }
//
// A procedure that reports its failure otherwise (a message to the user)
// uses orvo::trappedWith(body, handler): the handler gets the TrappedError and
// returns the failure value; it must not throw.
//
// Errors are raised as orvo::RuntimeError (number, description, and the
// source line of the raise, which is the line logged). Other exceptions map
// to the run-time numbers Visual Basic gives them: std::bad_alloc 7,
// std::out_of_range 9, std::overflow_error 6, std::invalid_argument 5,
// std::filesystem::filesystem_error 75, anything else 51; their line is the
// line of the trapping procedure. Code that lets errors pass to its caller
// (the caller's trap logs them) simply does not use a trap.
#include <QString>

#include <cstdint>
#include <exception>
#include <source_location>
#include <type_traits>
#include <utility>

namespace orvo {

// Visual Basic's run-time error numbers that the program raises itself.
namespace err {
inline constexpr std::int32_t InvalidCall = 5;
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t DivisionByZero = 11;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t InternalError = 51;
inline constexpr std::int32_t BadFileName = 52;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t FileAlreadyExists = 58;
inline constexpr std::int32_t DiskFull = 61;
inline constexpr std::int32_t PermissionDenied = 70;
inline constexpr std::int32_t PathFileAccess = 75;
inline constexpr std::int32_t PathNotFound = 76;
inline constexpr std::int32_t ObjectNotSet = 91;
inline constexpr std::int32_t ControlArrayElementMissing = 340;
} // namespace err

// Visual Basic's text for a run-time error number ("Subscript out of range").
QString errorDescription(std::int32_t number);

class RuntimeError : public std::exception {
public:
    // An empty description takes the standard text of the number.
    explicit RuntimeError(std::int32_t number, QString description = {},
                          std::source_location where = std::source_location::current());
    std::int32_t number() const noexcept { return number_; }
    const QString &description() const noexcept { return description_; }
    std::int32_t line() const noexcept { return line_; }
    const char *what() const noexcept override { return what_.constData(); }

private:
    std::int32_t number_;
    QString description_;
    std::int32_t line_;
    QByteArray what_;
};

[[noreturn]] void raise(std::int32_t number, QString description = {},
                        std::source_location where = std::source_location::current());

struct TrappedError {
    std::int32_t number = 0;
    QString description;
    std::int32_t line = 0;
};

// Inside a catch block: the exception in flight as number, text and line
// (fallbackLine when the exception carries none).
TrappedError currentError(std::int32_t fallbackLine) noexcept;

namespace detail {
void logTrapped(const char *module, const char *procedure, const TrappedError &e) noexcept;
}

// Runs body; on a throw logs it and returns failure.
template <typename R, typename F>
R trapped(const char *module, const char *procedure, R failure, F &&body,
          std::source_location where = std::source_location::current()) noexcept
{
    try {
        return static_cast<R>(std::forward<F>(body)());
    } catch (...) {
        detail::logTrapped(module, procedure, currentError(static_cast<std::int32_t>(where.line())));
        return failure;
    }
}

// The same for a procedure without a result.
template <typename F>
void trapped(const char *module, const char *procedure, F &&body,
             std::source_location where = std::source_location::current()) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
        detail::logTrapped(module, procedure, currentError(static_cast<std::int32_t>(where.line())));
    }
}

// Runs body; on a throw hands the error to handler, whose result (if any) is
// the procedure's. The handler must not throw.
template <typename F, typename H>
auto trappedWith(F &&body, H &&handler, std::source_location where = std::source_location::current()) noexcept
    -> std::invoke_result_t<F>
{
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return std::forward<H>(handler)(currentError(static_cast<std::int32_t>(where.line())));
    }
}

} // namespace orvo
