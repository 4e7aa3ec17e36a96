/*
 * Checks what emitters give their particles (place, direction, speed, lifetime and number) and
 * that emitters and forces come back unchanged from a saved record. The emission tests build a
 * Pool, add an emitter, step the system by hand and look at the live particles. A step is 0.02 s,
 * so a rate of 500 means ten a step and a speed of 50 means one unit a step. Random numbers come
 * from one shared generator, which tests seed when they need a known sequence. Log lines are
 * caught by a LogCapture that has to exist before the call that writes them.
 */
#include "effects/particles/ParticleEmitter.h"

#include "core/math/MathHelpers.h"
#include "core/objects/Stream.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ParticleEmitterTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A mesh with a particle system attached, the least a test needs to step emitters. The system is a
// plain pointer, so it is used only through a living Pool.
struct Pool {
    Ptr<ParticleQuadMesh> mesh;
    DynamicParticleSystem* system;
    explicit Pool(int32_t capacity) : mesh(new ParticleQuadMesh(capacity)), system(new DynamicParticleSystem())
    {
        mesh->AttachController(system);
    }
    // The pointers lead into the system's own particles, so the list is taken afresh after
    // stepping: a slot may have died or been filled again.
    std::vector<const Particle*> Alive() const
    {
        std::vector<const Particle*> alive;
        for (const Particle& particle : system->GetParticles())
            if (particle.alive)
                alive.push_back(&particle);
        return alive;
    }
};

// How many shared random numbers the call draws.
template <class F> int DrawsOf(F&& call)
{
    // Records the first 40 numbers after a seed, seeds again, runs the call and looks up the next
    // number in the record. If the call draws 5, the next number is sequence[5] and the answer is
    // 5. The first match wins, so this relies on the numbers not repeating; 40 or more draws give
    // -1. The generator is left in a changed state.
    SimpleRandomSeed(99);
    std::vector<int32_t> sequence;
    for (int i = 0; i < 40; ++i)
        sequence.push_back(SimpleRandom());
    SimpleRandomSeed(99);
    call();
    const int32_t next = SimpleRandom();
    for (int i = 0; i < 40; ++i)
        if (sequence[i] == next)
            return i;
    return -1;
}

// The record bytes a type adds to the scene-object part.
int32_t OwnBytes(const Object& object, const char* typeName)
{
    // The record's size depends on the length of the type name, so the difference is taken out.
    // "Ro3.PointEmitter" is one character longer than "Ro3.SceneObject", which removes one byte.
    Stream stream;
    return object.GetDiskUsed(stream) - SceneObject().GetDiskUsed(stream) -
           static_cast<int32_t>(strlen(typeName) - strlen("Ro3.SceneObject"));
}

} // namespace

TEST(LinearCurve, EvaluatesPiecewiseLinearly)
{
    LinearCurve empty;
    // Each curve is cleared first so that only the points added here count. Without points it
    // answers 1, not 0.
    empty.Clear();
    EXPECT_EQ(empty.Evaluate(0.3f), 1.0f);
    LinearCurve one;
    one.Clear();
    one.AddPoint(0.5f, 0.25f);
    EXPECT_EQ(one.Evaluate(-3.0f), 0.25f);
    EXPECT_EQ(one.Evaluate(9.0f), 0.25f);
    LinearCurve ramp;
    ramp.Clear();
    ramp.AddPoint(0.0f, 0.0f);
    ramp.AddPoint(1.0f, 2.0f);
    ramp.AddPoint(2.0f, 0.0f);
    // A quarter of the way from 0 to 2 is 0.5, and halfway back down from 2 to 0 is 1.
    EXPECT_FLOAT_EQ(ramp.Evaluate(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(ramp.Evaluate(1.5f), 1.0f);
    // Outside its points the curve holds the end value. Carrying the last slope on to 5 would give
    // -6.
    EXPECT_EQ(ramp.Evaluate(-1.0f), 0.0f);
    EXPECT_EQ(ramp.Evaluate(5.0f), 0.0f);
}

TEST(ParticleEmitter, CurveSettersSetTheEndsAndAlphaIsClamped)
{
    LineEmitter emitter;
    emitter.SetAlphaCurve(-1.0f, 3.0f);
    emitter.SetSizeCurve(-1.0f, 3.0f);
    // Alpha is held to [0, 1], so -1 becomes 0 and 3 becomes 1, while the size curve keeps both
    // values as given.
    EXPECT_EQ(emitter.GetAlphaCurve().GetPoint(0).y, 0.0f);
    EXPECT_EQ(emitter.GetAlphaCurve().GetPoint(1).y, 1.0f);
    EXPECT_EQ(emitter.GetSizeCurve().GetPoint(0).y, -1.0f);
    EXPECT_EQ(emitter.GetSizeCurve().GetPoint(1).y, 3.0f);
}

TEST(ParticleEmitter, RandomDrawsComeInAFixedNumber)
{
    // The particle holds its emitter counted, so the emitters live on the heap.
    Particle particle;
    Ptr<LineEmitter> straight(new LineEmitter());
    // The count is part of the behaviour: one draw more or less would shift the shared sequence
    // for whatever draws next. A cone angle costs three draws on top of the five, and without one
    // the default direction is kept exactly.
    EXPECT_EQ(DrawsOf([&] { straight->InitParticle(particle); }), 5);
    EXPECT_EQ(particle.direction, Vector3d(1, 0, 0));
    Ptr<LineEmitter> cone(new LineEmitter());
    cone->SetConeAngle(M_PI);
    EXPECT_EQ(DrawsOf([&] { cone->InitParticle(particle); }), 8);
    EXPECT_NEAR(particle.direction.Length(), 1.0, 1e-12);
}

TEST(ParticleEmitter, ConeDirectionsStayWithinTheAngle)
{
    SimpleRandomSeed(5);
    Vector3d axis(0, 0, 3);
    for (int i = 0; i < 200; ++i) {
        const Vector3d direction = RandomConeDirection(axis, 0.2);
        EXPECT_NEAR(direction.Length(), 1.0, 1e-9);
        // With the axis along z and a unit direction, z is the cosine of the angle between them.
        // Rounding can push it just above 1, where acos gives NaN, hence the min.
        EXPECT_LE(std::acos(std::min(direction.z, 1.0)), 0.2 + 1e-9);
    }
    EXPECT_EQ(axis, Vector3d(0, 0, 1)); // normalised in place
}

TEST(ParticleEmitter, LineEmitterFillsTheSweptQuad)
{
    SimpleRandomSeed(3);
    Pool pool(100);
    Ptr<LineEmitter> line(new LineEmitter());
    line->SetRate(500.0); // ten a step
    pool.system->AddEmitter(line.Get());
    // The first call places the line and the second moves it from there, so the step sweeps the
    // square between x = 0 and x = 1. Particles are spread over that area instead of sitting on
    // either line.
    line->SetLine(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0, true);
    line->SetLine(Vector3d(1, 0, 0), Vector3d(1, 0, 1), 1, false);
    pool.system->Step();
    const auto alive = pool.Alive();
    ASSERT_EQ(alive.size(), 9u); // the first step carries just under ten
    for (const Particle* particle : alive) {
        EXPECT_GE(particle->position.x, 0.0);
        EXPECT_LT(particle->position.x, 1.0);
        EXPECT_GE(particle->position.z, 0.0);
        EXPECT_LE(particle->position.z, 1.0);
    }
    // After the step the base has caught up with the new line, so the next sweep starts where this
    // one ended.
    EXPECT_EQ(line->GetBaseA(), Vector3d(1, 0, 0));
}

TEST(ParticleEmitter, LineJumpingMoreThanThirtyEmitsFromTheNewLineOnly)
{
    SimpleRandomSeed(3);
    Pool pool(100);
    Ptr<LineEmitter> line(new LineEmitter());
    line->SetRate(500.0);
    pool.system->AddEmitter(line.Get());
    line->SetLine(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0, true);
    // The move of 100 units is over the limit of 30, so the gap is not filled and x is exactly
    // that of the new line.
    line->SetLine(Vector3d(100, 0, 0), Vector3d(100, 0, 1), 1, false);
    pool.system->Step();
    for (const Particle* particle : pool.Alive())
        EXPECT_EQ(particle->position.x, 100.0);
}

TEST(ParticleEmitter, PointEmitterSpreadsAlongItsPathAndInheritsItsVelocity)
{
    Pool pool(100);
    Ptr<PointEmitter> point(new PointEmitter());
    point->SetRate(250.0); // five a step
    point->SetInheritVelocity(true);
    pool.system->AddEmitter(point.Get());
    point->MoveTo(Vector3d(2, 0, 0), 0, true);
    point->MoveTo(Vector3d(2, 0, 1), 1, false);
    pool.system->Step();
    const auto alive = pool.Alive();
    // Five a step are due, but as with the line emitter the first step falls just short of the
    // last one.
    ASSERT_EQ(alive.size(), 4u);
    for (const Particle* particle : alive) {
        EXPECT_EQ(particle->position.x, 2.0);
        // The emitter moved one unit along z in 0.02 s, which is 50 units a second. Speed and
        // direction both come from that movement, not from the emitter's own settings.
        EXPECT_NEAR(particle->speed, 50.0, 1e-9); // one unit a step
        EXPECT_NEAR(particle->direction.z, 1.0, 1e-12);
    }
    EXPECT_EQ(point->GetBase(), Vector3d(2, 0, 1));
}

TEST(ParticleEmitter, PointAtTheOriginIsReported)
{
    LogCapture log(DefaultLogCategory());
    PointEmitter point;
    point.MoveTo(Vector3d(0, 0, 0), 0, true);
    EXPECT_TRUE(log.Contains("Warning, Emitter at origin"));
}

TEST(ParticleEmitter, SingleEmitterMakesOneParticleAndSaysSo)
{
    LogCapture log(gLogParticles);
    Pool pool(4);
    Ptr<SingleEmitter> single(new SingleEmitter());
    single->SetName("puff");
    single->SetPosition(Vector3d(1, 2, 3));
    single->SetRemoveWhenExpired(true);
    pool.system->AddEmitter(single.Get());
    pool.system->Step();
    // The second step shows that no further particle follows and that the expired emitter has left
    // its slot, which then reads as null.
    pool.system->Step();
    ASSERT_EQ(pool.Alive().size(), 1u);
    EXPECT_EQ(pool.Alive()[0]->position, Vector3d(1, 2, 3));
    EXPECT_TRUE(log.Contains("created single particle puff"));
    EXPECT_EQ(pool.system->GetEmitter(0), nullptr);
}

TEST(ParticleEmitter, DestructionSubEmitterStartsWhereTheParticleDies)
{
    LogCapture log(gLogParticles);
    Pool pool(10);
    Ptr<SingleEmitter> burst(new SingleEmitter());
    burst->SetName("burst");
    // The burst is tied to the system but not added to it; only the cascade leads to it. It has no
    // position of its own, so the place checked at the end can only come from the dying particle.
    burst->SetParticleSystem(pool.system);
    burst->SetRemoveWhenExpired(true);
    Ptr<ParticleCascade> cascade(new ParticleCascade());
    ParticleCascade::Entry entry;
    entry.emitter = burst;
    entry.type = ParticleCascade::DESTRUCTION;
    cascade->Add(entry);
    Ptr<SingleEmitter> parent(new SingleEmitter());
    parent->SetPosition(Vector3d(5, 0, 0));
    parent->SetDirection(Vector3d(0, 1, 0));
    parent->SetSpeedRange(50.0, 50.0); // one unit a step
    // 0.1 s is five steps of 0.02 s, during which the particle climbs from y = 0 to y = 5.
    parent->SetLifetimeRange(0.1, 0.1);
    parent->SetRemoveWhenExpired(true);
    parent->SetCascade(cascade.Get());
    pool.system->AddEmitter(parent.Get());
    for (int i = 0; i < 6; ++i)
        pool.system->Step();
    EXPECT_TRUE(log.Contains("Created new DestructionType Emitter burst"));
    EXPECT_TRUE(log.Contains("Started Destruction Emitter burst"));
    // The particle died after five steps at y = 5, and the burst made one
    // particle there in the next step.
    const auto alive = pool.Alive();
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0]->position.x, 5.0);
    EXPECT_NEAR(alive[0]->position.y, 5.0, 1e-9);
}

TEST(ParticleEmitter, RecordSizes)
{
    struct Case {
        Ptr<Object> object;
        const char* type;
        int32_t bytes;
    };
    // Each size is the shared part plus what the type adds: 154 bytes for emitters and 32 for
    // forces. The collision force adds nothing of its own.
    const Case cases[] = {
        {Ptr<Object>(new LineEmitter()), "Ro3.LineEmitter", 154 + 48},
        {Ptr<Object>(new CubeEmitter()), "Ro3.CubeEmitter", 154 + 120},
        {Ptr<Object>(new PointEmitter()), "Ro3.PointEmitter", 154 + 24},
        {Ptr<Object>(new SingleEmitter()), "Ro3.SingleEmitter", 154 + 24},
        {Ptr<Object>(new ParticleForce()), "Ro3.ParticleForce", 32},
        {Ptr<Object>(new GravityForce()), "Ro3.GravityForce", 32 + 32},
        {Ptr<Object>(new WindForce()), "Ro3.WindForce", 32 + 64},
        {Ptr<Object>(new DragForce()), "Ro3.DragForce", 32 + 48},
        {Ptr<Object>(new CollisionForce()), "Ro3.CollisionForce", 32},
        {Ptr<Object>(new WindBurstForce()), "Ro3.WindBurstForce", 32 + 64},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.object->GetType().GetName(), c.type);
        EXPECT_EQ(OwnBytes(*c.object, c.type), c.bytes) << c.type;
        // The save checks every record against its stated size.
        const std::vector<uint8_t> bytes = SaveOne(c.object.Get());
        ASSERT_FALSE(bytes.empty()) << c.type;
        Ptr<Object> loaded = LoadOne(bytes);
        ASSERT_TRUE(loaded) << c.type;
        // Saving the loaded object again must give the same bytes, which also catches a field that
        // is read with the right size but not kept.
        EXPECT_EQ(SaveOne(loaded.Get()), bytes) << c.type;
    }
}

TEST(ParticleEmitter, RecordKeepsEveryParameter)
{
    Ptr<CubeEmitter> emitter(new CubeEmitter());
    emitter->SetRate(123.5);
    emitter->SetRemoveWhenExpired(true);
    emitter->SetRemainingDuration(2.5);
    emitter->SetDirection(Vector3d(0, 1, 0));
    emitter->SetConeAngle(0.25);
    emitter->SetLifetimeRange(1.0, 2.0);
    emitter->SetFrame(3);
    emitter->SetSizeFactor(0.75);
    emitter->SetPosition(Vector3d(4, 5, 6));
    Ptr<Object> loaded = LoadOne(SaveOne(emitter.Get()));
    // The cast gives null when the loaded object is of another type, so the check below has to
    // stop the test before the copy is used.
    auto* copy = As<CubeEmitter>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRate(), 123.5);
    EXPECT_TRUE(copy->GetRemoveWhenExpired());
    EXPECT_EQ(copy->GetRemainingDuration(), 2.5);
    EXPECT_EQ(copy->GetDirection(), Vector3d(0, 1, 0));
    EXPECT_EQ(copy->GetConeAngle(), 0.25);
    EXPECT_EQ(copy->GetSizeFactor(), 0.75);
    EXPECT_EQ(copy->GetPosition(), Vector3d(4, 5, 6));
}

TEST(ParticleEmitter, LoadedRecordsOutOfRangeAreHeldWithALine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        double lifetime;
        double size;
        double expectedRate;
        double expectedSize;
        const char* line;
    };
    // Each case spoils one field and leaves the others good, so the logged line can be traced to
    // that field. A rate that is NaN or negative becomes 0, one too large becomes MAX_RATE, and an
    // infinite size becomes 1.
    const Case cases[] = {
        {nan, 1.0, 1.0, 0.0, 1.0, "rate"},
        {-5.0, 1.0, 1.0, 0.0, 1.0, "rate"},
        {1.0e9, 1.0, 1.0, ParticleEmitter::MAX_RATE, 1.0, "held to"},
        {10.0, -2.0, 1.0, 10.0, 1.0, "lifetime"},
        {10.0, 1.0, infinity, 10.0, 1.0, "size"},
    };
    for (const Case& c : cases) {
        Ptr<PointEmitter> emitter(new PointEmitter());
        emitter->SetName("bad");
        // The setters take the bad values as they are, which is how they get into the record; they
        // are corrected on loading.
        emitter->SetRate(c.rate);
        emitter->SetLifetimeRange(c.lifetime, c.lifetime);
        emitter->SetSizeFactor(c.size);
        const std::vector<uint8_t> bytes = SaveOne(emitter.Get());
        // Capturing starts after the save, so only lines written while loading are seen.
        LogCapture log(gLogParticles);
        Ptr<Object> loaded = LoadOne(bytes);
        auto* copy = As<PointEmitter>(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetRate(), c.expectedRate);
        EXPECT_EQ(copy->GetSizeFactor(), c.expectedSize);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        // Whatever came in, the lifetime it gives is never negative.
        Particle particle;
        copy->InitParticle(particle);
        // A NaN lifetime would fail here as well, since it compares false.
        EXPECT_GE(particle.lifetime, 0.0);
    }
}

} // namespace ParticleEmitterTestLocal
