/*
 * Turns an error number into a text and throws it as a ModelError. RaiseError takes the caller's
 * description or, when that is empty, asks GetErrDescription, which looks in the fixed table first
 * and then asks the engine object. That object is fetched once, when a CError is constructed, so
 * an instance made while there was none knows the table texts alone. A number without a text is
 * logged and raised with an empty description.
 */
#include "app/model/CError.h"

#include <array>

#include "app/foundation/MErrorHandler.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"

namespace orvo::model {

namespace {
// The place in kTexts is the number minus 513, so 519 gives index 6, the condition out of range. A
// text inserted or moved in the middle would change what the numbers after it say.
constexpr std::int32_t kFirst = 513;
const std::array<const char *, 18> kTexts = {
    "Not able to update field.",
    "Not able to delete record.",
    "Cannot add an empty Page to a KeyPad.",
    "Can not add an empty GTL from a Page.",
    "Not able to add object.",
    "File given is not a valid Lunet BitMap.",
    "Condition requested is out of Range.",
    "Object does not have a valid Object ID",
    "Can not add an empty CmdBlock.",
    "Project file not open.",
    "An object's ID property can only be set once.",
    "An object's ID must be greater than 1.",
    "Can not add an empty Pirro",
    "Added command does not perform any function.",
    "Maximum number of conditions has been reached.",
    "Can not add bytes. System Record Number not specified.",
    "Bytes given exceed the maximum number of bytes allowed.",
    "Cannot add an empty Keypad to a Zone.",
};
} // namespace

// The base class is initialised before the members, so it gets the description before raw_ moves
// from it.
ModelError::ModelError(std::int32_t number, QString source, QString description, std::source_location where)
    : orvo::RuntimeError(number, description, where), source_(std::move(source)), raw_(std::move(description))
{
}

CError::CError() : karst_(MProjectFile::Karst()) {}

QString CError::GetErrDescription(std::int32_t number)
{
    if (number >= kFirst && number < kFirst + static_cast<std::int32_t>(kTexts.size()))
        return QString::fromLatin1(kTexts[static_cast<std::size_t>(number - kFirst)]);
    if (karst_) {
        karstx::BStr text;
        if (orvo::com::succeeded(karst_->RetrieveString(number, &text))) {
            orvo::com::ErrorRecord drop; // the call's own record; nobody reads it
            orvo::com::getErrorInfo(drop);
            return QString::fromStdU16String(text.str());
        }
        orvo::com::ErrorRecord rec;
        orvo::com::getErrorInfo(rec);
    }
    MErrorHandler::LogError(QStringLiteral("TovrinPelvanLunet.CError"),
                            QStringLiteral("TovrinPelvanLunet.CError.GetErrDescription"), number,
                            QStringLiteral("No text for error number %1").arg(number), 0);
    return {};
}

void CError::RaiseError(std::int32_t number, const QString &source, const QString &description,
                        std::source_location where)
{
    QString text = description.isEmpty() ? GetErrDescription(number) : description;
    throw ModelError(number, source, text, where);
}

} // namespace orvo::model
