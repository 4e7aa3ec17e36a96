// SkierModel's appearance: the materials of every part and the composed
// textures of the suit, gloves, shoes, goggle frame, skis, poles and helmet.
#include "skier/model/SkierModel.h"

#include "core/system/LogCategories.h"
#include "race/resources/SkierColors.h"
#include "race/resources/SkierResource.h"
#include "race/resources/SkierTextures.h"
#include "render/textures/BlendParams.h"
#include "scene/geometry/LockableGeometry.h"
#include "skier/dress/DressTextureDefinition.h"

#include <cmath>
#include <vector>

namespace Ro3 {

namespace {

constexpr float SHININESS = 70.0f;

Ptr<MaterialState> Material(const ColorRGBA& ambient, const ColorRGBA& diffuse, const ColorRGBA& specular)
{
    MaterialState::Description description;
    description.emissive = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.ambient = ambient;
    description.diffuse = diffuse;
    description.specular = specular;
    description.shininess = SHININESS;
    return Ptr<MaterialState>(new MaterialState(description));
}

Ptr<MaterialState> PartMaterial(const ColorRGBA& color)
{
    return Material(color, color, ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
}

// A hue from another player's appearance: what is no number counts as 0,
// so the colour table is never entered with an undefined sector.
ColorRGBA HueColor(float hue)
{
    return HueToColor(std::isnan(hue) ? 0.0f : hue, 1.0f);
}

LockableGeometry* FindMesh(Spatial* tree, const char* name)
{
    if (tree == nullptr)
        return nullptr;
    Object* found = tree->GetObjectByName(String(name));
    return found != nullptr && found->IsDerived(LockableGeometry::TYPE) ? static_cast<LockableGeometry*>(found)
                                                                         : nullptr;
}

// Takes the first hit in the order the trees are given. FindMesh passes over null trees, so a part
// that may hang either in the model or on the skeleton needs just one call.
LockableGeometry* FindMeshIn(std::initializer_list<Spatial*> trees, const char* name)
{
    for (Spatial* tree : trees)
        if (LockableGeometry* mesh = FindMesh(tree, name))
            return mesh;
    return nullptr;
}

bool HasTextures(LockableGeometry* mesh)
{
    LockableEffect* effect = FirstSupportedEffect(mesh);
    return effect != nullptr && effect->GetTextureQuantity() > 0;
}

// Puts the texture in place of the named one, or in the first slot when the
// effect has none of that name.
void PlaceTexture(LockableGeometry* mesh, const Ptr<LTexture>& texture, const char* replaced)
{
    // Without a supported effect or a texture nothing is changed, and the mesh keeps what it had.
    LockableEffect* effect = FirstSupportedEffect(mesh);
    if (effect == nullptr || !texture)
        return;
    if (replaced == nullptr || !ReplaceNamedTexture(*mesh, *effect, String(replaced), texture))
        SetEffectTexture(*mesh, *effect, 0, texture);
}

} // namespace

Ptr<Image> SkierModel::SourceImage(ImageDefinition* definition) const
{
    if (definition == nullptr || mResource == nullptr)
        return Ptr<Image>();
    return mResource->GetLoadedImage(definition);
}

// Each call makes new materials, so an alpha or brightness set earlier does not carry over and has
// to be set again. Before CreateNode there is no display node, and the main material then goes on
// the skeleton alone.
void SkierModel::ApplyAppearance()
{
    if (!IsBuilt())
        return;
    SkierAppearance& appearance = *mAppearance;
    const ColorRGBA dressColor = HueColor(appearance.GetDressHue());
    const ColorRGBA glovesColor = HueColor(appearance.GetGlovesHue());
    const int32_t dressStyle = appearance.GetDressStyle();
    // Build has clamped the style, but with an empty list it is 0 and still has no entry, so the
    // range is tested again and design 0 is used. The helmet below is handled the same way.
    const int32_t skiDesign = appearance.GetSkiStyle() >= 0 &&
                                      appearance.GetSkiStyle() < static_cast<int32_t>(mDefinitions.skis.size())
                                  ? mDefinitions.skis[static_cast<size_t>(appearance.GetSkiStyle())].design
                                  : 0;
    const int32_t helmetDesign = appearance.GetHelmetStyle() >= 0 &&
                                         appearance.GetHelmetStyle() < static_cast<int32_t>(mDefinitions.helmets.size())
                                     ? mDefinitions.helmets[static_cast<size_t>(appearance.GetHelmetStyle())].design
                                     : 0;
    SkierResource* resource = mResource;
    // Pairs a base material with a detail picture. A missing definition or resource makes
    // SourceImage return null, so the part is still composed, only without a detail picture.
    const auto composed = [this](MaterialState* base, ImageDefinition* detail) {
        Ptr<DressTextureDefinition> definition(new DressTextureDefinition());
        definition->SetBaseColor(base);
        definition->SetDetail(SourceImage(detail).Get());
        return definition;
    };
    const auto texture = [](DressTextureDefinition* definition, const char* name) {
        return MakeSkierTexture(definition, String(name), BlendParams::AM_DECAL);
    };

    // 1. The main material, on the display node and the skeleton's parts.
    mGlassAlphaFactor = 0.5f;
    mMainMaterial = Material(ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f),
                             ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    if (mDisplayNode)
        mDisplayNode->SetGlobalState(mMainMaterial.Get());
    // The skeleton is not below the display node, so a state set there would not reach what hangs
    // on the bones.
    mSkinnedSkeleton->SetGlobalState(mMainMaterial.Get());

    // 2. The suit of model and ghost.
    LockableGeometry* dress = FindMesh(mModel.Get(), "dressShape");
    // The model's suit decides for both levels of detail: if it is missing or has no textures, the
    // ghost's suit is left as it is too.
    if (HasTextures(dress)) {
        // The suit carries two hues: its base material has the dress hue, while the mask colour
        // set below comes from the gloves, so changing the gloves' hue also changes the suit.
        Ptr<MaterialState> suitMaterial = PartMaterial(dressColor);
        Ptr<DressTextureDefinition> suit = composed(
            suitMaterial.Get(), resource != nullptr ? resource->GetDressDetailImage(dressStyle) : nullptr);
        if (resource != nullptr) {
            suit->SetMask(SourceImage(resource->GetDressColorBlendImage(dressStyle)).Get());
            suit->SetOverlay(SourceImage(resource->GetShirtImage()).Get());
        }
        suit->SetMaskColor(glovesColor);
        const Ptr<LTexture> suitTexture = texture(suit.Get(), "suit");
        // One texture and one material serve model and ghost, so the suit keeps its colours where
        // the display switches between them.
        for (LockableGeometry* shape : {dress, FindMesh(mGhostModel.Get(), "male_ghost_dressShape")}) {
            if (shape == nullptr)
                continue;
            // The suit holds the detail and the shirt already: drawn alone, so
            // that the layers are not laid on twice and no layer's alpha makes
            // the suit see-through while the skier is faded.
            if (LockableEffect* effect = FirstSupportedEffect(shape))
                SetEffectTextures(*shape, *effect, {suitTexture});
            shape->SetGlobalState(suitMaterial.Get());
        }
    }

    // 3. Gloves, shoes, goggle frame and glass.
    struct Pair {
        const char* shape;
        const char* ghostShape;
        ImageDefinition* detail;
        // The texture to be replaced by name; null sends the new one straight to the first slot.
        const char* replaced;
        bool glass;
    };
    // The goggle frame takes the equipment picture of the ski's design, the same one the skis and
    // poles get in step 4. The ghost's shapes are listed by their full names, since Build strips
    // prefixes from the model and the shadow model only.
    const Pair pairs[] = {
        {"glovesShape", "male_ghost_glovesShape", resource != nullptr ? resource->GetGlovesImage() : nullptr,
         "glovesTex", false},
        {"shoesShape", "shoes_ghostShape", resource != nullptr ? resource->GetShoesImage() : nullptr, "shoesTex",
         false},
        {"glassframeShape", "male_ghost_glassframeShape",
         resource != nullptr ? resource->GetEquipmentImage(skiDesign) : nullptr, nullptr, false},
        {"glassShape", "male_ghost_glassShape", nullptr, nullptr, true},
    };
    for (const Pair& pair : pairs) {
        LockableGeometry* shapes[2] = {FindMeshIn({mModel.Get(), mSkinnedSkeleton.Get()}, pair.shape),
                                       FindMesh(mGhostModel.Get(), pair.ghostShape)};
        // All four parts are coloured by the gloves' hue, yet each gets a material of its own, so
        // SetAlpha can fade the glass by its own factor without touching the gloves.
        Ptr<MaterialState> material = PartMaterial(glovesColor);
        if (pair.glass) {
            for (LockableGeometry* shape : shapes) {
                if (shape == nullptr)
                    continue;
                // The empty list takes the textures off the glass, leaving its look to the
                // material.
                if (LockableEffect* effect = FirstSupportedEffect(shape))
                    SetEffectTextures(*shape, *effect, {});
                shape->SetGlobalState(material.Get());
            }
            mGlassMaterial = material;
            // A separate set of the unscaled colours, because SetBrightness overwrites
            // mGlassMaterial and needs a fixed starting point. The glass factor of 0.5 is not
            // applied here; it takes effect when SetAlpha runs.
            mGlassBaseColors = Material(material->Ambient, material->Diffuse, material->Specular);
            continue;
        }
        // Again the model's shape decides whether a texture is composed, and the ghost's shape
        // then shares it. The material is set on both in either case.
        if (HasTextures(shapes[0])) {
            Ptr<DressTextureDefinition> definition = composed(material.Get(), pair.detail);
            const Ptr<LTexture> partTexture = texture(definition.Get(), pair.shape);
            for (LockableGeometry* shape : shapes)
                if (shape != nullptr)
                    PlaceTexture(shape, partTexture, pair.replaced);
        }
        for (LockableGeometry* shape : shapes)
            if (shape != nullptr)
                shape->SetGlobalState(material.Get());
    }

    // 4. Skis and poles in the model's colour.
    ImageDefinition* equipment = resource != nullptr ? resource->GetEquipmentImage(skiDesign) : nullptr;
    // These are the names Build gave to the first ski and pole and their copies. One that was not
    // made, or found no bone to hang on, is passed over.
    for (const char* name : {"game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"}) {
        LockableGeometry* shape = FindMesh(mSkinnedSkeleton.Get(), name);
        if (shape == nullptr)
            continue;
        Ptr<MaterialState> material = Material(mColor, mColor, ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
        Ptr<DressTextureDefinition> definition = composed(material.Get(), equipment);
        PlaceTexture(shape, texture(definition.Get(), "equipTex"), "equipTex");
        shape->SetGlobalState(material.Get());
    }

    // 5. Faces keep their first texture only.
    for (LockableGeometry* face :
         {FindMesh(mModel.Get(), "faceShape"), FindMesh(mGhostModel.Get(), "male_ghost_faceShape")}) {
        LockableEffect* effect = FirstSupportedEffect(face);
        // The Ptr holds a reference to the first texture while the effect's list is being
        // replaced, so the texture outlasts the old list.
        if (effect != nullptr && effect->GetTextureQuantity() > 1)
            SetEffectTextures(*face, *effect, {Ptr<LTexture>(effect->GetTexture(0))});
    }

    // 6. The helmet in the main material with the style's design.
    ImageDefinition* helmetImage = resource != nullptr ? resource->GetHelmetImage(helmetDesign) : nullptr;
    // Build puts a skinned helmet under the model and an unskinned one on the head bone, so both
    // trees are searched.
    for (LockableGeometry* helmet : {FindMeshIn({mModel.Get(), mSkinnedSkeleton.Get()}, "helmetShape"),
                                     FindMesh(mGhostModel.Get(), "male_ghost_helmetShape")}) {
        if (helmet == nullptr)
            continue;
        // No material is set on the helmet's shape itself: the main material comes to it from the
        // display node or the skeleton above.
        Ptr<DressTextureDefinition> definition = composed(mMainMaterial.Get(), helmetImage);
        PlaceTexture(helmet, texture(definition.Get(), "helmetTex"), "helmetTex");
    }
}

} // namespace Ro3
