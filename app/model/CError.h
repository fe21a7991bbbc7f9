#pragma once
// The object model's numbered errors. A refused or failed change of a
// project object is raised to the caller as a ModelError carrying the
// number (unchanged: 513 to 530 are the model's own, any other number is an
// engine result code), the source ("kvZone.AddKeypad") and the description.
#include <QString>

#include <cstdint>
#include <source_location>

#include "app/foundation/ErrorTrap.h"

namespace karstx {
class IKarstObj;
}

namespace orvo::model {

class ModelError : public orvo::RuntimeError {
public:
    ModelError(std::int32_t number, QString source, QString description,
               std::source_location where = std::source_location::current());
    const QString &source() const noexcept { return source_; }
    // The description as raised (may be empty, unlike the logged text).
    const QString &modelDescription() const noexcept { return raw_; }

private:
    QString source_;
    QString raw_;
};

class CError {
public:
    // Takes the engine object the project file gives now (may be none).
    CError();

    QString GetErrDescription(std::int32_t number);

    // An empty description takes GetErrDescription(number).
    [[noreturn]] void RaiseError(std::int32_t number, const QString &source, const QString &description = {},
                                 std::source_location where = std::source_location::current());

private:
    karstx::IKarstObj *karst_;
};

} // namespace orvo::model
