/*
 * Checks the patch system that keeps a square window of grid cells filled with particles around a
 * moving target. Each test places the target, runs a step and then looks at the cells, the fill
 * counter, the live count or the alphas. A near grid holds several particles a cell, and an
 * optional far grid holds one a cell. As the target moves, cells that leave the window give way to
 * those that enter. Far cells draw their places from seeds made of their coordinates, so those
 * tests reseed the shared generator to work out or disturb the expected values.
 */
#include "effects/particles/StaticParticleSystem.h"

#include "core/math/MathHelpers.h"
#include "core/system/LogCategories.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace StaticParticleSystemTestLocal {

using namespace Ro3;

namespace {

// Answers the same brightness everywhere, so each cell of the window gets the same number of
// particles and the live count is a plain product.
class Brightness : public ParticleBrightnessMap {
public:
    explicit Brightness(int32_t value) : value(value) {}
    int32_t GetBrightness(float, float, int32_t, int32_t) const override { return value; }
    int32_t value;
};

// A static system with its emitter around a target node at a place.
struct Patches {
    // The emitter and target are held by Ptr, while the system is a plain pointer attached to the
    // mesh. The system is attached first, so it has its pool before the emitter and target are
    // set.
    Ptr<ParticleQuadMesh> mesh;
    StaticParticleSystem* system = new StaticParticleSystem();
    Ptr<StaticParticleEmitter> emitter;
    Ptr<Node> target{new Node()};

    Patches(int32_t capacity, StaticParticleEmitter* made) : mesh(new ParticleQuadMesh(capacity)), emitter(made)
    {
        mesh->AttachController(system);
        system->AddEmitter(emitter.Get());
        system->SetEmitterTarget(target.Get());
    }
    // Writes the world position directly, so the next step sees it without a scene update. One
    // unit of movement is not one cell: the grid is 2.5 units wide per cell in these tests.
    void MoveTo(float x, float z) { target->GetWorld().SetTranslate(Vector3f(x, 0, z)); }
};

} // namespace

TEST(StaticParticleSystem, FactoryEmitterHasTheDefaultGrid)
{
    StaticParticleEmitter emitter;
    EXPECT_EQ(emitter.GetParticlesPerCell(), 20);
    EXPECT_EQ(emitter.GetNearDimension(), 17);
    EXPECT_EQ(emitter.GetFarDimension(), 81);
    EXPECT_FALSE(emitter.IsFarGridOn());
    EXPECT_EQ(emitter.GetCellSize(), 2.5f);
    // h = 8: outer (17 - 8 + 1) × 2.5, inner (17 - 8) × 2.5
    EXPECT_EQ(emitter.GetFadeOuterRadius(), 25.0f);
    EXPECT_EQ(emitter.GetFadeInnerRadius(), 22.5f);
}

TEST(StaticParticleSystem, MoreThanTwentyParticlesPerCellAreHeldToTwenty)
{
    LogCapture log(gLogParticles);
    // A radius of 10 over cells of 2.5 reaches four cells to each side of the target's own, so the
    // window is 9 by 9. The pool of 4000 has room for its 1620 particles.
    Patches patches(4000, new StaticParticleEmitter(10.0f, 10.0f, 35, 2.5f, false));
    EXPECT_EQ(patches.emitter->GetParticlesPerCell(), 20);
    EXPECT_TRUE(log.Contains("35 particles per cell held to 20"));
    patches.MoveTo(1.0f, 1.0f);
    patches.system->Step();
    // d = 9, so 81 cells of 20 each.
    EXPECT_EQ(patches.system->GetLiveCount(), 81 * 20);
    EXPECT_EQ(patches.emitter->GetNearCell(0, 0).count, 20);
}

TEST(StaticParticleSystem, StandingStillRefillsNothing)
{
    Patches patches(6000, new StaticParticleEmitter());
    patches.MoveTo(3.0f, 3.0f);
    patches.system->Step();
    // The counter is a running total: the first step fills all 289 cells, and later steps add just
    // the cells they refill.
    EXPECT_EQ(patches.emitter->GetNearFills(), 17 * 17);
    const int32_t live = patches.system->GetLiveCount();
    EXPECT_EQ(live, 17 * 17 * 20);
    patches.system->Step();
    patches.system->Step();
    EXPECT_EQ(patches.emitter->GetNearFills(), 17 * 17);
    EXPECT_EQ(patches.system->GetLiveCount(), live);
}

TEST(StaticParticleSystem, MovingOneCellRefillsOneColumn)
{
    Patches patches(6000, new StaticParticleEmitter());
    patches.MoveTo(3.0f, 3.0f);
    patches.system->Step();
    // Moves the target from cell 1 to cell 2 in x, so one column of 17 cells leaves the window and
    // another enters.
    patches.MoveTo(3.0f + 2.5f, 3.0f);
    patches.system->Step();
    EXPECT_EQ(patches.emitter->GetNearFills(), 17 * 17 + 17);
    // The new column needs 340 particles, but the pool of 6000 has 220 slots beyond the 5780 in
    // use. The count can stay the same only if the old column's slots are used again.
    EXPECT_EQ(patches.system->GetLiveCount(), 17 * 17 * 20);
}

TEST(StaticParticleSystem, BrightnessDecidesTheParticlesOfACell)
{
    struct Case {
        int32_t brightness;
        int32_t perCell;
    };
    // n = truncate(20 × 0.75 × v / 255 + 5)
    const Case cases[] = {{0, 0}, {255, 20}, {1, 5}, {128, 12}};
    for (const Case& c : cases) {
        Brightness map(c.brightness);
        Patches patches(2000, new StaticParticleEmitter(2.5f, 2.5f, 20, 2.5f, false));
        // Set before the first step, because a cell is filled when it enters the window and not
        // again while the target stands still. The map is declared before the patches and so
        // outlives them.
        patches.emitter->SetBrightnessMap(&map);
        patches.MoveTo(1.0f, 1.0f);
        patches.system->Step();
        // d = 3: nine cells.
        EXPECT_EQ(patches.system->GetLiveCount(), 9 * c.perCell) << c.brightness;
    }
}

TEST(StaticParticleSystem, FarCellComesBackWithTheSameParticle)
{
    Patches patches(3000, new StaticParticleEmitter(5.0f, 25.0f, 4, 2.5f, false));
    ASSERT_TRUE(patches.emitter->IsFarGridOn());
    patches.MoveTo(30.0f, 30.0f);
    patches.system->Step();
    // The target at 30 stands in cell (12, 12). This cell is two away in x and eight in z, beyond
    // the near window's radius of 5 units, so the far grid serves it. Its product of 280 is not
    // zero, so both coordinates are seeded.
    const int32_t i = 14;
    const int32_t m = 20;
    const int32_t slot = patches.emitter->GetFarCell(i, m).slot;
    ASSERT_GE(slot, 0);
    // A copy, not a reference: the pool slot may hold another particle by the time the places are
    // compared.
    const Vector3d where = patches.system->GetParticles()[slot].position;
    EXPECT_GE(where.x, i * 2.5);
    EXPECT_LT(where.x, (i + 1) * 2.5);

    SimpleRandomSeed(12345); // whatever the shared generator did meanwhile
    patches.MoveTo(1000.0f, 1000.0f);
    patches.system->Step();
    // Its grid slot now serves a cell of the far window over there.
    const int32_t elsewhere = patches.emitter->GetFarCell(i, m).slot;
    ASSERT_GE(elsewhere, 0);
    EXPECT_GT(patches.system->GetParticles()[elsewhere].position.x, 900.0);
    patches.MoveTo(30.0f, 30.0f);
    patches.system->Step();
    const int32_t again = patches.emitter->GetFarCell(i, m).slot;
    ASSERT_GE(again, 0);
    // The pool slot may differ from the first one; it is the place that must match, and exactly.
    EXPECT_EQ(patches.system->GetParticles()[again].position, where);
}

TEST(StaticParticleSystem, FarCellsDrawTheirPlaceFromSeedsOfTheirCoordinates)
{
    // x comes from the generator seeded with i × m, z from one seeded with
    // i × m + 1; a product of 0 leaves x to wherever the generator stands,
    // and a product of -1 draws z on from the seed that gave x.
    struct Case {
        int32_t i, m;
        bool seedsX;
        bool seedsZ;
    };
    // The products are 12, -10, 2, 1, -1 and 0. For -1 the seed for z would be 0, so z is the
    // second draw after seeding with -1. For 0 the x can't be predicted, but z is seeded with 1.
    const Case cases[] = {{3, 4, true, true}, {-2, 5, true, true}, {2, 1, true, true},
                          {1, 1, true, true},
                          {-1, 1, true, false}, {0, 3, false, true}};
    Patches patches(3000, new StaticParticleEmitter(5.0f, 25.0f, 4, 2.5f, false));
    ASSERT_TRUE(patches.emitter->IsFarGridOn());
    patches.MoveTo(1.0f, 1.0f);
    patches.system->Step();
    const float s = 2.5f;
    for (const Case& c : cases) {
        const int32_t slot = patches.emitter->GetFarCell(c.i, c.m).slot;
        ASSERT_GE(slot, 0) << c.i << "," << c.m;
        const Vector3d where = patches.system->GetParticles()[slot].position;
        const int32_t product = c.i * c.m;
        SimpleRandomSeed(static_cast<uint32_t>(product));
        // Works in floats as cell corner plus a fraction of the cell, x before z. The order
        // matters where z draws on from the seed of x.
        const float x = s * static_cast<float>(c.i) + s * static_cast<float>(ParticleRandom());
        if (c.seedsZ)
            SimpleRandomSeed(static_cast<uint32_t>(product + 1));
        const float z = s * static_cast<float>(c.m) + s * static_cast<float>(ParticleRandom());
        if (c.seedsX) {
            EXPECT_FLOAT_EQ(static_cast<float>(where.x), x) << c.i << "," << c.m;
        }
        EXPECT_FLOAT_EQ(static_cast<float>(where.z), z) << c.i << "," << c.m;
    }
    // Unseeded, the cells on the axis m = 0 take different places within
    // their cells; seeded with 0 they would all take the same one.
    float lowest = 1.0f;
    float highest = 0.0f;
    // Each of these cells has product 0, so no seed is set for x.
    for (int32_t i = -3; i <= 3; ++i) {
        const int32_t slot = patches.emitter->GetFarCell(i, 0).slot;
        ASSERT_GE(slot, 0) << i;
        // Takes the cell index off, leaving the place within the cell from 0 to 1.
        const float within = static_cast<float>(patches.system->GetParticles()[slot].position.x) / s - i;
        lowest = std::min(lowest, within);
        highest = std::max(highest, within);
    }
    EXPECT_GT(highest - lowest, 0.01f);
}

TEST(StaticParticleSystem, OneStepPerUpdateHoweverManyAreDue)
{
    Patches patches(6000, new StaticParticleEmitter());
    patches.system->Update(1.0);
    // A second after the start, 50 steps are due, yet just one runs. The window depends on where
    // the target is now, so one step brings it up to date.
    patches.system->Update(2.0);
    EXPECT_EQ(patches.system->GetStepCount(), 1);
    // Only particles that show (alpha above 0) are handed to the mesh.
    int32_t shown = 0;
    for (const Particle& particle : patches.system->GetParticles())
        shown += particle.alive && particle.alpha > 0.0 ? 1 : 0;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, patches.system->GetLiveCount());
    EXPECT_EQ(patches.mesh->GetActiveInstanceCount(), shown);
}

TEST(StaticParticleSystem, NearAlphasFadeTowardTheWindowEdge)
{
    Patches patches(6000, new StaticParticleEmitter());
    patches.MoveTo(1.0f, 1.0f);
    patches.system->Step();
    // The target's own cell is inside the inner radius; every alpha lies in [0, 1].
    const StaticParticleEmitter::NearCell& own = patches.emitter->GetNearCell(0, 0);
    // An empty cell would leave nothing at index 0 to look up, so the test stops here in that
    // case.
    ASSERT_GT(own.count, 0);
    // The target at (1, 1) is at most about 2.1 units from any point of its own cell, far inside
    // the inner radius of 22.5, so there is no fading at all.
    EXPECT_EQ(patches.system->GetParticles()[own.slots[0]].alpha, 1.0);
    for (const Particle& particle : patches.system->GetParticles())
        if (particle.alive) {
            EXPECT_GE(particle.alpha, 0.0);
            EXPECT_LE(particle.alpha, 1.0);
        }
}

} // namespace StaticParticleSystemTestLocal
