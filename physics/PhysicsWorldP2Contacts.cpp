// The collision pass and the contact solver of PhysicsWorldP2: probe points of
// each body tested against the terrain and against nearby bodies' shapes, the
// contacts ordered by depth, and the contact passes of a step.
#include "physics/PhysicsWorldP2.h"

#include "physics/CollisionTriggerP2.h"
#include "physics/GeometricSchapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/TriggerHandlerP2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
// Probe points are placed four lanes at a time where SSE2 is there;
// RO3_PHYSICS_SCALAR builds the scalar form, which gives the same bits.
#if defined(__SSE2__) && !defined(RO3_PHYSICS_SCALAR)
#define RO3_PROBE_LANES 1
#include <emmintrin.h>
#else
#define RO3_PROBE_LANES 0
#endif

namespace Ro3 {

namespace {

float Smaller(float a, float b)
{
    return a < b ? a : b;
}

// Copies only what the shape or terrain answered, so the bodies and surface numbers from
// ContactTemplate stay and one contact can serve for many points. Normal and point stay in the
// space the test was made in.
void Keep(ContactP2& contact, const PointContactP2& result)
{
    contact.valid = result.hit;
    contact.normal = result.normal;
    contact.point = result.point;
    contact.depth = result.depth;
    contact.surfaceId = result.surfaceId;
}

ContactP2 ContactTemplate(RigidBodyP2* body, RigidBodyP2* other)
{
    ContactP2 contact;
    contact.body = body;
    contact.other = other;
    contact.valid = false;
    contact.normal = Vector3f(0, 0, 0);
    contact.point = Vector3f(0, 0, 0);
    contact.depth = -FLT_MAX;
    contact.surfaceId = 0;
    contact.bodyOffset = Vector3f(0, 0, 0);
    contact.otherOffset = Vector3f(0, 0, 0);
    if (other == nullptr) {
        contact.stickSpeed = body->mStickSpeed;
        contact.restitution = body->mRestitution;
        // Against terrain half the body's own friction counts, so 0.8 becomes 0.4; against a body
        // with 0.3 the smaller of the two, 0.3, is taken.
        contact.slidingFriction = 0.5f * body->mSlidingFriction;
    } else {
        contact.stickSpeed = Smaller(body->mStickSpeed, other->mStickSpeed);
        contact.restitution = Smaller(body->mRestitution, other->mRestitution);
        contact.slidingFriction = Smaller(body->mSlidingFriction, other->mSlidingFriction);
    }
    // SolveContacts reads these and the offsets, so PrepareContacts has to run before it.
    contact.effectiveMass = 0.0f;
    contact.bodyTerm = 0.0f;
    return contact;
}

// Serves as the scale of the rounding error in the miss tests: (-3, 2, 1) gives 3.
float MaxAbs(const Vector3f& v)
{
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

// Edge e takes elements 2e and 2e + 1 of the array, so callers limit e to half its length. Checked
// because the two values index mProbePoints.
bool EdgeInRange(const Array<int32_t>& edges, int32_t edge, int32_t pointCount)
{
    const int32_t first = edges[2 * edge];
    const int32_t second = edges[2 * edge + 1];
    return first >= 0 && first < pointCount && second >= 0 && second < pointCount;
}

} // namespace

// With immediate false the pass only gathers contacts; with true it gathers none and pushes bodies
// apart as it goes, so later tests see poses already moved.
void PhysicsWorldP2::Collide(bool immediate)
{
    Trace(StepTraceP2::PHASE_COLLIDE, -1, immediate ? 1 : 0);
    for (int32_t g = 0; g < 3; ++g) {
        Array<RigidBodyP2*>& group = mGroups[g];
        for (int32_t i = 0; i < group.GetQuantity(); ++i) {
            RigidBodyP2* body = group[i];
            if (body->mDisabled || body->mNoTerrain)
                continue;
            for (int32_t t = 0; t < mTerrains.GetQuantity(); ++t)
                CollideWithTerrain(body, *mTerrains[t], immediate);
        }
    }

    // Group 0 bodies enter the moving grid for later groups to meet but test
    // nothing against bodies themselves; only groups 1 and 2 meet sleeping and
    // static entries; group 3 takes no part.
    mDynamicGrid.Clear();
    for (int32_t g = 0; g < 3; ++g) {
        Array<RigidBodyP2*>& group = mGroups[g];
        for (int32_t i = 0; i < group.GetQuantity(); ++i) {
            RigidBodyP2* body = group[i];
            if (body->mDisabled)
                continue;
            // An empty sleeping grid (the usual case) has no candidate to give.
            if (g != 0 && mSleepingGrid.GetOccupiedQuantity() > 0) {
                // In the gathering pass each probe point and edge that hits a sleeping body gives
                // a contact of its own; against moving and static bodies only the pair's deepest
                // counts.
                mCandidates.SetQuantity(0);
                mSleepingGrid.Query(body, &mCandidates);
                CollideWithBodies(body, mCandidates, immediate, false);
            }
            // Checked after the sleeping bodies, so this flag keeps a body away from moving and
            // static entries only.
            if (body->mNoBodyCollisions)
                continue;
            mCandidates.SetQuantity(0);
            // The grid holds just the bodies already visited in this loop, so a pair of moving
            // bodies is tested from one side: the probes of the one visited later against the
            // shape of the earlier.
            mDynamicGrid.Insert(body, &mCandidates);
            if (g == 0)
                continue;
            CollideWithBodies(body, mCandidates, immediate, true);
            mCandidates.SetQuantity(0);
            mStaticGrid.Query(body, &mCandidates);
            CollideWithBodies(body, mCandidates, immediate, true);
        }
    }
}

void PhysicsWorldP2::CollideWithTerrain(RigidBodyP2* body, const HeightMapPolySoupP2& terrain, bool immediate)
{
    const GeometricSchapeP2* shape = body->mShape;
    if (shape == nullptr)
        return;
    const Array<Vector3f>& vertices = shape->GetProbeVertices();
    const int32_t pointCount = vertices.GetQuantity();
    mProbePoints.SetQuantity(pointCount);
    for (int32_t i = 0; i < pointCount; ++i)
        mProbePoints[i] = body->mOrientation * vertices[i] + body->mPosition;

    ContactP2 contact = ContactTemplate(body, nullptr);
    PointContactP2 result;
    for (int32_t i = 0; i < pointCount; ++i) {
        if (mStepTrace != nullptr)
            mStepTrace->OnTerrainSample(*body, -1, mProbePoints[i]);
        if (!terrain.GetPointInfo(mProbePoints[i], result))
            continue;
        // An immediate pass carries the deepest contact through all points and edges and resolves
        // it once at the end; otherwise each point the terrain answers for becomes a contact.
        if (immediate) {
            if (result.depth > contact.depth)
                Keep(contact, result);
        } else {
            Keep(contact, result);
            mContacts.Append(contact);
        }
    }

    const Array<int32_t>& edges = shape->GetProbeEdges();
    const int32_t edgeCount = edges.GetQuantity() / 2;
    for (int32_t e = 0; e < edgeCount; ++e) {
        if (!EdgeInRange(edges, e, pointCount))
            continue;
        // Each edge starts afresh, so it competes with no other; in an immediate pass the deepest
        // so far stays the one to beat.
        if (!immediate) {
            contact.valid = false;
            contact.depth = -FLT_MAX;
        }
        const Vector3f& p0 = mProbePoints[edges[2 * e]];
        const Vector3f& p1 = mProbePoints[edges[2 * e + 1]];
        // One sample, a third of the way from the first end: an edge from 0 to 3 m is tested near
        // 1 m. Swapping an edge's ends would move the sample.
        const Vector3f sample = p0 + (p1 - p0) * 0.333333f;
        if (mStepTrace != nullptr)
            mStepTrace->OnTerrainSample(*body, e, sample);
        if (terrain.GetPointInfo(sample, result) && result.hit && result.depth > contact.depth)
            Keep(contact, result);
        if (!immediate && contact.valid)
            mContacts.Append(contact);
    }
    if (immediate && contact.valid)
        contact.ResolvePenetration();
}

// Tests the probe points and edge samples of body against each candidate's shape, in that
// candidate's space and from this side alone. Whole pairs are ruled out first, then single edges
// and points, before GetPointInfo2 is asked.
void PhysicsWorldP2::CollideWithBodies(RigidBodyP2* body, const Array<CollisionEntryP2*>& candidates, bool immediate,
                                       bool deepestOnly)
{
    if (immediate)
        deepestOnly = true;
    const GeometricSchapeP2* shape = body->mShape;
    for (int32_t c = 0; c < candidates.GetQuantity(); ++c) {
        CollisionEntryP2* entry = candidates[c];
        if (entry->GetKind() == CollisionEntryP2::KIND_TRIGGER) {
            CollisionTriggerP2* trigger = dynamic_cast<CollisionTriggerP2*>(entry);
            // Being a candidate is enough: no shape is tested, and a body without a shape triggers
            // it too. Both kinds of pass come here, so a step that also runs the immediate pass
            // can call the handler twice for the same body.
            if (trigger != nullptr && trigger->GetHandler() != nullptr)
                trigger->GetHandler()->OnOverlap(body);
            continue;
        }
        if (entry->GetKind() != CollisionEntryP2::KIND_BODY)
            continue;
        RigidBodyP2* other = entry->AsRigidBody();
        if (other == nullptr || other == body || shape == nullptr || other->mShape == nullptr)
            continue;
        const GeometricSchapeP2& otherShape = *other->mShape;

        // The probe points in the other body's space. A pair whose probe mesh
        // cannot reach into the other shape's box has no contact to find.
        const Vector3f offset = other->mOrientationTranspose * (body->mPosition - other->mPosition);
        if (shape->ProbesMiss(offset, otherShape))
            continue;
        const Matrix3f toOther = other->mOrientationTranspose * body->mOrientation;
        const Array<Vector3f>& vertices = shape->GetProbeVertices();
        const int32_t pointCount = vertices.GetQuantity();
        mProbePoints.SetQuantity(pointCount);
        // The first vertex is read below to start the bounds, so an empty probe mesh has to stop
        // here.
        if (pointCount == 0)
            continue;
#if RO3_PROBE_LANES
        // toOther · v + offset by columns: each coordinate sums its three
        // products and then the offset in the order of the scalar expression.
        // The lane minimum and maximum keep the running bound unless the point
        // is below or above it, as the comparisons of the scalar form do.
        const __m128 column0 = _mm_setr_ps(toOther.m[0], toOther.m[3], toOther.m[6], 0.0f);
        // The matrix is stored by rows, so a column takes every third element; the fourth lane is
        // zero and is not read back into a point.
        const __m128 column1 = _mm_setr_ps(toOther.m[1], toOther.m[4], toOther.m[7], 0.0f);
        const __m128 column2 = _mm_setr_ps(toOther.m[2], toOther.m[5], toOther.m[8], 0.0f);
        const __m128 shift = _mm_setr_ps(offset.x, offset.y, offset.z, 0.0f);
        const auto place = [&](const Vector3f& v) {
            const __m128 sum = _mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(v.x)), _mm_mul_ps(column1, _mm_set1_ps(v.y)));
            return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(column2, _mm_set1_ps(v.z))), shift);
        };
        __m128 lowLanes = place(vertices[0]);
        __m128 highLanes = lowLanes;
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, lowLanes);
        float reach = MaxAbs(Vector3f(lanes[0], lanes[1], lanes[2]));
        for (int32_t i = 0; i < pointCount; ++i) {
            const __m128 placed = place(vertices[i]);
            _mm_store_ps(lanes, placed);
            const Vector3f point(lanes[0], lanes[1], lanes[2]);
            mProbePoints[i] = point;
            // The order of the operands matters: these instructions return the second one when
            // either is NaN or both are zero, which keeps the running bound as the scalar
            // comparison does.
            lowLanes = _mm_min_ps(placed, lowLanes);
            highLanes = _mm_max_ps(placed, highLanes);
            reach = std::max(reach, MaxAbs(point));
        }
        _mm_store_ps(lanes, lowLanes);
        const Vector3f low(lanes[0], lanes[1], lanes[2]);
        _mm_store_ps(lanes, highLanes);
        const Vector3f high(lanes[0], lanes[1], lanes[2]);
#else
        Vector3f low = toOther * vertices[0] + offset;
        Vector3f high = low;
        float reach = MaxAbs(low);
        for (int32_t i = 0; i < pointCount; ++i) {
            const Vector3f point = toOther * vertices[i] + offset;
            mProbePoints[i] = point;
            for (int axis = 0; axis < 3; ++axis) {
                if (point[axis] < low[axis])
                    low[axis] = point[axis];
                if (point[axis] > high[axis])
                    high[axis] = point[axis];
            }
            reach = std::max(reach, MaxAbs(point));
        }
#endif
        // Every probe point and edge sample lies in the points' box up to the
        // rounding that the edge test below allows for: a box clear of the
        // other shape holds no contact.
        const float sampleRoom =
            1.0e-3f + 1.0e-6f * static_cast<float>(shape->GetMostEdgeSamples() + 2) * reach;
        // With at most 8 samples on an edge and a reach of 10, the room is 0.001 + 0.000001 * 10 *
        // 10 = 0.0011.
        if (otherShape.BoxMisses(low, high, sampleRoom))
            continue;

        ContactP2 contact = ContactTemplate(body, other);
        PointContactP2 result;
        for (int32_t i = 0; i < pointCount; ++i) {
            if (otherShape.PointMisses(mProbePoints[i]))
                continue;
            if (!otherShape.GetPointInfo2(mProbePoints[i], result) || !result.hit)
                continue;
            if (!deepestOnly) {
                Keep(contact, result);
                // The result is in the other body's space: a direction only needs the rotation, a
                // point the rotation and the shift.
                contact.normal = other->mOrientation * contact.normal;
                contact.point = other->mOrientation * contact.point + other->mPosition;
                mContacts.Append(contact);
            } else if (result.depth > contact.depth) {
                Keep(contact, result);
            }
        }

        const Array<int32_t>& edges = shape->GetProbeEdges();
        const Array<int32_t>& sampleCounts = shape->GetEdgeSampleCounts();
        const Array<float>& sampleSteps = shape->GetEdgeSampleSteps();
        int32_t edgeCount = edges.GetQuantity() / 2;
        // Edges without a sample count are left out; sampleSteps is read with the same index and
        // has to be as long.
        if (sampleCounts.GetQuantity() < edgeCount)
            edgeCount = sampleCounts.GetQuantity();
        for (int32_t e = 0; e < edgeCount; ++e) {
            if (!deepestOnly) {
                contact.valid = false;
                contact.depth = -FLT_MAX;
            }
            const int32_t samples = sampleCounts[e];
            if (samples == 0 || !EdgeInRange(edges, e, pointCount))
                continue;
            const Vector3f& p0 = mProbePoints[edges[2 * e]];
            const Vector3f& p1 = mProbePoints[edges[2 * e + 1]];
            // The samples lie on the edge up to the rounding of their running
            // sum; an edge that stays clear of the other shape's box finds nothing.
            const float reach = std::max(MaxAbs(p0), MaxAbs(p1));
            // The margin grows with the sample count because each addition of the stride can
            // round: 8 samples at a reach of 2 give 0.00102.
            if (otherShape.SegmentMisses(p0, p1, 1.0e-3f + 1.0e-6f * static_cast<float>(samples + 2) * reach))
                continue;
            const Vector3f stride = (p1 - p0) * sampleSteps[e];
            // Begins one stride in, as the end itself was tested as a point: a step of 0.25 with 3
            // samples tests a quarter, half and three quarters of the edge.
            Vector3f sample = p0 + stride;
            for (int32_t k = 0; k < samples; ++k) {
                if (!otherShape.PointMisses(sample) && otherShape.GetPointInfo2(sample, result) && result.hit &&
                    result.depth > contact.depth)
                    Keep(contact, result);
                sample += stride;
            }
            if (!deepestOnly && contact.valid) {
                contact.normal = other->mOrientation * contact.normal;
                contact.point = other->mOrientation * contact.point + other->mPosition;
                mContacts.Append(contact);
            }
        }

        if (!contact.valid)
            continue;
        if (immediate) {
            contact.normal = other->mOrientation * contact.normal;
            // Acts before the next candidate is looked at; offset and toOther are worked out anew
            // for each one, so it is tested at the pose this push leaves.
            contact.ResolvePenetration();
        } else if (deepestOnly) {
            contact.normal = other->mOrientation * contact.normal;
            contact.point = other->mOrientation * contact.point + other->mPosition;
            mContacts.Append(contact);
        }
    }
}

void PhysicsWorldP2::SortContacts()
{
    Trace(StepTraceP2::PHASE_SORT_CONTACTS);
    // A merge sort from runs of one upwards: the deeper contact first, and of
    // equal depths the one found first, without allocating once the scratch
    // list has grown to the largest step.
    const int32_t count = mContacts.GetQuantity();
    if (count < 2)
        return;
    mSortScratch.SetQuantity(count);
    ContactP2* source = mContacts.GetElements();
    ContactP2* target = mSortScratch.GetElements();
    // Each round merges neighbouring runs and doubles their length: 5 contacts take widths 1, 2
    // and 4. The two buffers trade places after each round, so after these three the result is in
    // the scratch list and is copied back below.
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t low = 0; low < count; low += 2 * width) {
            const int32_t middle = low + width < count ? low + width : count;
            const int32_t high = low + 2 * width < count ? low + 2 * width : count;
            int32_t left = low;
            int32_t right = middle;
            for (int32_t out = low; out < high; ++out) {
                // The right one goes first only when strictly deeper, which keeps ties in order.
                // Depths 0.1, 0.3, 0.3 first become 0.3, 0.1, 0.3 and then 0.3, 0.3, 0.1, with the
                // earlier 0.3 in front.
                if (left < middle && (right >= high || !(source[right].depth > source[left].depth)))
                    target[out] = source[left++];
                else
                    target[out] = source[right++];
            }
        }
        ContactP2* swap = source;
        source = target;
        target = swap;
    }
    if (source != mContacts.GetElements())
        for (int32_t i = 0; i < count; ++i)
            mContacts[i] = source[i];
}

void PhysicsWorldP2::PrepareContacts()
{
    Trace(StepTraceP2::PHASE_PREPARE_CONTACTS);
    for (int32_t i = 0; i < mContacts.GetQuantity(); ++i)
        mContacts[i].Prepare();
}

void PhysicsWorldP2::SolveContacts(int32_t mode)
{
    Trace(StepTraceP2::PHASE_SOLVE_CONTACTS, -1, mode);
    // Impulses act at once, so each contact sees the momenta left by those before it; with the
    // sorted list the deepest come first.
    for (int32_t i = 0; i < mContacts.GetQuantity(); ++i) {
        ContactP2& contact = mContacts[i];
        RigidBodyP2* body = contact.body;
        RigidBodyP2* other = contact.other;

        // Velocity of the body's contact point relative to the other's; terrain counts as standing
        // still. A negative speed along the normal is an approach.
        Vector3f velocity = body->GetPointVelocity(contact.bodyOffset);
        if (other != nullptr)
            velocity -= other->GetPointVelocity(contact.otherOffset);
        const float restitution = mode == 0 ? contact.restitution : 0.0f;
        const float normalSpeed = contact.normal.Dot(velocity);
        // The change that turns the approach around: at -2 m/s with restitution 0.5 it is 1 + 2 =
        // 3, leaving +1; in mode 1 it is 2, leaving 0.
        const float change = -restitution * normalSpeed - normalSpeed;
        // Separating or resting: no impulse and no friction.
        if (!(change > 0.0f))
            continue;
        // A weaker touch leaves a sleeper asleep, and it takes no impulse. A change above 0.3
        // wakes it, and its inverse mass then has to join the effective mass: a bodyTerm of 0.01
        // and 0.03 from the other give 1 / 0.04 = 25.
        if (change > 0.3f && other != nullptr && other->mSleeping && !other->mStatic) {
            WakeUp(other);
            contact.effectiveMass =
                1.0f / (other->GetInverseMassAt(contact.otherOffset, contact.normal) + contact.bodyTerm);
        }
        const Vector3f impulse = contact.normal * (contact.effectiveMass * change);
        RaisePassMaximum(std::fabs(change));
        body->DeliverContactImpulse(other, contact.surfaceId, impulse, contact.bodyOffset);
        body->NotifyContact(other, contact.bodyOffset, impulse, contact.surfaceId);
        // Read after the wake-up above, so a body woken just now takes its share. A sleeping or
        // static one gets no impulse but is still notified.
        const bool otherDynamic = other != nullptr && !other->mSleeping && !other->mStatic;
        if (otherDynamic)
            other->ApplyImpulse(-impulse, contact.otherOffset);
        if (other != nullptr)
            other->NotifyContact(body, contact.otherOffset, -impulse, contact.surfaceId);

        if (!(contact.slidingFriction != 0.0f || (mode == 1 && contact.stickSpeed != 0.0f)))
            continue;
        // Measured again, because the normal impulse may have changed the sliding speed through
        // the bodies' spin.
        velocity = body->GetPointVelocity(contact.bodyOffset);
        if (other != nullptr)
            velocity -= other->GetPointVelocity(contact.otherOffset);
        Vector3f tangent = velocity - contact.normal * contact.normal.Dot(velocity);
        const float slidingSpeed = tangent.Normalize();
        if (slidingSpeed == 0.0f)
            continue;
        float target = 0.0f;
        // Sticking is all or nothing: with a stickSpeed of 0.1, sliding at 0.05 is stopped and at
        // 0.2 left alone.
        if (mode == 1) {
            if (slidingSpeed > contact.stickSpeed)
                continue;
        } else {
            // A fraction of the speed goes, whatever the size of the normal impulse: friction 0.4
            // at 2 m/s aims for 1.2, a change of -0.8.
            target = (1.0f - contact.slidingFriction) * slidingSpeed;
        }
        const float tangentChange = target - slidingSpeed;
        // The prepared effectiveMass holds along the normal, so the mass along the tangent is
        // worked out here.
        float inverseMass = body->GetInverseMassAt(contact.bodyOffset, tangent);
        if (other != nullptr && !other->mSleeping)
            inverseMass += other->GetInverseMassAt(contact.otherOffset, tangent);
        const Vector3f frictionImpulse = tangent * (tangentChange / inverseMass);
        RaisePassMaximum(std::fabs(tangentChange));
        body->ApplyImpulse(frictionImpulse, contact.bodyOffset);
        if (otherDynamic)
            other->ApplyImpulse(-frictionImpulse, contact.otherOffset);
    }
}

} // namespace Ro3
