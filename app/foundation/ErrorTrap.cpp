/*
 * Turns failures into a number, a text and a line, ready for logging. raise throws a RuntimeError
 * that already carries all three, while currentError, called from a trap's catch block, sorts
 * whatever exception is in flight into the same three values. A text left empty is filled in from
 * errorDescription, so a number alone is enough to raise an error.
 */
#include "app/foundation/ErrorTrap.h"

#include <filesystem>
#include <new>
#include <stdexcept>

namespace orvo {

QString errorDescription(std::int32_t number)
{
    switch (number) {
    case err::InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::OutOfMemory: return QStringLiteral("Out of memory");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::DivisionByZero: return QStringLiteral("Division by zero");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::InternalError: return QStringLiteral("Internal error");
    case err::BadFileName: return QStringLiteral("Bad file name or number");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::FileAlreadyExists: return QStringLiteral("File already exists");
    case err::DiskFull: return QStringLiteral("Disk full");
    case err::PermissionDenied: return QStringLiteral("Permission denied");
    case err::PathFileAccess: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    case err::ObjectNotSet: return QStringLiteral("Object variable or With block variable not set");
    case err::ControlArrayElementMissing: return QStringLiteral("Control array element doesn't exist");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

// what_ is built from the member description_, not from the parameter, which may have been moved
// from by then. This relies on description_ being declared before what_ in the class.
RuntimeError::RuntimeError(std::int32_t number, QString description, std::source_location where)
    : number_(number),
      description_(description.isEmpty() ? errorDescription(number) : std::move(description)),
      line_(static_cast<std::int32_t>(where.line())),
      what_(description_.toUtf8())
{
}

void raise(std::int32_t number, QString description, std::source_location where)
{
    throw RuntimeError(number, std::move(description), where);
}

TrappedError currentError(std::int32_t fallbackLine) noexcept
{
    TrappedError e;
    e.line = fallbackLine;
    try {
        try {
            // Rethrows the exception being handled so that its type can be matched below. With
            // none in flight this would end the program, so call it only from a catch block.
            throw;
        } catch (const RuntimeError &x) {
            // Each handler sets the number before any text is built, so the number survives if
            // building the text runs out of memory.
            e.number = x.number();
            e.description = x.description();
            e.line = x.line();
        } catch (const std::bad_alloc &) {
            e.number = err::OutOfMemory;
        } catch (const std::out_of_range &) {
            e.number = err::SubscriptOutOfRange;
        } catch (const std::overflow_error &) {
            e.number = err::Overflow;
        } catch (const std::invalid_argument &) {
            e.number = err::InvalidCall;
        } catch (const std::filesystem::filesystem_error &x) {
            e.number = err::PathFileAccess;
            // Keeps the library's own message after the standard text, since the number alone does
            // not tell what failed.
            e.description = errorDescription(e.number) + QStringLiteral(": ") + QString::fromLocal8Bit(x.what());
        } catch (...) {
            e.number = err::InternalError;
        }
        if (e.description.isEmpty())
            e.description = errorDescription(e.number);
    } catch (...) {
        // Building the text itself failed (no memory): keep what we have.
    }
    return e;
}

} // namespace orvo
