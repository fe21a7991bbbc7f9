/*
 * Checks the global objects through their lifecycle and the helpers that read from them. The
 * fixture swaps in a factory that makes a FakeEnvironment and library hooks that log their names,
 * so InitializeObjects and FreeObjects can be judged by the order list and by whether the
 * environment is still alive. Tests then alter that fake and expect the globals to follow. The
 * delay command and GUI tests need none of this and run without the fixture.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "FakeEnvironment.h"
#include "app/compiler/kvDownLoad.h"
#include "app/link/LinkContext.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/store/windows/StatusWindowSupport.h"

using namespace orvo::shell;
using orvo::shell::test::FakeEnvironment;
using orvo::shell::test::FakeUnit;

namespace {

struct GlobalsFixture : ::testing::Test {
    // Weak, so that the fixture does not keep the environment alive and expired() shows when the
    // last real owner let go.
    std::weak_ptr<FakeEnvironment> made;
    std::vector<std::string> order;
    void SetUp() override
    {
        MOrvoGlobals::SetEnvironmentFactory([this] {
            order.push_back("environment");
            auto env = std::make_shared<FakeEnvironment>();
            made = env;
            return env;
        });
        MOrvoGlobals::SetLibraryHooks({[this] { order.push_back("rs232 init"); },
                                       [this] { order.push_back("rs232 free"); },
                                       [this] { order.push_back("ir init"); },
                                       [this] { order.push_back("ir free"); }});
    }
    void TearDown() override
    {
        // Freed while the hooks are still installed, because they log to order, which is still
        // alive here. This also covers a test that never freed its objects.
        MOrvoGlobals::FreeObjects();
        MOrvoGlobals::SetEnvironmentFactory({});
        MOrvoGlobals::SetLibraryHooks({});
    }
    // Usable only between InitializeObjects and the release of the environment; outside that the
    // lock yields null. The reference outlives the temporary pointer because the globals own the
    // object.
    FakeEnvironment &env() { return *made.lock(); }
};

} // namespace

TEST_F(GlobalsFixture, ObjectsLiveFromInitialiseToFreeAndFreeingTwiceIsHarmless)
{
    EXPECT_EQ(MOrvoGlobals::ShellEnvironment(), nullptr);
    MOrvoGlobals::InitializeObjects();
    EXPECT_NE(MOrvoGlobals::ShellEnvironment(), nullptr);
    EXPECT_NE(MOrvoGlobals::cmdtype_lunetampObj(), nullptr);
    EXPECT_NE(MOrvoGlobals::CommMsgsObj(), nullptr);
    EXPECT_EQ(MOrvoGlobals::OrvoEnvironment(), nullptr); // a stand-in serves
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(order, (std::vector<std::string>{"environment", "rs232 init", "ir init"}));

    MOrvoGlobals::FreeObjects();
    EXPECT_TRUE(made.expired());
    EXPECT_EQ(MOrvoGlobals::ShellEnvironment(), nullptr);
    EXPECT_EQ(MOrvoGlobals::cmdtype_lunetampObj(), nullptr);
    EXPECT_EQ(MOrvoGlobals::CommMsgsObj(), nullptr);
    MOrvoGlobals::FreeObjects();
    // One free entry per library after two calls: the second call ran no hook again.
    EXPECT_EQ(order, (std::vector<std::string>{"environment", "rs232 init", "ir init", "rs232 free", "ir free"}));
}

TEST_F(GlobalsFixture, SecondReferenceKeepsTheEnvironmentUntilItGoes)
{
    MOrvoGlobals::InitializeObjects();
    // A second owner, so FreeObjects drops the globals' share without destroying the environment.
    auto held = MOrvoGlobals::ShellEnvironmentRef();
    MOrvoGlobals::FreeObjects();
    EXPECT_FALSE(made.expired());
    held.reset();
    EXPECT_TRUE(made.expired());
}

TEST_F(GlobalsFixture, FailingStepIsSkippedAndTheRestAreMade)
{
    // The hooks come in the order RS232 init, RS232 free, IR init, IR free. The first throws
    // before it logs anything, so the list goes from "environment" straight to "ir init".
    MOrvoGlobals::SetLibraryHooks({[] { throw std::runtime_error("no library"); }, {}, [this] { order.push_back("ir init"); }, {}});
    MOrvoGlobals::InitializeObjects();
    EXPECT_NE(MOrvoGlobals::CommMsgsObj(), nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"environment", "ir init"}));
}

TEST_F(GlobalsFixture, CurrentBaseModelFollowsTheOpenEditorAndFeedsTheLinkAndTheIcons)
{
    // The icon builder names the model it found no icons for.
    auto iconModelRefused = [] {
        orvo::compiler::kvDownLoad d;
        // The result is 0 whether or not the model is known, so only the error text tells the
        // cases apart. A new object each time keeps an earlier error from being read.
        EXPECT_EQ(d.PrepareIcons(), 0);
        return d.LastError().startsWith(QStringLiteral("No icons for base unit model"));
    };
    MOrvoGlobals::InitializeObjects();
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 0);
    EXPECT_EQ(LinkContext::CurrentBaseModel(), 0);
    EXPECT_TRUE(iconModelRefused());
    for (std::int32_t model : {48, 96}) {
        // The unit is replaced without any signal, so the expected model can only come from asking
        // the environment at the time of the call.
        env().unit = std::make_unique<FakeUnit>(model);
        EXPECT_EQ(MOrvoGlobals::CurrentBaseUnit(), env().unit.get());
        EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), model);
        EXPECT_EQ(LinkContext::CurrentBaseModel(), model);
        EXPECT_FALSE(iconModelRefused()) << model;
    }
    env().unit.reset();
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 0);
    // Cleared here because the fixture's TearDown does not reset this source.
    orvo::compiler::kvDownLoad::SetBaseUnitModelSource({});
}

TEST(MOrvoGlobals, DelayCommandIsOneByteOfSecondsOfTypeThree)
{
    // Both ends of the byte range and a value between; 255 must still fit in a single code byte.
    for (int seconds : {0, 1, 255}) {
        orvo::model::OrvoCommandData record;
        // Set beforehand to show that filling in the code leaves the name alone.
        record.Name = QStringLiteral("kept");
        MOrvoGlobals::CreateDelayCommand(static_cast<std::uint8_t>(seconds), record);
        EXPECT_EQ(record.CodeBytes, (ByteArray{static_cast<std::uint8_t>(seconds)}));
        EXPECT_EQ(record.CodeLen, 1);
        EXPECT_EQ(record.CommandType, 3);
        EXPECT_EQ(record.Name, QStringLiteral("kept"));
    }
}

TEST_F(GlobalsFixture, RS232OutputCaptionsFollowTheExpandedFlag)
{
    MOrvoGlobals::InitializeObjects();
    struct Case {
        bool expanded;
        int index;
        const char *caption;
    } cases[] = {{false, 0, "Com Port"},     {false, 1, "Expanded Port"},  {false, 2, ""},
                 {true, 0, "Primary Unit"},  {true, 1, "Secondary Unit"}, {true, 5, "Secondary Unit"}};
    for (const Case &c : cases) {
        // Switched on the same environment between calls, so the caption has to follow the flag's
        // present value.
        env().expanded = c.expanded;
        EXPECT_EQ(MOrvoGlobals::GetRS232OutUserMsg(c.index), QString::fromLatin1(c.caption)) << c.index;
    }
    EXPECT_EQ(MOrvoGlobals::DefaultPirroSetPageVolKey(), 42);
}

TEST(MOrvoGlobals, EnableGuiDoesNotNest)
{
    QWidget a, b;
    a.show();
    b.show();
    MOrvoGlobals::EnableGUI(false);
    // Disabled twice but enabled once below: a nesting counter would leave the windows disabled
    // and the wait cursor showing.
    MOrvoGlobals::EnableGUI(false);
    EXPECT_FALSE(a.isEnabled());
    EXPECT_EQ(orvo::store::ScreenPointer(), Qt::WaitCursor);
    MOrvoGlobals::EnableGUI(true);
    EXPECT_TRUE(a.isEnabled());
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(orvo::store::ScreenPointer(), Qt::ArrowCursor);
}
