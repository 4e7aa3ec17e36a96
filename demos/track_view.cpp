// The track view: loads the generated demo track (scene package, physics,
// replay cameras, sky box, lens flare) and the demo skier (scene and every
// animation) from a content folder with the object-file loaders, checks what
// the race reads of them, places the skier at the start and draws one frame
// offscreen through the OpenGL renderer from behind the start. Log lines go
// to standard error; a summary of what was loaded goes to standard output.
//
//   track_view [--content <folder>] [--screenshot <file.png>] [--size <w> <h>]
//
// Exit code 0 when every file loaded and every looked-up name was there.
#include "app/images/CreateImageLoader.h"
#include "content/generator/SkierAnimations.h"
#include "app/images/ImageLibrary.h"
#include "app/resources/StreamLoader.h"
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/textures/TextureManagerHost.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/cameras/ReplayCamera.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ro3;

class StandardErrorSink : public LogSink {
public:
    StandardErrorSink() : LogSink("stderr", false) {}
    LogSink* CreateSink(const String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { std::fprintf(stderr, "%s", text); }
    void WriteWide(bool, const wchar_t* text) override { std::fprintf(stderr, "%ls", text); }
};

// Loads the textures' pictures from the content folder at once.
class ContentTextureHost : public TextureManagerHost {
public:
    explicit ContentTextureHost(FileIO* files) : mFiles(files) {}
    Ptr<Object> CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                   bool compression, bool) override
    {
        return CreateImageLoader(mFiles, definition, mipmapsToOmit, maxSize, compression, nullptr, true);
    }
    Ptr<Object> CreateDynamicLoader(DynamicImageDefinition*) override { return nullptr; }
    bool IsLoaderFinished(Object* loader) override
    {
        return loader != nullptr && loader->IsDerived(ImageLoader::TYPE) && static_cast<ImageLoader*>(loader)->IsLoaded();
    }
    Ptr<Image> GetLoaderImage(Object* loader) override
    {
        if (loader == nullptr || !loader->IsDerived(ImageLoader::TYPE))
            return nullptr;
        return static_cast<ImageLoader*>(loader)->GetImage();
    }
    void Wait(int32_t) override {}
    bool GetTextureReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

private:
    FileIO* mFiles;
};

// The file's top-level objects; logs and counts a failed load.
std::vector<Ptr<Object>> Load(const Ptr<FileIO>& files, const char* path, int& failures)
{
    Ptr<StreamLoader> loader;
    StreamLoader::Start(loader, files, path, nullptr);
    std::vector<Ptr<Object>> roots;
    if (loader->HasFailed() || loader->GetRoots().GetQuantity() == 0) {
        LogError("track_view: '%s' not loaded", path);
        ++failures;
        return roots;
    }
    for (int32_t i = 0; i < loader->GetRoots().GetQuantity(); ++i)
        roots.push_back(loader->GetRoots()[i]);
    return roots;
}

template <class T> T* As(const Ptr<Object>& object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object.Get()) : nullptr;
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

int Run(const std::string& content, const std::string& screenshot, int32_t width, int32_t height)
{
    Ptr<FileIO> files(new FileIO());
    files->AddSearchPath(content.c_str(), false, false);
    int failures = 0;

    // The track.
    std::vector<Ptr<Object>> package = Load(files, "scene/demo/scene.pak/scene", failures);
    Node* scene = package.empty() ? nullptr : As<Node>(package.front());
    SegmentedCurvef* course = nullptr;
    int32_t curves = 0;
    for (const Ptr<Object>& object : package)
        if (SegmentedCurvef* curve = As<SegmentedCurvef>(object)) {
            ++curves;
            if (curve->GetName() == String("trackCurveShape"))
                course = curve;
        }
    if (course == nullptr) {
        LogError("track_view: trackcurve (trackCurveShape) not found");
        ++failures;
    }
    for (const char* name : {"posMap0Shape", "worldShape", "flags", "clouds", "markersShape", "skier"})
        Require(scene, name, failures);
    Node* flags = As<Node>(Ptr<Object>(Require(scene, "flags", failures)));
    const int32_t flagCount = flags != nullptr ? flags->GetQuantity() : 0;

    std::vector<Ptr<Object>> physics = Load(files, "scene/demo/demo_physics", failures);
    PolySoup* soup = physics.empty() ? nullptr : As<PolySoup>(physics.front());
    int32_t onCourse = 0;
    int32_t offCourse = 0;
    if (soup == nullptr) {
        LogError("track_view: the physics soup not found");
        ++failures;
    } else {
        const int32_t track = soup->GetMaterialIndex("physTrack");
        const int32_t offroad = soup->GetMaterialIndex("physOffroad");
        if (track < 0 || offroad < 0) {
            LogError("track_view: a physics material not found");
            ++failures;
        }
        for (int32_t i = 0; i < soup->GetTriangleMaterials().GetQuantity(); ++i) {
            onCourse += soup->GetTriangleMaterials()[i] == track ? 1 : 0;
            offCourse += soup->GetTriangleMaterials()[i] == offroad ? 1 : 0;
        }
    }
    int32_t replayCameras = 0;
    for (const Ptr<Object>& object : Load(files, "scene/demo/demo_cam", failures))
        replayCameras += As<ReplayCamera>(object) != nullptr ? 1 : 0;
    std::vector<Ptr<Object>> sky = Load(files, "scene/sbox", failures);
    std::vector<Ptr<Object>> flare = Load(files, "scene/lensflare/lensflare", failures);
    Require(flare.empty() ? nullptr : As<Node>(flare.front()), "lensflares", failures);

    // The skier.
    std::vector<Ptr<Object>> skierFile = Load(files, "scene/skier/skier", failures);
    Node* skier = skierFile.empty() ? nullptr : As<Node>(skierFile.front());
    for (const char* name : {"bkn_c", "hft_r", "hft_l", "kni_r", "kni_l", "frs_r", "frs_l", "elb_2_r", "elb_2_l",
                             "hnd_r", "hnd_l", "slt_2_r", "slt_2_l", "rkn_c", "brs_c", "slt_c", "hls_1_c", "kfr_c",
                             "ctrl_stk_r", "ctrl_stk_l", "skier_male", "skier_female", "skier_ghost", "skier_shadow",
                             "skier_both", "skier_game", "skier_menu", "cameras", "sounds", "sounds_ski", "shoes",
                             "game_ski", "game_pole", "menu_ski", "menu_skiShape", "male_dressShape",
                             "female_dressShape", "male_helmet", "skier_collisionbox_mesh"})
        Require(skier, name, failures);
    const int32_t bones = skier != nullptr ? CountBones(static_cast<Spatial*>(Require(skier, "bkn_c", failures))) : 0;
    int32_t animations = 0;
    for (const ContentGenerator::SkierAnimation& animation : ContentGenerator::SkierAnimations()) {
        std::vector<Ptr<Object>> clip = Load(files, ("scene/skier/ani/" + animation.name).c_str(), failures);
        animations += !clip.empty() && As<Animation>(clip.front()) != nullptr ? 1 : 0;
    }
    std::printf("track: %d curves, %d flags, %d replay cameras, %d course and %d offroad triangles\n", curves,
                flagCount, replayCameras, onCourse, offCourse);
    std::printf("skier: %d bones, %d animations\n", bones, animations);
    if (scene == nullptr || course == nullptr || skier == nullptr)
        return 1;

    // The skier at the start, the camera behind and above it.
    const float start = 2.0f;
    const Vector3f at = course->GetPosition(start);
    Vector3f forward;
    course->GetTangent(course->GetParameterAt(start), forward);
    Node* holder = As<Node>(Ptr<Object>(Require(scene, "skier", failures)));
    if (holder != nullptr) {
        holder->GetLocal().SetTranslate(at);
        holder->AttachChild(skier);
    }
    if (!sky.empty())
        if (Node* box = As<Node>(sky.front()))
            scene->AttachChild(box);
    // What the skier resource and model keep out of sight: the collision box,
    // the other gender, the ghost and shadow models and the menu's pieces.
    for (const char* hidden :
         {"skier_collisionbox_mesh", "skier_female", "skier_ghost", "skier_shadow", "skier_menu", "skier_game"})
        if (Object* part = skier->GetObjectByName(hidden); part != nullptr && part->IsDerived(Spatial::TYPE))
            static_cast<Spatial*>(part)->SetForceCull(true);
    // The sun from the engine's default direction, and a plain material.
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    Vector3f sunDirection(-0.575f, -1.376f, -1.0f);
    sunDirection.Normalize();
    sun->SetDirection(sunDirection);
    sun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    sun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    scene->AttachLight(sun.Get());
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
    ContentTextureHost host(files.Get());
    auto* renderer = new WinOpenGLRenderer(&window, description, width, height,
                                           new TextureManagerImpl(&host, 1, false, false), nullptr);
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
    // The flags choose their level of detail by the distance to this camera.
    for (int32_t i = 0; flags != nullptr && i < flags->GetQuantity(); ++i)
        if (Node* flag = As<Node>(Ptr<Object>(flags->GetChild(i))))
            if (DlodNode* lod = flag->GetQuantity() > 0 ? As<DlodNode>(Ptr<Object>(flag->GetChild(0))) : nullptr)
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
    holder = nullptr;
    delete renderer;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string content = RO3_CONTENT_DIR;
    std::string screenshot;
    int32_t width = 320;
    int32_t height = 240;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (argument == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (argument == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: track_view [--content <folder>] [--screenshot <file.png>] [--size <w> <h>]\n");
            return 2;
        }
    }
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "track_view: the size must lie between 16 and 4096\n");
        return 2;
    }
    if (!content.empty() && content.back() != '/')
        content += '/';
    Ro3::AddLogSink(new StandardErrorSink());
    Ro3::RunPreMainInitializers();
    const int result = Run(content, screenshot, width, height);
    Ro3::RunPostMainTerminators();
    Ro3::CloseLog();
    return result;
}
