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
// test chooses.
class TestEnvironment : public orvo::shell::COrvoEnvironmentShell {
public:
    IBaseUnit *CurrentBaseUnit() override { return unit; }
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

    TestEnvironment *environment = nullptr;
    EditorStandIn editor;
};

} // namespace sarveltest
