// The camera demo: a generated slope with trees drawn as billboards, a sign
// with a three-dimensional text and the sun's lens flares, seen through each
// kind of game camera in turn (spline, third-person, first-person, TV, orbit
// and free) as a racer runs down a generated curve. Drawn headless through
// the null renderer; every 50th frame of each camera prints its frame.
// --screenshot draws the slope once more through the OpenGL renderer
// offscreen, from a camera that faces the sun, with the flares in a warm
// colour, saves the picture and fails unless the flares change it.
//   camera_demo [--frames N] [--screenshot <file.png>]
#include "DemoScreenshot.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/scene/SegmentedCurve.h"
#include "render/LockableEffect.h"
#include "render/NullRenderer.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/textures/LTexture.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/billboards/BillboardNode.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/FirstPersonCamera.h"
#include "scene/cameras/FreeCamera.h"
#include "scene/cameras/OrbitCamera.h"
#include "scene/cameras/SplineCamera.h"
#include "scene/cameras/ThirdPersonCamera.h"
#include "scene/cameras/TvCamera.h"
#include "scene/geometry/Text3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ro3;

// One simulated frame at sixty a second; the main loop and DemoInput both take their time step
// from here, so they cannot drift apart.
constexpr double kStep = 1.0 / 60.0;

// The racing line: down the slope in wide turns.
Ptr<SegmentedCurvef> BuildCourse()
{
    // Nine control points, 40 apart in z, on the plane y = 0.35 z. Point 1, for example, is about
    // (11.7, -14, -40), and the last has z = -320. The trees and the slope repeat the 0.35, so a
    // new gradient must be changed there too.
    std::vector<Vector3f> points;
    for (int32_t i = 0; i < 9; ++i) {
        const float z = -40.0f * static_cast<float>(i);
        points.emplace_back(15.0f * std::sin(0.9f * static_cast<float>(i)), 0.35f * z, z);
    }
    Ptr<SegmentedCurvef> course(new SegmentedCurvef());
    course->Build(SplineCurvef(static_cast<int32_t>(points.size()), points.data(), 3, false, true), 1.0f);
    return course;
}

// A racer that reaches 130 km/h: its speed in metres per second at a time.
float RacerSpeed(double time) { return std::min(36.0f, 5.0f + 6.0f * static_cast<float>(time)); }

// A first-person camera that jitters from 50 km/h (strength 0) to 120 km/h (1).
class HelmetCamera : public FirstPersonCamera {
public:
    HelmetCamera() : FirstPersonCamera(75.0f, 0.5f, 2000.0f) { SetJitterEnabled(true); }
    // A plain linear map with no clamp: 85 km/h gives 0.5, while the racer's start at 18 km/h
    // gives about -0.46 and its top speed of 129.6 km/h about 1.14.
    float GetJitterStrength() override { return (speedKmh - 50.0f) / 70.0f; }
    float speedKmh = 0.0f;
};

// The input the cameras read: the free camera flies forward (W held), the
// orbit camera is dragged round with the left button, on the demo's clock.
class DemoInput : public CameraInput {
public:
    float GetKeyStateByHandle(int32_t handle) override { return handle == L'W' ? 1.0f : 0.0f; }
    float GetKeyState(int32_t device, int32_t key) override
    {
        return device == DEVICE_MOUSE && key == KEY_MOUSE_LEFT ? 1.0f : 0.0f;
    }
    // The main loop sets the time before each camera update, to the same moment it passes to
    // Update.
    double GetTime() override { return time; }
    double GetElapsedTime() override { return kStep; }
    Vector2f GetMouseDelta() override { return Vector2f(0.004f, 0.0f); }
    double time = 0.0;
};

// The flares' texture: empty for the null renderer, a picture made on the
// renderer for a drawn one.
using FlareTexture = std::function<Ptr<LTexture>()>;

// Builds a whole scene for one camera, because the billboards and the flares are given their
// camera here. label comes back as a bare pointer into the tree and is good only while the
// returned root lives.
Ptr<Node> BuildScene(Camera* camera, Text3D*& label, const FlareTexture& flareTexture = FlareTexture())
{
    Ptr<Node> root(new Node());
    root->SetName("course");
    MeshBuilder builder;
    builder.SetNormals(true);
    Ptr<LMesh> slope = builder.Box(60.0f, 0.5f, 180.0f);
    slope->SetName("slope");
    slope->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), std::atan(0.35f)));
    // The box is centred halfway down the course's z range: the course plane has y = 0.35 * -160 =
    // -56 there, and the box lies one unit below that.
    slope->GetLocal().SetTranslate(Vector3f(0, -56.0f - 1.0f, -160.0f));
    root->AttachChild(slope.Get());
    for (int32_t i = 0; i < 12; ++i) {
        Ptr<BillboardNode> tree(new BillboardNode(camera));
        tree->SetName(("tree" + std::to_string(i)).c_str());
        const float z = -25.0f * static_cast<float>(i);
        // Even trees stand at x = -25 and odd ones at 25, outside the course, which swings no
        // further than 15 to either side. Tree 1 is at (25, -6.75, -25), 2 above the course plane.
        tree->GetLocal().SetTranslate(Vector3f(i % 2 == 0 ? -25.0f : 25.0f, 0.35f * z + 2.0f, z));
        tree->AttachChild(builder.Box(1.5f, 3.0f, 0.05f).Get());
        root->AttachChild(tree.Get());
    }
    Ptr<ScalingBillboardNode> sign(new ScalingBillboardNode(camera));
    sign->SetName("sign");
    sign->SetMaxDistance(400.0f);
    sign->GetLocal().SetTranslate(Vector3f(0, 8, -20));
    Ptr<Text3D> text(new Text3D(2.0f));
    // The doubled backslash hands Text3D a backslash followed by an n, not a newline character;
    // the label texts set in the main loop use the same form.
    text->SetText("RO3 CUP\\nRUN 1");
    label = text.Get();
    sign->AttachChild(text.Get());
    root->AttachChild(sign.Get());

    // The sun's flares: two sprites under "lensflares" in a source scene.
    Ptr<Node> source(new Node());
    Ptr<Node> holder(new Node());
    holder->SetName("lensflares");
    source->AttachChild(holder.Get());
    // The builder keeps its settings from one box to the next. The slope and trees above were made
    // with normals; the sprites from here on have texture coordinates instead, so moving a Box
    // call across these lines changes its vertices.
    builder.SetNormals(false);
    builder.SetTextureCoordinates(true);
    for (int32_t i = 0; i < 3; ++i) {
        Ptr<Node> flare(new Node());
        flare->SetName(("flare" + std::to_string(i)).c_str());
        Ptr<LMesh> sprite = builder.Box(0.5f, 0.5f, 0.01f);
        // An empty std::function tests false, so the headless scenes get a blank texture and the
        // function is never called empty, which would throw. Otherwise it is called once per
        // sprite and each gets a texture of its own.
        sprite->GetEffect(0)->AppendTexture(flareTexture ? flareTexture().Get() : new LTexture());
        flare->AttachChild(sprite.Get());
        holder->AttachChild(flare.Get());
    }
    Ptr<LensflareNode> flares(new LensflareNode(source.Get()));
    flares->SetName("flares");
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    // The direction in which the light travels, so the sun itself lies the opposite way, toward
    // (-0.2, 0.6, -1). SaveShot's look vector is about 23 degrees off that; turning one without
    // the other can take the flares out of its picture.
    Vector3f down(0.2f, -0.6f, 1.0f);
    down.Normalize();
    sun->SetDirection(down);
    flares->SetFlareLight(sun.Get());
    flares->SetFlareCamera(camera);
    root->AttachChild(flares.Get());
    return root;
}

std::vector<Ptr<ReplayCamera>> BuildSpots(SegmentedCurvef* course)
{
    std::vector<Ptr<ReplayCamera>> spots;
    for (int32_t i = 0; i < 4; ++i) {
        // The four spots watch the points 40, 120, 200 and 280 along the course, each placed 30 to
        // the side of its point and 12 above it.
        const float along = 80.0f * static_cast<float>(i) + 40.0f;
        const Vector3f centre = course->GetPosition(along);
        Ptr<ReplayCamera> spot(new ReplayCamera());
        spot->placement.m[3] = centre.x + 30.0f;
        spot->placement.m[7] = centre.y + 12.0f;
        spot->placement.m[11] = centre.z;
        spot->region.center = centre;
        spot->region.extent[0] = 60.0f;
        spot->region.extent[1] = 60.0f;
        spot->region.extent[2] = 45.0f;
        spot->lookMode = 3;
        spot->zoomPercent = 5.0f;
        spot->fovRate = 20.0f;
        spot->priority = 1 + i % 2;
        spots.push_back(spot);
    }
    return spots;
}

void PrintFrame(const char* kind, int32_t frame, const Camera& camera)
{
    const Vector3f at = camera.GetWorldLocation();
    const Vector3f d = camera.GetWorldDirection();
    const Vector3f u = camera.GetWorldUp();
    // GetFovScale cannot be called on a const camera, hence the cast on this otherwise read-only
    // reference.
    std::printf("%s frame %d: at (%.4f, %.4f, %.4f) looking (%.5f, %.5f, %.5f) up (%.5f, %.5f, %.5f) fov scale %.5f\n",
                kind, frame, at.x, at.y, at.z, d.x, d.y, d.z, u.x, u.y, u.z,
                static_cast<double>(const_cast<Camera&>(camera).GetFovScale()));
}

// The racer's pose at a time: position on the course, forward axis, velocity.
void Racer(SegmentedCurvef& course, double time, Vector3f& position, Matrix3f& rotation, Vector3f& velocity)
{
    // Distance travelled under the speed ramp, wrapped to the course.
    const double t = time;
    // The speed 5 + 6t reaches its cap of 36 at t = 31/6, about 5.17 seconds. This must agree with
    // the numbers in RacerSpeed, or position and velocity part ways.
    const double ramp = std::min(t, 31.0 / 6.0);
    // The integral of RacerSpeed: the ramp's part, then constant speed. At t = 2 it is 10 + 12 =
    // 22; at t = 6 it is about 105.9 for the ramp plus 30 at full speed, 135.9.
    double distance = 5.0 * ramp + 3.0 * ramp * ramp + 36.0 * std::max(0.0, t - ramp);
    // Wrapping one unit short of the end keeps the look-ahead point below on the course. After a
    // wrap the racer is back at the start in a single frame.
    distance = std::fmod(distance, static_cast<double>(course.GetLength()) - 1.0);
    position = course.GetPosition(static_cast<float>(distance));
    Vector3f forward = course.GetPosition(static_cast<float>(distance) + 1.0f) - position;
    forward.Normalize();
    // Up cross forward gives the racer's left and would be zero for a vertical course; the gentle
    // gradient rules that out. The columns are left, up, forward, so a caller that wants the
    // right-hand side must negate column 0.
    Vector3f left = Vector3f(0, 1, 0).Cross(forward);
    left.Normalize();
    rotation = Matrix3f::FromColumns(left, forward.Cross(left), forward);
    velocity = forward * RacerSpeed(time);
}

// A warm glow, opaque in its middle and clear at its edges.
Ptr<Image> FlarePicture()
{
    constexpr int32_t kSize = 32;
    Ptr<Image> image(new Image(Image::RGBA8, kSize, kSize, 1, 1, 1, nullptr, false));
    // The buffer is filled here, then handed to the image with SetLevelData; this function does
    // not free it.
    uint8_t* data = new uint8_t[static_cast<size_t>(kSize) * kSize * 4];
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            // Sampling at pixel centres makes the glow symmetrical: x runs from -0.484 to 0.484.
            const float dx = (static_cast<float>(x) + 0.5f) / kSize - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / kSize - 0.5f;
            // Falls from 1 in the middle to 0 at half the picture's width. Pixel (16, 16) gets
            // about 0.956, alpha 243. The corners would go negative, and the clamp keeps them from
            // being converted to an unsigned byte.
            const float glow = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
            uint8_t* pixel = data + (static_cast<size_t>(y) * kSize + x) * 4;
            pixel[0] = 255;
            pixel[1] = 140;
            pixel[2] = 20;
            pixel[3] = static_cast<uint8_t>(255.0f * glow);
        }
    image->SetLevelData(0, 0, data);
    return image;
}

// The pixels warmer than the snow and sky can be: red well above blue.
int32_t WarmPixels(const std::vector<uint8_t>& frame)
{
    // Three bytes per pixel. The background of 0.55, 0.65, 0.8 has more blue than red and is not
    // counted, while the flare colour's red exceeds its blue by 235.
    int32_t warm = 0;
    for (size_t i = 0; i + 2 < frame.size(); i += 3)
        if (frame[i] > 120 && static_cast<int>(frame[i]) - static_cast<int>(frame[i + 2]) > 60)
            ++warm;
    return warm;
}

// Draws the same view twice, without and with the flares, and compares the two frames. False when
// there is no context, when the flares make too little difference or when the save fails.
bool SaveShot(const char* path)
{
    Ro3Test::GlTestContext gl(640, 480);
    if (!gl.IsReady()) {
        std::fprintf(stderr, "camera_demo: no OpenGL context for the screenshot\n");
        return false;
    }
    // Up the slope toward the sun, which stands high over its top.
    Ptr<FreeCamera> camera(new FreeCamera(60.0f, 0.5f, 2000.0f));
    Vector3f look(0.1f, 0.25f, -1.0f);
    look.Normalize();
    // Right, up and look make the columns here, so column 0 is the right-hand side, unlike the
    // rotation from Racer.
    Vector3f right = look.Cross(Vector3f(0, 1, 0));
    right.Normalize();
    camera->SetFrameMatrix(Vector3f(0, 6, 20), Matrix3f::FromColumns(right, right.Cross(look), look));
    camera->Update(0.0);
    // Capturing gl by reference is sound because the function is called only inside BuildScene,
    // while gl is alive.
    const FlareTexture flareTexture = [&gl]() {
        Ptr<LTexture> texture(new LTexture());
        gl.renderer->CreateTexture(texture.Get(), FlarePicture().Get(), false);
        return texture;
    };
    Text3D* label = nullptr;
    Ptr<Node> root = BuildScene(camera.Get(), label, flareTexture);
    root->UpdateGS(0.0);
    root->UpdateRS();
    root->Bind(gl.renderer, nullptr);
    // Found by the name BuildScene gives the node. A null result is carried through the drawing
    // and fails the run at the end.
    Spatial* flares = dynamic_cast<Spatial*>(root->GetObjectByName("flares"));
    std::vector<uint8_t> frames[2];
    for (int32_t pass = 0; pass < 2; ++pass) {
        // First without the flares, then with them.
        if (flares != nullptr)
            flares->SetForceCull(pass == 0);
        // Both passes use the same time, so nothing but the flares' culling differs between the
        // two frames.
        root->UpdateGS(kStep);
        gl.renderer->SetBackgroundColor(ColorRGB(0.55f, 0.65f, 0.8f));
        gl.renderer->ClearBuffers();
        gl.renderer->BeginScene(camera.Get());
        gl.renderer->DrawScene(root.Get());
        gl.renderer->EndScene();
        frames[pass] = gl.Read();
        // Only the first frame is displayed; the one with the flares is still undisplayed when the
        // picture is saved after the loop.
        if (pass == 0)
            gl.renderer->DisplayBackBuffer();
    }
    // Saved before the flares are judged, so a run that fails on them still leaves its picture to
    // look at.
    const bool saved = Ro3Demo::SaveScreenshotAs(*gl.renderer, "camera_demo", path);
    root->Unbind();
    const int32_t without = WarmPixels(frames[0]);
    const int32_t with = WarmPixels(frames[1]);
    // A pixel counts once when its red or blue moves by more than 12, so a red of 140 must reach
    // 153. Green is not compared.
    int32_t changed = 0;
    for (size_t i = 0; i + 2 < frames[0].size() && i + 2 < frames[1].size(); i += 3)
        if (std::abs(frames[0][i] - frames[1][i]) > 12 || std::abs(frames[0][i + 2] - frames[1][i + 2]) > 12)
            ++changed;
    std::printf("screenshot: %d pixels changed by the flares, %d warm pixels with them, %d without\n", changed, with,
                without);
    // The three glows cover thousands of pixels and turn some of them warm.
    if (flares == nullptr || changed < 2000 || with <= without) {
        std::fprintf(stderr, "camera_demo: the flares do not show in the picture\n");
        return false;
    }
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 200;
    const char* shotPath = nullptr;
    // Options are read as name and value pairs: an unknown pair is skipped and a lone last
    // argument ignored. A frame count that is not a number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--screenshot") == 0)
            shotPath = argv[i + 1];
    }
    RunPreMainInitializers();
    DemoInput input;
    // The cameras read this local object, so it is taken out again before main returns.
    CameraInput::Install(&input);
    NullRenderer renderer(nullptr, nullptr);
    Ptr<SegmentedCurvef> course = BuildCourse();
    std::vector<Ptr<ReplayCamera>> spotList = BuildSpots(course.Get());
    // The TV camera is given this array's address, so the array is declared ahead of it and
    // outlives it.
    Array<Ptr<ReplayCamera>> spots(0, 1);
    for (const Ptr<ReplayCamera>& spot : spotList)
        spots.Append(spot);

    struct Kind {
        const char* name;
        Ptr<Camera> camera;
    };
    // Each camera that needs feeding keeps its own typed pointer beside its entry in kinds: the
    // loop recognises it by address and then calls setters that Camera lacks.
    Ptr<HelmetCamera> helmet(new HelmetCamera());
    Ptr<ThirdPersonCamera> chase(new ThirdPersonCamera(0.0f, 2.5f, -7.0f, 0.0f, 1.2f, 4.0f, 65.0f, 0.5f, 2000.0f));
    Ptr<TvCamera> tv(new TvCamera(&spots, 50.0f, 0.5f, 2000.0f));
    Ptr<OrbitCamera> orbit(new OrbitCamera(60.0f, 0.5f, 2000.0f));
    Ptr<FreeCamera> free(new FreeCamera(60.0f, 0.5f, 2000.0f));
    free->SetFrameMatrix(Vector3f(0, 40, 60), Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 0.8f, 0.6f),
                                                                   Vector3f(0, -0.6f, -0.8f)));
    free->SetSpeed(20.0f);
    const Kind kinds[] = {
        {"spline", Ptr<Camera>(new SplineCamera(false, course.Get(), 30.0f, 60.0f, 0.5f, 2000.0f))},
        {"thirdperson", chase}, {"firstperson", helmet}, {"tv", tv}, {"orbit", orbit}, {"free", free}};

    int64_t drawn = 0;
    for (const Kind& kind : kinds) {
        Camera& camera = *kind.camera;
        Text3D* label = nullptr;
        Ptr<Node> root = BuildScene(&camera, label);
        root->UpdateGS(0.0);
        root->UpdateRS();
        root->Bind(&renderer, nullptr);
        camera.Reset();
        for (int32_t frame = 0; frame < frames; ++frame) {
            const double time = kStep * static_cast<double>(frame);
            // Half a step into the frame, the same moment camera.Update gets below.
            input.time = time + kStep * 0.5;
            Vector3f position;
            Matrix3f rotation;
            Vector3f velocity;
            Racer(*course, time, position, rotation, velocity);
            // At most one branch runs. The spline camera has none, as it was given the course when
            // it was made.
            if (kind.camera.Get() == chase.Get()) {
                chase->SetTarget(position, rotation, velocity);
                chase->UpdateTarget(time + kStep);
            } else if (kind.camera.Get() == helmet.Get()) {
                // Metres per second to km/h, so 5 becomes 18. Set before the update, since the
                // jitter strength is worked out from it.
                helmet->speedKmh = 3.6f * RacerSpeed(time);
                Vector3f d = rotation.GetColumn(2);
                Vector3f right = -rotation.GetColumn(0);
                helmet->SetFrame(position + Vector3f(0, 1.6f, 0), right, rotation.GetColumn(1), d);
            } else if (kind.camera.Get() == tv.Get()) {
                // The old target must be moved aside before it is overwritten, or both would hold
                // the new one. In frame 3 the previous time is 0.05 and the new one 0.0667, and
                // the camera updates between them at 0.0583.
                tv->prevTarget = tv->target;
                tv->prevTargetTime = tv->targetTime;
                tv->target = position;
                tv->targetTime = time + kStep;
            } else if (kind.camera.Get() == orbit.Get()) {
                // Both ends are set to the same point, so there is no movement between them to
                // blend.
                orbit->prevTarget = orbit->target = position;
            }
            // The camera moves before the scene's update, so the billboards and flares that hold
            // it are updated against this frame's view and not the last one.
            camera.Update(time + kStep * 0.5);
            if (frame % 20 == 0)
                label->SetText(("RO3 CUP\\nFRAME " + std::to_string(frame)).c_str());
            root->UpdateGS(time);
            renderer.BeginScene(&camera);
            renderer.DrawScene(root.Get());
            renderer.EndScene();
            ++drawn;
            // With 200 frames this prints 0, 50, 100, 150 and 199; a run of one frame prints once.
            if (frame % 50 == 0 || frame == frames - 1)
                PrintFrame(kind.name, frame, camera);
        }
        // Unbound while the root still lives; the next camera gets a new scene.
        root->Unbind();
    }
    std::printf("%lld frames drawn with %d cameras\n", static_cast<long long>(drawn),
                static_cast<int>(sizeof(kinds) / sizeof(kinds[0])));
    CameraInput::Install(nullptr);
    if (shotPath != nullptr && !SaveShot(shotPath))
        return 1;
    // The default run must count 200 * 6 = 1200 frames. Both factors are widened first, so a large
    // --frames value does not overflow the product.
    return drawn == static_cast<int64_t>(frames) * static_cast<int64_t>(sizeof(kinds) / sizeof(kinds[0])) ? 0 : 1;
}
