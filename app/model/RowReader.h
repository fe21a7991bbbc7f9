#pragma once
// How the command, catalogue, icon, source and system-data lists read the
// project database: one selection over a table (optionally under a
// condition), sorted, read row by row and column by column. A failed engine
// call raises its status as the error number with the engine's text; the
// select and the expression are freed on every way out.
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <utility>

#include "app/foundation/ByteArray.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "platform/com/Variant.h"

namespace karstx {
class IKarstObj;
}

namespace orvo::model {

class RowReader {
public:
    // Takes the engine object the project file gives now; none is an error
    // at the first call.
    RowReader();
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Every column of the rows of table n (1 to 20) that meet the
    // condition (every row for an empty one).
    void Select(std::int32_t table, const QString &condition = {},
                std::source_location where = std::source_location::current());
    // Ascending on the columns, given as "F91, F92".
    void Sort(const QString &columns, std::source_location where = std::source_location::current());
    std::int32_t Count(std::source_location where = std::source_location::current());
    // Every row of table n, sorted ascending on the columns; the row count.
    std::int32_t SelectSorted(std::int32_t table, std::initializer_list<std::int32_t> sortFields,
                              std::source_location where = std::source_location::current());

    std::int32_t Int(std::int32_t row, std::int32_t field, std::source_location where = std::source_location::current());
    QString Text(std::int32_t row, std::int32_t field, std::source_location where = std::source_location::current());
    ByteArray Blob(std::int32_t row, std::int32_t field, std::source_location where = std::source_location::current());

    // Frees the select and the expression now.
    void Free();

protected:
    // The columns ("*" or a list) of every row of table n; flags as SelectRows.
    void SelectColumns(std::int32_t table, const QString &columns, std::int32_t flags,
                       std::source_location where = std::source_location::current());
    // Empty and NULL columns then read as 0 and empty text instead of failing.
    void ReadNullsAsEmpty() { nullsAsEmpty_ = true; }

private:
    karstx::IKarstObj &engine(std::source_location where);
    orvo::com::Variant column(std::int32_t row, std::int32_t field, std::source_location where);

    karstx::IKarstObj *karst_;
    std::int32_t hexp_ = 0;
    std::int32_t hsel_ = 0;
    bool nullsAsEmpty_ = false;
};

// Columns as "F" and the number, the same way the store names them.
QString Field(std::int32_t n);

// Runs a reader's body; a throw is logged with the module and procedure
// texts and its number returned (never 0), 0 when the body ran through.
template <typename F>
std::int32_t trappedNumber(const char *module, const char *procedure, F &&body,
                           std::source_location where = std::source_location::current()) noexcept
{
    return orvo::trappedWith(
        [&]() -> std::int32_t {
            std::forward<F>(body)();
            return 0;
        },
        [&](const orvo::TrappedError &e) -> std::int32_t {
            const std::int32_t n = e.number != 0 ? e.number : orvo::err::InternalError;
            MErrorHandler::LogError(QString::fromLatin1(module), QString::fromLatin1(procedure), n,
                                    e.description, e.line);
            return n;
        },
        where);
}

// The error a collection gives for a key it holds already.
inline constexpr std::int32_t kKeyInUse = 457;
[[noreturn]] void raiseKeyInUse(std::source_location where = std::source_location::current());

} // namespace orvo::model
