#pragma once
// What the project objects and their lists share: the way to the one
// in-memory project, the bounds of positions and IDs, the reader of a whole
// table and the traps of the list readers.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>

#include "app/foundation/ByteArray.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/RowReader.h"

namespace orvo::model {

class CProjectData;
class kvMacro;

// The project the store holds (MProjectFile.ProjectDataObj). Raises
// "Object variable not set" when the store holds no CProjectData.
CProjectData &Project();

// Installs CProjectData as the store's in-memory project (the next
// MProjectFile::InitializeFileObjects makes one) and the model's pass of the
// clean-up before compaction.
void InstallProjectData();

// Reference actions the writers pass to the engine.
inline constexpr std::int32_t kRefAdd = 51; // UPDATE_ADD
inline constexpr std::int32_t kRefSub = 52; // UPDATE_SUB

// Positions of links in memory lie in 1..kMaxPosition: zones use 4 keypad
// and 55 Pirro places, keypads 8 pages, pages 52 keys, macros 40 commands.
// Anything beyond is refused before it is written and, read from a file,
// fails the load instead of sizing an array.
inline constexpr std::int32_t kMaxPosition = 1024;
inline bool ValidPosition(std::int64_t p) { return p >= 1 && p <= kMaxPosition; }

// IDs that the objects hold in 16 bits.
inline constexpr std::int32_t kMaxShortID = 32767;

// Raises Overflow with a text naming what did not fit, when id is outside
// 0..32767.
void CheckShortID(std::int64_t id, const char *what,
                  std::source_location where = std::source_location::current());
// Raises Subscript out of range when a position read from a row is outside
// 1..kMaxPosition.
void CheckReadPosition(std::int64_t position, const char *what,
                       std::source_location where = std::source_location::current());
// Before a new row of a 16-bit ID list is written: its ID (the list's
// LastID + 1) must fit, else Overflow is raised (a model error of that
// source) and nothing is written.
void CheckRoomForShortID(std::int32_t heldLastID, const char *what, const char *source);

// Raises a failed engine call as its status with the engine's text.
void CheckEngine(std::int32_t hr, std::source_location where = std::source_location::current());

// The column list of the numbered columns, "F49, F51, F50".
QString ColumnList(std::initializer_list<std::int32_t> fields);

// One select over a whole table of the open project, released when it ends;
// empty columns read as 0 and empty text. Every failure is raised.
class TableSelect : private RowReader {
public:
    // columns: "*" or a comma list of column names; flags as SelectRows.
    TableSelect(std::int32_t table, const QString &columns = QStringLiteral("*"), std::int32_t flags = 0);

    // Sorts ascending on the columns (given by number).
    void Sort(std::initializer_list<std::int32_t> fields) { RowReader::Sort(ColumnList(fields)); }
    using RowReader::Blob;
    using RowReader::Count;
    using RowReader::Int;
    using RowReader::Text;
};

// Binds held to macro: the macro held until now loses a reference, the
// new one gains one.
void RebindMacro(std::shared_ptr<kvMacro> &held, const std::shared_ptr<kvMacro> &macro);

// Writes one error-log entry (line 0).
void LogFailure(const char *module, const char *procedure, std::int32_t number, const QString &description);

// The steps of a member that goes on past a failing one: the last failure
// raised (an orvo::RuntimeError) is logged once, under the texts given,
// when Log is called.
class FailureSteps {
public:
    FailureSteps(const char *module, const char *procedure) : m_Module(module), m_Procedure(procedure) {}
    template <typename F>
    void step(F &&body)
    {
        try {
            body();
        } catch (const orvo::RuntimeError &e) {
            m_Number = e.number();
            m_Text = e.description();
        }
    }
    void Log() const
    {
        if (m_Number)
            LogFailure(m_Module, m_Procedure, m_Number, m_Text);
    }

private:
    const char *m_Module;
    const char *m_Procedure;
    std::int32_t m_Number = 0;
    QString m_Text;
};

// Runs a list reader: 0, or the number of the failure, which is logged
// under the texts given; a failure is never reported as 0.
std::int32_t TrapReader(const char *module, const char *procedure, const std::function<void()> &body,
                        std::source_location where = std::source_location::current());

} // namespace orvo::model

#include "app/model/CError.h"

namespace orvo::model {

// Runs body; an error it raises reaches the caller with its number and
// description and the given source.
template <class F>
auto ReRaise(const char *source, F &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const ModelError &e) {
        throw ModelError(e.number(), QLatin1String(source), e.modelDescription());
    } catch (const orvo::RuntimeError &e) {
        throw ModelError(e.number(), QLatin1String(source), e.description());
    }
}

} // namespace orvo::model
