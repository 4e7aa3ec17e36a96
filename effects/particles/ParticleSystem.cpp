/*
 * Runs a particle simulation in fixed steps behind a controller's variable update time.
 * ParticleSystem owns the pool, the free list, the emitters and forces, and works out how many
 * steps are due; DynamicParticleSystem ages, emits, applies forces and moves in each step, then
 * writes the live particles into the instance records once per update. A slot's life runs from
 * PopFreeSlot through an emitter to AgeParticles, which gives it back. SetObject must come first,
 * because it sizes the pool from the geometry. WrappingParticleSystem folds positions into a box
 * between forces and movement.
 */
#include "effects/particles/ParticleSystem.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleSystem, "Ro3.ParticleSystem", Controller);
RO3_IMPLEMENT_RTTI(DynamicParticleSystem, "Ro3.DynamicParticleSystem", ParticleSystem);
RO3_REGISTER_FACTORY(DynamicParticleSystem);
RO3_IMPLEMENT_RTTI(WrappingParticleSystem, "Ro3.WrappingParticleSystem", DynamicParticleSystem);
RO3_REGISTER_FACTORY(WrappingParticleSystem);

namespace {

const char* NameOf(const Object* object)
{
    return object != nullptr ? object->GetName().GetText() : "";
}

} // namespace

// A negative start time means that the clock has not started, and GetStepsDue then answers 0.
ParticleSystem::ParticleSystem()
    : mParticles(0, 1), mLastTime(0.0), mAccumulatedTime(0.0), mInverseAccumulatedTime(0.0), mLastLoadReport(0.0),
      mStepCounter(0), mStartTime(-1.0), mLiveCount(0), mSearchCursor(0), mFreeList(0, 1), mFreeCount(0),
      mEmitters(0, 1), mForces(0, 1), mBrightnessSource(nullptr), mEmittersToLink(0), mForcesToLink(0)
{
}

ParticleSystem::~ParticleSystem() = default;

ParticleInstances* ParticleSystem::GetInstances() const
{
    // A cross-cast from the scene object to its instance interface; the result is null when there
    // is no object or it is of another kind.
    return dynamic_cast<ParticleInstances*>(GetObject());
}

bool ParticleSystem::Update(double appTime)
{
    // The forced update time stands for "run again now", not for a time:
    // no time passes for the simulation.
    if (appTime == FORCE_UPDATE_TIME || !std::isfinite(appTime))
        return false;
    if (!Controller::Update(appTime) || GetObject() == nullptr)
        return false;
    // On the first update, or when the clock has run backwards, the count starts anew from this
    // time; otherwise the whole application time so far would be simulated at once.
    if (appTime < mLastTime || mLastTime == 0.0) {
        mLastTime = appTime;
        mStartTime = appTime;
    }
    mAccumulatedTime += appTime - mLastTime;
    if (mAccumulatedTime < 0.0)
        mAccumulatedTime = 0.0;
    mLastTime = appTime;
    // This also guards the division below. The first update ends here, as no time has passed since
    // its own start.
    if (mAccumulatedTime == 0.0)
        return false;
    mInverseAccumulatedTime = 1.0 / mAccumulatedTime;
    return true;
}

// Setting a new object drops all live particles. A null object leaves the pool as it is, and an
// object without instance records gives an empty pool.
void ParticleSystem::SetObject(SceneObject* object)
{
    Controller::SetObject(object);
    if (object == nullptr)
        return;
    ParticleInstances* instances = GetInstances();
    int32_t capacity = instances != nullptr ? instances->GetInstanceCapacity() : 0;
    if (capacity < 0 || capacity > MAX_CAPACITY) {
        LogErrorTo(gLogParticles, "ParticleSystem::SetObject: %i particles of '%s' held to %i", capacity,
                   NameOf(object), capacity < 0 ? 0 : MAX_CAPACITY);
        capacity = capacity < 0 ? 0 : MAX_CAPACITY;
    }
    mParticles.Reserve(capacity, false);
    mParticles.SetQuantity(capacity);
    mFreeList.Reserve(capacity, false);
    mFreeList.SetQuantity(capacity);
    ResetPool();
}

void ParticleSystem::ResetPool()
{
    const int32_t count = mParticles.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        Particle& particle = mParticles[i];
        particle.alive = false;
        particle.emitter = nullptr;
        particle.continuousEmitter = nullptr;
        particle.destructionEmitter = nullptr;
        // The free list is a stack of slot numbers taken from its end: with 4 slots the first one
        // handed out is slot 3.
        mFreeList[i] = i;
    }
    mFreeCount = std::min(count, mFreeList.GetQuantity());
    mLiveCount = 0;
    mSearchCursor = 0;
}

void ParticleSystem::Clear()
{
    ResetPool();
    // The records are emptied at once, so the old particles are not drawn until the next step
    // writes them anew.
    if (ParticleInstances* instances = GetInstances())
        instances->SetActiveInstanceCount(0);
    LogInfoTo(gLogParticles, "particlesystem cleared");
}

int32_t ParticleSystem::GetStepsDue(double appTime)
{
    if (mStartTime < 0.0)
        return 0;
    if (appTime < mStartTime) {
        mStartTime = appTime;
        return 0;
    }
    // Counting from the start time, and not adding up frame times, keeps rounding errors from
    // building up. With steps of 0.02 s, 1.05 s since the start gives 52.
    const double steps = std::trunc((appTime - mStartTime) * STEPS_PER_SECOND);
    // Converting a double outside the range of int32_t is undefined, hence the limit.
    return steps >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int32_t>(steps);
}

int32_t ParticleSystem::StepsBehind(double appTime)
{
    const int32_t due = GetStepsDue(appTime);
    // With 103 steps due and a counter at 100, 3 are to be run. The counter itself moves on in
    // RunSteps.
    int32_t behind = due - mStepCounter;
    if (behind < 0) {
        // After the clock has gone back the counter is lowered to match; otherwise the system
        // would stand still until the clock caught up.
        mStepCounter = due;
        LogInfoTo(gLogParticles, "negative particle physics steps!");
        behind = 0;
    }
    return behind;
}

// True at most once in 5 seconds. Asking has an effect: a true answer restarts the interval, and
// so does a clock that runs backwards.
bool ParticleSystem::ShouldReportLoad(double appTime)
{
    if (appTime < mLastLoadReport) {
        mLastLoadReport = appTime;
        return false;
    }
    if (appTime - mLastLoadReport > 5.0) {
        mLastLoadReport = appTime;
        return true;
    }
    return false;
}

void ParticleSystem::SetEmitterTarget(Object* target)
{
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        if (Ptr<ParticleEmitter> emitter = mEmitters[i])
            emitter->SetTarget(target);
}

// The first empty slot is reused, so emitters that come and go do not lengthen the list. There is
// no test for duplicates: an emitter added twice holds two slots and is stepped twice.
void ParticleSystem::AddEmitter(ParticleEmitter* emitter)
{
    if (emitter == nullptr)
        return;
    int32_t slot = 0;
    while (slot < mEmitters.GetQuantity() && mEmitters[slot])
        ++slot;
    if (slot < mEmitters.GetQuantity())
        mEmitters[slot] = emitter;
    else
        mEmitters.Append(Ptr<ParticleEmitter>(emitter));
    emitter->SetParticleSystem(this);
}

void ParticleSystem::AddForce(ParticleForce* force)
{
    if (force == nullptr)
        return;
    int32_t slot = 0;
    while (slot < mForces.GetQuantity() && mForces[slot])
        ++slot;
    if (slot < mForces.GetQuantity())
        mForces[slot] = force;
    else
        mForces.Append(Ptr<ParticleForce>(force));
}

// The slot is emptied and the list not shortened, so the indices of the other emitters stay valid,
// even during UpdateEmitters. Only the first match is removed.
void ParticleSystem::RemoveEmitter(ParticleEmitter* emitter)
{
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        if (mEmitters[i].Get() == emitter && emitter != nullptr) {
            mEmitters[i] = nullptr;
            return;
        }
}

void ParticleSystem::RemoveForce(ParticleForce* force)
{
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        if (mForces[i].Get() == force && force != nullptr) {
            mForces[i] = nullptr;
            return;
        }
}

void ParticleSystem::AddCollider(const RayQueryP2* collider)
{
    if (collider == nullptr) {
        LogError("ParticleSystem::AddCollider: collider is NULL");
        return;
    }
    // The order of adding matters: MoveAndCollide goes through the colliders in turn, and a later
    // one sees the motion an earlier one has changed.
    mColliders.push_back(collider);
}

// Null stands both for an index out of range and for an emptied slot, so callers going through the
// list must expect gaps.
ParticleEmitter* ParticleSystem::GetEmitter(int32_t index) const
{
    return index >= 0 && index < mEmitters.GetQuantity() ? mEmitters[index].Get() : nullptr;
}

ParticleForce* ParticleSystem::GetForce(int32_t index) const
{
    return index >= 0 && index < mForces.GetQuantity() ? mForces[index].Get() : nullptr;
}

// A full list ignores the slot, which keeps the write inside the array. The same slot must not be
// given back twice, or two particles would share it.
void ParticleSystem::ReleaseSlot(int32_t slot)
{
    if (mFreeCount < mFreeList.GetQuantity())
        mFreeList[mFreeCount++] = slot;
}

// Returns -1 when the pool is used up. Taking a slot does not change the live count; that happens
// in UpdateEmitters.
int32_t ParticleSystem::PopFreeSlot()
{
    if (mFreeCount <= 0)
        return -1;
    return mFreeList[--mFreeCount];
}

void ParticleSystem::UpdateEmitters()
{
    // An emitter's step may add emitters (a particle's continuous sub-emitter),
    // which can move the list: each is held and reached by index.
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i) {
        Ptr<ParticleEmitter> emitter = mEmitters[i];
        if (!emitter)
            continue;
        // The result must be the number of particles brought to life, because AgeParticles takes
        // one off the live count for each death.
        mLiveCount += emitter->Step();
        if (emitter->GetRemoveWhenExpired() && emitter->GetRemainingDuration() <= 0.0) {
            LogInfoTo(gLogParticles, "Removed Emitter %s, %i", NameOf(emitter.Get()), i);
            // The local pointer still holds the emitter here, and the emptied slot leaves the loop
            // index valid.
            mEmitters[i] = nullptr;
        }
    }
}

Object* ParticleSystem::GetObjectByName(const String& name)
{
    // The system's own part is searched first, then the emitters, then the forces; the first match
    // ends the search.
    Object* found = Controller::GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mEmitters.GetQuantity(); ++i)
        if (mEmitters[i])
            found = mEmitters[i]->GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mForces.GetQuantity(); ++i)
        if (mForces[i])
            found = mForces[i]->GetObjectByName(name);
    return found;
}

void ParticleSystem::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Controller::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        if (mEmitters[i])
            mEmitters[i]->GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        if (mForces[i])
            mForces[i]->GetAllObjectsByName(name, objects);
}

void ParticleSystem::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    // Cleared before anything can fail, so after a broken load Link does not ask for references
    // that were not queued.
    mEmittersToLink = 0;
    mForcesToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t emitters = 0;
    int32_t forces = 0;
    stream.Read4(emitters);
    stream.Read4(forces);
    if (stream.HasLoadFailed())
        return;
    // Both counts are limited before they are added, which keeps the sum from overflowing.
    if (emitters < 0 || forces < 0 || emitters > MAX_STORED_MEMBERS || forces > MAX_STORED_MEMBERS) {
        LogErrorTo(gLogParticles, "ParticleSystem::Load: %i emitters and %i forces refused", emitters, forces);
        stream.FailLoad();
        return;
    }
    if (!stream.CheckCount(emitters + forces, 4, "ParticleSystem reference"))
        return;
    for (int32_t i = 0; i < emitters + forces; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        // Objects may not exist yet while loading, so only their numbers are queued; Link turns
        // them into pointers.
        link.Add(id);
    }
    mEmittersToLink = emitters;
    mForcesToLink = forces;
}

// References must be taken in the order in which Load queued them: emitters first, then forces. A
// reference that yields no object still takes a slot, as an empty one.
void ParticleSystem::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    mEmitters.Reserve(0, false);
    mForces.Reserve(0, false);
    mEmitters.Reserve(mEmittersToLink, false);
    mForces.Reserve(mForcesToLink, false);
    for (int32_t i = 0; i < mEmittersToLink; ++i) {
        Ptr<ParticleEmitter> emitter;
        link.LinkNext(stream, emitter);
        if (emitter)
            emitter->SetParticleSystem(this);
        mEmitters.Append(emitter);
    }
    for (int32_t i = 0; i < mForcesToLink; ++i) {
        Ptr<ParticleForce> force;
        link.LinkNext(stream, force);
        mForces.Append(force);
    }
    // The counts are used up, so linking a second time fetches nothing from the queue.
    mEmittersToLink = 0;
    mForcesToLink = 0;
}

bool ParticleSystem::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        if (mEmitters[i])
            stream.RegisterReference(mEmitters[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        if (mForces[i])
            stream.RegisterReference(mForces[i].Get(), this, referenceText);
    return true;
}

// Emptied slots are left out, so gaps close on saving: a list of A, empty, B is stored as 2
// references. The counts must match the pointers written after them, as Load relies on them.
void ParticleSystem::Save(Stream& stream)
{
    Controller::Save(stream);
    int32_t emitters = 0;
    int32_t forces = 0;
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        emitters += mEmitters[i] ? 1 : 0;
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        forces += mForces[i] ? 1 : 0;
    stream.Write4(emitters);
    stream.Write4(forces);
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        if (mEmitters[i])
            stream.WritePointer(mEmitters[i].Get());
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        if (mForces[i])
            stream.WritePointer(mForces[i].Get());
}

int32_t ParticleSystem::GetMemoryUsed() const
{
    // The base class has already counted its own members, so only the difference in size is added.
    // Arrays count by capacity, since reserved but unused entries take memory too.
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(ParticleSystem) - sizeof(Controller)) +
           mParticles.GetCapacity() * static_cast<int32_t>(sizeof(Particle)) + 4 * mFreeList.GetCapacity() +
           4 * (mEmitters.GetCapacity() + mForces.GetCapacity());
}

int32_t ParticleSystem::GetDiskUsed(const Stream& stream) const
{
    int32_t references = 0;
    for (int32_t i = 0; i < mEmitters.GetQuantity(); ++i)
        references += mEmitters[i] ? 1 : 0;
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        references += mForces[i] ? 1 : 0;
    // Two counts of 4 bytes and 4 bytes per reference: two emitters and one force take 20 bytes.
    return Controller::GetDiskUsed(stream) + 8 + 4 * references;
}

void ParticleSystem::BreakLinks()
{
    Controller::BreakLinks();
    // Particles refer to emitters as well, so clearing the two lists alone would leave links
    // behind.
    for (int32_t i = 0; i < mParticles.GetQuantity(); ++i) {
        mParticles[i].emitter = nullptr;
        mParticles[i].continuousEmitter = nullptr;
        mParticles[i].destructionEmitter = nullptr;
    }
    mEmitters.Reserve(0, false);
    mForces.Reserve(0, false);
}

// ---------------------------------------------------------------------------

DynamicParticleSystem::DynamicParticleSystem(bool first, bool second)
    : mFirstFlag(first), mSecondFlag(first ? second : true)
{
}

DynamicParticleSystem::~DynamicParticleSystem() = default;

bool DynamicParticleSystem::Update(double appTime)
{
    if (!ParticleSystem::Update(appTime))
        return false;
    const int32_t steps = StepsBehind(appTime);
    // The steps run before ConsumeSteps, because UpdateRenderData still needs the accumulated time
    // for the inverse frame time.
    RunSteps(steps);
    ConsumeSteps(steps);
    if (ShouldReportLoad(appTime)) {
        ParticleInstances* instances = GetInstances();
        LogInfoTo(gLogParticles, "dynamic particle system load %i,%i/%i, %s", mFreeCount, mLiveCount,
                  GetCapacity(), instances != nullptr ? instances->GetInstanceName() : "");
    }
    // True means that time has passed, even if it was too short for a step.
    return true;
}

bool DynamicParticleSystem::RunSteps(int32_t count)
{
    if (count <= 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        // The counter moves first, so that emitters moved during the step are given the number of
        // that step.
        IncrementStepCounter();
        Step();
    }
    // Done once after all steps, since only the final state is drawn. With no step due, the
    // records stay as they were.
    UpdateRenderData();
    return true;
}

// The order matters: ageing first frees slots that the emitters can fill in the same step, and new
// particles then get the forces and their first movement.
bool DynamicParticleSystem::Step()
{
    AgeParticles();
    UpdateEmitters();
    ApplyForces();
    MoveAndCollide();
    return true;
}

void DynamicParticleSystem::AgeParticles()
{
    const int32_t count = mParticles.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        Particle& particle = mParticles[i];
        // A particle with a lifetime of 0 or less does not age and so stays alive until the pool
        // is reset.
        if (!particle.alive || !(particle.lifetime > 0.0))
            continue;
        // A lifetime of 0.05 ends in the third step, when the age goes from 0.04 to 0.06.
        particle.age += STEP_SECONDS;
        if (!(particle.lifetime <= particle.age))
            continue;
        if (Ptr<ParticleEmitter> destruction = particle.destructionEmitter) {
            const Vector3d& p = particle.position;
            LogInfoTo(gLogParticles, "Started Destruction Emitter %s, %i at (%f,%f,%f)",
                      destruction->GetName().GetText(), i, p.x, p.y, p.z);
            // The emitter is placed where the particle died and joins its own system, which need
            // not be this one. If it is this one, it is stepped in the same step, as the emitters
            // come next.
            destruction->MoveTo(p, mStepCounter, false);
            if (ParticleSystem* owner = destruction->GetParticleSystem())
                owner->AddEmitter(destruction.Get());
        }
        // A slot taken again must not carry the last particle's sub-emitters.
        particle.alive = false;
        particle.continuousEmitter = nullptr;
        particle.destructionEmitter = nullptr;
        // The live count and the free list must change together. A dead particle is skipped at the
        // top of the loop, so its slot is given back once.
        --mLiveCount;
        ReleaseSlot(i);
    }
}

// Forces act in list order, each on the velocities that the one before it has left.
void DynamicParticleSystem::ApplyForces()
{
    for (int32_t i = 0; i < mForces.GetQuantity(); ++i)
        if (ParticleForce* force = mForces[i].Get())
            force->ApplyStep(*this);
}

void DynamicParticleSystem::MoveAndCollide()
{
    const int32_t count = mParticles.GetQuantity();
    const Vector3f down(0.0f, -1.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        Particle& particle = mParticles[i];
        if (!particle.alive)
            continue;
        particle.previousPosition = particle.position;
        Vector3d& p = particle.position;
        // A broken position would spoil the ray casts and the emitter's place, so the particle
        // stays where it is.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            LogInfoTo(gLogParticles, "particle %i not moved: position (%f,%f,%f) is not finite", i, p.x, p.y, p.z);
            continue;
        }
        const double stepSpeed = particle.speed * STEP_SECONDS;
        // The distance covered in one step, not a velocity; the collision below works on this and
        // it is turned back into a velocity at the end.
        Vector3d motion(particle.direction.x * stepSpeed, particle.direction.y * stepSpeed,
                        particle.direction.z * stepSpeed);
        float size = 1.0f;
        // This also keeps the division by the lifetime from dividing by zero. An ageing particle
        // without an emitter has no size curve and is taken as size 1.
        if (particle.lifetime == 0.0)
            size = static_cast<float>(particle.size);
        else if (particle.emitter)
            size = particle.emitter->GetSizeCurve().Evaluate(static_cast<float>(particle.age / particle.lifetime)) *
                   static_cast<float>(particle.size);
        const float radius = 0.3f * size;
        const double predictedHeight = p.y + motion.y;
        bool collided = false;
        double surfaceLevel = 0.0;
        for (const RayQueryP2* collider : mColliders) {
            RayHitP2 hit{};
            // The ray starts high above the place the particle is moving to and reaches from y
            // 10000 down to -10000; surfaces outside that range are not found.
            const Vector3f origin(static_cast<float>(p.x + motion.x), 10000.0f, static_cast<float>(p.z + motion.z));
            // No surface under the point: nothing to collide with.
            if (!collider->CastRay(hit, origin, down, 20000.0f, -1))
                continue;
            surfaceLevel = static_cast<double>(hit.point.y + radius);
            if (!(predictedHeight < surfaceLevel))
                continue;
            const Vector3d normal(hit.normal.x, hit.normal.y, hit.normal.z);
            // Negative while the particle moves into the surface. With an upward normal, motion
            // (0.1, -0.2, 0) and bounce 0.5, push is -0.3 and the vertical motion becomes 0.1:
            // half the speed, turned round. Bounce 0 would leave it sliding at 0.
            const double push = normal.Dot(motion) * (1.0 + particle.bounce);
            if (!(push < 0.0))
                continue;
            motion -= normal * push;
            // Resistance takes its share of the remaining motion, and bounce gives part of that
            // back along the normal. Motion of almost no length is left as it is.
            const double length = motion.Length();
            if (length > 0.0001)
                motion = motion * (1.0 - particle.resistance) +
                         normal * (particle.bounce * particle.resistance * length);
            collided = true;
        }
        p += motion;
        const Vector3d velocity = motion * static_cast<double>(STEPS_PER_SECOND);
        const double oldSpeed = particle.speed;
        SetVelocity(particle, velocity);
        if (collided && particle.speed > oldSpeed)
            LogInfo("Particle Speed increased from %f to %f", oldSpeed, particle.speed);
        if (collided) {
            const double lifted = static_cast<double>(radius) + surfaceLevel;
            if (lifted > p.y) {
                const double moved = p.y;
                p.y = lifted;
                // The previous height is shifted too, so the lift does not show up as motion.
                // Going from 1.0 to 0.9 and lifted to 1.2, the previous height becomes 1.3 and the
                // difference stays -0.1.
                particle.previousPosition.y = lifted - (moved - particle.previousPosition.y);
            }
        }
        // Done after the lift, so that the sub-emitter sits at the particle's final place.
        if (particle.continuousEmitter)
            particle.continuousEmitter->MoveTo(p, mStepCounter, false);
    }
}

void DynamicParticleSystem::UpdateRenderData()
{
    ParticleInstances* instances = GetInstances();
    if (instances == nullptr)
        return;
    instances->SetInverseFrameTime(mAccumulatedTime > 0.0 ? static_cast<float>(1.0 / mAccumulatedTime) : 0.0f);
    // The smaller of the two sizes, so neither the pool nor the records are overrun if they
    // differ.
    const int32_t capacity = std::min(instances->GetInstanceCapacity(), mParticles.GetQuantity());
    instances->SetActiveInstanceCount(capacity);
    instances->SetBoundCentre(instances->GetInstanceOrigin());
    ParticleInstance* records = instances->GetInstanceData();
    const int32_t frames = std::max(instances->GetFrameCount(), 1);
    int32_t written = 0;
    for (int32_t i = 0; i < mParticles.GetQuantity() && written < capacity; ++i) {
        const Particle& particle = mParticles[i];
        if (!particle.alive)
            continue;
        // Live particles are packed without gaps, so a record's number is not the particle's slot
        // and can change from one update to the next.
        ParticleInstance& record = records[written++];
        record.position = Vector3f(static_cast<float>(particle.position.x), static_cast<float>(particle.position.y),
                                   static_cast<float>(particle.position.z));
        record.motion = Vector3f(static_cast<float>(particle.position.x - particle.previousPosition.x),
                                 static_cast<float>(particle.position.y - particle.previousPosition.y),
                                 static_cast<float>(particle.position.z - particle.previousPosition.z));
        // A source value of 200 gives 0.78. Without a source the record keeps the brightness it
        // has.
        if (mBrightnessSource != nullptr)
            record.brightness = static_cast<float>(mBrightnessSource->GetBrightness(record.position, 0, 0)) * 0.0039f;
        double lifeFraction = 0.0;
        double alpha = particle.alpha;
        double size = particle.size;
        // Particles without a lifetime have no life fraction and use their plain alpha and size.
        if (particle.lifetime != 0.0) {
            lifeFraction = particle.age / particle.lifetime;
            if (particle.emitter) {
                alpha = particle.emitter->GetAlphaCurve().Evaluate(static_cast<float>(lifeFraction)) * alpha;
                size = particle.emitter->GetSizeCurve().Evaluate(static_cast<float>(lifeFraction)) * size;
            }
        }
        record.alpha = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
        record.size = static_cast<float>(size);
        // Mode 0 runs at 16 frames a second, shifted by the slot so that neighbours differ: slot 3
        // at age 0.5 with 4 frames gives (3 + 8) % 4 = 3. Mode 1 spreads the frames once over the
        // life: halfway through 4 frames is frame 2. The limits keep the conversions to integers
        // in range, and any other mode leaves the record's frame alone.
        if (particle.frameMode == -1)
            record.frame = particle.frame;
        else if (particle.frameMode == 0)
            record.frame = static_cast<int32_t>((static_cast<int64_t>(i) +
                                                 static_cast<int64_t>(std::trunc(std::min(16.0 * particle.age, 1e9)))) %
                                                frames);
        else if (particle.frameMode == 1)
            record.frame = static_cast<int32_t>(std::trunc(std::clamp(lifeFraction, -1e9, 1e9) * frames));
    }
    // The count is cut to the records written before the geometry rebuilds, because it builds
    // quads for the active ones.
    instances->SetActiveInstanceCount(written);
    instances->UpdateInstances();
}

// ---------------------------------------------------------------------------

WrappingParticleSystem::WrappingParticleSystem(const Vector3d& boxSize)
    : mBoxCentre(0, 0, 0), mBoxSize(boxSize)
{
}

WrappingParticleSystem::~WrappingParticleSystem() = default;

// Wrapping comes before MoveAndCollide stores the previous position, so the jump across the box
// does not appear as motion in the instance records.
void WrappingParticleSystem::ApplyForces()
{
    DynamicParticleSystem::ApplyForces();
    Wrap();
}

void WrappingParticleSystem::Wrap()
{
    // A size of 0 on any axis turns wrapping off altogether and keeps the division below from
    // dividing by zero.
    if (mBoxSize.x == 0.0 || mBoxSize.y == 0.0 || mBoxSize.z == 0.0)
        return;
    ParticleInstances* instances = GetInstances();
    const Vector3f origin = instances != nullptr ? instances->GetInstanceOrigin() : Vector3f(0, 0, 0);
    // Taken anew in each step, so the box follows the geometry; particles left behind come in
    // again on the other side.
    mBoxCentre = Vector3d(origin.x, origin.y, origin.z);
    const Vector3d minimum = mBoxCentre - mBoxSize * 0.5;
    for (int32_t i = 0; i < mParticles.GetQuantity(); ++i) {
        Particle& particle = mParticles[i];
        if (!particle.alive)
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            double& coordinate = particle.position[axis];
            // Counts whole box lengths from the lower edge. With a minimum of -5 and a size of 10,
            // 7 gives 1 fold and becomes -3. Truncation goes towards zero, so below the edge one
            // more is taken off: -12 gives 0 - 1 = -1 and becomes -2.
            double folds = std::trunc((coordinate - minimum[axis]) / mBoxSize[axis]);
            if (coordinate < minimum[axis])
                folds -= 1.0;
            coordinate -= folds * mBoxSize[axis];
        }
    }
}

void WrappingParticleSystem::Load(Stream& stream, StreamLink& link)
{
    DynamicParticleSystem::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    double size[3] = {0, 0, 0};
    stream.Read8Array(3, size);
    if (stream.HasLoadFailed())
        return;
    // One unusable size is enough to switch wrapping off, as Wrap needs all three.
    for (double& value : size)
        if (!std::isfinite(value) || value < 0.0) {
            LogErrorTo(gLogParticles, "WrappingParticleSystem::Load: box size %f taken as 0", value);
            value = 0.0;
        }
    mBoxSize = Vector3d(size[0], size[1], size[2]);
}

void WrappingParticleSystem::Save(Stream& stream)
{
    DynamicParticleSystem::Save(stream);
    stream.Write8(mBoxSize.x);
    stream.Write8(mBoxSize.y);
    stream.Write8(mBoxSize.z);
}

int32_t WrappingParticleSystem::GetDiskUsed(const Stream& stream) const
{
    // Three doubles for the box size; the centre is not stored because Wrap works it out.
    return DynamicParticleSystem::GetDiskUsed(stream) + 24;
}

} // namespace Ro3
