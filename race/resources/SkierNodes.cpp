/*
 * Builds skis and whole avatars as scene trees from one loaded skier scene, and supplies the
 * definitions and the equipment colour for them. The scene is cached and copied for each request,
 * so the builders can detach and rename parts of their copy. CreateAvatarNode moves parts of it
 * under a new root: skeletons, body and menu parts first, then helmet, skis and poles on their
 * bones, and finally what is left. One installed instance is reached through Get, and Reset drops
 * the cached scene and picture.
 */
#include "race/resources/SkierNodes.h"

#include "app/images/LoadPicture.h"
#include "app/images/Picture.h"
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierResource.h"
#include "race/resources/SkierTextures.h"
#include "render/Renderer.h"
#include "render/textures/BlendParams.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "scene/geometry/LockableGeometry.h"

#include <cstdio>

namespace Ro3 {

namespace {

// Not owned: whoever installs an instance keeps it alive, and null means that none is installed.
SkierNodes* gInstalled = nullptr;

String Decimal(int32_t value)
{
    // The longest value, -2147483648, needs 11 characters and the terminator, so 16 bytes suffice.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return String(text);
}

// With a count of 4, index -3 becomes 0 and 9 becomes 3. An empty list also gives 0, which is no
// valid index there, so callers test for emptiness first.
int32_t ClampIndex(int32_t index, int32_t count)
{
    if (index < 0 || count <= 0)
        return 0;
    return index >= count ? count - 1 : index;
}

// Unlike ClampIndex, an index outside the list does not fall back to a neighbour but gives a fixed
// default entry.
MeshDesign DefinitionAt(const std::vector<MeshDesign>& list, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return MeshDesign{-1, 0};
    return list[static_cast<size_t>(index)];
}

Spatial* FindSpatial(Spatial* tree, const String& name)
{
    return tree != nullptr ? dynamic_cast<Spatial*>(tree->GetObjectByName(name)) : nullptr;
}

LockableGeometry* FindMesh(Spatial* tree, const String& name)
{
    return dynamic_cast<LockableGeometry*>(FindSpatial(tree, name));
}

// Takes the element out of its parent, keeping it alive for the caller.
Ptr<Spatial> Detach(Spatial* element)
{
    // The reference is taken before the element leaves its parent, because the parent's may be the
    // last one and the element would be destroyed.
    Ptr<Spatial> kept(element);
    if (element != nullptr && element->GetParent() != nullptr)
        element->DetachFromParent();
    return kept;
}

// Without a renderer FirstSupportedEffect goes by the enabled flag, so after this call it picks a
// later effect of the mesh.
void DisableFirstEffect(LockableGeometry* mesh)
{
    if (mesh == nullptr)
        return;
    if (LockableEffect* first = mesh->GetEffect(0))
        first->SetEnabled(false);
}

// The image of a style in the numbering of the avatar node: at or past the
// end of the list none, negative as 0.
ImageDefinition* StyleImage(ImageDefinition* (SkierResource::*get)(int32_t) const, int32_t count, int32_t index)
{
    // With a count of 3, index 3 gives no image, while -1 gives image 0.
    SkierResource* resource = FindSkierResource();
    if (resource == nullptr || index >= count)
        return nullptr;
    return (resource->*get)(index < 0 ? 0 : index);
}

ImageDefinition* EquipmentImage(int32_t design)
{
    SkierResource* resource = FindSkierResource();
    return resource != nullptr
               ? StyleImage(&SkierResource::GetEquipmentImage, resource->GetEquipmentImageCount(), design)
               : nullptr;
}

ImageDefinition* HelmetImage(int32_t design)
{
    SkierResource* resource = FindSkierResource();
    return resource != nullptr ? StyleImage(&SkierResource::GetHelmetImage, resource->GetHelmetImageCount(), design)
                               : nullptr;
}

// The first child of an additional mesh when it is a lockable mesh.
Ptr<LockableGeometry> AdditionalShape(int32_t meshIndex, const String& baseName)
{
    Ptr<Node> holder = GetAdditionalMesh(meshIndex, baseName);
    if (!holder || holder->GetQuantity() == 0)
        return Ptr<LockableGeometry>();
    // The shape is held here and taken out of its holder, so it outlives the holder, which goes at
    // the return, and is free to get a new parent.
    Ptr<LockableGeometry> shape(dynamic_cast<LockableGeometry*>(holder->GetChild(0)));
    if (shape)
        Detach(shape.Get());
    return shape;
}

// The texture placed by the rule of the helmet, skis and poles: an effect
// without named textures takes it as texture 0 under the old texture's name,
// else every texture of that name is replaced.
void PlaceStyleTexture(LockableGeometry* mesh, ImageDefinition* image, const String& name)
{
    // Nothing changes when the mesh, a supported effect, its textures or the image is missing: the
    // mesh keeps the look it came with.
    LockableEffect* effect = FirstSupportedEffect(mesh);
    if (effect == nullptr || effect->GetTextureQuantity() == 0 || image == nullptr)
        return;
    if (!HasNamedTextures(*effect)) {
        LTexture* old = effect->GetTexture(0);
        SetEffectTexture(*mesh, *effect, 0,
                         MakeSkierTexture(image, old != nullptr ? old->GetName() : String(), BlendParams::AM_DECAL));
        return;
    }
    ReplaceNamedTexture(*mesh, *effect, name, MakeSkierTexture(image, name, BlendParams::AM_DECAL));
}

} // namespace

SkierNodes::SkierNodes(const AvatarDefinitions& definitions)
    : mDefinitions(definitions), mEquipColorsRead(false), mFileAccess(nullptr)
{
}

SkierNodes::~SkierNodes()
{
    // Clears the global pointer only if it still points here; another instance installed since
    // then must stay reachable.
    if (gInstalled == this)
        gInstalled = nullptr;
}

SkierNodes* SkierNodes::Get() { return gInstalled; }

void SkierNodes::Install(SkierNodes* nodes) { gInstalled = nodes; }

void SkierNodes::Reset()
{
    mSkierScene = nullptr;
    mEquipColors.reset();
    // Cleared together with the picture: if the flag stayed set, ComputeEquipColor would not read
    // the picture again and would answer white.
    mEquipColorsRead = false;
}

MeshDesign SkierNodes::GetSkiDefinition(int32_t style) const { return DefinitionAt(mDefinitions.skis, style); }

MeshDesign SkierNodes::GetHelmetDefinition(int32_t style) const { return DefinitionAt(mDefinitions.helmets, style); }

int32_t SkierNodes::GetSkiDefinitionDesign(int32_t index) const
{
    if (mDefinitions.skis.empty())
        return 0;
    const int32_t count = static_cast<int32_t>(mDefinitions.skis.size());
    // Clamps where GetSkiDefinition falls back to the default entry: with 5 skis, index 7 gives
    // the design of entry 4.
    return mDefinitions.skis[static_cast<size_t>(ClampIndex(index, count))].design;
}

void SkierNodes::CorrectAppearance(SkierAppearance& appearance, bool negativesToo) const
{
    // A style equal to the count is already outside. With negativesToo false, a negative style is
    // left for the caller to handle.
    const auto outside = [negativesToo](int32_t style, int32_t count) {
        return style >= count || (negativesToo && style < 0);
    };
    if (outside(appearance.GetDressStyle(), mDefinitions.dressCount))
        appearance.SetDressStyle(0);
    if (outside(appearance.GetSkiStyle(), static_cast<int32_t>(mDefinitions.skis.size())))
        appearance.SetSkiStyle(0);
    if (outside(appearance.GetHelmetStyle(), static_cast<int32_t>(mDefinitions.helmets.size())))
        appearance.SetHelmetStyle(0);
}

Ptr<Node> SkierNodes::GetSkierSceneNode()
{
    // Only a scene that was found is kept. While the resource has none, every call asks again, so
    // an early failure does not last.
    if (!mSkierScene) {
        if (SkierResource* resource = FindSkierResource())
            mSkierScene = resource->GetSkierScene();
    }
    if (!mSkierScene)
        return Ptr<Node>();
    // The callers take the tree apart, so they get a copy and the cached scene stays whole for the
    // next one.
    Ptr<Object> copy = mSkierScene->Copy();
    return Ptr<Node>(dynamic_cast<Node*>(copy.Get()));
}

ColorRGBA SkierNodes::ComputeEquipColor(SkiSettings* settings)
{
    int32_t carve = settings != nullptr ? settings->GetCarve() : 0;
    int32_t grip = settings != nullptr ? settings->GetGrip() : 0;
    int32_t speed = settings != nullptr ? settings->GetSpeed() : 0;
    // Missing settings and settings that are all 0 count as full carve, so both give the same
    // colour.
    if (carve == 0 && grip == 0 && speed == 0) {
        carve = 100;
    } else {
        // One value outside 0 to 100 gives black. The check also keeps the picture position
        // computed below within its range.
        for (int32_t value : {carve, grip, speed})
            if (value < 0 || value > 100)
                return ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (!mEquipColorsRead) {
        // Set before the attempt, so a picture that cannot be loaded is tried once and not on
        // every call, until Reset.
        mEquipColorsRead = true;
        FileIO* fileAccess = mFileAccess;
        if (fileAccess == nullptr) {
            ResourceHost* host = GetResourceHost();
            fileAccess = host != nullptr ? host->GetFileAccess() : nullptr;
        }
        if (fileAccess != nullptr)
            mEquipColors = LoadPicture(String(EQUIP_COLORS_FILE), *fileAccess, 3);
    }
    if (!mEquipColors || mEquipColors->GetData() == nullptr)
        return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    const int32_t width = mEquipColors->GetWidth() > 0 ? mEquipColors->GetWidth() : 1;
    const int32_t height = mEquipColors->GetHeight();
    // Carve against speed picks the column, grip the row. In a picture of 201 by 101 pixels, carve
    // 100 and speed 0 give column 200, equal values column 100; grip 100 gives row 0 and grip 0
    // row 100.
    const int32_t x = static_cast<int32_t>(static_cast<double>(carve - speed + 100) * (width - 1) / 200.0);
    const int32_t y = height > 0 ? static_cast<int32_t>(static_cast<double>(100 - grip) * (height - 1) / 100.0) : 0;
    // The width is compared as the picture reports it, not as the raised value above, so a picture
    // of width 0 ends here in white.
    if (x < 0 || x >= mEquipColors->GetWidth() || y < 0 || y >= height)
        return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    const int32_t bytes = mEquipColors->GetBytesPerPixel();
    const uint8_t* pixel = mEquipColors->GetData() + (static_cast<size_t>(y) * width + x) * bytes;
    // With fewer than three bytes per pixel the missing channels reuse the first byte, so a
    // one-byte picture gives a grey.
    return ColorRGBA(pixel[0] / 255.0f, pixel[bytes > 1 ? 1 : 0] / 255.0f, pixel[bytes > 2 ? 2 : 0] / 255.0f, 1.0f);
}

Ptr<Node> SkierNodes::CreateSki(int32_t index)
{
    Ptr<Node> skier = GetSkierSceneNode();
    if (!skier) {
        LogError("Game::CreateSki: no skier node");
        return Ptr<Node>();
    }
    // Here the index is clamped, so one past the end shows the last ski. The empty list is tested
    // first because ClampIndex would return 0 for it.
    const MeshDesign ski =
        mDefinitions.skis.empty()
            ? MeshDesign{-1, 0}
            : mDefinitions.skis[static_cast<size_t>(ClampIndex(index, static_cast<int32_t>(mDefinitions.skis.size())))];
    Ptr<Node> menuSki(dynamic_cast<Node*>(skier->GetChildByPath(String("skier_menu"), String("menu_ski"))));
    if (ski.mesh >= 0) {
        // A ski with its own mesh replaces the scene's menu ski. If that mesh is not found, the
        // result holds no ski, only the cameras.
        menuSki = GetAdditionalMesh(ski.mesh, String("menu_ski"));
        if (menuSki)
            menuSki->SetName(String("menu_ski"));
    }
    Ptr<Node> result(new Node());
    LockableGeometry* skiMesh = nullptr;
    if (menuSki) {
        Detach(menuSki.Get());
        if (menuSki->GetQuantity() > 0)
            skiMesh = dynamic_cast<LockableGeometry*>(menuSki->GetChild(0));
        result->AttachChild(menuSki.Get());
    }
    if (Spatial* cameras = skier->GetChildByName(String("cameras"))) {
        Ptr<Object> copy = cameras->Copy();
        if (Spatial* copied = dynamic_cast<Spatial*>(copy.Get()))
            result->AttachChild(copied);
    }
    if (skiMesh != nullptr) {
        DisableFirstEffect(skiMesh);
        // The texture goes to the second effect by position, after the first was switched off. It
        // takes over the old texture's name, so lookups by name still find it.
        LockableEffect* second = skiMesh->GetEffect(1);
        ImageDefinition* image = EquipmentImage(ski.design);
        if (second != nullptr && second->GetTextureQuantity() > 0 && image != nullptr) {
            LTexture* old = second->GetTexture(0);
            SetEffectTexture(*skiMesh, *second, 0,
                             MakeSkierTexture(image, old != nullptr ? old->GetName() : String(), BlendParams::AM_DECAL));
        }
    }
    return result;
}

Ptr<Node> SkierNodes::CreateAvatarNode(SkierAppearance* appearance, bool withTextures)
{
    Ptr<Node> skier;
    // A null appearance leaves skier null and so ends in the same error as a missing scene, before
    // the appearance is used.
    if (appearance != nullptr)
        skier = GetSkierSceneNode();
    if (!skier) {
        LogError("Game::CreateAvatarNode() no avatar node present");
        return Ptr<Node>();
    }
    LogInfo("copying skier node");
    Ptr<Node> root(new Node());
    // Negative styles are reset too, and the change is made in the caller's object. The styles
    // used below are therefore 0 or valid positions in their lists.
    CorrectAppearance(*appearance, true);
    const MeshDesign ski = GetSkiDefinition(appearance->GetSkiStyle());

    // Both skeletons are taken out before the body, so that they can go directly under the new
    // root. Either may be missing; the copy controllers need both.
    Ptr<Bone> skinned(dynamic_cast<Bone*>(FindSpatial(skier.Get(), String("rootbone_skinned"))));
    Ptr<Bone> animated(dynamic_cast<Bone*>(FindSpatial(skier.Get(), String("rootbone_animated"))));
    Detach(skinned.Get());
    Detach(animated.Get());
    if (skinned && animated)
        SkierResource::AttachCopyControllers(animated.Get(), skinned.Get());

    const int32_t gender = appearance->GetGender();
    String rootName;
    if (gender == 0 || gender == 1) {
        rootName = String(gender == 1 ? "female" : "male");
        if (skinned)
            root->AttachChild(skinned.Get());
        // Inserted at index 0 so that the animated skeleton stands before the skinned one attached
        // just above.
        if (animated)
            root->InsertChild(0, animated.Get());
        // This name is the prefix of the gendered part names, here for the dress and helmet and
        // later in SetSkierColor.
        root->SetName(rootName);
        Ptr<Spatial> body = Detach(FindSpatial(skier.Get(), String(gender == 1 ? "skier_female" : "skier_male")));
        if (body) {
            body->SetName(rootName);
            root->AttachChild(body.Get());
            // The parts common to both genders are hung under the chosen body and not under the
            // root.
            Ptr<Spatial> both = Detach(FindSpatial(skier.Get(), String("skier_both")));
            if (Node* bodyNode = dynamic_cast<Node*>(body.Get()); bodyNode != nullptr && both)
                bodyNode->AttachChild(both.Get());
        }
    }
    for (const char* part : {"skier_menu", "cameras"}) {
        Ptr<Spatial> moved = Detach(FindSpatial(skier.Get(), String(part)));
        if (moved)
            root->AttachChild(moved.Get());
    }
    if (ski.mesh >= 0) {
        Spatial* menuShape = FindSpatial(root.Get(), String("menu_skiShape"));
        Ptr<LockableGeometry> replacement = AdditionalShape(ski.mesh, String("menu_ski"));
        // Exchanged in place under the same parent. If the additional mesh is missing, the scene's
        // own menu ski stays.
        if (menuShape != nullptr && menuShape->GetParent() != nullptr && replacement)
            menuShape->GetParent()->ReplaceChild(menuShape, replacement.Get());
    }

    SkierResource* resource = FindSkierResource();
    if (withTextures) {
        LockableGeometry* dress = FindMesh(root.Get(), rootName + String("_dressShape"));
        DisableFirstEffect(dress);
        LockableEffect* effect = FirstSupportedEffect(dress);
        // The layers go in the order colour blend, detail, shirt, so an effect with fewer than
        // three textures is left alone.
        if (effect != nullptr && effect->GetTextureQuantity() >= 3 && resource != nullptr) {
            const int32_t style = appearance->GetDressStyle();
            const int32_t dressCount = resource->GetDressImageCount();
            std::vector<Ptr<LTexture>> textures;
            // With fewer than three texture units the colour-blend layer is left out, and detail
            // and shirt move up to places 0 and 1.
            if (TextureUnitsAvailable() >= 3)
                textures.push_back(MakeSkierTexture(
                    StyleImage(&SkierResource::GetDressColorBlendImage, dressCount, style),
                    effect->GetTexture(0) != nullptr ? effect->GetTexture(0)->GetName() : String(),
                    BlendParams::AM_BLEND));
            for (ImageDefinition* image :
                 {StyleImage(&SkierResource::GetDressDetailImage, dressCount, style), resource->GetShirtImage()}) {
                // The list's current size is the place the next texture will take, so each one
                // inherits the name of the texture it replaces.
                LTexture* old = effect->GetTexture(static_cast<int32_t>(textures.size()));
                textures.push_back(
                    MakeSkierTexture(image, old != nullptr ? old->GetName() : String(), BlendParams::AM_DECAL));
            }
            SetEffectTextures(*dress, *effect, textures);
        }
        DisableFirstEffect(FindMesh(root.Get(), rootName + String("_glovesShape")));
        DisableFirstEffect(FindMesh(root.Get(), String("shoesShape")));
    }

    // The helmet of the style on the head bone.
    Spatial* head = skinned ? FindSpatial(skinned.Get(), String("hls_1_c")) : nullptr;
    // The scene's own helmet goes even when the style brings no mesh: the returned reference is
    // dropped at once, so such a style leaves the head bare.
    Detach(FindSpatial(root.Get(), rootName + String("_helmetShape")));
    const MeshDesign helmet = GetHelmetDefinition(appearance->GetHelmetStyle());
    if (helmet.mesh >= 0) {
        Ptr<LockableGeometry> shape = AdditionalShape(helmet.mesh, rootName + String("_helmet"));
        if (shape) {
            shape->SetName(String("helmetShape"));
            // Without the head bone the shape is attached nowhere and is released at the end of
            // this block.
            if (Node* headNode = dynamic_cast<Node*>(head))
                headNode->AttachChild(shape.Get());
            if (withTextures)
                DisableFirstEffect(shape.Get());
            PlaceStyleTexture(shape.Get(), HelmetImage(appearance->GetHelmetStyle()), String("helmetTex"));
        }
    }

    // Skis and poles of the race on their bones.
    ImageDefinition* equipment = EquipmentImage(ski.design);
    // The reference returned by Detach lives until the end of this statement, so skiShape holds
    // the mesh before it goes. Splitting the expression around a raw pointer could lose the mesh.
    Ptr<LockableGeometry> skiShape(dynamic_cast<LockableGeometry*>(Detach(FindSpatial(root.Get(), rootName + String("_skiShape"))).Get()));
    if (skiShape) {
        if (withTextures)
            DisableFirstEffect(skiShape.Get());
        PlaceStyleTexture(skiShape.Get(), equipment, String("equipTex"));
    }
    Ptr<LockableGeometry> poleShape(
        dynamic_cast<LockableGeometry*>(Detach(FindSpatial(root.Get(), rootName + String("_poleShape"))).Get()));
    if (ski.mesh >= 0) {
        Ptr<LockableGeometry> replacement = AdditionalShape(ski.mesh, String("menu_pole"));
        // The scene's pole is kept when the style has no pole mesh of its own or it cannot be
        // found.
        if (replacement)
            poleShape = replacement;
    }
    if (poleShape) {
        if (withTextures)
            DisableFirstEffect(poleShape.Get());
        LockableEffect* effect = FirstSupportedEffect(poleShape.Get());
        if (effect != nullptr && effect->GetTextureQuantity() > 0 && equipment != nullptr) {
            LTexture* old = effect->GetTexture(0);
            SetEffectTexture(*poleShape, *effect, 0,
                             MakeSkierTexture(equipment, old != nullptr ? old->GetName() : String(), BlendParams::AM_DECAL));
        }
    }
    // Each right bone stands before its left one, because the first bone found takes the mesh
    // itself.
    const struct {
        const char* bone;
        LockableGeometry* mesh;
    } carriers[] = {{"frs_r", skiShape.Get()}, {"frs_l", skiShape.Get()}, {"ctrl_stk_r", poleShape.Get()},
                    {"ctrl_stk_l", poleShape.Get()}};
    for (const auto& carrier : carriers) {
        Node* bone = skinned ? dynamic_cast<Node*>(FindSpatial(skinned.Get(), String(carrier.bone))) : nullptr;
        if (bone == nullptr || carrier.mesh == nullptr)
            continue;
        // The right bone carries the mesh itself, the left one a copy.
        Ptr<Spatial> mesh(carrier.mesh);
        // A parent means that an earlier bone already holds the mesh, and a mesh can hang in one
        // place only. If frs_r is missing, frs_l gets the original and no copy is made.
        if (carrier.mesh->GetParent() != nullptr)
            mesh = dynamic_cast<Spatial*>(carrier.mesh->Copy().Get());
        if (!mesh)
            continue;
        // The mesh takes the bone's own local translation as its offset below that bone.
        mesh->GetLocal().SetTranslate(bone->GetLocal().GetTranslate());
        bone->AttachChild(mesh.Get());
    }

    // Whatever else the scene holds stays with the avatar, except the body
    // of the other gender.
    const String otherBody(gender == 1 ? "skier_male" : "skier_female");
    for (int32_t i = 0; i < skier->GetQuantity(); ++i) {
        Ptr<Spatial> rest(skier->GetChild(i));
        if (!rest)
            continue;
        Detach(rest.Get());
        // The other body has been detached as well but gets no new parent, so nothing here keeps
        // it.
        if (rest->GetName() != otherBody)
            root->AttachChild(rest.Get());
    }
    LogInfo("...copied");
    return root;
}

// Looked up anew on each call and not cached, so a resource that is loaded or dropped later is
// noticed. Null when the host, its manager or the resource is missing.
SkierResource* FindSkierResource()
{
    ResourceHost* host = GetResourceHost();
    ResourceManager* manager = host != nullptr ? host->GetResourceManager() : nullptr;
    if (manager == nullptr)
        return nullptr;
    return dynamic_cast<SkierResource*>(manager->GetResource(SkierResource::TYPE, false));
}

Ptr<Node> GetAdditionalMesh(int32_t meshIndex, const String& baseName)
{
    SkierResource* resource = FindSkierResource();
    Node* meshes = resource != nullptr ? resource->GetAdditionalMeshes() : nullptr;
    if (meshes == nullptr) {
        LogWarning("GetAdditionalMesh: no additional resources found!");
        return Ptr<Node>();
    }
    // Base name menu_ski with index 2 looks for menu_ski_2.
    const String name = baseName + String("_") + Decimal(meshIndex);
    Node* found = dynamic_cast<Node*>(meshes->GetObjectByName(name));
    Ptr<Node> copy;
    // Copied because the additional meshes are shared: the renaming below and the callers'
    // detaching must not reach the original.
    if (found != nullptr)
        copy = dynamic_cast<Node*>(found->Copy().Get());
    if (!copy) {
        LogWarning("GetAdditionalMesh: %s mesh not found", name.GetText());
        return Ptr<Node>();
    }
    if (copy->GetQuantity() > 0 && copy->GetChild(0) != nullptr)
        copy->GetChild(0)->SetName(baseName + String("Shape"));
    return copy;
}

// With a renderer its support check decides, without one the effect's enabled flag. The pointer
// returned is owned by the mesh and valid only while the mesh keeps that effect.
LockableEffect* FirstSupportedEffect(LockableGeometry* mesh)
{
    if (mesh == nullptr)
        return nullptr;
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    for (const Ptr<LockableEffect>& effect : mesh->GetEffects())
        if (effect && (renderer != nullptr ? renderer->CheckEffectSupport(effect.Get()) : effect->IsEnabled()))
            return effect.Get();
    return nullptr;
}

} // namespace Ro3
