// The basic eight-zone editor's key menu: what it offers, its questions,
// and deleting, punching, copying and pasting keys across all eight zones.
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

namespace {

using namespace sarveltest;
using orvo::ui::MsgResult;
using orvo::ui::ScriptedDialogs;

// Sends menu items to the editor through HandleGTLMenu and checks the keys of all eight zones,
// mostly after the file is reopened. fill chooses the source by its source key, number source + 2,
// then the key, and adds commands with codes from 100 up; the source must come first, because the
// key is taken from the active source. The items are 0 Delete Key, 1 Delete Bank, 2 Delete All, 3
// Punch, 4 Punch All, 5 Copy and 6 Paste. Source keys also hold default commands, so userNames and
// defaultCount are checked apart.
class BasicWindowMenus : public BasicWindowTest {
protected:
    // Key 3 of the source (its source key, holding default amplifier
    // commands) or key 12 selected, given IR commands of those names.
    void fill(std::int32_t source, std::int32_t k, const QStringList &commands)
    {
        releaseKey(source + 2);
        releaseKey(k);
        std::uint8_t code = 100;
        for (const QString &n : commands)
            place(n, code++);
    }
};

TEST_F(BasicWindowMenus, KeyMenuOffersByTheKindOfKey)
{
    KeyMenus menus;
    fill(1, 12, {"Some"});
    releaseKey(12, Qt::RightButton);
    ASSERT_EQ(menus.popups.size(), 1u);
    const QStringList &plain = menus.popups[0];
    for (const char *offered : {"Delete Key", "Punch (Zone Level)", "Copy", "Delete All (System Level)"})
        EXPECT_TRUE(plain.contains(QLatin1String(offered))) << offered;
    for (const char *not_offered : {"Load Icon", "Delete Bank (Zone Level)", "Punch All (System Level)", "Paste"})
        EXPECT_FALSE(plain.contains(QLatin1String(not_offered))) << not_offered;

    // Paste was missing from the first menu because nothing had been copied; after this the second
    // menu offers it.
    env().HandleGTLMenu(5); // Copy
    // Key 5 is the source key of source 3, since 3 + 2 = 5, so the source key entries are
    // expected.
    releaseKey(5, Qt::RightButton);
    ASSERT_EQ(menus.popups.size(), 2u);
    const QStringList &sourceKey = menus.popups[1];
    EXPECT_TRUE(sourceKey.contains(QStringLiteral("Load Icon")));
    EXPECT_TRUE(sourceKey.contains(QStringLiteral("Delete Bank (Zone Level)")));
    EXPECT_TRUE(sourceKey.contains(QStringLiteral("Paste")));
    EXPECT_FALSE(sourceKey.contains(QStringLiteral("Punch (Zone Level)")));
    EXPECT_FALSE(sourceKey.contains(QStringLiteral("Punch All (System Level)")));

    releaseKey(14, Qt::RightButton);
    EXPECT_EQ(menus.popups.size(), 2u) << "a key without commands has no menu";
}

TEST_F(BasicWindowMenus, QuestionsFollowTheWarningsSetting)
{
    // Indexed by menu item, so the four texts stand in the order of items 0 to 3, the ones that
    // may ask.
    const QString text[] = {
        "This operation will clear the Macro associated to the current Key in every Keypad!\r\n\r\nAre you sure you "
        "want to continue?",
        "This operation will clear every Macro associated to this Source in every Keypad!\r\n\r\nAre you sure you "
        "want to continue?",
        "This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure you want to continue?",
        "This operation will copy the Macros associated to the current key \r\nonto the corresponding Key in every "
        "Source in every Keypad. This \r\naction will replace any existing macros on every target key!\r\n\r\nAre "
        "you sure you want to continue?",
    };
    const struct {
        bool warnings;
        std::int32_t item;
        // Turning warnings off silences items 0, 1 and 3 but not item 2, Delete All; Copy and
        // Paste, items 5 and 6, ask nothing even with warnings on.
        bool asked;
    } cases[] = {
        {true, 0, true},  {true, 1, true},   {true, 2, true},   {true, 3, true},   {true, 5, false},
        {true, 6, false}, {false, 0, false}, {false, 1, false}, {false, 2, true}, {false, 3, false},
    };
    fill(1, 12, {"Kept"});
    for (const auto &c : cases) {
        ProgramSettings::Instance().Warnings = c.warnings;
        // Switched off beforehand so that the check after the call can tell whether the menu
        // handler switched it on again.
        env().LunetPrjObj().SetCalculateProjectSize(false);
        // A new script for each round keeps an unused No, or an earlier message, out of the next
        // one.
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgResult::No);
        env().HandleGTLMenu(static_cast<std::int16_t>(c.item));
        ASSERT_EQ(dialogs.messages.size(), c.asked ? 1u : 0u) << c.warnings << " " << c.item;
        if (c.asked) {
            EXPECT_EQ(dialogs.messages[0].prompt, text[c.item]);
            EXPECT_EQ(dialogs.messages[0].title, orvo::shell::CSarvelBaseMenus::GTLMenuCaptions().at(c.item));
            EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::YesNo);
            EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Question);
            EXPECT_EQ(userNames(shown()), QStringList{"Kept"}) << "No changes nothing";
        }
        EXPECT_TRUE(env().LunetPrjObj().CalculateProjectSize()) << "the count is back on";
        EXPECT_TRUE(window->isEnabled());
        // Undo what ran without a question.
        if (userNames(shown()) != QStringList{"Kept"}) {
            // fill adds to what the key holds, so it runs just when Kept is not the key's single
            // command; otherwise a second Kept would pile up.
            ProgramSettings::Instance().Warnings = true;
            fill(1, 12, {"Kept"});
        }
    }
    // Punch All is never run in this window.
    ProgramSettings::Instance().Warnings = true;
    ScriptedDialogs dialogs;
    env().HandleGTLMenu(4);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(BasicWindowMenus, DeleteKeyLeavesOnlyTheDefaultsInBothTiersOfEveryZone)
{
    // Source key 3 holds default amplifier commands; two IR commands in
    // each tier.
    fill(1, 3, {"One", "Two"});
    const std::int32_t defaults1 = defaultCount(shown());
    // Without default commands the later counts would be 0 on both sides and prove nothing.
    ASSERT_GT(defaults1, 0);
    clickTier(1);
    place(QStringLiteral("Three"), 90);
    place(QStringLiteral("Four"), 91);
    const std::int32_t defaults2 = defaultCount(shown());
    ProgramSettings::Instance().Warnings = false;
    // Sent while tier 2 is shown, yet the checks below cover key 3 and its second tier, key 35, in
    // each zone.
    env().HandleGTLMenu(0);
    EXPECT_TRUE(userNames(shown()).isEmpty());
    reopenFile();
    for (std::int32_t z = 1; z <= 8; ++z) {
        EXPECT_TRUE(userNames(keyMacro(z, 1, 3)).isEmpty()) << z;
        EXPECT_EQ(defaultCount(keyMacro(z, 1, 3)), defaults1) << z;
        EXPECT_TRUE(userNames(keyMacro(z, 1, 35)).isEmpty()) << z;
        EXPECT_EQ(defaultCount(keyMacro(z, 1, 35)), defaults2) << z;
    }
}

TEST_F(BasicWindowMenus, DeleteBankClearsTheSourcesPageInEveryZone)
{
    fill(2, 12, {"Twelve"});
    fill(2, 16, {"Sixteen"});
    // A neighbour in source 1 shows that clearing source 2's bank stops at its own page.
    fill(1, 12, {"Other source"});
    releaseKey(4); // source 2's key
    ProgramSettings::Instance().Warnings = false;
    env().HandleGTLMenu(1);
    reopenFile();
    EXPECT_EQ(everyZone(2, 12), eightTimes({}));
    EXPECT_EQ(everyZone(2, 16), eightTimes({}));
    EXPECT_EQ(everyZone(1, 12), eightTimes({"Other source"}));
}

TEST_F(BasicWindowMenus, DeleteAllAsksEvenWithoutWarningsAndClearsEveryKeypad)
{
    fill(1, 12, {"A"});
    fill(4, 17, {"B"});
    ProgramSettings::Instance().Warnings = false;
    ScriptedDialogs dialogs;
    dialogs.answerMessage(MsgResult::Yes);
    env().HandleGTLMenu(2);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(userNames(shown()).isEmpty()) << "the tree shows the cleared macro";
    reopenFile();
    EXPECT_EQ(everyZone(1, 12), eightTimes({}));
    EXPECT_EQ(everyZone(4, 17), eightTimes({}));
}

TEST_F(BasicWindowMenus, PunchCopiesTheKeyToEverySourceInBothTiersAndEveryZone)
{
    // Key 12 of source 1: tier 1 "T1", tier 2 "T2"; source 5's key 12
    // held something of its own.
    fill(5, 12, {"Old"});
    fill(1, 12, {"T1"});
    clickTier(1);
    place(QStringLiteral("T2"), 70);
    // Punching from tier 1 shows that the tier-2 macro goes along although it is not on display.
    clickTier(0);
    ProgramSettings::Instance().Warnings = false;
    env().HandleGTLMenu(3);
    // Punch writes to every source, but the user's place must not move: still source 1, key 12,
    // with that key's macro in the tree.
    EXPECT_EQ(window->ActiveSource(), 1);
    EXPECT_EQ(zones().ActiveGTLKey(), 12);
    EXPECT_EQ(shown(), keyMacro(1, 1, 12));
    reopenFile();
    for (std::int32_t s = 1; s <= 8; ++s) {
        // Covers source 1 itself and source 5, whose Old must have been replaced and not added to.
        EXPECT_EQ(everyZone(s, 12), eightTimes({"T1"})) << "source " << s;
        EXPECT_EQ(everyZone(s, 44), eightTimes({"T2"})) << "source " << s;
    }
}

TEST_F(BasicWindowMenus, PunchOnASourceKeyChangesNothing)
{
    fill(1, 3, {"Source one"});
    ProgramSettings::Instance().Warnings = false;
    env().HandleGTLMenu(3);
    reopenFile();
    // Source 2's key 3 still has no user commands, so a source key is not spread to the other
    // sources.
    EXPECT_EQ(everyZone(2, 3), eightTimes({}));
    EXPECT_EQ(everyZone(1, 3), eightTimes({"Source one"}));
}

TEST_F(BasicWindowMenus, CopyAndPasteReachBothTiersOfTheTargetInEveryZone)
{
    fill(1, 12, {"C1"});
    clickTier(1);
    place(QStringLiteral("C2"), 70);
    env().HandleGTLMenu(5); // Copy, in tier 2
    // Copy was given in tier 2 but takes both tiers; going back to tier 1 leaves tier 2 of the
    // target unseen.
    clickTier(0);
    // The target, shown in tier 1 only: its tier-2 key was never shown.
    fill(3, 5, {"Before"});
    const std::int32_t defaults = defaultCount(shown());
    ASSERT_GT(defaults, 0);
    env().HandleGTLMenu(6);
    EXPECT_EQ(userNames(shown()), QStringList{"C1"});
    reopenFile();
    EXPECT_EQ(everyZone(3, 5), eightTimes({"C1"}));
    EXPECT_EQ(everyZone(3, 37), eightTimes({"C2"}));
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_EQ(defaultCount(keyMacro(z, 3, 5)), defaults) << "the target keeps its defaults, zone " << z;
    EXPECT_EQ(everyZone(1, 12), eightTimes({"C1"})) << "the copied key is unchanged";
}

} // namespace
