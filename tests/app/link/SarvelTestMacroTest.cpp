// The eight-zone macro test against the simulated unit: a macro built
// through the model is played command by command, its records byte for
// byte, delays waited out with pings and a count-down on the tree, and the
// first unconfirmed command stopping the rest.
#include "UnitOnPort.h"
#include "tests/app/compiler/SarvelFixture.h"

#include "app/link/CSarvelTestMacro.h"

#include <QElapsedTimer>

namespace {

using namespace sarveltest;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Bytes handshake{0xFF, 0xA5};

class Tree : public IMacroTestTree {
public:
    void SetDropHighlight(std::int32_t node) override { highlights.push_back(node); }
    QString NodeText(std::int32_t node) const override
    {
        const auto it = texts.find(node);
        return it == texts.end() ? QStringLiteral("node %1").arg(node) : it->second;
    }
    void SetNodeText(std::int32_t node, const QString &text) override
    {
        texts[node] = text;
        shown.push_back(text);
    }
    void EnsureVisible(std::int32_t node) override { visible = node; }
    void Refresh() override { ++refreshes; }
    std::vector<std::int32_t> highlights;
    std::map<std::int32_t, QString> texts;
    std::vector<QString> shown;
    std::int32_t visible = 0;
    int refreshes = 0;
};

class Settings : public ISarvelTestSettings {
public:
    SarvelRs232Settings Rs232Settings(std::int32_t port) const override
    {
        return port == 0 ? SarvelRs232Settings{5, 3, 0, 2, false} : SarvelRs232Settings{9, 2, 1, 1, true};
    }
    SarvelRs232Settings RouterRs232Settings(std::int32_t port, std::int32_t routerPort) const override
    {
        if (routerPort < 1 || routerPort > 8)
            return {};
        return {routerPort, port == 0 ? 1 : 2, 2, 0, false};
    }
    bool UsesExpandedPort(std::int32_t port) const override { return port == 0 ? router : false; }
    bool router = false;
};

class MacroTest : public SarvelBuild, public UnitOnPort {
protected:
    void SetUp() override
    {
        SarvelBuild::SetUp();
        if (HasFatalFailure())
            return;
        start(path("settings.ini"), 96);
        test.SetTVMacroList(&tree);
        test.SetSystemSettings(&settings);
        test.SetActiveZone(3);
        test.SetActiveSource(2);
    }
    void TearDown() override
    {
        stop();
        SarvelBuild::TearDown();
    }
    // The record the unit should get: length, zone and source from 0, the
    // header's bytes, its conditions, the body.
    Bytes record(const KvCommand &c, const Bytes &body, std::uint8_t zone = 2, std::uint8_t source = 1)
    {
        const auto h = c.CmdHeaderObj();
        Bytes r{0, zone, source, h->TypeParam(), h->DestZone(), h->DestSource()};
        if (h->ConditionCount() > 0) {
            r.push_back(static_cast<std::uint8_t>(h->ConditionCount()));
            for (int i = 1; i <= h->ConditionCount(); ++i)
                r.push_back(h->Condition(i));
        }
        r.insert(r.end(), body.begin(), body.end());
        r[0] = static_cast<std::uint8_t>(r.size() - 1);
        return r;
    }
    static Bytes tail(const ByteArray &b, std::size_t from) { return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()); }
    bool run(const std::shared_ptr<kvMacro> &m)
    {
        test.SetMacro(m);
        const bool ok = test.TestMacro();
        unit->WaitIdle(3000);
        return ok;
    }
    Tree tree;
    Settings settings;
    CSarvelTestMacro test{&comm};
};

TEST_F(MacroTest, IrDelayIr)
{
    auto m = macro({commandData(1, {10, 20, 30, 40}), commandData(3, {2}), commandData(1, {50, 60})});
    ASSERT_EQ(m->Command(2)->CmdElement(3), 2);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run(m));
    EXPECT_GE(clock.elapsed(), 2000);
    const auto tests = unit->Tests();
    ASSERT_EQ(tests.size(), 2u);
    for (int i : {0, 1}) {
        const auto c = m->Command(i == 0 ? 1 : 3);
        EXPECT_EQ(tests[static_cast<std::size_t>(i)].type, 8);
        // Which of a code's two forms goes depends on the run; these do not toggle.
        EXPECT_EQ(tests[static_cast<std::size_t>(i)].record, record(*c, tail(c->Command(), 2)));
    }
    // The first test opened the session; the delay pinged about every
    // 100 ms; the second test ended it with three 0xFF. A pause measured in
    // whole milliseconds can end up to 1 ms early, so twenty of them may
    // fall short of the 2 s and let a twenty-first ping in.
    const Bytes pc = unit->FromPc();
    EXPECT_EQ(Bytes(pc.begin(), pc.begin() + 5), cat({handshake, {0x27, 0x91, 0x08}}));
    EXPECT_EQ(Bytes(pc.end() - 4, pc.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_GE(unit->Pings(), 12);
    EXPECT_LE(unit->Pings(), 21);
    EXPECT_EQ(unit->Sessions(), 1);
    EXPECT_FALSE(comm.PortOpen());
    // The count-down on the delay's node, its text given back after.
    EXPECT_EQ(tree.shown, (std::vector<QString>{"Delay 1 Second", "Delay 0 Seconds", "node 3"}));
    EXPECT_EQ(tree.highlights, (std::vector<std::int32_t>{2, 3, 0, 3, 4, 1}));
    EXPECT_EQ(tree.visible, 1);
}

TEST_F(MacroTest, NothingTestableSendsNothing)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(run(macro({commandData(3, {3}), commandData(3, {1})})));
    EXPECT_TRUE(run(macro({})));
    EXPECT_TRUE(run(nullptr));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(unit->FromPc().empty());
    EXPECT_TRUE(tree.highlights.empty());
}

TEST_F(MacroTest, ConditionsZonesAndKinds)
{
    auto m = macro({commandData(1, {1, 2, 3}), commandData(6, {7, 8}), commandData(5, {4}), commandData(14, {9, 8, 7})});
    auto header = m->Command(1)->CmdHeaderObj();
    header->SetCondition(1, 0x35);
    header->SetCondition(2, 0x99);
    test.SetActiveZone(12); // the secondary unit's fourth zone
    ASSERT_TRUE(run(m));
    const auto tests = unit->Tests();
    ASSERT_EQ(tests.size(), 4u);
    const auto c1 = m->Command(1), c2 = m->Command(2), c3 = m->Command(3), c4 = m->Command(4);
    EXPECT_EQ(tests[0].type, 8);
    EXPECT_EQ(tests[0].record, record(*c1, tail(c1->Command(), 2), 11));
    EXPECT_EQ(Bytes(tests[0].record.begin() + 6, tests[0].record.begin() + 9), (Bytes{2, 0x35, 0x99}));
    EXPECT_EQ(tests[1].type, 11);
    EXPECT_EQ(tests[1].record, record(*c2, tail(c2->Command(), 1), 11));
    EXPECT_EQ(tests[2].type, 12);
    EXPECT_EQ(tests[2].record, record(*c3, {c3->CmdElement(3)}, 11));
    EXPECT_EQ(tests[3].type, 17);
    EXPECT_EQ(tests[3].record, record(*c4, tail(c4->Command(), 2), 11));
}

TEST_F(MacroTest, Rs232SettingsOfThePortOrItsRouterPort)
{
    auto m = macro({commandData(13, {'P', 'W', 'R'})});
    auto c = m->Command(1);
    c->CmdHeaderObj()->SetDestZone(0);
    c->CmdHeaderObj()->SetDestSource(2);
    for (const bool router : {true, false}) {
        SCOPED_TRACE(router);
        settings.router = router;
        const std::size_t before = unit->Tests().size();
        ASSERT_TRUE(run(m));
        ASSERT_EQ(unit->Tests().size(), before + 1);
        const auto t = unit->Tests().back();
        EXPECT_EQ(t.type, 18);
        // Router port 3 (baud 3, data 1, stop 2, parity 0), else the com
        // port's own (baud 5, data 3, stop 0, parity 2): baud, data, parity, stop.
        const Bytes head = router ? Bytes{1, 3, 1, 0, 2} : Bytes{0, 5, 3, 2, 0};
        EXPECT_EQ(t.record, record(*c, cat({head, tail(c->Command(), 1)})));
    }
}

TEST_F(MacroTest, AToggledCodeAlternates)
{
    auto m = macro({commandData(1, {1, 2, 3}, {4, 5, 6})});
    auto c = m->Command(1);
    ASSERT_TRUE(c->IsCmdToggle());
    ASSERT_TRUE(run(m));
    ASSERT_TRUE(run(m));
    const auto tests = unit->Tests();
    ASSERT_EQ(tests.size(), 2u);
    const Bytes code = record(*c, tail(c->Command(), 2)), toggle = record(*c, tail(c->ToggleCommand(), 2));
    EXPECT_NE(code, toggle);
    EXPECT_TRUE((tests[0].record == code && tests[1].record == toggle) ||
                (tests[0].record == toggle && tests[1].record == code));
}

TEST_F(MacroTest, TheFirstUnconfirmedCommandStopsTheTest)
{
    SimUnit::Faults f;
    f.noEndOfTest = 1;
    unit->SetFaults(f);
    useWait(Wait::UnitFallsSilent, &test);
    auto m = macro({commandData(1, {1, 2}), commandData(1, {3, 4}), commandData(1, {5, 6})});
    EXPECT_FALSE(run(m));
    EXPECT_EQ(unit->Tests().size(), 1u);
    EXPECT_EQ(tree.highlights, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(tree.visible, 1);
    EXPECT_FALSE(comm.PortOpen());
}

// A delay after the last test pings the session open again; the test then
// ends it as after a test instead of leaving the unit in it.
TEST_F(MacroTest, ADelayAfterTheLastTestLeavesNoSessionOpen)
{
    auto m = macro({commandData(1, {1, 2}), commandData(3, {1})});
    ASSERT_TRUE(run(m));
    EXPECT_EQ(unit->Sessions(), 2);
    EXPECT_GT(unit->Pings(), 0);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(test.TestLink()->SessionOpen());
    const Bytes pc = unit->FromPc();
    EXPECT_EQ(Bytes(pc.end() - 4, pc.end()), (Bytes{0x92, 0xFF, 0xFF, 0xFF}));
}

} // namespace
