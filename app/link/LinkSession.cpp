/*
 * Holds the opening, reply decoding, closing and error logging shared by serial exchanges.
 * EstablishLink goes from port to handshake to command byte and closes the port on each failure,
 * so its caller has a port to close only after Ok.
 */
#include "app/link/LinkSession.h"

#include "app/foundation/MErrorHandler.h"
#include "app/link/CLunetProtocol.h"
#include "app/link/LinkContext.h"

namespace LinkSession {

std::int32_t EstablishLink(CLunetProtocol &link, std::uint8_t command)
{
    if (!link.OpenCommPort(LinkContext::SerialPortSetting())) {
        Close(link);
        return linkresult::PortNotOpened;
    }
    if (!link.NormalHandshake()) {
        Close(link);
        return linkresult::NoHandshake;
    }
    if (!link.SendByte(command, true)) {
        // The unit has answered the handshake, so it is sent end bytes first, unlike in the two
        // earlier failures.
        link.Finish(2);
        Close(link);
        return linkresult::General;
    }
    return linkresult::Ok;
}

std::int32_t BlockResult(std::uint8_t reply)
{
    switch (reply) {
    case linkbyte::Ack: return linkresult::Ok;
    case linkbyte::NoMemory: return linkresult::UnitMemory;
    default: return linkresult::General;
    }
}

void Close(CLunetProtocol &link) noexcept
{
    // This runs on failure paths and is noexcept, so an escaping error would end the program.
    try {
        link.CloseCommPort();
    } catch (...) {
    }
}

std::int32_t LogUnexpected(const char *module, const char *procedure, const orvo::TrappedError &e) noexcept
{
    MErrorHandler::LogError(QString::fromLatin1(module), QString::fromLatin1(procedure), e.number, e.description, e.line);
    return linkresult::General;
}

} // namespace LinkSession
