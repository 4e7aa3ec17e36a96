// A race of the game's race mode on the generated demo track, headless: the
// player's skier steered by the skier harness's driver races alone; then the
// next race runs a new player run beside that run as its ghost, both stepped
// in the mode's interleaved passes. Both player runs and the ghost's replay
// must pass every checkpoint and the finish at the same milliseconds. Prints
// the times and the digest of the run (finish state, times and the main
// body's snapshots); log lines go to standard error.
//
//   race_run [--content <dir>] [--expect <digest file>] [--screenshot <folder>]
//
// --expect fails unless the digest is the one in the file. --screenshot draws
// the first race offscreen through the OpenGL renderer from behind the
// player's skier and saves "race_start.png" (at the start) and
// "race_mid.png" (half way down) into the folder. The same program
// built with the physics and the skier unoptimised must give the same digest.
#include "core/objects/StartupPhases.h"
#include "demos/DemoRace.h"
#include "demos/StandardErrorSink.h"
#include "scene/CameraProjections.h"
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef RO3_CONTENT_DIR
#define RO3_CONTENT_DIR "content"
#endif

namespace {

using namespace Ro3;
using namespace Ro3Demo;

// The race drawn offscreen from behind the player's skier.
class RaceView {
public:
    RaceView(DemoContentHost& host, TrackResource* track)
        : mTrack(track), mCamera(MakeCamera()), mView(host, track, "race_run", "race run", mCamera.Get())
    {
    }
    bool IsReady() const { return mView.IsReady(); }

    // Draws a few frames from 6 m behind and 3 m above the skier, looking
    // down the course, and saves the last.
    bool Shoot(Skier& skier, double clock, const std::string& path)
    {
        const SegmentedCurvef* course = mTrack->GetTrackCurve();
        const Vector3f at = skier.GetPosition();
        const float along = course->GetDistanceAt(at, false);
        Vector3f forward;
        course->GetTangent(course->GetParameterAt(along), forward);
        const Vector3f eye = at - forward * 6.0f + Vector3f(0.0f, 3.0f, 0.0f);
        Vector3f direction = (at + forward * 10.0f) - eye;
        direction.Normalize();
        Vector3f right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
        right.Normalize();
        mCamera->SetFrame(eye, right, right.Cross(direction), direction);
        mCamera->UpdateGS(clock);
        std::vector<uint8_t> pixels;
        mView.Draw(mCamera.Get(), skier, clock, pixels);
        // A picture of the track holds many colours (sky, shaded snow, flags,
        // the skier).
        return mView.Save(path, pixels, 64);
    }

private:
    static Ptr<PerspectiveCamera> MakeCamera()
    {
        Ptr<PerspectiveCamera> camera = new PerspectiveCamera();
        camera->SetFrustumFov(60.0f, static_cast<float>(DemoRaceView::kWidth) / static_cast<float>(DemoRaceView::kHeight),
                              0.5f, 3000.0f);
        return camera;
    }

    TrackResource* mTrack;
    Ptr<PerspectiveCamera> mCamera;
    DemoRaceView mView;
};

// Frames of 20 ms until every racer's run has stopped, or three minutes; the
// hook sees every frame before it is run.
void RunRace(DemoRaceMode& mode, RaceSkier* player, const std::vector<RaceSkier*>& racers,
             const std::function<void(int)>& eachFrame = nullptr)
{
    bool held[5] = {false, false, false, false, false};
    for (int frame = 0; frame < 9000; ++frame) {
        bool all = true;
        for (RaceSkier* racer : racers)
            all = all && mode.HasStopped(racer);
        if (all)
            break;
        if (eachFrame)
            eachFrame(frame);
        DriveDemoPlayer(player, held);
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
    std::string shots;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (option == "--expect" && i + 1 < argc) {
            expectPath = argv[++i];
        } else if (option == "--screenshot" && i + 1 < argc) {
            shots = argv[++i];
        } else {
            std::fprintf(stderr, "usage: race_run [--content <dir>] [--expect <digest file>] [--screenshot <folder>]\n");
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
    int shotFailures = 0;
    {
        std::unique_ptr<RaceView> view;
        if (!shots.empty()) {
            std::error_code made;
            std::filesystem::create_directories(shots, made);
            view = std::make_unique<RaceView>(host, track.Get());
            if (!view->IsReady())
                return 1;
        }
        DemoRaceMode mode;
        SetUpDemoRace(mode, track.Get(), skier.Get());
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 0, 0));
        if (player == nullptr)
            return 1;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        // The pictures only look: drawing reads the skier, never steps it.
        const auto shoot = [&](int frame) {
            if (!view)
                return;
            if (frame == 0 && !view->Shoot(*player->GetSkier(), mode.GetRaceClock(), shots + "/race_start.png"))
                ++shotFailures;
            if (frame == 750 && !view->Shoot(*player->GetSkier(), mode.GetRaceClock(), shots + "/race_mid.png"))
                ++shotFailures;
        };
        RunRace(mode, player, {player}, shoot);
        first = player->GetRaceData()->Clone();
    }
    if (shotFailures > 0)
        return 1;
    if (!first) {
        std::fprintf(stderr, "race_run: the first run left no record\n");
        return 1;
    }
    std::printf("run: %s\n", Times(*first).c_str());

    bool same = false;
    {
        DemoRaceMode mode;
        SetUpDemoRace(mode, track.Get(), skier.Get());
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
