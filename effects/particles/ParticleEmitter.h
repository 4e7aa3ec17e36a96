#pragma once
// Emitters bring particles of one system to life each step: how many from the
// rate, where from the shape (a moving segment, an oriented box, the path of a
// moving point, a single point), and with what speed, mass, lifetime, bounce,
// resistance, direction cone, size, alpha and frame, drawn from the engine's
// shared SimpleRandom sequence in a fixed order so that runs repeat.
//
// Record after the scene-object part (154 bytes): rate, remove-when-expired,
// remaining duration, direction, cone angle, the five ranges, frame, frame
// mode, alpha, size, inherit velocity. The line emitter appends its two ends,
// the box emitter its position, three axes and size, the point and single
// emitters their position. Curves, cascade and system are not stored.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "effects/particles/Particle.h"

#include <cstdint>

namespace Ro3 {

class ParticleSystem;
class ParticleCascade;

// A value 0 .. 32766/32767 from the shared generator.
double ParticleRandom();

// Points (x, y) in insertion order, evaluated piecewise linearly.
class LinearCurve {
public:
    LinearCurve();
    void AddPoint(float x, float y) { mPoints.Append(Vector2f(x, y)); }
    // Clamped to the points there are; (0, 1) for an empty curve.
    Vector2f GetPoint(int32_t index) const;
    void SetPointY(int32_t index, float y);
    int32_t GetCount() const { return mPoints.GetQuantity(); }
    void Clear() { mPoints.SetQuantity(0); }
    float Evaluate(float t) const;
    LinearCurve& operator=(const LinearCurve& other);
    LinearCurve(const LinearCurve& other);

private:
    Array<Vector2f> mPoints;
};

class ParticleEmitter : public SceneObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 154;
    // Rates and counts of loaded records are held to what a pool can take.
    static constexpr double MAX_RATE = 1.0e6;

    ParticleEmitter();
    ~ParticleEmitter() override;

    virtual void SetParticleSystem(ParticleSystem* system) { mSystem = system; }
    virtual int32_t UpdateByTime(double time);
    virtual void SetTarget(Object* target);
    // Counts the remaining duration down; subclasses emit and answer the count.
    virtual int32_t Step();
    virtual void MoveTo(const Vector3d& position, int32_t stepIndex, bool reset);
    virtual void MoveToAtTime(const Vector3d& position, double time, bool reset);
    virtual Vector3d GetPosition() const = 0;
    virtual void CopySettings(const ParticleEmitter& source);

    void SetRate(double rate) { mRate = rate; }
    double GetRate() const { return mRate; }
    void SetRemainingDuration(double seconds) { mRemainingDuration = seconds; }
    double GetRemainingDuration() const { return mRemainingDuration; }
    void SetRemoveWhenExpired(bool remove) { mRemoveWhenExpired = remove; }
    bool GetRemoveWhenExpired() const { return mRemoveWhenExpired; }
    void SetDirection(const Vector3d& direction) { mDirection = direction; }
    const Vector3d& GetDirection() const { return mDirection; }
    void SetConeAngle(double radians) { mConeAngle = radians; }
    double GetConeAngle() const { return mConeAngle; }
    void SetSpeedRange(double low, double high) { mSpeedMin = low, mSpeedMax = high; }
    void SetMassRange(double low, double high) { mMassMin = low, mMassMax = high; }
    void SetLifetimeRange(double low, double high) { mLifetimeMin = low, mLifetimeMax = high; }
    void SetBounceRange(double low, double high);
    void SetResistanceRange(double low, double high);
    // The opacity and size new particles start with (1 unless set).
    void SetAlphaFactor(double alpha) { mAlpha = alpha; }
    void SetSizeFactor(double size) { mSize = size; }
    double GetAlphaFactor() const { return mAlpha; }
    double GetSizeFactor() const { return mSize; }
    void SetFrame(int32_t frame) { mFrame = frame; }
    void SetFrameMode(int32_t mode) { mFrameMode = mode; }
    void SetInheritVelocity(bool inherit) { mInheritVelocity = inherit; }
    void SetAlphaCurve(float start, float end);
    void SetSizeCurve(float start, float end);
    const LinearCurve& GetAlphaCurve() const { return mAlphaCurve; }
    const LinearCurve& GetSizeCurve() const { return mSizeCurve; }
    LinearCurve& GetAlphaCurve() { return mAlphaCurve; }
    LinearCurve& GetSizeCurve() { return mSizeCurve; }
    void SetCascade(ParticleCascade* cascade);
    ParticleCascade* GetCascade() const { return mCascade.Get(); }
    ParticleSystem* GetParticleSystem() const { return mSystem; }
    void SetMaximumJump(double jump) { mMaximumJump = jump; }
    int32_t GetCurrentStep() const { return mCurrentStep; }
    double GetTimeStep() const { return mTimeStep; }

    // Brings the particle to life from the parameter ranges (random draws in a
    // fixed order) and copies the cascade's sub-emitters for it.
    void InitParticle(Particle& particle);

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    int32_t GetMemoryUsed() const override;
    void BreakLinks() override;

protected:
    // The step's particle count from the rate and the carried fraction.
    int32_t EmissionCount();
    // The count held to the pool's room.
    int32_t ClampToRoom(int32_t count) const;
    // Emission count of the time-driven path.
    int32_t TimeEmissionCount();
    // The next dead slot at or after the cursor (linear search); -1 for none.
    int32_t FindDeadSlot(int32_t from) const;

    double mRate;
    double mRemainingDuration;
    bool mRemoveWhenExpired;
    Vector3d mDirection;
    double mConeAngle;
    double mSpeedMin, mSpeedMax;
    double mMassMin, mMassMax;
    double mLifetimeMin, mLifetimeMax;
    double mBounceMin, mBounceMax;
    double mResistanceMin, mResistanceMax;
    double mAlpha;
    double mSize;
    int32_t mFrame;
    int32_t mFrameMode;
    Ptr<ParticleCascade> mCascade;
    bool mInheritVelocity;
    ParticleSystem* mSystem;
    double mLastTime;
    double mTimeStep;
    double mEmissionCarry;
    int32_t mTargetStep;
    int32_t mCurrentStep;
    double mMaximumJump;
    LinearCurve mAlphaCurve;
    LinearCurve mSizeCurve;
};

// The direction of a cone around the axis (normalised in place when a draw
// uses it); an angle of 0 answers the axis as it stands without drawing.
Vector3d RandomConeDirection(Vector3d& axis, double angle);
// The rotation about the unit axis by the angle (rows, Rodrigues form).
void RotationAbout(const Vector3d& axis, double angle, double m[3][3]);

class LineEmitter : public ParticleEmitter {
    RO3_DECLARE_RTTI
public:
    LineEmitter();
    ~LineEmitter() override;

    virtual void SetLine(const Vector3d& a, const Vector3d& b, int32_t stepIndex, bool reset);
    virtual void SetLineAtTime(const Vector3d& a, const Vector3d& b, double time, bool reset);
    int32_t Step() override;
    int32_t UpdateByTime(double time) override;
    Vector3d GetPosition() const override { return mA; }

    const Vector3d& GetBaseA() const { return mBaseA; }
    const Vector3d& GetBaseB() const { return mBaseB; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3d mA, mB;
    Vector3d mPreviousA, mPreviousB;
    Vector3d mBaseA, mBaseB;
    Vector3d mIncrementA, mIncrementB;
};

class CubeEmitter : public ParticleEmitter {
    RO3_DECLARE_RTTI
public:
    CubeEmitter();
    ~CubeEmitter() override;

    virtual void SetPosition(const Vector3d& position) { mPosition = position; }
    void SetAxes(const Vector3d& x, const Vector3d& y, const Vector3d& z) { mX = x, mY = y, mZ = z; }
    void SetBoxSize(const Vector3d& size) { mBoxSize = size; }
    int32_t Step() override;
    int32_t UpdateByTime(double time) override;
    Vector3d GetPosition() const override { return mPosition; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // The count damped while the time-driven path takes long steps.
    int32_t Damp(int32_t count) const;
    Vector3d BoxPoint() const;

    Vector3d mPosition;
    Vector3d mX, mY, mZ;
    Vector3d mBoxSize;
};

class PointEmitter : public ParticleEmitter {
    RO3_DECLARE_RTTI
public:
    PointEmitter();
    ~PointEmitter() override;

    void MoveTo(const Vector3d& position, int32_t stepIndex, bool reset) override;
    void MoveToAtTime(const Vector3d& position, double time, bool reset) override;
    int32_t Step() override;
    int32_t UpdateByTime(double time) override;
    Vector3d GetPosition() const override { return mPlanned; }
    const Vector3d& GetBase() const { return mBase; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3d mPlanned;
    Vector3d mBase;
    Vector3d mIncrement;
};

class SingleEmitter : public ParticleEmitter {
    RO3_DECLARE_RTTI
public:
    SingleEmitter();
    ~SingleEmitter() override;

    virtual void SetPosition(const Vector3d& position) { mPosition = position; }
    int32_t Step() override;
    int32_t UpdateByTime(double time) override;
    void MoveTo(const Vector3d& position, int32_t stepIndex, bool reset) override;
    Vector3d GetPosition() const override { return mPosition; }
    void CopySettings(const ParticleEmitter& source) override;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t EmitOne(int32_t slot);
    Vector3d mPosition;
};

// Sub-emitter templates copied for every particle an emitter makes: a
// continuous one follows the particle, a destruction one starts where it dies.
class ParticleCascade : public Object {
    RO3_DECLARE_RTTI
public:
    enum : int32_t { CONTINUOUS = 0, DESTRUCTION = 1 };

    struct Entry {
        Ptr<ParticleEmitter> emitter;
        int32_t type = CONTINUOUS;
        Ptr<ParticleCascade> child;
    };

    ParticleCascade();
    ~ParticleCascade() override;

    int32_t GetCount() const { return mEntries.GetQuantity(); }
    // Clamped to the entries there are; an empty entry for an empty cascade.
    Entry GetEntry(int32_t index) const;
    void Add(const Entry& entry) { mEntries.Append(entry); }
    void Truncate(int32_t count);
    void BreakLinks() override;

private:
    Array<Entry> mEntries;
};

} // namespace Ro3
