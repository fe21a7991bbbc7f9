#pragma once
// A test of the four-zone editor model: the environment of the shell's
// tests, a new four-zone project written from the built-in default
// project and opened through the environment's project file, and helpers
// that make commands, read macros and look at what the file holds after
// it was closed without any further writing and opened again.
#include <QAction>
#include <QMenu>
#include <QStringList>

#include "app/lunet/model/CLunetKeyPadInterFace.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/FourZoneModel.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/DefaultProjects.h"
#include "app/store/MDBase.h"
#include "tests/app/shell/EnvironmentFixture.h"

// Readable texts in the failure messages.
#include "PrintQString.h"

namespace lunettest {

using namespace orvo::model;
using orvo::lunet::CLunetKeyPadInterFace;
using orvo::lunet::CLunetPrjInterface;
using shelltest::COrvoEnvironment;
using storetest::bstr;
using storetest::Row;

inline constexpr std::int32_t kLunet = 48;
inline constexpr std::int32_t kDefaultAmp = 134;

// The main window's two key menus; a popup only records itself.
struct KeyMenus : orvo::shell::IKeyMenuHost {
    KeyMenus()
    {
        orvo::shell::CSarvelBaseMenus::FillGTLMenu(gtl);
        orvo::shell::CSarvelBaseMenus::FillPirroMenu(pirro);
    }
    QMenu *mnuLunetGTL() override { return &gtl; }
    QMenu *mnuLunetPirro() override { return &pirro; }
    void PopupMenu(QMenu &menu) override { popped.push_back(menu.objectName()); }
    // The enabled state of the key menu's items 0 to 7.
    std::vector<bool> states() const { return states(gtl); }
    static std::vector<bool> states(const QMenu &menu)
    {
        std::vector<bool> out;
        for (QAction *a : menu.actions())
            out.push_back(a->isEnabled());
        return out;
    }
    QMenu gtl, pirro;
    QStringList popped;
};

class LunetTest : public shelltest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        if (HasFatalFailure())
            return;
        MPirroCodes::Initialize();
        file = path("lunet.pjd");
        ASSERT_TRUE(orvo::shell::WriteDefaultProject(file, kLunet));
        env->LunetPrjObj().OpenProject(file);
        ASSERT_TRUE(MDBase::IsFileOpen());
        ASSERT_EQ(MDBase::BaseUnitModel(), kLunet);
    }

    CProjectData &P() { return Project(); }

    // Closes the file without writing anything more, opens it again and
    // reads it into a fresh model: what remains is what was written through.
    void reload()
    {
        MDBase::ReleaseDB();
        P().Clear();
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        ASSERT_EQ(P().ReadData(), 0);
    }

    // The bytes stored for a system-data record (empty when it has no row).
    ByteArray stored(std::int32_t record)
    {
        ByteArray out;
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        EXPECT_EQ(k().QuickExpression(table(12), bstr(QStringLiteral("F56 = %1").arg(record)).c_str(), &hexp), 0);
        EXPECT_EQ(k().SelectRows(table(12), u"F55", hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        EXPECT_LE(count, 1);
        if (count == 1) {
            EXPECT_EQ(k().GetSelectBLOB(hsel, 0, u"F55", &out), 0);
        }
        k().FreeSelect(hsel);
        k().FreeExpression(hexp);
        return out;
    }

    // A new user command: an IR code, or an amplifier command of the
    // vocabulary for a zone (type 6).
    std::shared_ptr<KvCommand> ir(const char *name, std::uint8_t code = 1)
    {
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateLunetCommand(irRecord(name, code)));
        return c;
    }
    static OrvoCommandData irRecord(const char *name, std::uint8_t code = 1)
    {
        OrvoCommandData d;
        d.Name = QLatin1String(name);
        d.Brand = QStringLiteral("Brand");
        d.Component = QStringLiteral("TV");
        d.CodeBytes = {code, 2, 3};
        d.CodeLen = 3;
        d.CommandType = 1;
        return d;
    }
    std::shared_ptr<KvCommand> ampCmd(std::int32_t command, std::int32_t zone, std::int16_t parameter = 0)
    {
        amp.SetCurrentCmd(command);
        amp.SetZone(static_cast<std::int16_t>(zone));
        if (amp.NumberofParameters() > 0)
            amp.SetParameter(parameter);
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateLunetCommand(amp.OrvoAmpCommand()));
        return c;
    }
    // A default amplifier command of a zone (type 134).
    std::shared_ptr<KvCommand> defaultCmd(std::int32_t command, std::int32_t zone)
    {
        amp.SetCurrentCmd(command);
        amp.SetZone(static_cast<std::int16_t>(zone));
        OrvoCommandData d = amp.OrvoAmpCommand();
        d.CommandType = kDefaultAmp;
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateLunetCommand(d));
        return c;
    }

    static QStringList names(const std::shared_ptr<kvMacro> &m)
    {
        QStringList out;
        if (m)
            for (std::int16_t i = 1; i <= m->CommandCount(); ++i)
                out << m->Command(i)->Name().trimmed();
        return out;
    }
    static void fill(const std::shared_ptr<kvMacro> &m, const std::vector<std::shared_ptr<KvCommand>> &commands)
    {
        ASSERT_TRUE(m);
        for (const auto &c : commands)
            m->AddCommand(c, 0);
    }

    // The key and its macros as the model read from the file holds them.
    std::shared_ptr<kvGTL> key(std::int32_t zone, std::int32_t page, std::int32_t k)
    {
        auto z = P().ZoneObj(zone);
        auto keypad = z ? z->Keypad(1) : nullptr;
        auto p = keypad ? keypad->Page(page) : nullptr;
        return p ? p->GTL(k) : nullptr;
    }
    QStringList tier1(std::int32_t zone, std::int32_t page, std::int32_t k)
    {
        auto g = key(zone, page, k);
        return g ? names(g->Tier1Macro()) : QStringList();
    }
    QStringList tier2(std::int32_t zone, std::int32_t page, std::int32_t k)
    {
        auto g = key(zone, page, k);
        return g ? names(g->Tier2Macro()) : QStringList();
    }
    QStringList pirro(std::int32_t zone, std::int32_t k)
    {
        auto z = P().ZoneObj(zone);
        auto e = z ? z->Pirro(k) : nullptr;
        return e ? names(e->Macro()) : QStringList();
    }

    // An editing state over the open project, as the environment makes it.
    std::unique_ptr<CLunetPrjInterface> editor(bool expanded = false)
    {
        auto e = std::make_unique<CLunetPrjInterface>();
        EXPECT_TRUE(e->InitializeObjects(&env->LunetPrjObj(), expanded));
        e->SetActiveZone(1);
        return e;
    }

    QString file;
};

// The same with the program's four-zone objects in the environment and the
// project closed, for the environment to open.
class EnvironmentModelTest : public LunetTest {
protected:
    void SetUp() override
    {
        LunetTest::SetUp();
        if (HasFatalFailure())
            return;
        orvo::lunet::InstallFourZoneModel();
        COrvoEnvironment::SetDefaultProjectWriter(
            [](std::int32_t model, const QString &at) { return orvo::shell::WriteDefaultProject(at, model); });
        env->LunetPrjObj().CloseDB();
    }
    void TearDown() override
    {
        orvo::lunet::RemoveFourZoneModel();
        LunetTest::TearDown();
    }
};

} // namespace lunettest
