/*
 * Changes particle velocities by gravity, wind and drag, and keeps the parameters of all the
 * forces on a stream. There are two paths: ApplyStep works with the fixed
 * ParticleSystem::STEP_SECONDS, while ApplyForTime works with mTimeStep and so needs a successful
 * UpdateByTime before it. The Load methods run the base class first, stop if the stream has
 * failed, and replace non-finite numbers before they reach a member. Save, Load and GetDiskUsed of
 * a class must agree on the order and number of values.
 */
#include "effects/particles/ParticleForce.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleSystem.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleForce, "Ro3.ParticleForce", SceneObject);
RO3_REGISTER_FACTORY(ParticleForce);
RO3_IMPLEMENT_RTTI(GravityForce, "Ro3.GravityForce", ParticleForce);
RO3_REGISTER_FACTORY(GravityForce);
RO3_IMPLEMENT_RTTI(WindForce, "Ro3.WindForce", ParticleForce);
RO3_REGISTER_FACTORY(WindForce);
RO3_IMPLEMENT_RTTI(DragForce, "Ro3.DragForce", ParticleForce);
RO3_REGISTER_FACTORY(DragForce);
RO3_IMPLEMENT_RTTI(CollisionForce, "Ro3.CollisionForce", ParticleForce);
RO3_REGISTER_FACTORY(CollisionForce);
RO3_IMPLEMENT_RTTI(WindBurstForce, "Ro3.WindBurstForce", ParticleForce);
RO3_REGISTER_FACTORY(WindBurstForce);

namespace {

// The Load methods rebuild a vector from three neighbouring values, so x, y, z must stay in this
// order.
void WriteForceVector(Stream& stream, const Vector3d& v)
{
    stream.Write8(v.x);
    stream.Write8(v.y);
    stream.Write8(v.z);
}

// A particle keeps direction and speed apart; a force that adds a velocity change has to join them
// first.
Vector3d Velocity(const Particle& particle)
{
    return particle.direction * particle.speed;
}

// Asked after the base class has loaded, because that part may have failed the stream; the derived
// class then keeps the parameters it had.
bool ForceLoading(Stream& stream)
{
    return stream.GetEnd() != 0 && !stream.HasLoadFailed();
}

} // namespace

// A time step of 0 means that no time has passed yet, and the ApplyForTime overrides that use it
// do nothing until UpdateByTime has set it.
ParticleForce::ParticleForce() : mVector(0, 0, 0), mLastTime(0.0), mTimeStep(0.0) {}
ParticleForce::~ParticleForce() = default;

bool ParticleForce::UpdateByTime(double time)
{
    // The negated test refuses an equal or earlier time and also a NaN. mTimeStep then keeps its
    // old value, so a caller must look at the result before it applies the force for time.
    if (!(time > mLastTime))
        return false;
    mTimeStep = time - mLastTime;
    mLastTime = time;
    return true;
}

bool ParticleForce::ApplyForTime(ParticleSystem& /*system*/) { return true; }
bool ParticleForce::ApplyStep(ParticleSystem& /*system*/) { return true; }

// The caller's fallbacks need count entries, one for each value. After a failed read the values
// are left unchecked.
void ParticleForce::ReadChecked(Stream& stream, double* values, int32_t count, const double* fallbacks,
                                const char* what)
{
    // The whole block is read before any value is judged, so a replaced number does not shift what
    // is read after it.
    stream.Read8Array(count, values);
    if (stream.HasLoadFailed())
        return;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) {
            LogWarningTo(gLogParticles, "%s: value %i is not finite, %f taken", what, i, fallbacks[i]);
            values[i] = fallbacks[i];
        }
}

void ParticleForce::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (!ForceLoading(stream))
        return;
    double values[4] = {0, 0, 0, 0};
    const double fallbacks[4] = {0, 0, 0, 0};
    ReadChecked(stream, values, 4, fallbacks, "ParticleForce::Load");
    mVector = Vector3d(values[0], values[1], values[2]);
    // The restored time also sets the bar for UpdateByTime, which refuses times up to and
    // including it.
    mLastTime = values[3];
}

void ParticleForce::Save(Stream& stream)
{
    SceneObject::Save(stream);
    WriteForceVector(stream, mVector);
    stream.Write8(mLastTime);
}

// Four doubles of 8 bytes: the vector and the last time.
int32_t ParticleForce::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + 32; }

// ---------------------------------------------------------------------------

GravityForce::GravityForce() : mDirection(0, -1, 0), mStrength(static_cast<double>(9.8f)) {}
GravityForce::~GravityForce() = default;

// Massless particles are left out here, so they float; the time-driven path below pulls them as
// well.
bool GravityForce::ApplyStep(ParticleSystem& system)
{
    // The change is the same for all particles and is worked out once. With the default strength
    // of 9.8 and a step of 0.02 s it is about 0.196 downwards.
    const Vector3d change = mDirection * (mStrength * ParticleSystem::STEP_SECONDS);
    for (Particle& particle : system.GetParticles())
        if (particle.alive && particle.mass > 0.0)
            SetVelocity(particle, Velocity(particle) + change);
    return true;
}

bool GravityForce::ApplyForTime(ParticleSystem& system)
{
    if (mTimeStep == 0.0)
        return true;
    const Vector3d change = mDirection * (mStrength * mTimeStep);
    for (Particle& particle : system.GetParticles())
        if (particle.alive)
            SetVelocity(particle, Velocity(particle) + change);
    return true;
}

void GravityForce::Load(Stream& stream, StreamLink& link)
{
    ParticleForce::Load(stream, link);
    if (!ForceLoading(stream))
        return;
    double values[4] = {0, 0, 0, 0};
    // The fallbacks for the direction are those of the constructor, but a broken strength becomes
    // 0, which switches gravity off.
    const double fallbacks[4] = {0, -1, 0, 0};
    ReadChecked(stream, values, 4, fallbacks, "GravityForce::Load");
    mDirection = Vector3d(values[0], values[1], values[2]);
    mStrength = values[3];
}

void GravityForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteForceVector(stream, mDirection);
    stream.Write8(mStrength);
}

int32_t GravityForce::GetDiskUsed(const Stream& stream) const { return ParticleForce::GetDiskUsed(stream) + 32; }

// ---------------------------------------------------------------------------

// The spatial frequency is set by whoever makes the wind; 1.0 until then.
WindForce::WindForce()
    : mAxis(0, 0, 0), mGustAngle(0.0), mMinimum(0.0), mMaximum(0.0), mK(1.0), mOmega(1.0), mVerticalScale(1.0),
      mPrevious(0, 0, 0), mTarget(0, 0, 0), mCurrent(0, 0, 0), mGustTimer(0.0), mGustPeriod(1.0)
{
}

WindForce::~WindForce() = default;

bool WindForce::UpdateByTime(double time)
{
    if (!ParticleForce::UpdateByTime(time))
        return false;
    if (mTimeStep == 0.0)
        return true;
    // The timer starts at 0, so the first accepted update picks a gust target at once.
    mGustTimer -= mTimeStep;
    if (mGustTimer <= 0.0) {
        mPrevious = mTarget;
        // Drawing into named values fixes the order of the draws. As constructor arguments they
        // could be evaluated in any order, and the same random sequence could give different
        // winds.
        const double r1 = ParticleRandom();
        const double r2 = ParticleRandom();
        const double r3 = ParticleRandom();
        Vector3d v(r3 - 0.5, r2 - 0.5, r1 - 0.5);
        NormalizeOrZero(v);
        // The turning axis is at right angles to both v and mAxis. If the two are parallel or
        // mAxis is zero, the cross product is zero.
        Vector3d w = v.Cross(mAxis);
        NormalizeOrZero(w);
        double m[3][3];
        RotationAbout(w, mGustAngle / M_PI, m);
        // Mᵀ v
        mTarget = Vector3d(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                           m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
        mGustTimer = ParticleRandom() * 8.0 + 4.0;
    }
    const double f = mGustPeriod != 0.0 ? mGustTimer / mGustPeriod : 0.0;
    mCurrent = mPrevious * (1.0 - f) + mTarget * f;
    mCurrent.y *= mVerticalScale;
    NormalizeOrZero(mCurrent);
    return true;
}

// The gust direction mCurrent changes only in UpdateByTime; while it is still zero, the push
// consists of the turbulence alone.
bool WindForce::ApplyStep(ParticleSystem& system)
{
    // Time comes from the step count and not from a clock, so the wave pattern depends only on how
    // many steps have run.
    const double t = system.GetStepCount() * ParticleSystem::STEP_SECONDS;
    const double phase = mOmega * t;
    for (Particle& particle : system.GetParticles()) {
        if (!particle.alive)
            continue;
        const Vector3d& p = particle.position;
        // Three sines sum to between -3 and 3, so the noise lies between 0 and 1: all at -1 give
        // 0, all at 0 give 0.5, all at 1 give 1.
        const double noise =
            (std::sin(phase + mK * p.x) + std::sin(phase + mK * p.y) + std::sin(phase + mK * p.z) + 3.0) / 6.0;
        // A massless particle is pushed as one of unit mass.
        const double mass = particle.mass > 0.0 ? particle.mass : 1.0;
        const double strength = noise * mMaximum * ParticleSystem::STEP_SECONDS * particle.resistance / mass;
        const Vector3d turbulence(std::cos(phase + mK * p.y), std::cos(phase + mK * p.z),
                                  mVerticalScale * std::cos(phase + mK * p.x));
        SetVelocity(particle, Velocity(particle) + mCurrent * strength + turbulence * (0.5 * strength));
    }
    return true;
}

bool WindForce::ApplyForTime(ParticleSystem& system)
{
    // Besides saving work this guards the division by mTimeStep further down.
    if (mTimeStep == 0.0)
        return true;
    const double phase = mOmega * mLastTime;
    for (Particle& particle : system.GetParticles()) {
        if (!particle.alive)
            continue;
        const Vector3d& p = particle.position;
        const double noise =
            (std::sin(phase + mK * p.x) + std::sin(phase + mK * p.y) + std::sin(phase + mK * p.z) + 3.0) / 6.0;
        const double mass = particle.mass > 0.0 ? particle.mass : 1.0;
        // The time step appears twice because this is a displacement, not a velocity change;
        // dividing by the time step below leaves one factor.
        const double strength = noise * mMaximum * mTimeStep * mTimeStep * particle.resistance / mass;
        const Vector3d turbulence(std::cos(phase + mK * p.y), std::cos(phase + mK * p.z),
                                  mVerticalScale * std::cos(phase + mK * p.x));
        Vector3d displacement = Velocity(particle) * mTimeStep + mCurrent * strength + turbulence * (0.5 * strength);
        // The speed must be taken before the vector is normalized, which overwrites its length.
        // With a time step of 0.5, a displacement of 1.25 gives a speed of 2.5.
        particle.speed = displacement.Length() / mTimeStep;
        NormalizeOrZero(displacement);
        particle.direction = displacement;
    }
    return true;
}

void WindForce::Load(Stream& stream, StreamLink& link)
{
    ParticleForce::Load(stream, link);
    if (!ForceLoading(stream))
        return;
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The last two fallbacks are 1, as in the constructor, so a broken frequency does not freeze
    // the wave in space or time.
    const double fallbacks[8] = {0, 0, 0, 0, 0, 0, 1, 1};
    ReadChecked(stream, values, 8, fallbacks, "WindForce::Load");
    mAxis = Vector3d(values[0], values[1], values[2]);
    mGustAngle = values[3];
    mMinimum = values[4];
    mMaximum = values[5];
    mK = values[6];
    mOmega = values[7];
}

void WindForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteForceVector(stream, mAxis);
    stream.Write8(mGustAngle);
    stream.Write8(mMinimum);
    stream.Write8(mMaximum);
    stream.Write8(mK);
    stream.Write8(mOmega);
}

// Eight doubles. The vertical scale and the gust state are not in the record, so loading leaves
// them as they were.
int32_t WindForce::GetDiskUsed(const Stream& stream) const { return ParticleForce::GetDiskUsed(stream) + 64; }

// ---------------------------------------------------------------------------

DragForce::DragForce()
    : mReserved(0.0), mDensity(static_cast<double>(1.293f)), mMediumDirection(1, 0, 0), mMediumSpeed(0.0)
{
}

DragForce::~DragForce() = default;

// Drag acts in the step path only; for the time-driven path the class keeps the base method, which
// changes nothing.
bool DragForce::ApplyStep(ParticleSystem& system)
{
    const Vector3d medium = mMediumDirection * mMediumSpeed;
    for (Particle& particle : system.GetParticles()) {
        if (!particle.alive)
            continue;
        // Relative motion over one step: a particle that moves exactly with the medium loses
        // nothing.
        const Vector3d relative = (Velocity(particle) - medium) * ParticleSystem::STEP_SECONDS;
        const double a = relative.Length();
        const double mass = particle.mass > 0.0 ? particle.mass : 1.0;
        const double loss =
            a * (mDensity * 0.5 * a) * (particle.size * particle.size) * (particle.resistance * 1000.0);
        // At speed 10 in a resting medium a is 0.2; with density 1.293, size 0.1, resistance 0.5
        // and mass 1 the loss is 0.1293, leaving about 9.87. With size 1 the loss would be 12.93,
        // more than the speed, so the clamp below applies. Its negated test catches a NaN too. The
        // direction stays as it is.
        particle.speed -= loss / mass;
        // Drag slows a particle down to rest, never turns it round.
        if (!(particle.speed >= 0.0))
            particle.speed = 0.0;
    }
    return true;
}

void DragForce::Load(Stream& stream, StreamLink& link)
{
    ParticleForce::Load(stream, link);
    if (!ForceLoading(stream))
        return;
    double values[6] = {0, 0, 0, 0, 0, 0};
    const double fallbacks[6] = {0, static_cast<double>(1.293f), 1, 0, 0, 0};
    ReadChecked(stream, values, 6, fallbacks, "DragForce::Load");
    // The reserved value takes no part in ApplyStep but holds the first place in the record, so it
    // must be read and written.
    mReserved = values[0];
    mDensity = values[1];
    mMediumDirection = Vector3d(values[2], values[3], values[4]);
    mMediumSpeed = values[5];
}

void DragForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    stream.Write8(mReserved);
    stream.Write8(mDensity);
    WriteForceVector(stream, mMediumDirection);
    stream.Write8(mMediumSpeed);
}

int32_t DragForce::GetDiskUsed(const Stream& stream) const { return ParticleForce::GetDiskUsed(stream) + 48; }

// ---------------------------------------------------------------------------

CollisionForce::CollisionForce() = default;
// Overrides neither the steps nor the record, so it moves nothing. Particles meet surfaces in
// DynamicParticleSystem::MoveAndCollide, through the system's colliders.
CollisionForce::~CollisionForce() = default;

WindBurstForce::WindBurstForce() : mDirection(0, 0, 0), mValues{0.0, 0.0}, mOrigin(0, 0, 0) {}
WindBurstForce::~WindBurstForce() = default;

// The burst measures each particle's distance from its line but moves none.
bool WindBurstForce::ApplyForTime(ParticleSystem& /*system*/) { return true; }
bool WindBurstForce::ApplyStep(ParticleSystem& /*system*/) { return true; }

void WindBurstForce::Load(Stream& stream, StreamLink& link)
{
    ParticleForce::Load(stream, link);
    if (!ForceLoading(stream))
        return;
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const double fallbacks[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ReadChecked(stream, values, 8, fallbacks, "WindBurstForce::Load");
    mDirection = Vector3d(values[0], values[1], values[2]);
    mValues[0] = values[3];
    mValues[1] = values[4];
    mOrigin = Vector3d(values[5], values[6], values[7]);
}

void WindBurstForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteForceVector(stream, mDirection);
    stream.Write8(mValues[0]);
    stream.Write8(mValues[1]);
    WriteForceVector(stream, mOrigin);
}

// Eight doubles: two vectors and the two single values.
int32_t WindBurstForce::GetDiskUsed(const Stream& stream) const { return ParticleForce::GetDiskUsed(stream) + 64; }

} // namespace Ro3
