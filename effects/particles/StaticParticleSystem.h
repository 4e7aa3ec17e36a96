#pragma once
// Particles that do not move: patches lying on the ground around a moving
// target (fog around the race camera). The emitter keeps two square windows of
// ground cells that travel with the target: a near grid whose cells hold
// several particles each, as many as the ground's brightness allows, and an
// optional far grid of one particle per cell. Cells leaving a window are
// emptied and cells entering it filled; each step the alphas follow the
// target's distance, so near patches fade out toward the edge of their window
// and far ones fade in. A far cell draws its random numbers from a seed made
// of its coordinates, so it gets the same particle every time it comes back.
//
// Neither class stores anything beyond its base's record.
#include "core/objects/Ptr.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleSystem.h"
#include "physics/RayQueryP2.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Ro3 {

class StaticParticleSystem : public ParticleSystem {
    RO3_DECLARE_RTTI
public:
    StaticParticleSystem();
    ~StaticParticleSystem() override;

    // However many steps are due, one runs: the particles only follow the
    // target, and a late frame need not catch up.
    bool Update(double appTime) override;
    bool RunSteps(int32_t count) override;
    bool Step() override;
    virtual void UpdateRenderData();
};

class StaticParticleEmitter : public ParticleEmitter {
    RO3_DECLARE_RTTI
public:
    // A near cell holds at most this many particle slots.
    static constexpr int32_t MAX_PER_CELL = 20;
    // Windows wider than this many cells are refused as a configuration fault.
    static constexpr int32_t MAX_GRID = 1024;

    struct NearCell {
        int32_t slots[MAX_PER_CELL];
        int32_t count = 0;
        float alpha = 0.0f;
    };
    struct FarCell {
        int32_t slot = -1;
        int32_t unused = 0;
        float alpha = 0.0f;
    };

    // The factory's emitter: 20 particles per cell of 2.5, near radius 20,
    // far radius 100, no far grid.
    StaticParticleEmitter();
    // The far grid is on when the near radius is below the far radius.
    StaticParticleEmitter(float nearRadius, float farRadius, int32_t particlesPerCell, float cellSize, bool farFade);
    ~StaticParticleEmitter() override;

    void SetTarget(Object* target) override;
    int32_t Step() override;
    Vector3d GetPosition() const override { return Vector3d(0, 0, 0); }

    void AddCollider(const RayQueryP2* collider);
    void SetMaximumAlpha(float alpha) { mMaximumAlpha = alpha; }
    void SetBrightnessMap(const ParticleBrightnessMap* map) { mBrightnessMap = map; }
    void SetBrightnessAlpha(bool on) { mBrightnessAlpha = on; }
    // Whether a surface hit may carry near-cell particles (the terrain
    // material's particle flag); every surface may when none is set.
    void SetParticleSurfaceTest(std::function<bool(const RayHitP2&)> test) { mSurfaceTest = std::move(test); }

    int32_t GetParticlesPerCell() const { return mParticlesPerCell; }
    int32_t GetNearDimension() const { return mNearDimension; }
    int32_t GetFarDimension() const { return mFarDimension; }
    bool IsFarGridOn() const { return mFarGridOn; }
    float GetCellSize() const { return mCellSize; }
    float GetFadeOuterRadius() const { return mFadeOuter; }
    float GetFadeInnerRadius() const { return mFadeInner; }
    // The cell of world cell coordinates (i, m), by its grid slot.
    const NearCell& GetNearCell(int32_t i, int32_t m) const;
    const FarCell& GetFarCell(int32_t i, int32_t m) const;
    // Cells filled since the emitter was made.
    int64_t GetNearFills() const { return mNearFills; }
    int64_t GetFarFills() const { return mFarFills; }

private:
    void Configure(float nearRadius, float farRadius, int32_t particlesPerCell, float cellSize, bool farFade);
    int32_t UpdateGrids(float nearX, float nearZ, float farX, float farZ, const Vector3d& location);
    int32_t EmptyNear(NearCell& cell);
    int32_t FillNear(NearCell& cell, float x0, float z0);
    int32_t EmptyFar(FarCell& cell);
    int32_t FillFar(int32_t i, int32_t m);
    bool CastDown(float x, float z, RayHitP2& hit) const;
    NearCell& NearAt(int32_t i, int32_t m);
    FarCell& FarAt(int32_t i, int32_t m);

    int32_t mParticlesPerCell;
    Ptr<Object> mTarget;
    float mCellSize;
    int32_t mNearDimension;
    int32_t mFarDimension;
    std::vector<NearCell> mNear;
    std::vector<FarCell> mFar;
    bool mHasLastCells;
    int32_t mLastNear[2];
    int32_t mLastFar[2];
    float mNearRadius;
    float mFarRadius;
    float mNearForwardOffset;
    float mFarForwardOffset;
    float mFadeOuter;
    float mFadeInner;
    float mMaximumAlpha;
    bool mFarFade;
    bool mBrightnessAlpha;
    bool mFarGridOn;
    std::vector<const RayQueryP2*> mColliders;
    const ParticleBrightnessMap* mBrightnessMap;
    std::function<bool(const RayHitP2&)> mSurfaceTest;
    int64_t mNearFills;
    int64_t mFarFills;
};

} // namespace Ro3
