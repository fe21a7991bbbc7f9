#pragma once
// Plays the macro being edited on a connected eight-zone unit, command by
// command, through one test session: each command becomes a test record
// with the edited zone and source and the command's own header; delays are
// waited out here with pings that keep the unit linked; the macro tree
// shows which command is under way. True when every command passed (or
// nothing was testable); the window tells the user otherwise.
#include "app/foundation/ByteArray.h"
#include "app/link/CTestIR.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace orvo {
class SerialComm;
}
namespace orvo::model {
class KvCommand;
class kvCmdBlock;
class kvMacro;
} // namespace orvo::model

// One RS-232 settings record of the eight-zone system settings: indexes of
// baud rate (0 to 9 for 110 to 115200), data bits (0 to 3 for 5 to 8), stop
// bits (0 to 2 for 1, 1.5, 2) and parity (0 Even, 1 Odd, 2 None).
struct SarvelRs232Settings {
    std::int32_t BaudRate = 0;
    std::int32_t DataBits = 0;
    std::int32_t StopBits = 0;
    std::int32_t Parity = 0;
    bool ProcessInput = false;
};

// What the macro test takes of the eight-zone system settings.
class ISarvelTestSettings {
public:
    virtual ~ISarvelTestSettings() = default;
    // Port 0 the com port, any other the expanded port.
    virtual SarvelRs232Settings Rs232Settings(std::int32_t port) const = 0;
    // Router port 1 to 8 of that port; zeros outside.
    virtual SarvelRs232Settings RouterRs232Settings(std::int32_t port, std::int32_t routerPort) const = 0;
    virtual bool UsesExpandedPort(std::int32_t port) const = 0;
};

// The editor's macro tree as the test walks it: node 1 the root, node i + 1
// command i; node 0 for the highlight means none.
class IMacroTestTree {
public:
    virtual ~IMacroTestTree() = default;
    virtual void SetDropHighlight(std::int32_t node) = 0;
    virtual QString NodeText(std::int32_t node) const = 0;
    virtual void SetNodeText(std::int32_t node, const QString &text) = 0;
    virtual void EnsureVisible(std::int32_t node) = 0;
    virtual void Refresh() = 0;
};

class CSarvelTestMacro {
public:
    // Tests go to the given serial control, else to the main window's.
    explicit CSarvelTestMacro(orvo::SerialComm *comm = nullptr);
    ~CSarvelTestMacro();
    CSarvelTestMacro(const CSarvelTestMacro &) = delete;
    CSarvelTestMacro &operator=(const CSarvelTestMacro &) = delete;

    const ISarvelTestSettings *SystemSettings() const { return m_settings; }
    void SetSystemSettings(const ISarvelTestSettings *settings) { m_settings = settings; }
    std::int32_t ActiveZone() const { return m_zone; }
    void SetActiveZone(std::int32_t zone) { m_zone = zone; }
    std::int32_t ActiveSource() const { return m_source; }
    void SetActiveSource(std::int32_t source) { m_source = source; }
    void SetMacro(std::shared_ptr<orvo::model::kvMacro> macro) { m_macro = std::move(macro); }
    std::shared_ptr<orvo::model::kvMacro> Macro() const { return m_macro; }
    bool TestMacro();
    void SetTVMacroList(IMacroTestTree *tree) { m_tree = tree; }
    IMacroTestTree *TVMacroList() const { return m_tree; }

    // The test link of the last TestMacro (none before), for its time-out.
    CTestIR *TestLink() const { return m_test.get(); }
    // Its wait time-out, for the next TestMacro (5 seconds unless set).
    void SetWaitTimeOut(std::int32_t seconds) { m_waitTimeOut = seconds; }

private:
    std::int32_t m_GetTestCommandCount() const;
    bool m_TestCommand(const orvo::model::KvCommand &command, std::int32_t node);
    bool m_TestIrCommand(const orvo::model::KvCommand &command, std::int32_t type);
    bool m_TestAmpCommand(const orvo::model::KvCommand &command);
    bool m_TestRepeatCommand(const orvo::model::KvCommand &command);
    bool m_TestRs232Command(const orvo::model::KvCommand &command);
    bool m_TestDelayCommand(const orvo::model::KvCommand &command, std::int32_t node);
    void m_UpdateDelayDisplay(std::int32_t node, std::int32_t remaining, bool blink);
    ByteArray m_GetInitialTestBytes(const orvo::model::kvCmdBlock &header) const;
    static bool m_UpdateRecordCount(ByteArray &record);
    bool m_Send(std::int32_t type, const orvo::model::KvCommand &command, const ByteArray &body);
    void m_Highlight(std::int32_t node);

    orvo::SerialComm *m_comm;
    const ISarvelTestSettings *m_settings = nullptr;
    std::int32_t m_zone = 0;
    std::int32_t m_source = 0;
    std::shared_ptr<orvo::model::kvMacro> m_macro;
    IMacroTestTree *m_tree = nullptr;
    std::unique_ptr<CTestIR> m_test;
    std::int32_t m_waitTimeOut = 5;
};
