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
#include "demos/DemoScreenshot.h"
#include "demos/DemoTextureHost.h"
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/states/MaterialState.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/Light.h"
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
#include <set>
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

// The race drawn offscreen through a given camera.
class CameraView {
public:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;

    CameraView(DemoContentHost& host, TrackResource* track) : mTrack(track)
    {
        setenv("SDL_VIDEODRIVER",
               std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
        const Renderer::FrameBufferDescription description;
        const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
        if (!SdlWindow::StartVideo() || !mWindow.Create("race cameras", kWidth, kHeight, false, &attributes)) {
            LogError("race_cameras: no OpenGL window");
            return;
        }
        mTextures = std::make_unique<DemoTextureHost>(host.GetFiles().Get());
        mRenderer = new WinOpenGLRenderer(&mWindow, description, kWidth, kHeight,
                                          new TextureManagerImpl(mTextures.get(), 1, false, false), nullptr);
        mSun = new Light(Light::LT_DIRECTIONAL);
        mSun->SetDirection(TrackResource::GetDefaultSunDirection());
        mSun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        mSun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
        mMaterial = new MaterialState();
        mMaterial->Ambient = ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f);
        mMaterial->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
        Node* scene = track->GetSceneRoot();
        scene->AttachLight(mSun.Get());
        scene->SetGlobalState(mMaterial.Get());
        if (track->GetSkyBox() != nullptr)
            scene->AttachChild(track->GetSkyBox());
        scene->Bind(mRenderer, nullptr);
        scene->UpdateRS();
    }
    ~CameraView()
    {
        if (mRenderer == nullptr)
            return;
        Node* scene = mTrack->GetSceneRoot();
        if (mTrack->GetSkyBox() != nullptr)
            scene->DetachChild(mTrack->GetSkyBox());
        scene->Unbind();
        delete mRenderer;
    }
    bool IsReady() const { return mRenderer != nullptr; }

    // Draws the race through the camera and saves the picture; its pixels
    // come back in pixels. False when it could not be saved or looks blank.
    bool Shoot(Camera* camera, Skier& skier, double clock, const std::string& path, std::vector<uint8_t>& pixels)
    {
        Draw(camera, skier, clock, pixels);
        if (!Ro3Demo::SaveScreenshotAs(*mRenderer, "race_cameras", path.c_str()))
            return false;
        // An empty frame holds the one colour it was cleared to; the snow,
        // sky, flags and skier of the plainest view give a few dozen.
        std::set<uint32_t> colours;
        for (size_t p = 0; p + 2 < pixels.size(); p += 3)
            colours.insert((uint32_t(pixels[p]) << 16) | (uint32_t(pixels[p + 1]) << 8) | pixels[p + 2]);
        std::printf("%s: %zu colours\n", path.c_str(), colours.size());
        if (colours.size() < 16) {
            std::fprintf(stderr, "race_cameras: %s looks blank\n", path.c_str());
            return false;
        }
        return true;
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
        Draw(camera, skier, clock, without);
        model->SetForceCull(false);
        size_t covered = 0;
        for (size_t p = 0; p + 2 < without.size() && p + 2 < withSkier.size(); p += 3) {
            if (without[p] != withSkier[p] || without[p + 1] != withSkier[p + 1] || without[p + 2] != withSkier[p + 2])
                ++covered;
        }
        return static_cast<double>(covered) / (static_cast<double>(kWidth) * kHeight);
    }

private:
    void Draw(Camera* camera, Skier& skier, double clock, std::vector<uint8_t>& pixels)
    {
        Node* scene = mTrack->GetSceneRoot();
        SetLodCamera(scene, camera);
        if (mTrack->GetSkyBox() != nullptr)
            mTrack->GetSkyBox()->GetLocal().SetTranslate(camera->GetWorldLocation());
        if (skier.GetSkierModel() != nullptr) {
            skier.GetSkierModel()->Bind(mRenderer, nullptr);
            skier.GetSkierModel()->SetLodCamera(camera);
        }
        skier.UpdateFrame(clock);
        skier.UpdateModel(clock);
        scene->UpdateGS(clock, true);
        scene->UpdateRS();
        pixels.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
        for (int32_t i = 0; i < 3; ++i) {
            mRenderer->SetBackgroundColor(ColorRGB(0.55f, 0.7f, 0.9f));
            mRenderer->ClearBuffers();
            if (mRenderer->BeginScene(camera)) {
                mRenderer->DrawScene(scene);
                mRenderer->EndScene();
            }
            if (i < 2)
                mRenderer->DisplayBackBuffer();
        }
        mRenderer->GetFrameBuffer(pixels.data(), 0, 0, kWidth, kHeight);
    }

    static void SetLodCamera(Node* node, Camera* camera)
    {
        if (node->IsDerived(DlodNode::TYPE))
            static_cast<DlodNode*>(node)->SetLodCamera(camera);
        for (int32_t i = 0; i < node->GetQuantity(); ++i) {
            Spatial* child = node->GetChild(i);
            if (child != nullptr && child->IsDerived(Node::TYPE))
                SetLodCamera(static_cast<Node*>(child), camera);
        }
    }

    TrackResource* mTrack;
    SdlWindow mWindow;
    std::unique_ptr<DemoTextureHost> mTextures;
    Renderer* mRenderer = nullptr;
    Ptr<Light> mSun;
    Ptr<MaterialState> mMaterial;
};

// Frames of 20 ms with the harness's driver at the player's keys.
void RunFrames(RaceMode& mode, RaceSkier* player, int frames, bool held[5])
{
    for (int frame = 0; frame < frames; ++frame) {
        if (player->GetRaceData()->GetFinishState() == RaceData::RACING) {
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

// The least share of the picture the skier covers in a TV picture: a skier
// of 1.7 m in a view about 5 m high covers some 2 percent, a little less
// while a camera that just took over still zooms in; a dot in a
// distant view a few pixels (0.15 percent at the most).
constexpr double kLeastTvSkierShare = 0.003;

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

    RunRaceMode mode;
    SetUpRace(mode, track.Get(), skier.Get());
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
        if (!view.Shoot(camera, *player->GetSkier(), mode.GetRaceClock(),
                        shots + "/camera_" + shot.name + ".png", pixels))
            ++failures;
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
