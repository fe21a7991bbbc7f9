/*
 * Gives the compiler tests a fresh project on disk, loaded into the shared model, and short
 * helpers to fill it. SetUp installs the model and calculator hooks before the store is set up,
 * then creates and reads a project for base unit model 48; TearDown clears hooks again. The
 * helpers build on one another: zone, page, key and tier return what exists or create it, and
 * place puts a command into the macro they lead to. A test then compiles or counts the model.
 */
#pragma once
// A four-zone project file made through the store and read into the model,
// with the four-zone memory calculator installed, and helpers that build
// keys with commands the way the editors do.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

#include "app/compiler/CLunetMemCalc.h"
#include "app/compiler/kvDownLoad.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"
#include "app/store/CCleanUp.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "tests/app/store/StoreFixture.h"

namespace compilertest {

using namespace orvo::model;
using orvo::compiler::CLunetMemCalc;
using orvo::compiler::kvDownLoad;

inline OrvoCommandData irRecord(ByteArray code, ByteArray toggle = {})
{
    OrvoCommandData d;
    d.Name = QStringLiteral("Power");
    d.Brand = QStringLiteral("Brand");
    d.Component = QStringLiteral("Comp");
    d.CodeBytes = code;
    d.CodeLen = static_cast<std::int32_t>(code.size());
    d.ToggleBytes = toggle;
    d.ToggleLen = static_cast<std::int32_t>(toggle.size());
    d.CommandType = 1;
    return d;
}

// Compiles to three bytes, {3, 0, 1} for one second, so expected tables can be written out by
// hand.
inline OrvoCommandData delayRecord(std::uint8_t seconds)
{
    OrvoCommandData d;
    d.CodeBytes = {seconds};
    d.CodeLen = 1;
    d.CommandType = 3;
    return d;
}

class CompilerTest : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        InstallProjectData();
        CLunetMemCalc::Install();
        StoreTest::SetUp();
        // A failed ASSERT in StoreTest::SetUp only leaves that function, so this one has to stop
        // by itself.
        if (HasFatalFailure())
            return;
        file = path("lunet.pjd");
        ASSERT_EQ(MDBase::CreateProject(file, 48), 0);
        ASSERT_EQ(P().ReadData(), 0);
        kvDownLoad::SetBaseUnitModelSource([] { return 48; });
    }
    void TearDown() override
    {
        // The hooks are static and would otherwise outlive this test and reach the next one.
        kvDownLoad::SetBaseUnitModelSource({});
        StoreTest::TearDown();
        MProjectFile::SetProjectDataFactory({});
        MProjectFile::SetMemCalcFactories({}, {});
        CCleanUp::SetProcedure({});
    }
    CProjectData &P() { return Project(); }

    std::shared_ptr<kvZone> zone(std::int32_t n)
    {
        if (auto z = P().ZoneObj(n))
            return z;
        return P().CreateZone(n);
    }
    std::shared_ptr<kvPage> page(std::int32_t z, std::int32_t source)
    {
        auto zn = zone(z);
        // Position 1 matters: a keypad at another position is not compiled as the zone's.
        auto kp = zn->Keypad(1) ? zn->Keypad(1) : zn->CreateKeypad(1);
        auto pg = kp->Page(source) ? kp->Page(source) : kp->CreatePage(source);
        // ASSERT_TRUE needs a function that returns void, so a null page is reported here and
        // still handed back.
        EXPECT_TRUE(pg);
        return pg;
    }
    std::shared_ptr<kvGTL> key(std::int32_t z, std::int32_t source, std::int32_t k)
    {
        auto pg = page(z, source);
        auto g = pg->GTL(k) ? pg->GTL(k) : pg->CreateGTL(k);
        EXPECT_TRUE(g);
        return g;
    }
    std::shared_ptr<kvMacro> tier(const std::shared_ptr<kvGTL> &g, int t)
    {
        // A value of t other than 1 means tier 2.
        if (auto m = t == 1 ? g->Tier1Macro() : g->Tier2Macro())
            return m;
        return t == 1 ? g->CreateTier1Macro() : g->CreateTier2Macro();
    }
    std::shared_ptr<KvCommand> place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d)
    {
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(c->CreateLunetCommand(d));
        m->AddCommand(c, 0);
        return c;
    }

    // A count that nothing interrupts.
    std::int32_t count()
    {
        MDBase::SetCalculateProjectSize(true);
        MProjectFile::EnableTimer(false);
        return MProjectFile::LunetMemCalcObj()->CountMemory();
    }

    ByteArray readFile(const QString &name)
    {
        QFile f(kvDownLoad::DumpFolder() + QLatin1Char('/') + name);
        // A missing file reads the same as an empty one, so a test that needs the file to exist
        // must check that separately.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return ByteArray(b.begin(), b.end());
    }

    QString file;
};

} // namespace compilertest
