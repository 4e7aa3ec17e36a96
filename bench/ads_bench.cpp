// The world ad statistics' frame: measuring every banner rectangle of a track
// with the race camera after drawing. A track of 400 boards along 4 km, the
// camera moving down it; most boards lie beyond 300 units, so their clusters
// are skipped whole.
#include "ads/world/AdSceneTestSupport.h"
#include "ads/world/AdStatsWorld.h"
#include "scene/Node.h"

#include <benchmark/benchmark.h>

namespace {

using AdSceneTest::LookDownZ;
using AdSceneTest::MakeMesh;
using AdSceneTest::Quad;

void WorldAdsFrame(benchmark::State& state)
{
    const auto boards = static_cast<int32_t>(state.range(0));
    Ro3::Ptr<Ro3::Node> root(new Ro3::Node());
    Ro3::AdStatsWorld stats(nullptr, root.Get(), nullptr, Ro3::AdStatsWorld::MODE_MOVING);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < boards; ++i) {
        const float z = -10.0f * static_cast<float>(i);
        const float x = i % 2 == 0 ? -20.0f : 12.0f;
        Ro3::Ptr<Ro3::LMesh> mesh = MakeMesh(Quad(x, 0.0f, x + 8.0f, 2.0f, z), "board", "adUV");
        root->AttachChild(mesh.Get());
        stats.AddSlotRect(mesh.Get(), i, 500 + i % 7, i % 7, 1, Ro3::String("adUV"), whole, whole);
    }
    auto camera = LookDownZ(Ro3::Vector3f(0.0f, 1.0f, 0.0f));
    double time = 1.0;
    float along = 0.0f;
    for (auto _ : state) {
        time += 0.02;
        along -= 0.5f;
        if (along < -10.0f * static_cast<float>(boards))
            along = 0.0f;
        camera->SetLocation(Ro3::Vector3f(0.0f, 1.0f, along));
        stats.Update(time, camera.Get());
    }
    state.counters["rectangles"] = static_cast<double>(stats.GetInstanceQuantity());
    state.counters["clusters"] = static_cast<double>(stats.GetClusters().GetQuantity());
}
BENCHMARK(WorldAdsFrame)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

} // namespace
