// The generated meshes at work on a slope: a decal trail laid along a curve
// down the slope (a new quad every frame, eight quads a decal), 200 copies of
// a small box standing on the slope, and a box above it casting its shadow
// along the sun onto the slope. Drawn for 120 frames through the null
// renderer while the camera follows the trail; prints the counts every 30
// frames and, at the end, the MD5 of the built vertex data (decal positions,
// colours and indices, the copies' positions, the shadow's vertices). With
// --expect, any other digest fails the run; --screenshot draws the last
// frame with the OpenGL renderer offscreen into a PNG file.
//   decal_demo [--frames N] [--expect <digest file>] [--screenshot <file.png>]
#include "DemoScreenshot.h"
#include "ExpectedDigest.h"
#include "core/codecs/Digest.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/NullRenderer.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/AlphaState.h"
#include "render/states/CullState.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/generated/DecalTrail.h"
#include "scene/generated/GeomInstanceMesh.h"
#include "scene/generated/LShadowMesh.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using VD = Ro3::VertexDeclaration;

const int32_t kInstances = 200;
const int32_t kGrid = 16;
const float kSlope = 0.3f;
const float kSize = 40.0f;

float SlopeHeight(float z) { return kSlope * z; }

// The slope y = 0.3 z answers the shadow's ray queries exactly.
class SlopeGround : public Ro3::ShadowGround {
public:
    bool RayQuery(Ro3::ShadowGroundHit& hit, const Ro3::Vector3f& start, const Ro3::Vector3f& direction,
                  float maxDistance, int32_t) override
    {
        Ro3::Vector3f n(0.0f, 1.0f, -kSlope);
        n.Normalize();
        const float along = n.Dot(direction);
        if (std::fabs(along) < 1e-9f)
            return false;
        const float t = -n.Dot(start) / along;
        if (t < 0.0f || t > maxDistance)
            return false;
        hit.point = start + direction * t;
        hit.normal = n;
        return true;
    }
};

struct Scene {
    Ro3::Ptr<Ro3::Node> root;
    Ro3::Ptr<Ro3::DecalLMesh> decals;
    std::unique_ptr<Ro3::DecalTrail> trail;
    Ro3::Ptr<Ro3::GeomInstanceMesh> copies;
    Ro3::Ptr<Ro3::LMesh> box;
    Ro3::Ptr<Ro3::LShadowMesh> shadow;
    // The box and its shadow are drawn in their materials' colours under a
    // white ambient light of their own; unlit they would be white on the
    // white slope.
    Ro3::Ptr<Ro3::Node> lit;
    Ro3::Ptr<Ro3::Light> ambient;
    Ro3::Ptr<Ro3::Light> sun;
    Ro3::Ptr<SlopeGround> ground;
};

Ro3::Ptr<Ro3::LMesh> Slope()
{
    Ro3::MeshBuilder builder;
    Ro3::Ptr<Ro3::LMesh> mesh = builder.CreateMesh((kGrid + 1) * (kGrid + 1), 2 * kGrid * kGrid);
    mesh->SetName("slope");
    Ro3::VertexInterface* vertices = mesh->GetVertices();
    Ro3::VertexAccess* points = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    for (int32_t j = 0; j <= kGrid; ++j) {
        for (int32_t i = 0; i <= kGrid; ++i) {
            const float x = -kSize * 0.5f + kSize * float(i) / float(kGrid);
            const float z = -kSize + kSize * float(j) / float(kGrid);
            *points->Get<Ro3::Vector3f>(j * (kGrid + 1) + i) = Ro3::Vector3f(x, SlopeHeight(z), z);
        }
    }
    vertices->ReleaseVertexAccess(points);
    Ro3::VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(Ro3::IndexInterface::WRITE, false);
    int32_t at = 0;
    for (int32_t j = 0; j < kGrid; ++j) {
        for (int32_t i = 0; i < kGrid; ++i) {
            const int32_t a = j * (kGrid + 1) + i;
            const int32_t quad[6] = {a, a + kGrid + 1, a + 1, a + 1, a + kGrid + 1, a + kGrid + 2};
            for (int32_t k : quad)
                *indices->Get<int32_t>(at++) = k;
        }
    }
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    mesh->UpdateMS(false);
    return mesh;
}

// The trail's centre line at parameter t (0 at the top of the slope).
Ro3::Vector3f TrailPoint(float t)
{
    const float z = -kSize + 2.0f + t * 0.3f;
    const float x = 6.0f * std::sin(t * 0.15f);
    return Ro3::Vector3f(x, SlopeHeight(z) + 0.02f, z);
}

void BuildScene(Scene& scene)
{
    scene.root = new Ro3::Node();
    scene.root->SetName("decal_demo");
    // Seen from either side: the trail's winding follows its direction.
    scene.root->SetGlobalState(new Ro3::CullState(false, 0, 0));
    scene.root->AttachChild(Slope());

    scene.decals = new Ro3::DecalLMesh(1024, 512, 64, Ro3::String(), false, true, 0);
    scene.decals->SetName("racingLines");
    scene.root->AttachChild(scene.decals.Get());
    scene.trail = std::make_unique<Ro3::DecalTrail>(scene.decals.Get(), 8, 0.4f, 4.0f);

    Ro3::MeshBuilder builder;
    Ro3::Ptr<Ro3::LMesh> pebble = builder.Box(0.2f, 0.3f, 0.2f);
    scene.copies = new Ro3::GeomInstanceMesh(pebble.Get(), kInstances);
    scene.copies->SetName("pebbles");
    scene.copies->SetActiveQuantity(kInstances);
    scene.copies->SetColorRange(Ro3::Vector3f(0.2f, 0.3f, 0.8f), Ro3::Vector3f(0.9f, 0.9f, 0.2f));
    for (int32_t k = 0; k < kInstances; ++k) {
        const float x = -18.0f + 36.0f * float((k * 37) % 100) / 100.0f;
        const float z = -kSize + 1.0f + (kSize - 2.0f) * float((k * 61) % 97) / 97.0f;
        scene.copies->GetPositions()->GetData()[k] = Ro3::Vector3f(x, SlopeHeight(z) + 0.3f, z);
        scene.copies->GetColorParameters()->GetData()[k] = float(k % 10) / 9.0f;
    }
    scene.copies->UpdateMS(false);
    scene.root->AttachChild(scene.copies.Get());

    scene.lit = new Ro3::Node();
    scene.lit->SetName("lit");
    scene.ambient = new Ro3::Light(Ro3::Light::LT_AMBIENT);
    scene.ambient->Ambient = Ro3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    scene.lit->AttachLight(scene.ambient.Get());
    scene.root->AttachChild(scene.lit.Get());
    scene.box = builder.Box(1.0f, 1.0f, 1.0f);
    scene.box->SetName("box");
    scene.box->GetLocal().SetTranslate(Ro3::Vector3f(3.0f, SlopeHeight(-20.0f) + 4.0f, -20.0f));
    // Purple: a colour neither the trail nor the pebbles take.
    Ro3::MaterialState::Description purple{};
    purple.ambient = Ro3::ColorRGBA(0.6f, 0.1f, 0.8f, 1.0f);
    purple.diffuse = Ro3::ColorRGBA(0.6f, 0.1f, 0.8f, 1.0f);
    scene.box->SetGlobalState(new Ro3::MaterialState(purple));
    scene.lit->AttachChild(scene.box.Get());
    scene.root->UpdateGS(0.0);

    scene.sun = new Ro3::Light(Ro3::Light::LT_DIRECTIONAL);
    Ro3::Vector3f direction(0.4f, -1.0f, 0.3f);
    direction.Normalize();
    scene.sun->SetDirection(direction);
    scene.ground = new SlopeGround();
    scene.shadow = Ro3::LShadowMesh::Create({scene.box.Get()}, scene.sun.Get(), scene.ground.Get(), -1, nullptr);
    scene.shadow->SetName("shadowMesh_0");
    Ro3::MaterialState::Description dark{};
    dark.ambient = Ro3::ColorRGBA(0, 0, 0, 0.5f);
    dark.diffuse = Ro3::ColorRGBA(0, 0, 0, 0.5f);
    scene.shadow->SetGlobalState(new Ro3::MaterialState(dark));
    scene.shadow->SetGlobalState(new Ro3::AlphaState(true, 4, 5, false, 0, 0.0f));
    scene.lit->AttachChild(scene.shadow.Get());
}

Ro3::Ptr<Ro3::PerspectiveCamera> MakeCamera(float aspect)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, aspect, 0.5f, 500.0f);
    return camera;
}

// Above and behind the trail's end, looking down the slope past it.
void FollowTrail(Ro3::PerspectiveCamera& camera, float t)
{
    const Ro3::Vector3f target = TrailPoint(t);
    const Ro3::Vector3f location = target + Ro3::Vector3f(0.0f, 8.0f, -12.0f);
    Ro3::Vector3f direction = target + Ro3::Vector3f(0.0f, 0.0f, 10.0f) - location;
    direction.Normalize();
    Ro3::Vector3f right = direction.Cross(Ro3::Vector3f(0, 1, 0));
    right.Normalize();
    const Ro3::Vector3f up = right.Cross(direction);
    camera.SetFrame(location, right, up, direction);
    camera.UpdateGS(0.0);
}

void Step(Scene& scene, int32_t frame)
{
    const float t = float(frame);
    const Ro3::Vector3f a = TrailPoint(t);
    Ro3::Vector3f along = TrailPoint(t + 0.5f) - a;
    along.Normalize();
    Ro3::Vector3f side = along.Cross(Ro3::Vector3f(0, 1, 0));
    side.Normalize();
    const float shade = 0.5f + 0.5f * std::sin(t * 0.1f);
    scene.trail->AddPoint(a, side, Ro3::ColorRGBA(1.0f, shade, 0.1f, 0.9f));
}

template <class T> void Hash(Ro3::Digest& digest, const T* values, int32_t count)
{
    if (count > 0)
        digest.Update(reinterpret_cast<const uint8_t*>(values), count * static_cast<int32_t>(sizeof(T)));
}

void HashElement(Ro3::Digest& digest, Ro3::VertexInterface* vertices, int32_t usage, int32_t count, int32_t bytes)
{
    Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::READ, usage, 0, false);
    if (access == nullptr)
        return;
    for (int32_t i = 0; i < count && i < access->GetQuantity(); ++i)
        digest.Update(access->GetElement(i), bytes);
    vertices->ReleaseVertexAccess(access);
}

void HashIndices(Ro3::Digest& digest, Ro3::IndexInterface* indices)
{
    Ro3::VertexAccess* access = indices->GetIndexAccess(Ro3::IndexInterface::READ, false);
    if (access == nullptr)
        return;
    for (int32_t i = 0; i < indices->GetIndexQuantity(); ++i) {
        const int32_t value = *access->Get<int32_t>(i);
        Hash(digest, &value, 1);
    }
    indices->ReleaseIndexAccess(access);
}

std::string DigestOf(Scene& scene)
{
    Ro3::Digest digest(Ro3::Digest::Md5Steps());
    digest.Init();
    Ro3::VertexInterface* decalVertices = scene.decals->GetVertices();
    const int32_t decalCount = decalVertices->GetVertexQuantity();
    HashElement(digest, decalVertices, VD::USAGE_POSITION, decalCount, 12);
    HashElement(digest, decalVertices, VD::USAGE_COLOR, decalCount, 4);
    HashIndices(digest, scene.decals->GetIndices());
    const int32_t copyCount = scene.copies->GetDrawnQuantity() * scene.copies->GetVerticesPerInstance();
    HashElement(digest, scene.copies->GetVertices(), VD::USAGE_POSITION, copyCount, 12);
    Ro3::VertexInterface* shadowVertices = scene.shadow->GetVertices();
    HashElement(digest, shadowVertices, VD::USAGE_POSITION, shadowVertices->GetVertexQuantity(), 12);
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    for (uint8_t byte : sum) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    return text;
}

void PrintCounts(Scene& scene, int32_t frame)
{
    std::printf("frame %3d: decals %d, decal vertices %d, decal indices %d, copies drawn %d, shadow vertices %d\n",
                frame, scene.decals->GetDecalQuantity(), scene.decals->GetVertices()->GetVertexQuantity(),
                scene.decals->GetIndices()->GetIndexQuantity(), scene.copies->GetDrawnQuantity(),
                scene.shadow->GetVertices()->GetVertexQuantity());
}

bool SaveShot(Scene& scene, int32_t frame, const char* path)
{
    Ro3Test::GlTestContext gl(640, 480);
    if (!gl.IsReady()) {
        std::fprintf(stderr, "decal_demo: no OpenGL context for the screenshot\n");
        return false;
    }
    // From above the foot of the slope, so that the whole scene shows.
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera(640.0f / 480.0f);
    const Ro3::Vector3f location(0.0f, 22.0f, 14.0f);
    Ro3::Vector3f direction = Ro3::Vector3f(0.0f, SlopeHeight(-22.0f), -22.0f) - location;
    direction.Normalize();
    const Ro3::Vector3f right(1.0f, 0.0f, 0.0f);
    camera->SetFrame(location, right, right.Cross(direction), direction);
    camera->UpdateGS(0.0);
    (void)frame;
    gl.renderer->SetBackgroundColor(Ro3::ColorRGB(0.55f, 0.65f, 0.8f));
    gl.renderer->ClearBuffers();
    // The buffers are rebuilt for this renderer's camera and colour packing.
    for (const Ro3::Ptr<Ro3::Decal>& decal : scene.trail->GetDecals())
        decal->NeedsUpload = true;
    gl.renderer->BeginScene(camera.Get());
    gl.renderer->DrawScene(scene.root.Get());
    gl.renderer->EndScene();
    const std::vector<uint8_t> pixels = gl.Read();
    gl.renderer->DisplayBackBuffer();
    if (!Ro3Demo::SaveScreenshotAs(*gl.renderer, "decal_demo", path))
        return false;
    // The picture must show the box (purple) and its shadow (the black material
    // at half alpha over the white slope: mid grey).
    int32_t purple = 0;
    int32_t grey = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (r > 110 && r < 190 && g < 60 && b > 170)
            ++purple;
        if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 90 && r < 170)
            ++grey;
    }
    std::printf("screenshot: %d box pixels, %d shadow pixels\n", purple, grey);
    if (purple < 20 || grey < 20) {
        std::fprintf(stderr, "decal_demo: the picture shows no box or no shadow\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 120;
    const char* expectPath = nullptr;
    const char* shotPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            shotPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: decal_demo [--frames N] [--expect <digest file>] [--screenshot <file>]\n");
            return 2;
        }
    }
    frames = std::max(frames, 2);
    Ro3::RunPreMainInitializers();
    Scene scene;
    BuildScene(scene);
    scene.root->UpdateRS();
    Ro3::NullRenderer renderer(nullptr, nullptr);
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = MakeCamera(4.0f / 3.0f);
    for (int32_t frame = 0; frame < frames; ++frame) {
        const double time = 1.0 + frame / 60.0;
        Step(scene, frame);
        scene.root->UpdateGS(time);
        FollowTrail(*camera, float(frame));
        renderer.SetFrameTime(time, 1.0 / 60.0);
        renderer.BeginScene(camera);
        renderer.DrawScene(scene.root);
        renderer.EndScene();
        scene.trail->ClearChanged();
        if ((frame + 1) % 30 == 0)
            PrintCounts(scene, frame + 1);
    }
    const std::string text = DigestOf(scene);
    std::printf("digest %s\n", text.c_str());
    int result = 0;
    if (expectPath != nullptr) {
        const int checked = Ro3Demo::CheckExpectedDigest("decal_demo", expectPath, text);
        if (checked == 2)
            return 2;
        if (checked != 0)
            result = 1;
    }
    // A run that built nothing proves nothing.
    if (scene.decals->GetIndices()->GetIndexQuantity() == 0 || scene.copies->GetDrawnQuantity() == 0 ||
        !static_cast<Ro3::LShadowMeshController*>(scene.shadow->GetController(0))->GetProjectedPoints().size())
        result = 1;
    if (shotPath != nullptr && !SaveShot(scene, frames, shotPath))
        result = 1;
    return result;
}
