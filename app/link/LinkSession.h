#pragma once
// The steps every exchange of the transfers shares: opening the link with a
// command byte, turning a block's reply into a result code, and closing.
#include "app/foundation/ErrorTrap.h"

#include <cstdint>

class CLunetProtocol;

namespace linkresult {
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t PortNotOpened = 1;
inline constexpr std::int32_t NoHandshake = 2;
inline constexpr std::int32_t UnitMemory = 3;
inline constexpr std::int32_t General = 4;
} // namespace linkresult

namespace LinkSession {

// Opens the port of the setting "Serial Port", links with the unit and
// sends the command byte with its echo; 0, or the failure's code (the
// port is then closed, after two end bytes when the command went unechoed).
std::int32_t EstablishLink(CLunetProtocol &link, std::uint8_t command);
// 0 for an accepted block, 3 for the unit's memory error, 4 otherwise.
std::int32_t BlockResult(std::uint8_t reply);
// RTS off and the port closed, whatever state it is in.
void Close(CLunetProtocol &link) noexcept;
// Logs an unexpected error of an exchange and gives the general code.
std::int32_t LogUnexpected(const char *module, const char *procedure, const orvo::TrappedError &e) noexcept;

} // namespace LinkSession
