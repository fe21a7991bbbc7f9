#pragma once
// A link test: its own application folder and settings, the main window's
// serial control on the simulated unit's pseudo-terminal as port 1, and the
// current base unit's model under the test's control.
#include "LinkWait.h"
#include "SimUnit.h"
#include "tests/app/foundation/FoundationFixture.h"

#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/link/LinkContext.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

// Counts a signal while it lives.
class SignalCount {
public:
    template <class Sender, class Signal>
    SignalCount(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_scope, [this] { ++m_n; });
    }
    int count() const { return m_n; }

private:
    QObject m_scope;
    int m_n = 0;
};

class LinkTest : public FoundationTest, public IMainWindowServices {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        unit = std::make_unique<SimUnit>(unitModel());
        ASSERT_TRUE(unit->Ready());
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit->DevicePath());
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(2), QString::fromStdString(home.file("no-tty")));
        ProgramSettings::Instance().SerialPort = 1;
        modGeneral::SetMainWindowServicesProvider([this] { return this; });
        LinkContext::SetCurrentBaseModelSource([this] { return model; });
    }
    void TearDown() override
    {
        LinkContext::SetCurrentBaseModelSource({});
        modGeneral::SetMainWindowServicesProvider({});
        comm.SetPortOpen(false);
        unit.reset();
        ProgramSettings::Instance().SerialPort = 1;
        FoundationTest::TearDown();
    }
    virtual int unitModel() const { return 96; }

    QWidget *WindowHandle() override { return nullptr; }
    QRect PlaceTwips() const override { return {}; }
    orvo::SerialComm &ocxComm() override { return comm; }

    // The PC's bytes of a block as it sends it: per chunk of at most 128
    // bytes its type, length, the bytes and their CRC, high byte first.
    static Bytes sentBlock(const Bytes &block)
    {
        Bytes out;
        for (std::size_t at = 0; at < block.size(); at += 128) {
            const std::size_t end = std::min(block.size(), at + 128);
            const Bytes chunk(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(end));
            out.push_back(at == 0 ? 0x11 : 0x17);
            out.push_back(static_cast<std::uint8_t>(chunk.size()));
            out.insert(out.end(), chunk.begin(), chunk.end());
            const std::uint16_t crc = UnitCrc16(chunk);
            out.push_back(static_cast<std::uint8_t>(crc >> 8));
            out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        }
        return out;
    }
    static Bytes pattern(std::size_t n, std::uint8_t seed = 1)
    {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
        return b;
    }
    static Bytes cat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // What the PC sent in the handshake: its 0xFF and its 0xA5.
    static Bytes handshake() { return {0xFF, 0xA5}; }

    std::int32_t model = 96;
    orvo::SerialComm comm;
    std::unique_ptr<SimUnit> unit;
};
