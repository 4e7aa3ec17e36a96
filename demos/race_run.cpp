// A race of the game's race mode on the generated demo track, headless: the
// player's skier steered by the skier harness's driver races alone; then the
// next race runs a new player run beside that run as its ghost, both stepped
// in the mode's interleaved passes. Both player runs and the ghost's replay
// must pass every checkpoint and the finish at the same milliseconds. Prints
// the times and the digest of the run (finish state, times and the main
// body's snapshots); log lines go to standard error.
//
//   race_run [--content <dir>] [--expect <digest file>]
//
// --expect fails unless the digest is the one in the file. The same program
// built with the physics and the skier unoptimised must give the same digest.
#include "core/objects/StartupPhases.h"
#include "core/scene/PolySoup.h"
#include "core/system/Log.h"
#include "demos/DemoContentHost.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/skier/Skier.h"
#include "tests/skier/skier/SkiRun.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef RO3_CONTENT_DIR
#define RO3_CONTENT_DIR "content"
#endif

namespace {

using namespace Ro3;

class StandardErrorSink : public LogSink {
public:
    StandardErrorSink() : LogSink("stderr", false) {}
    LogSink* CreateSink(const String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { std::fprintf(stderr, "%s", text); }
    void WriteWide(bool, const wchar_t* text) override { std::fprintf(stderr, "%ls", text); }
};

// Notes which racers' runs have stopped.
class RunRaceMode : public RaceMode {
public:
    bool HandleEvent(Event* event) override
    {
        if (event->IsDerived(RaceStoppedEvent::TYPE))
            stopped.push_back(static_cast<RaceStoppedEvent*>(event)->GetRacer());
        return RaceMode::HandleEvent(event);
    }
    bool HasStopped(Avatar* racer) const
    {
        for (Avatar* done : stopped) {
            if (done == racer)
                return true;
        }
        return false;
    }
    std::vector<Avatar*> stopped;
};

void SetUpRace(RaceMode& mode, TrackResource* track, SkierResource* skier)
{
    mode.SetTrackId(1);
    mode.SetWeatherId(1);
    mode.SetRaceType(0);
    mode.SetTrackResource(track);
    mode.SetSkierResource(skier);
    Array<float> checkpoints(0, 1);
    for (const float distance : {150.0f, 300.0f, 450.0f, 600.0f})
        checkpoints.Append(distance);
    mode.SetCourse(2.0f, checkpoints);
    mode.InitFlags();
}

// Frames of 20 ms until every racer's run has stopped, or three minutes.
void RunRace(RunRaceMode& mode, RaceSkier* player, const std::vector<RaceSkier*>& racers)
{
    bool held[5] = {false, false, false, false, false};
    for (int frame = 0; frame < 9000; ++frame) {
        bool all = true;
        for (RaceSkier* racer : racers)
            all = all && mode.HasStopped(racer);
        if (all)
            break;
        if (player != nullptr && player->GetRaceData()->GetFinishState() == RaceData::RACING) {
            bool wanted[5];
            Ro3Test::SkiRun::Drive(*player->GetSkier(), wanted);
            for (int32_t key = 0; key < 5; ++key) {
                if (wanted[key] != held[key]) {
                    player->ApplyKeyInput(key, wanted[key]);
                    held[key] = wanted[key];
                }
            }
        }
        mode.Update(0.02);
    }
}

std::string Times(RaceData& record)
{
    std::string text = "state " + std::to_string(record.GetFinishState()) + " final " +
                       std::to_string(record.GetFinalTime()) + " checkpoints";
    for (int32_t i = 0; i < record.GetCheckpointCount(); ++i)
        text += " " + std::to_string(record.GetCheckpointTime(i));
    return text;
}

bool SameTimes(RaceData& a, RaceData& b) { return Times(a) == Times(b); }

} // namespace

int main(int argc, char** argv)
{
    std::string content = RO3_CONTENT_DIR;
    std::string expectPath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (option == "--expect" && i + 1 < argc) {
            expectPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: race_run [--content <dir>] [--expect <digest file>]\n");
            return 2;
        }
    }
    RunPreMainInitializers();
    AddLogSink(new StandardErrorSink());

    DemoContentHost host(content + "/");
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    if (!host.LoadTrackAndSkier(track, skier)) {
        std::fprintf(stderr, "race_run: the demo track and skier did not load from '%s'\n", content.c_str());
        return 1;
    }
    track->GetSceneRoot()->UpdateGS(0.0, true);

    Ptr<RaceData> first;
    {
        RunRaceMode mode;
        SetUpRace(mode, track.Get(), skier.Get());
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 0, 0));
        if (player == nullptr)
            return 1;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        RunRace(mode, player, {player});
        first = player->GetRaceData()->Clone();
    }
    if (!first) {
        std::fprintf(stderr, "race_run: the first run left no record\n");
        return 1;
    }
    std::printf("run: %s\n", Times(*first).c_str());

    bool same = false;
    {
        RunRaceMode mode;
        SetUpRace(mode, track.Get(), skier.Get());
        mode.AddRaceData(first.Get());
        mode.CreateGhostAvatars(false);
        auto* ghost = static_cast<RaceSkier*>(mode.GetAvatar(0));
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 0, 0));
        if (ghost == nullptr || player == nullptr)
            return 1;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        RunRace(mode, player, {ghost, player});
        std::printf("ghost: %s\n", Times(*ghost->GetRaceData()).c_str());
        std::printf("again: %s\n", Times(*player->GetRaceData()).c_str());
        same = SameTimes(*ghost->GetRaceData(), *first) && SameTimes(*player->GetRaceData(), *first);
    }
    const std::string digest = Ro3Test::SkiRun::Digest(*first);
    std::printf("digest: %s\n", digest.c_str());
    if (!same) {
        std::fprintf(stderr, "race_run: the ghost or the second run differs from the first run\n");
        return 1;
    }
    if (first->GetFinishState() != RaceData::FINISHED) {
        std::fprintf(stderr, "race_run: the run did not finish\n");
        return 1;
    }
    if (!expectPath.empty()) {
        std::ifstream file(expectPath);
        std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        expected = expected.substr(0, expected.find_first_of(" \t\r\n"));
        if (expected != digest) {
            std::fprintf(stderr, "race_run: digest %s, expected %s\n", digest.c_str(), expected.c_str());
            return 1;
        }
    }
    return 0;
}
