/*
 * Ties two rigid bodies together at four point pairs: the tips of three joint axes and the anchor
 * itself. RefreshFor computes the pairs' offsets, separations and velocity matrices once per world
 * step; Solve then applies impulses to pairs whose predicted separation exceeds their limit, and
 * ApplyForces adds springs at the axis tips. In rigid mode Solve instead writes body B's pose and
 * momenta from body A's. Mass matrices are made on first use and a rigid joint's refresh is
 * postponed, so both have pending state that has to travel with the cache. The lane and scalar
 * branches do the same arithmetic in the same order and have to be changed together.
 */
#include "physics/JointP2.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"

#include <cmath>
#include <cstring>
// Four lanes at a time where SSE2 is there; RO3_PHYSICS_SCALAR builds the
// scalar forms, which give the same bits.
#if defined(__SSE2__) && !defined(RO3_PHYSICS_SCALAR)
#define RO3_JOINT_LANES 1
#include <emmintrin.h>
#else
#define RO3_JOINT_LANES 0
#endif

namespace Ro3 {

namespace {

// The cross-product matrix: Skew(r) · v = r × v.
Matrix3f Skew(const Vector3f& r)
{
    // Given row by row. For r = (1, 0, 0) and v = (0, 1, 0) the product is (0, 0, 1).
    return Matrix3f(0.0f, -r.z, r.y, r.z, 0.0f, -r.x, -r.y, r.x, 0.0f);
}

#if !RO3_JOINT_LANES
// −Skew(r), element for element the negation of Skew(r) (the zeros become −0).
Matrix3f NegatedSkew(const Vector3f& r)
{
    // The negative zeros match those the lane branch loads; a plain 0 could flip the sign of a
    // zero result and break the bitwise match between the two builds.
    return Matrix3f(-0.0f, r.z, -r.y, -r.z, -0.0f, r.x, r.y, -r.x, -0.0f);
}
#endif

// Bitwise equality: a cached result stands only for exactly the inputs it was
// made from (0 and -0, or two NaNs, are not the same input).
template <class T> bool SameBits(const T& a, const T& b)
{
    // Compares raw bytes, so T has to consist of plain values without padding.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

float RaisedLimit(float limit)
{
    // A limit of 0 becomes MINIMUM_LIMIT, so a pair is not asked to close completely.
    return limit < JointP2::MINIMUM_LIMIT ? JointP2::MINIMUM_LIMIT : limit;
}

// The axis tips lie 5 mm apart at most before a spring pulls them together.
constexpr float kSpringSlack = 0.005f;
// The square of kSpringSlack, 0.005 · 0.005, to compare without a square root; the two have to
// change together.
constexpr float kSpringSlackSquared = 0.000025f;
// Corrections are limited to this velocity change per pass.
constexpr float kLargestJointCorrection = 25.0f;

} // namespace

// A cached step of -1 makes the first RefreshFor refresh for a step count of 0 or more. The bodies
// are null, and Solve and ApplyForces return at once while either is missing.
JointP2::JointP2()
    : mBodyA(nullptr), mBodyB(nullptr), mAnchorA(0, 0, 0), mAnchorB(0, 0, 0), mRigid(false), mMoveBodyA(true),
      mAxisForces{0.0f, 0.0f, 0.0f}, mDamping(0.0f), mCachedStep(-1)
{
    mFrameA.MakeIdentity();
    mFrameB.MakeIdentity();
    Initialize(MINIMUM_LIMIT, MINIMUM_LIMIT, MINIMUM_LIMIT);
}

// Takes anchors and frames from the description, and starts with body A free to move and the joint
// not rigid.
JointP2::JointP2(const JointDescP2& description)
    : mBodyA(description.bodyA), mBodyB(description.bodyB), mAnchorA(description.anchorA),
      mAnchorB(description.anchorB), mFrameA(description.frameA), mFrameB(description.frameB), mRigid(false),
      mMoveBodyA(true),
      mAxisForces{description.axisForces[0], description.axisForces[1], description.axisForces[2]}, mDamping(0.0f),
      mCachedStep(-1)
{
    Initialize(description.limits[0], description.limits[1], description.limits[2]);
}

// With identity frames the axis tips lie one unit along each body's own axes from its origin,
// where both anchors are.
JointP2::JointP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, float limitX, float limitY, float limitZ, float axisForceX,
                 float axisForceY, float axisForceZ, bool moveBodyA)
    : mBodyA(bodyA), mBodyB(bodyB), mAnchorA(0, 0, 0), mAnchorB(0, 0, 0), mRigid(false), mMoveBodyA(moveBodyA),
      mAxisForces{axisForceX, axisForceY, axisForceZ}, mDamping(0.0f), mCachedStep(-1)
{
    mFrameA.MakeIdentity();
    mFrameB.MakeIdentity();
    Initialize(limitX, limitY, limitZ);
}

// Shared by the constructors: raises the limits, derives their squares and clears what a refresh
// has not filled yet. It does not touch anchors, frames or bodies.
void JointP2::Initialize(float limitX, float limitY, float limitZ)
{
    // Forces SolveRigid to compute a pose the first time instead of comparing with unset inputs.
    mRigidPose.valid = false;
    mRefreshDeferred = false;
    // Plain floats and flags: all zero until a rigid refresh takes them.
    std::memset(static_cast<void*>(&mDeferredInputs), 0, sizeof(mDeferredInputs));
    // Zero, as the matrices they copy start out.
    std::memset(mVelocityColumns, 0, sizeof(mVelocityColumns));
    std::memset(mMassColumns, 0, sizeof(mMassColumns));
    for (uint8_t& pending : mMassPending)
        pending = 0;
    mLimits[0] = RaisedLimit(limitX);
    mLimits[1] = RaisedLimit(limitY);
    mLimits[2] = RaisedLimit(limitZ);
    // The fourth pair is the anchor itself. It has no limit parameter and is held at the tightest
    // limit.
    mLimits[3] = MINIMUM_LIMIT;
    for (int i = 0; i < 4; ++i) {
        mSquaredLimits[i] = mLimits[i] * mLimits[i];
        mLocalPointsA[i] = mLocalPointsB[i] = mOffsetsA[i] = mOffsetsB[i] = mSeparations[i] = Vector3f(0, 0, 0);
    }
}

// A can also be held by mMoveBodyA, a switch B does not have. A sleeping body counts as fixed, so
// the answer changes when it is woken and has to be asked for again afterwards.
bool JointP2::IsAMovable() const
{
    return mBodyA != nullptr && !mBodyA->mStatic && !mBodyA->mSleeping && mMoveBodyA;
}

bool JointP2::IsBMovable() const
{
    return mBodyB != nullptr && !mBodyB->mStatic && !mBodyB->mSleeping;
}

// A missing body counts as resting. mMoveBodyA plays no part: a body A that is awake keeps the
// joint active even if the joint may not move it.
bool JointP2::CanDeactivate() const
{
    const bool aResting = mBodyA == nullptr || mBodyA->mSleeping || mBodyA->mStatic;
    const bool bResting = mBodyB == nullptr || mBodyB->mSleeping || mBodyB->mStatic;
    return aResting && bResting;
}

// Refreshes at once, whatever the step count, and also makes the mass matrices that are otherwise
// left until needed. Both bodies have to be set, as their state is read without a test. The cached
// step is not changed, so the next new step refreshes again.
void JointP2::UpdateWorldPoints()
{
    RefreshWorldPoints();
    for (int32_t i = 0; i < 4; ++i)
        MakeMassMatrices(i);
}

// Copies what a refresh produces along with the anchors and frames it reads. The rigid pose is
// left out because SolveRigid checks it against its inputs on each use. RestoreStepCache has to
// list the same members.
void JointP2::SaveStepCache(StepCache& cache) const
{
    cache.cachedStep = mCachedStep;
    cache.anchorA = mAnchorA;
    cache.anchorB = mAnchorB;
    cache.frameA = mFrameA;
    cache.frameB = mFrameB;
    std::memcpy(cache.localPointsA, mLocalPointsA, sizeof(mLocalPointsA));
    std::memcpy(cache.localPointsB, mLocalPointsB, sizeof(mLocalPointsB));
    std::memcpy(cache.offsetsA, mOffsetsA, sizeof(mOffsetsA));
    std::memcpy(cache.offsetsB, mOffsetsB, sizeof(mOffsetsB));
    std::memcpy(cache.separations, mSeparations, sizeof(mSeparations));
    std::memcpy(cache.velocityMatricesA, mVelocityMatricesA, sizeof(mVelocityMatricesA));
    std::memcpy(cache.velocityMatricesB, mVelocityMatricesB, sizeof(mVelocityMatricesB));
    std::memcpy(cache.massMatricesA, mMassMatricesA, sizeof(mMassMatricesA));
    std::memcpy(cache.massMatricesB, mMassMatricesB, sizeof(mMassMatricesB));
    std::memcpy(cache.squaredLimits, mSquaredLimits, sizeof(mSquaredLimits));
    // The pending bits belong with the offsets and velocity matrices saved above: a mass matrix
    // still to be made after a restore is computed from those.
    std::memcpy(cache.massPending, mMassPending, sizeof(mMassPending));
    std::memcpy(cache.velocityColumns, mVelocityColumns, sizeof(mVelocityColumns));
    std::memcpy(cache.massColumns, mMassColumns, sizeof(mMassColumns));
    cache.refreshDeferred = mRefreshDeferred;
    cache.deferred = mDeferredInputs;
}

void JointP2::RestoreStepCache(const StepCache& cache)
{
    // With the step restored, RefreshFor keeps the restored data when the world reports that same
    // step, instead of computing it again from the bodies.
    mCachedStep = cache.cachedStep;
    mAnchorA = cache.anchorA;
    mAnchorB = cache.anchorB;
    mFrameA = cache.frameA;
    mFrameB = cache.frameB;
    std::memcpy(mLocalPointsA, cache.localPointsA, sizeof(mLocalPointsA));
    std::memcpy(mLocalPointsB, cache.localPointsB, sizeof(mLocalPointsB));
    std::memcpy(mOffsetsA, cache.offsetsA, sizeof(mOffsetsA));
    std::memcpy(mOffsetsB, cache.offsetsB, sizeof(mOffsetsB));
    std::memcpy(mSeparations, cache.separations, sizeof(mSeparations));
    std::memcpy(mVelocityMatricesA, cache.velocityMatricesA, sizeof(mVelocityMatricesA));
    std::memcpy(mVelocityMatricesB, cache.velocityMatricesB, sizeof(mVelocityMatricesB));
    std::memcpy(mMassMatricesA, cache.massMatricesA, sizeof(mMassMatricesA));
    std::memcpy(mMassMatricesB, cache.massMatricesB, sizeof(mMassMatricesB));
    std::memcpy(mSquaredLimits, cache.squaredLimits, sizeof(mSquaredLimits));
    std::memcpy(mMassPending, cache.massPending, sizeof(mMassPending));
    std::memcpy(mVelocityColumns, cache.velocityColumns, sizeof(mVelocityColumns));
    std::memcpy(mMassColumns, cache.massColumns, sizeof(mMassColumns));
    // Snapshot and flag are restored together, or a postponed refresh would run from the wrong
    // step's inputs.
    mRefreshDeferred = cache.refreshDeferred;
    mDeferredInputs = cache.deferred;
}

// Copies every value the refresh reads, so that running it later gives the result it would have
// given now, even if the bodies have moved since. Both bodies have to be set.
void JointP2::TakeRefreshInputs(RefreshInputs& inputs) const
{
    inputs.anchorA = mAnchorA;
    inputs.anchorB = mAnchorB;
    inputs.frameA = mFrameA;
    inputs.frameB = mFrameB;
    for (int i = 0; i < 4; ++i)
        inputs.limits[i] = mLimits[i];
    for (int i = 0; i < 3; ++i)
        inputs.axisForces[i] = mAxisForces[i];
    inputs.moveBodyA = mMoveBodyA;
    // B has no such entry: its mass matrix is marked as pending for every active pair, and
    // IsBMovable decides at the time of use whether it counts.
    inputs.staticA = mBodyA->mStatic;
    inputs.orientationA = mBodyA->mOrientation;
    inputs.orientationB = mBodyB->mOrientation;
    inputs.inverseInertiaA = mBodyA->mWorldInverseInertia;
    inputs.inverseInertiaB = mBodyB->mWorldInverseInertia;
    inputs.positionA = mBodyA->mPosition;
    inputs.positionB = mBodyB->mPosition;
}

void JointP2::RefreshWorldPoints()
{
    RefreshInputs inputs;
    TakeRefreshInputs(inputs);
    RefreshWorldPoints(inputs);
}

// Carries out a refresh that RefreshFor postponed, from the inputs taken at that time. Does
// nothing when none is waiting.
void JointP2::MakeDeferredWorldPoints()
{
    if (!mRefreshDeferred)
        return;
    mRefreshDeferred = false;
    RefreshWorldPoints(mDeferredInputs);
}

// Computes all four pairs from the snapshot alone, never from the bodies, so that immediate and
// postponed refreshes share one path.
void JointP2::RefreshWorldPoints(const RefreshInputs& inputs)
{
    // An immediate refresh replaces a postponed one; left set, the flag would let older inputs
    // overwrite these results later.
    mRefreshDeferred = false;
    for (int k = 0; k < 3; ++k) {
        // The tip of axis k in body space: an anchor of (1, 0, 0) with an identity frame gives
        // tips at (2, 0, 0), (1, 1, 0) and (1, 0, 1).
        mLocalPointsA[k] = inputs.anchorA + inputs.frameA.GetColumn(k);
        mLocalPointsB[k] = inputs.anchorB + inputs.frameB.GetColumn(k);
    }
    mLocalPointsA[3] = inputs.anchorA;
    mLocalPointsB[3] = inputs.anchorB;
    const bool massA = !inputs.staticA && inputs.moveBodyA;
    for (int i = 0; i < 4; ++i) {
        mSquaredLimits[i] = inputs.limits[i] * inputs.limits[i];
        mMassPending[i] = 0;
        // An axis tip whose limit is off is still needed when its spring is on. The anchor pair
        // has no spring, hence the test on i before axisForces is read.
        const bool switchedOn = inputs.limits[i] != LIMIT_OFF || (i < 3 && inputs.axisForces[i] != 0.0f);
        // A pair that is off keeps its old offsets and matrices. Its pending bits were cleared
        // above, so no mass matrix is made from them.
        if (!switchedOn)
            continue;
        mOffsetsA[i] = inputs.orientationA * mLocalPointsA[i];
        mOffsetsB[i] = inputs.orientationB * mLocalPointsB[i];
        MakeVelocityMatrix(0, i, mOffsetsA[i], inputs.inverseInertiaA, mVelocityMatricesA[i]);
        MakeVelocityMatrix(1, i, mOffsetsB[i], inputs.inverseInertiaB, mVelocityMatricesB[i]);
        // Most pairs of a step stay within their limits and never need their
        // mass matrices; those are made from these same offsets on first use.
        mMassPending[i] = massA ? (MASS_PENDING_A | MASS_PENDING_B) : MASS_PENDING_B;
        // Points from A's point to B's. The same sign runs through the solver: a positive impulse
        // acts on B and its negative on A.
        mSeparations[i] = (inputs.positionB + mOffsetsB[i]) - (inputs.positionA + mOffsetsA[i]);
    }
}

// Builds V = -Skew(r) · I⁻¹, so that V · L is the velocity ω × r which the body's spin gives the
// point at offset r. The result is kept twice, as a matrix and as columns of four floats for the
// lane code; both have to hold the same values.
void JointP2::MakeVelocityMatrix(int32_t side, int32_t pair, const Vector3f& offset,
                                 const Matrix3f& worldInverseInertia, Matrix3f& velocity)
{
    float (*columns)[4] = mVelocityColumns[side][pair];
#if RO3_JOINT_LANES
    // −Skew(offset) · I⁻¹ column by column: each element sums its three terms
    // in the order of the scalar matrix product.
    const __m128 s0 = _mm_setr_ps(-0.0f, -offset.z, offset.y, 0.0f);
    // s0, s1 and s2 are the columns of -Skew(offset), with the same negative zeros as NegatedSkew.
    const __m128 s1 = _mm_setr_ps(offset.z, -0.0f, -offset.x, 0.0f);
    const __m128 s2 = _mm_setr_ps(-offset.y, offset.x, -0.0f, 0.0f);
    for (int c = 0; c < 3; ++c) {
        __m128 column = _mm_mul_ps(s0, _mm_set1_ps(worldInverseInertia(0, c)));
        column = _mm_add_ps(column, _mm_mul_ps(s1, _mm_set1_ps(worldInverseInertia(1, c))));
        column = _mm_add_ps(column, _mm_mul_ps(s2, _mm_set1_ps(worldInverseInertia(2, c))));
        // An aligned store, so mVelocityColumns has to lie on a 16-byte boundary; the same goes
        // for mMassColumns.
        _mm_store_ps(columns[c], column);
        for (int r = 0; r < 3; ++r)
            velocity(r, c) = columns[c][r];
    }
#else
    velocity = NegatedSkew(offset) * worldInverseInertia;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            columns[c][r] = velocity(r, c);
        columns[c][3] = 0.0f;
    }
#endif
}

// Makes what the last refresh left pending for this pair, at most once per refresh, and returns at
// once when nothing is. It has to run before the pair's mass matrices or columns are read.
void JointP2::MakeMassMatrices(int32_t pair)
{
    const uint8_t pending = mMassPending[pair];
    if (pending == 0)
        return;
    mMassPending[pair] = 0;
    if (pending & MASS_PENDING_B)
        MakeMassMatrix(1, pair, mOffsetsB[pair], mMassMatricesB[pair]);
    if (pending & MASS_PENDING_A)
        MakeMassMatrix(0, pair, mOffsetsA[pair], mMassMatricesA[pair]);
}

// Multiplies V by Skew(r), giving M with h · (M h) = (r × h) · I⁻¹ (r × h), the share of the
// inverse mass along h that comes from turning. For r = (2, 0, 0), h = (0, 1, 0) and an identity
// I⁻¹, r × h is (0, 0, 2) and the share is 4.
void JointP2::MakeMassMatrix(int32_t side, int32_t pair, const Vector3f& offset, Matrix3f& mass)
{
    const Matrix3f skew = Skew(offset);
    float (*massColumns)[4] = mMassColumns[side][pair];
#if RO3_JOINT_LANES
    // V · Skew column by column: each product element sums its three terms in
    // the order of the scalar matrix product.
    const float (*columns)[4] = mVelocityColumns[side][pair];
    // Reads the columns written by MakeVelocityMatrix, so the pair has to have been refreshed
    // first.
    const __m128 v0 = _mm_load_ps(columns[0]);
    const __m128 v1 = _mm_load_ps(columns[1]);
    const __m128 v2 = _mm_load_ps(columns[2]);
    for (int c = 0; c < 3; ++c) {
        __m128 column = _mm_mul_ps(v0, _mm_set1_ps(skew(0, c)));
        column = _mm_add_ps(column, _mm_mul_ps(v1, _mm_set1_ps(skew(1, c))));
        column = _mm_add_ps(column, _mm_mul_ps(v2, _mm_set1_ps(skew(2, c))));
        _mm_store_ps(massColumns[c], column);
        for (int r = 0; r < 3; ++r)
            mass(r, c) = massColumns[c][r];
    }
#else
    mass = (side == 0 ? mVelocityMatricesA[pair] : mVelocityMatricesB[pair]) * skew;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            massColumns[c][r] = mass(r, c);
        massColumns[c][3] = 0.0f;
    }
#endif
}

// Refreshes on the first call of a step and keeps offsets and separations for the rest of it, so
// that repeated passes differ only in the momenta they read.
void JointP2::RefreshFor(const PhysicsWorldP2& world)
{
    const int64_t count = world.GetStepCount();
    if (mCachedStep != count) {
        mCachedStep = count;
        if (mRigid) {
            // SolveRigid needs none of the pair data, so a rigid joint only records the inputs. A
            // snapshot from an earlier step that was not used is overwritten.
            TakeRefreshInputs(mDeferredInputs);
            mRefreshDeferred = true;
            return;
        }
        RefreshWorldPoints();
        return;
    }
    // Reached later in the same step: a joint that is no longer rigid gets its pair data here,
    // from the inputs recorded when the step was first seen.
    if (!mRigid)
        MakeDeferredWorldPoints();
}

#if RO3_JOINT_LANES
namespace {

__m128 Load3(const Vector3f& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

Vector3f Store3(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}

// (x + y) + z of the first three lanes, the order of a scalar sum.
float SumOfThree(__m128 v)
{
    // Adds y to x in the lowest lane, then z, which movehl brings down there: (1, 2, 3, 9) gives
    // 6, and the fourth lane is ignored. Float addition depends on order, so regrouping could
    // change the last bit.
    const __m128 xy = _mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(v, v)));
}

// (x·x + y·y) + z·z, the order of Vector3f::SquaredLength.
float SquaredLength3(__m128 v)
{
    return SumOfThree(_mm_mul_ps(v, v));
}

// a × b with the products and differences of Vector3f::Cross.
__m128 Cross3(__m128 a, __m128 b)
{
    // The shuffles turn the lanes so that the first one computes a.y · b.z - a.z · b.y and the
    // others follow in cycle.
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

// h · (M h) + 1 / m of each side given its mass matrix by columns (none: a
// side that does not move adds 0): the products lane by lane, summed in the
// order of the scalar dot product.
float InverseMassLanes(__m128 h, const float (*columnsA)[4], float inverseMassA, const float (*columnsB)[4],
                       float inverseMassB)
{
    const __m128 x = _mm_shuffle_ps(h, h, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 2, 2, 2));
    // Computes M h as the sum of the columns scaled by h's components, then dots it with h.
    const auto term = [&](const float (*columns)[4], float inverseMass) {
        __m128 turned = _mm_mul_ps(_mm_load_ps(columns[0]), x);
        turned = _mm_add_ps(turned, _mm_mul_ps(_mm_load_ps(columns[1]), y));
        turned = _mm_add_ps(turned, _mm_mul_ps(_mm_load_ps(columns[2]), z));
        return SumOfThree(_mm_mul_ps(h, turned)) + inverseMass;
    };
    const float termA = columnsA != nullptr ? term(columnsA, inverseMassA) : 0.0f;
    const float termB = columnsB != nullptr ? term(columnsB, inverseMassB) : 0.0f;
    return termA + termB;
}

// RigidBodyP2::ApplyImpulse: P += impulse; L += offset × impulse.
void ApplyImpulseLanes(RigidBodyP2& body, __m128 impulse, __m128 offset)
{
    body.mLinearMomentum = Store3(_mm_add_ps(Load3(body.mLinearMomentum), impulse));
    body.mAngularMomentum = Store3(_mm_add_ps(Load3(body.mAngularMomentum), Cross3(offset, impulse)));
}

// P / m + V · L, lane by lane in the order of the scalar expression: a matrix
// row's products summed left to right is its columns scaled and summed in
// column order.
__m128 BodyVelocity(const RigidBodyP2& body, const float (*columns)[4])
{
    const Vector3f& spin = body.mAngularMomentum;
    __m128 turning = _mm_mul_ps(_mm_load_ps(columns[0]), _mm_set1_ps(spin.x));
    turning = _mm_add_ps(turning, _mm_mul_ps(_mm_load_ps(columns[1]), _mm_set1_ps(spin.y)));
    turning = _mm_add_ps(turning, _mm_mul_ps(_mm_load_ps(columns[2]), _mm_set1_ps(spin.z)));
    return _mm_add_ps(_mm_mul_ps(Load3(body.mLinearMomentum), _mm_set1_ps(body.mInverseMass)), turning);
}

// A body's momenta as BodyVelocity reads them: P / m, and L spread over the
// lanes. They stay while no impulse reaches the body.
struct MomentumLanes {
    explicit MomentumLanes(const RigidBodyP2& body)
        : linear(_mm_mul_ps(Load3(body.mLinearMomentum), _mm_set1_ps(body.mInverseMass))),
          spinX(_mm_set1_ps(body.mAngularMomentum.x)), spinY(_mm_set1_ps(body.mAngularMomentum.y)),
          spinZ(_mm_set1_ps(body.mAngularMomentum.z))
    {
    }
    // BodyVelocity, its operations in the same order.
    __m128 Velocity(const float (*columns)[4]) const
    {
        __m128 turning = _mm_mul_ps(_mm_load_ps(columns[0]), spinX);
        turning = _mm_add_ps(turning, _mm_mul_ps(_mm_load_ps(columns[1]), spinY));
        turning = _mm_add_ps(turning, _mm_mul_ps(_mm_load_ps(columns[2]), spinZ));
        return _mm_add_ps(linear, turning);
    }
    __m128 linear;
    __m128 spinX;
    __m128 spinY;
    __m128 spinZ;
};

} // namespace
#endif

// The velocity of B's point minus that of A's, each from linear momentum over mass plus V · L. It
// reads the momenta as they are now, so it includes impulses already applied in this pass.
Vector3f JointP2::PairVelocity(int32_t pair) const
{
#if RO3_JOINT_LANES
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_sub_ps(BodyVelocity(*mBodyB, mVelocityColumns[1][pair]),
                                   BodyVelocity(*mBodyA, mVelocityColumns[0][pair])));
    return Vector3f(lanes[0], lanes[1], lanes[2]);
#else
    const Vector3f velocityB =
        mBodyB->mLinearMomentum * mBodyB->mInverseMass + mVelocityMatricesB[pair] * mBodyB->mAngularMomentum;
    const Vector3f velocityA =
        mBodyA->mLinearMomentum * mBodyA->mInverseMass + mVelocityMatricesA[pair] * mBodyA->mAngularMomentum;
    return velocityB - velocityA;
#endif
}

// Returns the change in relative velocity along the unit vector h per unit of impulse. The callers
// first make sure that at least one side is movable: with both fixed the sum is 0, and they divide
// by it.
float JointP2::InverseMassAlong(int32_t pair, const Vector3f& h, bool aMovable, bool bMovable)
{
    MakeMassMatrices(pair);
#if RO3_JOINT_LANES
    return InverseMassLanes(Load3(h), aMovable ? mMassColumns[0][pair] : nullptr, mBodyA->mInverseMass,
                            bMovable ? mMassColumns[1][pair] : nullptr, mBodyB->mInverseMass);
#else
    const float termA = aMovable ? h.Dot(mMassMatricesA[pair] * h) + mBodyA->mInverseMass : 0.0f;
    const float termB = bMovable ? h.Dot(mMassMatricesB[pair] * h) + mBodyB->mInverseMass : 0.0f;
    return termA + termB;
#endif
}

// Adds spring forces at the axis tips, and optional damping, to the bodies' force and torque sums;
// momenta are not touched here. A rigid joint has no springs. Unlike Solve, this does not wake a
// sleeping body.
void JointP2::ApplyForces(PhysicsWorldP2& world)
{
    if (mRigid || mBodyA == nullptr || mBodyB == nullptr)
        return;
    RefreshFor(world);
    const float step = world.GetStep();
    const bool aMovable = IsAMovable();
    const bool bMovable = IsBMovable();
    // The repetitions read only momenta, which forces do not change: each adds
    // the same forces again. So each pair's force is worked out once and then
    // added four times, in the order the repetitions would add it.
    Vector3f forces[3];
    Vector3f torquesA[3];
    Vector3f torquesB[3];
    bool acting[3] = {false, false, false};
    for (int32_t i = 0; i < 3; ++i) {
        if (mAxisForces[i] == 0.0f)
            continue;
        const Vector3f velocity = PairVelocity(i);
        // Where the tips would be relative to each other after one step at the present velocity.
        const Vector3f predicted = mSeparations[i] + velocity * step;
        const float squared = predicted.SquaredLength();
        if (squared <= kSpringSlackSquared)
            continue;
        // Scales the separation back to the slack: a length of 0.02 gives a factor of 0.25. The
        // test above rules out a length of 0.
        const Vector3f target = predicted * (kSpringSlack / predicted.Length());
        Vector3f h = (target - predicted) / step - velocity;
        const float change = h.Normalize();
        // The negated comparison also drops a NaN. Testing the movable sides here keeps the
        // inverse mass below from being 0.
        if (!(change >= 0.001f) || !(aMovable || bMovable))
            continue;
        world.RaisePassMaximum(change);
        const float inverseMass = InverseMassAlong(i, h, aMovable, bMovable);
        const float quotient = change / inverseMass;
        // Capped by the axis force: a change of 2 with an inverse mass of 0.5 gives 4, which an
        // axis force of 3 cuts to 3. The loop below adds it four times, so the step receives 12.
        forces[i] = h * (quotient < mAxisForces[i] ? quotient : mAxisForces[i]);
        if (aMovable)
            torquesA[i] = mOffsetsA[i].Cross(forces[i]);
        if (bMovable)
            torquesB[i] = mOffsetsB[i].Cross(forces[i]);
        acting[i] = true;
    }
    for (int repetition = 0; repetition < 4; ++repetition) {
        for (int32_t i = 0; i < 3; ++i) {
            if (!acting[i])
                continue;
            if (aMovable) {
                // A takes the opposite force and torque, so a pair with both sides movable adds no
                // net force.
                mBodyA->mTorque -= torquesA[i];
                mBodyA->AddForce(-forces[i]);
            }
            if (bMovable) {
                mBodyB->mTorque += torquesB[i];
                mBodyB->AddForce(forces[i]);
            }
        }
    }
    // mDamping acts as a switch here: its size does not enter the force.
    if (mDamping != 0.0f) {
        const Vector3f relative =
            mBodyA->mLinearMomentum * mBodyA->mInverseMass - mBodyB->mLinearMomentum * mBodyB->mInverseMass;
        const float weight = (1.0f / mBodyB->mMass + (mMoveBodyA ? 1.0f / mBodyA->mMass : 0.0f)) * step;
        // A weight of 0 gives the largest float in every component.
        const Vector3f force = (relative - relative * 0.6f) / weight;
        if (mMoveBodyA)
            mBodyA->AddForce(-force);
        mBodyB->AddForce(force);
    }
}

// One pass over the four pairs in order. Each pair sees the impulses of those before it, so the
// order affects the result.
void JointP2::Solve(PhysicsWorldP2& world, int32_t iteration, int32_t mode)
{
    (void)iteration;
    (void)mode;
    if (mBodyA == nullptr || mBodyB == nullptr)
        return;
    RefreshFor(world);
    if (mRigid) {
        SolveRigid();
        return;
    }
    const float step = world.GetStep();
#if RO3_JOINT_LANES
    // The scalar pass below, lane by lane: every lane does the operations of
    // its component in the same order, and each squared length is summed in
    // the scalar order, so the bits are the same.
    const __m128 stepLanes = _mm_set1_ps(step);
    const __m128 inverseStep = _mm_set1_ps(world.GetInverseStep());
    // Most pairs are within their limits: the momenta are read once and again
    // only after an impulse or a wake-up.
    MomentumLanes momentaA(*mBodyA);
    MomentumLanes momentaB(*mBodyB);
    for (int32_t i = 0; i < 4; ++i) {
        if (mLimits[i] == LIMIT_OFF)
            continue;
        const __m128 velocity =
            _mm_sub_ps(momentaB.Velocity(mVelocityColumns[1][i]), momentaA.Velocity(mVelocityColumns[0][i]));
        const __m128 predicted = _mm_add_ps(Load3(mSeparations[i]), _mm_mul_ps(velocity, stepLanes));
        const float squared = SquaredLength3(predicted);
        // Negated so that a NaN separation is skipped rather than turned into an impulse.
        if (!(squared > mSquaredLimits[i]))
            continue;
        const float length = std::sqrt(squared);
        if (!(length > 0.001f))
            continue;
        // The way back to the limit: with a limit of 0.01 and a length of 0.05 the factor is 0.2,
        // and pulled is 0.8 of the separation, reversed.
        const __m128 pulled = _mm_sub_ps(_mm_mul_ps(predicted, _mm_set1_ps(mLimits[i] / length)), predicted);
        __m128 h = _mm_sub_ps(_mm_mul_ps(pulled, inverseStep), velocity);
        // Vector3f::Normalize: a length of 1e-6 or less gives no direction
        // and a change of 0, which is below the smallest correction.
        float change = std::sqrt(SquaredLength3(h));
        if (!(change > 0.000001f))
            continue;
        h = _mm_mul_ps(h, _mm_set1_ps(1.0f / change));
        if (!(change >= 0.001f))
            continue;
        // A smaller correction leaves a sleeping body asleep. It then counts as fixed, and the
        // other side takes the whole correction.
        if (change > 0.1f && (mBodyA->mSleeping || mBodyB->mSleeping)) {
            if (mBodyA->mSleeping)
                world.WakeUp(mBodyA);
            if (mBodyB->mSleeping)
                world.WakeUp(mBodyB);
            // Waking activates constraints, which may act on the bodies.
            momentaA = MomentumLanes(*mBodyA);
            momentaB = MomentumLanes(*mBodyB);
        }
        // Asked after the wake-up, so that a body woken just now already takes its share.
        const bool aMovable = IsAMovable();
        const bool bMovable = IsBMovable();
        if (!aMovable && !bMovable)
            continue;
        // Limited after the wake-up test and before it is reported, so the world hears of the
        // correction actually used: 40 is passed on as 25.
        if (change > kLargestJointCorrection)
            change = kLargestJointCorrection;
        world.RaisePassMaximum(change);
        MakeMassMatrices(i);
        const float inverseMass = InverseMassLanes(h, aMovable ? mMassColumns[0][i] : nullptr, mBodyA->mInverseMass,
                                                   bMovable ? mMassColumns[1][i] : nullptr, mBodyB->mInverseMass);
        // Dividing by the inverse mass makes the relative velocity change by exactly that amount
        // along h: two masses of 1 with no offset give an inverse mass of 2, so a change of 3
        // needs an impulse of 1.5 on each side.
        const __m128 impulse = _mm_mul_ps(h, _mm_set1_ps(change / inverseMass));
        if (aMovable) {
            // Flipping the sign bits negates each lane just as the scalar minus does; subtracting
            // from 0 would turn a zero into +0 instead of -0.
            ApplyImpulseLanes(*mBodyA, _mm_xor_ps(impulse, _mm_set1_ps(-0.0f)), Load3(mOffsetsA[i]));
            // The copy is stale after the impulse and has to be read again before the next pair
            // uses it.
            momentaA = MomentumLanes(*mBodyA);
        }
        if (bMovable) {
            ApplyImpulseLanes(*mBodyB, impulse, Load3(mOffsetsB[i]));
            momentaB = MomentumLanes(*mBodyB);
        }
    }
#else
    for (int32_t i = 0; i < 4; ++i) {
        if (mLimits[i] == LIMIT_OFF)
            continue;
        // Reads the bodies again for each pair, so this branch has no momentum copies to renew
        // after an impulse or a wake-up.
        const Vector3f velocity = PairVelocity(i);
        const Vector3f predicted = mSeparations[i] + velocity * step;
        const float squared = predicted.SquaredLength();
        if (!(squared > mSquaredLimits[i]))
            continue;
        const float length = std::sqrt(squared);
        if (!(length > 0.001f))
            continue;
        // Multiplies by the inverse step as the lane branch does; dividing by the step could
        // differ in the last bit.
        Vector3f h = (predicted * (mLimits[i] / length) - predicted) * world.GetInverseStep() - velocity;
        float change = h.Normalize();
        if (!(change >= 0.001f))
            continue;
        if (change > 0.1f) {
            if (mBodyA->mSleeping)
                world.WakeUp(mBodyA);
            if (mBodyB->mSleeping)
                world.WakeUp(mBodyB);
        }
        const bool aMovable = IsAMovable();
        const bool bMovable = IsBMovable();
        if (!aMovable && !bMovable)
            continue;
        if (change > kLargestJointCorrection)
            change = kLargestJointCorrection;
        world.RaisePassMaximum(change);
        const Vector3f impulse = h * (change / InverseMassAlong(i, h, aMovable, bMovable));
        if (aMovable)
            mBodyA->ApplyImpulse(-impulse, mOffsetsA[i]);
        if (bMovable)
            mBodyB->ApplyImpulse(impulse, mOffsetsB[i]);
    }
#endif
}

// Places B as if it were part of A: pose, linear and angular momentum are all overwritten, and A
// feels nothing back. The pose is cached, while the momenta are computed on each call because A's
// may change between passes.
void JointP2::SolveRigid()
{
    RigidBodyP2& a = *mBodyA;
    RigidBodyP2& b = *mBodyB;
    RigidPose& cache = mRigidPose;
    // The pose is reused only while every input has the same bits, so changing a frame, an anchor
    // or B's inertia needs no explicit reset. An input added to the formulas below has to be added
    // here too.
    if (!cache.valid || !SameBits(cache.aOrientation, a.mOrientation) || !SameBits(cache.aPosition, a.mPosition) ||
        !SameBits(cache.frameA, mFrameA) || !SameBits(cache.frameB, mFrameB) || !SameBits(cache.anchorA, mAnchorA) ||
        !SameBits(cache.anchorB, mAnchorB) || !SameBits(cache.bBodyInertia, b.mBodyInertia) ||
        !SameBits(cache.bOrientationTranspose, b.mOrientationTranspose)) {
        cache.aOrientation = a.mOrientation;
        cache.aPosition = a.mPosition;
        cache.frameA = mFrameA;
        cache.frameB = mFrameB;
        cache.anchorA = mAnchorA;
        cache.anchorB = mAnchorB;
        cache.bBodyInertia = b.mBodyInertia;
        cache.bOrientationTranspose = b.mOrientationTranspose;
        // Solves for the orientation in which B's joint frame, turned into the world, coincides
        // with A's; the transpose stands in for the inverse of a pure rotation.
        cache.orientation = a.mOrientation * mFrameA * mFrameB.Transpose();
        // Puts B's anchor on A's: with A at the origin, no rotation, anchorA (1, 0, 0) and anchorB
        // (-1, 0, 0), B lands at (2, 0, 0).
        cache.position = (a.mOrientation * mAnchorA + a.mPosition) - cache.orientation * mAnchorB;
        // B's transpose is not refreshed here: the spin is carried over
        // through the transpose of B's pose before the joint placed it.
        cache.spinTransfer = cache.orientation * b.mBodyInertia * b.mOrientationTranspose;
        cache.valid = true;
    }
    b.mOrientation = cache.orientation;
    b.mPosition = cache.position;
    // Both bodies turn with A's angular velocity, which is worked out from its momentum.
    const Vector3f angularVelocity = a.mWorldInverseInertia * a.mAngularMomentum;
    // B's centre moves with A plus the turning about it, so B's position has to be set first. With
    // A moving at (1, 0, 0), a spin of (0, 1, 0) and B offset by (2, 0, 0), the velocity is (1, 0,
    // -2), and a mass of 3 gives (3, 0, -6).
    b.mLinearMomentum =
        (a.mLinearMomentum * a.mInverseMass + angularVelocity.Cross(b.mPosition - a.mPosition)) * b.mMass;
    b.mAngularMomentum = cache.spinTransfer * angularVelocity;
}

} // namespace Ro3
