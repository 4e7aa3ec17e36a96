/*
 * Loads a track resource from real files in a temporary folder and checks what it built, logged
 * and reported to its host. ConfigText makes the configuration, the Write functions make the
 * object files and pictures, and Track joins them with a resource manager and a TrackHost that
 * stands in for the program. A test usually builds a Track, overwrites whichever files or host
 * settings it is about, starts a LogCapture and then calls Load, so changes must come before Load.
 * The texture copy and texture coordinate tests at the end call the track resource directly,
 * without the manager's two passes. The names in the configuration, the scene and the physics file
 * refer to each other, so renaming one means renaming its partners.
 */
#include "race/resources/TrackResource.h"

#include "app/console/PropertyContainer.h"
#include "app/resources/ResourceTestSupport.h"
#include "app/images/ImageTestFiles.h"
#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/math/SplineCurve.h"
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "profile/config/GameAppConfig.h"
#include "platform/shaders/FakeShaderRuntime.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierFixture.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResourceHost.h"
#include "race/resources/UvReplacementTestSupport.h"
#include "render/LockableEffect.h"
#include "render/images/FileImageDefinition.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/states/GlobalState.h"
#include "render/states/MaterialState.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TrackResourceTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Must equal the id in ConfigText::Text, which is how the resource finds its track element; the
// eco system log line also prints this 7.
const int32_t kTrackId = 7;

// The track configuration every test starts from; the pieces can be swapped.
struct ConfigText {
    // The first fallback name is the terrain mesh that WriteScene makes, the second matches
    // nothing in the scene, so one load shows both the applied material and the "not found" line.
    std::string meshes = "<meshes><sceneLight name='lamp1'/><sceneLight name='lamp2'/>"
                         "<fallbackMat name='posMap0Shape'/><fallbackMat name='nothere'/></meshes>";
    std::string copies;
    std::string lensFlares = "<lensflares stretch='1.5'><flare name='f1' position='0.25' size='2'/></lensflares>";
    // The entry "rocks" has no modelfile on purpose and must be dropped with a log line, which
    // leaves one usable entry out of two. The other names a .mdl file while the tests write
    // trees.wmof, so the loader has to swap the extension.
    std::string eco = "<ecosystems><eco track='demo'><system id='trees' type='t' modelfile='scene/eco/trees.mdl'/>"
                      "<system id='rocks' type='r'/></eco></ecosystems>";
    std::string uv;

    // Meshes, copies and lens flares go inside the track element, eco systems and replacements
    // beside the track list. A piece left as an empty string simply drops its element from the
    // document.
    std::string Text() const
    {
        return "<config><editions><edition id='gold'/></editions><tracks><track id='7' name='demo'>" + meshes +
               copies + lensFlares + "</track></tracks>" + eco + uv + "</config>";
    }
};

// The program as the track resource sees it, installed for the test's life.
class TrackHost : public TrackResourceHost {
public:
    // The host installs itself as its last step, when the configuration and its context can
    // already be asked for. There is one installed host at a time.
    TrackHost(FileIO* files, const std::string& configText) : mFiles(files)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(configText.c_str());
        config = std::make_unique<GameAppConfig>(document);
        // Has to agree with GetEdition below and with the edition id in the configuration text, or
        // entries chosen by edition would not match.
        mContext.SetString("edition", "gold");
        config->SetAppContext(&mContext);
        Install(this);
    }
    // Leaves no host installed instead of restoring an earlier one, so the lives of two hosts must
    // not overlap. Track resources declared after the host in a test are destroyed before it and
    // still find it installed.
    ~TrackHost() override { Install(nullptr); }

    GameAppConfig* GetConfig() override { return config.get(); }
    String GetEdition() override { return "gold"; }
    int32_t GetScenery() override { return scenery; }
    FileIO* GetFileAccess() override { return mFiles; }
    // Gives the name without an extension: for "demo" it is scene/demo/scene, and WriteScene puts
    // the file at scene/demo/scene.wmof.
    String GetSceneFileName(const String& trackName) override { return "scene/" + trackName + "/scene"; }
    Renderer* GetRenderer() override { return nullptr; }
    bool AreEffectsEnabled() override { return effects; }
    float GetScreenRatio() override { return 1.6f; }
    // This and the next three calls just record what the resource asked for. The pointers are
    // borrowed, so compare them while the track that owns the objects is still alive.
    void BindToRenderer(Spatial* spatial) override { bound.push_back(spatial); }
    void AddAdScene(Node* scene) override { adScenes.push_back(scene); }
    void RemoveAdScene(Node* scene) override { removedAdScenes.push_back(scene); }
    void ReleaseCachedFiles() override { ++releases; }

    std::unique_ptr<GameAppConfig> config;
    // Full scenery. At 1 the clouds go, at 0 the lens flare and the eco systems go too; a test
    // sets it before Load.
    int32_t scenery = 2;
    bool effects = true;
    std::vector<Spatial*> bound;
    std::vector<Node*> adScenes;
    std::vector<Node*> removedAdScenes;
    int releases = 0;

private:
    // Borrowed, so the file access has to be declared before the host and outlive it.
    FileIO* mFiles;
    PropertyContainer mContext;
};

// Saves the objects as one object file, replacing a file already at that path, which lets a test
// override what Track wrote. A failed assertion leaves this function but not the test, so the test
// then carries on without the new file.
void WriteObjects(const TempFolder& folder, const std::string& path, const std::vector<Object*>& topLevel)
{
    const std::vector<uint8_t> bytes = SaveObjects(topLevel);
    ASSERT_FALSE(bytes.empty()) << path;
    folder.Write(path, bytes);
}

// The line falls 5 for each 10 forward, 30 forward in all, so it is about 33.5 long and a step of
// 1 gives it a good number of samples. Because the function returns a value, it can use EXPECT but
// not ASSERT, which needs a void function.
Ptr<SegmentedCurvef> Curve(const char* name)
{
    // A straight line down the slope, sampled every metre.
    const Vector3f points[] = {{0, 0, 0}, {0, -5, 10}, {0, -10, 20}, {0, -15, 30}};
    Ptr<SegmentedCurvef> curve(new SegmentedCurvef());
    EXPECT_TRUE(curve->Build(SplineCurvef(4, points, 3, false, true), 1.0f));
    curve->SetName(name);
    return curve;
}

// Callers often pass the result straight to AttachChild. The temporary pointer ends with that
// statement, so from then on the parent's own reference keeps the node alive.
Ptr<Node> NamedNode(const char* name)
{
    Ptr<Node> node(new Node());
    node->SetName(name);
    return node;
}

// The scene package: the terrain mesh "posMap0Shape" and the node "clouds"
// below the root, and two curves beside it. A texture name gives the terrain
// a snow picture of that name.
void WriteScene(const TempFolder& folder, const char* terrainTextureName = nullptr)
{
    Ptr<Node> root = NamedNode("demoScene");
    MeshBuilder builder;
    // The sizes are half extents: the box reaches from -10 to 10 in x and z, which is what the on
    // and off terrain points rely on.
    Ptr<LMesh> terrain = builder.Box(10.0f, 1.0f, 10.0f);
    // The terrain maps, the fallback material and the ski tracks' snow picture are all tested
    // through this one name.
    terrain->SetName("posMap0Shape");
    if (terrainTextureName != nullptr) {
        Ptr<LTexture> snow(new LTexture(new FileImageDefinition("textures/demo/snow.png", "")));
        snow->SetName(terrainTextureName);
        Ptr<LockableEffect> effect(new LockableEffect(nullptr, nullptr));
        // Becomes texture 0 of the terrain's first effect, the place where the ski tracks tests
        // look for it again.
        effect->AppendTexture(snow.Get());
        terrain->AttachEffect(effect.Get());
    }
    root->AttachChild(terrain.Get());
    Ptr<Node> sky = NamedNode("sky");
    // The clouds hang below "sky" and not below the root, so a test can see that removing them
    // leaves their parent in place.
    sky->AttachChild(NamedNode("clouds").Get());
    root->AttachChild(sky.Get());
    Ptr<SegmentedCurvef> course = Curve("trackCurveShape");
    Ptr<SegmentedCurvef> finish = Curve("finishCurveShape");
    // The finish curve is saved before the course on purpose: the track curve then has to be found
    // by its name, as taking the first spline would give the wrong one.
    WriteObjects(folder, "scene/demo/scene.wmof", {root.Get(), finish.Get(), course.Get()});
}

// Two triangles of "physTrack" and one of "physOffroad" over a square.
void WritePhysics(const TempFolder& folder, const std::vector<const char*>& materials)
{
    // The first two triangles fill the square from 0 to 10, the third lies beside it, between x 10
    // and 20. All three are wound so that their normal points up: for corners 0, 2, 1 the edges
    // (10,0,10) and (10,0,0) have the cross product (0,100,0).
    Ptr<PolySoup> soup(new PolySoup());
    const Vector3f corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {20, 0, 0}};
    for (const Vector3f& corner : corners)
        soup->GetVertices().Append(corner);
    const PolySoupTriangle triangles[] = {{{0, 2, 1}}, {{0, 3, 2}}, {{1, 2, 4}}};
    // One entry for each triangle, in the same order, holding an index into the material names.
    // With the names "physOffroad", "physTrack" the value 1 means track and 0 means offroad; a
    // test that passes other names changes what these triangles are.
    const int32_t triangleMaterials[] = {1, 1, 0};
    for (const PolySoupTriangle& triangle : triangles)
        soup->GetTriangles().Append(triangle);
    for (int32_t material : triangleMaterials)
        soup->GetTriangleMaterials().Append(material);
    for (const char* name : materials)
        soup->GetMaterialNames().Append(String(name));
    WriteObjects(folder, "scene/demo/demo_physics.wmof", {soup.Get()});
}

// A plain node sits between the two cameras. The resource must skip it and keep the file's order,
// so the camera of priority 5 ends up at index 1 and not 2.
void WriteCameras(const TempFolder& folder)
{
    Ptr<ReplayCamera> first(new ReplayCamera());
    first->priority = 3;
    Ptr<ReplayCamera> second(new ReplayCamera());
    second->priority = 5;
    Ptr<Node> other = NamedNode("notACamera");
    WriteObjects(folder, "scene/demo/demo_cam.wmof", {first.Get(), other.Get(), second.Get()});
}

// Two bare named nodes are enough here, since the spread and aspect ratio that the tests check
// come from the configuration and from the host.
void WriteLensFlareScene(const TempFolder& folder)
{
    Ptr<Node> root = NamedNode("lensflare");
    root->AttachChild(NamedNode("lensflares").Get());
    WriteObjects(folder, "scene/lensflare/lensflare.wmof", {root.Get()});
}

void WritePictures(const TempFolder& folder, bool withFog)
{
    const std::string base = folder.Path() + "textures/demo/";
    // Puts a first file into textures/demo so that the folder exists before the pictures are
    // written there by their full path.
    folder.Write("textures/demo/.keep", std::string());
    // Each picture has a single colour, so a lookup gives the same value wherever it lands on the
    // terrain. Red 200 and green 10 differ to show which channel was read: channel 0 must give
    // 200, channel 1 must give 10.
    ASSERT_TRUE(WritePicture(base + "feature.png", 4, 4, 3, SolidPixels(4, 4, {200, 10, 0})));
    ASSERT_TRUE(WritePicture(base + "worldShadowSmall.png", 4, 4, 3, SolidPixels(4, 4, {90, 90, 90})));
    if (withFog) {
        ASSERT_TRUE(WritePicture(base + "fogmap.png", 4, 4, 3, SolidPixels(4, 4, {30, 30, 30})));
    }
}

// A track folder with every file, a resource host over it and a track host.
// The folder lies in one of the test's own, so that whatever a faulty copy
// writes beside it ("../name") goes with the test.
struct Track {
    // Nothing is loaded yet when the files are written, since that waits for Load. The host is
    // already installed, so a test may also construct a TrackResource itself.
    explicit Track(const ConfigText& text = ConfigText(), bool withFog = true)
        : folder(outer.Path()), resources(folder.Path()), host(resources.fileAccess.Get(), text.Text())
    {
        WriteScene(folder);
        // The order matters: offroad must be name 0 and track name 1 to fit the triangle materials
        // in WritePhysics.
        WritePhysics(folder, {"physOffroad", "physTrack"});
        WriteCameras(folder);
        WriteLensFlareScene(folder);
        WritePictures(folder, withFog);
    }
    // A resource for the weather, prepared and initialised as the loading mode does.
    Ptr<TrackResource> Load(int32_t weather)
    {
        // No call here hands the resource to the manager, yet the manager prepares it and later
        // returns it by type: constructing it is what registers it.
        Ptr<TrackResource> track(new TrackResource(kTrackId, "scene/demo/", "demo", "", "feature.png",
                                                   ColorRGBA(0.95f, 0.5f, 0.5f, 1.0f), weather));
        // Preparing comes first and must leave everything loaded before the second pass
        // initialises it. A file missing from the folder, such as the fog picture, is not meant to
        // make the load fail.
        resources.manager.PrepareAll();
        EXPECT_TRUE(resources.manager.AllLoaded());
        resources.manager.InitializeAll();
        return track;
    }

    // The order of these members is needed. The inner folder is made inside the outer one, the
    // resource host reads from the inner one and the track host borrows the resource host's file
    // access; destruction runs the other way, uninstalling the track host first.
    TempFolder outer;
    TempFolder folder;
    TestResourceHost resources;
    TrackHost host;
};

// Inside and outside the terrain box of the scene (10 either side of the origin).
const Vector3f kOnTerrain(1.0f, 0.0f, -2.0f);
// x is 30, well past the box's edge at 10, so a map lookup here has to answer -1 instead of the
// nearest pixel.
const Vector3f kOffTerrain(30.0f, 0.0f, 0.0f);

// A null root counts as not attached. A check that a node is gone should therefore go with one
// that the scene did load, as the snow test does with "sky".
bool IsAttached(Node* root, const char* name)
{
    return root != nullptr && root->GetObjectByName(name) != nullptr;
}

TEST(TrackResource, BuildsTheTrackFromItsFiles)
{
    Track files;
    LogCapture log;
    Ptr<TrackResource> track = files.Load(3);
    ASSERT_NE(track->GetSceneRoot(), nullptr);
    EXPECT_EQ(std::string(track->GetSceneRoot()->GetName().GetText()), "demoScene");
    ASSERT_NE(track->GetTrackCurve(), nullptr);
    EXPECT_EQ(std::string(track->GetTrackCurve()->GetName().GetText()), "trackCurveShape");
    EXPECT_EQ(track->GetSplines().GetQuantity(), 2);
    // The splines keep the order of the scene file, where the finish curve was saved first.
    EXPECT_EQ(track->GetSpline("finishCurveShape"), track->GetSplines()[0].Get());
    // Asking for a missing spline returns null and writes the log line checked next, so this call
    // has to come before that check.
    EXPECT_EQ(track->GetSpline("startCurveShape"), nullptr);
    EXPECT_TRUE(log.Contains("spline startCurveShape not found"));
    ASSERT_EQ(track->GetReplayCameras().GetQuantity(), 2);
    EXPECT_EQ(track->GetReplayCameras()[1]->priority, 5);
    EXPECT_TRUE(log.Contains("Initializing camera"));
    ASSERT_NE(track->GetPhysicsSoup(), nullptr);
    // The track tree holds the track's two triangles, the other tree those and the offroad one.
    EXPECT_EQ(track->GetTrackTerrain()->GetTriangleCount(), 2);
    EXPECT_EQ(track->GetTrackAndOffroadTerrain()->GetTriangleCount(), 3);
    // The list holds one material, "physStreet", although the physics file has no such name: its
    // names serve to sort the triangles into the two trees.
    ASSERT_EQ(track->GetMaterials().GetQuantity(), 1);
    EXPECT_EQ(std::string(track->GetMaterials()[0]->GetMaterialName().GetText()), "physStreet");
    EXPECT_EQ(track->GetMaterials()[0]->GetSurfaceClass(), 2);
    // Terrain maps over the terrain node; the fog map only in snow.
    ASSERT_NE(track->GetMapNode(), nullptr);
    ASSERT_NE(track->GetFeatureMap(), nullptr);
    EXPECT_EQ(track->GetFeatureMap()->GetFeature(kOnTerrain, false, 0), 200);
    EXPECT_EQ(track->GetFeatureMap()->GetFeature(kOnTerrain, true, 1), 10);
    EXPECT_EQ(track->GetFeatureMap()->GetFeature(kOffTerrain, false, 0), -1);
    ASSERT_NE(track->GetShadowMap(), nullptr);
    EXPECT_EQ(track->GetShadowMap()->GetFeature(kOnTerrain, false, 0), 90);
    EXPECT_EQ(track->GetFogMap(), nullptr);
    EXPECT_TRUE(track->GetSceneLightMeshes() == (std::vector<String> {"lamp1", "lamp2"}));
    EXPECT_EQ(files.host.adScenes, std::vector<Node*> {track->GetSceneRoot()});
    // The cached files are to be released once for the whole load, not once for each file.
    EXPECT_EQ(files.host.releases, 1);
    EXPECT_FALSE(log.Contains("missing terrain map"));
    EXPECT_FALSE(log.Contains("trackcurve missing"));
    EXPECT_FALSE(log.Contains("material index is -1"));
    // Scenery 2 in sunshine keeps the clouds.
    EXPECT_TRUE(IsAttached(track->GetSceneRoot(), "clouds"));
    // The terrain node became a lockable mesh with the others.
    EXPECT_TRUE(track->GetMapNode()->IsDerived(LMesh::TYPE));

    EXPECT_EQ(files.resources.manager.GetResource(TrackResource::TYPE, true), track.Get());
    // Takes the resource out of the manager and its scene out of the ad scenes. The test's own
    // pointer keeps the track alive, so its scene root can still be compared afterwards.
    track->Unregister();
    EXPECT_EQ(files.host.removedAdScenes, std::vector<Node*> {track->GetSceneRoot()});
    EXPECT_EQ(files.resources.manager.GetResource(TrackResource::TYPE, false), nullptr);
}

// Besides the missing name this fixes three more rules: the first of two equal names wins (1, not
// 2), letter case counts, so "phystrack" is not found, and a null soup gives -1 instead of a
// crash.
TEST(TrackResource, FindMaterialIndexIsMinusOneForAMissingName)
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physOffroad"));
    soup->GetMaterialNames().Append(String("physTrack"));
    soup->GetMaterialNames().Append(String("physTrack"));
    EXPECT_EQ(TrackResource::FindMaterialIndex(soup.Get(), "physOffroad"), 0);
    EXPECT_EQ(TrackResource::FindMaterialIndex(soup.Get(), "physTrack"), 1);
    EXPECT_EQ(TrackResource::FindMaterialIndex(soup.Get(), "phystrack"), -1);
    EXPECT_EQ(TrackResource::FindMaterialIndex(soup.Get(), "physWall"), -1);
    EXPECT_EQ(TrackResource::FindMaterialIndex(nullptr, "physTrack"), -1);
}

TEST(TrackResource, MissingMaterialsAreLoggedAndTheirTreesStayEmpty)
{
    // Renaming one material orphans its triangles. Without "physOffroad" the third triangle is
    // lost, so both trees hold 2; without "physTrack" the first two are lost, so the track tree
    // holds 0 and the other tree 1.
    struct Case {
        std::vector<const char*> materials;
        const char* line;
        int32_t trackTriangles;
        int32_t allTriangles;
    };
    // The soup's material 1 is the track's, material 0 the offroad's.
    const Case cases[] = {
        {{"physWall", "physTrack"}, "error: physOffraod material index is -1.", 2, 2},
        {{"physOffroad", "physRoad"}, "error: physTrack material index is -1.", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Track files;
        // Replaces the physics file that the Track constructor wrote, which works because Load has
        // not run yet.
        WritePhysics(files.folder, c.materials);
        LogCapture log;
        Ptr<TrackResource> track = files.Load(1);
        EXPECT_EQ(log.Count(c.line), 1);
        // The shorter text counts such lines for either material, so the one that is present must
        // not be reported as well.
        EXPECT_EQ(log.Count("material index is -1."), 1);
        EXPECT_EQ(track->GetTrackTerrain()->GetTriangleCount(), c.trackTriangles);
        EXPECT_EQ(track->GetTrackAndOffroadTerrain()->GetTriangleCount(), c.allTriangles);
    }
}

TEST(TrackResource, SnowLoadsTheFogMapRemovesCloudsAndBuildsNoLensFlare)
{
    Track files;
    LogCapture log;
    Ptr<TrackResource> track = files.Load(TrackResource::WEATHER_SNOW);
    ASSERT_NE(track->GetFogMap(), nullptr);
    // 30 is the grey of fogmap.png, which tells this map from the feature map (200) and the shadow
    // map (90).
    EXPECT_EQ(track->GetFogMap()->GetFeature(kOnTerrain, false, 0), 30);
    EXPECT_FALSE(IsAttached(track->GetSceneRoot(), "clouds"));
    EXPECT_TRUE(IsAttached(track->GetSceneRoot(), "sky"));
    EXPECT_EQ(track->GetLensFlare(), nullptr);
    EXPECT_TRUE(files.host.bound.empty());
    EXPECT_FALSE(log.Contains("failed to load featuremap"));
}

TEST(TrackResource, SnowWithoutAFogPictureLogsItsPath)
{
    // The track is complete except for the fog picture. The load must still succeed, with a null
    // fog map and the full path in the log.
    Track files(ConfigText(), false);
    LogCapture log;
    Ptr<TrackResource> track = files.Load(TrackResource::WEATHER_SNOW);
    EXPECT_EQ(track->GetFogMap(), nullptr);
    EXPECT_TRUE(log.Contains("TrackResource: failed to load featuremap ('textures/demo/fogmap.png')"));
}

TEST(TrackResource, SceneryDecidesCloudsLensFlareAndEcoSystems)
{
    struct Case {
        int32_t scenery;
        int32_t weather;
        bool clouds;
        bool lensFlare;
        size_t ecoSystems;
    };
    // Clouds need scenery 2 and no snow, the lens flare needs scenery 1 or more and no snow, and
    // eco systems need scenery 1 or more in either weather. The count is 1 and not 2 because the
    // entry "rocks" is dropped.
    const Case cases[] = {
        {2, 3, true, true, 1},
        {1, 3, false, true, 1},
        {0, 3, false, false, 0},
        {2, TrackResource::WEATHER_SNOW, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scenery " << c.scenery << " weather " << c.weather);
        Track files;
        Ptr<Node> trees = NamedNode("trees");
        // Track does not write this model itself, so a test that counts eco system nodes has to
        // supply it.
        WriteObjects(files.folder, "scene/eco/trees.wmof", {trees.Get()});
        files.host.scenery = c.scenery;
        LogCapture log;
        Ptr<TrackResource> track = files.Load(c.weather);
        EXPECT_EQ(IsAttached(track->GetSceneRoot(), "clouds"), c.clouds);
        EXPECT_EQ(track->GetLensFlare() != nullptr, c.lensFlare);
        EXPECT_EQ(track->GetEcoSystemDefinitions().size(), c.ecoSystems);
        // Nodes and definitions must stay equally long, since the race uses one index for both.
        EXPECT_EQ(static_cast<size_t>(track->GetEcoSystemNodes().GetQuantity()), c.ecoSystems);
        // The second eco system lacks its model file and is reported.
        EXPECT_EQ(log.Count("TrackResource::Prepare: unable to get ecosystem: track 7, id rocks"),
                  c.scenery != 0 ? 1 : 0);
        if (c.ecoSystems > 0) {
            EXPECT_EQ(std::string(track->GetEcoSystemNodes()[0]->GetName().GetText()), "trees");
            // The definition keeps the file name as configured, ending in .mdl, although the node
            // was read from the .wmof file.
            EXPECT_EQ(std::string(track->GetEcoSystemDefinitions()[0].modelFile.GetText()), "scene/eco/trees.mdl");
        }
    }
}

// The race finds an eco entry's models at the entry's own index, so an entry
// whose file did not load keeps its place, empty.
TEST(TrackResource, AnEcoModelFileThatDoesNotLoadKeepsItsPlace)
{
    ConfigText text;
    // The lost entry comes first on purpose: if its place were dropped, "trees" would move from
    // index 1 to 0 and the checks below would notice.
    text.eco = "<ecosystems><eco track='demo'><system id='lost' type='simple' modelfile='scene/eco/lost.mdl'/>"
               "<system id='trees' type='simple' modelfile='scene/eco/trees.mdl'/></eco></ecosystems>";
    Track files(text);
    Ptr<Node> trees = NamedNode("trees");
    WriteObjects(files.folder, "scene/eco/trees.wmof", {trees.Get()});
    LogCapture log;
    Ptr<TrackResource> track = files.Load(3);
    ASSERT_EQ(track->GetEcoSystemDefinitions().size(), 2u);
    ASSERT_EQ(track->GetEcoSystemNodes().GetQuantity(), 2);
    EXPECT_FALSE(track->GetEcoSystemNodes()[0]);
    ASSERT_TRUE(track->GetEcoSystemNodes()[1]);
    EXPECT_EQ(std::string(track->GetEcoSystemNodes()[1]->GetName().GetText()), "trees");
    EXPECT_TRUE(log.Contains("TrackResource: eco system models not loaded"));
}

TEST(TrackResource, LensFlareTakesTheConfigurationAndTheSun)
{
    Track files;
    Ptr<TrackResource> track = files.Load(1);
    LensflareNode* flare = track->GetLensFlare();
    ASSERT_NE(flare, nullptr);
    EXPECT_FLOAT_EQ(flare->GetFlareSpread(), 1.5f);
    // The stretch of 1.5 comes from the configuration, the 1.6 from the host's screen ratio.
    EXPECT_FLOAT_EQ(flare->GetAspectRatio(), 1.6f);
    ASSERT_NE(flare->GetFlareLight(), nullptr);
    EXPECT_EQ(flare->GetFlareLight()->LightType, Light::LT_DIRECTIONAL);
    const Vector3f sun = TrackResource::GetDefaultSunDirection();
    const Vector3f lit = flare->GetFlareLight()->GetDirection();
    EXPECT_NEAR(lit.x, sun.x, 1e-5f);
    EXPECT_NEAR(lit.y, sun.y, 1e-5f);
    EXPECT_NEAR(lit.z, sun.z, 1e-5f);
    // Length 1 together with the two ratios fixes the direction up to its sign: about (0.320,
    // 0.766, 0.557) or its opposite, as 1 + 1.376² + 0.575² is 3.224 and its root about 1.796.
    EXPECT_NEAR(std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z), 1.0f, 1e-6f);
    EXPECT_NEAR(sun.y / sun.z, 1.376f, 1e-5f);
    EXPECT_NEAR(sun.x / sun.z, 0.575f, 1e-5f);
    EXPECT_EQ(files.host.bound, std::vector<Spatial*> {flare});
}

TEST(TrackResource, NoLensFlareConfigurationIsLoggedAndBuildsNone)
{
    ConfigText text;
    text.lensFlares.clear();
    Track files(text);
    LogCapture log;
    // Weather 1 with full scenery builds a flare in the test above, so the missing configuration
    // is the sole reason for getting none here.
    Ptr<TrackResource> track = files.Load(1);
    EXPECT_TRUE(log.Contains("No LensflareConfig found for track: demo"));
    EXPECT_EQ(track->GetLensFlare(), nullptr);
}

TEST(TrackResource, MissingCurveAndTerrainNodeAreLogged)
{
    Track files;
    Ptr<Node> root = NamedNode("bare");
    // Overwrites the scene with a lone root, so neither the curve nor the terrain node can be
    // found. Snow is chosen below so that the fog map is tried too, giving the second "missing
    // terrain map" line.
    WriteObjects(files.folder, "scene/demo/scene.wmof", {root.Get()});
    LogCapture log;
    Ptr<TrackResource> track = files.Load(TrackResource::WEATHER_SNOW);
    EXPECT_TRUE(log.Contains("trackcurve missing (trackCurveShape)"));
    EXPECT_EQ(track->GetTrackCurve(), nullptr);
    // Once for the terrain maps and once for the fog map.
    EXPECT_EQ(log.Count("missing terrain map"), 2);
    EXPECT_EQ(track->GetFeatureMap(), nullptr);
    EXPECT_EQ(track->GetFogMap(), nullptr);
}

TEST(TrackResource, FallbackMaterialOnlyWithEffectsOff)
{
    for (bool effects : {true, false}) {
        SCOPED_TRACE(effects);
        Track files;
        files.host.effects = effects;
        LogCapture log;
        Ptr<TrackResource> track = files.Load(1);
        GlobalState* state = track->GetMapNode()->GetGlobalState(GlobalState::MATERIAL);
        // With effects on, the fallback names are not even looked up, so the unknown one must not
        // be logged either.
        EXPECT_EQ(log.Contains("TrackResource::Init: 'nothere' not found."), !effects);
        if (effects) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ASSERT_NE(state, nullptr);
        auto* material = static_cast<MaterialState*>(state);
        EXPECT_FLOAT_EQ(material->Ambient.r, 0.5f);
        EXPECT_FLOAT_EQ(material->Ambient.a, 1.0f);
        EXPECT_FLOAT_EQ(material->Diffuse.g, 0.0f);
        EXPECT_FLOAT_EQ(material->Emissive.a, 1.0f);
        EXPECT_FLOAT_EQ(material->Shininess, 1.0f);
    }
}

// ---- The track's snow picture for the ski tracks

// The ski tracks' effect of a skier resource loaded beside the track.
LockableEffect* SkiTracksEffect(SkierResource* skier)
{
    // Gives null when the skier, its mesh or the effect is missing, and callers assert on it. The
    // pointer is borrowed from the skier, who must outlive its use.
    DecalLMesh* tracks = skier != nullptr ? skier->GetSkiTracksMesh() : nullptr;
    return tracks != nullptr ? tracks->GetEffect(0) : nullptr;
}

TEST(TrackResource, TheScenesDiffuseTextureGoesToTheSkiTracksEffect)
{
    enum class Scene { DIFFUSE_TEXTURE, OTHER_TEXTURE_NAME, NODE_OF_THAT_NAME };
    enum class Shader { EFFECT_FILE, PROGRAM_PAIR, NONE };
    struct Case {
        const char* what;
        Scene scene;
        Shader shader;
        bool given;
    };
    // The texture is handed over when two things hold: the scene has a texture, not just a node,
    // called "trackDiffuseTex", and the ski tracks' shader is an effect file. Each later row
    // breaks one of the two.
    const Case cases[] = {
        {"texture and effect file", Scene::DIFFUSE_TEXTURE, Shader::EFFECT_FILE, true},
        {"no texture of that name", Scene::OTHER_TEXTURE_NAME, Shader::EFFECT_FILE, false},
        {"a node of that name", Scene::NODE_OF_THAT_NAME, Shader::EFFECT_FILE, false},
        {"not an effect file", Scene::DIFFUSE_TEXTURE, Shader::PROGRAM_PAIR, false},
        {"no shader", Scene::DIFFUSE_TEXTURE, Shader::NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track files;
        WriteScene(files.folder, c.scene == Scene::DIFFUSE_TEXTURE ? "trackDiffuseTex" : "snowTex");
        // Writes the scene a second time, now with a plain node bearing the texture's name and a
        // terrain node without any effect, so a search by name alone would find the wrong kind of
        // object.
        if (c.scene == Scene::NODE_OF_THAT_NAME) {
            Ptr<Node> root = NamedNode("demoScene");
            root->AttachChild(NamedNode("trackDiffuseTex").Get());
            root->AttachChild(NamedNode("posMap0Shape").Get());
            WriteObjects(files.folder, "scene/demo/scene.wmof", {root.Get(), Curve("trackCurveShape").Get()});
        }
        WriteSkierContent(files.folder, {}, "");
        // The skier is a global resource, ready before any track loads.
        Ptr<SkierResource> skier(new SkierResource(SkierResource::StyleCounts(), String()));
        // This first round loads the skier alone. Load runs both passes again with the skier still
        // in the manager, and its effect has to come through with its texture 0 unchanged.
        files.resources.manager.PrepareAll();
        files.resources.manager.InitializeAll();
        LockableEffect* effect = SkiTracksEffect(skier.Get());
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->GetTextureQuantity(), 1);
        LTexture* skidMarks = effect->GetTexture(0);
        if (c.shader == Shader::PROGRAM_PAIR)
            effect->SetShaderDef(new ShaderDef(String("tracks.xml"), false, String("tracks")));
        else if (c.shader == Shader::NONE)
            effect->SetShaderDef(nullptr);

        Ptr<TrackResource> track = files.Load(1);
        ASSERT_NE(track->GetSceneRoot(), nullptr);
        EXPECT_EQ(effect->GetTexture(0), skidMarks);
        // Null for a program pair and for no shader at all, so the name count is checked just
        // where the shader is an effect file.
        auto* shader = dynamic_cast<ShaderEffectDef*>(effect->GetShaderDef());
        if (!c.given) {
            EXPECT_EQ(effect->GetTextureQuantity(), 1);
            if (shader != nullptr) {
                EXPECT_EQ(shader->GetTextureNameCount(), 1);
            }
            continue;
        }
        // The very texture of the track's terrain, as texture 1 under the
        // diffuse sampler's name; the tracks' own sampler stays on texture 0.
        auto* terrain = dynamic_cast<LockableGeometry*>(track->GetMapNode());
        ASSERT_NE(terrain, nullptr);
        ASSERT_EQ(effect->GetTextureQuantity(), 2);
        // Compares pointers: the ski tracks must share the terrain's texture object, and a second
        // copy of the same picture would fail.
        EXPECT_EQ(effect->GetTexture(1), terrain->GetEffect(0)->GetTexture(0));
        EXPECT_EQ(std::string(effect->GetTexture(1)->GetName().GetText()), "trackDiffuseTex");
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(std::string(shader->GetTextureName(0).GetText()), "qvt_gColorSampler");
        EXPECT_EQ(std::string(shader->GetTextureName(1).GetText()), "qvt_gEMDiffuseSampler");
    }
}

TEST(TrackResource, TheNextTracksDiffuseTextureReplacesTheLastOnesInALoadedEffect)
{
    // Made first, so that it outlives the skier's hold on its effect.
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    Track files;
    WriteScene(files.folder, "trackDiffuseTex");
    WriteSkierContent(files.folder, {}, "");
    Ptr<SkierResource> skier(new SkierResource(SkierResource::StyleCounts(), String()));
    files.resources.manager.PrepareAll();
    files.resources.manager.InitializeAll();
    LockableEffect* effect = SkiTracksEffect(skier.Get());
    ASSERT_NE(effect, nullptr);
    auto* shader = dynamic_cast<ShaderEffectDef*>(effect->GetShaderDef());
    ASSERT_NE(shader, nullptr);
    // The tracks' effect file is loaded already: its samplers were matched
    // to the one texture name it had then, the diffuse sampler to none.
    const ShaderRuntime::Handle handle = runtime.AddEffect("tracks");
    runtime.AddTechnique(handle, "t");
    // The diffuse sampler is added first, so it becomes sampler 0 while its texture will be number
    // 1; the colour sampler is 1 with texture 0. The crossed numbers show that samplers are
    // matched by name and not by position.
    runtime.AddEffectParameter(handle, "qvt_gEMDiffuseSampler", ShaderValueType::Sampler2D);
    runtime.AddEffectParameter(handle, "qvt_gColorSampler", ShaderValueType::Sampler2D);
    Ptr<CgEffect> loaded(context.CreateEffect("tracks"));
    ASSERT_NE(loaded, nullptr);
    loaded->LoadResources();
    ASSERT_TRUE(loaded->IsLoaded());
    ASSERT_EQ(loaded->GetSamplerCount(), 2);
    ASSERT_EQ(std::string(loaded->GetSampler(0)->GetName().GetText()), "qvt_gEMDiffuseSampler");
    shader->SetEffect(loaded.Get());
    // Sets the state described above by hand: sampler 0 has no texture (-1) and sampler 1 uses
    // texture 0. Loading a track must turn the -1 into 1 and leave the other as it is.
    shader->SetSamplerTexture(0, -1);
    shader->SetSamplerTexture(1, 0);

    Ptr<TrackResource> first = files.Load(1);
    ASSERT_EQ(effect->GetTextureQuantity(), 2);
    EXPECT_EQ(shader->GetSamplerTexture(0), 1);
    EXPECT_EQ(shader->GetSamplerTexture(1), 0);
    LTexture* firstSnow = effect->GetTexture(1);
    ASSERT_NE(firstSnow, nullptr);

    first->Unregister();
    Ptr<TrackResource> second = files.Load(1);
    // Still 2 and not 3: the second track's picture takes the place of the first one's, and no
    // further texture or name is appended.
    ASSERT_EQ(effect->GetTextureQuantity(), 2);
    EXPECT_NE(effect->GetTexture(1), firstSnow);
    EXPECT_EQ(effect->GetTexture(1), static_cast<LockableGeometry*>(second->GetMapNode())->GetEffect(0)->GetTexture(0));
    EXPECT_EQ(shader->GetTextureNameCount(), 2);
    EXPECT_TRUE(shader->AllSamplersAssigned());
}

// ---- Texture copies

ConfigText CopyConfig(const std::string& pairs)
{
    ConfigText text;
    text.copies = "<texturecopy>" + pairs + "</texturecopy>";
    return text;
}

TEST(TrackResource, TextureCopiesSkipANewerDestination)
{
    struct Case {
        const char* what;
        int64_t destinationAge; // -1: no destination yet
        bool copied;
    };
    // Equal times still copy (100 against 100); a destination is left alone when its time is
    // strictly greater, as 200 is.
    const Case cases[] = {
        {"no destination", -1, true},
        {"older destination", 10, true},
        {"same age", 100, true},
        {"newer destination", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The destination is named from the source's search path on.
        Track files(CopyConfig("<texture src='textures/demo/snow.dds' dst='textures/demo/snow_copy.dds'/>"));
        files.folder.Write("textures/demo/snow.dds", std::string("fresh"));
        // Despite the function's name the number acts as a point in time and not as an age: the
        // larger one is the newer file.
        SetFileAge(files.folder.Path() + "textures/demo/snow.dds", 100);
        if (c.destinationAge >= 0) {
            files.folder.Write("textures/demo/snow_copy.dds", std::string("stale"));
            SetFileAge(files.folder.Path() + "textures/demo/snow_copy.dds", c.destinationAge);
        }
        // Copying needs the installed host and its configuration but no loading, so the manager's
        // passes are left out.
        Ptr<TrackResource> track(
            new TrackResource(kTrackId, "scene/demo/", "demo", "", "feature.png", ColorRGBA(), 1));
        track->CopyTextureFiles();
        const std::vector<uint8_t> copy = files.folder.Read("textures/demo/snow_copy.dds");
        EXPECT_EQ(std::string(copy.begin(), copy.end()), c.copied ? "fresh" : "stale");
    }
}

TEST(TrackResource, TextureCopiesRefuseNamesLeavingTheContentFolder)
{
    // Covers a leading "..", a ".." hidden behind a folder, a leading slash or backslash, and a
    // colon at the start or further in. For example textures/../../escaped.dds climbs out of the
    // search path and would land in the outer folder.
    const char* const destinations[] = {"../escaped.dds", "textures/../../escaped.dds", "/escaped.dds",
                                        "\\escaped.dds", "c:escaped.dds", "textures/x:escaped.dds"};
    for (const char* destination : destinations) {
        SCOPED_TRACE(destination);
        Track files(CopyConfig(std::string("<texture src='textures/demo/snow.dds' dst='") + destination +
                               "'/><texture src='textures/demo/snow.dds' dst='textures/kept.dds'/>"));
        files.folder.Write("textures/demo/snow.dds", std::string("fresh"));
        Ptr<TrackResource> track(
            new TrackResource(kTrackId, "scene/demo/", "demo", "", "feature.png", ColorRGBA(), 1));
        LogCapture log;
        track->CopyTextureFiles();
        // One refusal for two pairs: the bad destination is turned down, and the good pair after
        // it raises no such line and is copied.
        EXPECT_EQ(log.Count("TrackResource::CopyTextureFiles(): refusing to copy"), 1);
        // Where the copy would have gone: beside the search path, or below it.
        for (const std::string& landing :
             {files.folder.Path() + destination, files.folder.Path() + "escaped.dds",
              files.folder.Path() + "../escaped.dds"})
            EXPECT_EQ(GetFileTime(landing.c_str()), -1) << landing;
        // The pair after the refused one is still copied.
        EXPECT_EQ(files.folder.Read("textures/kept.dds").size(), 5u);
    }
}

TEST(TrackResource, TextureCopiesNeedAWholeListAndAnExistingSource)
{
    {
        // One pair without its destination: the list is not read, nothing is copied.
        Track files(CopyConfig("<texture src='textures/demo/x.dds' dst='textures/a.dds'/>"
                               "<texture src='textures/demo/x.dds'/>"));
        files.folder.Write("textures/demo/x.dds", std::string("x"));
        // The inner block ends this Track before the next one is built, so the first host is
        // uninstalled before the second installs itself.
        Ptr<TrackResource> track(new TrackResource(kTrackId, "scene/demo/", "demo", "", "f.png", ColorRGBA(), 1));
        track->CopyTextureFiles();
        // A file time of -1 means that the file does not exist. Even the complete first pair is
        // not copied when a later one lacks its destination.
        EXPECT_EQ(GetFileTime((files.folder.Path() + "textures/a.dds").c_str()), -1);
    }
    // A missing source is passed over.
    Track files(CopyConfig("<texture src='textures/demo/none.dds' dst='textures/b.dds'/>"
                           "<texture src='textures/demo/x.dds' dst='textures/a.dds'/>"));
    files.folder.Write("textures/demo/x.dds", std::string("x"));
    Ptr<TrackResource> track(new TrackResource(kTrackId, "scene/demo/", "demo", "", "f.png", ColorRGBA(), 1));
    track->CopyTextureFiles();
    // In contrast to an incomplete pair, a missing source costs just its own pair, and the next
    // one is still copied.
    EXPECT_EQ(GetFileTime((files.folder.Path() + "textures/b.dds").c_str()), -1);
    EXPECT_EQ(files.folder.Read("textures/a.dds").size(), 1u);
}

TEST(TrackResource, TextureCopiesOfScrambledFilesAreScrambledForTheirNewName)
{
    TempFolder folder;
    Ptr<FileIO> files(new FileIO());
    files->AddSearchPath(folder.Path().c_str(), true, false);
    std::string bytes = "scrambled texture bytes";
    // Scrambles the bytes in place under the source's name. The name is part of the result, so the
    // bytes written to disk fit snow.dds and no other file.
    ScrambleFileData("textures/demo/snow.dds", bytes.data(), static_cast<int64_t>(bytes.size()));
    folder.Write("textures/demo/snow.dds", bytes);
    TrackHost host(files.Get(),
                   CopyConfig("<texture src='textures/demo/snow.dds' dst='textures/demo/other.dds'/>").Text());
    Ptr<TrackResource> track(new TrackResource(kTrackId, "scene/demo/", "demo", "", "f.png", ColorRGBA(), 1));
    track->CopyTextureFiles();
    // Loading under the new name has to give the plain text back. A byte for byte copy would fail
    // here, as it would still be scrambled for the old name.
    uint8_t* loaded = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(files->Load("textures/demo/other.dds", loaded, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded), static_cast<size_t>(size)), "scrambled texture bytes");
    // Load hands the buffer over to the caller, who frees it as an array.
    delete[] loaded;
}

TEST(TrackResource, UvReplacementsOfTheEditionTrackAndWeather)
{
    ConfigText text;
    // The group names a track and a weather but no edition, and it still has to apply when "gold"
    // is asked for.
    text.uv = "<uvreplacements><replacementgroup track='demo' weather='4'>"
              "<mesh id='hill' from='map1' to='lightmap'/></replacementgroup></uvreplacements>";
    Ptr<FileIO> files(new FileIO());
    TrackHost host(files.Get(), text.Text());
    for (int32_t weather : {4, 3}) {
        SCOPED_TRACE(weather);
        // Node and mesh are made anew in each round, because a replacement changes the mesh itself
        // and would carry over from weather 4 to weather 3.
        Ptr<Node> root(new Node());
        Ptr<LMesh> mesh = UvMesh("hill", {"map1", "lightmap"}, true);
        root->AttachChild(mesh.Get());
        const bool snow = weather == 4;
        // The result is the number of replacements made: 1 for the matching weather, 0 for the
        // other.
        EXPECT_EQ(TrackResource::ApplyUvReplacements(root.Get(), "gold", "demo", weather), snow ? 1 : 0);
        // Set 1 is "lightmap", the second name given to UvMesh. In weather 4 it must hold the
        // values of "map1", in weather 3 it keeps its zeros.
        EXPECT_EQ(ReadUvSet(*mesh, 1), snow ? kFirstSet : kZeroSet);
    }
}

} // namespace TrackResourceTestLocal
