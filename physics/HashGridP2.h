#pragma once
// The broad phase: a uniform grid of cubic cells over all of space, hashed into a
// fixed number of buckets. Entries are filed under every cell of their box; a
// query collects the filed entries whose boxes overlap a box. The physics world
// keeps one for static entries, one for sleeping bodies and one it refills with
// the moving bodies in every collision pass.
//
// Buckets live in pages of 1024 made when an entry is first filed in one of
// them, and a bucket gets its room for entries when it is first used, so a grid
// of 2^18 buckets costs little until it is used and is quick to make. Cell
// coordinates are clamped into the int32 range and keys are formed in unsigned
// arithmetic, so far-out boxes give well-defined keys. A box with a bound that is not finite, or one that covers
// more cells than the grid has buckets, is not filed and collects nothing (one
// log line per grid): walking it would take longer than the step has.
#include "core/containers/Array.h"
#include "physics/CollisionEntryP2.h"

#include <cstdint>

namespace Ro3 {

class HashGridP2 {
public:
    // 2^bits buckets (bits taken into 0 .. 30); cells of cellSize metres.
    HashGridP2(int32_t bits, float cellSize);
    virtual ~HashGridP2();
    HashGridP2(const HashGridP2&) = delete;
    HashGridP2& operator=(const HashGridP2&) = delete;

    // Copies the entry's box into its grid bounds and files the entry under every
    // cell of it (x outermost, then y, then z); an entry whose cells share a
    // bucket is stored there once per cell. With a candidate list, each cell's
    // bucket is first collected into it (before the entry joins the bucket).
    void Insert(CollisionEntryP2* item, Array<CollisionEntryP2*>* candidates);
    // Collects the entries overlapping the entry's current box; changes nothing.
    // A null list does nothing.
    void Query(const CollisionEntryP2* item, Array<CollisionEntryP2*>* candidates);
    // Takes every copy of the entry out of the buckets of its grid bounds; a
    // bucket left empty leaves the occupied keys.
    void Remove(CollisionEntryP2* item);
    // Empties every occupied bucket (keeping its room) and the occupied keys.
    void Clear();

    uint32_t GetBucketCount() const { return mBucketCount; }
    uint32_t GetMask() const { return mMask; }
    // Shift of the x (0), y (1) or z (2) cell coordinate in a key.
    int32_t GetShift(int32_t axis) const { return mShift[axis < 0 ? 0 : (axis > 2 ? 2 : axis)]; }
    float GetInverseCellSize() const { return mInverseCellSize; }

    // floor(coordinate / cell size), clamped into the int32 range.
    int32_t CellOf(float coordinate) const;
    // (cx << shift x) + (cy << shift y) + (cz << shift z), modulo 2^32, masked.
    uint32_t KeyOf(int32_t cx, int32_t cy, int32_t cz) const;

    // Inspection: the entries stored under a key, copies included, in stored order.
    int32_t GetBucketQuantity(uint32_t key) const;
    CollisionEntryP2* GetBucketItem(uint32_t key, int32_t index) const;
    int32_t GetOccupiedQuantity() const { return mOccupied.GetQuantity(); }
    bool IsOccupied(uint32_t key) const;

    // Whether a box would be filed: all its bounds finite and no more cells than
    // the grid has buckets. Logs nothing.
    bool CanFile(const float box[6]) const;

private:
    struct Bucket {
        CollisionEntryP2** items;
        int32_t count;
        int32_t capacity;
        // Position in mOccupied plus one; 0 while the key is not occupied.
        int32_t occupiedSlot;
    };

    // The inclusive cell range of a box; false when the box must not be filed.
    // An inverted box gives an empty range and true.
    bool CellSpan(const float box[6], int64_t low[3], int64_t high[3]) const;
    // CellSpan, logging (once per grid) a box that must not be filed.
    bool CellRange(const float box[6], const char* operation, int64_t low[3], int64_t high[3]);
    void Collect(const Bucket& bucket, const CollisionEntryP2* item, Array<CollisionEntryP2*>& candidates) const;
    // The bucket of a key, its page made on first use.
    Bucket& MakeBucket(uint32_t key);
    // The bucket of a key, or null while its page was never made.
    Bucket* FindBucket(uint32_t key) const;
    void Append(uint32_t key, CollisionEntryP2* item);
    void MarkOccupied(uint32_t key);
    void UnmarkOccupied(uint32_t key);

    int32_t mShift[3];
    uint32_t mBucketCount;
    uint32_t mMask;
    float mInverseCellSize;
    Array<uint32_t> mOccupied;
    // Keys of the buckets given room, so that destruction touches no other bucket.
    Array<uint32_t> mFurnished;
    int32_t mPageBits;
    uint32_t mPageCount;
    Bucket** mPages;
    bool mLoggedUnfiled;
};

} // namespace Ro3
