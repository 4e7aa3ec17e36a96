// Ski one run: a skier on a slope with gates, a finish line and a run-out curve, driven
// by a key script (a built-in one by default), through the push-off, racing and
// the finish run-out, stepped on a clock frame by frame as a race steps its
// racers. It prints the finish time and, at every sync point (one every 500
// steps), the MD5 of the course body's sync record followed by the state of
// every skeleton body and drawn bone, then the MD5 of all of them. --expect <file> fails
// unless that digest is the one in the file; --replay runs again from the
// recorded sync records and fails on any record out of sync; --perturb <n>
// alters record n before that replay, which must report it exactly once.
// Log lines go to standard error.
//
//   skier_demo [--script <file>] [--steps N] [--expect <file>] [--replay] [--perturb <n>]
#include "StandardErrorSink.h"
#include "ExpectedDigest.h"
#include "core/system/Log.h"
#include "physics/PhysicsWorldP2.h"
#include "tests/physics/skier/SkierRig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void PrintUsage()
{
    std::fprintf(stderr, "usage: skier_demo [--script <file>] [--steps N] [--expect <digest file>] [--replay] "
                         "[--perturb <record>]\n");
}

bool ParseCount(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

using Records = std::map<uint32_t, std::vector<uint8_t>>;

struct RunResult {
    // The course body's sync records, which a replay checks.
    Records records;
    // Each sync record followed by the skeleton's state at that step.
    Records full;
    std::string digest;
};

// One run on a clock of 60 frames a second.
RunResult Run(const std::vector<Ro3Test::SkierKeyEvent>& events, uint32_t steps, const Records* replay,
              double& finishTime, int32_t& mismatches)
{
    Ro3Test::SkierRig rig;
    rig.SetKeyEvents(events);
    if (replay != nullptr)
        rig.SetReplayRecords(*replay);
    rig.Start();
    double clock = 0.0;
    while (rig.GetWorld().GetStepCount() < steps) {
        clock += 1.0 / 60.0;
        while (rig.GetWorld().GetStepsDue(clock) > 0 && rig.GetWorld().GetStepCount() < steps)
            rig.DoStep();
        rig.UpdateFrame(clock);
    }
    finishTime = rig.GetFinishTime();
    mismatches = rig.GetSyncMismatches();
    RunResult result;
    result.records = rig.GetSyncRecords();
    result.full = result.records;
    for (auto& entry : result.full) {
        const auto skeleton = rig.GetSkeletonRecords().find(entry.first);
        if (skeleton != rig.GetSkeletonRecords().end())
            entry.second.insert(entry.second.end(), skeleton->second.begin(), skeleton->second.end());
    }
    result.digest = rig.RunDigest();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const char* scriptPath = nullptr;
    const char* expectPath = nullptr;
    bool replay = false;
    long long perturb = -1;
    long long steps = 1500;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
        } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 1000000, steps)) {
                PrintUsage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--replay") == 0) {
            replay = true;
        } else if (std::strcmp(argv[i], "--perturb") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, 1000000, perturb)) {
                PrintUsage();
                return 2;
            }
            replay = true;
        } else {
            PrintUsage();
            return 2;
        }
    }
    Ro3::AddLogSink(new Ro3Demo::StandardErrorSink());

    std::string script = Ro3Test::DefaultSkierKeyScript();
    if (scriptPath != nullptr) {
        std::ifstream in(scriptPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "skier_demo: cannot read the script %s\n", scriptPath);
            return 2;
        }
        script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<Ro3Test::SkierKeyEvent> events;
    int badLine = 0;
    if (!Ro3Test::ParseSkierKeyScript(script, events, badLine)) {
        std::fprintf(stderr, "skier_demo: line %d of the script is not \"frame key value\" (keys 0 to 4, values 0 "
                             "or 1)\n",
                     badLine);
        return 2;
    }

    double finishTime = -1.0;
    int32_t mismatches = 0;
    const RunResult run = Run(events, static_cast<uint32_t>(steps), nullptr, finishTime, mismatches);
    const Records& records = run.records;
    if (finishTime >= 0.0)
        std::printf("finish time %.2f s\n", finishTime);
    else
        std::printf("no finish in %lld steps\n", steps);
    int32_t index = 0;
    for (const auto& entry : run.full)
        std::printf("record %d step %u md5 %s\n", index++, entry.first,
                    Ro3Test::Md5Hex(entry.second.data(), entry.second.size()).c_str());
    const std::string& digest = run.digest;
    std::printf("digest %s\n", digest.c_str());

    int status = 0;
    if (expectPath != nullptr) {
        const int checked = Ro3Demo::CheckExpectedDigest("skier_demo", expectPath, digest);
        if (checked == 2)
            return 2;
        if (checked != 0)
            status = 1;
    }

    if (replay) {
        Records replayed = records;
        if (perturb >= 0) {
            if (perturb >= static_cast<long long>(replayed.size())) {
                std::fprintf(stderr, "skier_demo: there is no record %lld to alter\n", perturb);
                return 2;
            }
            auto entry = replayed.begin();
            std::advance(entry, perturb);
            entry->second[36] ^= 0x01;
            std::printf("record %lld altered\n", perturb);
        }
        double replayFinish = -1.0;
        int32_t replayMismatches = 0;
        const RunResult again = Run(events, static_cast<uint32_t>(steps), &replayed, replayFinish, replayMismatches);
        std::printf("replay: %d of %zu records out of sync\n", replayMismatches, replayed.size());
        const int32_t expectedMismatches = perturb >= 0 ? 1 : 0;
        if (replayMismatches != expectedMismatches || again.full != run.full || replayFinish != finishTime) {
            std::fprintf(stderr, "skier_demo: the replay did not go as expected\n");
            status = 1;
        }
    }
    Ro3::CloseLog();
    return status;
}
