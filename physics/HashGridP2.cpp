/*
 * Files entries by the grid cells their boxes cover and finds overlapping ones by looking only
 * into the buckets of those cells. Insert, Query and Remove turn a box into a cell range through
 * CellRange, each cell into a key through KeyOf, and the key into a bucket inside a lazily made
 * page. Insert records the filed box in the entry and Remove walks that record, so an entry must
 * be removed before it is inserted again. Buckets hold plain pointers, so a filed entry must
 * outlive its filing.
 */
#include "physics/HashGridP2.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cmath>
#include <cstddef>

namespace Ro3 {

namespace {
// Buckets are short: an entry is filed once per cell and bodies are about a cell
// in size, so twenty places hold a bucket in all but crowded scenes.
constexpr int32_t kFirstBucketRoom = 20;
// Pages hold 2^10 buckets: 18 bits give 256 pages, and a grid of fewer than 10 bits is a single
// smaller page.
constexpr int32_t kPageBits = 10;
} // namespace

// The cell size must not be zero, as only its inverse is kept.
HashGridP2::HashGridP2(int32_t bits, float cellSize)
    : mShift{0, 0, 0}, mBucketCount(0), mMask(0), mInverseCellSize(1.0f / cellSize), mOccupied(0, 64),
      mFurnished(0, 64), mPageBits(0), mPageCount(0), mPages(nullptr), mLoggedUnfiled(false)
{
    if (bits < 0)
        bits = 0;
    if (bits > 30)
        bits = 30;
    // Each axis starts a third of the bits higher: 18 bits give shifts 0, 6 and 12. A remainder
    // goes to z, so 10 bits give shifts 0, 3 and 6 with four bits left for z.
    mShift[1] = bits / 3;
    mShift[2] = 2 * (bits / 3);
    mBucketCount = 1u << bits;
    mMask = mBucketCount - 1;
    mPageBits = bits < kPageBits ? bits : kPageBits;
    mPageCount = mBucketCount >> mPageBits;
    // The parentheses null every page pointer, which FindBucket and MakeBucket read as a page not
    // yet made.
    mPages = new Bucket*[mPageCount]();
}

HashGridP2::~HashGridP2()
{
    // Append lists a key here once, when its bucket first gets room, so each array is freed once.
    // This must come before the pages go, since the buckets live in them.
    for (const uint32_t key : mFurnished)
        delete[] FindBucket(key)->items;
    for (uint32_t page = 0; page < mPageCount; ++page)
        delete[] mPages[page];
    delete[] mPages;
}

// The high bits of the key choose the page and the low ones the bucket: with 10 page bits, key
// 5000 is bucket 904 of page 4. A new page is zeroed, so its buckets start empty, without room and
// unoccupied. Pages never move, so the reference stays valid while the grid lives.
HashGridP2::Bucket& HashGridP2::MakeBucket(uint32_t key)
{
    Bucket*& page = mPages[key >> mPageBits];
    if (page == nullptr)
        page = new Bucket[static_cast<size_t>(1) << mPageBits]();
    return page[key & ((1u << mPageBits) - 1)];
}

HashGridP2::Bucket* HashGridP2::FindBucket(uint32_t key) const
{
    Bucket* page = mPages[key >> mPageBits];
    return page == nullptr ? nullptr : &page[key & ((1u << mPageBits) - 1)];
}

int32_t HashGridP2::CellOf(float coordinate) const
{
    const float scaled = coordinate * mInverseCellSize;
    // 2^31 is exact in float; every float strictly between ±2^31 converts
    // without overflow, and its floor is its truncation, one less for a
    // negative value with a fraction (the library floor costs far more).
    if (scaled > -2147483648.0f && scaled < 2147483648.0f) {
        // With cells of 2, coordinate -3 scales to -1.5, truncates to -1 and is lowered to -2.
        const int32_t truncated = static_cast<int32_t>(scaled);
        return static_cast<float>(truncated) > scaled ? truncated - 1 : truncated;
    }
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    // Reached only by a NaN, which fails every comparison above; CellSpan has refused such bounds
    // before it calls this.
    return 0;
}

// Distinct cells may share a key: with 18 bits, cells (64, 0, 0) and (0, 1, 0) both give 64. That
// costs time but no correctness, as Collect compares the boxes themselves. Negative coordinates
// wrap, so (-1, 0, 0) gives 262143.
uint32_t HashGridP2::KeyOf(int32_t cx, int32_t cy, int32_t cz) const
{
    const uint32_t key = (static_cast<uint32_t>(cx) << mShift[0]) + (static_cast<uint32_t>(cy) << mShift[1]) +
                         (static_cast<uint32_t>(cz) << mShift[2]);
    return key & mMask;
}

bool HashGridP2::CellSpan(const float box[6], int64_t low[3], int64_t high[3]) const
{
    int64_t cells = 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(box[axis]) || !std::isfinite(box[axis + 3]))
            return false;
        low[axis] = CellOf(box[axis]);
        high[axis] = CellOf(box[axis + 3]);
        // Needs 64 bits, as a range clamped at both ends spans 2^32 cells.
        const int64_t span = high[axis] - low[axis] + 1;
        if (span <= 0)
            return true;
        cells *= span;
        // Checked after each axis so the product cannot overflow: at most 2^30 so far times a span
        // of at most 2^32.
        if (cells > static_cast<int64_t>(mBucketCount))
            return false;
    }
    return true;
}

bool HashGridP2::CanFile(const float box[6]) const
{
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {-1, -1, -1};
    return CellSpan(box, low, high);
}

bool HashGridP2::CellRange(const float box[6], const char* operation, int64_t low[3], int64_t high[3])
{
    if (CellSpan(box, low, high))
        return true;
    // Insert, Query and Remove share this flag, so the one message names whichever operation met
    // such a box first.
    if (!mLoggedUnfiled) {
        mLoggedUnfiled = true;
        LogErrorTo(gLogPhysics,
                   "HashGridP2::%s: a box with a bound that is not finite or with more cells than the %u "
                   "buckets is not filed",
                   operation, mBucketCount);
    }
    return false;
}

void HashGridP2::Collect(const Bucket& bucket, const CollisionEntryP2* item,
                         Array<CollisionEntryP2*>& candidates) const
{
    const float* box = item->mBounds;
    for (int32_t i = 0; i < bucket.count; ++i) {
        CollisionEntryP2* entry = bucket.items[i];
        // An entry whose cells share a bucket meets its own earlier copy there;
        // it is never its own candidate.
        if (entry == item)
            continue;
        // The boxes first: most entries of a bucket lie apart, and the
        // exclusion lists (a skeleton's bones each hold theirs) are walked
        // only for those that overlap.
        const float* other = entry->mBounds;
        // Touching boxes count as overlapping. Written as a negated conjunction, so a NaN bound
        // makes the entry be skipped.
        if (!(other[0] <= box[3] && other[3] >= box[0] && other[1] <= box[4] && other[4] >= box[1] &&
              other[2] <= box[5] && other[5] >= box[2]))
            continue;
        if (item->Excludes(entry) || entry->Excludes(item))
            continue;
        // An entry that covers several cells is met once in each, so the list is searched before
        // it is added. Entries the caller already had in the list count too.
        bool listed = false;
        for (const CollisionEntryP2* candidate : candidates) {
            if (candidate == entry) {
                listed = true;
                break;
            }
        }
        if (!listed)
            candidates.Append(entry);
    }
}

// Room grows from 20 to 40 to 80 and so on, keeping the stored order. MarkOccupied must follow,
// because Clear empties only the buckets listed as occupied.
void HashGridP2::Append(uint32_t key, CollisionEntryP2* item)
{
    Bucket& bucket = MakeBucket(key);
    if (bucket.count == bucket.capacity) {
        if (bucket.capacity == 0)
            mFurnished.Append(key);
        const int32_t capacity = bucket.capacity == 0 ? kFirstBucketRoom : bucket.capacity * 2;
        CollisionEntryP2** items = new CollisionEntryP2*[capacity];
        for (int32_t i = 0; i < bucket.count; ++i)
            items[i] = bucket.items[i];
        delete[] bucket.items;
        bucket.items = items;
        bucket.capacity = capacity;
    }
    bucket.items[bucket.count++] = item;
}

void HashGridP2::MarkOccupied(uint32_t key)
{
    Bucket& bucket = MakeBucket(key);
    if (bucket.occupiedSlot != 0)
        return;
    mOccupied.Append(key);
    bucket.occupiedSlot = mOccupied.GetQuantity();
}

// Fills the gap with the last key, so no search is needed: removing 7 from 7, 3, 9 leaves 9, 3,
// and the bucket of 9 is told its new slot.
void HashGridP2::UnmarkOccupied(uint32_t key)
{
    Bucket* found = FindBucket(key);
    if (found == nullptr || found->occupiedSlot == 0)
        return;
    Bucket& bucket = *found;
    const int32_t slot = bucket.occupiedSlot - 1;
    const int32_t last = mOccupied.GetQuantity() - 1;
    const uint32_t moved = mOccupied[last];
    mOccupied[slot] = moved;
    FindBucket(moved)->occupiedSlot = slot + 1;
    mOccupied.SetQuantity(last);
    // Must come last: when the key is itself the last one, the line that updates the moved bucket
    // has just written its slot again.
    bucket.occupiedSlot = 0;
}

void HashGridP2::Insert(CollisionEntryP2* item, Array<CollisionEntryP2*>* candidates)
{
    // Remove needs the cells used now, even if the entry's box has changed by then.
    for (int i = 0; i < 6; ++i)
        item->mGridBounds[i] = item->mBounds[i];
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {-1, -1, -1};
    if (!CellRange(item->mGridBounds, "Insert", low, high))
        return;
    // The counters are 64 bits wide because a clamped range can end at INT32_MAX, where a 32-bit
    // counter would overflow.
    for (int64_t x = low[0]; x <= high[0]; ++x) {
        for (int64_t y = low[1]; y <= high[1]; ++y) {
            for (int64_t z = low[2]; z <= high[2]; ++z) {
                const uint32_t key =
                    KeyOf(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
                // Collecting before filing means that, of two overlapping entries inserted in
                // turn, the later one finds the earlier.
                if (candidates != nullptr)
                    if (const Bucket* bucket = FindBucket(key))
                        Collect(*bucket, item, *candidates);
                Append(key, item);
                MarkOccupied(key);
            }
        }
    }
}

// Uses the entry's current box rather than its filed one, so the entry need not be in this grid.
// Looking up a bucket makes no page.
void HashGridP2::Query(const CollisionEntryP2* item, Array<CollisionEntryP2*>* candidates)
{
    if (candidates == nullptr)
        return;
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {-1, -1, -1};
    if (!CellRange(item->mBounds, "Query", low, high))
        return;
    for (int64_t x = low[0]; x <= high[0]; ++x)
        for (int64_t y = low[1]; y <= high[1]; ++y)
            for (int64_t z = low[2]; z <= high[2]; ++z)
                if (const Bucket* bucket = FindBucket(
                        KeyOf(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z))))
                    Collect(*bucket, item, *candidates);
}

void HashGridP2::Remove(CollisionEntryP2* item)
{
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {-1, -1, -1};
    if (!CellRange(item->mGridBounds, "Remove", low, high))
        return;
    for (int64_t x = low[0]; x <= high[0]; ++x) {
        for (int64_t y = low[1]; y <= high[1]; ++y) {
            for (int64_t z = low[2]; z <= high[2]; ++z) {
                const uint32_t key =
                    KeyOf(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
                Bucket* found = FindBucket(key);
                if (found == nullptr)
                    continue;
                Bucket& bucket = *found;
                int32_t i = 0;
                // The last item fills the gap and i stays put, so the moved item is tested too; it
                // may be another copy of the same entry. The stored order can change.
                while (i < bucket.count) {
                    if (bucket.items[i] == item)
                        bucket.items[i] = bucket.items[--bucket.count];
                    else
                        ++i;
                }
                if (bucket.count == 0)
                    UnmarkOccupied(key);
            }
        }
    }
}

// Costs only as much as there are occupied buckets. The entries themselves are not touched.
void HashGridP2::Clear()
{
    for (const uint32_t key : mOccupied) {
        Bucket* bucket = FindBucket(key);
        bucket->count = 0;
        bucket->occupiedSlot = 0;
    }
    mOccupied.SetQuantity(0);
}

int32_t HashGridP2::GetBucketQuantity(uint32_t key) const
{
    // The range check comes first, as a larger key would index past the page table.
    const Bucket* bucket = key < mBucketCount ? FindBucket(key) : nullptr;
    return bucket != nullptr ? bucket->count : 0;
}

CollisionEntryP2* HashGridP2::GetBucketItem(uint32_t key, int32_t index) const
{
    const Bucket* bucket = key < mBucketCount ? FindBucket(key) : nullptr;
    if (bucket == nullptr || index < 0 || index >= bucket->count)
        return nullptr;
    return bucket->items[index];
}

bool HashGridP2::IsOccupied(uint32_t key) const
{
    const Bucket* bucket = key < mBucketCount ? FindBucket(key) : nullptr;
    return bucket != nullptr && bucket->occupiedSlot != 0;
}

} // namespace Ro3
