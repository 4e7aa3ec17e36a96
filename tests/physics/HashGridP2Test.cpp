/*
 * Checks how HashGridP2 turns boxes into cells, cells into bucket keys, and shared buckets into
 * lists of overlapping candidates. Each test builds its own grid from a bit count and a cell size;
 * those that file boxes make them with MakeEntry, pass them to Insert, and then read the buckets
 * or run Query and Remove. The tests own the entries and hand the grid bare pointers, so results
 * are compared by address. Some boxes are placed so that two cells share a key, or two boxes share
 * a bucket without touching, which separates the key arithmetic from the overlap test.
 */
#include "physics/HashGridP2.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace HashGridP2TestLocal {

using namespace Ro3;

namespace {

// The box is given as three minimums followed by three maximums, the layout of mBounds. Nothing
// orders or checks the values, so a test can pass NaN or an infinite bound.
std::unique_ptr<CollisionEntryP2> MakeEntry(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::unique_ptr<CollisionEntryP2> entry(new CollisionEntryP2(CollisionEntryP2::KIND_BODY));
    const float box[6] = {x0, y0, z0, x1, y1, z1};
    for (int i = 0; i < 6; ++i)
        entry->mBounds[i] = box[i];
    return entry;
}

// Counts by address, so an entry reported twice gives 2 where a plain membership test would hide
// the repeat.
int Occurrences(const Array<CollisionEntryP2*>& list, const CollisionEntryP2* entry)
{
    int count = 0;
    for (const CollisionEntryP2* candidate : list)
        if (candidate == entry)
            ++count;
    return count;
}

} // namespace

TEST(HashGridP2, ShiftsAndBucketCountFollowTheBits)
{
    struct Case {
        int32_t bits;
        uint32_t buckets;
        int32_t shiftY;
        int32_t shiftZ;
    };
    // The y shift is a third of the bits and the z shift two thirds: 18 bits give 2^18 = 262144
    // buckets and shifts 6 and 12, 3 bits give 8 buckets and shifts 1 and 2.
    const Case cases[] = {{18, 262144u, 6, 12}, {15, 32768u, 5, 10}, {3, 8u, 1, 2}};
    for (const Case& c : cases) {
        HashGridP2 grid(c.bits, 1.0f);
        EXPECT_EQ(grid.GetBucketCount(), c.buckets) << c.bits;
        EXPECT_EQ(grid.GetMask(), c.buckets - 1) << c.bits;
        EXPECT_EQ(grid.GetShift(0), 0) << c.bits;
        EXPECT_EQ(grid.GetShift(1), c.shiftY) << c.bits;
        EXPECT_EQ(grid.GetShift(2), c.shiftZ) << c.bits;
    }
}

TEST(HashGridP2, CellsRoundTowardsMinusInfinity)
{
    HashGridP2 grid(18, 1.0f);
    struct Case {
        float coordinate;
        int32_t cell;
    };
    // Truncation would put -0.5 in cell 0 beside 0.5; the floor puts it in cell -1. A whole
    // coordinate such as -1.0 belongs to the cell that starts there.
    const Case cases[] = {{-0.5f, -1}, {0.5f, 0}, {0.0f, 0}, {-1.0f, -1}, {-1.0001f, -2}, {2.999f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.CellOf(c.coordinate), c.cell) << c.coordinate;
    HashGridP2 coarse(15, 2.0f);
    EXPECT_EQ(coarse.CellOf(3.9f), 1);
    EXPECT_EQ(coarse.CellOf(-0.1f), -1);
    // Around the places where a float stops having fractions (2^23), reaches
    // the int32 range (2^31), and near zero: the floor, clamped, and 0 for NaN.
    const float anchors[] = {0.0f, -0.0f, 1.0e-30f, 0.5f, 8388608.0f, 16777216.0f, 2147483648.0f, 3.0e9f};
    for (float anchor : anchors) {
        for (float sign : {1.0f, -1.0f}) {
            float value = sign * anchor;
            // Steps back three representable floats, so the seven checks that follow cover three
            // neighbours below the anchor, the anchor itself and three above.
            for (int i = 0; i < 3; ++i)
                value = std::nextafter(value, -INFINITY);
            for (int i = 0; i < 7; ++i) {
                // Worked out in double, which holds both int32 limits exactly; a float would round
                // 2147483647 up to 2^31. The clamp comes before the cast because casting a value
                // outside the int32 range is undefined.
                const double floor = std::floor(static_cast<double>(value));
                const int32_t expected = floor >= 2147483647.0 ? INT32_MAX
                                         : (floor <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(floor));
                EXPECT_EQ(grid.CellOf(value), expected) << value;
                value = std::nextafter(value, INFINITY);
            }
        }
    }
    EXPECT_EQ(grid.CellOf(NAN), 0);
    EXPECT_EQ(grid.CellOf(INFINITY), INT32_MAX);
    EXPECT_EQ(grid.CellOf(-INFINITY), INT32_MIN);
}

TEST(HashGridP2, BoxAcrossZeroCoversCellsMinusOneAndZero)
{
    HashGridP2 grid(18, 1.0f);
    std::unique_ptr<CollisionEntryP2> item = MakeEntry(-0.5f, 0.25f, 0.25f, 0.5f, 0.75f, 0.75f);
    grid.Insert(item.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedQuantity(), 2);
    EXPECT_TRUE(grid.IsOccupied(grid.KeyOf(-1, 0, 0)));
    EXPECT_TRUE(grid.IsOccupied(grid.KeyOf(0, 0, 0)));
    EXPECT_EQ(grid.GetBucketItem(grid.KeyOf(-1, 0, 0), 0), item.get());
    // The key of cell -1 wraps through the mask: 2^18 - 1 for x alone.
    EXPECT_EQ(grid.KeyOf(-1, 0, 0), 262143u);
    // The bounds as filed are kept in mGridBounds, so that a later removal finds the right buckets
    // even if mBounds has changed.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(item->mGridBounds[i], item->mBounds[i]);
}

TEST(HashGridP2, KeysAddShiftedCellsModuloTheBuckets)
{
    HashGridP2 grid(15, 2.0f);
    struct Case {
        int32_t x, y, z;
        uint32_t key;
    };
    // Sums wrap as unsigned 32-bit numbers before the mask. With shifts 5 and 10, (1, 2, 3) gives
    // 1 + 64 + 3072 = 3137; (32, -1, 0) gives 32 - 32 = 0, the key of the origin cell; (-1, -1,
    // -1) gives -1057, which is 31711 modulo 32768.
    const Case cases[] = {{1, 2, 3, 1u + (2u << 5) + (3u << 10)},
                          {32, -1, 0, 0u},
                          {-1, -1, -1, (0xFFFFFFFFu + (0xFFFFFFFFu << 5) + (0xFFFFFFFFu << 10)) & 32767u},
                          {INT32_MAX, INT32_MIN, INT32_MAX,
                           (0x7FFFFFFFu + (0x80000000u << 5) + (0x7FFFFFFFu << 10)) & 32767u}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.KeyOf(c.x, c.y, c.z), c.key) << c.x << " " << c.y << " " << c.z;
}

TEST(HashGridP2, EntryTwiceInOneBucketIsListedOnceAndRemovedEntirely)
{
    // 8 buckets, shifts 0, 1, 2: cells (2, 0, 0) and (0, 1, 0) share key 2.
    HashGridP2 grid(3, 1.0f);
    // Covers cells 0 to 2 in x and 0 to 1 in y, six cells with keys 0, 1, 2, 2, 3 and 4, so only
    // bucket 2 receives the entry twice.
    std::unique_ptr<CollisionEntryP2> wide = MakeEntry(0.1f, 0.1f, 0.1f, 2.9f, 1.9f, 0.9f);
    Array<CollisionEntryP2*> own;
    grid.Insert(wide.get(), &own);
    EXPECT_EQ(grid.KeyOf(2, 0, 0), 2u);
    EXPECT_EQ(grid.KeyOf(0, 1, 0), 2u);
    EXPECT_EQ(grid.GetBucketQuantity(2), 2);
    // Meeting its own earlier copy in the shared bucket, it is still not its own candidate.
    EXPECT_EQ(own.GetQuantity(), 0);

    // A probe in cell (2, 0, 0) alone: the bucket of key 2.
    std::unique_ptr<CollisionEntryP2> probe = MakeEntry(2.1f, 0.1f, 0.1f, 2.2f, 0.2f, 0.2f);
    Array<CollisionEntryP2*> candidates;
    grid.Query(probe.get(), &candidates);
    EXPECT_EQ(Occurrences(candidates, wide.get()), 1);
    EXPECT_EQ(candidates.GetQuantity(), 1);

    // Removal has to take out both copies in bucket 2; one left behind would keep the bucket
    // occupied by an entry that is no longer filed.
    grid.Remove(wide.get());
    EXPECT_EQ(grid.GetBucketQuantity(2), 0);
    EXPECT_FALSE(grid.IsOccupied(2));
    EXPECT_EQ(grid.GetOccupiedQuantity(), 0);
    candidates.SetQuantity(0);
    grid.Query(probe.get(), &candidates);
    EXPECT_EQ(candidates.GetQuantity(), 0);
}

TEST(HashGridP2, RemoveKeepsOtherEntriesAndTheirKeys)
{
    HashGridP2 grid(18, 1.0f);
    std::unique_ptr<CollisionEntryP2> a = MakeEntry(0.1f, 0.1f, 0.1f, 0.4f, 0.4f, 0.4f);
    std::unique_ptr<CollisionEntryP2> b = MakeEntry(0.2f, 0.2f, 0.2f, 1.5f, 0.4f, 0.4f);
    grid.Insert(a.get(), nullptr);
    grid.Insert(b.get(), nullptr);
    // Moving a after filing does not change where it is taken out from.
    a->mBounds[0] = 5.0f;
    a->mBounds[3] = 6.0f;
    // Taking the cells from the current mBounds would search x cells 5 and 6 and leave the entry
    // behind in cell 0.
    grid.Remove(a.get());
    EXPECT_EQ(grid.GetBucketQuantity(grid.KeyOf(0, 0, 0)), 1);
    EXPECT_EQ(grid.GetBucketItem(grid.KeyOf(0, 0, 0), 0), b.get());
    EXPECT_TRUE(grid.IsOccupied(grid.KeyOf(0, 0, 0)));
    EXPECT_TRUE(grid.IsOccupied(grid.KeyOf(1, 0, 0)));
    EXPECT_EQ(grid.GetOccupiedQuantity(), 2);
}

TEST(HashGridP2, ExcludedEntriesNeverMeetInEitherDirection)
{
    struct Case {
        bool firstExcludesSecond;
        bool secondExcludesFirst;
    };
    // One exclusion is enough, whether the entry filed first or the later one carries it. The
    // boxes overlap from 0.5 to 1 on each axis, so only the exclusion keeps them off the list.
    const Case cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        HashGridP2 grid(18, 1.0f);
        std::unique_ptr<CollisionEntryP2> first = MakeEntry(0, 0, 0, 1, 1, 1);
        std::unique_ptr<CollisionEntryP2> second = MakeEntry(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f);
        if (c.firstExcludesSecond)
            first->AddExclusion(second.get());
        if (c.secondExcludesFirst)
            second->AddExclusion(first.get());
        Array<CollisionEntryP2*> candidates;
        grid.Insert(first.get(), &candidates);
        grid.Insert(second.get(), &candidates);
        EXPECT_EQ(candidates.GetQuantity(), 0) << c.firstExcludesSecond << c.secondExcludesFirst;
        grid.Query(first.get(), &candidates);
        grid.Query(second.get(), &candidates);
        EXPECT_EQ(candidates.GetQuantity(), 0) << c.firstExcludesSecond << c.secondExcludesFirst;
    }
}

TEST(HashGridP2, OverlapIsClosedSoTouchingBoxesMeet)
{
    struct Case {
        float otherMinimumX;
        bool meets;
    };
    // The filed box reaches x = 1.0 and so also lies in x cell 1, where all three probes can meet
    // it. In the last row the probe starts one float above 1.0: it shares the bucket, and only the
    // comparison of bounds rejects it.
    const Case cases[] = {{1.0f, true}, {0.5f, true}, {std::nextafter(1.0f, 2.0f), false}};
    for (const Case& c : cases) {
        HashGridP2 grid(18, 1.0f);
        std::unique_ptr<CollisionEntryP2> filed = MakeEntry(0.2f, 0.2f, 0.2f, 1.0f, 0.8f, 0.8f);
        std::unique_ptr<CollisionEntryP2> probe = MakeEntry(c.otherMinimumX, 0.8f, 0.8f, 1.5f, 0.9f, 0.9f);
        grid.Insert(filed.get(), nullptr);
        Array<CollisionEntryP2*> candidates;
        grid.Query(probe.get(), &candidates);
        EXPECT_EQ(candidates.GetQuantity(), c.meets ? 1 : 0) << c.otherMinimumX;
    }
}

TEST(HashGridP2, InsertCollectsWhatWasThereBeforeAndNullListsOnlyFile)
{
    HashGridP2 grid(15, 2.0f);
    std::unique_ptr<CollisionEntryP2> a = MakeEntry(0, 0, 0, 1, 1, 1);
    // Cells are 2 wide, so a lies in x cell 0, b spans cells 0 and 1, and c lies in cell 1. Filing
    // c therefore finds b but not a.
    std::unique_ptr<CollisionEntryP2> b = MakeEntry(0.5f, 0.5f, 0.5f, 3, 1, 1);
    std::unique_ptr<CollisionEntryP2> c = MakeEntry(2.5f, 0.5f, 0.5f, 3, 1, 1);
    Array<CollisionEntryP2*> candidates;
    grid.Insert(a.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedQuantity(), 1);
    grid.Insert(b.get(), &candidates);
    ASSERT_EQ(candidates.GetQuantity(), 1);
    EXPECT_EQ(candidates[0], a.get());
    candidates.SetQuantity(0);
    grid.Insert(c.get(), &candidates);
    ASSERT_EQ(candidates.GetQuantity(), 1);
    EXPECT_EQ(candidates[0], b.get());

    grid.Query(a.get(), nullptr);
    candidates.SetQuantity(0);
    grid.Query(a.get(), &candidates);
    EXPECT_EQ(candidates.GetQuantity(), 1);
    EXPECT_EQ(candidates[0], b.get());
}

TEST(HashGridP2, ClearEmptiesEveryOccupiedBucket)
{
    HashGridP2 grid(15, 2.0f);
    // -3 / 2 floors to cell -2 and 3 / 2 to cell 1, so the box takes four cells per axis and 4 · 4
    // · 4 = 64 buckets.
    std::unique_ptr<CollisionEntryP2> a = MakeEntry(-3, -3, -3, 3, 3, 3);
    grid.Insert(a.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedQuantity(), 64);
    grid.Clear();
    EXPECT_EQ(grid.GetOccupiedQuantity(), 0);
    EXPECT_EQ(grid.GetBucketQuantity(grid.KeyOf(0, 0, 0)), 0);
    Array<CollisionEntryP2*> candidates;
    grid.Query(a.get(), &candidates);
    EXPECT_EQ(candidates.GetQuantity(), 0);
    // Filing the same entry after Clear, with no Remove between, must give one copy rather than
    // add to a leftover.
    grid.Insert(a.get(), nullptr);
    EXPECT_EQ(grid.GetBucketQuantity(grid.KeyOf(-2, -2, -2)), 1);
}

TEST(HashGridP2, BoxesThatCannotBeFiledAreRefusedOnceLoggedWithoutHanging)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float box[6];
    };
    // CellOf turns NaN into cell 0 and clamps infinities, so cell numbers alone would not show
    // these boxes as bad. The far apart row would span the whole int32 range in x, and the last
    // row covers 101^3 = 1030301 cells against 262144 buckets.
    const Case cases[] = {
        {"nan minimum", {nan, 0, 0, 1, 1, 1}},
        {"infinite maximum", {0, 0, 0, 1, inf, 1}},
        {"far apart", {-1.0e30f, 0, 0, 1.0e30f, 1, 1}},
        {"more cells than buckets", {0, 0, 0, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        HashGridP2 grid(18, 1.0f);
        std::unique_ptr<CollisionEntryP2> bad = MakeEntry(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        std::unique_ptr<CollisionEntryP2> near = MakeEntry(0, 0, 0, 1, 1, 1);
        // Covers cells 0 and 1 on each axis, so 8 buckets are occupied before the bad box arrives
        // and there must still be 8 at the end.
        grid.Insert(near.get(), nullptr);
        Array<CollisionEntryP2*> candidates;
        grid.Insert(bad.get(), &candidates);
        grid.Query(bad.get(), &candidates);
        EXPECT_EQ(candidates.GetQuantity(), 0) << c.name;
        grid.Query(near.get(), &candidates);
        EXPECT_EQ(candidates.GetQuantity(), 0) << c.name;
        grid.Remove(bad.get());
        EXPECT_EQ(grid.GetOccupiedQuantity(), 8) << c.name;
        // Insert, Query and Remove all receive the bad entry, yet one line is logged between them.
        EXPECT_EQ(log.Count("is not filed"), 1) << c.name;
    }
}

TEST(HashGridP2, FarOutBoxesAreFiledUnderClampedCells)
{
    HashGridP2 grid(18, 1.0f);
    EXPECT_EQ(grid.CellOf(1.0e20f), INT32_MAX);
    EXPECT_EQ(grid.CellOf(-1.0e20f), INT32_MIN);
    // A finite box beyond the int32 range is accepted. Its minimum and maximum clamp to the same
    // cell on each axis, so both boxes land in one bucket and their real bounds then match.
    std::unique_ptr<CollisionEntryP2> far = MakeEntry(1.0e20f, 1.0e20f, -1.0e20f, 1.0e20f, 1.0e20f, -1.0e20f);
    std::unique_ptr<CollisionEntryP2> other = MakeEntry(1.0e20f, 1.0e20f, -1.0e20f, 1.0e20f, 1.0e20f, -1.0e20f);
    grid.Insert(far.get(), nullptr);
    EXPECT_TRUE(grid.IsOccupied(grid.KeyOf(INT32_MAX, INT32_MAX, INT32_MIN)));
    Array<CollisionEntryP2*> candidates;
    grid.Query(other.get(), &candidates);
    ASSERT_EQ(candidates.GetQuantity(), 1);
    EXPECT_EQ(candidates[0], far.get());
}

} // namespace HashGridP2TestLocal
