// Loading the generated demo track and skier, files to a ready scene: the
// track and skier resources prepared and initialised as the loading mode
// does (scene package, physics terrain trees, cameras, sky box, lens flare,
// maps; skier scene, 57 animations, style pictures, skeletons), on the
// calling thread. Reported per load: the time in milliseconds and the
// memory the loaded content holds in MB (resident size after the load minus
// before it, the largest of the loads). Goal: under 1 s and under 200 MB.
#include "core/objects/StartupPhases.h"
#include "demos/DemoContentHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace Ro3;

// The resident size of the process in MB.
double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_LoadDemoTrackAndSkier(benchmark::State& state)
{
    static const bool initialised = (RunPreMainInitializers(), true);
    (void)initialised;
    double milliseconds = 0.0;
    double megabytes = 0.0;
    int64_t failures = 0;
    for (auto _ : state) {
        const double before = ResidentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        DemoContentHost host(RO3_CONTENT_DIR "/");
        Ptr<TrackResource> track;
        Ptr<SkierResource> skier;
        failures += host.LoadTrackAndSkier(track, skier) ? 0 : 1;
        failures += track->GetSceneRoot() != nullptr && skier->GetSkierScene() != nullptr ? 0 : 1;
        milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The first load shows what the content takes; later ones reuse freed memory.
        megabytes = std::max(megabytes, ResidentMegabytes() - before);
        benchmark::DoNotOptimize(track->GetSceneRoot());
        track->Unregister();
        skier->Unregister();
    }
    state.counters["ms"] = milliseconds / static_cast<double>(state.iterations());
    state.counters["MB"] = megabytes;
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_LoadDemoTrackAndSkier)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
