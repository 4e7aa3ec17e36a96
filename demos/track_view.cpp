// The track view: loads the generated demo track and the demo skier from a
// content folder through the track and skier resources, as a race loads them
// (scene package, physics, replay cameras, sky box, lens flare, maps; skier
// scene, animations and style pictures), checks the names the race and the
// skier look up, places the skier at the start and draws one frame offscreen
// through the OpenGL renderer from behind the start, the skier dressed as a
// race dresses it (its skis and poles on its bones). Log lines go to standard
// error; a summary of what was loaded goes to standard output.
//
//   track_view [--content <folder>] [--screenshot <file.png>] [--size <w> <h>]
//              [--renderer 0|1] [--frame <file>] [--against <file>]
//
// Renderer 1 draws through the Direct3D 9 layer over OpenGL. --frame keeps
// the frame's raw bytes; --against compares the frame with such a file (of
// another renderer's run): at most 1% of the pixels may differ by more than
// 8 in a channel.
//
// Exit code 0 when every file loaded and every looked-up name was there.
#include "demos/StandardErrorSink.h"
#include "app/images/CreateImageLoader.h"
#include "app/images/ImageLibrary.h"
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "demos/DemoContentHost.h"
#include "demos/DemoSkierModel.h"
#include "demos/DemoTextureHost.h"
#include "platform/window/SdlWindow.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/states/MaterialState.h"
#include "render/textures/TextureManagerHost.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "skier/model/SkierModel.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ro3;

template <class T> T* As(Object* object)
{
    return object != nullptr && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

// A name the race or the skier looks up; logs and counts a missing one.
Object* Require(Node* root, const char* name, int& failures)
{
    Object* found = root != nullptr ? root->GetObjectByName(name) : nullptr;
    if (found == nullptr) {
        LogError("track_view: '%s' not found", name);
        ++failures;
    }
    return found;
}

int32_t CountBones(Spatial* spatial)
{
    if (spatial == nullptr || !spatial->IsDerived(Node::TYPE))
        return 0;
    auto* node = static_cast<Node*>(spatial);
    int32_t count = node->IsDerived(Bone::TYPE) ? 1 : 0;
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        count += CountBones(node->GetChild(i));
    return count;
}

// The frame comes bottom row first, as the image library's saving takes it.
bool SavePng(const std::string& file, int32_t width, int32_t height, std::vector<uint8_t>& rows)
{
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool saved = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                            rows.data()) != IL_FALSE;
    saved = saved && ilSave(IL_PNG, file.c_str()) != IL_FALSE;
    if (!saved)
        LogError("track_view: could not save '%s': %s", file.c_str(), iluErrorString(ilGetError()));
    ilDeleteImages(1, &image);
    return saved;
}

struct ViewOptions {
    std::string screenshot;
    int32_t width = 320;
    int32_t height = 240;
    int rendererOption = 0;
    std::string frameFile;
    std::string againstFile;
};

// Pixels of the two frames that differ by more than 8 in a channel; -1 when
// the sizes differ.
int32_t DifferingPixels(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& other)
{
    if (frame.size() != other.size())
        return -1;
    int32_t differing = 0;
    for (size_t pixel = 0; pixel + 2 < frame.size(); pixel += 3)
        for (size_t channel = 0; channel < 3; ++channel)
            if (std::abs(frame[pixel + channel] - other[pixel + channel]) > 8) {
                ++differing;
                break;
            }
    return differing;
}

int Run(const std::string& content, const ViewOptions& options)
{
    const std::string& screenshot = options.screenshot;
    const int32_t width = options.width;
    const int32_t height = options.height;
    DemoContentHost host(content);
    int failures = 0;
    Ptr<TrackResource> track;
    Ptr<SkierResource> skierResource;
    if (!host.LoadTrackAndSkier(track, skierResource)) {
        LogError("track_view: the resources not loaded");
        ++failures;
    }

    Node* scene = track->GetSceneRoot();
    SegmentedCurvef* course = track->GetTrackCurve();
    for (const char* name : {"posMap0Shape", "worldShape", "flags", "clouds", "markersShape", "skier"})
        Require(scene, name, failures);
    Node* flags = As<Node>(Require(scene, "flags", failures));
    const int32_t flagCount = flags != nullptr ? flags->GetQuantity() : 0;
    for (const char* name : {"finish_curveShape1", "boards_curveShape1", "boards_curveShape2"})
        if (track->GetSpline(name) == nullptr)
            ++failures;
    if (track->GetTrackTerrain() == nullptr || track->GetTrackAndOffroadTerrain() == nullptr ||
        track->GetFeatureMap() == nullptr || track->GetShadowMap() == nullptr || track->GetSkyBox() == nullptr) {
        LogError("track_view: a part of the track not made");
        ++failures;
    }

    Node* skier = skierResource->GetSkierScene();
    for (const char* name : {"rootbone_skinned", "rootbone_animated", "rootbone_old", "hft_r", "hft_l", "kni_r",
                             "kni_l", "frs_r", "frs_l", "elb_2_r", "elb_2_l", "hnd_r", "hnd_l", "slt_2_r", "slt_2_l",
                             "rkn_c", "brs_c", "slt_c", "hls_1_c", "kfr_c", "ctrl_stk_r", "ctrl_stk_l", "skier_male",
                             "skier_female", "skier_ghost", "skier_shadow", "skier_both", "skier_game", "skier_menu",
                             "cameras", "sounds", "sounds_ski", "shoes", "game_ski", "game_pole", "menu_ski",
                             "menu_skiShape", "male_dressShape", "female_dressShape", "male_helmet"})
        Require(skier, name, failures);
    Bone* animated = skierResource->GetAnimatedSkeleton();
    const int32_t animations =
        animated != nullptr && animated->GetMixer() != nullptr ? animated->GetMixer()->GetAnimationCount() : 0;
    std::printf("track: %d splines, %d flags, %d replay cameras\n", track->GetSplines().GetQuantity(), flagCount,
                track->GetReplayCameras().GetQuantity());
    std::printf("skier: %d bones, %d animations\n", CountBones(skierResource->GetSkinnedSkeleton()), animations);
    if (scene == nullptr || course == nullptr || skier == nullptr)
        return 1;

    // The skier at the start, the camera behind and above it.
    const float start = 2.0f;
    const Vector3f at = course->GetPosition(start);
    Vector3f forward;
    course->GetTangent(course->GetParameterAt(start), forward);
    // The sun from the engine's default direction, and a plain material.
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    Vector3f sunDirection(-0.575f, -1.376f, -1.0f);
    sunDirection.Normalize();
    sun->SetDirection(sunDirection);
    sun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    sun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    scene->AttachLight(sun.Get());
    // The skier as a race dresses it: the model of the edition's default look,
    // its skis and poles hung on their bones, not the raw skier scene with
    // its unskinned equipment lying about.
    Ptr<SkierModel> racer = Ro3Demo::MakeDemoSkier({0, 0, 0, 0, 0.0f, 2.1f, 0.0f}, skierResource.Get(), sun.Get(), false,
                                                   nullptr, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    if (!racer) {
        LogError("track_view: the skier model not built");
        ++failures;
    }
    // The skier wears its skis and poles on its bones.
    if (racer)
        for (const char* worn : {"ski1", "ski2", "pole1", "pole2"})
            Require(racer->GetSkinnedSkeleton(), worn, failures);
    Node* holder = As<Node>(Require(scene, "skier", failures));
    if (holder != nullptr && racer) {
        holder->GetLocal().SetTranslate(at);
        holder->AttachChild(racer.Get());
    }
    scene->AttachChild(track->GetSkyBox());
    Ptr<MaterialState> material(new MaterialState());
    material->Ambient = ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f);
    material->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    scene->SetGlobalState(material.Get());

    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "offscreen",
           1);
    SdlWindow window;
    const Renderer::FrameBufferDescription description;
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    if (!SdlWindow::StartVideo() || !window.Create("track view", width, height, false, &attributes)) {
        LogError("track_view: no OpenGL window");
        return 1;
    }
    DemoTextureHost textures(host.GetFiles().Get());
    Renderer* renderer = nullptr;
    if (options.rendererOption == 1)
        renderer = new Dx9Renderer(&window, description, width, height,
                                   new TextureManagerImpl(&textures, 1, false, false), nullptr);
    else
        renderer = new WinOpenGLRenderer(&window, description, width, height,
                                         new TextureManagerImpl(&textures, 1, false, false), nullptr);
    if (!renderer->IsDeviceCreated()) {
        LogError("track_view: renderer %d not built", options.rendererOption);
        delete renderer;
        return 1;
    }
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(60.0f, static_cast<float>(width) / static_cast<float>(height), 0.5f, 3000.0f);
    const Vector3f eye = at - forward * 6.0f + Vector3f(0.0f, 3.0f, 0.0f);
    Vector3f direction = (at + forward * 10.0f) - eye;
    direction.Normalize();
    Vector3f right = direction.Cross(Vector3f(0, 1, 0));
    right.Normalize();
    const Vector3f up = right.Cross(direction);
    camera->SetFrame(eye, right, up, direction);
    camera->UpdateGS(0.0);
    // The skier and the flags choose their level of detail by the distance to this camera.
    if (racer)
        racer->SetLodCamera(camera.Get());
    for (int32_t i = 0; flags != nullptr && i < flags->GetQuantity(); ++i)
        if (Node* flag = As<Node>(flags->GetChild(i)))
            if (DlodNode* lod = flag->GetQuantity() > 0 ? As<DlodNode>(flag->GetChild(0)) : nullptr)
                lod->SetLodCamera(camera.Get());
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
    // A few frames, so that the textures' loads have been taken up.
    for (int32_t i = 0; i < 3; ++i) {
        renderer->SetBackgroundColor(ColorRGB(0.55f, 0.7f, 0.9f));
        renderer->ClearBuffers();
        if (renderer->BeginScene(camera.Get())) {
            renderer->DrawScene(scene);
            renderer->EndScene();
        }
        renderer->GetFrameBuffer(frame.data(), 0, 0, width, height);
        renderer->DisplayBackBuffer();
    }
    if (!screenshot.empty() && !SavePng(screenshot, width, height, frame))
        ++failures;
    if (!options.frameFile.empty()) {
        std::ofstream out(options.frameFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        if (!out) {
            LogError("track_view: could not save '%s'", options.frameFile.c_str());
            ++failures;
        }
    }
    if (!options.againstFile.empty()) {
        std::ifstream in(options.againstFile, std::ios::binary);
        const std::vector<uint8_t> other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int32_t differing = DifferingPixels(frame, other);
        const int32_t allowed = width * height / 100;
        std::printf("track_view: %d of %d pixels differ from '%s' (at most %d)\n", differing, width * height,
                    options.againstFile.c_str(), allowed);
        if (differing < 0 || differing > allowed) {
            LogError("track_view: the frame differs from '%s'", options.againstFile.c_str());
            ++failures;
        }
    }
    if (holder != nullptr && racer)
        holder->DetachChild(racer.Get());
    scene->DetachChild(track->GetSkyBox());
    scene->Unbind();
    delete renderer;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string content = RO3_CONTENT_DIR;
    ViewOptions options;
    std::string& screenshot = options.screenshot;
    int32_t& width = options.width;
    int32_t& height = options.height;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (argument == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (argument == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (argument == "--renderer" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "0" || std::string(argv[i + 1]) == "1")) {
            options.rendererOption = std::atoi(argv[++i]);
        } else if (argument == "--frame" && i + 1 < argc) {
            options.frameFile = argv[++i];
        } else if (argument == "--against" && i + 1 < argc) {
            options.againstFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: track_view [--content <folder>] [--screenshot <file.png>] [--size <w> <h>] "
                                 "[--renderer 0|1] [--frame <file>] [--against <file>]\n");
            return 2;
        }
    }
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "track_view: the size must lie between 16 and 4096\n");
        return 2;
    }
    if (!content.empty() && content.back() != '/')
        content += '/';
    Ro3::AddLogSink(new Ro3Demo::StandardErrorSink());
    Ro3::RunPreMainInitializers();
    const int result = Run(content, options);
    Ro3::RunPostMainTerminators();
    Ro3::CloseLog();
    return result;
}
