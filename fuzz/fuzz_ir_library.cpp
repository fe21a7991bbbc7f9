// The IR library file comes with an installation or from anyone: any bytes
// must give a library or a parse failure, never a crash, and every command
// built from what was read must be the five bytes of a library command.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "app/foundation/MErrorHandler.h"
#include "app/ir/library/UEILibrary.h"

using namespace orvo::ir;

// The loader logs its refusals; here they only have to be well-formed.
void MErrorHandler::LogError(const QString &module, const QString &procedure, std::int32_t, const QString &,
                             std::int32_t) noexcept
{
    if (module.isEmpty() || procedure.isEmpty())
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::int32_t error = -1;
    QString reason;
    auto list = CUEIXmlData::Parse(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)),
                                   error, reason);
    if (!list) {
        if (error == 0 || reason.isEmpty())
            std::abort();
        return 0;
    }
    if (error != 0)
        std::abort();
    for (const auto &component : *list) {
        list->SetCurrentComponent(component->Name());
        if (list->CurrentComponent() != component)
            std::abort(); // names are held once, whatever their case
        for (const auto &brand : *component->BrandList()) {
            component->SetCurrentBrand(brand->Name());
            for (std::int16_t code : brand->Codes()) {
                brand->SetCurrentCode(code);
                for (const auto &function : *component->FunctionList()) {
                    component->SetCurrentFunction(function->Name());
                    const auto record = component->CurrentCommand();
                    if (record.CodeLen != 5 || record.CodeBytes.size() != 5 || record.CommandType != 14 ||
                        record.CodeBytes[0] != 7 || record.CodeBytes[1] != 1 ||
                        record.CodeBytes[4] != function->UEIFunction())
                        std::abort();
                }
            }
        }
    }
    return 0;
}
