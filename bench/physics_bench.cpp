// The game's own physics under a race's load: one step of a skier-sized body on
// a 20,000-triangle slope (a racer steps 100 times per simulated second, so the
// budget is 10 µs a step), steps of 1 to 100 bodies per step and per body,
// building the terrain tree, a hostile soup of triangles that each cover the
// whole terrain refused at the leaf-entry budget, and making a world.
#include "core/objects/Ptr.h"
#include "core/scene/PolySoup.h"
#include "physics/BoxShapeP2.h"
#include "physics/CollisionSetP2.h"
#include "physics/ContactListenerP2.h"
#include "physics/EllipsoidShapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Ro3;

constexpr int32_t kSide = 100;
// Bodies start here and are put back after this many steps, before the slope ends.
constexpr float kStartZ = -40.0f;
constexpr int32_t kStepsPerRun = 600;

float Height(int32_t i, int32_t j, float z)
{
    return -0.2f * z + 0.05f * static_cast<float>((i * 7 + j * 13) % 5 - 2);
}

// 100 × 100 quads of 1 m, two triangles each: 20,000 triangles falling along z.
Ptr<PolySoup> MakeSoup()
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physTrack"));
    for (int32_t j = 0; j <= kSide; ++j)
        for (int32_t i = 0; i <= kSide; ++i) {
            const float x = static_cast<float>(i - kSide / 2);
            const float z = static_cast<float>(j - kSide / 2);
            soup->GetVertices().Append(Vector3f(x, Height(i, j, z), z));
        }
    const int32_t stride = kSide + 1;
    for (int32_t j = 0; j < kSide; ++j)
        for (int32_t i = 0; i < kSide; ++i) {
            const int32_t corner = j * stride + i;
            soup->GetTriangles().Append(PolySoupTriangle{{corner, corner + stride, corner + 1}});
            soup->GetTriangles().Append(PolySoupTriangle{{corner + stride + 1, corner + 1, corner + stride}});
            soup->GetTriangleMaterials().Append(0);
            soup->GetTriangleMaterials().Append(0);
        }
    return soup;
}

// The slope's terrain, built once for every benchmark that steps.
const HeightMapPolySoupP2& SharedTerrain()
{
    static HeightMapPolySoupP2* terrain = [] {
        HeightMapPolySoupP2* built = new HeightMapPolySoupP2();
        Ptr<PolySoup> soup = MakeSoup();
        built->AddTriangles(*soup, 0);
        built->Build();
        return built;
    }();
    return *terrain;
}

Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// Applies contact impulses in full, as a racer does for its course body.
class ImpulseListener : public ContactListenerP2 {
public:
    void OnContact(RigidBodyP2*, RigidBodyP2*, const Vector3f&, const Vector3f&, int32_t) override {}
    void ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2*, int32_t, const Vector3f& impulse,
                             const Vector3f& offset) override
    {
        body->ApplyImpulse(impulse, offset);
    }
};

// A world on the shared slope with bodies side by side across it.
class SlopeWorld {
public:
    explicit SlopeWorld(int32_t bodyCount) : mWorld(0.01f, 0.0f, -5.41f, 0.0f)
    {
        mWorld.AddTerrain(const_cast<HeightMapPolySoupP2*>(&SharedTerrain()));
        for (int32_t k = 0; k < bodyCount; ++k) {
            GeometricSchapeP2* shape = nullptr;
            if (k == 0)
                shape = new BoxShapeP2(0.3f, 0.9f, 0.15f);
            else if (k % 2 == 1)
                shape = new BoxShapeP2(0.3f, 0.3f, 0.3f);
            else
                shape = new EllipsoidShapeP2(0.3f, 0.25f, 0.3f);
            mShapes.AddShape(shape);
        }
        mShapes.Prepare();
        for (int32_t k = 0; k < bodyCount; ++k) {
            GeometricSchapeP2* shape = mShapes.GetShapes()[k];
            const float mass = k == 0 ? 40.0f : 5.0f;
            Matrix3f inertia = shape->GetInertia();
            for (float& value : inertia.m)
                value *= mass;
            RigidBodyP2* body = new RigidBodyP2(shape, inertia, mass, StartOf(k), Identity(), false, 1 + k % 2);
            body->mNeverSleeps = true;
            body->mSlidingFriction = 0.02f;
            body->mStickSpeed = 0.02f;
            body->AddContactListener(&mListener);
            mWorld.AddBody(body);
            mBodies.push_back(body);
        }
    }

    // Back to the top of the slope, at rest.
    void Reset()
    {
        for (size_t k = 0; k < mBodies.size(); ++k) {
            RigidBodyP2* body = mBodies[k];
            body->mPosition = StartOf(static_cast<int32_t>(k));
            body->mOrientation = Identity();
            body->mLinearMomentum = Vector3f(0, 0, 0);
            body->mAngularMomentum = Vector3f(0, 0, 0);
            body->Integrate(0.0f);
        }
    }

    PhysicsWorldP2& World() { return mWorld; }

private:
    // Rows of ten across the slope, 1.5 m apart, just above the surface.
    static Vector3f StartOf(int32_t k)
    {
        const float x = -7.0f + 1.5f * static_cast<float>(k % 10);
        const float z = kStartZ + 1.5f * static_cast<float>(k / 10);
        return Vector3f(x, -0.2f * z + 1.0f, z);
    }

    CollisionSetP2 mShapes;
    ImpulseListener mListener;
    PhysicsWorldP2 mWorld;
    std::vector<RigidBodyP2*> mBodies;
};

void RunSteps(benchmark::State& state, int32_t bodyCount)
{
    SharedTerrain();
    SlopeWorld scene(bodyCount);
    int32_t steps = 0;
    for (auto _ : state) {
        if (steps == kStepsPerRun) {
            state.PauseTiming();
            scene.Reset();
            steps = 0;
            state.ResumeTiming();
        }
        scene.World().Step(false);
        ++steps;
    }
    state.SetItemsProcessed(state.iterations() * bodyCount);
    state.counters["contacts"] = static_cast<double>(scene.World().GetContacts().GetQuantity());
}

// One racer's course body: the 10 µs budget holds this.
void BM_SkierSizedBodyStep(benchmark::State& state)
{
    RunSteps(state, 1);
}
BENCHMARK(BM_SkierSizedBodyStep)->Unit(benchmark::kMicrosecond);

// Items are bodies: items per second give the time per body.
void BM_BodiesStep(benchmark::State& state)
{
    RunSteps(state, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_BodiesStep)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TerrainBuild(benchmark::State& state)
{
    Ptr<PolySoup> soup = MakeSoup();
    for (auto _ : state) {
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*soup, 0);
        terrain.Build();
        benchmark::DoNotOptimize(terrain.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * soup->GetTriangles().GetQuantity());
}
BENCHMARK(BM_TerrainBuild)->Unit(benchmark::kMillisecond);

// 3000 triangles each listed in all 262,144 leaves: the build stops once the
// leaf entries pass the default budget. Items are leaf entries made.
void BM_TerrainBuildRefusedAtTheBudget(benchmark::State& state)
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physTrack"));
    for (int32_t i = 0; i < 1500; ++i) {
        const float y = static_cast<float>(i) * 0.01f;
        const int32_t first = soup->GetVertices().GetQuantity();
        soup->GetVertices().Append(Vector3f(0, y, 0));
        soup->GetVertices().Append(Vector3f(0, y, 100));
        soup->GetVertices().Append(Vector3f(100, y, 0));
        soup->GetVertices().Append(Vector3f(100, y, 100));
        soup->GetTriangles().Append(PolySoupTriangle{{first, first + 1, first + 2}});
        soup->GetTriangles().Append(PolySoupTriangle{{first + 3, first + 2, first + 1}});
        soup->GetTriangleMaterials().Append(0);
        soup->GetTriangleMaterials().Append(0);
    }
    for (auto _ : state) {
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*soup, 0);
        const bool built = terrain.Build();
        benchmark::DoNotOptimize(built);
    }
    state.SetItemsProcessed(state.iterations() * HeightMapPolySoupP2::DEFAULT_LEAF_ENTRY_BUDGET);
}
BENCHMARK(BM_TerrainBuildRefusedAtTheBudget)->Unit(benchmark::kMillisecond);

// A world with its three grids, as every racer and ghost makes one.
void BM_WorldCreation(benchmark::State& state)
{
    for (auto _ : state) {
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        benchmark::DoNotOptimize(&world);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldCreation);

} // namespace
