/*
 * Loads a race track and turns the loaded files into what the race uses: scene, sky, splines,
 * cameras, collision terrains, terrain maps, eco system models and lens flare. Prepare copies
 * textures, starts the loaders and reads configuration. Initialize must run once those loaders
 * have finished, since it treats an unfinished load like a failed one. It takes the scene first,
 * then converts its meshes, then runs the steps that search for lockable meshes. Configuration,
 * file access, scenery level and the skier resource come from TrackResourceHost.
 */
#include "race/resources/TrackResource.h"

#include "app/images/LoadPicture.h"
#include "app/resources/LoaderResults.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/scene/PolySoup.h"
#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "profile/config/EcoReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResourceHost.h"
#include "race/resources/UvReplacement.h"
#include "render/LockableEffect.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/states/MaterialState.h"
#include "render/textures/LTexture.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/TriMeshConversion.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TrackResource, "TrackResource", Resource);

namespace {

// The hints with which the track's meshes become lockable meshes.
constexpr int32_t kVertexHint = 4;
constexpr int32_t kEffectHint = 4;
constexpr int32_t kIndexHint = 2;

// The scene node whose mesh the feature, shadow and fog maps are laid over; the name must match
// the one in the scene file exactly.
const char* const kMapNodeName = "posMap0Shape";

// The first loaded object of a finished loader as a node; null otherwise.
Ptr<Node> TakeNode(const Ptr<StreamLoader>& loader)
{
    // A null, unfinished or failed loader gives null here, so callers can pass a loader that was
    // never started and need to test only the result.
    if (!loader || !loader->IsLoaded() || loader->HasFailed())
        return Ptr<Node>();
    Ptr<Spatial> spatial = GetSpatial(loader, Array<String>(0, 1));
    if (!spatial || !spatial->IsDerived(Node::TYPE))
        return Ptr<Node>();
    return Ptr<Node>(static_cast<Node*>(spatial.Get()));
}

// The top-level objects of a finished loader; none for a failed one.
const Array<Ptr<Object>>* Roots(const Ptr<StreamLoader>& loader)
{
    // The returned pointer leads into the loader's own list, so it is good only as long as the
    // loader is held and its roots stay unchanged.
    if (!loader || !loader->IsLoaded() || loader->HasFailed())
        return nullptr;
    return &loader->GetRoots();
}

// A configured copy name stays inside the folder it is written to: it is not
// empty, does not begin with a separator, holds no ".." and no ':' (a drive
// or a stream name).
bool IsSafeCopyName(const String& name)
{
    if (name.IsEmpty() || name.GetText()[0] == '/' || name.GetText()[0] == '\\')
        return false;
    // The two dots are refused anywhere in the name, not just as a folder step: "snow/a.dds"
    // passes, while "../a.dds" and "a..b.dds" are both refused.
    return name.FindString("..") < 0 && name.Find(':') < 0;
}

// The first texture of that name among the textures of the tree's geometry
// effects, depth first, children in order (the scene's name search does not
// enter an effect's textures).
LTexture* FindEffectTexture(Spatial* spatial, const String& name)
{
    // Covers empty child places as well as a missing root, so the recursion below passes children
    // on without a test.
    if (spatial == nullptr)
        return nullptr;
    if (spatial->IsDerived(LockableGeometry::TYPE)) {
        auto* geometry = static_cast<LockableGeometry*>(spatial);
        for (const Ptr<LockableEffect>& effect : geometry->GetEffects()) {
            // The effect is tested in the loop condition, so an empty entry in the effect list is
            // skipped and the search goes on with the next one.
            for (int32_t j = 0; effect && j < effect->GetTextureQuantity(); ++j) {
                LTexture* texture = effect->GetTexture(j);
                if (texture != nullptr && texture->GetName() == name)
                    return texture;
            }
        }
    }
    if (spatial->IsDerived(Node::TYPE)) {
        auto* node = static_cast<Node*>(spatial);
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            if (LTexture* texture = FindEffectTexture(node->GetChild(i), name))
                return texture;
    }
    return nullptr;
}

} // namespace

TrackResource::TrackResource(int32_t trackId, const String& sceneFolder, const String& trackName,
                             const String& skyBoxPath, const String& featureMapName, const ColorRGBA& shadowColor,
                             int32_t weatherId)
    : mTrackId(trackId), mSceneFolder(sceneFolder), mTrackName(trackName), mSkyBoxPath(skyBoxPath),
      mFeatureMapName(featureMapName), mShadowColor(shadowColor), mWeatherId(weatherId), mEcoSystemLoaders(0, 1),
      mEcoSystemNodes(0, 1), mMaterials(0, 1), mReplayCameras(0, 1), mSplines(0, 1), mLensFlareStretch(0.5f),
      mHasLensFlareConfig(false)
{
}

TrackResource::~TrackResource() = default;

void TrackResource::Unregister()
{
    // Takes back the scene that Initialize handed to AddAdScene, before the resource leaves its
    // manager.
    TrackResourceHost::Get().RemoveAdScene(mSceneRoot.Get());
    Resource::Unregister();
}

Vector3f TrackResource::GetDefaultSunDirection()
{
    // Only the ratio of the three numbers matters: the length is about 1.796, so the result is
    // about (-0.320, -0.766, -0.557).
    Vector3f direction(-0.575f, -1.376f, -1.0f);
    direction.Normalize();
    return direction;
}

int32_t TrackResource::FindMaterialIndex(const PolySoup* soup, const String& name)
{
    // Gives -1 for a missing soup as well as for a missing name, so BuildTrackPhysics needs no
    // separate test for the lookup. Names must match exactly, and the first of several equal ones
    // wins.
    if (soup == nullptr)
        return -1;
    const Array<String>& names = soup->GetMaterialNames();
    for (int32_t i = 0; i < names.GetQuantity(); ++i)
        if (names[i] == name)
            return i;
    return -1;
}

int32_t TrackResource::ApplyUvReplacements(Node* sceneRoot, const String& edition, const String& trackName,
                                           int32_t weatherId)
{
    GameAppConfig* config = TrackResourceHost::Get().GetConfig();
    // Without a configuration or a scene nothing is replaced and the result is 0.
    if (config == nullptr || sceneRoot == nullptr)
        return 0;
    return ApplyUvReplacementRecords(sceneRoot, ReadUvReplacements(config, edition, trackName, weatherId));
}

// ---- Prepare

void TrackResource::Prepare()
{
    TrackResourceHost& host = TrackResourceHost::Get();
    // Comes before the loaders start, so that a texture read by one of them is found already
    // copied.
    CopyTextureFiles();
    mSceneLoader = LoadObjectFile(host.GetSceneFileName(mTrackName));
    mCameraLoader = LoadObjectFile(mSceneFolder + mTrackName + "_cam");
    // The sky is optional. Clearing the loader for an empty path makes TakeSkyBox leave the sky
    // null instead of taking the result of an earlier load.
    if (!mSkyBoxPath.IsEmpty())
        mSkyBoxLoader = LoadObjectFile(mSkyBoxPath);
    else
        mSkyBoxLoader = Ptr<StreamLoader>();
    mPhysicsLoader = LoadObjectFile(mSceneFolder + mTrackName + "_physics");
    mLensFlareLoader = LoadObjectFile("scene/lensflare/lensflare");
    // With scenery level 0 no eco system loader is started, so Initialize finds no models to take
    // and logs no errors for them.
    if (host.GetScenery() != 0)
        PrepareEcoSystems();

    GameAppConfig* config = host.GetConfig();
    mLensFlareElements.clear();
    // Without a configuration the flag is false and the elements stay empty; BuildLensFlare then
    // makes no flare even though its model is loaded above.
    mHasLensFlareConfig =
        config != nullptr && ReadLensFlares(config, mLensFlareStretch, mLensFlareElements, mTrackId);
    if (!mHasLensFlareConfig)
        LogInfo("No LensflareConfig found for track: %s", mTrackName.GetText());
    mSceneLightMeshes.clear();
    if (config != nullptr)
        ReadTrackMeshList(config, mTrackId, "sceneLight", mSceneLightMeshes);
}

void TrackResource::PrepareEcoSystems()
{
    TrackResourceHost& host = TrackResourceHost::Get();
    GameAppConfig* config = host.GetConfig();
    if (config == nullptr)
        return;
    const String edition = host.GetEdition();
    for (const String& id : ReadEcoSystemIds(config, edition, mTrackName)) {
        EcoSystemDefinition definition;
        // An entry that cannot be read adds neither a definition nor a loader, so the two lists
        // stay in step.
        if (!ReadEcoSystemById(config, definition, edition, mTrackName, id)) {
            LogWarning("TrackResource::Prepare: unable to get ecosystem: track %d, id %s", mTrackId, id.GetText());
            continue;
        }
        // The model is named with an extension that the loader supplies itself.
        const int32_t dot = definition.modelFile.Find('.');
        // The name is cut before its dot: with a dot at index 5 the characters 0 to 4 remain. A
        // name without a dot is used as it stands.
        const String model = dot < 0 ? definition.modelFile : definition.modelFile.Mid(0, dot - 1);
        // Definition and loader are appended together, and Initialize appends one node per loader,
        // so the same index means the same eco system in the three lists.
        mEcoSystemDefinitions.push_back(definition);
        mEcoSystemLoaders.Append(LoadObjectFile(model));
    }
}

void TrackResource::CopyTextureFiles()
{
    TrackResourceHost& host = TrackResourceHost::Get();
    GameAppConfig* config = host.GetConfig();
    FileIO* fileAccess = host.GetFileAccess();
    if (config == nullptr || fileAccess == nullptr)
        return;
    std::vector<String> sources;
    std::vector<String> destinations;
    // Entry i of one list belongs to entry i of the other. Lists of different lengths cannot be
    // paired, so nothing is copied then.
    if (!ReadTextureCopies(config, mTrackId, sources, destinations) || sources.size() != destinations.size())
        return;
    for (size_t i = 0; i < sources.size(); ++i) {
        const String& source = sources[i];
        const String& destination = destinations[i];
        if (!IsSafeCopyName(source) || !IsSafeCopyName(destination)) {
            LogError("TrackResource::CopyTextureFiles(): refusing to copy '%s' to '%s', a name leaves the content "
                     "folder",
                     source.GetText(), destination.GetText());
            continue;
        }
        // A source that does not exist is passed over without a message; the remaining pairs are
        // still handled.
        if (!fileAccess->Exists(source))
            continue;
        String fullPath;
        bool scrambled = false;
        if (!fileAccess->FindFile(source, fullPath, scrambled))
            continue;
        // Splits the full path into content folder and source name, so that the copy lands under
        // the same folder. For source "textures/a.dds" (14 characters) found as
        // "data/textures/a.dds" (19), folderLength is 5, the tail from index 5 equals the source,
        // and destination "textures/b.dds" becomes "data/textures/b.dds".
        const int32_t folderLength = fullPath.GetLength() - source.GetLength();
        // The tail must equal the source character for character; otherwise the front part is not
        // the content folder and the destination would be built on a wrong path.
        if (folderLength < 0 || fullPath.MidFrom(folderLength) != source) {
            LogError("TrackResource::CopyTextureFiles(): '%s' does not end with '%s', skipping copy.",
                     fullPath.GetText(), source.GetText());
            continue;
        }
        const String destinationPath = fullPath.Mid(0, folderLength - 1) + destination;
        const int64_t destinationTime = GetFileTime(destinationPath);
        // Only a destination strictly newer than its source is kept; with equal times, or a
        // negative destination time, the file is copied again.
        if (destinationTime >= 0 && destinationTime > GetFileTime(fullPath))
            continue;
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        if (!fileAccess->Load(source, bytes, size))
            continue;
        // The file access unscrambled the bytes keyed by the source's name;
        // the copy is read back under the destination's name.
        if (scrambled)
            ScrambleFileData(destination, bytes, size);
        if (!SaveFile(destinationPath, bytes, size))
            LogError("TrackResource::CopyTextureFiles() failed saving '%s'", destinationPath.GetText());
        // The buffer filled by Load belongs to this loop. A failed save is only logged, so both
        // outcomes reach this line.
        delete[] bytes;
    }
}

// ---- Initialize

void TrackResource::Initialize()
{
    TrackResourceHost& host = TrackResourceHost::Get();
    mSceneRoot = TakeNode(mSceneLoader);
    mPhysicsSoup = Ptr<PolySoup>();
    // The soup must be the first object of the physics file; a soup at a later place is not looked
    // for, and the terrains then stay empty.
    if (const Array<Ptr<Object>>* roots = Roots(mPhysicsLoader);
        roots != nullptr && roots->GetQuantity() > 0 && (*roots)[0] && (*roots)[0]->IsDerived(PolySoup::TYPE))
        mPhysicsSoup = Ptr<PolySoup>(static_cast<PolySoup*>((*roots)[0].Get()));

    // One entry per definition, empty when its file did not load: the race
    // finds an entry's models at the entry's own index.
    for (const Ptr<StreamLoader>& loader : mEcoSystemLoaders) {
        Ptr<Node> node = TakeNode(loader);
        if (!node)
            LogError("TrackResource: eco system models not loaded");
        mEcoSystemNodes.Append(node ? Ptr<Spatial>(node.Get()) : Ptr<Spatial>());
    }
    // The splines are read from the scene loader's top-level objects, not from mSceneRoot, so they
    // are found even when the scene gave no node.
    TakeSplines();
    TakeSkyBox();
    LogInfo("Initializing camera");
    TakeReplayCameras();
    BuildTrackPhysics();
    // Must come before the terrain maps and the search for the diffuse texture: both look for
    // LockableGeometry, which the scene's triangle meshes become only here.
    if (mSceneRoot)
        ConvertTriMeshesToLMeshes(mSceneRoot.Get(), kVertexHint, kEffectHint, kIndexHint);
    LoadTerrainMaps();
    // The fog map is loaded for snow only; in other weather this call leaves mFogMap as it is.
    if (mWeatherId == WEATHER_SNOW)
        LoadFogMap();
    BuildLensFlare();
    if (mSceneRoot)
        host.AddAdScene(mSceneRoot.Get());
    RemoveClouds();
    if (!host.AreEffectsEnabled())
        AttachFallbackMaterial();
    // Works only when the skier resource has already built its ski-tracks mesh; before that the
    // step ends without a message.
    GiveDiffuseTextureToSkier();
    host.ReleaseCachedFiles();
}

void TrackResource::TakeSplines()
{
    mSplines.SetQuantity(0);
    mTrackCurve = Ptr<SegmentedCurvef>();
    if (const Array<Ptr<Object>>* roots = Roots(mSceneLoader)) {
        for (const Ptr<Object>& object : *roots) {
            if (!object || !object->IsDerived(SegmentedCurvef::TYPE))
                continue;
            Ptr<SegmentedCurvef> curve(static_cast<SegmentedCurvef*>(object.Get()));
            mSplines.Append(curve);
            // The first curve of this name becomes the track curve; a later one of the same name
            // is kept only in mSplines.
            if (!mTrackCurve && curve->GetName() == "trackCurveShape")
                mTrackCurve = curve;
        }
    }
    // The error is logged and loading goes on, so users of mTrackCurve must expect null.
    if (!mTrackCurve)
        LogError("trackcurve missing (trackCurveShape)");
}

void TrackResource::TakeSkyBox()
{
    mSkyBox = mSkyBoxLoader ? TakeNode(mSkyBoxLoader) : Ptr<Node>();
    // The sky is loaded from its own file and is not part of the scene tree, so it needs its own
    // conversion.
    if (mSkyBox)
        ConvertTriMeshesToLMeshes(mSkyBox.Get(), kVertexHint, kEffectHint, kIndexHint);
}

void TrackResource::TakeReplayCameras()
{
    // The list is emptied first and then follows the order of the camera file; objects of other
    // types are skipped. After a failed load it stays empty.
    mReplayCameras.SetQuantity(0);
    if (const Array<Ptr<Object>>* roots = Roots(mCameraLoader))
        for (const Ptr<Object>& object : *roots)
            if (object && object->IsDerived(ReplayCamera::TYPE))
                mReplayCameras.Append(Ptr<ReplayCamera>(static_cast<ReplayCamera*>(object.Get())));
}

void TrackResource::BuildTrackPhysics()
{
    // Two terrains are made: one of the track surface alone, one of track and offroad together.
    // With material names {"physOffroad", "physTrack"} the indices are 0 and 1: the first terrain
    // takes the triangles of material 1, the second those of both.
    mTrackTerrain = std::make_unique<HeightMapPolySoupP2>();
    mTrackAndOffroadTerrain = std::make_unique<HeightMapPolySoupP2>();
    mMaterials.Append(Ptr<MaterialP>(new MaterialP("physStreet")));
    const int32_t offroad = FindMaterialIndex(mPhysicsSoup.Get(), "physOffroad");
    if (offroad == -1)
        LogError("error: physOffraod material index is -1.");
    const int32_t track = FindMaterialIndex(mPhysicsSoup.Get(), "physTrack");
    if (track == -1)
        LogError("error: physTrack material index is -1.");
    if (mPhysicsSoup) {
        // A material that was not found has index -1 and is left out, while the other one is still
        // added.
        if (track >= 0) {
            mTrackTerrain->AddTriangles(*mPhysicsSoup, track);
            mTrackAndOffroadTerrain->AddTriangles(*mPhysicsSoup, track);
        }
        if (offroad >= 0)
            mTrackAndOffroadTerrain->AddTriangles(*mPhysicsSoup, offroad);
    }
    // Build follows once the triangles have been added. It runs without a soup too, so after this
    // method both terrain objects exist, possibly without triangles.
    mTrackTerrain->Build();
    mTrackAndOffroadTerrain->Build();
}

namespace {

// The terrain node the maps lie over, when it is a lockable mesh.
LockableGeometry* FindMapMesh(Node* sceneRoot)
{
    // The name search can return an object of another type, so the type is tested before the cast;
    // a node of that name that is no lockable mesh counts as missing.
    Object* found = sceneRoot != nullptr ? sceneRoot->GetObjectByName(kMapNodeName) : nullptr;
    return found != nullptr && found->IsDerived(LockableGeometry::TYPE) ? static_cast<LockableGeometry*>(found)
                                                                         : nullptr;
}

// The picture as a map over the mesh; null when the picture does not load.
std::unique_ptr<FeatureMap> LoadMap(const String& path, const LockableGeometry& terrain)
{
    FileIO* fileAccess = TrackResourceHost::Get().GetFileAccess();
    // Missing file access is handled like a picture that does not load. The map takes over
    // ownership of the picture.
    std::unique_ptr<Picture> picture = fileAccess != nullptr ? LoadPicture(path, *fileAccess, 4) : nullptr;
    return picture ? std::make_unique<FeatureMap>(std::move(picture), terrain) : nullptr;
}

} // namespace

void TrackResource::LoadTerrainMaps()
{
    // Clearing first means that a missing terrain leaves the node and both maps null rather than
    // those of an earlier call.
    mMapNode = Ptr<Spatial>();
    mFeatureMap.reset();
    mShadowMap.reset();
    // The scene's meshes are lockable by now, so the terrain is one too when it is a mesh at all.
    LockableGeometry* terrain = FindMapMesh(mSceneRoot.Get());
    if (terrain == nullptr) {
        LogError("missing terrain map");
        return;
    }
    mMapNode = Ptr<Spatial>(terrain);
    // Each map is loaded on its own, so one can be null while the other exists. Neither failure is
    // logged here, so users must test both.
    mFeatureMap = LoadMap("textures/" + mTrackName + "/" + mFeatureMapName, *terrain);
    mShadowMap = LoadMap("textures/" + mTrackName + "/worldShadowSmall.png", *terrain);
}

void TrackResource::LoadFogMap()
{
    mFogMap.reset();
    // Looks the terrain up again instead of relying on mMapNode, so it does not depend on
    // LoadTerrainMaps, only on the converted scene.
    LockableGeometry* terrain = FindMapMesh(mSceneRoot.Get());
    if (terrain == nullptr) {
        LogError("missing terrain map");
        return;
    }
    const String path = "textures/" + mTrackName + "/fogmap.png";
    mFogMap = LoadMap(path, *terrain);
    if (!mFogMap)
        LogError("TrackResource: failed to load featuremap ('%s')", path.GetText());
}

void TrackResource::BuildLensFlare()
{
    TrackResourceHost& host = TrackResourceHost::Get();
    // A flare needs three things: weather other than snow, a scenery level other than 0, and a
    // lens flare configuration found by Prepare.
    if (mWeatherId == WEATHER_SNOW || host.GetScenery() == 0 || !mHasLensFlareConfig)
        return;
    Ptr<Node> source = TakeNode(mLensFlareLoader);
    if (!source)
        return;
    mLensFlare = Ptr<LensflareNode>(new LensflareNode(source.Get()));
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    // The flare's light takes the fixed default direction; no light of the loaded scene is
    // consulted.
    sun->SetDirection(GetDefaultSunDirection());
    mLensFlare->SetFlareLight(sun.Get());
    mLensFlare->SetAspectRatio(host.GetScreenRatio());
    mLensFlare->SetFlareSpread(mLensFlareStretch);
    // Position and size are assigned by element name, so the configured names have to match those
    // in the flare model.
    for (const LensFlare& element : mLensFlareElements) {
        mLensFlare->SetFlarePosition(element.name, element.position);
        mLensFlare->SetFlareSize(element.name, element.size);
    }
    host.BindToRenderer(mLensFlare.Get());
}

void TrackResource::RemoveClouds()
{
    Object* clouds = mSceneRoot ? mSceneRoot->GetObjectByName("clouds") : nullptr;
    if (clouds == nullptr || !clouds->IsDerived(Spatial::TYPE))
        return;
    // Clouds stay only without snow and at scenery level 2 or more: level 1 in clear weather
    // removes them, and so does level 3 in snow.
    if (mWeatherId == WEATHER_SNOW || TrackResourceHost::Get().GetScenery() < 2)
        static_cast<Spatial*>(clouds)->DetachFromParent();
}

void TrackResource::AttachFallbackMaterial()
{
    GameAppConfig* config = TrackResourceHost::Get().GetConfig();
    if (config == nullptr || !mSceneRoot)
        return;
    // Ambient is the only colour that is not black, so these meshes reflect half of the ambient
    // light and give no diffuse or specular response.
    MaterialState::Description description;
    description.emissive = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    description.diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.shininess = 1.0f;
    // One material object is shared by the listed meshes, so changing it later would change them
    // together.
    Ptr<MaterialState> material(new MaterialState(description));
    std::vector<String> names;
    ReadTrackMeshList(config, mTrackId, "fallbackMat", names);
    for (const String& name : names) {
        Object* found = mSceneRoot->GetObjectByName(name);
        // Listed names come from the configuration and may not fit this scene; one that is missing
        // or is no Spatial is logged and the rest still get the material.
        if (found != nullptr && found->IsDerived(Spatial::TYPE))
            static_cast<Spatial*>(found)->SetGlobalState(material.Get());
        else
            LogWarning("TrackResource::Init: '%s' not found.", name.GetText());
    }
}

void TrackResource::GiveDiffuseTextureToSkier()
{
    if (!mSceneRoot)
        return;
    const String name(DIFFUSE_TEXTURE_NAME);
    Object* named = mSceneRoot->GetObjectByName(name);
    // The scene's own name search is tried first; only when it gives no texture are the effects of
    // the lockable meshes searched.
    LTexture* texture = named != nullptr && named->IsDerived(LTexture::TYPE) ? static_cast<LTexture*>(named)
                                                                             : FindEffectTexture(mSceneRoot.Get(), name);
    if (texture == nullptr)
        return;
    SkierResource* skier = TrackResourceHost::Get().GetSkierResource();
    DecalLMesh* tracks = skier != nullptr ? skier->GetSkiTracksMesh() : nullptr;
    LockableEffect* effect = tracks != nullptr ? tracks->GetEffect(0) : nullptr;
    ShaderDef* definition = effect != nullptr ? effect->GetShaderDef() : nullptr;
    // The name set below belongs to a shader effect definition; with another kind of shader, or
    // none, the tracks are left as they are.
    if (definition == nullptr || !definition->IsDerived(ShaderEffectDef::TYPE))
        return;
    auto* shader = static_cast<ShaderEffectDef*>(definition);
    // Texture 0 is the tracks' own picture (an empty place when it has none;
    // the renderer leaves such a unit off); the snow goes beside it, so the
    // next track's replaces this one's. The track's scene binds it.
    if (effect->GetTextureQuantity() == 0)
        effect->AppendTexture(nullptr);
    // Replaces the texture in place 1 when there is one. When SetTexture reports failure for a
    // lone texture 0, the append puts the snow at index 1, which is why place 0 had to be filled
    // first.
    if (!effect->SetTexture(1, texture))
        effect->AppendTexture(texture);
    // The number here must be the place the texture was just put in, because the name ties that
    // place to the sampler.
    shader->SetTextureName(1, String(SkierResource::SKI_TRACKS_DIFFUSE_SAMPLER));
    // An effect loaded already matched its samplers to the names it had
    // then: its diffuse sampler is pointed at unit 1 here. One loaded later
    // matches the new name itself.
    if (CgEffect* loaded = shader->GetEffect(); loaded != nullptr && loaded->IsLoaded()) {
        // Samplers are numbered separately from textures: if the diffuse sampler is number 3,
        // sampler 3 is pointed at texture 1.
        for (int32_t i = 0; i < loaded->GetSamplerCount(); ++i) {
            CgParameter* sampler = loaded->GetSampler(i);
            if (sampler != nullptr && sampler->GetName() == SkierResource::SKI_TRACKS_DIFFUSE_SAMPLER)
                shader->SetSamplerTexture(i, 1);
        }
    }}

SegmentedCurvef* TrackResource::GetSpline(const String& name) const
{
    // Entries need no null test, since TakeSplines appends only objects it has checked. The first
    // exact match wins.
    for (const Ptr<SegmentedCurvef>& spline : mSplines)
        if (spline->GetName() == name)
            return spline.Get();
    LogWarning("spline %s not found", name.GetText());
    // The caller gets a plain pointer to a curve held by mSplines, or null for an unknown name, so
    // it must test the result and not delete it.
    return nullptr;
}

} // namespace Ro3
