#pragma once
// A project built through the model on a real project file, and the
// eight-zone builders of one transfer taken from their registry.
#include "tests/app/foundation/FoundationFixture.h"
#include "tests/app/model/ModelFixture.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/model/CCommand.h"
#include "app/model/CMacroList.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"

namespace sarveltest {

using namespace modeltest;

inline OrvoCommandData commandData(std::int32_t type, ByteArray code, ByteArray toggle = {})
{
    OrvoCommandData d;
    d.Name = QStringLiteral("C");
    d.Brand = QStringLiteral("B");
    d.Component = QStringLiteral("Comp");
    d.CodeBytes = code;
    d.CodeLen = static_cast<std::int32_t>(code.size());
    d.ToggleBytes = toggle;
    d.ToggleLen = static_cast<std::int32_t>(toggle.size());
    d.CommandType = type;
    return d;
}

// A project built through the model: commands placed in macros, then the
// command, header and macro builders run in the order of a transfer.
class SarvelBuild : public ModelTest {
protected:
    std::shared_ptr<CXferTesselCmdTbl> cmds;
    std::shared_ptr<CXferTesselHeaderTbl> headers;
    std::shared_ptr<CXferTesselMacroTbl> macros;

    void SetUp() override
    {
        ModelTest::SetUp();
        if (HasFatalFailure())
            return;
        MSarvelXferGlobals::Initialize();
        cmds = MSarvelXferGlobals::XferCmdTbl();
        headers = MSarvelXferGlobals::XferHeaderTBl();
        macros = MSarvelXferGlobals::XferMacroTbl();
    }
    void TearDown() override
    {
        cmds.reset();
        headers.reset();
        macros.reset();
        MSarvelXferGlobals::FreeObjects();
        ModelTest::TearDown();
    }

    std::shared_ptr<kvMacro> macro(const std::vector<OrvoCommandData> &commands)
    {
        auto m = NewMacroRow();
        EXPECT_TRUE(m);
        for (const auto &d : commands)
            addCommand(*m, d);
        return m;
    }

    // Commands and headers in use, then a cleared macro table.
    void buildLowerTables()
    {
        cmds->Clear();
        headers->Clear();
        macros->Clear();
        for (const auto &c : P().CommandList().NewEnum())
            if (c->RefCount() > 0)
                ASSERT_TRUE(cmds->AddCmd(*c));
        headers->CreateXferTbl();
    }

    // Every macro in use, in list order, as a transfer enters them.
    void buildMacros()
    {
        buildLowerTables();
        for (const auto &m : P().MacroList().NewEnum())
            if (m->RefCount() > 0 && m->CommandCount() > 0)
                macros->AddMacro(*m);
    }

    ByteArray table() { return macros->XferMacroTbl()->XferTblData(); }


    // The command made from the data, placed at the end of the macro.
    void addCommand(kvMacro &m, const OrvoCommandData &d)
    {
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateSarvelCommand(d));
        m.AddCommand(c, 0);
    }
};

inline std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
inline std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

} // namespace sarveltest
