// Ski one run on the generated demo track with the real skier: the player's
// skier steered by a small driver toward the track curve ahead, its keys
// recorded into its race record at their frames; then the record replayed by
// a second skier, which must reach every checkpoint and the finish at the
// same milliseconds with the same snapshots. Prints the checkpoint times, the
// final time and state and the digest of the record (finish state, times and
// every 500-step snapshot of the main body). Log lines go to standard error.
//
//   ski_run [--content <dir>] [--race-type N] [--steps N] [--save <file>]
//           [--replay <file>] [--expect <digest file>]
//
// --save writes the record's text; --replay replays such a text alone (a
// fresh process replaying a run); --expect fails unless the digest is the
// one in the file.
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "tests/skier/skier/SkiRun.h"
#include "tests/skier/skier/SkierTestRace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#ifndef RO3_CONTENT_DIR
#define RO3_CONTENT_DIR "content"
#endif

namespace {

class StandardErrorSink : public Ro3::LogSink {
public:
    StandardErrorSink() : LogSink("stderr", false) {}
    LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { std::fprintf(stderr, "%s", text); }
    void WriteWide(bool, const wchar_t* text) override { std::fprintf(stderr, "%ls", text); }
};

// The race-data version of the game's race modes.
constexpr int32_t kRecordVersion = 4;

void PrintUsage()
{
    std::fprintf(stderr, "usage: ski_run [--content <dir>] [--race-type N] [--steps N] [--save <file>] "
                         "[--replay <file>] [--expect <digest file>]\n");
}

bool ParseCount(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Describe(const Ro3Test::SkiRunResult& result)
{
    std::ostringstream out;
    for (size_t i = 0; i < result.checkpointTimes.size(); ++i)
        out << "checkpoint " << i + 1 << ": " << result.checkpointTimes[i] << " ms\n";
    out << "final: " << result.finalTime << " ms, state " << result.finishState << ", " << result.frames
        << " steps\n";
    out << "digest: " << result.digest << "\n";
    return out.str();
}

bool SameRun(const Ro3Test::SkiRunResult& a, const Ro3Test::SkiRunResult& b)
{
    return a.checkpointTimes == b.checkpointTimes && a.finalTime == b.finalTime && a.finishState == b.finishState &&
           a.digest == b.digest;
}

} // namespace

int main(int argc, char** argv)
{
    Ro3::AddLogSink(new StandardErrorSink());
    Ro3::RunPreMainInitializers();
    std::string content = RO3_CONTENT_DIR;
    std::string savePath;
    std::string replayPath;
    std::string expectPath;
    long long raceType = 0;
    long long steps = Ro3Test::SkiRun::kMostSteps;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--content" && hasValue) {
            content = argv[++i];
        } else if (option == "--save" && hasValue) {
            savePath = argv[++i];
        } else if (option == "--replay" && hasValue) {
            replayPath = argv[++i];
        } else if (option == "--expect" && hasValue) {
            expectPath = argv[++i];
        } else if (option == "--race-type" && hasValue && ParseCount(argv[i + 1], 0, 8, raceType)) {
            ++i;
        } else if (option == "--steps" && hasValue && ParseCount(argv[i + 1], 1, 1000000, steps)) {
            ++i;
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (!content.empty() && content.back() != '/')
        content += '/';

    Ro3Test::SkierTestRace race(content);
    if (!race.IsLoaded()) {
        std::fprintf(stderr, "ski_run: the demo track and skier in '%s' did not load\n", content.c_str());
        return 1;
    }
    race.raceType = static_cast<int32_t>(raceType);
    Ro3Test::SkiRun run(race);
    Ro3Test::SkiRunResult result;
    if (!replayPath.empty()) {
        std::string text;
        if (!ReadFile(replayPath, text)) {
            std::fprintf(stderr, "ski_run: cannot read '%s'\n", replayPath.c_str());
            return 1;
        }
        Ro3::Ptr<Ro3::RaceDataBase> base = Ro3::RaceRecordText::Deserialize(Ro3::String(text.c_str()), kRecordVersion);
        Ro3::Ptr<Ro3::RaceData> record(dynamic_cast<Ro3::RaceData*>(base.Get()));
        if (!record) {
            std::fprintf(stderr, "ski_run: '%s' holds no race record\n", replayPath.c_str());
            return 1;
        }
        result = run.Replay(record.Get(), static_cast<uint32_t>(steps));
    } else {
        result = run.RecordRun(static_cast<int32_t>(raceType), static_cast<uint32_t>(steps));
        if (!result.record) {
            std::fprintf(stderr, "ski_run: the run made no record\n");
            return 1;
        }
        Ro3::Ptr<Ro3::RaceData> copy = result.record->Clone();
        const Ro3Test::SkiRunResult replay = run.Replay(copy.Get(), static_cast<uint32_t>(steps));
        if (!SameRun(result, replay)) {
            std::fprintf(stderr, "ski_run: the replay differs from the run:\n%s----\n%s", Describe(result).c_str(),
                         Describe(replay).c_str());
            return 1;
        }
        if (!savePath.empty()) {
            Ro3::String text;
            std::ofstream out(savePath, std::ios::binary);
            if (!Ro3::RaceRecordText::Serialize(result.record.Get(), kRecordVersion, text) || !out ||
                !(out << text.GetText())) {
                std::fprintf(stderr, "ski_run: cannot write '%s'\n", savePath.c_str());
                return 1;
            }
        }
    }
    std::printf("%s", Describe(result).c_str());
    if (!expectPath.empty()) {
        std::string expected;
        if (!ReadFile(expectPath, expected)) {
            std::fprintf(stderr, "ski_run: cannot read '%s'\n", expectPath.c_str());
            return 1;
        }
        const size_t end = expected.find_first_of(" \t\r\n");
        expected = expected.substr(0, end);
        if (expected != result.digest) {
            std::fprintf(stderr, "ski_run: digest %s, expected %s\n", result.digest.c_str(), expected.c_str());
            return 1;
        }
    }
    return 0;
}
