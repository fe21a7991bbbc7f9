// The default amplifier commands of four-zone keys: which keys carry how
// many, and the commands built for a zone.
#include "tests/app/lunet/model/LunetFixture.h"

#include "app/lunet/model/CLunetDefaults.h"

namespace lunettest {
namespace {

using orvo::lunet::CLunetDefaults;

// Adds nothing to the fixture. The tests hand its amplifier vocabulary, amp, to CLunetDefaults,
// which builds its commands with it.
class DefaultsTest : public LunetTest {};

TEST_F(DefaultsTest, KeysWithDefaults)
{
    CLunetDefaults d(amp);
    EXPECT_EQ(d.FirstDefPirroKey(), 4);
    // 4 and 39 bound the Pirro keys that have a default; the keys in between include some without
    // one.
    EXPECT_EQ(d.LastDefPirroKey(), 39);
    // The loop runs past both ends of the keypad, since key 0 and keys above 16 must answer 0 and
    // not fail.
    for (std::int16_t k = 0; k <= 20; ++k) {
        // Source keys 1 to 4 carry power on and source choice; keys 10 and 16 carry one toggle
        // each.
        const int want = k >= 1 && k <= 4 ? 2 : (k == 10 || k == 16 ? 1 : 0);
        EXPECT_EQ(d.GTLCommandCount(k), want) << k;
    }
    const std::set<int> withOne = {4, 16, 17, 19, 21, 22, 23, 24, 26, 27, 28, 29, 33, 34, 36, 37, 38, 39};
    for (std::int16_t k = 0; k <= 56; ++k) {
        const int want = k >= 6 && k <= 9 ? 2 : (withOne.count(k) ? 1 : 0);
        EXPECT_EQ(d.PirroCommandCount(k), want) << k;
    }
}

TEST_F(DefaultsTest, CommandsAreBuiltForTheZone)
{
    CLunetDefaults d(amp);
    struct Case {
        bool pirro;
        std::int16_t key;
        std::int32_t zone;
        std::int16_t number;
        const char *name;
        ByteArray bytes;
    } cases[] = {
        {true, 6, 5, 1, "Pwr On -> Zne-5", {6, 0, 0, 1}},
        {true, 6, 5, 2, "Select Source 1 -> Zne-5", {6, 14, 0, 0}},
        {true, 28, 6, 1, "Mute On -> Zne-6", {6, 15, 1, 1}},
        {true, 29, 6, 1, "Mute Off -> Zne-6", {6, 15, 1, 0}},
        {true, 36, 7, 1, "Pwr Off -> Zne-7", {6, 0, 2, 0}},
        {true, 39, 8, 1, "Bal Up -> Zne-8", {6, 6, 3}},
        {true, 4, 2, 1, "Adjust Done -> Zne-2", {6, 23, 1}},
        {false, 3, 8, 2, "Select Source 3 -> Zne-8", {6, 14, 3, 2}},
        {false, 1, 3, 1, "Pwr On -> Zne-3", {6, 0, 2, 1}},
        {false, 16, 5, 1, "Toggle Pwr -> Zne-5", {6, 1, 0}},
        {false, 10, 6, 1, "Toggle Mute -> Zne-6", {6, 16, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto command = c.pirro ? d.PirroCommand(c.key, c.zone, c.number)
                               : d.GTLCommand(c.key, static_cast<std::int16_t>(c.zone), c.number);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Name().trimmed(), QLatin1String(c.name));
        EXPECT_EQ(command->Command(), c.bytes);
        // The type is what marks the command as a default. The bytes begin with 6, just as those
        // of a user's amplifier command do.
        EXPECT_EQ(command->CommandType(), kDefaultAmp);
        EXPECT_EQ(command->Brand().trimmed(), QStringLiteral("Tolvane"));
        EXPECT_GT(command->CommandID(), 0);
        EXPECT_GT(command->CmdInfoID(), 0);
    }
    // The vocabulary is left on the last command built.
    EXPECT_EQ(amp.CurrentCmd(), 16);
}

TEST_F(DefaultsTest, KeysWithoutADefaultGiveNothing)
{
    CLunetDefaults d(amp);
    // The arguments are key, zone and number of the default, counted from 1. A key without
    // defaults, a key beyond the keypad and a number too high all give a null pointer.
    EXPECT_FALSE(d.GTLCommand(7, 5, 1));
    EXPECT_FALSE(d.GTLCommand(17, 5, 1));
    EXPECT_FALSE(d.PirroCommand(30, 5, 1));
    EXPECT_FALSE(d.PirroCommand(5, 5, 1));
    EXPECT_FALSE(d.PirroCommand(4, 5, 2)) << "a key with one default has no second";
    EXPECT_FALSE(d.GTLCommand(16, 5, 2));
    // Without an application vocabulary it works with one of its own.
    CLunetDefaults own;
    ASSERT_TRUE(own.GTLCommand(2, 7, 2));
    EXPECT_EQ(own.GTLCommand(2, 7, 2)->Name().trimmed(), QStringLiteral("Select Source 2 -> Zne-7"));
}

} // namespace
} // namespace lunettest
