/*
 * Works out a contact's offsets and effective mass, and separates overlapping bodies by moving
 * their positions directly. Both steps treat the terrain and a sleeping or static other body as
 * immovable.
 */
#include "physics/ContactP2.h"

#include "physics/RigidBodyP2.h"

namespace Ro3 {

namespace {
// The largest move of one contact in the positional pass.
constexpr float kLargestCorrection = 0.008f;
} // namespace

void ContactP2::Prepare()
{
    bodyOffset = point - body->mPosition;
    if (other != nullptr)
        otherOffset = point - other->mPosition;
    bodyTerm = body->GetInverseMassAt(bodyOffset, normal);
    float sum = bodyTerm;
    // An immovable body adds no inverse mass, which leaves the body's own term alone in the sum.
    if (other != nullptr && !other->mSleeping && !other->mStatic)
        sum += other->GetInverseMassAt(otherOffset, normal);
    effectiveMass = 1.0f / sum;
}

void ContactP2::ResolvePenetration()
{
    if (!valid)
        return;
    if (other == nullptr || other->mSleeping || other->mStatic) {
        // The body takes the whole depth up to the limit: 0.005 moves it 0.005, 0.02 only 0.008.
        body->mPosition += normal * (depth < kLargestCorrection ? depth : kLargestCorrection);
        body->UpdateBounds();
        return;
    }
    // Each body takes half the depth: at 0.01 both move 0.005, and from 0.016 on each stops at
    // 0.008.
    Vector3f correction = normal * depth * 0.5f;
    const float length = correction.Length();
    if (length > kLargestCorrection)
        correction *= kLargestCorrection / length;
    body->mPosition += correction;
    other->mPosition -= correction;
    body->UpdateBounds();
    other->UpdateBounds();
}

} // namespace Ro3
