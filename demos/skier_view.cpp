// The skier view: builds the generated demo skier as skier models in three
// appearances (each dressed with its composed textures and materials) and a
// fourth as a ghost at half alpha with its polygon shadow on a flat snow
// field, and draws them offscreen through the OpenGL renderer from the menu's
// skier camera. Log lines go to standard error.
//
//   skier_view [--content <folder>] [--screenshot <file.png>] [--reference <file.png>] [--renderer 0|1]
//
// Renderer 1 draws through the Direct3D 9 layer over OpenGL instead, to be
// compared with the same reference.
//
// With a reference picture the frame is compared with it: at most 1% of the
// pixels may differ by more than 8 in a channel. RO3_RENEW_SCREENSHOTS=1
// writes the reference instead. Exit code 0 when the skier was built, drawn
// and, with a reference, matched.
#include "demos/StandardErrorSink.h"
#include "app/images/CreateImageLoader.h"
#include "app/images/DynamicImageLoader.h"
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "demos/DemoContentHost.h"
#include "demos/DemoSkierModel.h"
#include "demos/DemoTextureHost.h"
#include "physics/RayQueryP2.h"
#include "platform/window/SdlWindow.h"
#include "profile/settings/SkierAppearance.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/states/MaterialState.h"
#include "render/textures/TextureManagerHost.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "core/scene/Controller.h"
#include "scene/animation/Bone.h"
#include "skier/model/SkierModel.h"
#include "skier/model/TerrainShadowGround.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ro3;

// Runs one straight pass from command line to exit code. main reads the options, brings up logging
// and the engine's start-up phase, and hands over to Run, which loads the content, builds the
// skiers and their scene, opens a window and a renderer, draws three frames and keeps the pixels
// of the last. WritePng and ReadPng then save that picture or fetch the one it is compared with.
// The two size constants tie these steps together: window, renderer, read-back buffer and PNG
// helpers all assume the same width and height, so a reference of another size is refused.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// The snow field at height 0.
class FlatSnow : public RayQueryP2 {
public:
    // Direction, length and the last argument are ignored and a hit is reported every time: the
    // origin is moved vertically to height 0, so a ray from (3, 5, 2) hits (3, 0, 2). An origin
    // below the field is lifted to it in the same way.
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// The buffer must hold kWidth * kHeight * 3 bytes, top row first; its size is not checked here.
// The row stride is positive, which libpng takes as top-down order.
bool WritePng(const std::string& path, const std::vector<uint8_t>& topFirst)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, topFirst.data(), kWidth * 3, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& topFirst)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    // Run compares byte by byte with a frame of exactly this size, so any other picture counts as
    // unreadable. Once the header has been read libpng holds state for the image, which this early
    // return has to free; png_image_finish_read frees it on the normal path.
    if (image.width != static_cast<png_uint_32>(kWidth) || image.height != static_cast<png_uint_32>(kHeight)) {
        png_image_free(&image);
        return false;
    }
    // Set after the header is read, because that step fills in the file's own format. Asking for
    // RGB here makes libpng convert, so the stored picture has three bytes a pixel whatever its
    // file holds.
    image.format = PNG_FORMAT_RGB;
    topFirst.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    return png_image_finish_read(&image, nullptr, topFirst.data(), kWidth * 3, nullptr) != 0;
}

int Run(const std::string& content, const std::string& screenshot, const std::string& reference, int rendererOption)
{
    DemoContentHost host(content);
    Ptr<TrackResource> track;
    Ptr<SkierResource> resource;
    // The skier's scene is needed as well as the resource, because the camera is looked up in it
    // further down.
    if (!host.LoadTrackAndSkier(track, resource) || resource->GetSkierScene() == nullptr) {
        LogError("skier_view: the skier not loaded");
        return 1;
    }

    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    // Not of unit length as written; normalised it is about (-0.32, -0.77, 0.56).
    Vector3f sunDirection(-0.575f, -1.376f, 1.0f);
    sunDirection.Normalize();
    sun->SetDirection(sunDirection);
    sun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    sun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    FlatSnow snow;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&snow));
    // A missing track is tolerated here: the shadow then falls back to a half-transparent grey.
    const ColorRGBA shadowColor = track ? track->GetShadowColor() : ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);

    const Ro3Demo::DemoSkierLook looks[] = {
        {0, 0, 0, 0, 0.0f, 2.1f, -1.5f},
        {1, 1, 1, 1, 2.1f, 4.2f, 0.0f},
        {0, 2, 2, 0, 4.2f, 1.0f, 1.5f},
    };
    std::vector<Ptr<SkierModel>> skiers;
    for (const Ro3Demo::DemoSkierLook& look : looks)
        skiers.push_back(Ro3Demo::MakeDemoSkier(look, resource.Get(), sun.Get(), false, ground.Get(), shadowColor));
    skiers.push_back(Ro3Demo::MakeDemoSkier({0, 3, 0, 1, 5.0f, 0.5f, 3.0f}, resource.Get(), sun.Get(), true, ground.Get(),
                               shadowColor));
    // All four are checked before any is attached, since the loops below use them without testing
    // for null.
    for (const Ptr<SkierModel>& skier : skiers)
        if (!skier) {
            LogError("skier_view: a skier model not built");
            return 1;
        }

    // The snow the skiers stand on.
    Ptr<Node> scene(new Node());
    MeshBuilder builder;
    builder.SetNormals(true);
    // The offset matches the 0.05 given to Box as its height, so the two should change together.
    // FlatSnow puts the shadows' ground at height 0 whatever is built here.
    builder.GetTransform().SetTranslate(Vector3f(0.0f, -0.05f, 0.0f));
    Ptr<LMesh> field = builder.Box(12.0f, 0.05f, 12.0f);
    Ptr<MaterialState> snowMaterial(new MaterialState());
    snowMaterial->Ambient = ColorRGBA(0.85f, 0.88f, 0.95f, 1.0f);
    snowMaterial->Diffuse = ColorRGBA(0.9f, 0.92f, 1.0f, 1.0f);
    field->SetGlobalState(snowMaterial.Get());
    scene->AttachChild(field.Get());
    scene->AttachLight(sun.Get());
    for (const Ptr<SkierModel>& skier : skiers)
        scene->AttachChild(skier.Get());

    // SDL reads this variable when video starts, so it has to be set before StartVideo. A driver
    // chosen by the caller is kept; otherwise no display is needed.
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "offscreen",
           1);
    SdlWindow window;
    const Renderer::FrameBufferDescription description;
    // The pixel format is settled before the window exists because an OpenGL window cannot change
    // it afterwards. The renderer is given the same description.
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    if (!SdlWindow::StartVideo() || !window.Create("skier view", kWidth, kHeight, false, &attributes)) {
        LogError("skier_view: no OpenGL window");
        return 1;
    }
    // The texture manager gets a pointer to this object. As a local of Run it outlives the
    // renderer, which is deleted before Run returns.
    DemoTextureHost textures(host.GetFiles().Get());
    // Run owns the renderer through this plain pointer, so every return after its creation has to
    // delete it.
    Renderer* renderer = nullptr;
    if (rendererOption == 1)
        renderer = new Dx9Renderer(&window, description, kWidth, kHeight,
                                   new TextureManagerImpl(&textures, 1, false, false), nullptr);
    else
        renderer = new WinOpenGLRenderer(&window, description, kWidth, kHeight,
                                         new TextureManagerImpl(&textures, 1, false, false), nullptr);
    if (!renderer->IsDeviceCreated()) {
        LogError("skier_view: renderer %d not built", rendererOption);
        delete renderer;
        return 1;
    }

    // The menu's skier camera: in front of the skiers at its height, facing them.
    Vector3f eye(0.0f, 1.2f, -3.0f);
    if (Spatial* menuCamera = dynamic_cast<Spatial*>(resource->GetSkierScene()->GetObjectByName(String("cam_skier"))))
        eye = menuCamera->GetLocal().GetTranslate();
    // Shifts the eye sideways and pulls it back to take in the whole row. The fallback position
    // (0, 1.2, -3) becomes (0.75, 1.2, -6.6).
    eye = Vector3f(eye.x + 0.75f, eye.y, eye.z * 2.2f);
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(60.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.2f, 200.0f);
    // Aims at (0.75, 0.9, 0). From the fallback eye the difference is (0, -0.3, 6.6), a view
    // slightly downwards along +z, and the cross products give right as +x and up close to +y. An
    // eye straight above or below the target would leave right without a length.
    Vector3f direction = Vector3f(0.75f, 0.9f, 0.0f) - eye;
    direction.Normalize();
    Vector3f right = Vector3f(0.0f, 1.0f, 0.0f).Cross(direction);
    right.Normalize();
    const Vector3f up = direction.Cross(right);
    camera->SetFrame(eye, right, up, direction);
    camera->UpdateGS(0.0);
    for (const Ptr<SkierModel>& skier : skiers)
        skier->SetLodCamera(camera.Get());
    // The scene is complete by now: children, light, material and level-of-detail camera are set
    // before it is bound and updated.
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();

    std::vector<uint8_t> bottomFirst(static_cast<size_t>(kWidth) * kHeight * 3);
    // A few frames, so that the textures' loads have been taken up.
    for (int32_t i = 0; i < 3; ++i) {
        // Controllers run once per application time: each frame is a new one.
        scene->UpdateGS(0.04 * (i + 1), true);
        renderer->SetBackgroundColor(ColorRGB(0.55f, 0.7f, 0.9f));
        renderer->ClearBuffers();
        if (renderer->BeginScene(camera.Get())) {
            renderer->DrawScene(scene.Get());
            renderer->EndScene();
        }
        // Read before DisplayBackBuffer, because OpenGL leaves the back buffer undefined after a
        // swap. Each pass overwrites the same bytes, so the third frame is the one kept.
        renderer->GetFrameBuffer(bottomFirst.data(), 0, 0, kWidth, kHeight);
        renderer->DisplayBackBuffer();
    }
    // OpenGL returns the bottom row first while PNG wants the top row first, so the rows are
    // mirrored: row 0 goes to row 239 and row 239 to row 0.
    std::vector<uint8_t> drawn(bottomFirst.size());
    for (int32_t row = 0; row < kHeight; ++row)
        std::copy_n(bottomFirst.begin() + row * kWidth * 3, kWidth * 3, drawn.begin() + (kHeight - 1 - row) * kWidth * 3);

    // From here on failures are counted instead of returned at once, so that the scene is still
    // unbound and the renderer deleted.
    int failures = 0;
    if (!screenshot.empty() && !WritePng(screenshot, drawn)) {
        LogError("skier_view: could not save '%s'", screenshot.c_str());
        ++failures;
    }
    if (!reference.empty()) {
        const char* renew = std::getenv("RO3_RENEW_SCREENSHOTS");
        std::vector<uint8_t> stored;
        // Only the exact value 1 renews the reference; with any other value the comparison runs.
        if (renew != nullptr && std::string(renew) == "1") {
            if (!WritePng(reference, drawn))
                ++failures;
        } else if (!ReadPng(reference, stored)) {
            LogError("skier_view: reference '%s' not read; RO3_RENEW_SCREENSHOTS=1 makes it", reference.c_str());
            ++failures;
        } else {
            int32_t mismatched = 0;
            for (size_t pixel = 0; pixel < drawn.size() / 3; ++pixel)
                for (size_t channel = 0; channel < 3; ++channel)
                    if (std::abs(drawn[pixel * 3 + channel] - stored[pixel * 3 + channel]) > 8) {
                        // The break makes a pixel count once however many of its channels differ.
                        // The bytes are subtracted as ints, so 3 against 250 gives 247 without
                        // wrapping; a difference of 8 passes and 9 counts.
                        ++mismatched;
                        break;
                    }
            // 320 * 240 / 100 is 768: that many differing pixels still pass, 769 fail.
            const int32_t allowed = kWidth * kHeight / 100;
            std::printf("skier_view: %d of %d pixels differ from the reference (at most %d)\n", mismatched,
                        kWidth * kHeight, allowed);
            if (mismatched > allowed) {
                LogError("skier_view: the frame differs from the reference in %d pixels", mismatched);
                ++failures;
            }
        }
    }
    // The scene was bound to this renderer, so it lets go before the renderer is deleted; the
    // scene's own objects live on until Run returns.
    scene->Unbind();
    delete renderer;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string content = RO3_CONTENT_DIR;
    std::string screenshot;
    std::string reference;
    int rendererOption = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (argument == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (argument == "--reference" && i + 1 < argc) {
            // A renderer value other than 0 or 1, like an option without its value, falls through
            // to the usage text and exit code 2.
            reference = argv[++i];
        } else if (argument == "--renderer" && i + 1 < argc && (std::string(argv[i + 1]) == "0" ||
                                                                std::string(argv[i + 1]) == "1")) {
            rendererOption = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: skier_view [--content <folder>] [--screenshot <file.png>] "
                                 "[--reference <file.png>] [--renderer 0|1]\n");
            return 2;
        }
    }
    // Paths are completed by appending to the folder, so "data" becomes "data/". An empty folder
    // stays empty instead of turning into the root.
    if (!content.empty() && content.back() != '/')
        content += '/';
    // Added before the initializers run, so that what they log is already shown.
    Ro3::AddLogSink(new Ro3Demo::StandardErrorSink());
    Ro3::RunPreMainInitializers();
    // Run's locals are destroyed when it returns, so its scene and resources are gone before the
    // terminators run. The log closes last.
    const int result = Run(content, screenshot, reference, rendererOption);
    Ro3::RunPostMainTerminators();
    Ro3::CloseLog();
    return result;
}
