/*
 * Creates particles in a ParticleSystem's pool along a moving line, inside a box, along a point's
 * path or as a single particle. Emitters can be driven in two ways: Step runs once per fixed
 * simulation step and takes slots from the system's free list, while UpdateByTime works from
 * elapsed time and scans the pool for dead entries. Line, box and point emitters work out how many
 * particles are due, carrying the fraction over, and limit that to the room left. InitParticle
 * then fills in the random properties and any cascaded emitters, after which the shape sets the
 * position. Without a system nothing is emitted.
 */
#include "effects/particles/ParticleEmitter.h"

#include "core/math/MathHelpers.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleEmitter, "Ro3.ParticleEmitter", SceneObject);
RO3_IMPLEMENT_RTTI(LineEmitter, "Ro3.LineEmitter", ParticleEmitter);
RO3_REGISTER_FACTORY(LineEmitter);
RO3_IMPLEMENT_RTTI(CubeEmitter, "Ro3.CubeEmitter", ParticleEmitter);
RO3_REGISTER_FACTORY(CubeEmitter);
RO3_IMPLEMENT_RTTI(PointEmitter, "Ro3.PointEmitter", ParticleEmitter);
RO3_REGISTER_FACTORY(PointEmitter);
RO3_IMPLEMENT_RTTI(SingleEmitter, "Ro3.SingleEmitter", ParticleEmitter);
RO3_REGISTER_FACTORY(SingleEmitter);
RO3_IMPLEMENT_RTTI(ParticleCascade, "Ro3.ParticleCascade", Object);
RO3_REGISTER_FACTORY(ParticleCascade);

namespace {

// Each Load asks this after its base class has read its part, so a failure there stops the derived
// class from reading on.
bool Loading(Stream& stream)
{
    return stream.GetEnd() != 0 && !stream.HasLoadFailed();
}

// Writes 24 bytes, x first, in the order ReadVector expects; the GetDiskUsed methods count 24 for
// each vector.
void WriteVector(Stream& stream, const Vector3d& v)
{
    stream.Write8(v.x);
    stream.Write8(v.y);
    stream.Write8(v.z);
}

// Reads a vector; a non-finite one is logged and replaced.
Vector3d ReadVector(Stream& stream, const Vector3d& fallback, const char* what, const Object& owner)
{
    double values[3] = {0, 0, 0};
    stream.Read8Array(3, values);
    // A failed read gives the fallback without the warning below, which is meant for values that
    // did arrive.
    if (stream.HasLoadFailed())
        return fallback;
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
        LogWarningTo(gLogParticles, "%s: '%s' has a position that is not finite; (%f,%f,%f) taken", what,
                     owner.GetName().GetText(), fallback.x, fallback.y, fallback.z);
        return fallback;
    }
    return Vector3d(values[0], values[1], values[2]);
}

// The ends need not be in order: with low = 5 and high = 2 the result still lies between 2 and 5.
// Equal ends give that value.
double Uniform(double low, double high)
{
    return low + ParticleRandom() * (high - low);
}

double Clamp01(double value)
{
    // std::clamp lets NaN through, so Load replaces values that are not finite before they reach
    // the setters that use this.
    return std::clamp(value, 0.0, 1.0);
}

// Particles still owed by the time-driven path; damped while its steps are long.
int32_t Truncated(double amount)
{
    // Written so that NaN gives 0 along with zero and negative amounts. The cap below is needed
    // because converting a double beyond the int range is undefined.
    if (!(amount > 0.0))
        return 0;
    return amount >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int32_t>(amount);
}

// Rises from 0 at a step of 0.1 s to 1 at 1 s; a step of 0.55 s gives 0.5. Callers emit the
// remaining share, so a stall of a second or more produces no burst of particles.
double LongStepDamping(double timeStep)
{
    return std::clamp((timeStep - 0.1) / 0.9, 0.0, 1.0);
}

} // namespace

// The divisor lets the result reach exactly 1 when the generator returns 32767, so users must
// allow for both ends of the range.
double ParticleRandom()
{
    return static_cast<double>(SimpleRandom()) / 32767.0;
}

// Builds the matrix that turns a column vector by angle radians about w (Rodrigues' formula). w
// must have unit length; a zero w leaves only the cosine on the diagonal, which scales instead of
// rotating.
void RotationAbout(const Vector3d& w, double angle, double m[3][3])
{
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    const double t = 1.0 - k;
    m[0][0] = k + t * w.x * w.x;
    m[0][1] = t * w.x * w.y - s * w.z;
    m[0][2] = t * w.x * w.z + s * w.y;
    m[1][0] = t * w.x * w.y + s * w.z;
    m[1][1] = k + t * w.y * w.y;
    m[1][2] = t * w.y * w.z - s * w.x;
    m[2][0] = t * w.x * w.z - s * w.y;
    m[2][1] = t * w.y * w.z + s * w.x;
    m[2][2] = k + t * w.z * w.z;
}

// Picks a random direction v and turns it back towards the axis until only angle * theta / pi of
// the angle theta between them remains. With angle = pi / 4 and v at right angles to the axis, phi
// is 3 * pi / 8 and the result lies pi / 8 from the axis. So angle is the widest deviation from
// the axis, and pi leaves v where it was. The axis is normalised in place, which changes the
// caller's vector.
Vector3d RandomConeDirection(Vector3d& axis, double angle)
{
    // An angle of 0 returns the axis as it stands, without normalising it and without drawing
    // random numbers.
    if (angle == 0.0)
        return axis;
    // Separate statements fix the order of the draws; C++ does not specify the order in which
    // constructor arguments are evaluated.
    const double r1 = ParticleRandom();
    const double r2 = ParticleRandom();
    const double r3 = ParticleRandom();
    Vector3d v(r3 - 0.5, r2 - 0.5, r1 - 0.5);
    NormalizeOrZero(v);
    NormalizeOrZero(axis);
    Vector3d w = axis.Cross(v);
    NormalizeOrZero(w);
    const double cosine = axis.Dot(v);
    double theta = 0.0;
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where the
    // square root below would be NaN. These tests handle both ends first.
    if (cosine <= -1.0)
        theta = M_PI;
    else if (cosine < 1.0)
        theta = std::atan2(std::sqrt(1.0 - cosine * cosine), cosine);
    const double phi = theta - angle * theta / M_PI;
    double m[3][3];
    RotationAbout(w, phi, m);
    // Multiplies by the transposed matrix, which is the rotation by -phi. Since w is axis x v, a
    // positive turn would carry v further from the axis instead of back to it.
    return Vector3d(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                    m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}

// ---------------------------------------------------------------------------

LinearCurve::LinearCurve() : mPoints(0, 1)
{
    // The default curve is 1 for the whole life, so multiplying a base size or alpha by it changes
    // nothing.
    AddPoint(0.0f, 1.0f);
    AddPoint(1.0f, 1.0f);
}

LinearCurve::LinearCurve(const LinearCurve& other) : mPoints(other.mPoints) {}

LinearCurve& LinearCurve::operator=(const LinearCurve& other)
{
    mPoints = other.mPoints;
    return *this;
}

// An index past either end gives the nearest point, and an empty curve gives (0, 1), so
// InitParticle can ask for point 0 without checking the count.
Vector2f LinearCurve::GetPoint(int32_t index) const
{
    if (mPoints.GetQuantity() == 0)
        return Vector2f(0.0f, 1.0f);
    return mPoints[std::clamp(index, 0, mPoints.GetQuantity() - 1)];
}

// Changes only the height and ignores an index outside the curve; x values stay put, so the order
// Evaluate depends on is kept.
void LinearCurve::SetPointY(int32_t index, float y)
{
    if (index >= 0 && index < mPoints.GetQuantity())
        mPoints[index].y = y;
}

// Scans back from the end for the last point at or before t and blends towards the next one;
// points must be sorted by x. With points (0, 1), (0.5, 0.2), (1, 0) and t = 0.75, n is 1 and f is
// 0.5, giving 0.1. Before the first point or from the last one on, the end value holds.
float LinearCurve::Evaluate(float t) const
{
    const int32_t count = mPoints.GetQuantity();
    if (count == 0)
        return 1.0f;
    int32_t n = count - 1;
    while (n > 0 && !(mPoints[n].x <= t))
        --n;
    if (n == count - 1)
        return mPoints[n].y;
    if (t < mPoints[0].x)
        return mPoints[0].y;
    const float span = mPoints[n + 1].x - mPoints[n].x;
    if (span == 0.0f)
        return mPoints[n + 1].y;
    const float f = (t - mPoints[n].x) / span;
    return mPoints[n].y * (1.0f - f) + f * mPoints[n + 1].y;
}

// ---------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter()
    : mRate(0.0), mRemainingDuration(0.0), mRemoveWhenExpired(false), mDirection(1, 0, 0), mConeAngle(0.0),
      mSpeedMin(0.0), mSpeedMax(0.0), mMassMin(1.0), mMassMax(1.0), mLifetimeMin(0.0), mLifetimeMax(0.0),
      mBounceMin(0.5), mBounceMax(0.5), mResistanceMin(0.5), mResistanceMax(0.5), mAlpha(1.0), mSize(1.0),
      mFrame(0), mFrameMode(-1), mInheritVelocity(false), mSystem(nullptr), mLastTime(0.0), mTimeStep(0.0),
      mEmissionCarry(0.0), mTargetStep(0), mCurrentStep(0), mMaximumJump(30.0)
{
}

ParticleEmitter::~ParticleEmitter() = default;

// Each end is clamped on its own and the two are not sorted; Uniform copes with reversed ends.
void ParticleEmitter::SetBounceRange(double low, double high)
{
    mBounceMin = Clamp01(low);
    mBounceMax = Clamp01(high);
}

void ParticleEmitter::SetResistanceRange(double low, double high)
{
    mResistanceMin = Clamp01(low);
    mResistanceMax = Clamp01(high);
}

namespace {

// Rewrites the two end heights and keeps any points between them. A curve with a single point
// takes both writes on that point, so end wins.
void SetCurveEnds(LinearCurve& curve, float start, float end)
{
    if (curve.GetCount() == 0) {
        curve.AddPoint(0.0f, start);
        curve.AddPoint(1.0f, end);
    }
    curve.SetPointY(0, start);
    curve.SetPointY(curve.GetCount() - 1, end);
}

} // namespace

// Alpha is held to 0..1 here, whereas SetSizeCurve accepts sizes of any scale.
void ParticleEmitter::SetAlphaCurve(float start, float end)
{
    SetCurveEnds(mAlphaCurve, std::clamp(start, 0.0f, 1.0f), std::clamp(end, 0.0f, 1.0f));
}

void ParticleEmitter::SetSizeCurve(float start, float end)
{
    SetCurveEnds(mSizeCurve, start, end);
}

void ParticleEmitter::SetCascade(ParticleCascade* cascade)
{
    mCascade = cascade;
}

// Returns 1 when mTimeStep holds a new step to emit for, and 0 when time has not advanced. The
// shapes call it before TimeEmissionCount, which reads mTimeStep.
int32_t ParticleEmitter::UpdateByTime(double time)
{
    if (!(time > mLastTime))
        return 0;
    // A last time of 0 means the clock has not started. The first call only records the time;
    // otherwise the step would cover everything since time zero and release a burst.
    if (mLastTime == 0.0) {
        mLastTime = time;
        return 0;
    }
    mTimeStep = time - mLastTime;
    // The step is cut to the time left, so an emitter with 0.3 s remaining emits for 0.3 s even if
    // 0.5 s went by. A duration of 0 sets no limit here.
    if (mRemainingDuration > 0.0) {
        mTimeStep = std::min(mTimeStep, mRemainingDuration);
        mRemainingDuration -= mTimeStep;
    }
    mLastTime = time;
    return 1;
}

void ParticleEmitter::SetTarget(Object* /*target*/) {}

// Counts the duration down by one fixed step, stopping at 0. It emits nothing itself; the shapes
// call it first and then emit.
int32_t ParticleEmitter::Step()
{
    if (mRemainingDuration > 0.0)
        mRemainingDuration = std::max(mRemainingDuration - ParticleSystem::STEP_SECONDS, 0.0);
    return 0;
}

// These do nothing in the base, so code such as InitParticle can move an emitter without knowing
// its shape; shapes that have a position override them.
void ParticleEmitter::MoveTo(const Vector3d& /*position*/, int32_t /*stepIndex*/, bool /*reset*/) {}
void ParticleEmitter::MoveToAtTime(const Vector3d& /*position*/, double /*time*/, bool /*reset*/) {}

// Copies settings but not running state: the last time, time step, emission carry, step numbers
// and jump limit stay the copy's own, so a cascaded emitter starts afresh. A new setting has to be
// added here too, or the emitters made by InitParticle will lack it.
void ParticleEmitter::CopySettings(const ParticleEmitter& source)
{
    mRate = source.mRate;
    mRemoveWhenExpired = source.mRemoveWhenExpired;
    mRemainingDuration = source.mRemainingDuration;
    mDirection = source.mDirection;
    mConeAngle = source.mConeAngle;
    mSpeedMin = source.mSpeedMin;
    mSpeedMax = source.mSpeedMax;
    mMassMin = source.mMassMin;
    mMassMax = source.mMassMax;
    mLifetimeMin = source.mLifetimeMin;
    mLifetimeMax = source.mLifetimeMax;
    mBounceMin = source.mBounceMin;
    mBounceMax = source.mBounceMax;
    mResistanceMin = source.mResistanceMin;
    mResistanceMax = source.mResistanceMax;
    mFrame = source.mFrame;
    mFrameMode = source.mFrameMode;
    mCascade = source.mCascade;
    mSystem = source.mSystem;
    mAlphaCurve = source.mAlphaCurve;
    mSizeCurve = source.mSizeCurve;
    mAlpha = source.mAlpha;
    mSize = source.mSize;
    mInheritVelocity = source.mInheritVelocity;
}

// Fills in a pool slot apart from its position, which the caller must set afterwards. Marking the
// slot alive here is also what makes the next FindDeadSlot pass over it.
void ParticleEmitter::InitParticle(Particle& particle)
{
    particle.alive = true;
    // With a cone angle other than 0 this call also normalises mDirection in place.
    particle.direction = RandomConeDirection(mDirection, mConeAngle);
    particle.speed = Uniform(mSpeedMin, mSpeedMax);
    particle.mass = Uniform(mMassMin, mMassMax);
    particle.lifetime = Uniform(mLifetimeMin, mLifetimeMax);
    particle.age = 0.0;
    particle.bounce = Uniform(mBounceMin, mBounceMax);
    if (particle.lifetime != 0.0) {
        particle.size = mSize;
        particle.alpha = mAlpha;
    } else {
        // The curves are never sampled for an immortal particle: it keeps
        // their first values for good.
        particle.size = mSizeCurve.GetPoint(0).y * mSize;
        particle.alpha = mAlphaCurve.GetPoint(0).y * mAlpha;
    }
    particle.resistance = Uniform(mResistanceMin, mResistanceMax);
    particle.frame = std::max(mFrame, 0);
    particle.frameMode = mFrameMode;
    particle.emitter = this;
    if (!mCascade)
        return;
    // Each particle gets its own copy of each cascaded emitter. The particle has one field per
    // kind, so when several entries share a kind, the last one is the one it keeps.
    for (int32_t i = 0; i < mCascade->GetCount(); ++i) {
        const ParticleCascade::Entry entry = mCascade->GetEntry(i);
        if (!entry.emitter)
            continue;
        Object* made = Object::NewFromRtti(entry.emitter->GetType());
        auto* copy = dynamic_cast<ParticleEmitter*>(made);
        if (copy == nullptr) {
            // Not an emitter: the temporary Ptr takes the new object over so that it is released
            // instead of leaked.
            Ptr<Object> discard(made);
            continue;
        }
        // Holding the copy in a Ptr before it is used keeps it alive while it is set up and handed
        // to the system.
        Ptr<ParticleEmitter> held(copy);
        copy->CopySettings(*entry.emitter);
        // Must follow CopySettings, which has just copied the template's own cascade; the entry's
        // child takes its place as the next level.
        copy->SetCascade(entry.child.Get());
        copy->SetName(entry.emitter->GetName());
        // The particle has no position yet, so the copy starts at this emitter's position. The
        // reset makes a moving emitter begin there instead of travelling from its initial place.
        copy->MoveTo(GetPosition(), mCurrentStep, true);
        // A continuous emitter joins the system at once. Because InitParticle is reached from
        // Step, AddEmitter can therefore run in the middle of a step. A destruction emitter is
        // only stored with the particle.
        if (entry.type == ParticleCascade::CONTINUOUS) {
            particle.continuousEmitter = held;
            if (ParticleSystem* system = entry.emitter->GetParticleSystem())
                system->AddEmitter(copy);
            LogInfoTo(gLogParticles, "Created new ContinuousType Emitter %s", entry.emitter->GetName().GetText());
        } else {
            particle.destructionEmitter = held;
            LogInfoTo(gLogParticles, "Created new DestructionType Emitter %s", entry.emitter->GetName().GetText());
        }
    }
}

// Gives the whole particles due for one step and carries the fraction over. A rate of 80 makes
// about 1.6 a step: the first call returns 1 and carries 0.6, the next has 2.2, returns 2 and
// carries 0.2. Without the carry, a rate below 50 would emit nothing.
int32_t ParticleEmitter::EmissionCount()
{
    const double amount = static_cast<double>(0.02f) * mRate + mEmissionCarry;
    const int32_t count = Truncated(amount);
    // An amount that is not finite clears the carry; otherwise it would spoil the count of each
    // later step.
    mEmissionCarry = std::isfinite(amount) && amount > 0.0 ? amount - count : 0.0;
    return count;
}

// With a capacity of 1000 and 990 alive, a request for 25 becomes 10; a full pool gives 0. What is
// cut off is lost, because the carry was settled before this call.
int32_t ParticleEmitter::ClampToRoom(int32_t count) const
{
    if (mSystem == nullptr)
        return 0;
    const int64_t room = static_cast<int64_t>(mSystem->GetCapacity()) - mSystem->GetLiveCount();
    if (room < count)
        return static_cast<int32_t>(std::max<int64_t>(room, 0));
    return count;
}

// The time-driven counterpart of EmissionCount. At a rate of 100, a step of 0.55 s owes 55
// particles and damping by half leaves 27. The damped ones are dropped rather than carried, so
// they do not turn up in the next step.
int32_t ParticleEmitter::TimeEmissionCount()
{
    const double amount = mRate * mTimeStep + mEmissionCarry;
    int32_t count = Truncated(amount);
    mEmissionCarry = std::isfinite(amount) && amount > 0.0 ? amount - count : 0.0;
    if (mTimeStep >= 0.1)
        count = static_cast<int32_t>(count * (1.0 - LongStepDamping(mTimeStep)));
    return ClampToRoom(count);
}

// Returns -1 when there is no dead entry from the given index on. Callers pass the last slot plus
// one, so filling many slots takes a single walk over the pool. mSystem must be set.
int32_t ParticleEmitter::FindDeadSlot(int32_t from) const
{
    const Array<Particle>& particles = mSystem->GetParticles();
    for (int32_t i = std::max(from, 0); i < particles.GetQuantity(); ++i)
        if (!particles[i].alive)
            return i;
    return -1;
}

// Reads the fields in exactly the order Save writes them, then replaces unusable values. The five
// ranges go into a local array first, so only checked numbers reach the setters.
void ParticleEmitter::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (!Loading(stream))
        return;
    const char* name = GetName().GetText();
    stream.Read8(mRate);
    stream.ReadBool(mRemoveWhenExpired);
    stream.Read8(mRemainingDuration);
    mDirection = ReadVector(stream, Vector3d(1, 0, 0), "ParticleEmitter::Load", *this);
    stream.Read8(mConeAngle);
    double ranges[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    stream.Read8Array(10, ranges);
    stream.Read4(mFrame);
    stream.Read4(mFrameMode);
    stream.Read8(mAlpha);
    stream.Read8(mSize);
    stream.ReadBool(mInheritVelocity);
    if (stream.HasLoadFailed())
        return;
    // Track content steers these: a rate or size that is not a number, or
    // one that would ask for a billion particles, is held to what a pool can
    // take rather than trusted.
    if (!std::isfinite(mRate) || mRate < 0.0) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' rate %f taken as 0", name, mRate);
        mRate = 0.0;
    } else if (mRate > MAX_RATE) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' rate %f held to %f", name, mRate, MAX_RATE);
        mRate = MAX_RATE;
    }
    if (!std::isfinite(mRemainingDuration) || mRemainingDuration < 0.0) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' duration %f taken as 0", name, mRemainingDuration);
        mRemainingDuration = 0.0;
    }
    if (!std::isfinite(mConeAngle)) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' cone angle %f taken as 0", name, mConeAngle);
        mConeAngle = 0.0;
    }
    static const char* const kRangeNames[5] = {"speed", "mass", "lifetime", "bounce", "resistance"};
    static const double kRangeDefaults[5] = {0.0, 1.0, 0.0, 0.5, 0.5};
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t end = 0; end < 2; ++end) {
            // The array holds low and high in pairs, so lifetime, r = 2, sits at 4 and 5. A
            // negative lifetime is also replaced, by 0, which makes the particle immortal.
            double& value = ranges[2 * r + end];
            const bool negativeLifetime = r == 2 && value < 0.0;
            if (!std::isfinite(value) || negativeLifetime) {
                LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' %s %f taken as %f", name, kRangeNames[r],
                             value, kRangeDefaults[r]);
                value = kRangeDefaults[r];
            }
        }
    SetSpeedRange(ranges[0], ranges[1]);
    SetMassRange(ranges[2], ranges[3]);
    SetLifetimeRange(ranges[4], ranges[5]);
    SetBounceRange(ranges[6], ranges[7]);
    SetResistanceRange(ranges[8], ranges[9]);
    if (!std::isfinite(mAlpha)) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' alpha %f taken as 1", name, mAlpha);
        mAlpha = 1.0;
    }
    if (!std::isfinite(mSize) || mSize < 0.0) {
        LogWarningTo(gLogParticles, "ParticleEmitter::Load: '%s' size %f taken as 1", name, mSize);
        mSize = 1.0;
    }
}

// Order and types must stay in step with Load, and the size with RECORD_BYTES. The curves, cascade
// and system are not part of this record, so they have to be set again after loading.
void ParticleEmitter::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write8(mRate);
    stream.WriteBool(mRemoveWhenExpired);
    stream.Write8(mRemainingDuration);
    WriteVector(stream, mDirection);
    stream.Write8(mConeAngle);
    // Low and high of speed, mass, lifetime, bounce and resistance, the order in which Load
    // indexes them.
    const double ranges[10] = {mSpeedMin,  mSpeedMax,  mMassMin,       mMassMax,      mLifetimeMin,
                               mLifetimeMax, mBounceMin, mBounceMax, mResistanceMin, mResistanceMax};
    for (double value : ranges)
        stream.Write8(value);
    stream.Write4(mFrame);
    stream.Write4(mFrameMode);
    stream.Write8(mAlpha);
    stream.Write8(mSize);
    stream.WriteBool(mInheritVelocity);
}

int32_t ParticleEmitter::GetDiskUsed(const Stream& stream) const
{
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

// The size of SceneObject is subtracted because the base call has already counted it. Memory that
// the curves allocate is not included.
int32_t ParticleEmitter::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ParticleEmitter) - sizeof(SceneObject));
}

// An emitter refers to a cascade whose entries refer to emitters, so the links can form a ring;
// dropping this one opens it.
void ParticleEmitter::BreakLinks()
{
    SceneObject::BreakLinks();
    mCascade = nullptr;
}

// ---------------------------------------------------------------------------

LineEmitter::LineEmitter()
    : mA(0, 0, 0), mB(0, 0, 0), mPreviousA(0, 0, 0), mPreviousB(0, 0, 0), mBaseA(0, 0, 0), mBaseB(0, 0, 0),
      mIncrementA(0, 0, 0), mIncrementB(0, 0, 0)
{
}

LineEmitter::~LineEmitter() = default;

// Plans a steady move of both ends from the current base to a and b, to be completed at stepIndex.
// From x = 0 at step 10 to x = 6 at step 13 the increment is 2 a step. Step then adds the
// increments to the base.
void LineEmitter::SetLine(const Vector3d& a, const Vector3d& b, int32_t stepIndex, bool reset)
{
    mA = a;
    mB = b;
    mTargetStep = stepIndex;
    // While the rate is 0 the base follows the line, so switching emission on later does not draw
    // particles from a place left long ago.
    if (reset || mRate == 0.0) {
        mBaseA = a;
        mBaseB = b;
    }
    // A target in the current step would divide by zero; the whole move is made in a single
    // increment instead.
    if (stepIndex == mCurrentStep) {
        mIncrementA = a - mBaseA;
        mIncrementB = b - mBaseB;
    } else {
        const double steps = static_cast<double>(stepIndex) - mCurrentStep;
        mIncrementA = (a - mBaseA) / steps;
        mIncrementB = (b - mBaseB) / steps;
    }
    // A jump (a teleported skier) starts the line afresh instead of streaking
    // particles across the gap.
    if (mIncrementA.Length() > mMaximumJump || mIncrementB.Length() > mMaximumJump) {
        mBaseA = a;
        mBaseB = b;
        mIncrementA = Vector3d(0, 0, 0);
        mIncrementB = Vector3d(0, 0, 0);
    }
}

// Turns the time into the step number due by then; without a system the target is step 0.
void LineEmitter::SetLineAtTime(const Vector3d& a, const Vector3d& b, double time, bool reset)
{
    SetLine(a, b, mSystem != nullptr ? mSystem->GetStepsDue(time) : 0, reset);
}

// Emits from the planned motion. A step that owes no particles returns before the base advances,
// so the next SetLine without a reset measures its increments from where the base stopped.
int32_t LineEmitter::Step()
{
    ParticleEmitter::Step();
    if (mSystem == nullptr)
        return 0;
    mCurrentStep = mSystem->GetStepCount();
    const int32_t wanted = EmissionCount();
    if (wanted == 0)
        return 0;
    const int32_t count = ClampToRoom(wanted);
    int32_t emitted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = mSystem->PopFreeSlot();
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        // Spreads the particles over the step's movement: four of them start at 0, 0.25, 0.5 and
        // 0.75 of the increment, so a fast line leaves no clumps. A count of 0 skips the loop and
        // is not divided by.
        const double share = static_cast<double>(i) / count;
        const Vector3d a = mBaseA + mIncrementA * share;
        const Vector3d b = mBaseB + mIncrementB * share;
        const Vector3d position = a + (b - a) * ParticleRandom();
        particle.position = position;
        particle.previousPosition = position;
        ++emitted;
    }
    // Moved only after the loop, since each position above is measured from the base at the start
    // of the step.
    mBaseA += mIncrementA;
    mBaseB += mIncrementB;
    return emitted;
}

// Blends between the ends at the last successful update and the current ones, without using the
// step plan. When the base refuses the time, the previous ends stay, so that movement is covered
// by the next update.
int32_t LineEmitter::UpdateByTime(double time)
{
    if (ParticleEmitter::UpdateByTime(time) == 0 || mSystem == nullptr)
        return 0;
    const int32_t count = TimeEmissionCount();
    int32_t emitted = 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < count; ++i) {
        slot = FindDeadSlot(slot + 1);
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        const double share = static_cast<double>(i) / count;
        const Vector3d a = mPreviousA + (mA - mPreviousA) * share;
        const Vector3d b = mPreviousB + (mB - mPreviousB) * share;
        particle.position = a + (b - a) * ParticleRandom();
        particle.previousPosition = particle.position;
        ++emitted;
    }
    mPreviousA = mA;
    mPreviousB = mB;
    return emitted;
}

void LineEmitter::Load(Stream& stream, StreamLink& link)
{
    ParticleEmitter::Load(stream, link);
    if (!Loading(stream))
        return;
    mA = ReadVector(stream, Vector3d(0, 0, 0), "LineEmitter::Load", *this);
    mB = ReadVector(stream, Vector3d(0, 0, 0), "LineEmitter::Load", *this);
    // Base and previous ends start on the loaded line; left at the origin, the first emission
    // would streak from there.
    mBaseA = mPreviousA = mA;
    mBaseB = mPreviousB = mB;
}

void LineEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector(stream, mA);
    WriteVector(stream, mB);
}

// Two vectors of three 8-byte doubles; has to grow with Save.
int32_t LineEmitter::GetDiskUsed(const Stream& stream) const { return ParticleEmitter::GetDiskUsed(stream) + 48; }

// ---------------------------------------------------------------------------

CubeEmitter::CubeEmitter()
    : mPosition(0, 0, 0), mX(1, 0, 0), mY(0, 1, 0), mZ(0, 0, 1), mBoxSize(1, 1, 1)
{
}

CubeEmitter::~CubeEmitter() = default;

// Thins out emission after long steps. mTimeStep is set in UpdateByTime and starts at 0, so a box
// driven only by Step is not thinned.
int32_t CubeEmitter::Damp(int32_t count) const
{
    if (mTimeStep >= 0.1)
        return static_cast<int32_t>(count * (1.0 - LongStepDamping(mTimeStep)));
    return count;
}

// Picks a point in a box centred on mPosition: a size of 4 gives offsets from -2 to 2 along that
// axis. The axes are used as given, so their length scales the box. The draws run z, y, x, and
// reordering them would change the points that a given random sequence produces.
Vector3d CubeEmitter::BoxPoint() const
{
    const double z = ParticleRandom() * mBoxSize.z - mBoxSize.z / 2;
    const double y = ParticleRandom() * mBoxSize.y - mBoxSize.y / 2;
    const double x = ParticleRandom() * mBoxSize.x - mBoxSize.x / 2;
    return mPosition + mX * x + mY * y + mZ * z;
}

// Has no path to follow, so the particles are simply scattered through the box at its present
// position.
int32_t CubeEmitter::Step()
{
    ParticleEmitter::Step();
    if (mSystem == nullptr)
        return 0;
    mCurrentStep = mSystem->GetStepCount();
    const int32_t wanted = Damp(EmissionCount());
    if (wanted == 0)
        return 0;
    const int32_t count = ClampToRoom(wanted);
    int32_t emitted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = mSystem->PopFreeSlot();
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        particle.position = BoxPoint();
        particle.previousPosition = particle.position;
        ++emitted;
    }
    return emitted;
}

int32_t CubeEmitter::UpdateByTime(double time)
{
    if (ParticleEmitter::UpdateByTime(time) == 0 || mSystem == nullptr)
        return 0;
    const int32_t count = TimeEmissionCount();
    int32_t emitted = 0;
    // The search starts at a cursor kept by the system, so a later search can go on where this one
    // stopped. Dead entries before the cursor are not considered in this call.
    int32_t slot = mSystem->GetSearchCursor() - 1;
    for (int32_t i = 0; i < count; ++i) {
        slot = FindDeadSlot(slot + 1);
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        particle.position = BoxPoint();
        particle.previousPosition = particle.position;
        // Moved past each slot as it is filled, so the cursor is right even when the loop ends
        // early.
        mSystem->SetSearchCursor(slot + 1);
        ++emitted;
    }
    return emitted;
}

void CubeEmitter::Load(Stream& stream, StreamLink& link)
{
    ParticleEmitter::Load(stream, link);
    if (!Loading(stream))
        return;
    // Position, three axes and size, in the order Save writes them. Each falls back to its
    // constructor value, so one bad vector still leaves a usable unit box.
    mPosition = ReadVector(stream, Vector3d(0, 0, 0), "CubeEmitter::Load", *this);
    mX = ReadVector(stream, Vector3d(1, 0, 0), "CubeEmitter::Load", *this);
    mY = ReadVector(stream, Vector3d(0, 1, 0), "CubeEmitter::Load", *this);
    mZ = ReadVector(stream, Vector3d(0, 0, 1), "CubeEmitter::Load", *this);
    mBoxSize = ReadVector(stream, Vector3d(1, 1, 1), "CubeEmitter::Load", *this);
}

void CubeEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector(stream, mPosition);
    WriteVector(stream, mX);
    WriteVector(stream, mY);
    WriteVector(stream, mZ);
    WriteVector(stream, mBoxSize);
}

// Five vectors of 24 bytes each: position, three axes and size.
int32_t CubeEmitter::GetDiskUsed(const Stream& stream) const { return ParticleEmitter::GetDiskUsed(stream) + 120; }

// ---------------------------------------------------------------------------

PointEmitter::PointEmitter() : mPlanned(0, 0, 0), mBase(0, 0, 0), mIncrement(0, 0, 0) {}
PointEmitter::~PointEmitter() = default;

// Plans the path to a position as LineEmitter::SetLine does for its two ends: a move of 10 units
// due five steps from now gives an increment of 2. The reset, zero-rate and jump rules are the
// same.
void PointEmitter::MoveTo(const Vector3d& position, int32_t stepIndex, bool reset)
{
    mPlanned = position;
    mTargetStep = stepIndex;
    if (reset || mRate == 0.0)
        mBase = position;
    if (stepIndex == mCurrentStep)
        mIncrement = position - mBase;
    else
        mIncrement = (position - mBase) / (static_cast<double>(stepIndex) - mCurrentStep);
    if (mIncrement.Length() > mMaximumJump) {
        mBase = position;
        mIncrement = Vector3d(0, 0, 0);
    }
    if (position.x == 0.0 && position.y == 0.0 && position.z == 0.0)
        LogInfo("Warning, Emitter at origin");
}

void PointEmitter::MoveToAtTime(const Vector3d& position, double time, bool reset)
{
    MoveTo(position, mSystem != nullptr ? mSystem->GetStepsDue(time) : 0, reset);
}

// Spreads the step's particles along the path from the base, then advances the base. As with the
// line, the base stays where it is when no particle is due.
int32_t PointEmitter::Step()
{
    ParticleEmitter::Step();
    if (mSystem == nullptr)
        return 0;
    mCurrentStep = mSystem->GetStepCount();
    const int32_t wanted = EmissionCount();
    if (wanted == 0)
        return 0;
    const int32_t count = ClampToRoom(wanted);
    int32_t emitted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = mSystem->PopFreeSlot();
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        particle.position = mBase + mIncrement * (static_cast<double>(i) / count);
        particle.previousPosition = particle.position;
        // The increment is a distance per step, so multiplying by the steps per second makes it a
        // velocity. A particle leaving at 3 along x from an emitter moving at 4 along y ends up
        // with speed 5 and direction (0.6, 0.8, 0).
        if (mInheritVelocity)
            SetVelocity(particle, particle.direction * particle.speed +
                                      mIncrement * static_cast<double>(ParticleSystem::STEPS_PER_SECOND));
        ++emitted;
    }
    mBase += mIncrement;
    return emitted;
}

// Places the whole batch at the base without spreading it, and only then moves the base to the
// planned position, which the next batch will use.
int32_t PointEmitter::UpdateByTime(double time)
{
    if (ParticleEmitter::UpdateByTime(time) == 0 || mSystem == nullptr)
        return 0;
    const int32_t count = TimeEmissionCount();
    int32_t emitted = 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < count; ++i) {
        slot = FindDeadSlot(slot + 1);
        if (slot < 0)
            break;
        Particle& particle = mSystem->GetParticles()[slot];
        InitParticle(particle);
        particle.position = mBase;
        particle.previousPosition = mBase;
        ++emitted;
    }
    mBase = mPlanned;
    return emitted;
}

void PointEmitter::Load(Stream& stream, StreamLink& link)
{
    ParticleEmitter::Load(stream, link);
    if (!Loading(stream))
        return;
    mPlanned = ReadVector(stream, Vector3d(0, 0, 0), "PointEmitter::Load", *this);
    // Without this the next MoveTo would plan its path from the origin instead of the loaded
    // place.
    mBase = mPlanned;
}

void PointEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector(stream, mPlanned);
}

int32_t PointEmitter::GetDiskUsed(const Stream& stream) const { return ParticleEmitter::GetDiskUsed(stream) + 24; }

// ---------------------------------------------------------------------------

SingleEmitter::SingleEmitter() : mPosition(0, 0, 0)
{
    // Replaces the base class's 0 with a little time left; EmitOne sets it to 0 once the particle
    // exists.
    mRemainingDuration = 0.01;
}

SingleEmitter::~SingleEmitter() = default;

// Needs a system and a valid slot, which both callers check. Setting the duration to 0 marks the
// work as done, but nothing here refuses a second call, so whoever drives the emitter must stop
// it.
int32_t SingleEmitter::EmitOne(int32_t slot)
{
    Particle& particle = mSystem->GetParticles()[slot];
    InitParticle(particle);
    particle.position = mPosition;
    particle.previousPosition = mPosition;
    LogInfoTo(gLogParticles, "created single particle %s", GetName().GetText());
    mRemainingDuration = 0.0;
    return 1;
}

// Ignores the rate and the carry: one free slot is one particle. With a full pool it emits nothing
// and can try again on the next step.
int32_t SingleEmitter::Step()
{
    ParticleEmitter::Step();
    if (mSystem == nullptr)
        return 0;
    mCurrentStep = mSystem->GetStepCount();
    const int32_t slot = mSystem->PopFreeSlot();
    return slot < 0 ? 0 : EmitOne(slot);
}

// Searches from slot 0, because only one entry is needed. The first call just starts the clock in
// the base class, so the particle appears on the second at the earliest.
int32_t SingleEmitter::UpdateByTime(double time)
{
    if (ParticleEmitter::UpdateByTime(time) == 0 || mSystem == nullptr)
        return 0;
    const int32_t slot = FindDeadSlot(0);
    return slot < 0 ? 0 : EmitOne(slot);
}

// Takes effect at once; with a single particle there is no path to spread over steps.
void SingleEmitter::MoveTo(const Vector3d& position, int32_t /*stepIndex*/, bool /*reset*/)
{
    mPosition = position;
}

// Adds the position when the source is also a single emitter; any other source leaves it
// unchanged. InitParticle calls MoveTo afterwards and so overrides it.
void SingleEmitter::CopySettings(const ParticleEmitter& source)
{
    ParticleEmitter::CopySettings(source);
    if (const auto* single = dynamic_cast<const SingleEmitter*>(&source))
        mPosition = single->mPosition;
}

void SingleEmitter::Load(Stream& stream, StreamLink& link)
{
    ParticleEmitter::Load(stream, link);
    if (!Loading(stream))
        return;
    mPosition = ReadVector(stream, Vector3d(0, 0, 0), "SingleEmitter::Load", *this);
}

void SingleEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector(stream, mPosition);
}

int32_t SingleEmitter::GetDiskUsed(const Stream& stream) const { return ParticleEmitter::GetDiskUsed(stream) + 24; }

// ---------------------------------------------------------------------------

ParticleCascade::ParticleCascade() : mEntries(0, 1) {}
ParticleCascade::~ParticleCascade() = default;

// An index out of range gives the nearest entry and an empty cascade a default one. The entry is
// returned by value, so changing it does not alter the cascade.
ParticleCascade::Entry ParticleCascade::GetEntry(int32_t index) const
{
    if (mEntries.GetQuantity() == 0)
        return Entry();
    return mEntries[std::clamp(index, 0, mEntries.GetQuantity() - 1)];
}

// Only ever shortens the list; a negative count or one at or above the present length is ignored.
void ParticleCascade::Truncate(int32_t count)
{
    if (count >= 0 && count < mEntries.GetQuantity())
        mEntries.SetQuantity(count);
}

// The counterpart of ParticleEmitter::BreakLinks: the entries refer to emitters and child cascades
// that may lead back here, so they are given up as well.
void ParticleCascade::BreakLinks()
{
    Object::BreakLinks();
    mEntries.Reserve(0, false);
}

} // namespace Ro3
