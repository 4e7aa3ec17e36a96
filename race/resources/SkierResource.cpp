/*
 * Loads the skier and builds from it the scene, skeletons, animations, pictures and trail meshes
 * that the game draws. Prepare queues the loading of every picture, scene and animation file;
 * Initialize then turns the loaded results into one scene tree, so it has to run after those
 * loads. The scene holds three skeletons: the skinned one from the file, an animated copy whose
 * mixer receives the animations, and an old copy. Image definitions are shared by name through a
 * process-wide registry, while loaders belong to each resource. The animation file list, the group
 * table and the loader array depend on one common order.
 */
#include "race/resources/SkierResource.h"

#include "app/images/CreateImageLoader.h"
#include "app/resources/LoaderResults.h"
#include "app/resources/ResourceHost.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "media/sound/SoundRenderer.h"
#include "profile/config/EditionReaders.h"
#include "profile/settings/SettingsEnvironment.h"
#include "render/Renderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/states/AlphaState.h"
#include "render/states/CullState.h"
#include "render/states/ZBufferState.h"
#include "scene/Light.h"
#include "scene/animation/Animation.h"
#include "scene/animation/CopyController.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkierResource, "SkierResource", Resource);

namespace {

// The modelling tool's cameras that the skier file still carries.
const char* const TOOL_CAMERAS[] = {"persp", "top", "front", "side"};

// The sun of every race until a track sets its own.
const Vector3f SUN_DIRECTION(-0.575f, -1.376f, -1.0f);

// Each trail mesh is built with its own set of these sizes, so the racing lines do not use up room
// meant for the ski tracks.
constexpr int32_t DECAL_VERTICES = 10000;
constexpr int32_t DECAL_INDICES = 10000;
constexpr int32_t DECAL_COUNT = 1000;

// Image definitions by name, shared by all skier resources of the process. The lock guards the map
// only, not the definitions in it.
struct ImageRegistry {
    std::mutex lock;
    std::map<std::string, Ptr<ImageDefinition>> images;
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
// static objects are initialised.
ImageRegistry& Images()
{
    static ImageRegistry registry;
    return registry;
}

// The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes suffice.
String ResourceDecimal(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return String(text);
}

// Index into [0, count), negative to the first, past the end to the last; -1 for an empty list.
int32_t ClampResourceStyle(int32_t index, int32_t count)
{
    // Tested before the sign: otherwise a negative index would give slot 0 of an empty list.
    if (count <= 0)
        return -1;
    if (index < 0)
        return 0;
    // With a count of 3, index 7 gives 2, while -4 has already given 0.
    return index >= count ? count - 1 : index;
}

// A style past the end still gets a picture, that of the last style; an empty list, as before
// PrepareImages, gives null.
ImageDefinition* Pick(const Array<Ptr<ImageDefinition>>& images, int32_t index)
{
    const int32_t slot = ClampResourceStyle(index, images.GetQuantity());
    return slot < 0 ? nullptr : images[slot].Get();
}

// Visits the bone itself before its children and also descends through nodes that are not bones,
// so a bone below a plain group node is reached too. A null tree or child is skipped.
template <class Visit> void ForEachBone(Spatial* spatial, const Visit& visit)
{
    if (spatial == nullptr)
        return;
    if (Bone* bone = dynamic_cast<Bone*>(spatial))
        visit(bone);
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            ForEachBone(node->GetChild(i), visit);
}

// With duplicate names the first bone in parent-before-child order wins; the walk still runs to
// its end, as ForEachBone has no early exit.
Bone* FindBone(Spatial* tree, const String& name)
{
    Bone* found = nullptr;
    ForEachBone(tree, [&](Bone* bone) {
        if (found == nullptr && bone->GetName() == name)
            found = bone;
    });
    return found;
}

// The children of target put into the order of the children of the same
// names in source, level by level; children without a match keep their
// order behind the matched ones.
void SortChildrenLike(Node* source, Node* target)
{
    if (source == nullptr || target == nullptr)
        return;
    // Holds counted references, which keep the children alive between DetachAllChildren and their
    // reattachment below.
    Array<Ptr<Spatial>> ordered(0, 1);
    // Example: source children A, B, C and target children C, X, A. This loop collects A and C, B
    // having no counterpart; the next one appends X, giving A, C, X.
    for (int32_t i = 0; i < source->GetQuantity(); ++i) {
        Spatial* model = source->GetChild(i);
        if (model == nullptr)
            continue;
        for (int32_t j = 0; j < target->GetQuantity(); ++j) {
            Spatial* child = target->GetChild(j);
            if (child != nullptr && child->GetName() == model->GetName()) {
                ordered.Append(Ptr<Spatial>(child));
                break;
            }
        }
    }
    // Collects what the source does not know, so that no child of the target is lost when all are
    // detached.
    for (int32_t j = 0; j < target->GetQuantity(); ++j) {
        Spatial* child = target->GetChild(j);
        if (child == nullptr)
            continue;
        bool taken = false;
        for (const Ptr<Spatial>& entry : ordered)
            taken = taken || entry.Get() == child;
        if (!taken)
            ordered.Append(Ptr<Spatial>(child));
    }
    target->DetachAllChildren();
    for (const Ptr<Spatial>& child : ordered)
        target->AttachChild(child.Get());
    // Pairs the children by name once more and descends where both sides are nodes. Only the
    // target's order changes; the source is just read.
    for (int32_t i = 0; i < source->GetQuantity(); ++i) {
        Node* model = dynamic_cast<Node*>(source->GetChild(i));
        if (model == nullptr)
            continue;
        for (int32_t j = 0; j < target->GetQuantity(); ++j) {
            Node* child = dynamic_cast<Node*>(target->GetChild(j));
            if (child != nullptr && child->GetName() == model->GetName()) {
                SortChildrenLike(model, child);
                break;
            }
        }
    }
}

// The decal mesh in which every skier's racing lines or ski tracks are drawn:
// blended over the snow, depth-tested without writing depth, both faces.
Ptr<DecalLMesh> MakeTrailMesh(const char* name, const String& texture)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(DECAL_VERTICES, DECAL_INDICES, DECAL_COUNT, texture, false, true, 0));
    mesh->SetName(String(name));
    mesh->SetGlobalState(new AlphaState(true, 4, 5, false, 7, 0.0f));
    mesh->SetGlobalState(new ZBufferState(true, false, 3));
    mesh->SetGlobalState(new CullState(false, CullState::FT_CCW, CullState::CT_BACK));
    return mesh;
}

// Each style is images to load: at least one, and never more than an
// edition may have.
int32_t StyleCount(int32_t count) { return std::clamp<int32_t>(count, 1, kMaxAvatarDesigns); }

} // namespace

// The delegated constructor sets up empty lists and default counts; the edition's counts then
// replace those. Without a configuration, or when reading it yields no file, the additional meshes
// name stays empty and Prepare skips that load.
SkierResource::SkierResource() : SkierResource(StyleCounts(), String())
{
    const AvatarCounts counts = SettingsEnvironment::Get().GetAvatarCounts();
    mCounts.dress = StyleCount(counts.dressCount);
    mCounts.equipment = StyleCount(counts.skiDesignCount);
    mCounts.helmet = StyleCount(counts.helmetDesignCount);
    if (GameAppConfig* config = SettingsEnvironment::Get().GetConfig()) {
        String file;
        if (ReadAdditionalMeshes(config, file))
            mAdditionalMeshesFile = file;
    }
}

// Counts given by the caller are limited in the body just like the edition's, so at least one
// image per style list is requested whatever is passed in.
SkierResource::SkierResource(const StyleCounts& counts, const String& additionalMeshesFile)
    : mAnimationLoaders(0, 1),
      mAnimationCursor(0),
      mDressColorBlendImages(0, 1),
      mDressDetailImages(0, 1),
      mEquipmentImages(0, 1),
      mHelmetImages(0, 1),
      mCounts(counts),
      mAdditionalMeshesFile(additionalMeshesFile)
{
    for (int32_t& range : mAnimationRanges)
        range = 0;
    mCounts.dress = StyleCount(mCounts.dress);
    mCounts.equipment = StyleCount(mCounts.equipment);
    mCounts.helmet = StyleCount(mCounts.helmet);
}

SkierResource::~SkierResource() = default;

// Lets go of the scene before the base class does its own unregistering.
void SkierResource::Unregister()
{
    mSkierScene = nullptr;
    Resource::Unregister();
}

// The order is a contract: GetAnimationGroupFirstFile holds indices into this list, and Prepare
// creates the loaders in the same order. Adding, removing or moving a name means adapting that
// table. In the first block l varies slowest and k fastest, although h comes first in the name:
// h2l3s1k2 has index 24 + 4 + 0 + 1 = 29.
std::vector<String> SkierResource::GetAnimationFiles()
{
    std::vector<String> files;
    files.reserve(57);
    const String folder(ANIMATION_FOLDER);
    char name[64];
    for (unsigned l = 1; l <= 3; ++l)
        for (unsigned h = 1; h <= 3; ++h)
            for (unsigned s = 1; s <= 2; ++s)
                for (unsigned k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%ul%us%uk%u", h, l, s, k);
                    files.push_back(folder + String(name));
                }
    // Nine files at 36 to 44; j2l3, for example, is at 36 + 3 + 2 = 41.
    for (unsigned j = 1; j <= 3; ++j)
        for (unsigned l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof(name), "j%ul%u", j, l);
            files.push_back(folder + String(name));
        }
    // Six files at 45 to 50, followed by three at 51 to 53 and the three single ones at 54, 55 and
    // 56.
    for (int n = 1; n <= 6; ++n)
        files.push_back(folder + String("ziel_c_0") + ResourceDecimal(n));
    for (int n = 1; n <= 3; ++n)
        files.push_back(folder + String("start_c_0") + ResourceDecimal(n));
    files.push_back(folder + String("menu"));
    files.push_back(folder + String("SkierMissFlagAnimSource"));
    files.push_back(folder + String("SkierLookBackAnimSource"));
    return files;
}

// GROUP_COUNT itself is accepted and gives 57, the end of the list, so the files of a group always
// run from its own value up to that of group + 1. Group 1 runs from 36 to below 45.
int32_t SkierResource::GetAnimationGroupFirstFile(int32_t group)
{
    static const int32_t FIRST[GROUP_COUNT + 1] = {0, 36, 45, 51, 54, 55, 56, 57};
    if (group < 0 || group > GROUP_COUNT)
        return -1;
    return FIRST[group];
}

// Returns a pointer without a reference of its own; a caller that keeps the definition must put it
// into a Ptr, as MakeImage does.
ImageDefinition* SkierResource::FindImage(const String& name)
{
    ImageRegistry& registry = Images();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.images.find(std::string(name.GetText()));
    return found == registry.images.end() ? nullptr : found->second.Get();
}

// Drops the registry's references only. Resources keep the definitions they hold, but a later
// MakeImage of the same name creates a new one.
void SkierResource::ClearImages()
{
    ImageRegistry& registry = Images();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.images.clear();
}

// Reuses a registered definition of that name, in which case both file names are ignored; a name
// must therefore stand for the same files everywhere. FindImage takes the registry lock itself,
// and the mutex is not recursive, so it must not be called with the lock held.
Ptr<ImageDefinition> SkierResource::MakeImage(const String& name, const String& colorFile, const String& alphaFile)
{
    Ptr<ImageDefinition> image(FindImage(name));
    if (!image) {
        Ptr<FileImageDefinition> file(new FileImageDefinition(colorFile.GetText(), alphaFile.GetText()));
        file->SetName(name);
        image = file.Get();
        ImageRegistry& registry = Images();
        std::lock_guard<std::mutex> hold(registry.lock);
        registry.images[std::string(name.GetText())] = image;
    }
    // Added for a reused definition too, because GetLoadedImage searches only this resource's
    // loaders. Without a resource host the loader gets null for file access and task manager.
    ResourceHost* host = GetResourceHost();
    AddImageLoader(CreateImageLoader(host != nullptr ? host->GetFileAccess() : nullptr, image.Get(), 0, 0, false,
                                     host != nullptr ? host->GetTaskManager() : nullptr, true)
                       .Get());
    return image;
}

void SkierResource::PrepareImages()
{
    const String folder(TEXTURE_FOLDER);
    // Emptied first, so that after a repeated call the position in each list still equals the
    // style number that Pick uses.
    mDressColorBlendImages.SetQuantity(0);
    mDressDetailImages.SetQuantity(0);
    mEquipmentImages.SetQuantity(0);
    mHelmetImages.SetQuantity(0);
    for (int32_t i = 0; i < mCounts.dress; ++i) {
        const String blend = String("dress_colorblend") + ResourceDecimal(i);
        mDressColorBlendImages.Append(MakeImage(blend, folder + blend + String(".jpg"), String()));
        const String detail = String("dress_detail") + ResourceDecimal(i);
        mDressDetailImages.Append(
            MakeImage(detail, folder + detail + String("_color.jpg"), folder + detail + String("_alpha.png")));
    }
    mShirtImage = MakeImage(String("shirt"), folder + String("shirt_color.jpg"), folder + String("shirt_alpha.png"));
    for (int32_t i = 0; i < mCounts.equipment; ++i) {
        const String equip = String("equip") + ResourceDecimal(i);
        mEquipmentImages.Append(
            MakeImage(equip, folder + equip + String("_color.jpg"), folder + equip + String("_alpha.png")));
    }
    mShoesImage = MakeImage(String("shoes"), folder + String("shoes_color.jpg"), folder + String("shoes_alpha.png"));
    // Uses the files of the shoes under a name of its own, so gloves and shoes have separate
    // definitions.
    mGlovesImage = MakeImage(String("gloves"), folder + String("shoes_color.jpg"), folder + String("shoes_alpha.png"));
    for (int32_t i = 0; i < mCounts.helmet; ++i) {
        const String helmet = String("helmet") + ResourceDecimal(i);
        mHelmetImages.Append(MakeImage(helmet, folder + helmet + String(".dds"), String()));
    }
}

// Only requests the loads; nothing is taken from them until Initialize.
void SkierResource::Prepare()
{
    PrepareImages();
    mSceneLoader = LoadObjectFile(String(SCENE_FILE));
    mMenuAnimationLoader = LoadObjectFile(String(MENU_ANIMATION_FILE));
    // A null loader tells Initialize that no additional meshes are wanted, which is not reported
    // as a failure.
    mAdditionalMeshesLoader = nullptr;
    if (mAdditionalMeshesFile.GetLength() > 0)
        mAdditionalMeshesLoader = LoadObjectFile(mAdditionalMeshesFile);
    mAnimationLoaders.SetQuantity(0);
    // One loader per listed file, in list order, since AttachAnimations finds the loader of a file
    // by its position.
    for (const String& file : GetAnimationFiles())
        mAnimationLoaders.Append(LoadObjectFile(file));
}

ImageDefinition* SkierResource::GetDressColorBlendImage(int32_t style) const { return Pick(mDressColorBlendImages, style); }

ImageDefinition* SkierResource::GetDressDetailImage(int32_t style) const { return Pick(mDressDetailImages, style); }

ImageDefinition* SkierResource::GetEquipmentImage(int32_t design) const { return Pick(mEquipmentImages, design); }

ImageDefinition* SkierResource::GetHelmetImage(int32_t design) const { return Pick(mHelmetImages, design); }

// Compares definitions by address, not by name, and gives null while the matching loader is still
// loading.
Ptr<Image> SkierResource::GetLoadedImage(const ImageDefinition* definition) const
{
    if (definition == nullptr)
        return Ptr<Image>();
    for (const Ptr<ImageLoader>& loader : GetImageLoaders())
        if (loader && loader->GetDefinition() == definition && loader->IsLoaded())
            return loader->GetImage();
    return Ptr<Image>();
}

// The mixer index at which the group's animations begin. 0 is also the answer for an unknown group
// and before AttachAnimations has run, so it does not prove that anything was loaded.
int32_t SkierResource::GetAnimationRange(int32_t group) const
{
    return group >= 0 && group < GROUP_COUNT ? mAnimationRanges[group] : 0;
}

// Gives each bone of the target a controller whose source is the bone of the same name in the
// source tree. Target bones without a namesake are left as they are.
void SkierResource::AttachCopyControllers(Spatial* source, Spatial* target)
{
    if (source == nullptr)
        return;
    ForEachBone(target, [&](Bone* bone) {
        Bone* model = FindBone(source, bone->GetName());
        if (model == nullptr)
            return;
        Ptr<CopyController> controller(new CopyController());
        controller->SetSource(model);
        bone->AttachController(controller.Get());
    });
}

// Only a missing skier scene ends the work early, and then no decal meshes exist either. Missing
// additional meshes, bones or animations are logged, and the remaining steps still run.
void SkierResource::Initialize()
{
    Ptr<Spatial> scene;
    if (mSceneLoader && mSceneLoader->IsLoaded() && !mSceneLoader->HasFailed())
        scene = GetSpatial(mSceneLoader, Array<String>(0, 1));
    // The cast of a null scene is null as well, so a failed load and a root that is no node end in
    // the same test.
    mSkierScene = dynamic_cast<Node*>(scene.Get());
    if (!mSkierScene) {
        LogError("SkierResource: unable to load skier scene");
        return;
    }
    if (mAdditionalMeshesLoader) {
        Ptr<Spatial> meshes;
        if (mAdditionalMeshesLoader->IsLoaded() && !mAdditionalMeshesLoader->HasFailed())
            meshes = GetSpatial(mAdditionalMeshesLoader, Array<String>(0, 1));
        mAdditionalMeshes = dynamic_cast<Node*>(meshes.Get());
        if (!mAdditionalMeshes)
            LogWarning("SkierResource: additional meshes '%s' hold no node", mAdditionalMeshesFile.GetText());
    }
    // AttachAnimations uses the animated skeleton unchecked and may run only after
    // PrepareSkeletons has succeeded.
    if (PrepareSkeletons())
        AttachAnimations();
    CleanScene();
    AttachSoundNodes();
    SortSkeletonChildren();
    MakeDecalMeshes();
}

// Renames the root bone of the file and derives the other two skeletons from it. Both copies are
// made before either is inserted, so a failure leaves the scene without a partial set.
bool SkierResource::PrepareSkeletons()
{
    mSkierScene->SetName(String("SceneRoot"));
    mSkinnedSkeleton = FindBone(mSkierScene.Get(), String("bkn_c"));
    if (!mSkinnedSkeleton) {
        LogError("SkierResource: bone 'bkn_c' not found in the skier scene");
        return false;
    }
    // Only the roots get new names; the bones below are not renamed, as they are paired by name
    // across skeletons.
    mSkinnedSkeleton->SetName(String("rootbone_skinned"));
    mAnimatedSkeleton = dynamic_cast<Bone*>(mSkinnedSkeleton->Copy().Get());
    if (!mAnimatedSkeleton) {
        LogError("SkierResource: could not copy the skeleton");
        return false;
    }
    mAnimatedSkeleton->SetName(String("rootbone_animated"));
    // The mixer's blend starts from the pose the bones have in the file.
    ForEachBone(mAnimatedSkeleton.Get(), [](Bone* bone) {
        for (int32_t i = 0; i < bone->GetControllerQuantity(); ++i) {
            MixerController* mixer = dynamic_cast<MixerController*>(bone->GetController(i));
            if (mixer == nullptr)
                continue;
            mixer->SetTranslation(bone->GetLocal().GetTranslate());
            mixer->SetRotation(bone->GetLocal().GetMatrix());
        }
    });
    // Copied from the animated skeleton after its mixers received their starting pose, not from
    // the skinned one.
    mOldSkeleton = dynamic_cast<Bone*>(mAnimatedSkeleton->Copy().Get());
    if (!mOldSkeleton) {
        LogError("SkierResource: could not copy the skeleton");
        return false;
    }
    mOldSkeleton->SetName(String("rootbone_old"));
    // Two insertions at index 0 leave the old skeleton first and the animated one second, ahead of
    // the children from the file.
    mSkierScene->InsertChild(0, mAnimatedSkeleton.Get());
    mSkierScene->InsertChild(0, mOldSkeleton.Get());
    return true;
}

void SkierResource::AttachAnimations()
{
    Mixer* mixer = mAnimatedSkeleton->GetMixer();
    if (mixer == nullptr) {
        LogError("SkierResource: the animated skeleton has no mixer");
        return;
    }
    const std::vector<String> files = GetAnimationFiles();
    mAnimationCursor = 0;
    for (int32_t group = 0; group < GROUP_COUNT; ++group) {
        // Taken from the mixer rather than the file table, because files that fail add nothing. If
        // the mixer starts empty and one of the first 36 files is missing, group 1 begins at 35.
        mAnimationRanges[group] = mixer->GetAnimationCount();
        for (int32_t file = GetAnimationGroupFirstFile(group); file < GetAnimationGroupFirstFile(group + 1); ++file) {
            // Advanced before any check, so a skipped file does not shift the loaders of those
            // after it.
            const int32_t cursor = mAnimationCursor++;
            if (cursor >= mAnimationLoaders.GetQuantity())
                continue;
            Ptr<StreamLoader> loader = mAnimationLoaders[cursor];
            if (!loader || !loader->IsLoaded() || loader->HasFailed()) {
                LogWarning("SkierResource: animation '%s' not loaded", files[static_cast<size_t>(file)].GetText());
                continue;
            }
            Array<String> names(0, 1);
            // The animation is requested under the same folder and name its file was loaded with.
            names.Append(files[static_cast<size_t>(file)]);
            Ptr<Object> animation = GetAnimation(loader, names);
            if (Animation* source = dynamic_cast<Animation*>(animation.Get()))
                mixer->AddAnimation(source);
        }
    }
}

void SkierResource::CleanScene()
{
    for (const char* camera : TOOL_CAMERAS) {
        // Repeats until no object of the name is left. One without a parent cannot be detached and
        // would be found again forever, hence the break.
        while (Spatial* found = dynamic_cast<Spatial*>(mSkierScene->GetObjectByName(String(camera)))) {
            if (found->GetParent() == nullptr)
                break;
            found->DetachFromParent();
        }
    }
    // Hidden instead of detached, so the box can still be found in the scene.
    if (Spatial* box = dynamic_cast<Spatial*>(mSkierScene->GetObjectByName(String("skier_collisionbox_mesh"))))
        box->SetForceCull(true);
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    SoundRenderer* sound = system != nullptr ? dynamic_cast<SoundRenderer*>(system->GetSoundRenderer()) : nullptr;
    // One of the two is enough to bind; the other is then passed as null.
    if (renderer == nullptr && sound == nullptr)
        return;
    mSkierScene->Bind(renderer, sound);
    if (mAdditionalMeshes)
        mAdditionalMeshes->Bind(renderer, sound);
}

void SkierResource::AttachSoundNodes()
{
    Node* both = dynamic_cast<Node*>(mSkierScene->GetObjectByName(String("skier_both")));
    // The drawn skeleton carries them, so that every avatar copied from the
    // scene takes its sounds along.
    Bone* carrier = FindBone(mSkinnedSkeleton.Get(), String("kfr_c"));
    if (both == nullptr || carrier == nullptr)
        return;
    for (const char* name : {"sounds", "sounds_ski"}) {
        Spatial* sounds = both->GetChildByName(String(name));
        if (sounds == nullptr)
            continue;
        // A copy is attached, so the original stays in place under its group.
        Ptr<Object> copy = sounds->Copy();
        if (Spatial* spatial = dynamic_cast<Spatial*>(copy.Get()))
            carrier->AttachChild(spatial);
    }
}

// Runs even when copying a skeleton failed, as SortChildrenLike ignores a null target. The sound
// nodes on the skinned skeleton have no counterpart in the copies and are passed over.
void SkierResource::SortSkeletonChildren()
{
    if (!mSkinnedSkeleton)
        return;
    SortChildrenLike(mSkinnedSkeleton.Get(), mAnimatedSkeleton.Get());
    SortChildrenLike(mSkinnedSkeleton.Get(), mOldSkeleton.Get());
}

// Gives the ski tracks two effects, shader first and plain second, while the racing lines keep the
// effect they were made with.
void SkierResource::MakeDecalMeshes()
{
    mRacingLinesMesh = MakeTrailMesh("racingLines", String());
    mSkiTracksMesh = MakeTrailMesh("SkierTracks", String(SKID_MARKS_FILE));
    LockableEffect* effect = mSkiTracksMesh->GetEffect(0);
    if (effect == nullptr)
        return;
    Ptr<ShaderEffectDef> shader(new ShaderEffectDef(String(SKI_TRACKS_SHADER), String(), false, String()));
    shader->SetTextureName(0, String(SKI_TRACKS_SAMPLER));
    effect->SetShaderDef(shader.Get());
    // A renderer that cannot draw the shader effect (shaders off, or an effect
    // file it cannot load) would otherwise draw the tracks with no effect at
    // all: untextured quads in the vertex colour, a flat band down the slope.
    // It takes this one instead: the same picture on the same texture
    // coordinates, modulated by the vertex colours and blended by their alpha.
    Ptr<LockableEffect> plain(new LockableEffect(effect->GetVertexData(), nullptr));
    plain->SetName(String("SkierTracksPlain"));
    plain->AppendTexture(effect->GetTexture(0));
    // Attached behind the shader effect, so that a search for the first supported effect reaches
    // it only when the shader one is refused.
    mSkiTracksMesh->AttachEffect(plain.Get());
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    // The light is added only when the renderer supports the shader effect; the plain one works
    // without it.
    if (renderer == nullptr || !renderer->CheckEffectSupport(effect))
        return;
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    // Scaled to length 1 on a local copy, as the constant is about 1.796 long: the result is
    // roughly (-0.320, -0.766, -0.557).
    Vector3f direction = SUN_DIRECTION;
    direction.Normalize();
    sun->SetDirection(direction);
    mSkiTracksMesh->AttachLight(sun.Get());
}

} // namespace Ro3
