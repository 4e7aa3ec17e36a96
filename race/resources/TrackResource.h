#pragma once
// The resource that loads one track for one weather and builds what a race
// needs from it: the scene root, the track curve and the other splines, the
// replay cameras, the two physics terrain trees with their material, the
// terrain maps, the sky box, the lens flare, the eco systems, the scene-light
// list and the fallback material. The race mode creates it; the loading mode
// calls Prepare when loading begins and Initialize when every load is done.
//
// Files: the scene package (the host's scene file of the track name), and in
// the scene folder the track name followed by "_cam" (replay cameras) and
// "_physics" (object 0: the collision soup); the sky box from its path;
// "scene/lensflare/lensflare"; each eco system's model file; the pictures
// "textures/<track>/<feature map>", "textures/<track>/worldShadowSmall.png"
// and in snow "textures/<track>/fogmap.png". Every failure is logged and the
// building goes on with what exists.
//
// The scene's texture "trackDiffuseTex" (the snow picture) is handed to the
// skier resource's ski-tracks effect, which samples it to blend the tracks
// into the snow.
#include "app/resources/Resource.h"
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/text/String.h"
#include "profile/config/ConfigRecords.h"
#include "scene/billboards/LensflareNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class FeatureMap;
class HeightMapPolySoupP2;
class MaterialP;
class Node;
class ReplayCamera;
class Spatial;

class TrackResource : public Resource {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t WEATHER_SNOW = 4;
    static constexpr const char* DIFFUSE_TEXTURE_NAME = "trackDiffuseTex";

    TrackResource(int32_t trackId, const String& sceneFolder, const String& trackName, const String& skyBoxPath,
                  const String& featureMapName, const ColorRGBA& shadowColor, int32_t weatherId);
    ~TrackResource() override;

    // Takes the scene out of the ad statistics, then leaves the manager.
    void Unregister() override;
    // Copies the configured texture files and starts every load.
    void Prepare() override;
    // Builds the track from the finished loads.
    void Initialize() override;

    // Copies each configured (source, destination) texture pair beside its
    // source, unless the destination is newer. A name that could leave the
    // content folder ("..", a leading '/' or '\\', a ':') is refused with a line.
    void CopyTextureFiles();
    // The lens flare over the lens-flare scene, unless in snow or with scenery 0.
    void BuildLensFlare();
    // The spline of that name, or null (logged).
    SegmentedCurvef* GetSpline(const String& name) const;

    // The index of the name in the soup's material names; -1 when it is not
    // there or there is no soup.
    static int32_t FindMaterialIndex(const PolySoup* soup, const String& name);
    // Applies the configured uv replacements of the edition, track and
    // weather to the scene; the number of replacements done.
    static int32_t ApplyUvReplacements(Node* sceneRoot, const String& edition, const String& trackName,
                                       int32_t weatherId);
    // The direction of the sun's light, normalised.
    static Vector3f GetDefaultSunDirection();

    int32_t GetTrackId() const { return mTrackId; }
    const String& GetSceneFolder() const { return mSceneFolder; }
    const String& GetTrackName() const { return mTrackName; }
    const String& GetSkyBoxPath() const { return mSkyBoxPath; }
    const String& GetFeatureMapName() const { return mFeatureMapName; }
    const ColorRGBA& GetShadowColor() const { return mShadowColor; }
    int32_t GetWeatherId() const { return mWeatherId; }

    PolySoup* GetPhysicsSoup() const { return mPhysicsSoup.Get(); }
    Node* GetSceneRoot() const { return mSceneRoot.Get(); }
    SegmentedCurvef* GetTrackCurve() const { return mTrackCurve.Get(); }
    Node* GetSkyBox() const { return mSkyBox.Get(); }
    const Array<Ptr<Spatial>>& GetEcoSystemNodes() const { return mEcoSystemNodes; }
    // The triangles of "physTrack".
    HeightMapPolySoupP2* GetTrackTerrain() const { return mTrackTerrain.get(); }
    // The triangles of "physTrack", then those of "physOffroad".
    HeightMapPolySoupP2* GetTrackAndOffroadTerrain() const { return mTrackAndOffroadTerrain.get(); }
    const Array<Ptr<MaterialP>>& GetMaterials() const { return mMaterials; }
    // The pictures laid over the terrain node, null when they did not load:
    // the feature map (channel 0: on the course at 128 or more; channel 1:
    // the snow surface), the shadow map (channel 0: light) and, in snow, the
    // fog map.
    FeatureMap* GetFeatureMap() const { return mFeatureMap.get(); }
    FeatureMap* GetShadowMap() const { return mShadowMap.get(); }
    FeatureMap* GetFogMap() const { return mFogMap.get(); }
    // The terrain node the maps lie over, null without one.
    Spatial* GetMapNode() const { return mMapNode.Get(); }
    const Array<Ptr<ReplayCamera>>& GetReplayCameras() const { return mReplayCameras; }
    const Array<Ptr<SegmentedCurvef>>& GetSplines() const { return mSplines; }
    const std::vector<EcoSystemDefinition>& GetEcoSystemDefinitions() const { return mEcoSystemDefinitions; }
    LensflareNode* GetLensFlare() const { return mLensFlare.Get(); }
    float GetLensFlareStretch() const { return mLensFlareStretch; }
    const std::vector<LensFlare>& GetLensFlareElements() const { return mLensFlareElements; }
    bool HasLensFlareConfig() const { return mHasLensFlareConfig; }
    const std::vector<String>& GetSceneLightMeshes() const { return mSceneLightMeshes; }

private:
    void PrepareEcoSystems();
    void TakeSplines();
    void TakeSkyBox();
    void TakeReplayCameras();
    void BuildTrackPhysics();
    void LoadTerrainMaps();
    void LoadFogMap();
    void RemoveClouds();
    void AttachFallbackMaterial();
    void GiveDiffuseTextureToSkier();

    int32_t mTrackId;
    String mSceneFolder;
    String mTrackName;
    String mSkyBoxPath;
    String mFeatureMapName;
    ColorRGBA mShadowColor;
    int32_t mWeatherId;

    Ptr<StreamLoader> mSceneLoader;
    Ptr<StreamLoader> mSkyBoxLoader;
    Ptr<StreamLoader> mCameraLoader;
    Ptr<StreamLoader> mPhysicsLoader;
    Ptr<StreamLoader> mLensFlareLoader;
    Array<Ptr<StreamLoader>> mEcoSystemLoaders;
    Ptr<PolySoup> mPhysicsSoup;
    Ptr<Node> mSceneRoot;
    Ptr<SegmentedCurvef> mTrackCurve;
    Ptr<Node> mSkyBox;
    Array<Ptr<Spatial>> mEcoSystemNodes;
    std::unique_ptr<HeightMapPolySoupP2> mTrackTerrain;
    std::unique_ptr<HeightMapPolySoupP2> mTrackAndOffroadTerrain;
    Array<Ptr<MaterialP>> mMaterials;
    Ptr<Spatial> mMapNode;
    std::unique_ptr<FeatureMap> mShadowMap;
    std::unique_ptr<FeatureMap> mFeatureMap;
    std::unique_ptr<FeatureMap> mFogMap;
    Array<Ptr<ReplayCamera>> mReplayCameras;
    Array<Ptr<SegmentedCurvef>> mSplines;
    std::vector<EcoSystemDefinition> mEcoSystemDefinitions;
    Ptr<LensflareNode> mLensFlare;
    float mLensFlareStretch;
    std::vector<LensFlare> mLensFlareElements;
    bool mHasLensFlareConfig;
    std::vector<String> mSceneLightMeshes;
};

} // namespace Ro3
