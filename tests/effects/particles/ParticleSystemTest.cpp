/*
 * Drives particle systems by hand and checks stepping, emission, forces, collision, wrapping and
 * the saved record. Most tests build a Rig, which attaches a system to a quad mesh and so gives it
 * a pool; particles then come from Spawn or from an emitter. From there a test calls Update with
 * absolute times, Step for one fixed step of 0.02 seconds, or a single stage such as ApplyForces
 * or MoveAndCollide. Random draws come from one shared generator, so tests that depend on exact
 * values seed it first. The record tests go without a mesh and pass the system through save and
 * load.
 */
#include "effects/particles/ParticleSystem.h"

#include "core/math/MathHelpers.h"
#include "core/objects/Stream.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ParticleSystemTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Flat ground at a height; with hits off it answers no surface, though it
// still fills the record as if the ground were far above.
class FlatGround : public RayQueryP2 {
public:
    explicit FlatGround(float height, bool hits = true) : height(height), hits(hits) {}
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        // Counted before the hit test, so a test can tell a ray that missed from a ray that was
        // not cast. The counter is mutable because CastRay is const.
        ++casts;
        out.normal = Vector3f(0, 1, 0);
        if (!hits) {
            out.point = Vector3f(origin.x, 1000.0f, origin.z);
            return false;
        }
        out.point = Vector3f(origin.x, height, origin.z);
        return true;
    }
    float height;
    bool hits;
    mutable int casts = 0;
};

// A system of the given kind driving a quad mesh of the given pool size.
template <class System> struct Rig {
    // The mesh is held by a Ptr, the system by a plain pointer that relies on the attachment to
    // the mesh. Don't use the system once the mesh is gone.
    Ptr<ParticleQuadMesh> mesh;
    System* system;

    explicit Rig(int32_t capacity, System* made = new System())
        : mesh(new ParticleQuadMesh(capacity)), system(made)
    {
        mesh->SetName("snow");
        // Attaching gives the system its pool, sized to the mesh's capacity. Popping a slot or
        // stepping has to come after this.
        mesh->AttachController(system);
    }

    // A live particle placed by hand.
    Particle& Spawn(const Vector3d& position, const Vector3d& direction, double speed)
    {
        // Needs a free slot, so a test must not spawn more particles than the rig's capacity. The
        // pop doesn't mark the particle or count it; the lines below do both, as an emitter would
        // have to.
        const int32_t slot = system->PopFreeSlot();
        Particle& particle = system->GetParticles()[slot];
        particle.alive = true;
        particle.position = position;
        // Starting with both positions equal means the particle has no motion behind it yet.
        particle.previousPosition = position;
        particle.direction = direction;
        particle.speed = speed;
        system->AddLiveCount(1);
        // The reference points into the system's pool, so a test sees what later steps do to the
        // particle. Fields not set here, such as mass and lifetime, keep their defaults, and the
        // default lifetime is the one that doesn't end.
        return particle;
    }
};

} // namespace

TEST(ParticleSystem, AttachingSizesThePoolAndFreesEverySlot)
{
    Rig<DynamicParticleSystem> rig(7);
    EXPECT_EQ(rig.system->GetCapacity(), 7);
    EXPECT_EQ(rig.system->GetFreeCount(), 7);
    EXPECT_EQ(rig.system->GetLiveCount(), 0);
    // A stack: the last slot comes first.
    EXPECT_EQ(rig.system->PopFreeSlot(), 6);
}

TEST(ParticleSystem, StepsDueCountFiftyASecondWhateverTheFrames)
{
    // The frames add up to 1.01 seconds: 50 steps of 0.02 and 0.01 left over. Ending half way
    // between two steps keeps rounding in the sum from tipping the count to 49 or 51.
    const std::vector<double> frames = {0.013, 0.05, 0.0071, 0.2, 0.11, 0.033, 0.4, 0.1969};
    Rig<DynamicParticleSystem> rig(4);
    const double start = 10.0;
    EXPECT_FALSE(rig.system->Update(start)); // the first update only sets the start
    EXPECT_EQ(rig.system->GetStepCount(), 0);
    double t = start;
    for (double frame : frames) {
        t += frame;
        rig.system->Update(t);
    }
    ASSERT_NEAR(t - start, 1.01, 1e-9);
    EXPECT_EQ(rig.system->GetStepsDue(t), 50);
    EXPECT_EQ(rig.system->GetStepCount(), 50);
    EXPECT_NEAR(rig.system->GetAccumulatedTime(), 0.01, 1e-9);
}

TEST(ParticleSystem, TwoUpdatesAtOneTimeRunNothingTheSecondTime)
{
    Rig<DynamicParticleSystem> rig(4);
    rig.system->Update(1.0);
    // Half a second at 0.02 a step is 25 steps. The repeated time then finds all of them done, and
    // Update reports false.
    EXPECT_TRUE(rig.system->Update(1.5));
    EXPECT_EQ(rig.system->GetStepCount(), 25);
    EXPECT_FALSE(rig.system->Update(1.5));
    EXPECT_EQ(rig.system->GetStepCount(), 25);
}

TEST(ParticleSystem, TimeGoingBackRestartsTheCountWithALine)
{
    LogCapture log(gLogParticles);
    Rig<DynamicParticleSystem> rig(4);
    rig.system->Update(5.0);
    rig.system->Update(6.0);
    EXPECT_EQ(rig.system->GetStepCount(), 50);
    // The start follows the earlier time, and the count starts again from it
    // with a line; the frame that finds the count ahead runs nothing.
    rig.system->Update(2.0);
    // The start is now 2.0, so 0.1 seconds makes 5 steps and 0.2 makes 10. Had the old start of
    // 5.0 or the old count of 50 survived, neither number could come out.
    rig.system->Update(2.1);
    EXPECT_TRUE(log.Contains("negative particle physics steps!"));
    EXPECT_EQ(rig.system->GetStepCount(), 5);
    rig.system->Update(2.2);
    EXPECT_EQ(rig.system->GetStepCount(), 10);
}

TEST(ParticleSystem, RandomValuesFollowTheSharedSequence)
{
    // The generator is shared by the whole program, so without this seed the draws would depend on
    // whichever tests ran before.
    SimpleRandomSeed(1);
    const int32_t expected[4] = {16838, 5759, 10113, 17516};
    for (int32_t value : expected)
        EXPECT_DOUBLE_EQ(ParticleRandom(), value / 32767.0);
}

TEST(ParticleSystem, EmissionAtFiftyAndTwentyFivePerSecond)
{
    struct Case {
        double rate;
        std::vector<int32_t> emitted;
    };
    // A step is 0.02 seconds, so 50 a second is one particle a step and 25 a second is one every
    // second step. A particle that becomes due exactly at the end of a step comes out in the next
    // one, which gives the leading zeros.
    const Case cases[] = {{50.0, {0, 1, 1, 1, 1, 1, 1, 1}}, {25.0, {0, 0, 1, 0, 1, 0, 1, 0}}};
    for (const Case& c : cases) {
        Rig<DynamicParticleSystem> rig(100);
        Ptr<LineEmitter> emitter(new LineEmitter());
        emitter->SetRate(c.rate);
        rig.system->AddEmitter(emitter.Get());
        std::vector<int32_t> emitted;
        for (size_t step = 0; step < c.emitted.size(); ++step) {
            // The change in the live count equals the number emitted because nothing dies here: no
            // lifetime is set, and the pool of 100 has room for all of them.
            const int32_t before = rig.system->GetLiveCount();
            rig.system->Step();
            emitted.push_back(rig.system->GetLiveCount() - before);
        }
        EXPECT_EQ(emitted, c.emitted) << "rate " << c.rate;
    }
}

TEST(ParticleSystem, EmissionStopsAtThePoolsCapacity)
{
    Rig<DynamicParticleSystem> rig(5);
    Ptr<CubeEmitter> emitter(new CubeEmitter());
    // 1000 a second is 20 particles a step, four times the pool, so the limit is met within the
    // first step. The second step then emits with no free slot at all.
    emitter->SetRate(1000.0);
    rig.system->AddEmitter(emitter.Get());
    rig.system->Step();
    EXPECT_EQ(rig.system->GetLiveCount(), 5);
    EXPECT_EQ(rig.system->GetFreeCount(), 0);
    rig.system->Step();
    EXPECT_EQ(rig.system->GetLiveCount(), 5);
}

TEST(ParticleSystem, GravityAfterOneAndFiftySteps)
{
    Rig<DynamicParticleSystem> rig(2);
    // The particle starts with no direction, so the downward one found below comes from gravity
    // alone.
    Particle& particle = rig.Spawn(Vector3d(0, 100, 0), Vector3d(0, 0, 0), 0.0);
    GravityForce gravity;
    gravity.ApplyStep(*rig.system);
    // One step adds 9.8 × 0.02 = 0.196. Fifty steps make one second and 9.8; the loop below starts
    // at 1 because this step already ran.
    EXPECT_NEAR(particle.speed, 0.196, 1e-6);
    EXPECT_EQ(particle.direction.y, -1.0);
    for (int i = 1; i < 50; ++i)
        gravity.ApplyStep(*rig.system);
    EXPECT_NEAR(particle.speed, 9.8, 1e-5);
    EXPECT_EQ(particle.direction.x, 0.0);
    EXPECT_EQ(particle.direction.z, 0.0);
}

TEST(ParticleSystem, GravityIgnoresMasslessParticlesAndDragTakesThemAsUnitMass)
{
    Rig<DynamicParticleSystem> rig(2);
    // The motion is sideways, so a pull from gravity would change both speed and direction. The
    // exact compare with 1.0 shows that a mass of zero skips the force altogether.
    Particle& particle = rig.Spawn(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 1.0);
    particle.mass = 0.0;
    GravityForce().ApplyStep(*rig.system);
    EXPECT_EQ(particle.speed, 1.0);
    DragForce().ApplyStep(*rig.system);
    // a = 0.02; loss = 0.02 × (1.293 × 0.5 × 0.02) × 1² × 500
    EXPECT_NEAR(particle.speed, 1.0 - 0.02 * (static_cast<double>(1.293f) * 0.01) * 500.0, 1e-12);
}

TEST(ParticleSystem, DragNeverTurnsAParticleRound)
{
    Rig<DynamicParticleSystem> rig(2);
    // High speed, size and resistance make the computed loss larger than the speed itself. The
    // speed must then stop at exactly zero with the direction kept, since a negative speed would
    // mean flying backwards.
    Particle& particle = rig.Spawn(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 300.0);
    particle.size = 3.0;
    particle.resistance = 1.0;
    DragForce drag;
    for (int i = 0; i < 3; ++i) {
        drag.ApplyStep(*rig.system);
        EXPECT_GE(particle.speed, 0.0);
    }
    EXPECT_EQ(particle.speed, 0.0);
    EXPECT_EQ(particle.direction.z, 1.0);
}

TEST(ParticleSystem, WrappingFoldsIntoTheBoxAroundTheGeometry)
{
    Rig<WrappingParticleSystem> rig(4, new WrappingParticleSystem(Vector3d(10, 10, 10)));
    // The box is centred on the mesh's world position, so x runs from 95 to 105 while y and z run
    // from -5 to 5.
    rig.mesh->GetWorld().SetTranslate(Vector3f(100, 0, 0));
    // At 92.5 this lies 2.5 below the lower face and comes back one box length further on, at
    // 102.5. The other one, at y = 12, comes down by 10 to 2.
    Particle& below = rig.Spawn(Vector3d(95 - 2.5, 0, 0), Vector3d(0, 0, 0), 0.0);
    Particle& above = rig.Spawn(Vector3d(100, 12.0, -5.0), Vector3d(0, 0, 0), 0.0);
    rig.system->ApplyForces();
    EXPECT_DOUBLE_EQ(below.position.x, 95 + 7.5);
    EXPECT_DOUBLE_EQ(above.position.y, 2.0);
    EXPECT_DOUBLE_EQ(above.position.z, -5.0); // the lower face belongs to the box
    // The fold moves the position but leaves the previous one where it was, so after a wrap the
    // difference of the two is not the particle's motion.
    EXPECT_EQ(below.previousPosition.x, 95 - 2.5);
}

TEST(ParticleSystem, WrappingWithAFlatBoxOnlyAppliesForces)
{
    // One extent of zero turns folding off for all three axes. The particle at x = 50 is far
    // outside the box's 10 units in x and still stays put, while gravity acts as usual.
    Rig<WrappingParticleSystem> rig(4, new WrappingParticleSystem(Vector3d(10, 0, 10)));
    Particle& particle = rig.Spawn(Vector3d(50, 0, 0), Vector3d(0, 0, 0), 0.0);
    rig.system->AddForce(new GravityForce());
    rig.system->ApplyForces();
    EXPECT_EQ(particle.position.x, 50.0);
    EXPECT_NEAR(particle.speed, 0.196, 1e-6);
}

TEST(ParticleSystem, BounceAndLiftOnAFlatCollider)
{
    // Declared before the rig so that it is destroyed after it: the system keeps the collider's
    // address.
    FlatGround ground(0.0f);
    Rig<DynamicParticleSystem> rig(2);
    rig.system->AddCollider(&ground);
    // Speed 5 for 0.02 seconds covers 0.1, which brings the particle exactly to the ground. With
    // bounce 0.5 it leaves at 2.5 upward.
    Particle& particle = rig.Spawn(Vector3d(0, 0.1, 0), Vector3d(0, -1, 0), 5.0);
    particle.bounce = 0.5;
    particle.resistance = 0.0;
    rig.system->MoveAndCollide();
    // Half the vertical speed, now upward.
    EXPECT_NEAR(particle.speed, 2.5, 1e-9);
    EXPECT_NEAR(particle.direction.y, 1.0, 1e-12);
    // Below the ground plus twice the radius (0.3 × size each): lifted there,
    // keeping the step's vertical motion in the previous height.
    const double lifted = 2.0 * static_cast<double>(0.3f);
    EXPECT_NEAR(particle.position.y, lifted, 1e-7);
    // The bounced speed of 2.5 over one step is 0.05, so the previous height becomes 0.55 under
    // the lifted 0.6. Without that shift the lift itself would look like motion.
    EXPECT_NEAR(particle.position.y - particle.previousPosition.y, 0.05, 1e-7);
}

TEST(ParticleSystem, NoSurfaceUnderTheParticleMeansNoCollision)
{
    // This ground reports a point at height 1000 while returning false. A system that read the
    // record without checking the result would lift the particle up there.
    FlatGround nothing(0.0f, false);
    Rig<DynamicParticleSystem> rig(2);
    rig.system->AddCollider(&nothing);
    Particle& particle = rig.Spawn(Vector3d(0, 0.1, 0), Vector3d(0, -1, 0), 5.0);
    rig.system->MoveAndCollide();
    // Shows that the ray was cast and missed. The particle then finishes its plain move of 0.1
    // down, with speed and direction unchanged.
    EXPECT_EQ(nothing.casts, 1);
    EXPECT_NEAR(particle.position.y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(particle.speed, 5.0);
    EXPECT_EQ(particle.direction.y, -1.0);
}

TEST(ParticleSystem, NullColliderIsRefusedWithALine)
{
    LogCapture log;
    Rig<DynamicParticleSystem> rig(2);
    rig.system->AddCollider(nullptr);
    // The null must not enter the list, because moving the particles casts rays through its
    // entries.
    EXPECT_TRUE(rig.system->GetColliders().empty());
    EXPECT_TRUE(log.Contains("ParticleSystem::AddCollider: collider is NULL"));
}

TEST(ParticleSystem, LifetimeZeroNeverDiesAndLifetimeEndsOnTime)
{
    Rig<DynamicParticleSystem> rig(4);
    Particle& immortal = rig.Spawn(Vector3d(0, 0, 0), Vector3d(0, 0, 0), 0.0);
    Particle& mortal = rig.Spawn(Vector3d(1, 0, 0), Vector3d(0, 0, 0), 0.0);
    // Five steps of 0.02 seconds: alive after step 4 at 0.08, dead after step 5. The dead particle
    // can still be read through its reference, since the pool doesn't move and no emitter here
    // takes the slot again.
    mortal.lifetime = 0.1;
    for (int step = 1; step <= 1000; ++step) {
        rig.system->Step();
        if (step == 4) {
            EXPECT_TRUE(mortal.alive);
        }
        if (step == 5) {
            EXPECT_FALSE(mortal.alive);
        }
    }
    EXPECT_TRUE(immortal.alive);
    // A particle without a lifetime doesn't age at all, which is why its curves stay at their
    // first values however long it lives.
    EXPECT_EQ(immortal.age, 0.0);
    EXPECT_EQ(rig.system->GetLiveCount(), 1);
    EXPECT_EQ(rig.system->GetFreeCount(), 3);
}

TEST(ParticleSystem, ImmortalParticlesTakeTheCurvesFirstValues)
{
    Rig<DynamicParticleSystem> rig(4);
    Ptr<PointEmitter> emitter(new PointEmitter());
    emitter->SetRate(100.0);
    emitter->SetSizeFactor(2.0);
    emitter->SetAlphaFactor(0.5);
    emitter->SetSizeCurve(3.0f, 7.0f);
    emitter->SetAlphaCurve(0.5f, 1.0f);
    rig.system->AddEmitter(emitter.Get());
    rig.system->Step();
    // Step changes the particles, and this call hands them to the mesh; the instance data read
    // below is filled here.
    rig.system->UpdateRenderData();
    ASSERT_GE(rig.mesh->GetActiveInstanceCount(), 1);
    // Factor times first curve value: 2 × 3 = 6 for the size and 0.5 × 0.5 = 0.25 for the alpha.
    // The curves' last values would give 14 and 0.5.
    EXPECT_FLOAT_EQ(rig.mesh->GetInstanceData()[0].size, 6.0f);
    EXPECT_FLOAT_EQ(rig.mesh->GetInstanceData()[0].alpha, 0.25f);
}

TEST(ParticleSystem, RemovedEmitterSlotIsReused)
{
    Rig<DynamicParticleSystem> rig(4);
    Ptr<PointEmitter> first(new PointEmitter());
    Ptr<PointEmitter> second(new PointEmitter());
    Ptr<PointEmitter> third(new PointEmitter());
    rig.system->AddEmitter(first.Get());
    rig.system->AddEmitter(second.Get());
    // Removal leaves a null in the slot and doesn't close the gap, so the second emitter keeps its
    // index. Code that walks the slots has to expect nulls.
    rig.system->RemoveEmitter(first.Get());
    EXPECT_EQ(rig.system->GetEmitterSlotCount(), 2);
    EXPECT_EQ(rig.system->GetEmitter(0), nullptr);
    rig.system->AddEmitter(third.Get());
    EXPECT_EQ(rig.system->GetEmitterSlotCount(), 2);
    EXPECT_EQ(rig.system->GetEmitter(0), third.Get());
    EXPECT_EQ(third->GetParticleSystem(), rig.system);
}

TEST(ParticleSystem, ExpiredEmitterIsDroppedAfterItsDuration)
{
    LogCapture log(gLogParticles);
    Rig<DynamicParticleSystem> rig(200);
    Ptr<CubeEmitter> emitter(new CubeEmitter());
    emitter->SetName("fill");
    emitter->SetRate(100.0);
    emitter->SetRemainingDuration(1.0);
    emitter->SetRemoveWhenExpired(true);
    rig.system->AddEmitter(emitter.Get());
    int steps = 0;
    // The limit of 100 keeps the loop from running forever if the emitter is not dropped. One
    // second of duration at 0.02 a step ends in step 50, and the pool of 200 has room for the 100
    // particles.
    while (rig.system->GetEmitter(0) != nullptr && steps < 100) {
        rig.system->Step();
        ++steps;
    }
    EXPECT_EQ(steps, 50);
    EXPECT_TRUE(log.Contains("Removed Emitter fill, 0"));
}

TEST(ParticleSystem, RunsRepeatFromTheSameSeed)
{
    // Seeds first and then builds everything anew, so that each draw, from the wind's as much as
    // the emitter's, falls at the same place in the sequence on each run.
    auto run = [](uint32_t seed) {
        SimpleRandomSeed(seed);
        FlatGround ground(-2.0f);
        Rig<WrappingParticleSystem> rig(300, new WrappingParticleSystem(Vector3d(20, 10, 20)));
        Ptr<CubeEmitter> box(new CubeEmitter());
        box->SetBoxSize(Vector3d(20, 10, 20));
        box->SetRate(600.0);
        box->SetSpeedRange(0.5, 2.0);
        box->SetConeAngle(1.0);
        box->SetLifetimeRange(0.5, 3.0);
        rig.system->AddEmitter(box.Get());
        rig.system->AddForce(new GravityForce());
        Ptr<WindForce> wind(new WindForce());
        wind->SetAxis(Vector3d(0, -1, 0));
        wind->SetStrength(0.1, 0.8);
        // The first call sets the wind's start and the second gives it a direction. With neither,
        // the force would act through turbulence alone.
        wind->UpdateByTime(1.0);
        wind->UpdateByTime(2.0);
        rig.system->AddForce(wind.Get());
        rig.system->AddForce(new DragForce());
        rig.system->AddCollider(&ground);
        // 121 updates, of which the first sets the start; the rest cover two seconds at 60 frames
        // a second.
        for (int frame = 0; frame <= 120; ++frame)
            rig.system->Update(1.0 + frame / 60.0);
        std::vector<double> positions;
        for (const Particle& particle : rig.system->GetParticles())
            if (particle.alive)
                positions.insert(positions.end(), {particle.position.x, particle.position.y, particle.position.z});
        return positions;
    };
    const std::vector<double> first = run(7);
    // Three coordinates are stored per particle, so this asks for more than 100 live ones. Two
    // empty runs would otherwise compare as equal.
    EXPECT_GT(first.size(), 300u);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

TEST(ParticleSystem, RecordsRoundTripWithTheirEmittersForcesAndBox)
{
    // Without a geometry, so that the file holds the system alone.
    Ptr<WrappingParticleSystem> system(new WrappingParticleSystem(Vector3d(60, 40, 60)));
    Ptr<CubeEmitter> dropped(new CubeEmitter());
    Ptr<LineEmitter> line(new LineEmitter());
    line->SetName("spray");
    system->AddEmitter(dropped.Get());
    system->AddEmitter(line.Get());
    // Leaves an empty slot in front of the line emitter. It is not saved, so the emitter at index
    // 1 here comes back at index 0.
    system->RemoveEmitter(dropped.Get());
    system->AddForce(new GravityForce());
    system->AddForce(new DragForce());
    Stream stream;
    // Two references (the removed emitter is not stored), 8 bytes of counts, the box.
    // The record's header names the type, so the bases differ by the names' lengths.
    const int32_t base = Controller().GetDiskUsed(stream) +
                         static_cast<int32_t>(strlen("Ro3.WrappingParticleSystem") - strlen("Ro3.Controller"));
    // Two counts of 4 bytes, three references of 4 bytes (one emitter and two forces) and a box of
    // three doubles make 8 + 12 + 24 = 44.
    EXPECT_EQ(system->GetDiskUsed(stream) - base, 8 + 3 * 4 + 24);

    const std::vector<uint8_t> bytes = SaveOne(system.Get());
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    auto* copy = As<WrappingParticleSystem>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBoxSize(), Vector3d(60, 40, 60));
    ASSERT_EQ(copy->GetEmitterSlotCount(), 1);
    EXPECT_EQ(copy->GetEmitter(0)->GetName(), String("spray"));
    // The load has to set the emitter's pointer back to its new system. The cast makes both sides
    // pointers to the base type.
    EXPECT_EQ(copy->GetEmitter(0)->GetParticleSystem(), static_cast<ParticleSystem*>(copy));
    ASSERT_EQ(copy->GetForceSlotCount(), 2);
    EXPECT_TRUE(copy->GetForce(0)->IsExactly(GravityForce::TYPE));
    EXPECT_TRUE(copy->GetForce(1)->IsExactly(DragForce::TYPE));
    EXPECT_EQ(SaveOne(copy), bytes);
}

} // namespace ParticleSystemTestLocal

namespace ParticleSystemTestLocal {

// A system record whose emitter count is patched to a value of the table.
TEST(ParticleSystem, StoredCountsOutOfRangeFailTheLoadWithALine)
{
    Ptr<DynamicParticleSystem> system(new DynamicParticleSystem());
    for (int i = 0; i < 3; ++i)
        system->AddEmitter(new PointEmitter());
    system->AddForce(new GravityForce());
    system->AddForce(new DragForce());
    const std::vector<uint8_t> bytes = SaveOne(system.Get());
    // The emitter count 3 followed by the force count 2, as little-endian 32-bit integers. Adding
    // or removing a member above means changing these bytes too.
    const uint8_t counts[8] = {3, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), counts, counts + 8);
    ASSERT_NE(at, bytes.end());
    // The untouched record must load, so that the failures below can be put down to the patched
    // count.
    ASSERT_TRUE(LoadOne(bytes));
    // One negative count, one far too large, and the smallest value past the limit.
    for (int32_t count : {-1, 1000000000, ParticleSystem::MAX_STORED_MEMBERS + 1}) {
        std::vector<uint8_t> patched = bytes;
        std::memcpy(&patched[static_cast<size_t>(at - bytes.begin())], &count, 4);
        LogCapture log;
        EXPECT_FALSE(LoadOne(patched)) << count;
        EXPECT_TRUE(log.Contains("ParticleSystem::Load")) << count;
    }
}

} // namespace ParticleSystemTestLocal

namespace ParticleSystemTestLocal {

TEST(ParticleSystem, WindWithoutGustsActsThroughTurbulenceOnly)
{
    Rig<DynamicParticleSystem> rig(2);
    Particle& particle = rig.Spawn(Vector3d(0, 0, 0), Vector3d(0, 0, 0), 0.0);
    WindForce wind;
    wind.SetStrength(0.1, 0.8);
    // UpdateByTime is not called first, so there is no wind direction and no gust part to the
    // force.
    wind.ApplyStep(*rig.system);
    EXPECT_EQ(wind.GetWindDirection(), Vector3d(0, 0, 0));
    // At step 0 and the origin: noise 0.5, F = 0.5 × 0.8 × 0.02 × 0.5, each axis 0.5 × F.
    const double each = 0.5 * (0.5 * 0.8 * 0.02 * 0.5);
    EXPECT_NEAR(particle.speed, each * std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(particle.direction.x, 1.0 / std::sqrt(3.0), 1e-12);
}

TEST(ParticleSystem, GustsTurnTheWindWithinFourToTwelveSeconds)
{
    SimpleRandomSeed(11);
    WindForce wind;
    wind.SetAxis(Vector3d(0, -1, 0));
    wind.SetGustAngle(0.6 * M_PI);
    wind.SetStrength(0.1, 0.8);
    wind.SetVerticalScale(0.2);
    // The first time given just sets the start, so nothing is updated and the result is false.
    EXPECT_FALSE(wind.UpdateByTime(0.0));
    EXPECT_TRUE(wind.UpdateByTime(0.5));
    EXPECT_NEAR(wind.GetWindDirection().Length(), 1.0, 1e-12);
    const Vector3d first = wind.GetWindDirection();
    // 12.5 seconds after the last update, longer than the longest gust of twelve. The fixed seed
    // keeps the comparison below from depending on chance.
    EXPECT_TRUE(wind.UpdateByTime(13.0)); // past any gust timer: a new target
    EXPECT_NE(wind.GetWindDirection(), first);
}

TEST(ParticleSystem, CollisionAndWindBurstForcesLeaveParticlesAlone)
{
    Rig<DynamicParticleSystem> rig(2);
    Particle& particle = rig.Spawn(Vector3d(1, 2, 3), Vector3d(0, 1, 0), 4.0);
    // Neither force changes a particle in its step, hence the exact comparisons. A system may
    // carry them without its motion changing.
    CollisionForce().ApplyStep(*rig.system);
    WindBurstForce().ApplyStep(*rig.system);
    EXPECT_EQ(particle.position, Vector3d(1, 2, 3));
    EXPECT_EQ(particle.direction, Vector3d(0, 1, 0));
    EXPECT_EQ(particle.speed, 4.0);
}

TEST(ParticleSystem, ClearKillsEveryParticleAndEmptiesTheMesh)
{
    LogCapture log(gLogParticles);
    Rig<DynamicParticleSystem> rig(3);
    rig.Spawn(Vector3d(0, 0, 0), Vector3d(0, 0, 0), 0.0);
    // Puts one instance in the mesh first. Clear has to bring that back to zero itself, as the
    // render data is not updated again afterwards.
    rig.system->UpdateRenderData();
    EXPECT_EQ(rig.mesh->GetActiveInstanceCount(), 1);
    rig.system->Clear();
    EXPECT_EQ(rig.system->GetLiveCount(), 0);
    EXPECT_EQ(rig.system->GetFreeCount(), 3);
    EXPECT_EQ(rig.mesh->GetActiveInstanceCount(), 0);
    EXPECT_TRUE(log.Contains("particlesystem cleared"));
}

} // namespace ParticleSystemTestLocal
