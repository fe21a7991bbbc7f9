#pragma once
// A test of the eight-zone editing model: the program's environment and
// application-wide objects in place, the built-in default eight-zone
// project written as a new project file, opened and read into memory, and a
// stand-in editor window whose screen, tier, zone count and user level the
// test sets.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/foundation/CByteArray.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CMacroList.h"
#include "app/model/KvCommand.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/COrvoEnvironmentShell.h"
#include "app/shell/DefaultProjects.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/MOrvoGlobals.h"
#include "tests/app/model/ModelFixture.h"

namespace sarveltest {

using namespace modeltest;
using orvo::shell::IBaseUnit;

// The editor window the model asks for its screen, tier and zone count.
class EditorStandIn : public IBaseUnit {
public:
    std::int32_t CurrentUserScreen() const override { return screen; }
    std::int16_t TierFlag() const override { return tier; }
    std::int32_t ZoneCount() const override { return zones; }
    std::int32_t BaseUnitModel() const override { return orvo::shell::BaseModelEightZone; }

    std::int32_t screen = orvo::shell::ScreenKeypad;
    std::int16_t tier = 0;
    std::int32_t zones = 8;
};

// The program's environment with the editor window and the user level the
// test chooses; without a window of the test's, the environment's own.
class TestEnvironment : public orvo::shell::COrvoEnvironmentShell {
public:
    IBaseUnit *CurrentBaseUnit() override { return unit ? unit : COrvoEnvironmentShell::CurrentBaseUnit(); }
    std::int32_t CurrentUserSettings() override { return level; }

    IBaseUnit *unit = nullptr;
    std::int32_t level = orvo::shell::COrvoEnvironment::kAdvanced;
};

class SarvelTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        if (HasFatalFailure())
            return;
        MDBase::CloseDB();
        P().Clear();
        MOrvoGlobals::SetEnvironmentFactory([this] {
            auto made = std::make_shared<TestEnvironment>();
            environment = made.get();
            return made;
        });
        MOrvoGlobals::InitializeObjects();
        ASSERT_NE(environment, nullptr);
        ASSERT_NE(MOrvoGlobals::cmdtype_lunetampObj(), nullptr);
        MOrvoGlobals::cmdtype_lunetampObj()->SetNumberOfSources(8);
        environment->unit = &editor;
        file = path("sarvel.pjd");
        ASSERT_TRUE(orvo::shell::WriteDefaultProject(file, 96));
        open();
    }

    void TearDown() override
    {
        MDBase::CloseDB();
        MOrvoGlobals::FreeObjects();
        MOrvoGlobals::SetEnvironmentFactory({});
        environment = nullptr;
        ModelTest::TearDown();
    }

    void open()
    {
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        ASSERT_EQ(P().ReadData(), 0);
    }

    // Closes the project (with its clean-up) and reads it again from the file.
    void reloadProject()
    {
        MDBase::CloseDB();
        P().Clear();
        open();
    }

    orvo::shell::COrvoEnvironment &env() { return *environment->Environment(); }
    void setExpanded(bool expanded) { env().SetExpandedSystem(expanded); }

    // The bytes stored in the system-data row of the record (table T12).
    ByteArray storedRecord(std::int32_t n)
    {
        ByteArray out;
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        EXPECT_EQ(k().QuickExpression(table(12), bstr(QStringLiteral("F56 = %1").arg(n)).c_str(), &hexp), 0);
        EXPECT_EQ(k().SelectRows(table(12), u"F55", hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        if (count == 1) {
            EXPECT_EQ(k().GetSelectBLOB(hsel, 0, u"F55", &out), 0);
        } else {
            ADD_FAILURE() << count << " rows of record " << n;
        }
        k().FreeSelect(hsel);
        k().FreeExpression(hexp);
        return out;
    }

    // The record in memory, as the transfer reads it.
    ByteArray memoryRecord(std::int32_t n) { return P().SystemDataList().SystemData(n)->ByteArray(); }

    // The trimmed command names of a macro (none for a missing macro).
    static QStringList names(const std::shared_ptr<kvMacro> &m)
    {
        QStringList out;
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            out << m->Command(i)->Name().trimmed();
        return out;
    }

    // An IR command of its own name and code, written to the project.
    static std::shared_ptr<KvCommand> irCommand(const QString &name, std::uint8_t code)
    {
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateSarvelCommand(irRecord(name, code, 1)));
        return c;
    }
    // The record a palette hands over for such a command.
    static OrvoCommandData irRecord(const QString &name, std::uint8_t code, std::uint8_t fill)
    {
        OrvoCommandData d;
        d.Name = name;
        d.Brand = QStringLiteral("Brand");
        d.Component = QStringLiteral("Comp");
        d.CodeBytes = {code, fill, static_cast<std::uint8_t>(fill + 1), static_cast<std::uint8_t>(fill + 2)};
        d.CodeLen = 4;
        d.CommandType = 1;
        return d;
    }

    // A new macro row holding IR commands of those names.
    static std::shared_ptr<kvMacro> macroOf(const QStringList &commands)
    {
        auto m = NewMacroRow();
        EXPECT_TRUE(m);
        std::uint8_t code = 40;
        for (const QString &n : commands)
            m->AddCommand(irCommand(n, code++), 0);
        return m;
    }

    // Replaces the project by an empty eight-zone project: no zones, no
    // keys, no system data.
    void useEmptyProject()
    {
        MDBase::CloseDB();
        P().Clear();
        file = path("empty.pjd");
        ASSERT_EQ(MDBase::CreateProject(file, 96), 0);
        ASSERT_EQ(P().ReadData(), 0);
    }

    std::shared_ptr<kvZone> zone(std::int32_t z) { return P().ZoneObj(z); }
    std::shared_ptr<kvPage> page(std::int32_t z, std::int32_t source)
    {
        auto zn = zone(z);
        auto keypad = zn ? zn->Keypad(1) : nullptr;
        return keypad ? keypad->Page(source) : nullptr;
    }
    std::shared_ptr<kvGTL> key(std::int32_t z, std::int32_t source, std::int32_t k)
    {
        auto p = page(z, source);
        return p ? p->GTL(k) : nullptr;
    }
    std::shared_ptr<kvMacro> keyMacro(std::int32_t z, std::int32_t source, std::int32_t k)
    {
        auto g = key(z, source, k);
        return g ? g->Tier1Macro() : nullptr;
    }
    std::shared_ptr<kvPirro> pirro(std::int32_t z, std::int32_t k)
    {
        auto zn = zone(z);
        return zn ? zn->Pirro(k) : nullptr;
    }
    std::shared_ptr<kvMacro> pirroMacro(std::int32_t z, std::int32_t k)
    {
        auto e = pirro(z, k);
        return e ? e->Macro() : nullptr;
    }

    // Gives the key (created when missing) a macro of its own holding the
    // zone's default commands given as made, then IR commands of these names.
    std::shared_ptr<kvMacro> setKey(std::int32_t z, std::int32_t source, std::int32_t k, const QStringList &commands,
                                    const std::vector<std::shared_ptr<KvCommand>> &defaults = {})
    {
        auto m = macroOf({});
        for (const auto &d : defaults)
            m->AddCommand(d, 0);
        std::uint8_t code = 80;
        for (const QString &n : commands)
            m->AddCommand(irCommand(n, code++), 0);
        zone(z)->CreateKeypad(1)->CreatePage(source)->CreateGTL(k)->SetTier1Macro(m);
        return m;
    }
    std::shared_ptr<kvMacro> setPirro(std::int32_t z, std::int32_t k, const QStringList &commands)
    {
        auto m = macroOf(commands);
        zone(z)->CreatePirro(k)->SetMacro(m);
        return m;
    }

    TestEnvironment *environment = nullptr;
    EditorStandIn editor;
};

} // namespace sarveltest
