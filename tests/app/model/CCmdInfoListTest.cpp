// Catalogue rows: grouping by command and type, the case-blind equality of
// their texts as stored, the read order of the catalogue table and the
// reference counts in the file.
#include <gtest/gtest.h>

#include "ListFixture.h"
#include "app/model/CCmdInfoList.h"
#include "app/store/MTblCmd.h"

using namespace listtest;
using orvo::com::BStr;
using orvo::model::CCmdInfo;
using orvo::model::CCmdInfoList;
using orvo::model::CmdInfoRecord;

namespace {

// Records built to search with keep ID 0, which GetInfoObj has to ignore: the match rests on
// command, type and the three texts.
CmdInfoRecord info(std::int32_t cmdID, std::int32_t type, const char *brand, const char *component, const char *name,
                   std::int32_t id = 0)
{
    CmdInfoRecord r;
    r.ID = id;
    r.CmdID = cmdID;
    r.CmdType = type;
    r.Brand = BStr::fromUtf8(brand);
    r.Component = BStr::fromUtf8(component);
    r.Name = BStr::fromUtf8(name);
    return r;
}

CCmdInfoList::Ptr held(const CmdInfoRecord &r)
{
    auto i = std::make_shared<CCmdInfo>();
    i->f_Initialize(r);
    return i;
}

} // namespace

// Both entries have command 5 and type 1 and differ in name alone, so the lookup has to compare
// texts inside a group. "Powers" checks that a held name does not match a longer one that begins
// with it.
TEST(CCmdInfoList, FindsByCommandTypeAndTextsWithoutCase)
{
    CCmdInfoList list;
    list.Add(held(info(5, 1, "Sony", "TV", "Power", 1)));
    list.Add(held(info(5, 1, "Sony", "TV", "Mute", 2)));
    struct Case {
        const char *what;
        CmdInfoRecord wanted;
        std::int32_t found; // 0 = none
    } cases[] = {
        {"same", info(5, 1, "Sony", "TV", "Power"), 1},
        {"letter case", info(5, 1, "SONY", "tv", "pOWER"), 1},
        {"second of the group", info(5, 1, "Sony", "TV", "mute"), 2},
        {"other type", info(5, 2, "Sony", "TV", "Power"), 0},
        {"other command", info(6, 1, "Sony", "TV", "Power"), 0},
        {"other name", info(5, 1, "Sony", "TV", "Powers"), 0},
    };
    for (const Case &c : cases) {
        auto f = list.GetInfoObj(c.wanted);
        EXPECT_EQ(f ? f->ID() : 0, c.found) << c.what;
    }
}

TEST(CCmdInfoList, LikeKeyTextsOfOtherPairsDoNotMatch)
{
    CCmdInfoList list;
    list.Add(held(info(0x12, 1, "b", "c", "n", 1)));
    // Written one after the other in hexadecimal, 0x12 and 1 give 121, and so do 1 and 0x21. A key
    // that joined the numbers without a separator would put both pairs in one group, where the
    // equal texts would match.
    EXPECT_FALSE(list.GetInfoObj(info(1, 0x21, "b", "c", "n")));
    EXPECT_TRUE(list.GetInfoObj(info(0x12, 1, "b", "c", "n")));
}

TEST(CCmdInfoList, AddOfAHeldIDKeepsTheFirstButRaisesLastID)
{
    CCmdInfoList list;
    // On an empty list LastID moves as it is read: the first call gives 0, the second 1. Adding ID
    // 4 then raises it to 4.
    EXPECT_EQ(list.LastID(), 0);
    EXPECT_EQ(list.LastID(), 1);
    list.Add(held(info(1, 1, "a", "b", "first", 4)));
    list.Add(held(info(1, 1, "a", "b", "second", 4)));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(4)->Name(), QStringLiteral("first"));
    // The refused entry must stay out of the text lookup as well, or a search could return an
    // object that Item does not hold.
    EXPECT_FALSE(list.GetInfoObj(info(1, 1, "a", "b", "second")));
    EXPECT_EQ(list.LastID(), 4);
    EXPECT_FALSE(list.Item(5));
}

namespace {
using CmdInfoFileTest = ListFileTest;
} // namespace

TEST_F(CmdInfoFileTest, ReadOrderIsBrandComponentName)
{
    // F89 is read back as the ID, F93 as the command ID, F97 as the type and F94 as the reference
    // count; F91, F92 and F90 hold brand, component and name. The rows go in as 1, 9, 2, which is
    // neither the ID order nor the expected one.
    insertRow(17, {{"F89", 1}, {"F93", 3}, {"F97", 1}, {"F94", 1}}, {},
              {{"F91", u"Sony"}, {"F92", u"TV"}, {"F90", u"Power"}});
    insertRow(17, {{"F89", 9}, {"F93", 3}, {"F97", 1}, {"F94", 0}}, {},
              {{"F91", u"Acme"}, {"F92", u"VCR"}, {"F90", u"Play"}});
    insertRow(17, {{"F89", 2}, {"F93", 4}, {"F97", 6}, {"F94", 2}}, {},
              {{"F91", u"Acme"}, {"F92", u"DVD"}, {"F90", u"Stop"}});
    CCmdInfoList &list = project().infos;
    ASSERT_EQ(list.ReadData(), 0);
    std::vector<std::int32_t> ids;
    for (const auto &i : list.NewEnum())
        ids.push_back(i->ID());
    // Acme sorts before Sony and, within Acme, DVD before VCR, hence 2, 9, 1. LastID is the
    // highest ID, 9, and not that of the last row read, 1.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 9, 1}));
    EXPECT_EQ(list.LastID(), 9);
    auto i9 = list.Item(9);
    EXPECT_EQ(i9->Brand(), QStringLiteral("Acme"));
    EXPECT_EQ(i9->Component(), QStringLiteral("VCR"));
    EXPECT_EQ(i9->CmdID(), 3);
    EXPECT_EQ(i9->TovrinType(), 1);
    EXPECT_EQ(i9->RefCount(), 0);
    EXPECT_TRUE(list.GetInfoObj(info(3, 1, "acme", "vcr", "PLAY"))); // count 0, still found
}

TEST_F(CmdInfoFileTest, EmptyTableReadsEmpty)
{
    CCmdInfoList &list = project().infos;
    EXPECT_EQ(list.ReadData(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LastID(), 0);
    EXPECT_EQ(list.LastID(), 1);
}

TEST_F(CmdInfoFileTest, PlacingALongNamedCommandTwiceAddsNoRow)
{
    CCmdInfoList &list = project().infos;
    ASSERT_EQ(list.ReadData(), 0);
    const std::string longName(60, 'n'), longBrand(30, 'b');
    // What the placed-command code does: find, else store and list.
    auto place = [&] {
        CmdInfoRecord r = info(7, 1, longBrand.c_str(), "Component", longName.c_str());
        // The second call searches with the full 60 and 30 characters while the held entry has 41
        // and 21, so the lookup has to allow for the shortening. Otherwise it would miss and a
        // second row would be added.
        if (auto found = list.GetInfoObj(r))
            return found->ID();
        r.ID = MTblCmd::f_SaveCmdInfo(r);
        auto i = std::make_shared<CCmdInfo>();
        i->f_Initialize(r);
        list.Add(i);
        return r.ID;
    };
    EXPECT_EQ(place(), 1);
    EXPECT_EQ(place(), 1);
    EXPECT_EQ(rowCount(17), 1);
    EXPECT_EQ(list.Item(1)->Name().size(), 41);
    EXPECT_EQ(list.Item(1)->Brand().size(), 21);
}

TEST_F(CmdInfoFileTest, SameBytesUnderTwoNamesShareTheCommandRow)
{
    CCmdInfoList &list = project().infos;
    ASSERT_EQ(list.ReadData(), 0);
    for (const char *name : {"Power", "On"}) {
        CmdInfoRecord r = info(3, 1, "Sony", "TV", name);
        // The name is part of what makes an entry, so "On" is not found after "Power" was added
        // and gets its own row: IDs 1 and 2 both refer to command 3.
        ASSERT_FALSE(list.GetInfoObj(r));
        r.ID = MTblCmd::f_SaveCmdInfo(r);
        list.Add(held(r));
    }
    EXPECT_EQ(rows(17, {"F89", "F93"}), (std::vector<Row>{{1, 3}, {2, 3}}));
}

TEST_F(CmdInfoFileTest, ReferenceCountsFollowTheRow)
{
    insertRow(17, {{"F89", 6}, {"F93", 3}, {"F97", 1}, {"F94", 0}}, {}, {{"F91", u"a"}, {"F92", u"b"}, {"F90", u"c"}});
    CCmdInfoList &list = project().infos;
    ASSERT_EQ(list.ReadData(), 0);
    auto i = list.Item(6);
    i->f_UpdateRefCount(orvo::model::UPDATE_ADD);
    i->f_UpdateRefCount(orvo::model::UPDATE_ADD);
    i->f_UpdateRefCount(orvo::model::UPDATE_SUB);
    // 0 + 1 + 1 - 1 = 1, in the object and in the F94 column alike.
    EXPECT_EQ(i->RefCount(), 1);
    EXPECT_EQ(rows(17, {"F94"}), (std::vector<Row>{{1}}));
    remove(17, QStringLiteral("F89 = 6"));
    // With its row gone the update has nothing to change in the file, and the count in memory
    // stays at 1 instead of dropping to 0.
    i->f_UpdateRefCount(orvo::model::UPDATE_SUB);
    EXPECT_EQ(i->RefCount(), 1);
}
