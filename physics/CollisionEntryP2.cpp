/*
 * Manages the list of entries that an entry must not be paired with. The list belongs to the entry
 * and is deleted with it; the entries it points to are not.
 */
#include "physics/CollisionEntryP2.h"

namespace Ro3 {

CollisionEntryP2::CollisionEntryP2(int32_t kind) : mBounds{}, mGridBounds{}, mKind(kind), mExclusions(nullptr) {}

CollisionEntryP2::~CollisionEntryP2()
{
    delete mExclusions;
}

void CollisionEntryP2::AddExclusion(CollisionEntryP2* other)
{
    if (mExclusions == nullptr)
        mExclusions = new Array<CollisionEntryP2*>(0, 4);
    mExclusions->Append(other);
}

void CollisionEntryP2::RemoveExclusion(const CollisionEntryP2* other)
{
    if (mExclusions == nullptr)
        return;
    // Runs backwards so that a removal does not disturb the indices still to be visited.
    for (int32_t i = mExclusions->GetQuantity() - 1; i >= 0; --i)
        if ((*mExclusions)[i] == other)
            mExclusions->RemoveAt(i);
}

} // namespace Ro3
