/*
 * Takes a race over the demo content from set-up to saved pictures. The race mode notes which
 * racers have stopped, and a scripted driver turns the skier's state into key changes for the
 * player. The view binds the track's scene to a renderer of its own, draws it into a pixel buffer
 * and saves the result. The scene stays the track's, so the track must outlive the view.
 */
#include "demos/DemoRace.h"

#include "core/system/Log.h"
#include "demos/DemoScreenshot.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "skier/skier/Skier.h"
#include "tests/skier/skier/SkiRun.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace Ro3Demo {

using namespace Ro3;

// Notes the racer and still passes the event on, so the base mode's own handling and result are
// unchanged.
bool DemoRaceMode::HandleEvent(Event* event)
{
    if (event->IsDerived(RaceStoppedEvent::TYPE))
        stopped.push_back(static_cast<RaceStoppedEvent*>(event)->GetRacer());
    return RaceMode::HandleEvent(event);
}

bool DemoRaceMode::HasStopped(Avatar* racer) const
{
    for (Avatar* done : stopped) {
        if (done == racer)
            return true;
    }
    return false;
}

// The track must be loaded already, because its scene root, sky box and curve are read here. Track
// id 1 matches the track that DemoContentHost loads.
void SetUpDemoRace(RaceMode& mode, TrackResource* track, SkierResource* skier)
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
    // The racers' ski tracks are drawn with the track's scene, as in the game.
    mode.SetScene(track->GetSceneRoot(), track->GetSkyBox(), track->GetTrackCurve());
    mode.AttachTrailMeshes();
}

// The held array carries the key state from call to call, so only changes are sent: a key wanted
// for three calls running gives one press, and one release when it is no longer wanted. Once the
// racer is no longer racing, nothing is sent.
void DriveDemoPlayer(RaceSkier* player, bool held[5])
{
    if (player == nullptr || player->GetRaceData()->GetFinishState() != RaceData::RACING)
        return;
    bool wanted[5];
    Ro3Test::SkiRun::Drive(*player->GetSkier(), wanted);
    for (int32_t key = 0; key < 5; ++key) {
        if (wanted[key] != held[key]) {
            player->ApplyKeyInput(key, wanted[key]);
            held[key] = wanted[key];
        }
    }
}

DemoRaceView::DemoRaceView(DemoContentHost& host, TrackResource* track, const char* program, const char* title,
                           Camera* lodCamera)
    : mTrack(track), mProgram(program)
{
    // Keeps a driver chosen by the caller and falls back to offscreen. SDL reads the variable when
    // video starts, so it must be set before StartVideo.
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "offscreen",
           1);
    const Renderer::FrameBufferDescription description;
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    // Failure returns before a renderer exists, hence the destructor's null test. Draw and Save
    // use the renderer untested and need a view whose window was created.
    if (!SdlWindow::StartVideo() || !mWindow.Create(title, kWidth, kHeight, false, &attributes)) {
        LogError("%s: no OpenGL window", program);
        return;
    }
    mTextures = std::make_unique<DemoTextureHost>(host.GetFiles().Get());
    mRenderer = new WinOpenGLRenderer(&mWindow, description, kWidth, kHeight,
                                      new TextureManagerImpl(mTextures.get(), 1, false, false), nullptr);
    Node* scene = track->GetSceneRoot();
    mSun.ShineOn(scene);
    // Attached before Bind so that the sky box is bound along with the rest of the scene.
    if (track->GetSkyBox() != nullptr)
        scene->AttachChild(track->GetSkyBox());
    if (lodCamera != nullptr)
        SetLodCamera(scene, lodCamera);
    scene->Bind(mRenderer, nullptr);
    scene->UpdateRS();
}

DemoRaceView::~DemoRaceView()
{
    if (mRenderer == nullptr)
        return;
    Node* scene = mTrack->GetSceneRoot();
    if (mTrack->GetSkyBox() != nullptr)
        scene->DetachChild(mTrack->GetSkyBox());
    // The scene lives on after the view, so it must let go of the renderer before that is deleted.
    scene->Unbind();
    delete mRenderer;
}

void DemoRaceView::Draw(Camera* camera, Skier& skier, double clock, std::vector<uint8_t>& pixels)
{
    Node* scene = mTrack->GetSceneRoot();
    SetLodCamera(scene, camera);
    // Moving the sky box with the camera keeps it equally far away in every picture; UpdateGS
    // below carries the new position into the scene.
    if (mTrack->GetSkyBox() != nullptr)
        mTrack->GetSkyBox()->GetLocal().SetTranslate(camera->GetWorldLocation());
    // The skier's model came after the scene was bound.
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
        // The first two pictures are swapped away; the third stays in the back buffer, whose
        // content is undefined after a swap, for GetFrameBuffer to read.
        if (i < 2)
            mRenderer->DisplayBackBuffer();
    }
    mRenderer->GetFrameBuffer(pixels.data(), 0, 0, kWidth, kHeight);
}

// The file comes from the renderer and the colour count from the pixels, so call this straight
// after the Draw that filled them. A picture with too few colours fails, but its file stays.
bool DemoRaceView::Save(const std::string& path, const std::vector<uint8_t>& pixels, size_t leastColours)
{
    if (!SaveScreenshotAs(*mRenderer, mProgram, path.c_str()))
        return false;
    std::set<uint32_t> colours;
    // Packs each pixel into one number, so 1, 2, 3 becomes 0x010203.
    for (size_t p = 0; p + 2 < pixels.size(); p += 3)
        colours.insert((uint32_t(pixels[p]) << 16) | (uint32_t(pixels[p + 1]) << 8) | pixels[p + 2]);
    std::printf("%s: %zu colours\n", path.c_str(), colours.size());
    if (colours.size() < leastColours) {
        std::fprintf(stderr, "%s: %s looks blank\n", mProgram, path.c_str());
        return false;
    }
    return true;
}

// Goes on below a DlodNode too, so nested ones also get the camera; empty child slots are skipped.
void DemoRaceView::SetLodCamera(Node* node, Camera* camera)
{
    if (node->IsDerived(DlodNode::TYPE))
        static_cast<DlodNode*>(node)->SetLodCamera(camera);
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child != nullptr && child->IsDerived(Node::TYPE))
            SetLodCamera(static_cast<Node*>(child), camera);
    }
}

} // namespace Ro3Demo
