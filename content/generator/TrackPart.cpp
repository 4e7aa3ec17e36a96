// The demo track "demo": a 600 m course on a 25-degree slope that swings left
// and right, with a flatter run-out behind the finish. Written here:
//   scene/demo/scene_ski       the scene package (the game's scene file of the
//                              track for the game "ski"): the scene root and,
//                              beside it, every curve
//   scene/demo/demo_ski        the same package as the track's own scene,
//                              which the track selection looks for
//   scene/demo/demo_physics    the terrain as a poly soup ("physTrack" on the
//                              course, "physOffroad" beside it)
//   scene/demo/demo_cam        the replay cameras
//   scene/sbox                 the sky box
//   scene/lensflare/lensflare  the lens-flare sprites below "lensflares"
//   textures/demo/...          terrain, flag and cloud pictures, the feature,
//                              shadow and fog maps
// and the track's entries of the application configuration (AddDemoTrackConfig).
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"

#include "core/math/SplineCurve.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "render/states/MaterialState.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "scene/cameras/ReplayCamera.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ContentGenerator {

namespace {

using Ro3::Ptr;
using Ro3::Vector3f;

constexpr float kPiF = 3.14159265358979f;
constexpr float kSlope = 25.0f * kPiF / 180.0f;
// Metres along the slope from the start to the finish.
constexpr float kCourseLength = 600.0f;
// Beyond the finish the ground flattens to 5 degrees for the run-out.
constexpr float kRunOut = 60.0f;
constexpr float kRunOutSlope = 5.0f * kPiF / 180.0f;
// Half the width of the prepared course.
constexpr float kCourseHalfWidth = 16.0f;
// The terrain: x from -kHalfWidth to kHalfWidth, z from kTop down to kBottom,
// one grid vertex every kCell metres.
constexpr float kHalfWidth = 100.0f;
constexpr float kTop = 20.0f;
constexpr float kCell = 5.0f;
constexpr int32_t kGateCount = 6;
// A gate's middle lies this far off the course's centre line, and its flags
// this far either side of its middle: the nearer flag stands 3.5 m across
// the slope from the line (a little less square to the swinging line).
constexpr float kGateOffset = 1.5f;
constexpr float kGateHalfWidth = 5.0f;
constexpr int32_t kCheckpointCount = 3;

const float kFinishZ = -kCourseLength * std::cos(kSlope);
const float kBottom = kFinishZ - kRunOut;

const char* const kTrack = "demo";

// The ground height at a depth z (z falls down the slope).
float SlopeHeight(float z)
{
    if (z >= kFinishZ)
        return z * std::tan(kSlope);
    return kFinishZ * std::tan(kSlope) + (z - kFinishZ) * std::tan(kRunOutSlope);
}

// The course's centre line: two and a half swings over the course.
float CourseCentreX(float z) { return 22.0f * std::sin(-z / kCourseLength * 5.0f * kPiF / std::cos(kSlope)); }

// Gentle waves off the course, none on it.
float Height(float x, float z)
{
    const float off = std::max(0.0f, std::fabs(x - CourseCentreX(z)) - kCourseHalfWidth - 6.0f);
    const float waves = 1.5f * std::sin(x * 0.11f) * std::cos(z * 0.07f);
    return SlopeHeight(z) + std::min(1.0f, off / 20.0f) * waves + off * 0.04f;
}

bool OnCourse(float x, float z) { return std::fabs(x - CourseCentreX(z)) <= kCourseHalfWidth; }

int32_t GridColumns() { return static_cast<int32_t>(2.0f * kHalfWidth / kCell) + 1; }
int32_t GridRows() { return static_cast<int32_t>(std::ceil((kTop - kBottom) / kCell)) + 1; }

Vector3f GridPoint(int32_t column, int32_t row)
{
    const float x = -kHalfWidth + kCell * static_cast<float>(column);
    const float z = kTop - kCell * static_cast<float>(row);
    return Vector3f(x, Height(x, z), z);
}

// The terrain grid, two triangles a cell, wound to face up.
MeshData TerrainData()
{
    MeshData data;
    const int32_t columns = GridColumns();
    const int32_t rows = GridRows();
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            data.positions.push_back(GridPoint(column, row));
            // The snow picture repeats every 20 m.
            data.uvs.emplace_back(static_cast<float>(column) * kCell / 20.0f, static_cast<float>(row) * kCell / 20.0f);
        }
    for (int32_t row = 0; row + 1 < rows; ++row)
        for (int32_t column = 0; column + 1 < columns; ++column) {
            const int32_t a = row * columns + column;
            const int32_t b = a + 1;
            const int32_t c = a + columns;
            const int32_t d = c + 1;
            data.indices.insert(data.indices.end(), {a, b, c, b, d, c});
        }
    return data;
}

// A curve through points, sampled every metre.
Ptr<Ro3::SegmentedCurvef> MakeCurve(const std::vector<Vector3f>& points, const char* name)
{
    Ptr<Ro3::SegmentedCurvef> curve(new Ro3::SegmentedCurvef());
    curve->SetName(name);
    curve->Build(Ro3::SplineCurvef(static_cast<int32_t>(points.size()), points.data(), 3, false, true), 1.0f);
    return curve;
}

// A point of the centre line a distance along the slope, 0.1 m above the snow.
Vector3f CoursePoint(float along)
{
    const float z = -along * std::cos(kSlope);
    const float x = CourseCentreX(z);
    return Vector3f(x, Height(x, z) + 0.1f, z);
}

Ptr<Ro3::SegmentedCurvef> TrackCurve()
{
    std::vector<Vector3f> points;
    for (float along = 0.0f; along <= kCourseLength + 0.01f; along += 10.0f)
        points.push_back(CoursePoint(along));
    return MakeCurve(points, "trackCurveShape");
}

// The finish line: across the course at the finish.
Ptr<Ro3::SegmentedCurvef> FinishCurve()
{
    const Vector3f centre = CoursePoint(kCourseLength);
    std::vector<Vector3f> points;
    for (int32_t i = 0; i < 5; ++i) {
        const float x = centre.x - kCourseHalfWidth + 2.0f * kCourseHalfWidth * static_cast<float>(i) / 4.0f;
        points.emplace_back(x, Height(x, centre.z) + 0.1f, centre.z);
    }
    return MakeCurve(points, "finish_curveShape1");
}

// The boards on both sides of the finish area, from 40 m before the finish
// into the run-out.
Ptr<Ro3::SegmentedCurvef> BoardCurve(float side, const char* name)
{
    std::vector<Vector3f> points;
    for (float along = kCourseLength - 40.0f; along <= kCourseLength + 40.0f; along += 10.0f) {
        const float z = -along * std::cos(kSlope);
        const float x = CourseCentreX(std::max(z, kFinishZ)) + side * (kCourseHalfWidth + 1.0f);
        points.emplace_back(x, Height(x, z), z);
    }
    return MakeCurve(points, name);
}

// The run-out's centre line from the finish to the bottom of the terrain:
// the second finish curve, the way a skier takes past the line.
Ptr<Ro3::SegmentedCurvef> RunOutCurve()
{
    std::vector<Vector3f> points;
    const float end = kCourseLength + (kRunOut - 5.0f) / std::cos(kRunOutSlope);
    for (float along = kCourseLength; along <= end + 0.01f; along += 10.0f) {
        const float z = std::max(-along * std::cos(kSlope), kBottom + 5.0f);
        const float x = CourseCentreX(kFinishZ);
        points.emplace_back(x, Height(x, z) + 0.1f, z);
    }
    return MakeCurve(points, "finish_curveShape2");
}

// A fence beside the course from one distance to another, off its edge by
// the gap on one side (-1 left, 1 right): the nets along the start area.
Ptr<Ro3::SegmentedCurvef> SideCurve(float side, float from, float to, float gap, const char* name)
{
    std::vector<Vector3f> points;
    for (float along = from; along <= to + 0.01f; along += 10.0f) {
        const float z = -along * std::cos(kSlope);
        const float x = CourseCentreX(z) + side * (kCourseHalfWidth + gap);
        points.emplace_back(x, Height(x, z), z);
    }
    return MakeCurve(points, name);
}

// Boards across the bottom of the run-out, where a skier past the finish stops.
Ptr<Ro3::SegmentedCurvef> CatchBoardCurve()
{
    const float z = kBottom + 4.0f;
    const float centre = CourseCentreX(kFinishZ);
    std::vector<Vector3f> points;
    for (int32_t i = 0; i < 5; ++i) {
        const float x = centre - 24.0f + 12.0f * static_cast<float>(i);
        points.emplace_back(x, Height(x, z), z);
    }
    return MakeCurve(points, "boards_curveShape3");
}

// The fly-over the online race shows before the skier pushes off: from above
// the course 50 m down, up along it to just over the start house.
Ptr<Ro3::SegmentedCurvef> StartCurve()
{
    std::vector<Vector3f> points;
    const float lifts[][3] = {{50.0f, 8.0f, 14.0f}, {32.0f, 6.0f, 10.0f}, {16.0f, 3.0f, 6.0f}, {4.0f, 0.0f, 3.0f}};
    for (const auto& lift : lifts)
        points.push_back(CoursePoint(lift[0]) + Vector3f(lift[1], lift[2], 0.0f));
    return MakeCurve(points, "start");
}

// Distance along the course of the gates: evenly between 80 m and 520 m.
float GateDistance(int32_t gate) { return 80.0f + 88.0f * static_cast<float>(gate); }

// One flag: a parent node at the flag's foot whose first child is a LOD node
// of two levels (pole and cloth near, the pole alone far), each level a node
// holding its mesh: a racer copies the near mesh, three first children below
// the flag node, when it knocks the flag into motion.
Ptr<Ro3::Node> Flag(const std::string& name, const Vector3f& foot, bool red)
{
    Ptr<Ro3::Node> parent(new Ro3::Node());
    parent->SetName(name.c_str());
    parent->GetLocal().SetTranslate(foot);
    Ptr<Ro3::DlodNode> lod(new Ro3::DlodNode(2));
    lod->SetName((name + "_lod").c_str());
    const std::string picture = red ? "textures/demo/flag_red.png" : "textures/demo/flag_blue.png";
    MeshData near;
    near.AddBox(Vector3f(0, 0.9f, 0), Vector3f(0.02f, 0.9f, 0.02f));
    near.AddBox(Vector3f(0.35f, 1.35f, 0), Vector3f(0.35f, 0.35f, 0.01f));
    MeshData far;
    far.AddBox(Vector3f(0, 0.9f, 0), Vector3f(0.02f, 0.9f, 0.02f));
    for (const auto& [data, level] : {std::pair<const MeshData*, std::string>(&near, "_near"),
                                      std::pair<const MeshData*, std::string>(&far, "_far")}) {
        Ptr<Ro3::Node> holder(new Ro3::Node());
        holder->SetName((name + level).c_str());
        holder->AttachChild(BuildMesh(*data, name + level + "Shape", picture).Get());
        lod->AttachChild(holder.Get());
    }
    lod->SetModelDistance(0, 0.0f, 80.0f);
    lod->SetModelDistance(1, 80.0f, 400.0f);
    parent->AttachChild(lod.Get());
    return parent;
}

Ptr<Ro3::Node> Flags()
{
    Ptr<Ro3::Node> flags(new Ro3::Node());
    flags->SetName("flags");
    int32_t number = 1;
    for (int32_t gate = 0; gate < kGateCount; ++gate) {
        const Vector3f centre = CoursePoint(GateDistance(gate));
        // Each gate's middle stands a little off the centre line, alternately
        // left and right, and its flags well beside the line: a fallen skier
        // is put back on the line, and a flag on it would be hit again.
        const float offset = gate % 2 == 0 ? -kGateOffset : kGateOffset;
        for (float side : {-kGateHalfWidth, kGateHalfWidth}) {
            const float x = centre.x + offset + side;
            flags->AttachChild(
                Flag("flag" + std::to_string(number++), Vector3f(x, Height(x, centre.z), centre.z), gate % 2 == 0).Get());
        }
    }
    return flags;
}

// The start and finish arches, drawn without writing depth over the course.
Ptr<Ro3::LMesh> Markers()
{
    MeshData data;
    for (float along : {0.0f, kCourseLength}) {
        const Vector3f centre = CoursePoint(along);
        for (float side : {-1.0f, 1.0f}) {
            const float x = centre.x + side * (kCourseHalfWidth - 1.0f);
            data.AddBox(Vector3f(x, Height(x, centre.z) + 2.5f, centre.z), Vector3f(0.3f, 2.5f, 0.3f));
        }
        data.AddBox(Vector3f(centre.x, centre.y + 5.0f, centre.z), Vector3f(kCourseHalfWidth, 0.5f, 0.3f));
    }
    return BuildMesh(data, "markersShape", "textures/demo/flag_red.png");
}

// The track's map for the HUD: the course from the start to the end of the
// run-out as a flat ribbon, hidden in the world (the HUD draws a copy of it).
Ptr<Ro3::Node> Radar()
{
    Ptr<Ro3::Node> radar(new Ro3::Node());
    radar->SetName("radar");
    MeshData data;
    const float end = kCourseLength + kRunOut / std::cos(kRunOutSlope);
    for (float along = 0.0f; along < end; along += 10.0f) {
        const Vector3f a = CoursePoint(along);
        const Vector3f b = CoursePoint(std::min(end, along + 10.0f));
        const float w = kCourseHalfWidth;
        // Flat at height 0: the HUD lays the map's lowest point at its own
        // depth, which must stay inside the GUI camera's few metres.
        data.AddQuad(Vector3f(a.x - w, 0.0f, a.z), Vector3f(a.x + w, 0.0f, a.z), Vector3f(b.x + w, 0.0f, b.z),
                     Vector3f(b.x - w, 0.0f, b.z));
    }
    Ptr<Ro3::LMesh> mesh = BuildMesh(data, "radarShape");
    Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = Ro3::ColorRGBA(0.85f, 0.92f, 1.0f, 1.0f);
    material->Diffuse = Ro3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    mesh->SetForceCull(true);
    radar->AttachChild(mesh.Get());
    return radar;
}

Ptr<Ro3::Node> Clouds()
{
    Ptr<Ro3::Node> clouds(new Ro3::Node());
    clouds->SetName("clouds");
    MeshData data;
    for (int32_t i = 0; i < 5; ++i) {
        const float x = -300.0f + 150.0f * static_cast<float>(i);
        const float z = -100.0f - 110.0f * static_cast<float>(i);
        const float y = 220.0f;
        data.AddQuad(Vector3f(x - 60, y, z + 30), Vector3f(x + 60, y, z + 30), Vector3f(x + 60, y, z - 30),
                     Vector3f(x - 60, y, z - 30));
    }
    clouds->AttachChild(BuildMesh(data, "cloudsShape", "textures/demo/clouds.png").Get());
    return clouds;
}

// The ad boards: a banner spanning the course 50 m below the start, 4 m
// above the snow, and a board beside the course at 250 m.
Ptr<Ro3::Node> AdBoards()
{
    Ptr<Ro3::Node> boards(new Ro3::Node());
    boards->SetName("adboards");
    const Vector3f arch = CoursePoint(50.0f);
    const float archLeft = arch.x - kCourseHalfWidth - 2.0f, archRight = arch.x + kCourseHalfWidth + 2.0f;
    const Vector3f side = CoursePoint(250.0f);
    const float sideLeft = side.x + kCourseHalfWidth + 1.0f, sideRight = sideLeft + 8.0f;
    AddDemoTrackAdBoards(boards.Get(),
                         {archLeft, Height(archLeft, arch.z), archRight, Height(archRight, arch.z), arch.z, 4.0f, 3.0f},
                         {sideLeft, Height(sideLeft, side.z), sideRight, Height(sideRight, side.z), side.z, 0.3f, 2.0f});
    return boards;
}

Ptr<Ro3::Node> Scene()
{
    Ptr<Ro3::Node> root(new Ro3::Node());
    root->SetName(kTrack);
    Ptr<Ro3::Node> world(new Ro3::Node());
    world->SetName("worldShape");
    // The terrain's picture is the track's diffuse texture, which the race hands to
    // the skier's ski-tracks effect.
    world->AttachChild(BuildMesh(TerrainData(), "posMap0Shape", "textures/demo/snow.jpg", "trackDiffuseTex").Get());
    root->AttachChild(world.Get());
    root->AttachChild(Flags().Get());
    root->AttachChild(Markers().Get());
    root->AttachChild(Clouds().Get());
    root->AttachChild(Radar().Get());
    root->AttachChild(AdBoards().Get());
    Ptr<Ro3::Node> skier(new Ro3::Node());
    skier->SetName("skier");
    root->AttachChild(skier.Get());
    root->UpdateGS(0.0, true);
    return root;
}

bool WriteScenePackage(const Context& context)
{
    Ptr<Ro3::Node> scene = Scene();
    // The skier walls off the nets and boards and follows the finish curves;
    // each list is numbered from 1 and ends at its first missing number.
    Ptr<Ro3::SegmentedCurvef> curves[] = {TrackCurve(),
                                          FinishCurve(),
                                          RunOutCurve(),
                                          BoardCurve(-1.0f, "boards_curveShape1"),
                                          BoardCurve(1.0f, "boards_curveShape2"),
                                          CatchBoardCurve(),
                                          SideCurve(-1.0f, 0.0f, 60.0f, 3.0f, "nets_curveShape1"),
                                          SideCurve(1.0f, 0.0f, 60.0f, 3.0f, "nets_hanging_curveShape1"),
                                          StartCurve()};
    std::vector<Ro3::Object*> roots{scene.Get()};
    for (const auto& curve : curves)
        roots.push_back(curve.Get());
    // The race loads the package as "scene_ski"; the track selection asks
    // for the track's own scene, "<track>_ski", before it offers the track.
    return SaveObjects(context, std::string("scene/") + kTrack + "/scene_ski.wmof", roots) &&
           SaveObjects(context, std::string("scene/") + kTrack + "/" + kTrack + "_ski.wmof", roots);
}

bool WritePhysics(const Context& context)
{
    Ptr<Ro3::PolySoup> soup(new Ro3::PolySoup());
    soup->SetName("demo_physics");
    const MeshData terrain = TerrainData();
    for (const Vector3f& point : terrain.positions)
        soup->GetVertices().Append(point);
    soup->GetMaterialNames().Append("physTrack");
    soup->GetMaterialNames().Append("physOffroad");
    for (size_t t = 0; t + 2 < terrain.indices.size(); t += 3) {
        Ro3::PolySoupTriangle triangle;
        triangle.vertex[0] = terrain.indices[t];
        triangle.vertex[1] = terrain.indices[t + 1];
        triangle.vertex[2] = terrain.indices[t + 2];
        soup->GetTriangles().Append(triangle);
        const Vector3f centre = (terrain.positions[static_cast<size_t>(triangle.vertex[0])] +
                                 terrain.positions[static_cast<size_t>(triangle.vertex[1])] +
                                 terrain.positions[static_cast<size_t>(triangle.vertex[2])]) /
                                3.0f;
        soup->GetTriangleMaterials().Append(OnCourse(centre.x, centre.z) ? 0 : 1);
    }
    return SaveObjects(context, std::string("scene/") + kTrack + "/" + kTrack + "_physics.wmof", {soup.Get()});
}

// TV cameras on stands beside the course, one at the outside of each swing,
// each the candidate while the racer is within about 60 m of the swing (the
// later camera wins where two meet, so the racer is handed on downhill).
// They aim at the racer, a fallen one too (whom the race shows through
// them), wherever it is in their region, and zoom with its distance so that
// it fills about a third of the picture's height: the view at the racer is
// 200 / zoom metres high.
constexpr float kTvZoomPercent = 40.0f;
constexpr float kTvStandOffset = 26.0f;
constexpr float kTvStandHeight = 5.0f;

bool WriteCameras(const Context& context)
{
    std::vector<Ptr<Ro3::ReplayCamera>> cameras;
    for (int32_t i = 0; i < 5; ++i) {
        const float along = 60.0f + 120.0f * static_cast<float>(i);
        const Vector3f target = CoursePoint(along);
        const float side = target.x >= 0.0f ? 1.0f : -1.0f;
        const float eyeX = target.x + side * kTvStandOffset;
        const Vector3f eye(eyeX, Height(eyeX, target.z) + kTvStandHeight, target.z);
        Vector3f back = eye - target; // the camera looks along minus its third column
        back.Normalize();
        Vector3f right = Vector3f(0, 1, 0).Cross(back);
        right.Normalize();
        const Vector3f up = back.Cross(right);
        Ptr<Ro3::ReplayCamera> camera(new Ro3::ReplayCamera());
        camera->SetName(("replaycam" + std::to_string(i + 1)).c_str());
        const Vector3f columns[4] = {right, up, back, eye};
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 4; ++column)
                camera->placement.m[row * 4 + column] = columns[column][row];
        camera->region.center = target;
        camera->region.extent[0] = 60.0f;
        camera->region.extent[1] = 60.0f;
        camera->region.extent[2] = 60.0f;
        // A new stand starts close to the zoom it will want and follows the
        // racer's distance from there.
        camera->startFov = 8.0f;
        camera->targetFov = 8.0f;
        camera->zoomPercent = kTvZoomPercent;
        camera->fovRate = 10.0f;
        camera->priority = i + 1;
        camera->lookMode = Ro3::ReplayCamera::LOOK_AT_TARGET;
        cameras.push_back(camera);
    }
    std::vector<Ro3::Object*> roots;
    for (const auto& camera : cameras)
        roots.push_back(camera.Get());
    return SaveObjects(context, std::string("scene/") + kTrack + "/" + kTrack + "_cam.wmof", roots);
}

// The sky: a large box seen from inside, textured with the sky picture.
bool WriteSkyBox(const Context& context)
{
    MeshData data;
    const float s = 1000.0f;
    // The faces of a box wound to face its inside.
    const Vector3f c[8] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                           {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
    data.AddQuad(c[0], c[1], c[2], c[3]);
    data.AddQuad(c[5], c[4], c[7], c[6]);
    data.AddQuad(c[4], c[0], c[3], c[7]);
    data.AddQuad(c[1], c[5], c[6], c[2]);
    data.AddQuad(c[3], c[2], c[6], c[7]);
    Ptr<Ro3::Node> sky(new Ro3::Node());
    sky->SetName("sbox");
    sky->AttachChild(BuildMesh(data, "sboxShape", "textures/sky/sky.jpg").Get());
    return SaveObjects(context, "scene/sbox.wmof", {sky.Get()});
}

// The flare sprites: one node per flare below "lensflares", each with a
// textured quad.
bool WriteLensFlare(const Context& context)
{
    Ptr<Ro3::Node> root(new Ro3::Node());
    root->SetName("lensflare");
    Ptr<Ro3::Node> holder(new Ro3::Node());
    holder->SetName("lensflares");
    root->AttachChild(holder.Get());
    for (int32_t i = 0; i < 4; ++i) {
        Ptr<Ro3::Node> flare(new Ro3::Node());
        flare->SetName(("flare" + std::to_string(i)).c_str());
        MeshData quad;
        quad.AddQuad(Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                     Vector3f(-0.5f, 0.5f, 0));
        flare->AttachChild(BuildMesh(quad, "flare" + std::to_string(i) + "Shape",
                                     "textures/lensflare/flare" + std::to_string(i % 2) + ".png")
                               .Get());
        holder->AttachChild(flare.Get());
    }
    return SaveObjects(context, "scene/lensflare/lensflare.wmof", {root.Get()});
}

// The terrain's world position of a map pixel: x across the terrain's width,
// y from its top (row 0) to its bottom.
Vector3f MapPoint(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const float px = -kHalfWidth + 2.0f * kHalfWidth * (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
    const float pz = kTop - (kTop - kBottom) * (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    return Vector3f(px, 0.0f, pz);
}

bool WritePictures(const Context& context)
{
    const std::string folder = std::string("textures/") + kTrack + "/";
    bool written = true;
    // Snow: bright with a faint grain.
    written &= SavePicture(context, folder + "snow.jpg", 128, 128, 3, Paint(128, 128, 3, [](int32_t x, int32_t y, uint8_t* p) {
                               const int32_t grain = ((x * 73 + y * 151) % 17) - 8;
                               p[0] = static_cast<uint8_t>(236 + grain);
                               p[1] = static_cast<uint8_t>(240 + grain);
                               p[2] = static_cast<uint8_t>(250 + grain / 2);
                           }));
    for (bool red : {true, false})
        written &= SavePicture(context, folder + (red ? "flag_red.png" : "flag_blue.png"), 32, 32, 4,
                               Paint(32, 32, 4, [red](int32_t, int32_t y, uint8_t* p) {
                                   const bool stripe = (y / 8) % 2 == 0;
                                   p[0] = red ? 220 : (stripe ? 30 : 240);
                                   p[1] = stripe ? 30 : 240;
                                   p[2] = red ? (stripe ? 30 : 240) : 220;
                                   p[3] = 255;
                               }));
    written &= SavePicture(context, folder + "clouds.png", 64, 64, 4, Paint(64, 64, 4, [](int32_t x, int32_t y, uint8_t* p) {
                               const float dx = (static_cast<float>(x) - 31.5f) / 32.0f;
                               const float dy = (static_cast<float>(y) - 31.5f) / 32.0f;
                               const float fall = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
                               p[0] = p[1] = p[2] = 250;
                               p[3] = static_cast<uint8_t>(200.0f * fall);
                           }));
    // The feature map: channel 0 marks the course (255 on it, 0 beside it),
    // channel 1 is the snow surface (prepared piste 200, loose snow 60),
    // channel 2 where the free camera may fly (everywhere over the map).
    const int32_t mapW = 128;
    const int32_t mapH = 256;
    written &= SavePicture(context, folder + "featuremap.png", mapW, mapH, 3,
                           Paint(mapW, mapH, 3, [&](int32_t x, int32_t y, uint8_t* p) {
                               const Vector3f point = MapPoint(x, y, mapW, mapH);
                               const bool course = OnCourse(point.x, point.z);
                               p[0] = course ? 255 : 0;
                               p[1] = course ? 200 : 60;
                               p[2] = 255;
                           }));
    // The shadow map: light everywhere, darker along the forest edges.
    written &= SavePicture(context, folder + "worldShadowSmall.png", 64, 128, 3,
                           Paint(64, 128, 3, [&](int32_t x, int32_t y, uint8_t* p) {
                               const Vector3f point = MapPoint(x, y, 64, 128);
                               const float off = std::fabs(point.x - CourseCentreX(point.z)) - kCourseHalfWidth;
                               const uint8_t light = off > 30.0f ? 170 : 255;
                               p[0] = p[1] = p[2] = light;
                           }));
    // The fog map of snowy weather: denser towards the valley.
    written &= SavePicture(context, folder + "fogmap.png", 64, 128, 3, Paint(64, 128, 3, [](int32_t, int32_t y, uint8_t* p) {
                               p[0] = p[1] = p[2] = static_cast<uint8_t>(60 + y);
                           }));
    written &= SavePicture(context, "textures/sky/sky.jpg", 128, 128, 3, Paint(128, 128, 3, [](int32_t, int32_t y, uint8_t* p) {
                               p[0] = static_cast<uint8_t>(90 + y / 2);
                               p[1] = static_cast<uint8_t>(140 + y / 2);
                               p[2] = 230;
                           }));
    for (int32_t i = 0; i < 2; ++i)
        written &= SavePicture(context, "textures/lensflare/flare" + std::to_string(i) + ".png", 32, 32, 4,
                               Paint(32, 32, 4, [i](int32_t x, int32_t y, uint8_t* p) {
                                   const float dx = (static_cast<float>(x) - 15.5f) / 16.0f;
                                   const float dy = (static_cast<float>(y) - 15.5f) / 16.0f;
                                   const float r = std::sqrt(dx * dx + dy * dy);
                                   const float ring = i == 0 ? std::max(0.0f, 1.0f - r) : std::max(0.0f, 1.0f - std::fabs(r - 0.7f) * 5.0f);
                                   p[0] = 255;
                                   p[1] = static_cast<uint8_t>(230 - 60 * i);
                                   p[2] = static_cast<uint8_t>(180 + 40 * i);
                                   p[3] = static_cast<uint8_t>(255.0f * ring);
                               }));
    return written;
}

bool WriteTrack(const Context& context)
{
    const Vector3f low = GridPoint(0, GridRows() - 1);
    const Vector3f high = GridPoint(GridColumns() - 1, 0);
    const DemoEcoGround ground{low.x, high.x, low.z, high.z,
                               [](float x, float z) { return std::fabs(x - CourseCentreX(z)) - kCourseHalfWidth; }};
    return WriteScenePackage(context) && WritePhysics(context) && WriteCameras(context) && WriteSkyBox(context) &&
           WriteLensFlare(context) && WritePictures(context) && WriteDemoEco(context, ground);
}

TiXmlElement* AddTrackElement(TiXmlNode* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

[[maybe_unused]] const bool gTrack = RegisterPart("scene/demo", 40, &WriteTrack);

} // namespace

void AddDemoTrackConfig(TiXmlElement* tracks)
{
    TiXmlElement* track = AddTrackElement(tracks, "track");
    track->SetAttribute("id", 1);
    track->SetAttribute("name", kTrack);
    track->SetAttribute("dir", kTrack);
    track->SetAttribute("tracktype", "training");
    track->SetAttribute("trackareaqualify", "featuremap.png");
    track->SetAttribute("trackareatournament", "featuremap.png");
    track->SetAttribute("startposition", 2);
    track->SetAttribute("benchmarkposition", 2);
    track->SetAttribute("flagculldistance", 300);

    // The start house seen from 6 m down the course, 10 degrees down. The
    // camera looks at the point the height names above the start: 1 m, the
    // middle of the skier, so that it shows the whole skier, head to ski tips.
    TiXmlElement* startHouse = AddTrackElement(track, "starthousecam");
    startHouse->SetAttribute("rotate", 10);
    startHouse->SetAttribute("height", 1);
    startHouse->SetAttribute("back", 6);

    TiXmlElement* checkpoints = AddTrackElement(track, "checkpoints");
    for (int32_t i = 1; i <= kCheckpointCount; ++i) {
        TiXmlElement* checkpoint = AddTrackElement(checkpoints, "checkpoint");
        checkpoint->SetAttribute("id", i);
        checkpoint->SetAttribute("position", static_cast<int>(kCourseLength) * i / (kCheckpointCount + 1));
    }
    // The race's last checkpoint is its finish line: the finish arch at the
    // end of the course. Without it a run would end at the third checkpoint
    // with the last gates still ahead (a qualifying run disqualified).
    TiXmlElement* finish = AddTrackElement(checkpoints, "checkpoint");
    finish->SetAttribute("id", kCheckpointCount + 1);
    finish->SetAttribute("position", static_cast<int>(kCourseLength));
    TiXmlElement* areas = AddTrackElement(track, "trackareas");
    for (const char* weather : {"default", "ice", "sun", "snow"}) {
        TiXmlElement* area = AddTrackElement(areas, "trackarea");
        area->SetAttribute("weather", weather);
        // The track area names the feature map the race reads the course from.
        area->SetAttribute("qualify", "featuremap.png");
        area->SetAttribute("tournament", "featuremap.png");
    }
    // The snow picture is also kept under a second name that the detail
    // texturing reads.
    TiXmlElement* texture = AddTrackElement(AddTrackElement(track, "texturecopy"), "texture");
    texture->SetAttribute("src", "snow.jpg");
    texture->SetAttribute("dst", "snow_detail.jpg");

    TiXmlElement* meshes = AddTrackElement(track, "meshes");
    AddTrackElement(meshes, "fallbackMat")->SetAttribute("name", "posMap0Shape");
    AddTrackElement(meshes, "sceneLight")->SetAttribute("name", "worldShape");

    TiXmlElement* flares = AddTrackElement(track, "lensflares");
    flares->SetAttribute("stretch", "0.5");
    const char* const positions[] = {"1.0", "0.5", "-0.3", "-0.8"};
    const char* const sizes[] = {"0.4", "0.1", "0.15", "0.25"};
    for (int32_t i = 0; i < 4; ++i) {
        TiXmlElement* flare = AddTrackElement(flares, "flare");
        flare->SetAttribute("name", ("flare" + std::to_string(i)).c_str());
        flare->SetAttribute("position", positions[i]);
        flare->SetAttribute("size", sizes[i]);
    }

    TiXmlElement* presets = AddTrackElement(track, "skipreset");
    for (const char* weather : {"default", "ice", "sun", "snow"}) {
        TiXmlElement* preset = AddTrackElement(presets, weather);
        preset->SetAttribute("carve", 50);
        preset->SetAttribute("grip", 50);
        preset->SetAttribute("speed", 50);
    }
    // The skier's shadow on the snow in each weather look: bluish grey, half
    // transparent, lighter under a snowy sky.
    TiXmlElement* shadow = AddTrackElement(track, "skiershadow");
    const struct {
        const char* look;
        int r, g, b;
    } shadows[] = {{"snowy", 120, 128, 145}, {"sunny", 80, 90, 115}, {"icy", 90, 100, 125}};
    for (const auto& entry : shadows) {
        TiXmlElement* colour = AddTrackElement(shadow, entry.look);
        colour->SetAttribute("r", entry.r);
        colour->SetAttribute("g", entry.g);
        colour->SetAttribute("b", entry.b);
        colour->SetAttribute("a", 128);
    }
    TiXmlElement* fog = AddTrackElement(track, "fog");
    const struct {
        const char* look;
        int r, g, b;
    } fogs[] = {{"snowy", 205, 210, 220}, {"sunny", 190, 205, 230}, {"icy", 200, 215, 235}};
    for (const auto& entry : fogs) {
        TiXmlElement* colour = AddTrackElement(fog, entry.look);
        colour->SetAttribute("r", entry.r);
        colour->SetAttribute("g", entry.g);
        colour->SetAttribute("b", entry.b);
        colour->SetAttribute("a", 255);
    }
}

} // namespace ContentGenerator
