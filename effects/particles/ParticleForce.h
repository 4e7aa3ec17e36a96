#pragma once
// Forces change the motion of every particle of a system once per step, after
// the emitters and before the particles move: gravity along a fixed direction,
// wind along a slowly turning gust direction with turbulence over space and
// time, and drag by size, resistance and mass. The collision and wind-burst
// forces carry parameters only.
//
// Record after the scene-object part: a vector and the last time, then the
// class's own parameters (gravity: direction, strength; wind: axis, gust
// angle, minimum, maximum, k, ω; drag: reserved coefficient, density, medium
// direction, medium speed; wind burst: direction, two values, origin).
#include "core/math/MathTypes.h"
#include "core/scene/SceneObject.h"

#include <cstdint>

namespace Ro3 {

class ParticleSystem;

class ParticleForce : public SceneObject {
    RO3_DECLARE_RTTI
public:
    ParticleForce();
    ~ParticleForce() override;

    // The time-driven path, which the systems do not take.
    virtual bool UpdateByTime(double time);
    virtual bool ApplyForTime(ParticleSystem& system);
    // One 0.02 s step over the system's pool.
    virtual bool ApplyStep(ParticleSystem& system);

    const Vector3d& GetVector() const { return mVector; }
    void SetVector(const Vector3d& vector) { mVector = vector; }
    double GetTimeStep() const { return mTimeStep; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    // Reads count doubles, each non-finite one logged and replaced by its fallback.
    static void ReadChecked(Stream& stream, double* values, int32_t count, const double* fallbacks,
                            const char* what);

    Vector3d mVector;
    double mLastTime;
    double mTimeStep;
};

class GravityForce : public ParticleForce {
    RO3_DECLARE_RTTI
public:
    GravityForce();
    ~GravityForce() override;
    bool ApplyForTime(ParticleSystem& system) override;
    bool ApplyStep(ParticleSystem& system) override;
    void SetGravity(const Vector3d& direction, double strength) { mDirection = direction, mStrength = strength; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3d mDirection;
    double mStrength;
};

class WindForce : public ParticleForce {
    RO3_DECLARE_RTTI
public:
    WindForce();
    ~WindForce() override;
    // Plans the gusts: every 4 to 12 s a new target direction, blended from the
    // previous one over the gust period.
    bool UpdateByTime(double time) override;
    bool ApplyForTime(ParticleSystem& system) override;
    bool ApplyStep(ParticleSystem& system) override;

    void SetAxis(const Vector3d& axis) { mAxis = axis; }
    void SetGustAngle(double angle) { mGustAngle = angle; }
    void SetStrength(double minimum, double maximum) { mMinimum = minimum, mMaximum = maximum; }
    void SetFrequencies(double spatial, double temporal) { mK = spatial, mOmega = temporal; }
    void SetVerticalScale(double scale) { mVerticalScale = scale; }
    const Vector3d& GetWindDirection() const { return mCurrent; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3d mAxis;
    double mGustAngle;
    double mMinimum;
    double mMaximum;
    double mK;
    double mOmega;
    double mVerticalScale;
    Vector3d mPrevious;
    Vector3d mTarget;
    Vector3d mCurrent;
    double mGustTimer;
    double mGustPeriod;
};

class DragForce : public ParticleForce {
    RO3_DECLARE_RTTI
public:
    DragForce();
    ~DragForce() override;
    bool ApplyStep(ParticleSystem& system) override;
    void SetDensity(double density) { mDensity = density; }
    void SetMedium(const Vector3d& direction, double speed) { mMediumDirection = direction, mMediumSpeed = speed; }

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    double mReserved;
    double mDensity;
    Vector3d mMediumDirection;
    double mMediumSpeed;
};

class CollisionForce : public ParticleForce {
    RO3_DECLARE_RTTI
public:
    CollisionForce();
    ~CollisionForce() override;
};

class WindBurstForce : public ParticleForce {
    RO3_DECLARE_RTTI
public:
    WindBurstForce();
    ~WindBurstForce() override;
    bool ApplyForTime(ParticleSystem& system) override;
    bool ApplyStep(ParticleSystem& system) override;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3d mDirection;
    double mValues[2];
    Vector3d mOrigin;
};

} // namespace Ro3
