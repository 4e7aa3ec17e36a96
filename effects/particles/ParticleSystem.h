#pragma once
// Particle systems: controllers of a particle geometry that own a fixed pool of
// particles, the emitters that bring them to life, the forces that move them and
// the colliders they bounce on. Whatever the frame rate, the simulation runs in
// fixed steps of 0.02 s counted from the first update, so a replay that feeds
// the same times gets the same particles.
//
// ParticleSystem is abstract; DynamicParticleSystem moves, ages and collides its
// particles; WrappingParticleSystem also folds them into a box around its
// geometry every step (weather around the camera).
//
// Record after the controller part: int32 emitter count, int32 force count,
// one reference per non-null emitter, one per non-null force; the wrapping
// system adds its box size as three doubles.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleInstances.h"
#include "physics/RayQueryP2.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ParticleEmitter;
class ParticleForce;

class ParticleSystem : public Controller {
    RO3_DECLARE_RTTI
public:
    static constexpr double STEP_SECONDS = 0.02;
    static constexpr int32_t STEPS_PER_SECOND = 50;
    // A pool larger than this is refused when the geometry is attached.
    static constexpr int32_t MAX_CAPACITY = 1 << 20;
    // Emitters and forces a loaded record may name.
    static constexpr int32_t MAX_STORED_MEMBERS = 4096;

    ParticleSystem();
    ~ParticleSystem() override;

    // Base part of the update: the time bookkeeping. False when nothing is to
    // run this frame (inactive, no geometry, or no time passed).
    bool Update(double appTime) override;
    // Sizes the pool to the geometry's instance capacity and frees every slot.
    void SetObject(SceneObject* object) override;

    virtual bool RunSteps(int32_t count) = 0;
    virtual bool Step() = 0;
    virtual void SetEmitterTarget(Object* target);
    virtual int32_t GetStepCount() const { return mStepCounter; }
    virtual int32_t GetStepsDue(double appTime);
    virtual void AddEmitter(ParticleEmitter* emitter);
    virtual void AddForce(ParticleForce* force);
    virtual void RemoveEmitter(ParticleEmitter* emitter);
    virtual void RemoveForce(ParticleForce* force);
    virtual void AddCollider(const RayQueryP2* collider);
    virtual void SetBrightnessSource(const ParticleBrightnessSource* source) { mBrightnessSource = source; }
    virtual void Clear();
    virtual SceneObject* GetGeometry() const { return GetObject(); }
    virtual int32_t GetLiveCount() const { return mLiveCount; }
    virtual int32_t GetCapacity() const { return mParticles.GetQuantity(); }

    // Pushes a slot back onto the free list (nothing when the list is full).
    void ReleaseSlot(int32_t slot);
    // Pops a free slot; -1 when none is left.
    int32_t PopFreeSlot();
    int32_t GetFreeCount() const { return mFreeCount; }
    void AddLiveCount(int32_t delta) { mLiveCount += delta; }

    Array<Particle>& GetParticles() { return mParticles; }
    const Array<Particle>& GetParticles() const { return mParticles; }
    int32_t GetEmitterSlotCount() const { return mEmitters.GetQuantity(); }
    ParticleEmitter* GetEmitter(int32_t index) const;
    int32_t GetForceSlotCount() const { return mForces.GetQuantity(); }
    ParticleForce* GetForce(int32_t index) const;
    const std::vector<const RayQueryP2*>& GetColliders() const { return mColliders; }
    const ParticleBrightnessSource* GetBrightnessSource() const { return mBrightnessSource; }
    int32_t GetSearchCursor() const { return mSearchCursor; }
    void SetSearchCursor(int32_t cursor) { mSearchCursor = cursor; }
    double GetAccumulatedTime() const { return mAccumulatedTime; }
    double GetStartTime() const { return mStartTime; }
    // The geometry as instance records, null when it is none.
    ParticleInstances* GetInstances() const;

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

protected:
    // Every slot dead, the free list 0..n-1.
    void ResetPool();
    // The emitters' step: each adds what it emitted; expired emitters that
    // asked for it are dropped.
    void UpdateEmitters();
    // Accumulated time minus the steps just taken.
    void ConsumeSteps(int32_t steps) { mAccumulatedTime -= steps * STEP_SECONDS; }
    // Steps due minus the step counter, never negative: time going back resets
    // the counter and is logged.
    int32_t StepsBehind(double appTime);
    bool ShouldReportLoad(double appTime);
    void IncrementStepCounter() { ++mStepCounter; }

    Array<Particle> mParticles;
    double mLastTime;
    double mAccumulatedTime;
    double mInverseAccumulatedTime;
    double mLastLoadReport;
    int32_t mStepCounter;
    double mStartTime;
    int32_t mLiveCount;
    int32_t mSearchCursor;
    Array<int32_t> mFreeList;
    int32_t mFreeCount;
    Array<Ptr<ParticleEmitter>> mEmitters;
    Array<Ptr<ParticleForce>> mForces;
    std::vector<const RayQueryP2*> mColliders;
    const ParticleBrightnessSource* mBrightnessSource;

private:
    int32_t mEmittersToLink;
    int32_t mForcesToLink;
};

class DynamicParticleSystem : public ParticleSystem {
    RO3_DECLARE_RTTI
public:
    // The second flag is forced on when the first is off; the simulation
    // does not read them.
    DynamicParticleSystem(bool first = true, bool second = true);
    ~DynamicParticleSystem() override;

    bool Update(double appTime) override;
    bool RunSteps(int32_t count) override;
    bool Step() override;

    virtual void UpdateRenderData();
    virtual void UpdateEmitters() { ParticleSystem::UpdateEmitters(); }
    virtual void ApplyForces();
    virtual void MoveAndCollide();

    bool GetFirstFlag() const { return mFirstFlag; }
    bool GetSecondFlag() const { return mSecondFlag; }

protected:
    // Ageing and death; a dying particle starts its destruction emitter.
    void AgeParticles();

private:
    bool mFirstFlag;
    bool mSecondFlag;
};

class WrappingParticleSystem : public DynamicParticleSystem {
    RO3_DECLARE_RTTI
public:
    explicit WrappingParticleSystem(const Vector3d& boxSize = Vector3d(1, 1, 1));
    ~WrappingParticleSystem() override;

    // The forces, then every particle folded into the box centred on the
    // geometry's world position.
    void ApplyForces() override;

    const Vector3d& GetBoxSize() const { return mBoxSize; }
    void SetBoxSize(const Vector3d& size) { mBoxSize = size; }
    const Vector3d& GetBoxCentre() const { return mBoxCentre; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void Wrap();

    Vector3d mBoxCentre;
    Vector3d mBoxSize;
};

} // namespace Ro3
