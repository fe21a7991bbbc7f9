#pragma once
// How the store reads the engine's answers. A failed engine call returns the
// status 0x80040000 + code + 10000; the engine only knows texts for the plain
// code, so a status must be turned back into its code before its text is
// asked for.
#include <QString>

#include <cstdint>

namespace karstx {
class IKarstObj;
}

namespace EngineStatus {

// True for 0x80040000 + code + 10000 with an engine code 1000 to 1349.
bool IsEngineFailure(std::int32_t number);

// The engine code inside a failure status; any other number unchanged.
std::int32_t EngineCode(std::int32_t number);

// The text of an error number: for an engine code or failure status the
// engine's message (through RetrieveString of the code), else the run-time
// error text of the number. Asking changes the engine's last error, so read
// GetLastError first.
QString ErrorText(karstx::IKarstObj *karst, std::int32_t number);

// The engine's last error; 0 when there is no engine.
std::int32_t LastError(karstx::IKarstObj *karst);

} // namespace EngineStatus
