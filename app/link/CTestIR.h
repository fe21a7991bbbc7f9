#pragma once
// One test session with the unit: each command goes as a typed test record
// and the unit's end byte confirms it; pings keep the unit linked while the
// caller waits; the session ends by itself after the expected number of
// tests, or at the first failure. The caller never opens or closes it.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <cstdint>

namespace orvo {
class SerialComm;
}

namespace testtype {
inline constexpr std::int32_t PaletteIr = 7;
inline constexpr std::int32_t MacroIr = 8;
inline constexpr std::int32_t MacroIr2 = 10;
inline constexpr std::int32_t Amplifier = 11;
inline constexpr std::int32_t Repeat = 12;
inline constexpr std::int32_t PaletteRs232 = 15;
inline constexpr std::int32_t LibraryIr = 16;
inline constexpr std::int32_t MacroLibraryIr = 17;
inline constexpr std::int32_t MacroRs232 = 18;
} // namespace testtype

class CTestIR {
public:
    CTestIR() = default;
    // An open session is not ended with its end bytes; the port closes.
    ~CTestIR() = default;
    CTestIR(const CTestIR &) = delete;
    CTestIR &operator=(const CTestIR &) = delete;

    std::int32_t CommandCount() const { return m_commandCount; }
    // Also starts counting the tests sent afresh.
    void SetCommandCount(std::int32_t n);
    orvo::SerialComm *MsCommObj() const { return m_Port.MsCommObj(); }
    void SetMsCommObj(orvo::SerialComm *comm);
    // True when every step was answered and the unit's end byte came.
    bool TestIR(std::int32_t type, const ByteArray &record);
    // Opens the session when needed; reports nothing.
    void Ping();

    // Whether a session is open now, and its end (the three end bytes and
    // the port closed) for an owner whose last act reopened one.
    bool SessionOpen() const { return m_open; }
    void EndSession() { m_EndSession(); }

    CLunetProtocol &LinkObj() { return m_Port; }

private:
    bool m_StartSession();
    bool m_Test(std::int32_t type, const ByteArray &record);
    void m_EndSession();
    void m_ClosePort();

    CLunetProtocol m_Port;
    std::int32_t m_commandCount = 0;
    std::int32_t m_testsSent = 0;
    bool m_open = false;
};
