// The game's race cameras over a headless race on the generated demo track:
// the player's skier, steered by the skier harness's driver, races with the
// camera set of the game's race mode; half way down the race is drawn
// offscreen through each camera in turn (third-person and first-person from
// the race list; TV, orbit and free from the replay list), each after the
// race ran on for a while with that camera shown. Every picture must show
// more than an empty frame, and the pictures must differ from each other.
// Besides, the TV camera films the whole run, from the start house to the
// run-out: every second of race one picture, in each of which the skier must
// cover a share of the picture (the pixels that change when the skier is
// left out of the same view), as a watcher of a replay would want to see.
//
//   race_cameras [--content <dir>] --screenshot <folder>
//
// Saves "camera_<type name>.png" for each camera and "tv_<second>.png" for
// the TV series into the folder.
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
#include "race/cameras/GameCameras.h"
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

// The race drawn offscreen through a given camera.
class CameraView {
public:
    static constexpr int32_t kWidth = DemoRaceView::kWidth;
    static constexpr int32_t kHeight = DemoRaceView::kHeight;

    CameraView(DemoContentHost& host, TrackResource* track) : mView(host, track, "race_cameras", "race cameras") {}
    bool IsReady() const { return mView.IsReady(); }

    // Draws the race through the camera and saves the picture; its pixels
    // come back in pixels. False when it could not be saved or looks blank.
    bool Shoot(Camera* camera, Skier& skier, double clock, const std::string& path, std::vector<uint8_t>& pixels)
    {
        mView.Draw(camera, skier, clock, pixels);
        // The snow, sky, flags and skier of the plainest view give a few
        // dozen colours.
        return mView.Save(path, pixels, 16);
    }

    // The share of the picture that the skier covers: the pixels that change
    // when the same view is drawn without the skier's model.
    double SkierShare(Camera* camera, Skier& skier, double clock, const std::vector<uint8_t>& withSkier)
    {
        Spatial* model = skier.GetSkierModel();
        if (model == nullptr)
            return 0.0;
        std::vector<uint8_t> without;
        model->SetForceCull(true);
        mView.Draw(camera, skier, clock, without);
        model->SetForceCull(false);
        size_t covered = 0;
        for (size_t p = 0; p + 2 < without.size() && p + 2 < withSkier.size(); p += 3) {
            if (without[p] != withSkier[p] || without[p + 1] != withSkier[p + 1] || without[p + 2] != withSkier[p + 2])
                ++covered;
        }
        return static_cast<double>(covered) / (static_cast<double>(kWidth) * kHeight);
    }

private:
    DemoRaceView mView;
};

// Frames of 20 ms with the harness's driver at the player's keys.
void RunFrames(RaceMode& mode, RaceSkier* player, int frames, bool held[5])
{
    for (int frame = 0; frame < frames; ++frame) {
        DriveDemoPlayer(player, held);
        mode.Update(0.02);
    }
}

// The least share of the picture the skier covers in a TV picture: a skier
// of 1.7 m in a view about 5 m high covers some 2 percent, a little less
// while a camera that just took over still zooms in; a dot in a
// distant view a few pixels (0.15 percent at the most).
constexpr double kLeastTvSkierShare = 0.003;

// The most of the picture the skier may cover when seen from its own eyes or
// from a camera standing inside its body: its skis and poles, low in the
// picture, cover a few percent; its helmet or suit across the view, a third
// or more.
constexpr double kMostOwnBodyShare = 0.08;

// The picture of a camera that looks from within the skier (its own eyes, or
// the first-person view moved down into its chest, where the start's glide
// passes when the skier skis through it), saved under the name; false (and
// said why) when the skier's body covers the view.
bool ShootFromWithin(CameraView& view, Camera* camera, RaceMode& mode, RaceSkier* player, const std::string& path,
                     std::vector<uint8_t>& pixels)
{
    if (!view.Shoot(camera, *player->GetSkier(), mode.GetRaceClock(), path, pixels))
        return false;
    const double share = view.SkierShare(camera, *player->GetSkier(), mode.GetRaceClock(), pixels);
    std::printf("%s: the skier covers %.2f %% of the picture\n", path.c_str(), share * 100.0);
    if (share > kMostOwnBodyShare) {
        std::fprintf(stderr, "race_cameras: the skier's own body covers %.2f %% of %s\n", share * 100.0, path.c_str());
        return false;
    }
    return true;
}

// The TV camera's picture of the moment, saved as tv_<second>.png; false
// (and said why) when the skier covers too little of it.
bool ShootTv(CameraView& view, RaceMode& mode, RaceSkier* player, const std::string& shots)
{
    Camera* camera = mode.GetActiveCamera();
    if (camera == nullptr || camera->GetTypeName() != String("tv")) {
        std::fprintf(stderr, "race_cameras: no TV camera\n");
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "tv_%02d.png", static_cast<int>(mode.GetRaceClock() + 0.5));
    std::vector<uint8_t> pixels;
    if (!view.Shoot(camera, *player->GetSkier(), mode.GetRaceClock(), shots + "/" + name, pixels))
        return false;
    const double share = view.SkierShare(camera, *player->GetSkier(), mode.GetRaceClock(), pixels);
    std::printf("%s: the skier covers %.2f %% of the picture\n", name, share * 100.0);
    if (share < kLeastTvSkierShare) {
        std::fprintf(stderr, "race_cameras: the skier covers only %.2f %% of %s\n", share * 100.0, name);
        return false;
    }
    return true;
}

// Runs the race on by frames of 20 ms, shown through the TV camera as in a
// replay, with a picture every second.
int FilmTv(CameraView& view, RaceMode& mode, RaceSkier* player, bool held[5], int frames, const std::string& shots)
{
    mode.SetReplay(true);
    mode.SetCameraByName(String("tv"));
    // A frame without race time brings the newly chosen camera to the race.
    mode.Update(0.0);
    int failures = 0;
    // The skier comes to rest in the run-out: a few seconds of it will do.
    int afterFinish = 0;
    for (int done = 0; done < frames; done += 50) {
        if (player->GetRaceData()->GetFinishState() == RaceData::STOPPED)
            break;
        if (player->GetSkier()->HasCrossedFinish() && ++afterFinish > 4)
            break;
        if (!ShootTv(view, mode, player, shots))
            ++failures;
        RunFrames(mode, player, 50, held);
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    std::string content = RO3_CONTENT_DIR;
    std::string shots;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (option == "--screenshot" && i + 1 < argc) {
            shots = argv[++i];
        } else {
            std::fprintf(stderr, "usage: race_cameras [--content <dir>] --screenshot <folder>\n");
            return 2;
        }
    }
    if (shots.empty()) {
        std::fprintf(stderr, "usage: race_cameras [--content <dir>] --screenshot <folder>\n");
        return 2;
    }
    RunPreMainInitializers();
    AddLogSink(new StandardErrorSink());

    DemoContentHost host(content + "/");
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    if (!host.LoadTrackAndSkier(track, skier)) {
        std::fprintf(stderr, "race_cameras: the demo track and skier did not load from '%s'\n", content.c_str());
        return 1;
    }
    track->GetSceneRoot()->UpdateGS(0.0, true);
    std::error_code made;
    std::filesystem::create_directories(shots, made);
    CameraView view(host, track.Get());
    if (!view.IsReady())
        return 1;

    DemoRaceMode mode;
    SetUpDemoRace(mode, track.Get(), skier.Get());
    auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    if (player == nullptr)
        return 1;
    mode.SetFocusAvatar(player);
    GameCameras cameras;
    cameras.Init(mode);
    mode.StartPhysics();
    bool held[5] = {false, false, false, false, false};
    // The TV camera from the start house on, up to the middle of the run.
    int failures = FilmTv(view, mode, player, held, 600, shots);

    struct Shot {
        const char* name;
        bool replayList;
    };
    const Shot shotsToTake[] = {
        {"thirdperson1", false}, {"firstperson", false}, {"tv", true}, {"orbit", true}, {"free", true}};
    std::vector<std::vector<uint8_t>> pictures;
    for (const Shot& shot : shotsToTake) {
        mode.SetReplay(shot.replayList);
        mode.SetCameraByName(String(shot.name));
        Camera* camera = mode.GetActiveCamera();
        if (camera == nullptr || camera->GetTypeName() != String(shot.name)) {
            std::fprintf(stderr, "race_cameras: no camera '%s'\n", shot.name);
            ++failures;
            continue;
        }
        RunFrames(mode, player, 25, held);
        std::vector<uint8_t> pixels;
        const std::string path = shots + "/camera_" + shot.name + ".png";
        if (std::string(shot.name) == "firstperson") {
            if (!ShootFromWithin(view, camera, mode, player, path, pixels))
                ++failures;
            // The same view from the chest, half a metre down.
            Ptr<PerspectiveCamera> chest(new PerspectiveCamera());
            float frustum[6];
            camera->GetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
            chest->SetFrustumArray(frustum);
            chest->SetFrame(camera->GetLocation() - Vector3f(0.0f, 0.5f, 0.0f), camera->GetLocal().GetMatrix());
            std::vector<uint8_t> inside;
            if (!ShootFromWithin(view, chest.Get(), mode, player, shots + "/camera_inside.png", inside))
                ++failures;
        } else if (!view.Shoot(camera, *player->GetSkier(), mode.GetRaceClock(), path, pixels)) {
            ++failures;
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (pictures[i] == pixels) {
                std::fprintf(stderr, "race_cameras: '%s' shows the same picture as camera %zu\n", shot.name, i);
                ++failures;
            }
        }
        pictures.push_back(pixels);
    }
    // The TV camera again, down to the finish and the run-out.
    failures += FilmTv(view, mode, player, held, 3000, shots);
    mode.SetReplay(false);
    return failures == 0 ? 0 : 1;
}
