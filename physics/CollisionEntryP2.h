#pragma once
// What the hash grids and the collision pass know of every entry they hold,
// rigid bodies and trigger entries alike: its kind, its current world box, the
// box a grid filed it under, and the entries it must never be paired with.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class RigidBodyP2;

class CollisionEntryP2 {
public:
    enum Kind : int32_t { KIND_BODY = 0, KIND_TRIGGER = 1 };

    explicit CollisionEntryP2(int32_t kind);
    virtual ~CollisionEntryP2();
    CollisionEntryP2(const CollisionEntryP2&) = delete;
    CollisionEntryP2& operator=(const CollisionEntryP2&) = delete;

    int32_t GetKind() const { return mKind; }
    // The entry as a rigid body, null for any other entry: the collision pass
    // asks this of every candidate, where a dynamic cast costs several times more.
    virtual RigidBodyP2* AsRigidBody() { return nullptr; }

    // Whether the other entry is in this entry's exclusion list (one direction only).
    bool Excludes(const CollisionEntryP2* other) const
    {
        if (mExclusions == nullptr)
            return false;
        for (const CollisionEntryP2* excluded : *mExclusions)
            if (excluded == other)
                return true;
        return false;
    }
    // Appends to the exclusion list, which is created on first use.
    void AddExclusion(CollisionEntryP2* other);
    // Takes every occurrence of the other entry out of the exclusion list.
    void RemoveExclusion(const CollisionEntryP2* other);
    // Null while nothing was excluded.
    const Array<CollisionEntryP2*>* GetExclusions() const { return mExclusions; }

    // World-space box: minimum x, y, z, then maximum x, y, z.
    float mBounds[6];
    // The box the grid filed the entry under, copied from mBounds on insertion.
    float mGridBounds[6];

protected:
    int32_t mKind;
    Array<CollisionEntryP2*>* mExclusions;
};

} // namespace Ro3
