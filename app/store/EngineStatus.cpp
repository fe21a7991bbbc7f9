/*
 * Turns the engine's failure statuses back into plain codes and finds a text for either form.
 * ErrorText relies on EngineCode, and that on IsEngineFailure, so a status and its plain code lead
 * to the same message.
 */
#include "app/store/EngineStatus.h"

#include "app/foundation/ErrorTrap.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"

namespace EngineStatus {

namespace {
constexpr std::uint32_t kFacility = 0x80040000u;
constexpr std::int32_t kFirstCode = 1000;
constexpr std::int32_t kLastCode = 1349;
constexpr std::int32_t kOffset = 10000;
} // namespace

bool IsEngineFailure(std::int32_t number)
{
    auto u = static_cast<std::uint32_t>(number);
    if ((u & 0xFFFF0000u) != kFacility)
        return false;
    // A low word of 0x2AF8 is 11000 and gives 1000, the lowest code accepted; one below 10000
    // turns negative and fails the range test.
    auto code = static_cast<std::int32_t>(u & 0xFFFFu) - kOffset;
    return code >= kFirstCode && code <= kLastCode;
}

std::int32_t EngineCode(std::int32_t number)
{
    if (!IsEngineFailure(number))
        return number;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number) & 0xFFFFu) - kOffset;
}

QString ErrorText(karstx::IKarstObj *karst, std::int32_t number)
{
    std::int32_t code = EngineCode(number);
    // Code 0 is put to the engine too; without an engine the run-time text is used.
    if (karst && (code == 0 || (code > kFirstCode && code <= kLastCode))) {
        karstx::BStr text;
        if (orvo::com::succeeded(karst->RetrieveString(code, &text))) {
            // The call leaves its own error record; nobody reads it.
            orvo::com::ErrorRecord drop;
            orvo::com::getErrorInfo(drop);
            return QString::fromStdU16String(text.str());
        }
    }
    return orvo::errorDescription(number);
}

std::int32_t LastError(karstx::IKarstObj *karst)
{
    std::int32_t code = 0;
    if (karst)
        karst->GetLastError(&code);
    return code;
}

} // namespace EngineStatus
