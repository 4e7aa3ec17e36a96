#pragma once
// A joint between two bodies: it ties four point pairs together, the tips of
// the three joint axes (anchor + axis, pairs 0, 1, 2) and the anchor (pair 3).
// Each pair may drift apart up to its limit; beyond it impulses bring the pair
// back within one step. Springs of bounded force may also hold the axis tips
// together, a damping term may brake the bodies' relative motion, and a rigid
// joint places B on A outright.
//
// The offsets, matrices and separations of the pairs (the world data) are
// refreshed when the world's step count has changed since the last refresh;
// the count advances between the constraint forces and the solver passes, so
// the forces of a step work on the data of the previous step's first pass.
#include "core/math/MathTypes.h"
#include "physics/ConstraintP2.h"
#include "physics/JointDescP2.h"

#include <cstdint>

namespace Ro3 {

class RigidBodyP2;

class JointP2 : public ConstraintP2 {
public:
    // No bodies, zero anchors, identity frames, limits 0.01, no springs.
    JointP2();
    // From a description: limits below 0.01 raised to 0.01.
    explicit JointP2(const JointDescP2& description);
    // Zero anchors and identity frames; limits below 0.01 raised to 0.01.
    JointP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, float limitX, float limitY, float limitZ, float axisForceX,
            float axisForceY, float axisForceZ, bool moveBodyA);

    // Springs of the axis tips (four equal repetitions) and the damping force.
    void ApplyForces(PhysicsWorldP2& world) override;
    void PrepareSolve(PhysicsWorldP2& world) override { (void)world; }
    // Impulses that bring every pair beyond its limit back to it in one step.
    void Solve(PhysicsWorldP2& world, int32_t iteration, int32_t mode) override;
    // True when each body is sleeping or static.
    bool CanDeactivate() const override;
    bool CanActivate() const override { return !CanDeactivate(); }
    // Places B on A through the frames, with A's motion.
    virtual void SolveRigid();

    // Refreshes the world data at the bodies' current poses.
    void UpdateWorldPoints();

    // Everything a refresh of the world data reads: the joint's own points,
    // frames and switches and both bodies' poses.
    struct RefreshInputs {
        Vector3f anchorA;
        Vector3f anchorB;
        Matrix3f frameA;
        Matrix3f frameB;
        float limits[4];
        float axisForces[3];
        bool moveBodyA;
        bool staticA;
        Matrix3f orientationA;
        Matrix3f orientationB;
        Matrix3f inverseInertiaA;
        Matrix3f inverseInertiaB;
        Vector3f positionA;
        Vector3f positionB;
    };

    // The world data a step leaves worked out, with the number of the step it
    // was worked out in. The next step's forces still read it while that
    // number matches, so a rewind to the end of a step puts it back as the
    // step left it; with it the anchors and frames, which owners move between
    // steps (a ragdoll's pose joints keep the targets of its last step on its
    // feet).
    struct StepCache {
        int64_t cachedStep;
        Vector3f anchorA;
        Vector3f anchorB;
        Matrix3f frameA;
        Matrix3f frameB;
        Vector3f localPointsA[4];
        Vector3f localPointsB[4];
        Vector3f offsetsA[4];
        Vector3f offsetsB[4];
        Vector3f separations[4];
        Matrix3f velocityMatricesA[4];
        Matrix3f velocityMatricesB[4];
        Matrix3f massMatricesA[4];
        Matrix3f massMatricesB[4];
        float squaredLimits[4];
        uint8_t massPending[4];
        alignas(16) float velocityColumns[2][4][3][4];
        alignas(16) float massColumns[2][4][3][4];
        bool refreshDeferred;
        RefreshInputs deferred;
    };
    void SaveStepCache(StepCache& cache) const;
    void RestoreStepCache(const StepCache& cache);

    // A limit of this value switches a pair off in Solve.
    static constexpr float LIMIT_OFF = 3.4028235e38f;
    static constexpr float MINIMUM_LIMIT = 0.01f;

    RigidBodyP2* mBodyA;
    RigidBodyP2* mBodyB;
    Vector3f mAnchorA;
    Vector3f mAnchorB;
    Matrix3f mFrameA;
    Matrix3f mFrameB;
    bool mRigid;
    // Clear: the joint never changes A.
    bool mMoveBodyA;
    // Pairs 0, 1, 2 (axis tips x, y, z) and 3 (the anchor).
    float mLimits[4];
    float mAxisForces[3];
    float mSquaredLimits[4];
    // Any value other than 0 switches the damping on.
    float mDamping;
    // World step count of the world data; -1 until the first refresh.
    int64_t mCachedStep;
    Vector3f mLocalPointsA[4];
    Vector3f mLocalPointsB[4];
    Vector3f mOffsetsA[4];
    Vector3f mOffsetsB[4];
    Matrix3f mVelocityMatricesA[4];
    Matrix3f mVelocityMatricesB[4];
    // Made on first use after each refresh (UpdateWorldPoints makes them at once).
    Matrix3f mMassMatricesA[4];
    Matrix3f mMassMatricesB[4];
    Vector3f mSeparations[4];

private:
    void Initialize(float limitX, float limitY, float limitZ);
    void RefreshFor(const PhysicsWorldP2& world);
    // UpdateWorldPoints without the mass matrices, which wait for their first use.
    void RefreshWorldPoints();
    void RefreshWorldPoints(const RefreshInputs& inputs);
    void TakeRefreshInputs(RefreshInputs& inputs) const;
    // A rigid joint reads none of its world data, yet a joint made loose again
    // within the same step count reads the data of the pose the refresh saw.
    // So a rigid joint only keeps what the refresh would read and works the
    // data out from that when it is first needed, to the same bits.
    void MakeDeferredWorldPoints();
    bool mRefreshDeferred;
    RefreshInputs mDeferredInputs;
    // The mass matrices of a pair that the last refresh left to be made.
    void MakeMassMatrices(int32_t pair);
    bool IsAMovable() const;
    bool IsBMovable() const;
    // Relative velocity of pair i: B's point minus A's point.
    Vector3f PairVelocity(int32_t pair) const;
    // The inverse mass along h of the movable bodies at pair i.
    float InverseMassAlong(int32_t pair, const Vector3f& h, bool aMovable, bool bMovable);

    // What SolveRigid derives from the poses alone. A rigid joint is solved in
    // every pass of a step while the poses stay put, so B's pose and the matrix
    // that carries A's spin over are kept with the exact inputs they came from
    // and reused while those inputs are bit for bit the same.
    struct RigidPose {
        Matrix3f aOrientation;
        Vector3f aPosition;
        Matrix3f frameA;
        Matrix3f frameB;
        Vector3f anchorA;
        Vector3f anchorB;
        Matrix3f bBodyInertia;
        Matrix3f bOrientationTranspose;
        Matrix3f orientation;
        Vector3f position;
        Matrix3f spinTransfer;
        bool valid;
    };
    RigidPose mRigidPose;
    // Per pair: which of the mass matrices the last refresh still owes.
    static constexpr uint8_t MASS_PENDING_A = 1;
    static constexpr uint8_t MASS_PENDING_B = 2;
    uint8_t mMassPending[4];
    // The velocity matrices of the last refresh by columns (A, then B), each
    // padded to four lanes, as the pair velocity reads them.
    alignas(16) float mVelocityColumns[2][4][3][4];
    // The mass matrices by columns in the same way, made with them.
    alignas(16) float mMassColumns[2][4][3][4];
    // One side's (0: A, 1: B) velocity matrix of a pair, in both layouts.
    void MakeVelocityMatrix(int32_t side, int32_t pair, const Vector3f& offset, const Matrix3f& worldInverseInertia,
                            Matrix3f& velocity);
    // One side's (0: A, 1: B) mass matrix of a pair, in both layouts.
    void MakeMassMatrix(int32_t side, int32_t pair, const Vector3f& offset, Matrix3f& mass);
};

} // namespace Ro3
