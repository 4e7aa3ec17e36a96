// The game's start-up: the content generator writing the demo content, and the
// `game` program starting on it with the null renderer until its first frame
// (an input script ends the run there; without it the game would stay in its
// menu). Both are whole processes, timed on the wall clock in milliseconds.
#include "GameProgramRun.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ContentGenerator(benchmark::State& state)
{
    const Ro3Bench::GameProgramRun run("ro3-startup");
    for (auto _ : state) {
        if (!run.GenerateContent())
            state.SkipWithError("the generator failed");
    }
}
BENCHMARK(BM_ContentGenerator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_GameStartupNullRenderer(benchmark::State& state)
{
    const Ro3Bench::GameProgramRun run("ro3-startup");
    if (!run.GenerateContent()) {
        state.SkipWithError("the generator failed");
        return;
    }
    const std::vector<std::string> arguments = {"-inputscript", run.WriteInputScript("quit.txt", "0 quit\n")};
    // The first run makes the player; the timed runs start as a returning player.
    run.RunGame(arguments);
    for (auto _ : state) {
        if (run.RunGame(arguments) != 0)
            state.SkipWithError("the game did not reach its first frame");
    }
}
BENCHMARK(BM_GameStartupNullRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
