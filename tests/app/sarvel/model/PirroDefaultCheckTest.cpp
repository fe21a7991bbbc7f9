// The check of the reserved set-page-volume Pirro key that every new zone
// interface runs: the default command is put in front where it is missing,
// and zones whose key holds more are flagged once.
#include "tests/app/sarvel/model/SarvelFixture.h"

#include "app/model/kvCmdBlock.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/model/SarvelKeys.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelZoneInterface;

constexpr std::int32_t kReserved = 42;

class PirroDefaultCheck : public SarvelTest {
protected:
    // Gives the zone's reserved key a macro of its own with these commands
    // ("Set Page Vol" the zone's default command, other names IR codes).
    void holdOnReservedKey(std::int32_t z, const QStringList &commands)
    {
        auto m = NewMacroRow();
        ASSERT_TRUE(m);
        std::uint8_t code = 60;
        for (const QString &n : commands)
            m->AddCommand(n == QLatin1String("Set Page Vol") ? orvo::sarvel::MakeDefaultAmpCommand(29, z)
                                                              : irCommand(n, code++),
                          0);
        zone(z)->CreatePirro(kReserved)->SetMacro(m);
    }
};

TEST_F(PirroDefaultCheck, TheDefaultProjectNeedsNothing)
{
    const auto before = names(pirroMacro(1, kReserved));
    CSarvelZoneInterface zones;
    EXPECT_FALSE(zones.DoesPirroDefaultNeedsClear());
    for (std::int32_t z = 1; z <= 8; ++z) {
        EXPECT_FALSE(zones.ClearDefPirroSetPageVol(z));
        EXPECT_EQ(names(pirroMacro(z, kReserved)), before) << z;
    }
    EXPECT_EQ(before, QStringList{"Set Page Vol"});
}

TEST_F(PirroDefaultCheck, EachZoneEndsWithTheDefaultCommandFirst)
{
    struct Case {
        std::int32_t zone;
        QStringList held; // empty: the key has no entry at all
        QStringList after;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {2, {}, {"Set Page Vol"}, false},
        {3, {"IR A", "IR B"}, {"Set Page Vol", "IR A", "IR B"}, true},
        {4, {"Set Page Vol", "IR C"}, {"Set Page Vol", "IR C"}, true},
        {5, {"Set Page Vol"}, {"Set Page Vol"}, false},
        // A default command in second place does not count.
        {6, {"IR D", "Set Page Vol"}, {"Set Page Vol", "IR D", "Set Page Vol"}, true},
    };
    for (const Case &c : cases) {
        if (c.held.isEmpty())
            zone(c.zone)->RemovePirro(kReserved);
        else
            holdOnReservedKey(c.zone, c.held);
    }
    ASSERT_FALSE(pirro(2, kReserved));
    CSarvelZoneInterface zones;
    EXPECT_TRUE(zones.DoesPirroDefaultNeedsClear());
    EXPECT_FALSE(zones.DoesPirroDefaultNeedsClear()) << "read once";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const auto m = pirroMacro(c.zone, kReserved);
        ASSERT_TRUE(m);
        EXPECT_EQ(names(m), c.after);
        EXPECT_EQ(m->Command(1)->CommandType(), 134);
        EXPECT_EQ(m->Command(1)->Command(), (ByteArray{6, 29}));
        EXPECT_EQ(m->Command(1)->CmdHeaderObj()->TypeParam(), 2) << "the zone that runs it";
        EXPECT_EQ(zones.ClearDefPirroSetPageVol(c.zone), c.flagged);
        EXPECT_FALSE(zones.ClearDefPirroSetPageVol(c.zone)) << "read once";
    }
    EXPECT_FALSE(zones.ClearDefPirroSetPageVol(0));
    EXPECT_FALSE(zones.ClearDefPirroSetPageVol(17));

    // What the check wrote is in the project.
    reloadProject();
    if (HasFatalFailure())
        return;
    for (const Case &c : cases)
        EXPECT_EQ(names(pirroMacro(c.zone, kReserved)), c.after) << c.zone;
}

TEST_F(PirroDefaultCheck, ZonesAboveTheZoneCountAreLeftAlone)
{
    setExpanded(true);
    {
        CSarvelZoneInterface made; // makes zones 9 to 16 with their default command
    }
    holdOnReservedKey(12, {"IR A"});
    setExpanded(false);
    CSarvelZoneInterface zones;
    EXPECT_FALSE(zones.DoesPirroDefaultNeedsClear());
    EXPECT_EQ(names(pirroMacro(12, kReserved)), QStringList{"IR A"});
    EXPECT_FALSE(zones.ClearDefPirroSetPageVol(12));
}

} // namespace
