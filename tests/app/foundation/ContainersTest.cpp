/*
 * Checks the one-based object array, the stack of long values and the byte-array copy helpers
 * through their results, counts and capacities. Each case builds its own data, and std::weak_ptr
 * watchers tell when an array has let go of an item. A refusal can show in the result of the call,
 * in a raised error or in the log entries that the fixture counts. The capacities are pinned
 * exactly, so a different growth step breaks these cases.
 */
#include "FoundationFixture.h"

#include "app/foundation/CArray.h"
#include "app/foundation/CStackLng.h"
#include "app/foundation/MArrayFunctions.h"

#include <array>

namespace {

using Containers = FoundationTest;

struct Obj {
    explicit Obj(int v) : value(v) {}
    int value;
};

std::shared_ptr<Obj> obj(int v) { return std::make_shared<Obj>(v); }

// Flattens positions 1 to Count() and puts 0 for an empty slot, so test objects need values other
// than 0 to be told from gaps.
std::vector<int> values(const CArray<Obj> &a)
{
    std::vector<int> out;
    for (int i = 1; i <= a.Count(); ++i)
        out.push_back(a.Item(i) ? a.Item(i)->value : 0);
    return out;
}

TEST_F(Containers, ArrayPositionZeroAppendsAndGapsStayEmpty)
{
    CArray<Obj> a;
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_TRUE(a.Add(obj(1), 0));
    EXPECT_EQ(a.Capacity(), 5);
    EXPECT_TRUE(a.Add(obj(10), 10));
    // The capacity is the highest position plus 4: the first item at position 1 gave 5, and
    // position 10 gives 14.
    EXPECT_EQ(a.Capacity(), 14);
    EXPECT_EQ(a.Count(), 10);
    EXPECT_EQ(values(a), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 10}));
    // Reading outside 1 to Count() gives null and, as the entry count below shows, logs nothing,
    // unlike a refused Add.
    EXPECT_EQ(a.Item(0), nullptr);
    EXPECT_EQ(a.Item(11), nullptr);
    EXPECT_EQ(entries(), 0);
}

TEST_F(Containers, ArrayNegativePositionIsRefusedAndLogged)
{
    CArray<Obj> a;
    a.Add(obj(1), 0);
    EXPECT_FALSE(a.Add(obj(2), -1));
    EXPECT_EQ(values(a), (std::vector<int>{1}));
    EXPECT_EQ(logged("TovrinPelvanLunet.CArray.Add"), 1);
    EXPECT_TRUE(logText().contains("Error No: 9\r\n"));
}

TEST_F(Containers, ArrayInsertItem)
{
    struct Case {
        std::int16_t position;
        bool result;
        std::vector<int> after;
    };
    // Accepted positions run from 1 to Count() + 1. With two items, 3 appends and 4 would leave a
    // gap. Here 0 is refused, although Add takes it as "append".
    const Case cases[] = {
        {1, true, {9, 1, 2}},  {2, true, {1, 9, 2}},    {3, true, {1, 2, 9}},
        {0, false, {1, 2}},    {4, false, {1, 2}},      {-1, false, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        CArray<Obj> a;
        a.Add(obj(1), 0);
        a.Add(obj(2), 0);
        EXPECT_EQ(a.InsertItem(obj(9), c.position), c.result);
        EXPECT_EQ(values(a), c.after);
    }
}

TEST_F(Containers, ArrayRemoveShiftsReleasesAndShrinks)
{
    auto c = obj(3);
    std::weak_ptr<Obj> watch = c;
    CArray<Obj> a;
    a.SetEstimatedCount(40);
    EXPECT_EQ(a.Capacity(), 44);
    a.Add(obj(1), 0);
    a.Add(obj(2), 0);
    // Moving the pointer in leaves the array as its only owner, so watch can expire as soon as the
    // item is removed.
    a.Add(std::move(c), 0);
    EXPECT_TRUE(a.Remove(2));
    EXPECT_EQ(values(a), (std::vector<int>{1, 3}));
    // Two items plus 4 gives 6: Remove also gives back the room reserved by the estimate.
    EXPECT_EQ(a.Capacity(), 6);
    // Only two items are left, so 3 is out of range; the watched object has moved down to position
    // 2.
    EXPECT_FALSE(a.Remove(3));
    EXPECT_TRUE(a.Remove(2));
    EXPECT_TRUE(watch.expired());
}

TEST_F(Containers, ArrayClearReleasesEverythingAndStartsAgain)
{
    auto held = obj(1);
    std::weak_ptr<Obj> watch = held;
    CArray<Obj> a;
    a.Add(std::move(held), 0);
    for (int i = 2; i <= 60; ++i)
        a.Add(obj(i), 0);
    a.Clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 4);
    EXPECT_TRUE(a.Add(obj(5), 5));
    EXPECT_EQ(a.Capacity(), 9);
    EXPECT_EQ(a.Count(), 5);
}

TEST_F(Containers, ArrayReleasesItsItemsWhenItEnds)
{
    auto held = obj(1);
    std::weak_ptr<Obj> watch = held;
    {
        CArray<Obj> a;
        a.Add(std::move(held), 3);
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(Containers, StackGrowsByFiveAndPopsLastInFirstOut)
{
    CStackLng s;
    EXPECT_EQ(s.Top(), 0);
    s.Initialize(25);
    EXPECT_EQ(s.Capacity(), 30);
    for (int i = 1; i <= 31; ++i)
        s.Push(i * 10);
    // Thirty pushes fill the 30 places; the 31st adds five more.
    EXPECT_EQ(s.Capacity(), 35);
    EXPECT_EQ(s.Count(), 31);
    EXPECT_EQ(s.Top(), 310);
    for (int i = 31; i >= 1; --i)
        EXPECT_EQ(s.Pop(), i * 10);
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Top(), 0);
}

TEST_F(Containers, StackPopOnEmptyRaisesToTheCaller)
{
    CStackLng s;
    try {
        s.Pop();
        FAIL() << "no error";
    } catch (const orvo::RuntimeError &e) {
        EXPECT_EQ(e.number(), 9);
    }
    // The failed Pop must not take the count below zero, or the next Push would land in the wrong
    // place.
    EXPECT_EQ(s.Count(), 0);
    s.Push(4);
    EXPECT_EQ(s.Capacity(), 5);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Count(), 0);
}

TEST_F(Containers, CopyByteArrays)
{
    const ByteArray src{1, 2, 3, 4, 5};
    ByteArray dst;
    // The result is the length of the source, 5, not the three bytes copied. A count of 6 or 0
    // copies nothing and still gives 5.
    EXPECT_EQ(MArrayFunctions::CopyByteArrays(src, dst, 3), 5);
    EXPECT_EQ(dst, (ByteArray{1, 2, 3}));

    ByteArray untouched{7};
    EXPECT_EQ(MArrayFunctions::CopyByteArrays(src, untouched, 6), 5);
    EXPECT_EQ(untouched, (ByteArray{7}));
    EXPECT_EQ(MArrayFunctions::CopyByteArrays(src, untouched, 0), 5);
    EXPECT_EQ(untouched, (ByteArray{7}));

    ByteArray longer(10, 9);
    EXPECT_EQ(MArrayFunctions::CopyByteArrays(src, longer, 3), 5);
    EXPECT_EQ(longer, (ByteArray{1, 2, 3, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(entries(), 0);
}

TEST_F(Containers, CopyIntoAFixedFieldTooSmallIsLogged)
{
    std::array<std::uint8_t, 2> field{8, 8};
    // A span cannot grow as a ByteArray can, so three bytes for a field of two write nothing, give
    // 0 and are logged.
    EXPECT_EQ(MArrayFunctions::CopyByteArrays({1, 2, 3}, std::span<std::uint8_t>(field), 3), 0);
    EXPECT_EQ(field, (std::array<std::uint8_t, 2>{8, 8}));
    EXPECT_EQ(logged("OrvoTovrin.MArrayFunctions.CopyByteArrays"), 1);
    std::array<std::uint8_t, 4> wide{8, 8, 8, 8};
    EXPECT_EQ(MArrayFunctions::CopyByteArrays({1, 2, 3}, std::span<std::uint8_t>(wide), 3), 3);
    EXPECT_EQ(wide, (std::array<std::uint8_t, 4>{1, 2, 3, 8}));
}

TEST_F(Containers, ArrayCounts)
{
    EXPECT_EQ(MArrayFunctions::ByteArrayCount(ByteArray(10)), 10);
    EXPECT_EQ(MArrayFunctions::ByteArrayCount({}), 0);
    EXPECT_EQ(MArrayFunctions::IntArrayCount(std::vector<std::int16_t>(3)), 3);
    EXPECT_EQ(MArrayFunctions::IntArrayCount({}), 0);
}

} // namespace
