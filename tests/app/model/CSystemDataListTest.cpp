// The two system-data records: live buffers across reads, the write-through
// of one record, and a record stored twice, which reads empty.
#include <gtest/gtest.h>

#include "ListFixture.h"
#include "app/model/CSystemDataList.h"

using namespace listtest;
using orvo::model::CSystemDataList;

namespace {
using SystemDataTest = ListFileTest;
} // namespace

TEST_F(SystemDataTest, RecordsReadIntoTheBuffersHandedOutBefore)
{
    CSystemDataList &list = project().systemData;
    auto one = list.SystemData(1);
    auto two = list.SystemData(2);
    ASSERT_TRUE(one && two);
    insertRow(12, {{"F56", 1}}, {{"F55", {1, 2, 3, 4}}});
    ASSERT_EQ(list.ReadData(), 0);
    EXPECT_EQ(one->ByteArray(), (ByteArray{1, 2, 3, 4}));
    EXPECT_EQ(two->Count(), 0); // no row for record 2
    EXPECT_EQ(list.SystemData(1), one);
}

TEST_F(SystemDataTest, SaveInsertsThenReplacesTheRow)
{
    CSystemDataList &list = project().systemData;
    ASSERT_EQ(list.ReadData(), 0);
    auto two = list.SystemData(2);
    two->AddBytes({9, 8, 7});
    EXPECT_EQ(list.Save(2), 1);
    two->SetItem(1, 5);
    EXPECT_EQ(list.Save(2), 1);
    EXPECT_EQ(rows(12, {"F56"}), (std::vector<Row>{{2}}));
    list.Clear();
    EXPECT_EQ(two->Count(), 0);
    EXPECT_EQ(rowCount(12), 1); // clearing writes nothing
    ASSERT_EQ(list.ReadData(), 0);
    EXPECT_EQ(two->ByteArray(), (ByteArray{5, 8, 7}));
}

TEST_F(SystemDataTest, OtherRecordNumbersAreRefusedAndLogged)
{
    CSystemDataList &list = project().systemData;
    for (std::int32_t n : {0, 3}) {
        EXPECT_FALSE(list.SystemData(n)) << n;
        EXPECT_EQ(list.Save(n), 0) << n;
    }
    EXPECT_EQ(rowCount(12), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CSystemDataList.SystemData")));
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CSystemDataList.Save")));
}

namespace {
// One record number in two rows, the other in one: the project still reads,
// the doubled record empty, and the settings saved then are the record from
// there on.
class StoredTwiceTest : public SystemDataTest {
protected:
    void check(std::int32_t twice, std::int32_t once)
    {
        insertRow(12, {{"F56", twice}}, {{"F55", {1}}});
        insertRow(12, {{"F56", twice}}, {{"F55", {2, 2}}});
        insertRow(12, {{"F56", once}}, {{"F55", {3, 4, 5}}});
        CSystemDataList &list = project().systemData;
        const qsizetype logged = log().size();
        EXPECT_EQ(list.ReadData(), 0);
        EXPECT_EQ(log().size(), logged); // no error
        EXPECT_EQ(list.SystemData(twice)->Count(), 0);
        EXPECT_EQ(list.SystemData(once)->ByteArray(), (ByteArray{3, 4, 5}));

        list.SystemData(twice)->AddBytes({7, 7});
        EXPECT_EQ(list.Save(twice), 1);
        EXPECT_EQ(rowCount(12), 2);
        ASSERT_EQ(list.ReadData(), 0);
        EXPECT_EQ(list.SystemData(twice)->ByteArray(), (ByteArray{7, 7}));
        EXPECT_EQ(list.SystemData(once)->ByteArray(), (ByteArray{3, 4, 5}));
    }
};
} // namespace

TEST_F(StoredTwiceTest, TheFirstRecord) { check(1, 2); }

TEST_F(StoredTwiceTest, TheSecondRecord) { check(2, 1); }
