// A snow box above a generated terrain patch and a spray emitter moving along
// a curve over it, stepped for 10 s of frames at 60 a second and drawn through
// the null renderer. Prints the particle counts every second and the MD5 of
// every live particle's position after the last frame; with --expect, any
// other digest fails the run (the test command runs it so, and the same demo
// with the particle code compiled without optimisation). --screenshot FILE
// draws the last frame with the OpenGL renderer offscreen into a PNG file.
//
//   snow_demo [--seconds S] [--expect <digest file>] [--screenshot <file.png>]
#include "DemoScreenshot.h"
#include "ExpectedDigest.h"
#include "core/codecs/Digest.h"
#include "core/math/MathHelpers.h"
#include "core/math/SplineCurve.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "physics/HeightMapPolySoupP2.h"
#include "render/NullRenderer.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/ColorState.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a terrain, a snow system and a spray system, steps them on a fixed clock and reduces the
// outcome to one digest. BuildScene wires everything into a Scene; for every frame main then sets
// the wind, moves the ski's emitter line and updates the scene root, whose controllers are the
// particle systems. A repeatable digest rests on the fixed random seed, on times derived from the
// frame number and on terrain heights worked out at run time. The null renderer draws each frame,
// while SaveShot draws the finished state once more through OpenGL.
const int32_t kGrid = 40;
const float kCell = 2.0f;
const int32_t kFramesPerSecond = 60;

// Values pass through here so that no build folds the terrain's sines into
// constants: an optimised and an unoptimised build must compute alike.
double Runtime(double value)
{
    // The volatile store and load have to take place, so the compiler cannot treat the value as
    // known.
    volatile double kept = value;
    return kept;
}

float HeightAt(float x, float z)
{
    // Worked out in double and rounded once at the end. The waves stay within 2 and the slope adds
    // 0.05 * x, so over the patch, where x runs from -40 to 40, heights lie between -4 and 4. The
    // terrain's vertices and the ski's path both use this function.
    return static_cast<float>(2.0 * std::sin(Runtime(0.15) * x) * std::cos(Runtime(0.1) * z) + 0.05 * x);
}

void BuildTerrain(Ro3::HeightMapPolySoupP2& terrain)
{
    Ro3::Ptr<Ro3::PolySoup> soup(new Ro3::PolySoup());
    // The single material name; the zeros appended for the triangles below are indices into this
    // list.
    soup->GetMaterialNames().Append(Ro3::String("physTrack"));
    // -40 * 2 * 0.5 is -40, which centres the patch on the origin, from -40 to 40 both ways.
    const float origin = -kGrid * kCell * 0.5f;
    // 40 quads need 41 vertices a side, hence the inclusive bounds. With x in the outer loop,
    // vertex (i, k) lands at index i * 41 + k, which the triangle loop relies on.
    for (int32_t i = 0; i <= kGrid; ++i)
        for (int32_t k = 0; k <= kGrid; ++k) {
            const float x = origin + i * kCell;
            const float z = origin + k * kCell;
            soup->GetVertices().Append(Ro3::Vector3f(x, HeightAt(x, z), z));
        }
    for (int32_t i = 0; i < kGrid; ++i)
        for (int32_t k = 0; k < kGrid; ++k) {
            // For i = 1 and k = 2 the corners are a = 43, b = 44, c = 84 and d = 85: b is the next
            // vertex along z, c the next along x.
            const int32_t a = i * (kGrid + 1) + k;
            const int32_t b = a + 1;
            const int32_t c = a + kGrid + 1;
            const int32_t d = c + 1;
            // Both triangles of a quad wind the same way, with their normals pointing up; swapping
            // two corners in one would turn it face down.
            soup->GetTriangles().Append(Ro3::PolySoupTriangle{{a, b, c}});
            soup->GetTriangles().Append(Ro3::PolySoupTriangle{{d, c, b}});
            // One entry for each triangle, so two for a quad, to keep this list as long as the
            // triangle list.
            soup->GetTriangleMaterials().Append(0);
            soup->GetTriangleMaterials().Append(0);
        }
    terrain.AddTriangles(*soup, 0);
    terrain.Build();
}

// Holds what main needs between frames. Members are destroyed in reverse order, so the terrain,
// whose address both systems receive as a collider, goes last, and the path outlives the curve
// built from it. The two system pointers are plain ones that Scene does not delete: BuildScene
// attaches them to the meshes as controllers, and it has to run before a Scene is used.
struct Scene {
    Ro3::HeightMapPolySoupP2 terrain;
    Ro3::Ptr<Ro3::Node> root{new Ro3::Node()};
    Ro3::Ptr<Ro3::ParticleQuadMesh> snowMesh{new Ro3::ParticleQuadMesh(3000)};
    // Room to spare: 400 particles a second living at most 1.4 s make about 560 at once.
    Ro3::Ptr<Ro3::ParticleQuadMesh> sprayMesh{new Ro3::ParticleQuadMesh(1500)};
    Ro3::WrappingParticleSystem* snow = new Ro3::WrappingParticleSystem(Ro3::Vector3d(60, 40, 60));
    Ro3::DynamicParticleSystem* spray = new Ro3::DynamicParticleSystem();
    Ro3::Ptr<Ro3::WindForce> wind{new Ro3::WindForce()};
    Ro3::Ptr<Ro3::LineEmitter> ski{new Ro3::LineEmitter()};
    std::unique_ptr<Ro3::SplineCurved> path;
    Ro3::Ptr<Ro3::SegmentedCurved> curve{new Ro3::SegmentedCurved()};
};

void BuildScene(Scene& scene)
{
    BuildTerrain(scene.terrain);
    scene.snowMesh->SetName("snow");
    scene.sprayMesh->SetName("spray");
    // The mesh, the emitter and the wrapping system have to agree: the emitter's box is centred at
    // the same height of 20 and has the same 60 by 40 by 60 size as the wrapping box. Sixty units
    // across stay inside the 80 of the terrain.
    scene.snowMesh->GetLocal().SetTranslate(Ro3::Vector3f(0.0f, 20.0f, 0.0f));
    scene.snowMesh->SetGlobalState(new Ro3::ColorState(Ro3::ColorRGBA(1, 1, 1, 1), true));
    scene.sprayMesh->SetGlobalState(new Ro3::ColorState(Ro3::ColorRGBA(0.6f, 0.8f, 1, 1), true));
    scene.root->AttachChild(scene.snowMesh.Get());
    scene.root->AttachChild(scene.sprayMesh.Get());
    scene.snowMesh->AttachController(scene.snow);
    scene.sprayMesh->AttachController(scene.spray);

    // The weather: a box filled during the first second, falling under
    // gravity, wind and drag onto the terrain.
    Ro3::Ptr<Ro3::CubeEmitter> box(new Ro3::CubeEmitter());
    box->SetName("snowfill");
    box->SetPosition(Ro3::Vector3d(0, 20, 0));
    box->SetBoxSize(Ro3::Vector3d(60, 40, 60));
    // 3000 a second for the one second the emitter lasts gives about 3000 flakes, the number the
    // snow mesh is created with.
    box->SetRate(3000.0);
    box->SetRemainingDuration(1.0);
    box->SetRemoveWhenExpired(true);
    box->SetDirection(Ro3::Vector3d(0, -1, 0));
    box->SetConeAngle(0.3);
    box->SetSpeedRange(0.5, 1.5);
    box->SetSizeFactor(0.15);
    box->SetResistanceRange(0.02, 0.05);
    scene.snow->AddEmitter(box.Get());
    scene.snow->AddForce(new Ro3::GravityForce());
    scene.wind->SetAxis(Ro3::Vector3d(0, -1, 0));
    scene.wind->SetGustAngle(0.6 * M_PI);
    scene.wind->SetStrength(0.1, 0.8);
    scene.wind->SetFrequencies(1.0, 1.0);
    scene.wind->SetVerticalScale(0.2);
    scene.snow->AddForce(scene.wind.Get());
    scene.snow->AddForce(new Ro3::DragForce());
    scene.snow->AddCollider(&scene.terrain);

    // The spray a ski throws up along its way.
    scene.ski->SetName("ski");
    scene.ski->SetRate(400.0);
    scene.ski->SetLifetimeRange(0.6, 1.4);
    scene.ski->SetDirection(Ro3::Vector3d(0, 1, 0));
    scene.ski->SetConeAngle(0.7);
    scene.ski->SetSpeedRange(2.0, 5.0);
    scene.ski->SetSizeFactor(0.2);
    scene.ski->SetSizeCurve(1.0f, 2.0f);
    scene.ski->SetAlphaCurve(1.0f, 0.0f);
    scene.spray->AddEmitter(scene.ski.Get());
    scene.spray->AddForce(new Ro3::GravityForce());
    scene.spray->AddForce(new Ro3::DragForce());
    scene.spray->AddCollider(&scene.terrain);

    // The points all have y = 0: the curve settles only where the ski is in plan, and MoveSki
    // takes the height from the terrain.
    const Ro3::Vector3d points[5] = {Ro3::Vector3d(-30, 0, -30), Ro3::Vector3d(-10, 0, -15),
                                     Ro3::Vector3d(5, 0, 0), Ro3::Vector3d(15, 0, 15), Ro3::Vector3d(30, 0, 30)};
    scene.path = std::make_unique<Ro3::SplineCurved>(5, points, 3, false, true);
    scene.curve->Build(*scene.path, 0.5);
}

// The ski's edge at a time: along the curve at 8 units a second, on the ground.
void MoveSki(Scene& scene, double time)
{
    const double length = scene.curve->GetLength();
    // Time starts at 1, so the distance starts at 0; at time 3.5 it is 2.5 * 8 = 20. Past the end
    // it starts over from 0. A curve without length would make fmod return NaN, hence the divisor
    // of 1 in that case.
    double distance = std::fmod((time - 1.0) * 8.0, length > 0.0 ? length : 1.0);
    const Ro3::Vector3d centre = scene.curve->GetPosition(distance);
    // A point up to half a unit further on gives the heading; the limit keeps it from running past
    // the curve's end.
    const Ro3::Vector3d ahead = scene.curve->GetPosition(std::min(distance + 0.5, length));
    // The heading turned by a right angle in the ground plane: moving along +x gives a side of -z.
    // Should both points coincide, the side stays zero and the line shrinks to a point.
    Ro3::Vector3d side(ahead.z - centre.z, 0.0, centre.x - ahead.x);
    Ro3::NormalizeOrZero(side);
    const float ground = HeightAt(static_cast<float>(centre.x), static_cast<float>(centre.z));
    // The line is 1.2 long and floats 0.3 above the ground. Both ends take the height under the
    // centre, so it stays level even across a slope.
    const Ro3::Vector3d a(centre.x - side.x * 0.6, ground + 0.3, centre.z - side.z * 0.6);
    const Ro3::Vector3d b(centre.x + side.x * 0.6, ground + 0.3, centre.z + side.z * 0.6);
    scene.ski->SetLineAtTime(a, b, time, false);
}

// Feeds 12 bytes for each live particle, in the order the system stores them, so a changed order
// changes the digest even with the same positions. Rounding to float first drops differences too
// small for a float to show.
void DigestSystem(Ro3::Digest& digest, const Ro3::ParticleSystem& system)
{
    for (const Ro3::Particle& particle : system.GetParticles()) {
        if (!particle.alive)
            continue;
        const float values[3] = {static_cast<float>(particle.position.x), static_cast<float>(particle.position.y),
                                 static_cast<float>(particle.position.z)};
        digest.Update(reinterpret_cast<const uint8_t*>(values), sizeof(values));
    }
}

Ro3::Ptr<Ro3::PerspectiveCamera> MakeCamera(float aspect)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, aspect, 0.5f, 500.0f);
    const Ro3::Vector3f location(0.0f, 25.0f, 55.0f);
    Ro3::Vector3f direction(0.0f, -0.4f, -1.0f);
    direction.Normalize();
    const Ro3::Vector3f right(1.0f, 0.0f, 0.0f);
    const Ro3::Vector3f up = right.Cross(direction) * -1.0f;
    camera->SetFrame(location, right, up, direction);
    camera->UpdateGS(0.0);
    return camera;
}

bool SaveShot(Scene& scene, const char* path)
{
    // The context is made for this one picture and goes when the function returns. The scene is
    // not advanced, so the picture shows the state the digest was taken from, with the same 4:3
    // view as the run.
    Ro3Test::GlTestContext gl(640, 480);
    if (!gl.IsReady()) {
        std::fprintf(stderr, "snow_demo: no OpenGL context for the screenshot\n");
        return false;
    }
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera(640.0f / 480.0f);
    gl.renderer->SetBackgroundColor(Ro3::ColorRGB(0.1f, 0.12f, 0.2f));
    gl.renderer->ClearBuffers();
    gl.renderer->BeginScene(camera.Get());
    gl.renderer->DrawScene(scene.root.Get());
    gl.renderer->EndScene();
    gl.renderer->DisplayBackBuffer();
    return Ro3Demo::SaveScreenshotAs(*gl.renderer, "snow_demo", path);
}

} // namespace

int main(int argc, char** argv)
{
    int32_t seconds = 10;
    const char* expectPath = nullptr;
    const char* shotPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            shotPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: snow_demo [--seconds S] [--expect <digest file>] [--screenshot <file>]\n");
            return 2;
        }
    }
    // Also catches text that is no number, for which atoi gives 0.
    if (seconds < 1)
        seconds = 1;
    Ro3::RunPreMainInitializers();
    // Seeded before the scene is built, so that random numbers drawn while building or stepping
    // follow the same sequence in each run.
    Ro3::SimpleRandomSeed(1);
    Scene scene;
    BuildScene(scene);
    scene.root->UpdateRS();
    Ro3::NullRenderer renderer(nullptr, nullptr);
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera(4.0f / 3.0f);
    // Ten seconds make 600 frames, and the inclusive loop runs 601 times: frame 0 sets the
    // starting state at time 1.
    const int32_t frames = seconds * kFramesPerSecond;
    for (int32_t frame = 0; frame <= frames; ++frame) {
        // Derived from the frame number instead of summed up, so rounding errors do not pile up:
        // frame 90 is at 2.5.
        const double time = 1.0 + static_cast<double>(frame) / kFramesPerSecond;
        // Wind and emitter line are set for this time before UpdateGS runs the particle
        // controllers; the other way round the particles would step with the previous frame's
        // values.
        scene.wind->UpdateByTime(time);
        MoveSki(scene, time);
        scene.root->UpdateGS(time);
        renderer.SetFrameTime(time, 1.0 / kFramesPerSecond);
        renderer.BeginScene(camera);
        renderer.DrawScene(scene.root);
        renderer.EndScene();
        if (frame > 0 && frame % kFramesPerSecond == 0)
            std::printf("%2d s: snow %d, spray %d, steps %d\n", frame / kFramesPerSecond,
                        scene.snow->GetLiveCount(), scene.spray->GetLiveCount(), scene.snow->GetStepCount());
    }
    Ro3::Digest digest(Ro3::Digest::Md5Steps());
    digest.Init();
    // Both systems go into one digest, snow first; stored digests depend on that order.
    DigestSystem(digest, *scene.snow);
    DigestSystem(digest, *scene.spray);
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    for (uint8_t byte : sum) {
        // Two hex digits and the terminator; the 16 bytes make 32 characters.
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    std::printf("digest %s\n", text.c_str());
    int result = 0;
    if (expectPath != nullptr) {
        // A result of 2 ends the run at once, without a screenshot. Any other failure is only
        // noted, so the picture is still written and can show what changed.
        const int checked = Ro3Demo::CheckExpectedDigest("snow_demo", expectPath, text);
        if (checked == 2)
            return 2;
        if (checked != 0)
            result = 1;
    }
    if (shotPath != nullptr && !SaveShot(scene, shotPath))
        result = 1;
    // A run without live particles proves nothing.
    if (scene.snow->GetLiveCount() == 0 || scene.spray->GetLiveCount() == 0)
        result = 1;
    return result;
}
