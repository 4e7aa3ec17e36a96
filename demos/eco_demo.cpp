// Vegetation over a generated slope: a forest of two tree types and a crowd
// of billboards placed from feature-map pictures the demo paints, a binary
// eco map of piste poles along both edges, each cut into grid cells; a
// camera flies down the piste and each grid hangs the cells around it. It
// prints the cells attached on the way, the instances and a digest of the
// instance positions and the cells; with --expect the digest must match a
// stored one. --screenshot FILE draws the last frame offscreen.
//   eco_demo [--frames N] [--expect <digest file>] [--screenshot <file.png>]
#include "DemoScreenshot.h"
#include "ExpectedDigest.h"
#include "core/codecs/Digest.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "effects/eco/EcoType.h"
#include "effects/eco/EcoTypeFactory.h"
#include "effects/ecogrid/EcoGrid.h"
#include "effects/ecogrid/EcoSystem.h"
#include "effects/ecomaps/BinEcoGrid.h"
#include "effects/ecomaps/FeatureMap.h"
#include "effects/ecomaps/MemoryPicture.h"
#include "physics/RayQueryP2.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/ColorState.h"
#include "render/states/ZBufferState.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"

#include <tinyxml.h>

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

using namespace Ro3;

constexpr float kSide = 240.0f;     // the slope is kSide x kSide metres from the origin
constexpr float kPisteX = 120.0f;   // the piste runs down the middle along +z
constexpr float kPisteHalf = 18.0f; // half its width
// One pixel covers 240 / 96 = 2.5 m of the slope in each direction.
constexpr int32_t kMapPixels = 96;

// The ground falls from about 80 m at z = 0 to about 8 m at z = 240, with waves of at most 3 m
// either way. Terrain vertices, ray hits, poles and the camera all take their height from here, so
// a change moves them together and also changes the digest.
float HeightAt(float x, float z)
{
    return 80.0f - 0.3f * z + 3.0f * std::sin(x * 0.04f) * std::cos(z * 0.03f);
}

// Answers from the height formula and not from the terrain mesh. The mesh is flat between vertices
// 10 m apart, so a hit can lie slightly above or below the drawn surface.
class Slope : public RayQueryP2 {
public:
    // Treats every query as a vertical one: direction, length and the last argument are ignored,
    // and only the origin's x and z decide the hit.
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        // The borders count as inside. On a miss, out is left untouched, so the caller has to look
        // at the return value first.
        if (origin.x < 0.0f || origin.x > kSide || origin.z < 0.0f || origin.z > kSide)
            return false;
        out.point = Vector3f(origin.x, HeightAt(origin.x, origin.z), origin.z);
        // Straight up even where the ground tilts, so whatever reads the normal sees level ground.
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// A mesh from positions and a triangle list.
Ptr<LMesh> BuildMesh(const char* name, const std::vector<Vector3f>& points, const std::vector<uint32_t>& triangles)
{
    // The first count is that of the indices, three for each triangle, and the second that of the
    // vertices.
    Ptr<LMesh> mesh(new LMesh(static_cast<int32_t>(triangles.size()), static_cast<int32_t>(points.size()), 0, 0, 0));
    mesh->SetName(name);
    VertexAccess* positions =
        mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_POSITION, 0, true);
    for (size_t v = 0; v < points.size(); ++v) {
        float* p = positions->Get<float>(static_cast<int32_t>(v));
        p[0] = points[v].x;
        p[1] = points[v].y;
        p[2] = points[v].z;
    }
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    for (size_t i = 0; i < triangles.size(); ++i)
        *indices->Get<uint32_t>(static_cast<int32_t>(i)) = triangles[i];
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    mesh->UpdateMS(false);
    return mesh;
}

// A cone of the given sides standing on the origin: trees and poles.
Ptr<LMesh> Cone(const char* name, int32_t sides, float radius, float height)
{
    // The tip is point 0, so rim point s has index s + 1. The cone has no base and is open from
    // below.
    std::vector<Vector3f> points{Vector3f(0.0f, height, 0.0f)};
    std::vector<uint32_t> triangles;
    for (int32_t s = 0; s < sides; ++s) {
        const float angle = 6.2831853f * static_cast<float>(s) / static_cast<float>(sides);
        points.emplace_back(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
        // The modulo closes the ring: with 8 sides, s = 7 gives next = 1, the first rim point.
        const uint32_t next = 1 + static_cast<uint32_t>((s + 1) % sides);
        // The order tip, next, current runs counter-clockwise seen from outside, so the faces
        // point outwards. Swapping two of them would turn the cone inside out.
        triangles.insert(triangles.end(), {0u, next, 1u + static_cast<uint32_t>(s)});
    }
    return BuildMesh(name, points, triangles);
}

// A grid of 25 x 25 vertices spaced 10 m apart, which makes 24 x 24 squares of two triangles each.
Ptr<LMesh> Terrain()
{
    constexpr int32_t n = 25;
    std::vector<Vector3f> points;
    std::vector<uint32_t> triangles;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const float x = kSide * i / (n - 1);
            const float z = kSide * j / (n - 1);
            points.emplace_back(x, HeightAt(x, z), z);
        }
    // Both loops stop one short because each square also uses the vertices of the next row and the
    // next column.
    for (int32_t j = 0; j + 1 < n; ++j)
        for (int32_t i = 0; i + 1 < n; ++i) {
            const uint32_t a = static_cast<uint32_t>(j * n + i);
            // Going from a to the next row (+z) and then to the next column (+x) makes both
            // triangles face up.
            triangles.insert(triangles.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
        }
    return BuildMesh("slope", points, triangles);
}

// The first channel is the forest's density (none on the piste, clearings
// in waves), the second the crowd's (only along the piste's edges).
std::unique_ptr<Picture> PaintFeatures(int32_t channel)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kMapPixels * kMapPixels));
    for (int32_t j = 0; j < kMapPixels; ++j)
        for (int32_t i = 0; i < kMapPixels; ++i) {
            // Sampled at the pixel's centre: column 0 stands for x = 1.25 and column 95 for x =
            // 238.75. Rows run along z in the same way.
            const float x = (i + 0.5f) * kSide / kMapPixels;
            const float z = (j + 0.5f) * kSide / kMapPixels;
            // Distance beyond the nearer edge, negative on the piste itself: x = 150 gives 30 - 18
            // = 12.
            const float fromPiste = std::fabs(x - kPisteX) - kPisteHalf;
            float value = 0.0f;
            // Density rises with distance up to 30 m from the edge, and the wave scales it by 0.1
            // to 1. At 12 m the value therefore lies between about 10 and 102, and it cannot
            // exceed 255.
            if (channel == 0 && fromPiste > 4.0f)
                value = 255.0f * std::min(1.0f, fromPiste / 30.0f) * (0.55f + 0.45f * std::sin(z * 0.05f + x * 0.02f));
            // The band holds the pixel centres 0.75, 3.25 and 5.75 m from the edge, so three
            // columns on either side of the piste.
            if (channel == 1 && fromPiste > 0.0f && fromPiste < 6.0f)
                value = 200.0f;
            pixels[static_cast<size_t>(j * kMapPixels + i)] = static_cast<uint8_t>(std::max(0.0f, value));
        }
    return std::make_unique<MemoryPicture>(kMapPixels, kMapPixels, 1, pixels);
}

// A type of the given group read from its element, as a track's eco group
// is read.
EcoType* ReadType(const char* group, const char* xml, Node* models, MwcRandom& random)
{
    TiXmlDocument document;
    document.Parse(xml);
    std::unique_ptr<EcoType> type = CreateEcoType(group);
    // An unknown group or a text without a root element gives null, and the half-made type is
    // freed by its unique_ptr.
    if (type == nullptr || document.RootElement() == nullptr)
        return nullptr;
    type->ReadXml(document.RootElement(), models, random);
    // Ownership passes to the caller as a raw pointer. The XML document ends with this function.
    return type.release();
}

// Each model sits under a node whose name is the one used by the model attributes in main or by
// the name table of the pole map. Renaming a node here means changing those too.
Ptr<Node> ModelScene()
{
    Ptr<Node> models(new Node());
    auto add = [&](const char* name, const Ptr<LMesh>& mesh) {
        Ptr<Node> holder(new Node());
        holder->SetName(name);
        holder->AttachChild(mesh.Get());
        models->AttachChild(holder.Get());
    };
    add("fir", Cone("fir_cone", 8, 2.5f, 9.0f));
    add("larch", Cone("larch_cone", 6, 1.6f, 12.0f));
    std::vector<Vector3f> quad{Vector3f(-0.4f, 0.0f, 0.0f), Vector3f(0.4f, 0.0f, 0.0f), Vector3f(0.4f, 1.8f, 0.0f),
                               Vector3f(-0.4f, 1.8f, 0.0f)};
    // The card faces -z: a billboard turns its +z along the view, so the
    // front looks back at the camera.
    add("spectator", BuildMesh("spectator_card", quad, {0, 2, 1, 0, 3, 2}));
    // Piste poles: the coarse post first, the finer one for close views.
    Ptr<Node> pole(new Node());
    // The twelve-sided post is attached before the three-sided one. Both have the same radius and
    // height, so they differ only in roundness.
    pole->SetName("pole");
    pole->AttachChild(Cone("pole_fine", 12, 0.15f, 2.0f).Get());
    pole->AttachChild(Cone("pole_coarse", 3, 0.15f, 2.0f).Get());
    models->AttachChild(pole.Get());
    return models;
}

// Poles every 8 m along both edges of the piste; every other pair only from
// scenery level 2 on.
std::vector<uint8_t> PoleMap()
{
    // Layout of the bytes: the number of names, then the length and characters of the name, then
    // the EcoPlacement records up to the end. Everything is copied as it lies in memory, so byte
    // order and record layout are those of the machine that runs the demo.
    std::vector<uint8_t> bytes;
    auto put = [&](const void* data, size_t size) {
        const auto* raw = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), raw, raw + size);
    };
    const int32_t names = 1;
    const char name[] = "pole";
    // Counts the characters without the closing zero, which is not written.
    const int32_t length = 4;
    put(&names, 4);
    put(&length, 4);
    put(name, 4);
    int32_t index = 0;
    // z runs 4, 12, ... 236, which makes 30 rows and 60 poles.
    for (float z = 4.0f; z < kSide; z += 8.0f)
        for (const float x : {kPisteX - kPisteHalf, kPisteX + kPisteHalf}) {
            // Cleared first, so the fields not set below are written as zero.
            EcoPlacement record{};
            record.placeholder = 0;
            record.position[0] = x;
            record.position[1] = HeightAt(x, z);
            record.position[2] = z;
            record.rotation[1] = 0.1f * static_cast<float>(index);
            record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
            record.highestLevel = 1;
            // Dividing by 2 keeps both poles of a row together: indices 0 and 1 get level 1, 2 and
            // 3 get level 2, 4 and 5 level 1 again. The level 1 rows are thus 16 m apart.
            record.minimumScenery = index / 2 % 2 == 0 ? 1 : 2;
            put(&record, sizeof(record));
            ++index;
        }
    return bytes;
}

// along runs from 0 to 1 and maps to z = 5 to 235, which keeps the camera 5 m inside both ends of
// the slope, 8 m above the ground.
Ptr<PerspectiveCamera> FlightCamera(float along, float aspect)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(60.0f, aspect, 0.5f, 400.0f);
    const float z = 5.0f + along * (kSide - 10.0f);
    const Vector3f location(kPisteX, HeightAt(kPisteX, z) + 8.0f, z);
    // Looks down a little more steeply than the average fall of the slope, 0.35 against 0.3 per
    // metre.
    Vector3f direction(0.0f, -0.35f, 1.0f);
    direction.Normalize();
    // Looking along +z with y up, the right-hand side is -x. With +x here the cross product below
    // would point the up vector downwards.
    const Vector3f right(-1.0f, 0.0f, 0.0f);
    const Vector3f up = right.Cross(direction);
    camera->SetFrame(location, right, up, direction);
    camera->UpdateGS(0.0);
    return camera;
}

// Feeds the raw float bytes in list order, so a different order or a change in the last bit gives
// another digest. Rotation and scale are not covered.
void DigestInstances(Digest& digest, const EcoSystem& system)
{
    for (int32_t i = 0; i < system.GetInstanceCount(); ++i) {
        const Vector3f& p = system.GetInstance(i)->GetPosition();
        const float values[3] = {p.x, p.y, p.z};
        digest.Update(reinterpret_cast<const uint8_t*>(values), sizeof(values));
    }
}

// Moves only the camera and does not update the grids, so the cells drawn are those the caller's
// last update left hanging.
bool Screenshot(Node* root, float along, const char* path)
{
    Ro3Test::GlTestContext gl(640, 480);
    if (!gl.IsReady()) {
        std::fprintf(stderr, "eco_demo: no OpenGL context for the screenshot\n");
        return false;
    }
    Ptr<PerspectiveCamera> camera = FlightCamera(along, 640.0f / 480.0f);
    gl.renderer->SetBackgroundColor(ColorRGB(0.55f, 0.7f, 0.9f));
    gl.renderer->ClearBuffers();
    gl.renderer->BeginScene(camera.Get());
    gl.renderer->DrawScene(root);
    gl.renderer->EndScene();
    gl.renderer->DisplayBackBuffer();
    return Ro3Demo::SaveScreenshotAs(*gl.renderer, "eco_demo", path);
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 240;
    const char* expectPath = nullptr;
    const char* shotPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option without a value falls through to the usage message. The lower bound of 1 also
        // catches text that atoi reads as 0, and keeps the division by frames in the flight loop
        // valid.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc)
            expectPath = argv[++i];
        else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            shotPath = argv[++i];
        else {
            std::fprintf(stderr, "usage: eco_demo [--frames N] [--expect <digest file>] [--screenshot <file>]\n");
            return 2;
        }
    }
    RunPreMainInitializers();
    Slope slope;
    Ptr<Node> models = ModelScene();

    // The groups in the track's order: their index seeds them.
    EcoSystem forest("forest");
    forest.AddType(ReadType("simple",
                            "<type name='fir' likeliness='3' infectionrate='0.4' infectionradius='6'>"
                            "<incarnation name='fir_a' likeliness='1' model='fir' modelcount='3' scale_min='0.8'"
                            " scale_max='1.3'/></type>",
                            models.Get(), forest.GetRandom()));
    forest.AddType(ReadType("simple",
                            "<type name='larch' likeliness='1' infectionrate='0.2' infectionradius='4'>"
                            "<incarnation name='larch_a' likeliness='1' model='larch' modelcount='2'/></type>",
                            models.Get(), forest.GetRandom()));
    // Seeded after both types are read, so numbers drawn while reading cannot shift the sequence
    // that populating starts from.
    forest.GetRandom().Seed(0);
    EcoSystem crowd("crowd");
    crowd.AddType(ReadType("billboards",
                           "<type name='spectators' likeliness='1'>"
                           "<incarnation name='fan' likeliness='1' model='spectator' modelcount='4'/></type>",
                           models.Get(), crowd.GetRandom()));
    crowd.GetRandom().Seed(1);

    Ptr<LMesh> terrain = Terrain();
    terrain->UpdateGS(0.0);
    FeatureMap forestMap(PaintFeatures(0), *terrain);
    FeatureMap crowdMap(PaintFeatures(1), *terrain);
    forestMap.BuildDistribution();
    crowdMap.BuildDistribution();
    // The populated node is not attached to root; it is handed to a grid, and only the grid's own
    // node hangs in the drawn scene.
    Ptr<Node> trees = forest.Populate(500, forestMap, &slope, 1.0f, 2);
    Ptr<Node> fans = crowd.Populate(250, crowdMap, &slope, 1.0f, 2);
    trees->UpdateGS(0.0);
    fans->UpdateGS(0.0);

    Ptr<Node> root(new Node());
    root->SetGlobalState(new ZBufferState(true, true, GlobalState::CF_LEQUAL));
    terrain->SetGlobalState(new ColorState(ColorRGBA(0.95f, 0.95f, 1.0f, 1.0f), true));
    root->AttachChild(terrain.Get());
    // Gives each grid a coloured node of its own under root, so the cells of one grid can be
    // counted apart from the others.
    auto gridNode = [&](const ColorRGBA& color) {
        Ptr<Node> node(new Node());
        node->SetGlobalState(new ColorState(color, true));
        root->AttachChild(node.Get());
        return node;
    };
    Ptr<Node> forestNode = gridNode(ColorRGBA(0.1f, 0.45f, 0.15f, 1.0f));
    Ptr<Node> crowdNode = gridNode(ColorRGBA(0.8f, 0.2f, 0.2f, 1.0f));
    Ptr<Node> poleNode = gridNode(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    EcoGrid forestGrid(nullptr, trees.Get(), forestNode.Get(), forestMap.GetExtent(), forestMap.GetOrigin(), true,
                       false, 120.0f, false, 0.0f);
    EcoGrid crowdGrid(nullptr, fans.Get(), crowdNode.Get(), crowdMap.GetExtent(), crowdMap.GetOrigin(), true, true,
                      80.0f, false, 20.0f);
    // Kept in a variable declared before the grid because the grid gets a bare pointer to the
    // bytes. The distances below are passed by pointer too and likewise outlive it.
    const std::vector<uint8_t> poleMap = PoleMap();
    Array<float> poleDistances(0, 1);
    poleDistances.Append(400.0f);
    poleDistances.Append(60.0f);
    BinEcoGrid poleGrid(poleMap.data(), poleMap.size(), models.Get(), poleNode.Get(), 1, 150.0f, 30.0f,
                        &poleDistances);

    // The digest depends on the order of updates: forest positions, crowd positions, then one
    // record per grid and frame. A stored digest therefore fits only the frame count it was made
    // with.
    Digest digest(Digest::Md5Steps());
    digest.Init();
    DigestInstances(digest, forest);
    DigestInstances(digest, crowd);
    int64_t attached = 0;
    int32_t changes = 0;
    // Both ends are included, so along reaches exactly 1 and the default of 240 gives 241 passes.
    for (int32_t frame = 0; frame <= frames; ++frame) {
        const float along = static_cast<float>(frame) / static_cast<float>(frames);
        Ptr<PerspectiveCamera> camera = FlightCamera(along, 4.0f / 3.0f);
        int32_t cells = 0;
        // The casts give the list a single element type, since the pole grid is of a derived
        // class.
        for (EcoGrid* grid : {static_cast<EcoGrid*>(&forestGrid), &crowdGrid, static_cast<EcoGrid*>(&poleGrid)}) {
            const CellCoord before = grid->GetLastCameraCell();
            grid->Update(*camera);
            const int32_t hanging = grid->GetGridNode()->GetUsedQuantity();
            cells += hanging;
            // Adds all cells hanging after the change, not just the new ones: two changes with 9
            // cells hanging each add 18, even if some cells stayed.
            if (grid->GetLastCameraCell() != before) {
                attached += hanging;
                ++changes;
            }
            // Recorded on every frame, also without a cell change, so a change that comes one
            // frame later alters the digest.
            const int32_t record[3] = {grid->GetLastCameraCell().x, grid->GetLastCameraCell().z, hanging};
            digest.Update(reinterpret_cast<const uint8_t*>(record), sizeof(record));
        }
        // Runs after the grids, so cells hung in this frame are already part of the tree.
        root->UpdateGS(frame / 30.0);
        if (frame % 60 == 0)
            std::printf("frame %3d: z %6.1f, cells hanging %d (forest %d, crowd %d, poles %d)\n", frame,
                        camera->GetLocation().z, cells, forestNode->GetUsedQuantity(), crowdNode->GetUsedQuantity(),
                        poleNode->GetUsedQuantity());
    }
    root->UpdateRS();
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    for (uint8_t byte : sum) {
        // Two digits and the closing zero. The padding keeps a byte such as 10 as "0a", so the
        // text always has 32 characters.
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    std::printf("cells attached %lld in %d cell changes; grid cells: forest %d, crowd %d, poles %d\n",
                static_cast<long long>(attached), changes, forestGrid.GetCellCount(), crowdGrid.GetCellCount(),
                poleGrid.GetCellCount());
    std::printf("instances: forest %d, crowd %d\n", forest.GetInstanceCount(), crowd.GetInstanceCount());
    std::printf("digest %s\n", text.c_str());

    int result = 0;
    if (expectPath != nullptr) {
        const int checked = Ro3Demo::CheckExpectedDigest("eco_demo", expectPath, text);
        // Ends the run at once, without a screenshot. Any other nonzero answer only marks the run
        // as failed, so the picture can still be drawn.
        if (checked == 2)
            return 2;
        if (checked != 0)
            result = 1;
    }
    if (shotPath != nullptr && !Screenshot(root.Get(), 0.3f, shotPath))
        result = 1;
    // A flight that placed or attached nothing shows nothing.
    if (forest.GetInstanceCount() == 0 || crowd.GetInstanceCount() == 0 || attached == 0 || poleGrid.GetCellCount() == 0)
        result = 1;
    return result;
}
