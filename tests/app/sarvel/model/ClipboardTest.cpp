// The eight-zone clipboard on the default project: deleting, punching,
// copying and pasting keys, with the default commands kept where the
// operation works command by command.
#include "tests/app/sarvel/model/SarvelFixture.h"

#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/SarvelKeys.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelClipboard;
using orvo::sarvel::MakeDefaultAmpCommand;

// Exercises a clipboard for wall keys, addressed by zone, page and key number, and for Pirro keys,
// addressed by zone and key number. A wall key number plus 32 names the second tier of the same
// key, so 3 and 35 belong together. The Place calls take up user commands without the defaults,
// the Paste calls write them to another key, and the Punch and Delete calls change the project's
// keys directly. Keys can share one macro object, so the tests compare pointers and RefCount as
// well as command names.
const QStringList kSource1Defaults{"Pwr On", "Select Source 1"};

class Clipboard : public SarvelTest {
protected:
    void SetUp() override
    {
        SarvelTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so without this check the
        // clipboard would be initialised on a project that may not be there.
        if (HasFatalFailure())
            return;
        clip = std::make_unique<CSarvelClipboard>();
        clip->Initialize();
    }
    void TearDown() override
    {
        // Released before the base fixture takes its project down; after a SetUp that stopped
        // early this does nothing.
        clip.reset();
        SarvelTest::TearDown();
    }
    // At the Basic level a paste to a wall key changes a shared macro in place; at the level the
    // other tests run at, the key first gets a macro of its own.
    void basicLevel() { environment->level = orvo::shell::COrvoEnvironment::kBasic; }
    // Zone 1's source key 3 with its two defaults, its own macro.
    std::shared_ptr<kvMacro> ownSourceKey(const QStringList &user)
    {
        // The calls with 0 and 14 make Pwr On and Select Source 1. They end up in front of the
        // user commands, wherever the argument list puts them.
        return setKey(1, 1, 3, user, {MakeDefaultAmpCommand(0, 1, 1), MakeDefaultAmpCommand(14, 1, 1)});
    }

    std::unique_ptr<CSarvelClipboard> clip;
};

TEST_F(Clipboard, PastingReplacesTheUserCommandsAndKeepsTheDefaultsFirst)
{
    ownSourceKey({"Old 1", "Old 2"});
    setKey(2, 1, 11, {"X", "Y"});
    clip->PlaceGTL(2, 1, 11);
    ASSERT_TRUE(clip->Tier1MacroCopy());
    EXPECT_FALSE(clip->Tier1MacroCopy()->ID()) << "outside the project";
    EXPECT_EQ(names(clip->Tier1MacroCopy()), (QStringList{"X", "Y"}));
    EXPECT_EQ(clip->PirroMacroCopy(), clip->Tier1MacroCopy());
    clip->PasteGTL(1, 1, 3);
    EXPECT_EQ(names(keyMacro(1, 1, 3)), (QStringList{"Pwr On", "Select Source 1", "X", "Y"}));
    // The copy does not follow later edits of its key.
    setKey(2, 1, 11, {"Z"});
    // Addressed by 35, the paste reaches key 3 again. X and Y are there only once, so a repeated
    // paste replaces and does not add up.
    clip->PasteGTL(1, 1, 35);
    EXPECT_EQ(names(keyMacro(1, 1, 3)), (QStringList{"Pwr On", "Select Source 1", "X", "Y"}));
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(names(keyMacro(1, 1, 3)), (QStringList{"Pwr On", "Select Source 1", "X", "Y"}));
    EXPECT_EQ(names(keyMacro(2, 1, 3)), kSource1Defaults);
}

TEST_F(Clipboard, AtTheAdvancedLevelASharedKeyGetsItsOwnMacroBeforeAPaste)
{
    setKey(2, 1, 11, {"X"});
    clip->PlaceGTL(2, 1, 11);
    ASSERT_EQ(keyMacro(1, 1, 13)->RefCount(), 8);
    // The macro has eight holders before the paste. Zone 1 leaves that group, which is why zone 2
    // still shows only Toggle Pwr.
    clip->PasteGTL(1, 1, 13);
    EXPECT_EQ(names(keyMacro(1, 1, 13)), (QStringList{"Toggle Pwr", "X"}));
    EXPECT_EQ(names(keyMacro(2, 1, 13)), QStringList{"Toggle Pwr"});
    // At the Basic level every zone sharing the macro sees the paste.
    basicLevel();
    clip->PasteGTL(1, 1, 15);
    EXPECT_EQ(names(keyMacro(1, 1, 15)), (QStringList{"Toggle Mute", "X"}));
    EXPECT_EQ(names(keyMacro(5, 1, 15)), (QStringList{"Toggle Mute", "X"}));
}

TEST_F(Clipboard, ACopyOfDefaultsAloneIsEmptyAndPastingItStripsTheTarget)
{
    // Source key 4 of page 2 holds its defaults only; its tier-2 key holds
    // user commands.
    setKey(1, 2, 36, {"T2"});
    clip->PlaceGTL(1, 2, 4);
    ASSERT_TRUE(clip->Tier1MacroCopy());
    // An empty copy is not the same as no copy: it is a macro with zero commands, so the paste
    // below still replaces Old with nothing.
    EXPECT_EQ(clip->Tier1MacroCopy()->CommandCount(), 0);
    EXPECT_EQ(names(clip->Tier2MacroCopy()), QStringList{"T2"});
    setKey(3, 5, 12, {"Old"});
    clip->PasteGTL(3, 5, 12);
    EXPECT_EQ(keyMacro(3, 5, 12)->CommandCount(), 0);
    EXPECT_EQ(names(keyMacro(3, 5, 44)), QStringList{"T2"});
}

TEST_F(Clipboard, AWallKeyCopyPastesIntoAPirroKeyTheTierOfTheTierFlag)
{
    setKey(1, 1, 11, {"A"});
    setKey(1, 1, 43, {"B"});
    clip->PlaceGTL(1, 1, 11);
    clip->PastePirro(2, 50);
    EXPECT_EQ(names(pirroMacro(2, 50)), QStringList{"A"});
    // A flag of 1 selects the second tier, so the Pirro copy now comes from key 43 and holds B.
    editor.tier = 1;
    clip->PlaceGTL(1, 1, 43);
    EXPECT_EQ(clip->PirroMacroCopy(), clip->Tier2MacroCopy());
    clip->PastePirro(2, 51);
    EXPECT_EQ(names(pirroMacro(2, 51)), QStringList{"B"});
    // A Pirro key with defaults keeps them first and gets its own macro, at
    // either level.
    basicLevel();
    clip->PastePirro(2, 16);
    EXPECT_EQ(names(pirroMacro(2, 16)), (QStringList{"Treb Up", "B"}));
    EXPECT_EQ(names(pirroMacro(3, 16)), QStringList{"Treb Up"});
}

TEST_F(Clipboard, APirroCopyIsAddedToTheWallKeyTierOfTheTierFlag)
{
    setPirro(1, 50, {"P"});
    clip->PlacePirro(1, 50);
    // With both wall key copies null, PasteGTL appends the Pirro copy instead of replacing: Q
    // stays and P follows.
    EXPECT_FALSE(clip->Tier1MacroCopy());
    EXPECT_FALSE(clip->Tier2MacroCopy());
    setKey(2, 1, 11, {"Q"});
    clip->PasteGTL(2, 1, 11);
    EXPECT_EQ(names(keyMacro(2, 1, 11)), (QStringList{"Q", "P"}));
    editor.tier = 1;
    setKey(2, 1, 43, {"R"});
    // The key is still given as 11, but the flag sends P to 43, and 11 does not get it a second
    // time.
    clip->PasteGTL(2, 1, 11);
    EXPECT_EQ(names(keyMacro(2, 1, 43)), (QStringList{"R", "P"}));
    EXPECT_EQ(names(keyMacro(2, 1, 11)), (QStringList{"Q", "P"}));
}

TEST_F(Clipboard, CopyingAPirroKeyOfDefaultsAloneKeepsWhatTheClipboardHeld)
{
    setKey(1, 1, 11, {"A"});
    clip->PlaceGTL(1, 1, 11);
    const auto held = clip->Tier1MacroCopy();
    // Key 16 has nothing but its default here, so there is nothing to copy and the clipboard keeps
    // A rather than being emptied.
    clip->PlacePirro(1, 16);
    EXPECT_EQ(clip->Tier1MacroCopy(), held);
    EXPECT_EQ(clip->PirroMacroCopy(), held);
    // A Pirro key with more than defaults is copied without them.
    clip->PastePirro(1, 16);
    clip->PlacePirro(1, 16);
    EXPECT_FALSE(clip->Tier1MacroCopy());
    EXPECT_EQ(names(clip->PirroMacroCopy()), QStringList{"A"});
}

TEST_F(Clipboard, PunchingAKeySharesItsMacrosWithTheZonesOtherPages)
{
    const auto a = setKey(1, 4, 12, {"K"});
    const auto b = setKey(1, 4, 44, {"K2"});
    clip->PunchZoneKey(1, 4, 12);
    for (std::int32_t s = 1; s <= 8; ++s) {
        EXPECT_EQ(keyMacro(1, s, 12), a) << s;
        EXPECT_EQ(keyMacro(1, s, 44), b) << s;
    }
    EXPECT_EQ(a->RefCount(), 8);
    // An Advanced-level delete on one page clears that page's key alone.
    clip->DeleteGTL(1, 5, 44);
    EXPECT_EQ(keyMacro(1, 5, 12)->CommandCount(), 0);
    EXPECT_EQ(keyMacro(1, 5, 44)->CommandCount(), 0);
    EXPECT_EQ(names(keyMacro(1, 4, 12)), QStringList{"K"});
    EXPECT_EQ(a->RefCount(), 7);
}

TEST_F(Clipboard, PunchingASourceKeyChangesNoOtherPage)
{
    ownSourceKey({"U"});
    // A source key belongs to one page, as key 3 does to page 1. Either tier number and either way
    // of punching must leave pages 2 to 8 without it.
    for (std::int32_t k : {3, 35}) {
        clip->PunchZoneKey(1, 1, k);
        clip->PunchZoneKeyCopy(1, 1, k);
        for (std::int32_t s = 2; s <= 8; ++s)
            EXPECT_FALSE(key(1, s, 3)) << s;
    }
}

TEST_F(Clipboard, PunchingByCopiesKeepsEachPagesOwnMacroAndDefaults)
{
    setKey(1, 4, 12, {"K"});
    const auto other = setKey(1, 2, 12, {"Old"});
    clip->PunchZoneKeyCopy(1, 4, 12);
    for (std::int32_t s = 1; s <= 8; ++s)
        EXPECT_EQ(names(keyMacro(1, s, 12)), QStringList{"K"}) << s;
    // Page 2 keeps its macro object and only the commands change, from Old to K. Pages 3 and 5 get
    // separate objects, so editing one does not alter the other.
    EXPECT_EQ(keyMacro(1, 2, 12), other);
    EXPECT_NE(keyMacro(1, 3, 12), keyMacro(1, 5, 12));
}

TEST_F(Clipboard, PunchingAPirroKeySharesOneMacroWithEveryZone)
{
    setPirro(2, 50, {"Z"});
    ASSERT_FALSE(pirroMacro(1, 50));
    clip->PunchPirroKey(1, 50);
    const auto shared = pirroMacro(1, 50);
    ASSERT_TRUE(shared);
    // Zone 1 has no macro on key 50, so punching makes an empty one and shares that. Zone 2 loses
    // its Z by it.
    EXPECT_EQ(shared->CommandCount(), 0);
    for (std::int32_t z = 2; z <= 8; ++z)
        EXPECT_EQ(pirroMacro(z, 50), shared) << z;
    EXPECT_EQ(shared->RefCount(), 8);
    // The defaults go with it.
    clip->PunchAllPirro(1);
    EXPECT_EQ(pirroMacro(7, 16), pirroMacro(1, 16));
}

TEST_F(Clipboard, DeletingEveryPirroKeyLeavesOnlyDefaults)
{
    setPirro(2, 50, {"Z"});
    clip->PastePirro(3, 16); // nothing on the clipboard: no change
    EXPECT_EQ(names(pirroMacro(3, 16)), QStringList{"Treb Up"});
    clip->DeleteAllPirro();
    // Deleting also creates what was missing: 8 zones of 55 keys make 440 macros. ASSERT stops at
    // the first null pointer, before the checks below use one.
    for (std::int32_t z = 1; z <= 8; ++z)
        for (std::int32_t k = 1; k <= 55; ++k)
            ASSERT_TRUE(pirroMacro(z, k)) << z << " " << k;
    EXPECT_EQ(pirroMacro(2, 50)->CommandCount(), 0);
    EXPECT_EQ(names(pirroMacro(2, 6)), kSource1Defaults);
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(pirroMacro(2, 50)->CommandCount(), 0);
    EXPECT_EQ(names(pirroMacro(4, 19)), QStringList{"Vol Up"});
}

TEST_F(Clipboard, DeletingAPirroKeyOrBankTouchesThatZoneOnly)
{
    setPirro(1, 50, {"A"});
    clip->PlacePirro(1, 50);
    clip->PastePirro(1, 16);
    clip->PastePirro(2, 16);
    ASSERT_EQ(names(pirroMacro(1, 16)), (QStringList{"Treb Up", "A"}));
    clip->DeletePirro(1, 16);
    EXPECT_EQ(names(pirroMacro(1, 16)), QStringList{"Treb Up"});
    EXPECT_EQ(names(pirroMacro(2, 16)), (QStringList{"Treb Up", "A"}));
    setPirro(2, 51, {"B"});
    // Punching makes key 51 one macro for all eight zones, so emptying zone 2's bank in place
    // would wipe B from zone 3 as well.
    clip->PunchPirroKey(2, 51);
    clip->DeletePirroBank(2);
    EXPECT_EQ(names(pirroMacro(2, 16)), QStringList{"Treb Up"});
    EXPECT_EQ(pirroMacro(2, 51)->CommandCount(), 0);
    EXPECT_EQ(names(pirroMacro(3, 51)), QStringList{"B"}) << "made its own first";
}

TEST_F(Clipboard, DeletingAKeyOrABankKeepsTheDefaults)
{
    ownSourceKey({"U"});
    setKey(1, 1, 35, {"V"});
    clip->DeleteGTL(1, 1, 35);
    EXPECT_EQ(names(keyMacro(1, 1, 3)), kSource1Defaults);
    EXPECT_EQ(keyMacro(1, 1, 35)->CommandCount(), 0);
    setKey(1, 1, 12, {"W"});
    // Only one of the two defaults is put on the key. The delete leaves just Pwr On, so it filters
    // the commands present and does not write the usual set afresh.
    setKey(1, 1, 3, {"U"}, {MakeDefaultAmpCommand(0, 1, 1)});
    clip->DeleteZoneBank(1, 1);
    EXPECT_EQ(names(keyMacro(1, 1, 3)), QStringList{"Pwr On"});
    EXPECT_EQ(keyMacro(1, 1, 12)->CommandCount(), 0);
    EXPECT_EQ(names(keyMacro(1, 1, 13)), QStringList{"Toggle Pwr"});
}

TEST_F(Clipboard, ClearingAllZonesReachesAMacroTheExceptedZoneShares)
{
    const auto shared = setKey(1, 1, 12, {"S"});
    page(2, 1)->CreateGTL(12)->SetTier1Macro(shared);
    setKey(2, 1, 11, {"Kept"});
    setKey(4, 6, 12, {"T"});
    // Zone 2 is spared, but its key 12 points to zone 1's macro, which is emptied in place. Key 11
    // has a macro of its own and keeps it.
    clip->ClearAllZones(2);
    EXPECT_EQ(keyMacro(2, 1, 12)->CommandCount(), 0);
    EXPECT_EQ(names(keyMacro(2, 1, 11)), QStringList{"Kept"});
    EXPECT_EQ(keyMacro(4, 6, 12)->CommandCount(), 0);
    EXPECT_EQ(names(keyMacro(4, 6, 8)), (QStringList{"Pwr On", "Select Source 6"}));
}

TEST_F(Clipboard, CopyingAZoneSharesItsKeysAndRemovesKeysWithoutCommands)
{
    setKey(2, 1, 11, {"X"});
    setKey(2, 1, 1, {"K1"});
    setKey(1, 3, 4, {"Another source's key"});
    // Zone 1 has no key 11, so zone 2 loses that key, while key 1 lies outside the copy and K1
    // survives. On page 3 source key 5 is shared, but key 4, which belongs to page 2, is not
    // copied.
    clip->CopyZoneGTLs(zone(1), zone(2));
    EXPECT_FALSE(key(2, 1, 11));
    EXPECT_EQ(names(keyMacro(2, 1, 1)), QStringList{"K1"});
    EXPECT_FALSE(key(2, 3, 4));
    EXPECT_EQ(keyMacro(2, 3, 5), keyMacro(1, 3, 5));

    setPirro(1, 50, {"P"});
    setPirro(2, 51, {"Gone"});
    clip->CopyZonePirros(zone(1), zone(2));
    EXPECT_EQ(pirroMacro(2, 50), pirroMacro(1, 50));
    EXPECT_FALSE(pirro(2, 51));
    EXPECT_EQ(pirroMacro(2, 16), pirroMacro(1, 16));
}

TEST_F(Clipboard, PunchingAllCopiesTheZoneIntoEveryZoneOfTheEditor)
{
    const auto m = setKey(3, 2, 12, {"All"});
    editor.zones = 8;
    clip->PUNCHALL(3);
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_EQ(keyMacro(z, 2, 12), m) << z;
}

TEST_F(Clipboard, QueriesMakeTheKeyAndAnswerWhetherItHoldsMoreThanDefaults)
{
    ASSERT_FALSE(key(3, 1, 18));
    // Asking creates the key with an empty macro, so even this query changes the project.
    EXPECT_FALSE(clip->CanGTLKeyBeCopied(3, 1, 18));
    ASSERT_TRUE(keyMacro(3, 1, 18));
    EXPECT_EQ(keyMacro(3, 1, 18)->CommandCount(), 0);
    EXPECT_FALSE(clip->CanGTLKeyBeCopied(3, 1, 3));
    setKey(3, 1, 35, {"T2"});
    // Key 3 itself still holds only defaults; T2 on its second tier turns the answer to true.
    EXPECT_TRUE(clip->CanGTLKeyBeCopied(3, 1, 3));
    EXPECT_FALSE(clip->CanPirroBeCopied(3, 16));
    ASSERT_FALSE(pirroMacro(3, 50));
    EXPECT_FALSE(clip->CanPirroBeCopied(3, 50));
    EXPECT_TRUE(pirroMacro(3, 50));
    setPirro(3, 52, {"P"});
    EXPECT_TRUE(clip->CanPirroBeCopied(3, 52));
}

TEST_F(Clipboard, ZonesTheClipboardDoesNotHoldChangeNothing)
{
    const std::int32_t zonesBefore = P().ZoneList().Count();
    // The clipboard starts out with zones 1 to 8. A call for zone 12 must not create that zone as
    // a side effect.
    clip->DeleteGTL(12, 1, 3);
    clip->PlacePirro(12, 6);
    EXPECT_EQ(P().ZoneList().Count(), zonesBefore);
    EXPECT_FALSE(clip->PirroMacroCopy());
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelClipboard.DeleteGTL")));
    // Expanded, the clipboard reaches zones 9 to 16.
    clip->SetExpanded(true);
    setPirro(12, 50, {"Up"});
    clip->PlacePirro(12, 50);
    EXPECT_EQ(names(clip->PirroMacroCopy()), QStringList{"Up"});
}

TEST_F(Clipboard, WithoutInitialiseOnlyTheZoneCopiesWork)
{
    CSarvelClipboard bare;
    bare.PlaceGTL(1, 1, 3);
    // Key 3 holds only defaults, so an initialised clipboard would have an empty copy here; null
    // shows that the call did nothing. CopyZoneGTLs is handed its zones and needs no such
    // preparation.
    EXPECT_FALSE(bare.Tier1MacroCopy());
    const auto m = setKey(1, 1, 12, {"C"});
    bare.CopyZoneGTLs(zone(1), zone(2));
    EXPECT_EQ(keyMacro(2, 1, 12), m);
}

} // namespace
