// The particle records fuzz target's seeds: a weather box, a ski spray and a
// fog patch system as the game builds them, and a billboard mesh, saved with
// our own writer.
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/Particles.h"
#include "effects/particles/StaticParticleSystem.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ParticleSeedCorpusTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The name is passed on as the seed's identity in the corpus and also labels a failed check.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The system is saved before any step runs, so the filling emitter is still in the record with its
// full second left. Once stepped that long it would be dropped, and the seed would lose its
// emitter.
std::vector<uint8_t> SnowSeed()
{
    Ptr<WrappingParticleSystem> system(new WrappingParticleSystem(Vector3d(60, 40, 60)));
    Ptr<CubeEmitter> box(new CubeEmitter());
    box->SetName("snowfill");
    // The same extents as the system's wrapping box, so the snow is born throughout the volume it
    // later wraps in.
    box->SetBoxSize(Vector3d(60, 40, 60));
    box->SetRate(3000.0);
    box->SetRemainingDuration(1.0);
    box->SetRemoveWhenExpired(true);
    box->SetDirection(Vector3d(0, -1, 0));
    box->SetSpeedRange(0.5, 1.5);
    system->AddEmitter(box.Get());
    system->AddForce(new GravityForce());
    Ptr<WindForce> wind(new WindForce());
    wind->SetAxis(Vector3d(0, -1, 0));
    wind->SetGustAngle(0.6 * M_PI);
    wind->SetStrength(0.1, 0.8);
    wind->SetVerticalScale(0.2);
    system->AddForce(wind.Get());
    system->AddForce(new DragForce());
    return SaveOne(system.Get());
}

// Puts three emitter types and four force types into one record, so the load has to build and link
// seven different members.
std::vector<uint8_t> SpraySeed()
{
    Ptr<DynamicParticleSystem> system(new DynamicParticleSystem());
    Ptr<LineEmitter> ski(new LineEmitter());
    ski->SetName("ski");
    ski->SetRate(400.0);
    ski->SetLifetimeRange(0.5, 1.5);
    ski->SetConeAngle(0.5);
    ski->SetDirection(Vector3d(0, 1, 0));
    ski->SetSpeedRange(2.0, 6.0);
    ski->SetLine(Vector3d(1, 1, 0), Vector3d(2, 1, 0), 0, true);
    Ptr<PointEmitter> point(new PointEmitter());
    point->SetRate(100.0);
    point->MoveTo(Vector3d(3, 2, 1), 0, true);
    Ptr<SingleEmitter> single(new SingleEmitter());
    single->SetPosition(Vector3d(1, 5, 1));
    system->AddEmitter(ski.Get());
    system->AddEmitter(point.Get());
    system->AddEmitter(single.Get());
    system->AddForce(new GravityForce());
    system->AddForce(new DragForce());
    system->AddForce(new CollisionForce());
    system->AddForce(new WindBurstForce());
    return SaveOne(system.Get());
}

std::vector<uint8_t> FogSeed()
{
    Ptr<StaticParticleSystem> system(new StaticParticleSystem());
    Ptr<StaticParticleEmitter> fog(new StaticParticleEmitter());
    fog->SetName("fog");
    system->AddEmitter(fog.Get());
    return SaveOne(system.Get());
}

std::vector<uint8_t> BillboardSeed()
{
    // Both buffers are allocated with new[] and handed to the array objects; nothing here deletes
    // them. The count of 3 must match both allocations, since it is all the arrays are told about
    // the length.
    auto* positions = new Vector3f[3]{Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(-2, 1, 0)};
    auto* sizes = new float[3]{0.5f, 1.0f, 2.0f};
    Ptr<Particles> particles(new Particles(new Vector3fArray(3, positions, 0), new FloatArray(3, sizes, 0)));
    particles->SetName("sparks");
    particles->SetSizeScale(1.5f);
    return SaveOne(particles.Get());
}

} // namespace

TEST(ParticleSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    // The four records are built in full before the first is checked. A changed setter value above
    // changes the bytes that are compared below.
    const std::vector<Seed> seeds = {{"snow.wmof", SnowSeed()}, {"spray.wmof", SpraySeed()}, {"fog.wmof", FogSeed()},
                                     {"billboards.wmof", BillboardSeed()}};
    for (const Seed& seed : seeds) {
        // An empty result means that saving failed. The assertion leaves the test here, so an
        // empty seed can't reach the compare or rewrite step.
        ASSERT_FALSE(seed.bytes.empty()) << seed.name;
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("particle_records_fuzz", seed.name, seed.bytes);
    }
}

} // namespace ParticleSeedCorpusTestLocal
