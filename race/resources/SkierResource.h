#pragma once
// The content every skier is built from, loaded once: the skier scene (male,
// female, ghost and shadow models, skeleton, skis, poles, helmets, sound
// nodes), the menu animation, the edition's additional meshes, the skier
// animations and the texture images of every dress, equipment and helmet
// style. Initialize prepares the three skeletons a skier model needs (the
// skinned one of the scene, an animated copy carrying the mixer and an old
// copy for blending) and the two shared decal meshes in which all racing
// lines and all ski tracks are drawn. Found through the resource manager by
// its run-time type.
#include "app/resources/Resource.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "render/images/ImageDefinition.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "scene/generated/DecalLMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Spatial;

class SkierResource : public Resource {
    RO3_DECLARE_RTTI
public:
    // The groups of the skier animations, in loading order; each range holds
    // the mixer's animation count before the group was added.
    enum AnimationGroup {
        TURNS = 0,    // 36 turning animations
        JUMPS = 1,    // 9 jump animations
        FINISH = 2,   // 6 finish animations
        START = 3,    // 3 start animations
        MENU = 4,     // the menu pose
        MISS_FLAG = 5,
        LOOK_BACK = 6,
        GROUP_COUNT = 7
    };

    // The style counts: how many dress, equipment (ski design) and helmet
    // images are made. Each counts as at least 1.
    struct StyleCounts {
        int32_t dress = 1;
        int32_t equipment = 1;
        int32_t helmet = 1;
    };

    static constexpr const char* SCENE_FILE = "scene/skier/skier";
    static constexpr const char* MENU_ANIMATION_FILE = "scene/skier/ani/menu";
    static constexpr const char* TEXTURE_FOLDER = "textures/skier/";
    static constexpr const char* ANIMATION_FOLDER = "scene/skier/ani/";
    static constexpr const char* SKID_MARKS_FILE = "textures/skidmarks.dds";
    static constexpr const char* SKI_TRACKS_SHADER = "shaders/qv_skiertracks.cgfx";
    static constexpr const char* SKI_TRACKS_SAMPLER = "qvt_gColorSampler";
    // The ski-tracks effect's sampler of the track's diffuse snow picture
    // (its texture 1, handed over by the track resource).
    static constexpr const char* SKI_TRACKS_DIFFUSE_SAMPLER = "qvt_gEMDiffuseSampler";

    // Counts and additional meshes from the running edition's avatar.
    SkierResource();
    // Explicit counts and additional-meshes file (empty: none).
    SkierResource(const StyleCounts& counts, const String& additionalMeshesFile);
    ~SkierResource() override;

    // Drops the skier scene and leaves the resource manager.
    void Unregister() override;
    // Makes the images and starts every load.
    void Prepare() override;
    // Builds the skeletons, attaches the animations, cleans and binds the
    // scene and makes the decal meshes; a load without a scene node is
    // logged and leaves everything else unmade.
    void Initialize() override;

    // For every bone of the target tree (recursively), a copy controller that
    // copies the source tree's bone of the same name. Bones without a match
    // get none.
    static void AttachCopyControllers(Spatial* source, Spatial* target);

    // The animation file names (folder included) in loading order, with the
    // index of the first file of each group.
    static std::vector<String> GetAnimationFiles();
    static int32_t GetAnimationGroupFirstFile(int32_t group);

    // The images; the index is clamped into its list (negative to the first,
    // past the end to the last); null when the list is empty.
    ImageDefinition* GetDressColorBlendImage(int32_t style) const;
    ImageDefinition* GetDressDetailImage(int32_t style) const;
    ImageDefinition* GetShirtImage() const { return mShirtImage.Get(); }
    ImageDefinition* GetEquipmentImage(int32_t design) const;
    ImageDefinition* GetShoesImage() const { return mShoesImage.Get(); }
    ImageDefinition* GetGlovesImage() const { return mGlovesImage.Get(); }
    ImageDefinition* GetHelmetImage(int32_t design) const;
    // The image this resource's loader made of the definition (the pixels
    // the dress compositing reads); null while loading, after a failed load
    // and for a definition it does not load.
    Ptr<Image> GetLoadedImage(const ImageDefinition* definition) const;
    int32_t GetDressImageCount() const { return mDressColorBlendImages.GetQuantity(); }
    int32_t GetEquipmentImageCount() const { return mEquipmentImages.GetQuantity(); }
    int32_t GetHelmetImageCount() const { return mHelmetImages.GetQuantity(); }

    // Null until Initialize built them.
    Node* GetSkierScene() const { return mSkierScene.Get(); }
    Node* GetAdditionalMeshes() const { return mAdditionalMeshes.Get(); }
    Bone* GetSkinnedSkeleton() const { return mSkinnedSkeleton.Get(); }
    Bone* GetAnimatedSkeleton() const { return mAnimatedSkeleton.Get(); }
    Bone* GetOldSkeleton() const { return mOldSkeleton.Get(); }
    DecalLMesh* GetRacingLinesMesh() const { return mRacingLinesMesh.Get(); }
    DecalLMesh* GetSkiTracksMesh() const { return mSkiTracksMesh.Get(); }

    // The mixer's animation count before the group; 0 before Initialize.
    int32_t GetAnimationRange(int32_t group) const;
    const StyleCounts& GetStyleCounts() const { return mCounts; }
    const String& GetAdditionalMeshesFile() const { return mAdditionalMeshesFile; }
    StreamLoader* GetSceneLoader() const { return mSceneLoader.Get(); }
    StreamLoader* GetMenuAnimationLoader() const { return mMenuAnimationLoader.Get(); }
    StreamLoader* GetAdditionalMeshesLoader() const { return mAdditionalMeshesLoader.Get(); }
    const Array<Ptr<StreamLoader>>& GetAnimationLoaders() const { return mAnimationLoaders; }

    // The image registry shared by every skier resource: a definition is
    // reused by its name (the file name without folder and extension).
    static ImageDefinition* FindImage(const String& name);
    static void ClearImages();

private:
    // The registered definition of that name, else a new file definition of
    // the two files, registered; its loader is started either way.
    Ptr<ImageDefinition> MakeImage(const String& name, const String& colorFile, const String& alphaFile);
    void PrepareImages();
    bool PrepareSkeletons();
    void AttachAnimations();
    void CleanScene();
    void AttachSoundNodes();
    void SortSkeletonChildren();
    void MakeDecalMeshes();

    Ptr<Bone> mSkinnedSkeleton;
    Ptr<Bone> mAnimatedSkeleton;
    Ptr<Bone> mOldSkeleton;
    Ptr<Node> mSkierScene;
    Ptr<Node> mAdditionalMeshes;
    Ptr<StreamLoader> mSceneLoader;
    Ptr<StreamLoader> mMenuAnimationLoader;
    Array<Ptr<StreamLoader>> mAnimationLoaders;
    Ptr<StreamLoader> mAdditionalMeshesLoader;
    int32_t mAnimationRanges[GROUP_COUNT];
    int32_t mAnimationCursor;
    Array<Ptr<ImageDefinition>> mDressColorBlendImages;
    Array<Ptr<ImageDefinition>> mDressDetailImages;
    Ptr<ImageDefinition> mShirtImage;
    Array<Ptr<ImageDefinition>> mEquipmentImages;
    Ptr<ImageDefinition> mShoesImage;
    Ptr<ImageDefinition> mGlovesImage;
    Array<Ptr<ImageDefinition>> mHelmetImages;
    Ptr<DecalLMesh> mRacingLinesMesh;
    Ptr<DecalLMesh> mSkiTracksMesh;

    StyleCounts mCounts;
    String mAdditionalMeshesFile;
};

} // namespace Ro3
