// Loading the demo track: the `game` program starts a training race on the
// demo track (the menu's race starter, as "-initialmode racemode" calls it)
// with the null renderer, pinned to one core, and ends once the race's start
// menu shows. The time from the starter to the race's first state (the six
// load levels of the race's loading state included) is read from the
// program's log, whose lines carry the application time; the counter
// "race_load_ms" reports it beside the whole run's wall-clock time.
// Goal: under 2 s.
#include "GameProgramRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <vector>

namespace {

// The application time (seconds) of the first line holding the text; -1 when none.
double LineTime(const std::string& log, const std::string& text)
{
    const size_t found = log.find(text);
    if (found == std::string::npos)
        return -1.0;
    const size_t lineStart = log.rfind('\n', found);
    const size_t open = log.find('(', lineStart == std::string::npos ? 0 : lineStart);
    return open == std::string::npos || open > found ? -1.0 : std::atof(log.c_str() + open + 1);
}

void BM_DemoTrackLoadToFirstRaceState(benchmark::State& state)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // The child inherits the single core.
    sched_setaffinity(0, sizeof(one), &one);
    const Ro3Bench::GameProgramRun run("ro3-raceload");
    if (!run.GenerateContent()) {
        state.SkipWithError("the generator failed");
        return;
    }
    std::filesystem::copy_file(run.ContentFolder() + "SystemConfig.xml", run.Folder() + "SystemConfig.xml");
    const std::vector<std::string> arguments = {
        "-initialmode", "racemode", "-trackid", "1", "-weatherid", "3", "-inputscript",
        run.WriteInputScript("race.txt", "0 until Ro3::Race.StateStartMenu\n0 quit\n")};
    run.RunGame(arguments);
    double total = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        std::filesystem::remove(run.Folder() + "game.log");
        if (run.RunGame(arguments) != 0) {
            state.SkipWithError("the game did not end");
            break;
        }
        const std::string log = run.ReadGameLog();
        const double started = LineTime(log, "Game: training race on track 1");
        const double shown = LineTime(log, "until Ro3::Race.StateStartMenu reached");
        if (started < 0.0 || shown < started) {
            state.SkipWithError("the race's start menu did not show");
            break;
        }
        total += shown - started;
        ++runs;
    }
    if (runs > 0)
        state.counters["race_load_ms"] = 1000.0 * total / static_cast<double>(runs);
}
BENCHMARK(BM_DemoTrackLoadToFirstRaceState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
