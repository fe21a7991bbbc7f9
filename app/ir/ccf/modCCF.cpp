#include "app/ir/ccf/modCCF.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/ir/ccf/ProntoConverter.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <vector>

namespace modCCF {

namespace {
const QString kModule = QStringLiteral("modCCF");

// Message code 41 with the procedure named after the error's text.
auto reportAs(const char *procedure)
{
    return [procedure](const orvo::TrappedError &e) {
        modGeneral::ShowUserMessage(41, e.description + QStringLiteral(" (In %1)").arg(QLatin1String(procedure)),
                                    kModule, QLatin1String(procedure), e.description, e.number, e.line);
    };
}
} // namespace

QString InvalidProntoText() { return QStringLiteral("Invalid Pronto Code!"); }

QString cnvDiscreteCode(const QString &code)
{
    return orvo::trappedWith(
        [&]() -> QString {
            if (code.size() % 2 != 0) {
                orvo::ui::MsgBox(InvalidProntoText(), orvo::ui::MsgButtons::OkOnly);
                return {};
            }
            const QByteArray bytes = orvo::platform::toCp1252(code);
            ProntoConverter converter(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            if (!converter.ConvertActionList())
                return {};
            converter.WriteCodeHeader();
            const auto &area = converter.Code();
            return orvo::platform::fromCp1252(
                QByteArrayView(reinterpret_cast<const char *>(area.data()), static_cast<qsizetype>(area.size())));
        },
        [](const orvo::TrappedError &e) -> QString {
            reportAs("cnvDiscreteCode")(e);
            return {};
        });
}

} // namespace modCCF
