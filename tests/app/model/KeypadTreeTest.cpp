/*
 * Walks the tree from zone to keypad, page, key and the two tier macros of a key, and checks that
 * links and reference counts agree in memory and in the tables. Keypads hold pages, and pages hold
 * keys, by position through link rows (tables 2 and 14), so one page or key can sit at several
 * positions and counts one reference for each. A failed write raises a numbered error and leaves
 * link and counts as they were. Objects without a row are refused, so parents are created before
 * their children.
 */
#include "ModelFixture.h"

#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"

namespace modeltest {
namespace {

class KeypadTreeTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function; without this check the
        // lines below would run on a project that was not set up.
        if (HasFatalFailure())
            return;
        zone = P().CreateZone(1);
        keypad = zone->CreateKeypad(1);
        ASSERT_TRUE(keypad);
    }
    // Reads the reference count from the page's row, to set against the RefCount of the object.
    std::int64_t pageCount(const std::shared_ptr<kvPage> &p)
    {
        return value(1, "F3", QStringLiteral("F1 = %1").arg(p->ID()));
    }
    std::shared_ptr<kvZone> zone;
    std::shared_ptr<kvKeyPad> keypad;
};

TEST_F(KeypadTreeTest, PagesByPosition)
{
    auto p1 = keypad->CreatePage(1);
    // Creating at 3 stretches the keypad to three positions and leaves 2 empty: PageCount is the
    // highest position used, not the number of pages.
    auto p3 = keypad->CreatePage(3);
    ASSERT_TRUE(p1 && p3);
    EXPECT_EQ(keypad->PageCount(), 3);
    EXPECT_FALSE(keypad->Page(2));
    EXPECT_FALSE(keypad->Page(0));
    EXPECT_FALSE(keypad->Page(4));
    // On an occupied position CreatePage returns the page already there and writes no new row.
    EXPECT_EQ(keypad->CreatePage(1), p1);
    EXPECT_EQ(liveRows(1), 2);

    // The same page again: one row rewritten, the count unchanged.
    keypad->AddPage(p3, 3);
    EXPECT_EQ(p3->RefCount(), 1);
    EXPECT_EQ(rows(2, {"F6"}, QStringLiteral("F8 = 3")), (std::vector<Row>{{p3->ID()}}));
    // One page at two positions holds two references.
    keypad->AddPage(p1, 2);
    EXPECT_EQ(p1->RefCount(), 2);
    EXPECT_EQ(pageCount(p1), 2);
    keypad->RemovePage(2);
    EXPECT_EQ(p1->RefCount(), 1);
    // Over an occupied position one reference moves to the new page.
    keypad->AddPage(p1, 3);
    // p1 now sits at 1 and 3. The row of p3 remains although its count is down to 0.
    EXPECT_EQ(p1->RefCount(), 2);
    EXPECT_EQ(p3->RefCount(), 0);
    EXPECT_EQ(pageCount(p3), 0);
    keypad->RemovePage(3);
    // Emptying the last position does not shrink the keypad, so a caller going through the
    // positions must expect empty ones.
    EXPECT_EQ(keypad->PageCount(), 3);
    EXPECT_FALSE(keypad->Page(3));
}

TEST_F(KeypadTreeTest, PageErrors)
{
    auto p = keypad->CreatePage(1);
    // A missing page gives 515, a page without a row 520 and position 0 gives 517.
    expectError([&] { keypad->AddPage(nullptr, 2); }, 515, "kvKeyPad.AddPage");
    expectError([&] { keypad->AddPage(std::make_shared<kvPage>(), 2); }, 520, "kvKeyPad.AddPage");
    expectError([&] { keypad->AddPage(p, 0); }, 517, "kvKeyPad.AddPage");
    // With the link row gone the removal fails, and the page has to stay at its position.
    ASSERT_EQ(remove(2, QStringLiteral("F8 = 1")), 1);
    expectError([&] { keypad->RemovePage(1); }, 514, "kvKeyPad.RemovePage");
    EXPECT_EQ(keypad->Page(1), p);

    // A keypad without ID writes and lists its new page, then refuses it.
    kvKeyPad loose;
    const std::int32_t pages = P().PageList().Count();
    expectError([&] { loose.CreatePage(1); }, 520, "kvKeyPad.CreatePage");
    EXPECT_EQ(P().PageList().Count(), pages + 1);
    EXPECT_EQ(P().PageList().Items().back()->RefCount(), 0);
}

TEST_F(KeypadTreeTest, KeypadNameAndClear)
{
    // The text has 24 characters and is cut to 20, in the object as well as in the row.
    keypad->SetKeyPadName(QStringLiteral("Twenty-five characters.."));
    EXPECT_EQ(keypad->KeyPadName(), QStringLiteral("Twenty-five characte"));
    EXPECT_EQ(texts(3, "F5"), (std::vector<QString>{keypad->KeyPadName()}));
    expectError([] { kvKeyPad().SetKeyPadName(QStringLiteral("x")); }, 520, "kvKeyPad.KeyPadName");

    auto p1 = keypad->CreatePage(1);
    auto p2 = keypad->CreatePage(2);
    const auto id = keypad->ID();
    // Clear deletes the keypad's row and its links and releases the pages, but the object keeps
    // its ID; a cleared key, by contrast, goes back to ID 0.
    keypad->Clear();
    EXPECT_EQ(keypad->ID(), id);
    EXPECT_EQ(keypad->PageCount(), 0);
    EXPECT_TRUE(keypad->KeyPadName().isEmpty());
    EXPECT_EQ(p1->RefCount(), 0);
    EXPECT_EQ(p2->RefCount(), 0);
    EXPECT_EQ(liveRows(3), 0);
    EXPECT_EQ(liveRows(2), 0);
}

TEST_F(KeypadTreeTest, KeysAndTierMacros)
{
    auto page = keypad->CreatePage(1);
    // As with pages, a first key at position 5 makes the count 5.
    auto key = page->CreateGTL(5);
    ASSERT_TRUE(key);
    EXPECT_EQ(page->GTLCount(), 5);
    EXPECT_EQ(key->RefCount(), 1);
    EXPECT_EQ(key->CommandCount(), 0);
    EXPECT_FALSE(page->HasCommands());

    auto a = key->CreateTier1Macro();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->RefCount(), 1);
    // A second call returns the macro already bound instead of replacing it.
    EXPECT_EQ(key->CreateTier1Macro(), a);
    EXPECT_EQ(value(4, "F14", QStringLiteral("F9 = %1").arg(key->ID())), a->ID());

    auto b = key->CreateTier2Macro();
    // Binding A as tier 2 over B: A one more, B one less.
    key->SetTier2Macro(a);
    // A is now bound to both tiers of the same key, and each binding counts as a reference.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(b->RefCount(), 0);
    EXPECT_EQ(value(5, "F21", QStringLiteral("F19 = %1").arg(a->ID())), 2);
    // Passing null unbinds the tier: the column goes to 0 and the macro loses one reference.
    key->SetTier2Macro(nullptr);
    EXPECT_EQ(value(4, "F15", QStringLiteral("F9 = %1").arg(key->ID())), 0);
    EXPECT_EQ(a->RefCount(), 1);

    // A macro without a row is refused, and so is a key whose row is gone.
    expectError([&] { key->SetTier2Macro(std::make_shared<kvMacro>()); }, 520, "kvGTL.Tier2Macro");
    ASSERT_EQ(remove(4, QStringLiteral("F9 = %1").arg(key->ID())), 1);
    expectError([&] { key->SetTier1Macro(b); }, 513, "kvGTL.Tier1Macro");
    // The failed write must not swap the macro or touch its count.
    EXPECT_EQ(key->Tier1Macro(), a);
    EXPECT_EQ(a->RefCount(), 1);

    // Clear still releases the tier 1 macro although the key's row is gone. With its ID at 0 the
    // key then refuses new macros with 520.
    key->Clear();
    EXPECT_EQ(key->ID(), 0);
    EXPECT_FALSE(key->Tier1Macro());
    EXPECT_EQ(a->RefCount(), 0);
    expectError([&] { key->SetTier1Macro(a); }, 520, "kvGTL.Tier1Macro");
    expectError([&] { key->CreateTier1Macro(); }, 520, "kvGTL.CreateTier1Macro");
}

TEST_F(KeypadTreeTest, KeyLinks)
{
    auto page = keypad->CreatePage(1);
    auto k1 = page->CreateGTL(1);
    // A missing key gives 516 here, where a missing page gave 515; position 0 gives 517 in both.
    expectError([&] { page->AddGTL(nullptr, 2); }, 516, "kvPage.AddGTL");
    expectError([&] { page->AddGTL(k1, 0); }, 517, "kvPage.AddGTL");
    page->AddGTL(k1, 2);
    EXPECT_EQ(k1->RefCount(), 2);
    page->RemoveGTL(2);
    EXPECT_EQ(k1->RefCount(), 1);
    EXPECT_FALSE(page->GTL(2));
    // The link row is removed behind the page's back, so RemoveGTL fails and the key stays in
    // place.
    ASSERT_EQ(remove(14, QStringLiteral("F51 = 1")), 1);
    expectError([&] { page->RemoveGTL(1); }, 514, "kvPage.RemoveGTL");
    EXPECT_EQ(page->GTL(1), k1);
    // Clearing the page releases the key even though its link row is already gone, and deletes the
    // page's own row.
    page->Clear();
    EXPECT_EQ(k1->RefCount(), 0);
    EXPECT_EQ(page->GTLCount(), 0);
    EXPECT_EQ(liveRows(1), 0);
}

TEST_F(KeypadTreeTest, EmptyListsHandOutAdvancingLastID)
{
    // Nothing is loaded into this project, so its lists are empty. Reading LastID from an empty
    // list also advances it, 0 and then 1, so two reads do not give the same number.
    CProjectData fresh;
    EXPECT_EQ(fresh.PirroList().LastID(), 0);
    EXPECT_EQ(fresh.PirroList().LastID(), 1);
    EXPECT_EQ(fresh.CmdHeaderList().LastID(), 0);
    EXPECT_EQ(fresh.CmdHeaderList().LastID(), 1);
    // A list that holds something gives its highest ID on every read.
    EXPECT_EQ(P().KeypadList().LastID(), keypad->ID());
    EXPECT_EQ(P().KeypadList().LastID(), keypad->ID());
}

} // namespace
} // namespace modeltest
