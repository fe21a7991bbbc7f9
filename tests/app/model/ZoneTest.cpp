/*
 * Checks zones from both sides: what the objects from P() report, and the rows stored for them
 * under numeric table and field names. Table 15 holds a zone's number and name, 16 its keypad
 * links and 11 its Pirro links, while 3 and 9 hold the keypads and entries that those links point
 * to. Some tests delete or insert rows directly, so that the objects and the stored rows disagree
 * before the next call. Refused calls are checked by error number and source name, followed by a
 * look at what stayed unchanged.
 */
#include "ModelFixture.h"

#include "app/model/kvKeyPad.h"
#include "app/model/kvPirro.h"
#include "app/store/MTblKeypad.h"

namespace modeltest {
namespace {

using ZoneTest = ModelTest;

TEST_F(ZoneTest, CreateZoneWritesOneRowOnce)
{
    auto z = P().CreateZone(3);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ZoneNumber(), 3);
    EXPECT_EQ(z->Name(), QStringLiteral("Zone 3"));
    EXPECT_EQ(P().ZoneObj(3), z);
    EXPECT_EQ(P().ZoneList().ItemByZoneNumber(3), z);
    // Asking for a number that exists hands back the same zone, so the row check below still finds
    // a single row for 3.
    EXPECT_EQ(P().CreateZone(3), z);
    EXPECT_EQ(rows(15, {"F82"}), (std::vector<Row>{{3}}));
    EXPECT_EQ(texts(15, "F81"), (std::vector<QString>{QStringLiteral("Zone 3")}));
    EXPECT_EQ(liveRows(16), 0);
    EXPECT_EQ(liveRows(11), 0);
}

TEST_F(ZoneTest, SenseZoneIsHeldApart)
{
    auto sense = P().CreateZone(255);
    ASSERT_TRUE(sense);
    EXPECT_EQ(P().ZoneObj(255), sense);
    // Zone 255 has its own row and is found by ZoneObj, yet it is not counted in the zone list.
    EXPECT_EQ(P().ZoneList().Count(), 0);
    EXPECT_EQ(texts(15, "F81"), (std::vector<QString>{QStringLiteral("Zone 255")}));
}

TEST_F(ZoneTest, KeypadPositionsAndCounts)
{
    auto z = P().CreateZone(1);
    auto a = z->CreateKeypad(3);
    ASSERT_TRUE(a);
    // The count is the highest position in use, not the number of keypads: one keypad at 3 gives
    // 3. Empty positions and those outside 1 to 3 read as null without an error.
    EXPECT_EQ(z->KeypadCount(), 3);
    EXPECT_FALSE(z->Keypad(1));
    EXPECT_FALSE(z->Keypad(2));
    EXPECT_FALSE(z->Keypad(0));
    EXPECT_FALSE(z->Keypad(4));
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(value(16, "F84", "F83 = 1 and F85 = 3"), a->ID());
    EXPECT_EQ(value(16, "F86", "F83 = 1 and F85 = 3"), 1);

    // Linking the same keypad again rewrites the row and keeps its count.
    z->AddKeypad(a, 3);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(liveRows(16), 1);

    // Replacing moves one reference from the old keypad to the new one.
    auto b = z->CreateKeypad(1);
    z->AddKeypad(b, 3);
    EXPECT_EQ(b->RefCount(), 2);
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_EQ(value(3, "F87", QStringLiteral("F4 = %1").arg(a->ID())), 0);
    EXPECT_EQ(value(3, "F87", QStringLiteral("F4 = %1").arg(b->ID())), 2);

    z->RemoveKeyPad(3);
    // Removal empties the position but does not shrink the count. b keeps the reference and the
    // row of position 1.
    EXPECT_EQ(z->KeypadCount(), 3);
    EXPECT_FALSE(z->Keypad(3));
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(liveRows(16), 1);
    // An empty position: nothing written, nothing raised.
    z->RemoveKeyPad(3);
    z->RemoveKeyPad(0);
    EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(ZoneTest, RefusedPositionsWriteNothing)
{
    auto z = P().CreateZone(2);
    auto entry = z->CreatePirro(1);
    ASSERT_TRUE(entry);
    // These counts are taken before the keypad is made, so the checks at the end can show that it
    // added one row and one link and that the refused calls added none.
    const std::int32_t keypads = liveRows(3), links = liveRows(16), pirros = liveRows(9), pirroLinks = liveRows(11);
    auto keypad = z->CreateKeypad(1);
    // A new keypad at 0 is reported under AddKeypad, not CreateKeypad, and must leave no unlinked
    // keypad row behind.
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *source;
    } cases[] = {
        {"keypad at 0", [&] { z->AddKeypad(keypad, 0); }, "kvZone.AddKeypad"},
        {"keypad at -3", [&] { z->AddKeypad(keypad, -3); }, "kvZone.AddKeypad"},
        {"keypad far out", [&] { z->AddKeypad(keypad, 100000); }, "kvZone.AddKeypad"},
        {"new keypad at 0", [&] { z->CreateKeypad(0); }, "kvZone.AddKeypad"},
        {"Pirro at 0", [&] { z->AddPirro(entry, 0); }, "kvZone.AddPirro"},
        {"Pirro far out", [&] { z->AddPirro(entry, 5000); }, "kvZone.AddPirro"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectError(c.call, 517, c.source);
    }
    // Only the keypad made at position 1 was written.
    EXPECT_EQ(liveRows(3), keypads + 1);
    EXPECT_EQ(liveRows(16), links + 1);
    EXPECT_EQ(keypad->RefCount(), 1);
    EXPECT_EQ(entry->RefCount(), 1);
    // Unlike CreateKeypad(0), which raises 517, this answers null without an error.
    EXPECT_FALSE(z->CreatePirro(0));
    EXPECT_EQ(liveRows(9), pirros);
    EXPECT_EQ(liveRows(11), pirroLinks);
}

TEST_F(ZoneTest, LinkErrors)
{
    auto z = P().CreateZone(4);
    // Null has its own number for each kind, 530 for keypads and 525 for Pirro entries. An object
    // that no zone created gives 520 in both cases.
    expectError([&] { z->AddKeypad(nullptr, 1); }, 530, "kvZone.AddKeypad");
    expectError([&] { z->AddKeypad(std::make_shared<kvKeyPad>(), 1); }, 520, "kvZone.AddKeypad");
    expectError([&] { z->AddPirro(nullptr, 1); }, 525, "kvZone.AddPirro");
    expectError([&] { z->AddPirro(std::make_shared<kvPirro>(), 1); }, 520, "kvZone.AddPirro");
    EXPECT_EQ(liveRows(16), 0);
    EXPECT_EQ(liveRows(11), 0);
}

TEST_F(ZoneTest, MissingLinkRowRaises514AndKeepsTheKeypad)
{
    auto z = P().CreateZone(1);
    auto kp = z->CreateKeypad(2);
    // The link row is deleted behind the zone's back. RemoveKeyPad must then fail without touching
    // the position or the reference count.
    ASSERT_EQ(remove(16, QStringLiteral("F83 = 1")), 1);
    expectError([&] { z->RemoveKeyPad(2); }, 514, "kvZone.RemoveKeypad");
    EXPECT_EQ(z->Keypad(2), kp);
    EXPECT_EQ(kp->RefCount(), 1);

    auto e = z->CreatePirro(5);
    ASSERT_EQ(remove(11, QStringLiteral("F52 = 1")), 1);
    expectError([&] { z->RemovePirro(5); }, 514, "kvZone.RemovePirro");
    EXPECT_EQ(z->Pirro(5), e);
    EXPECT_EQ(e->RefCount(), 1);
}

TEST_F(ZoneTest, DuplicateSlotRowsBecomeOne)
{
    // A damaged file holds two links at one slot.
    auto z = P().CreateZone(1);
    auto a = z->CreateKeypad(1);
    auto b = z->CreateKeypad(2);
    // Both rows at position 1 now point to a. Linking b there has to leave a single row, not
    // update one and keep the other.
    insert(16, {{"F83", 1}, {"F84", a->ID()}, {"F85", 1}, {"F86", 1}});
    ASSERT_EQ(rows(16, {"F84"}, QStringLiteral("F83 = 1 and F85 = 1")).size(), 2u);

    z->AddKeypad(b, 1);
    EXPECT_EQ(rows(16, {"F84"}, QStringLiteral("F83 = 1 and F85 = 1")), (std::vector<Row>{{b->ID()}}));
    EXPECT_EQ(z->Keypad(1), b);

    insert(16, {{"F83", 1}, {"F84", a->ID()}, {"F85", 1}, {"F86", 1}});
    // With the duplicate back, removal must delete both rows, or a stale link would outlive the
    // emptied position.
    z->RemoveKeyPad(1);
    EXPECT_FALSE(z->Keypad(1));
    EXPECT_TRUE(rows(16, {"F84"}, QStringLiteral("F83 = 1 and F85 = 1")).empty());
}

TEST_F(ZoneTest, NameIsCutAndWritten)
{
    auto z = P().CreateZone(5);
    // The text has 25 characters and is cut to its first 20, in the object and in the row alike.
    z->SetName(QStringLiteral("A name of 25 characters!!"));
    EXPECT_EQ(z->Name(), QStringLiteral("A name of 25 charact"));
    EXPECT_EQ(texts(15, "F81"), (std::vector<QString>{z->Name()}));

    // Without its row the rename fails with 513, and the object keeps the old name.
    ASSERT_EQ(remove(15, QStringLiteral("F82 = 5")), 1);
    expectError([&] { z->SetName(QStringLiteral("Other")); }, 513, "kvZone.Name");
    EXPECT_EQ(z->Name(), QStringLiteral("A name of 25 charact"));
}

TEST_F(ZoneTest, ClearedZoneRefusesWrites)
{
    auto z = P().CreateZone(6);
    auto kp = z->CreateKeypad(1);
    auto e = z->CreatePirro(3);
    // Clearing deletes the zone's row and its links and gives back the references. The zone number
    // becomes 0, and later writes through this object raise 520.
    z->Clear();
    EXPECT_EQ(z->ZoneNumber(), 0);
    EXPECT_TRUE(z->Name().isEmpty());
    EXPECT_EQ(kp->RefCount(), 0);
    EXPECT_EQ(e->RefCount(), 0);
    EXPECT_EQ(liveRows(15), 0);
    EXPECT_EQ(liveRows(16), 0);
    EXPECT_EQ(liveRows(11), 0);
    expectError([&] { z->AddKeypad(kp, 1); }, 520, "kvZone.AddKeypad");
    expectError([&] { z->AddPirro(e, 1); }, 520, "kvZone.AddPirro");
    expectError([&] { z->SetName(QStringLiteral("x")); }, 520, "kvZone.Name");
}

TEST_F(ZoneTest, CreatePirroWritesEntryAndLink)
{
    auto z = P().CreateZone(1);
    auto e = z->CreatePirro(12);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->RefCount(), 1);
    EXPECT_EQ(e->CommandCode(), MPirroCodes::PirroCode(12));
    EXPECT_FALSE(e->Macro());
    EXPECT_FALSE(e->HasCommands());
    EXPECT_EQ(rows(9, {"F36", "F37", "F38", "F39", "F40"}),
              (std::vector<Row>{{e->ID(), MPirroCodes::PirroCode(12), 0, 0, 1}}));
    EXPECT_EQ(rows(11, {"F52", "F53", "F54"}), (std::vector<Row>{{1, e->ID(), 12}}));
    // A position already filled returns its entry, so table 9 still has one row. PirroCount is
    // again the highest position, 12 for a single entry.
    EXPECT_EQ(z->CreatePirro(12), e);
    EXPECT_EQ(liveRows(9), 1);
    EXPECT_EQ(z->PirroCount(), 12);
}

TEST_F(ZoneTest, NoKeypadIdPastSixteenBits)
{
    auto z = P().CreateZone(1);
    auto kp = z->CreateKeypad(1);
    // 32767 is the largest signed 16-bit value, so the next ID would be 32768. The overflow is
    // raised before a second keypad row is written.
    P().KeypadList().UpdateLastID(32767);
    expectError([&] { z->CreateKeypad(2); }, orvo::err::Overflow, "kvZone.CreateKeypad");
    EXPECT_EQ(liveRows(3), 1);
}

} // namespace
} // namespace modeltest
