// The scene graph's two per-frame passes over 10,000 elements on one core: a
// root with 100 rotated groups on a grid, each holding 99 sphere-bounded
// leaves. The geometric update composes every world transform and merges the
// bounds back up; the draw pass runs the pre-draw hooks everywhere and culls
// against a camera that sees about a quarter of the groups, whose leaves draw
// nothing. Both report the time per element (seconds_per_node) and the share
// of leaves drawn. The flat anchor culls the same world spheres against the
// same camera planes in a plain loop, without the tree: DrawScene's time per
// element over the anchor's is the price of the scene graph's draw pass.
// The flat update anchor composes the same world transforms and merges each
// child's sphere into its parent's (in reverse order, the same work) in plain
// loops over arrays, parents before children, without the tree: UpdateGS's
// time per element over the anchor's is the price of the scene graph's update
// pass, read best from the side-by-side benchmark that runs both in turns.
// Linking links a loaded chain of 100,000 nodes, each the child of the one
// before (seconds per node; the load itself is not timed).
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "render/Renderer.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scene/SphereBV.h"
#include "scene/Transform.h"
#include "scene/cameras/FirstPersonCamera.h"
#include "scene/cameras/OrbitCamera.h"
#include "scene/cameras/SplineCamera.h"
#include "scene/cameras/ThirdPersonCamera.h"
#include "scene/cameras/TvCamera.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const int32_t kGridSide = 10;
const int32_t kLeavesPerGroup = 99;
const float kGroupSpacing = 40.0f;

int64_t gDraws = 0;

// A drawable leaf without drawing: its bound is its model sphere moved into
// the world.
class BenchLeaf : public Ro3::Spatial {
public:
    explicit BenchLeaf(float radius) : mModelBound(new Ro3::SphereBV(Ro3::Vector3f::ZERO, radius)) {}
    void UpdateWorldBound() override { mModelBound->TransformBy(GetWorld(), *GetWorldBound()); }
    void UpdateState(Ro3::GlobalStateStack*, Ro3::LightStack*) override {}
    void Draw(Ro3::Renderer*, bool) override { ++gDraws; }

private:
    Ro3::Ptr<Ro3::SphereBV> mModelBound;
};

class BenchRenderer : public Ro3::Renderer {
public:
    BenchRenderer() : Renderer(FrameBufferDescription(), 1280, 720) {}
    bool BeginScene(Ro3::Camera* camera, Ro3::ShaderDef* shaderOverride = nullptr) override
    {
        Renderer::BeginScene(camera, shaderOverride);
        RaiseSceneCount();
        return true;
    }
};

struct Scene {
    Ro3::Ptr<Ro3::Node> root;
    int32_t elements = 0;
    int32_t leaves = 0;
};

Scene BuildScene()
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    Scene scene;
    scene.root = new Ro3::Node(kGridSide * kGridSide, 1);
    scene.elements = 1;
    for (int32_t row = 0; row < kGridSide; ++row) {
        for (int32_t column = 0; column < kGridSide; ++column) {
            auto* group = new Ro3::Node(kLeavesPerGroup, 1);
            const float x = (static_cast<float>(column) - 4.5f) * kGroupSpacing;
            const float z = (static_cast<float>(row) - 4.5f) * kGroupSpacing;
            group->GetLocal().SetTranslate(Ro3::Vector3f(x, 0.0f, z));
            group->GetLocal().SetRotate(Ro3::Matrix3f::FromAxisAngle(
                Ro3::Vector3f(0, 1, 0), 0.1f * static_cast<float>(row * kGridSide + column)));
            scene.root->AttachChild(group);
            ++scene.elements;
            for (int32_t i = 0; i < kLeavesPerGroup; ++i) {
                auto* leaf = new BenchLeaf(0.5f);
                leaf->GetLocal().SetTranslate(Ro3::Vector3f(static_cast<float>(i % 11) * 2.0f - 10.0f, 0.0f,
                                                            static_cast<float>(i / 11) * 2.0f - 8.0f));
                group->AttachChild(leaf);
                ++scene.elements;
                ++scene.leaves;
            }
        }
    }
    scene.root->UpdateGS(0.0);
    return scene;
}

void SetPerNodeCounters(benchmark::State& state, int32_t elements)
{
    state.SetItemsProcessed(state.iterations() * elements);
    state.counters["seconds_per_node"] = benchmark::Counter(
        static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_UpdateGS(benchmark::State& state)
{
    Scene scene = BuildScene();
    double time = 0.0;
    for (auto _ : state) {
        time += 0.016;
        scene.root->UpdateGS(time);
        benchmark::DoNotOptimize(scene.root->GetWorldBound());
    }
    SetPerNodeCounters(state, scene.elements);
}
BENCHMARK(BM_UpdateGS);

// From the middle of the grid, a right angle of view both ways: about a
// quarter of the groups around lie inside.
Ro3::Ptr<Ro3::PerspectiveCamera> MakeCamera()
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetFrame(Ro3::Vector3f(0.0f, 2.0f, 0.0f), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 1, 0),
                     Ro3::Vector3f(0, 0, -1));
    return camera;
}

void BM_DrawScene(benchmark::State& state)
{
    Scene scene = BuildScene();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera();
    BenchRenderer renderer;
    renderer.BeginScene(camera);
    gDraws = 0;
    for (auto _ : state)
        renderer.DrawScene(scene.root);
    renderer.EndScene();
    SetPerNodeCounters(state, scene.elements);
    state.counters["drawn_share"] =
        static_cast<double>(gDraws) / (static_cast<double>(state.iterations()) * static_cast<double>(scene.leaves));
}
BENCHMARK(BM_DrawScene);

void CollectSpheres(const Ro3::Spatial& element, std::vector<Ro3::Sphere>& spheres)
{
    spheres.push_back(Ro3::SphereBV::AsSphere(*element.GetWorldBound()));
    if (!element.IsDerived(Ro3::Node::TYPE))
        return;
    const auto& node = static_cast<const Ro3::Node&>(element);
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (const Ro3::Spatial* child = node.GetChild(i))
            CollectSpheres(*child, spheres);
}

void BM_FlatCullAnchor(benchmark::State& state)
{
    Scene scene = BuildScene();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera();
    std::vector<Ro3::Sphere> spheres;
    CollectSpheres(*scene.root, spheres);
    std::vector<Ro3::Plane3f> planes;
    for (int32_t i = 0; i < camera->GetPlaneQuantity(); ++i)
        planes.push_back(camera->GetPlane(i));
    int64_t visible = 0;
    for (auto _ : state) {
        for (const Ro3::Sphere& sphere : spheres) {
            bool culled = false;
            for (const Ro3::Plane3f& plane : planes)
                culled = culled || plane.DistanceTo(sphere.center) <= -sphere.radius;
            visible += culled ? 0 : 1;
        }
        benchmark::DoNotOptimize(visible);
    }
    SetPerNodeCounters(state, static_cast<int32_t>(spheres.size()));
    state.counters["visible_share"] =
        static_cast<double>(visible) / (static_cast<double>(state.iterations()) * static_cast<double>(spheres.size()));
}
BENCHMARK(BM_FlatCullAnchor);

// The scene's elements as flat arrays, parents first: each element's local
// transform and parent index, and each leaf's model sphere.
struct FlatScene {
    std::vector<Ro3::Transform> local;
    std::vector<int32_t> parent;
    std::vector<Ro3::Sphere> modelSphere;
    std::vector<bool> isLeaf;
};

void Flatten(const Ro3::Spatial& element, int32_t parentIndex, FlatScene& flat)
{
    const int32_t index = static_cast<int32_t>(flat.local.size());
    flat.local.push_back(element.GetLocal());
    flat.parent.push_back(parentIndex);
    const bool isNode = element.IsDerived(Ro3::Node::TYPE);
    flat.isLeaf.push_back(!isNode);
    flat.modelSphere.push_back(isNode ? Ro3::Sphere() : Ro3::Sphere(Ro3::Vector3f::ZERO, 0.5f));
    if (!isNode)
        return;
    const auto& node = static_cast<const Ro3::Node&>(element);
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (const Ro3::Spatial* child = node.GetChild(i))
            Flatten(*child, index, flat);
}

// The flat update's arrays and its one pass over them.
class FlatUpdate {
public:
    explicit FlatUpdate(const Ro3::Spatial& root)
    {
        Flatten(root, -1, mFlat);
        const size_t count = mFlat.local.size();
        mWorld.resize(count);
        mBound.resize(count);
        mStarted.resize(count);
    }
    int32_t GetCount() const { return static_cast<int32_t>(mFlat.local.size()); }
    const Ro3::Sphere* GetBounds() const { return mBound.data(); }

    void Run()
    {
        const FlatScene& flat = mFlat;
        std::vector<Ro3::Transform>& world = mWorld;
        std::vector<Ro3::Sphere>& bound = mBound;
        std::vector<bool>& started = mStarted;
        const size_t count = flat.local.size();
        for (size_t i = 0; i < count; ++i) {
            const int32_t parent = flat.parent[i];
            if (parent < 0)
                world[i] = flat.local[i];
            else
                world[i].SetProduct(world[static_cast<size_t>(parent)], flat.local[i]);
            if (flat.isLeaf[i])
                world[i].ApplyToSphere(flat.modelSphere[i], bound[i]);
            started[i] = flat.isLeaf[i];
        }
        // Children come after their parents, so walking back merges every
        // child's bound into its parent before the parent merges upwards.
        for (size_t i = count; i-- > 1;) {
            const size_t parent = static_cast<size_t>(flat.parent[i]);
            if (!started[parent])
                bound[parent] = bound[i];
            else
                Ro3::SphereBV::MergeInto(bound[parent], bound[i]);
            started[parent] = true;
        }
    }

private:
    FlatScene mFlat;
    std::vector<Ro3::Transform> mWorld;
    std::vector<Ro3::Sphere> mBound;
    std::vector<bool> mStarted;
};

void BM_FlatUpdateAnchor(benchmark::State& state)
{
    Scene scene = BuildScene();
    FlatUpdate flat(*scene.root);
    for (auto _ : state) {
        flat.Run();
        benchmark::DoNotOptimize(flat.GetBounds());
    }
    SetPerNodeCounters(state, flat.GetCount());
}
BENCHMARK(BM_FlatUpdateAnchor);

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The update pass and its flat anchor in turns, each round timed on this
// thread's processor clock, so that both see the same load of a busy machine:
// update_per_anchor is the price of the scene graph's update over the plain
// loops (goal: at most 0.8).
void BM_UpdateBesideFlatAnchor(benchmark::State& state)
{
    Scene scene = BuildScene();
    FlatUpdate flat(*scene.root);
    double time = 0.0;
    double updateSeconds = 0.0;
    double anchorSeconds = 0.0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        time += 0.016;
        scene.root->UpdateGS(time);
        benchmark::DoNotOptimize(scene.root->GetWorldBound());
        updateSeconds += ThreadSeconds() - start;
        start = ThreadSeconds();
        flat.Run();
        benchmark::DoNotOptimize(flat.GetBounds());
        anchorSeconds += ThreadSeconds() - start;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["update_us"] = 1e6 * updateSeconds / rounds;
    state.counters["anchor_us"] = 1e6 * anchorSeconds / rounds;
    state.counters["update_per_anchor"] = updateSeconds / anchorSeconds;
}
BENCHMARK(BM_UpdateBesideFlatAnchor);

void BM_LinkChain(benchmark::State& state)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    const int32_t length = 100000;
    std::vector<uint8_t> bytes;
    {
        std::vector<Ro3::Ptr<Ro3::Node>> chain;
        for (int32_t i = 0; i < length; ++i) {
            chain.emplace_back(new Ro3::Node());
            if (i > 0)
                chain[static_cast<size_t>(i - 1)]->AttachChild(chain.back());
        }
        Ro3::Stream saving;
        saving.Insert(chain.front());
        saving.RemoveAll();
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        if (!saving.Save(buffer, size)) {
            state.SkipWithError("the chain does not save");
            return;
        }
        bytes.assign(buffer, buffer + size);
        delete[] buffer;
    }
    // Only the link is timed: reading the records and letting the chain go
    // again are the same whatever the link does.
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = std::make_unique<Ro3::Stream>();
        const bool loaded = stream->Load(bytes.data(), static_cast<int32_t>(bytes.size()));
        state.ResumeTiming();
        if (!loaded || !stream->LinkOnly()) {
            state.SkipWithError("the chain does not load");
            return;
        }
        benchmark::DoNotOptimize(stream->GetTopLevel(0));
        state.PauseTiming();
        stream.reset();
        state.ResumeTiming();
    }
    SetPerNodeCounters(state, length);
}
BENCHMARK(BM_LinkChain)->Unit(benchmark::kMillisecond);

// One update of each game camera at a new time (a frame): far below a
// microsecond each: about 0.07 to 0.16 us of CPU here, the TV camera about
// 0.6 us with its search of the nearest rail point.
void BM_ThirdPersonCameraUpdate(benchmark::State& state)
{
    Ro3::ThirdPersonCamera camera(0, 2, -6, 0, 1, 0, 60, 1, 1000);
    Ro3::Matrix3f rotation;
    rotation.MakeIdentity();
    double time = 1.0;
    for (auto _ : state) {
        camera.SetTarget(Ro3::Vector3f(0, 0, static_cast<float>(time)), rotation, Ro3::Vector3f(0, 0, 20));
        camera.UpdateTarget(time);
        camera.Update(time + 0.005);
        time += 0.01;
    }
}
BENCHMARK(BM_ThirdPersonCameraUpdate);

Ro3::Ptr<Ro3::SegmentedCurvef> BenchCurve()
{
    const Ro3::Vector3f points[4] = {Ro3::Vector3f(0, 0, 0), Ro3::Vector3f(20, -5, -50), Ro3::Vector3f(-10, -15, -120),
                                     Ro3::Vector3f(0, -30, -200)};
    Ro3::Ptr<Ro3::SegmentedCurvef> curve(new Ro3::SegmentedCurvef());
    curve->Build(Ro3::SplineCurvef(4, points, 3, false, true), 1.0f);
    return curve;
}

void BM_SplineCameraUpdate(benchmark::State& state)
{
    Ro3::Ptr<Ro3::SegmentedCurvef> curve = BenchCurve();
    Ro3::SplineCamera camera(true, curve.Get(), 20.0f, 60, 1, 1000);
    double time = 0.0;
    for (auto _ : state) {
        camera.Update(time);
        time += 0.01;
    }
}
BENCHMARK(BM_SplineCameraUpdate);

void BM_FirstPersonCameraUpdate(benchmark::State& state)
{
    Ro3::FirstPersonCamera camera(60, 1, 1000);
    camera.SetJitterEnabled(true);
    double time = 0.0;
    for (auto _ : state) {
        camera.Update(time);
        time += 0.01;
    }
}
BENCHMARK(BM_FirstPersonCameraUpdate);

void BM_TvCameraUpdate(benchmark::State& state)
{
    Ro3::Ptr<Ro3::SegmentedCurvef> curve = BenchCurve();
    Ro3::Array<Ro3::Ptr<Ro3::ReplayCamera>> spots(0, 1);
    for (int32_t i = 0; i < 8; ++i) {
        Ro3::Ptr<Ro3::ReplayCamera> spot(new Ro3::ReplayCamera());
        spot->region.center = Ro3::Vector3f(0, -4.0f * static_cast<float>(i), -25.0f * static_cast<float>(i));
        for (float& extent : spot->region.extent)
            extent = 15.0f;
        spot->SetRail(curve.Get());
        spot->SetPath(curve.Get());
        spot->maxAcceleration = 5.0f;
        spots.Append(spot);
    }
    Ro3::TvCamera camera(&spots, 60, 1, 1000);
    double time = 0.0;
    for (auto _ : state) {
        const float along = static_cast<float>(std::fmod(time * 10.0, 200.0));
        camera.prevTarget = camera.target;
        camera.target = curve->GetPosition(along);
        camera.prevTargetTime = time;
        camera.targetTime = time + 0.01;
        camera.Update(time + 0.005);
        time += 0.01;
    }
}
BENCHMARK(BM_TvCameraUpdate);

void BM_OrbitCameraUpdate(benchmark::State& state)
{
    Ro3::OrbitCamera camera(60, 1, 1000);
    double time = 0.0;
    for (auto _ : state) {
        camera.target = Ro3::Vector3f(0, 0, -static_cast<float>(time));
        camera.Update(time);
        time += 0.01;
    }
}
BENCHMARK(BM_OrbitCameraUpdate);

} // namespace
