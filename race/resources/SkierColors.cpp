/*
 * Turns hues into colours and gives an avatar tree its materials and textures. SetSkierColor
 * corrects the appearance, finds the parts by name, places their textures unless only colours
 * change, and sets a new material on each; at the end the texture manager prepares what was
 * placed. Texture names link the calls: a full call stores the suit under the name by which a
 * later colours-only call replaces it. Images come from the skier resource, and without it the
 * parts still get their materials.
 */
#include "race/resources/SkierColors.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierNodes.h"
#include "race/resources/SkierResource.h"
#include "race/resources/SkierTextures.h"
#include "render/Renderer.h"
#include "render/states/MaterialState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/TextureManager.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"
#include "skier/dress/DressTextureDefinition.h"

#include <cmath>
#include <numbers>

namespace Ro3 {

namespace {

constexpr float SHININESS = 70.0f;

Ptr<MaterialState> MakeMaterial(const ColorRGBA& ambient, const ColorRGBA& diffuse, const ColorRGBA& specular)
{
    MaterialState::Description description;
    description.emissive = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.ambient = ambient;
    description.diffuse = diffuse;
    description.specular = specular;
    description.shininess = SHININESS;
    return Ptr<MaterialState>(new MaterialState(description));
}

// Ambient and diffuse take the same colour, so the part keeps its hue in indirect as well as
// direct light; the highlight stays grey.
Ptr<MaterialState> PartMaterial(const ColorRGBA& color)
{
    return MakeMaterial(color, color, ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
}

Ptr<MaterialState> DefaultMaterial(bool flatMaterial)
{
    if (flatMaterial)
        return MakeMaterial(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f),
                            ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    return MakeMaterial(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f),
                        ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
}

// The first texture of the part's first supported effect, or null.
LTexture* FirstTexture(LockableGeometry* mesh)
{
    LockableEffect* effect = FirstSupportedEffect(mesh);
    return effect != nullptr && effect->GetTextureQuantity() > 0 ? effect->GetTexture(0) : nullptr;
}

void SetApplyMode(LTexture* texture, int32_t mode)
{
    if (texture != nullptr)
        texture->SetApplyMode(mode);
}

void SetBlendColor(LTexture* texture, const ColorRGBA& color)
{
    if (texture == nullptr)
        return;
    // The lock may be refused, and then the old blend colour stays. Every lock obtained has to be
    // released, so the two calls belong together.
    if (BlendParams* blend = texture->AcquireBlendParamsLock()) {
        blend->BlendColor = color;
        texture->ReleaseBlendParamsLock();
    }
}

// Exchanges the texture of the replaced name in the part's first supported
// effect; an effect without named textures gets it as its only texture.
void PlaceTexture(LockableGeometry* mesh, const Ptr<LTexture>& texture, const String& replaced, const char* missingLine)
{
    LockableEffect* effect = FirstSupportedEffect(mesh);
    if (effect == nullptr || !texture)
        return;
    if (!HasNamedTextures(*effect)) {
        SetEffectTextures(*mesh, *effect, {texture});
        return;
    }
    // The caller's missingLine is a format string and must hold exactly one %s, for the texture
    // name.
    if (!ReplaceNamedTexture(*mesh, *effect, replaced, texture))
        LogWarning(missingLine, replaced.GetText());
}

const char* const OTHER_MISSING = "SetSkierColor: Could not replace texture. Texture: %s not found in Effect";
const char* const DRESS_MISSING = "SetSkierColor: could not set new texture. old texture not found: %s";
const char* const SUIT_TEXTURE = "suit";

// The suit composed over the dress material: the style's colour-blend mask
// towards the mask colour, then the style's detail and the shirt. Null when
// the skier resource has not loaded the style's detail: a suit composed
// without it would be blank.
Ptr<LTexture> ComposeSuitTexture(SkierResource* resource, int32_t dressStyle, MaterialState* material,
                                 const ColorRGBA& maskColor)
{
    // A null result tells the caller to leave the dress textures as they are.
    if (resource == nullptr)
        return Ptr<LTexture>();
    Ptr<Image> detail = resource->GetLoadedImage(resource->GetDressDetailImage(dressStyle));
    if (!detail) {
        LogWarning("SetSkierColor: the detail of dress %d is not loaded, the suit keeps its layers", dressStyle);
        return Ptr<LTexture>();
    }
    Ptr<DressTextureDefinition> suit(new DressTextureDefinition());
    // The base colour comes from the dress material and the mask colour from the caller, which
    // passes the gloves' colour. Both end up in the suit's pixels.
    suit->SetBaseColor(material);
    suit->SetMaskColor(maskColor);
    suit->SetMask(resource->GetLoadedImage(resource->GetDressColorBlendImage(dressStyle)).Get());
    suit->SetDetail(detail.Get());
    suit->SetOverlay(resource->GetLoadedImage(resource->GetShirtImage()).Get());
    // The name given here is the one SetSkierColor looks for when it exchanges the suit after a
    // change of colours.
    return MakeSkierTexture(suit.Get(), String(SUIT_TEXTURE), BlendParams::AM_MODULATE);
}

bool HasNamedTexture(const LockableEffect& effect, const char* name)
{
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        const LTexture* texture = effect.GetTexture(i);
        if (texture != nullptr && texture->GetName() == String(name))
            return true;
    }
    return false;
}

// Whether the part's first texture is a composed suit.
bool HasComposedSuit(LockableGeometry* mesh)
{
    LockableEffect* effect = FirstSupportedEffect(mesh);
    if (effect == nullptr)
        return false;
    // Looks at every texture of the effect and recognises a suit by the type of its image
    // definition, not by its name.
    for (int32_t i = 0; i < effect->GetTextureQuantity(); ++i) {
        const LTexture* texture = effect->GetTexture(i);
        if (texture != nullptr && dynamic_cast<DressTextureDefinition*>(texture->GetImageDefinition()) != nullptr)
            return true;
    }
    return false;
}

} // namespace

// Within each sector one channel rises or falls while the other two stay at 0 or 1. For a hue of
// pi/2, d is 1.5, the sector 1 and f 0.5, which gives red 0.5, green 1, blue 0.
ColorRGBA HueToColor(float hue, float alpha)
{
    const float fullTurn = 2.0f * std::numbers::pi_v<float>;
    if (hue >= fullTurn)
        hue = 0.0f;
    const float d = hue * 3.0f / std::numbers::pi_v<float>;
    const int32_t sector = static_cast<int32_t>(d);
    const float f = d - static_cast<float>(sector);
    // Needed before the switch: the cast rounds towards zero, so a hue of -0.5 would land in
    // sector 0 with a negative green.
    if (hue < 0.0f)
        return ColorRGBA(0.0f, 0.0f, 0.0f, alpha);
    switch (sector) {
    case 0:
        return ColorRGBA(1.0f, f, 0.0f, alpha);
    case 1:
        return ColorRGBA(1.0f - f, 1.0f, 0.0f, alpha);
    case 2:
        return ColorRGBA(0.0f, 1.0f, f, alpha);
    case 3:
        return ColorRGBA(0.0f, 1.0f - f, 1.0f, alpha);
    case 4:
        return ColorRGBA(f, 0.0f, 1.0f, alpha);
    case 5:
        return ColorRGBA(1.0f, 0.0f, 1.0f - f, alpha);
    default:
        return ColorRGBA(0.0f, 0.0f, 0.0f, alpha);
    }
}

void SetSkierColor(SkierNodes& nodes, Node* avatar, SkierAppearance* appearance, SkiSettings* skiSettings,
                   bool flatMaterial, bool colorsOnly)
{
    if (avatar == nullptr || appearance == nullptr)
        return;
    // Writes to the caller's appearance, and has to run before the styles are read below. With
    // false, only styles past the end are reset to 0; negative ones stay.
    nodes.CorrectAppearance(*appearance, false);
    const int32_t skiDesign = nodes.GetSkiDefinition(appearance->GetSkiStyle()).design;
    const int32_t helmetDesign = nodes.GetHelmetDefinition(appearance->GetHelmetStyle()).design;
    SkierResource* resource = FindSkierResource();
    // The avatar's name is the prefix of its part names: a root that CreateAvatarNode named male
    // has its dress under male_dressShape.
    const String prefix = avatar->GetName();
    const auto mesh = [avatar](const String& name) {
        // Null when the name is missing or belongs to something other than a lockable mesh, so
        // every use below tests the result.
        return dynamic_cast<LockableGeometry*>(avatar->GetObjectByName(name));
    };
    const ColorRGBA dressColor = HueToColor(appearance->GetDressHue(), 1.0f);
    const ColorRGBA glovesColor = HueToColor(appearance->GetGlovesHue(), 1.0f);

    // Dress: the composed suit takes the place of the colour-blend texture,
    // whose grey mask drawn as it stands covered the dress colour. A suit
    // carries its colours in its pixels, so a change of colours only composes
    // it again, or the suit would keep the hues it was made with.
    if (LockableGeometry* dress = mesh(prefix + String("_dressShape"))) {
        Ptr<MaterialState> material = PartMaterial(dressColor);
        const int32_t dressStyle = appearance->GetDressStyle();
        // There are three ways. Colours only on a composed suit builds the suit again; colours
        // only on separate layers changes the blend colour of the first texture; a full call
        // composes a suit and makes it the effect's only texture.
        if (colorsOnly && HasComposedSuit(dress)) {
            LockableEffect* effect = FirstSupportedEffect(dress);
            Ptr<LTexture> suit = ComposeSuitTexture(resource, dressStyle, material.Get(), glovesColor);
            if (effect != nullptr && suit)
                ReplaceNamedTexture(*dress, *effect, String(SUIT_TEXTURE), suit);
        } else if (colorsOnly) {
            SetBlendColor(FirstTexture(dress), glovesColor);
        } else if (Ptr<LTexture> suit = ComposeSuitTexture(resource, dressStyle, material.Get(), glovesColor)) {
            // The suit holds the detail and the shirt already: drawn alone, as
            // the race draws it, so that their layers are not laid over it again
            // and hide its colours.
            LockableEffect* effect = FirstSupportedEffect(dress);
            // An effect with named textures takes the suit only if skierTmpColorTex is among them.
            // Otherwise the warning is logged and its textures stay.
            if (effect != nullptr && HasNamedTextures(*effect) && !HasNamedTexture(*effect, "skierTmpColorTex"))
                LogWarning(DRESS_MISSING, "skierTmpColorTex");
            else if (effect != nullptr)
                SetEffectTextures(*dress, *effect, {suit});
        }
        // Set on every path, even when no suit could be composed, so the dress colour always
        // reaches the mesh.
        dress->SetGlobalState(material.Get());
    }

    // The shoes' name has no avatar prefix. A null image means the part gets a material only, as
    // the glass and its frame do; the glass is drawn with alpha 0.3.
    const struct {
        String name;
        ColorRGBA color;
        ImageDefinition* image;
        const char* replaced;
    } coloured[] = {
        {prefix + String("_glovesShape"), glovesColor, resource != nullptr ? resource->GetGlovesImage() : nullptr,
         "glovesTex"},
        {String("shoesShape"), glovesColor, resource != nullptr ? resource->GetShoesImage() : nullptr, "shoesTex"},
        {prefix + String("_glassframeShape"), glovesColor, nullptr, nullptr},
        {prefix + String("_glassShape"), HueToColor(appearance->GetGlovesHue(), 0.3f), nullptr, nullptr},
    };
    for (const auto& part : coloured) {
        LockableGeometry* geometry = mesh(part.name);
        if (geometry == nullptr)
            continue;
        if (!colorsOnly && part.image != nullptr)
            PlaceTexture(geometry, MakeSkierTexture(part.image, String(part.replaced), BlendParams::AM_DECAL),
                         String(part.replaced), OTHER_MISSING);
        geometry->SetGlobalState(PartMaterial(part.color).Get());
    }

    // Skis and poles take their colour from the ski settings and not from a hue of the appearance.
    const ColorRGBA equipColor = nodes.ComputeEquipColor(skiSettings);
    // A design outside the image list gives null: the parts then keep their texture but still get
    // the new material.
    ImageDefinition* equipment =
        resource != nullptr && skiDesign >= 0 && skiDesign < resource->GetEquipmentImageCount()
            ? resource->GetEquipmentImage(skiDesign)
            : nullptr;
    // One avatar can hold the menu's and the race's skis and poles at once; names that are not in
    // the tree are skipped.
    for (const char* name : {"menu_skiShape", "menu_poleShape", "game_skiShape", "game_ski1Shape", "game_poleShape",
                             "game_pole1Shape"}) {
        LockableGeometry* geometry = mesh(String(name));
        if (geometry == nullptr)
            continue;
        if (colorsOnly)
            SetApplyMode(FirstTexture(geometry), BlendParams::AM_DECAL);
        else if (equipment != nullptr)
            PlaceTexture(geometry, MakeSkierTexture(equipment, String("equipTex"), BlendParams::AM_DECAL),
                         String("equipTex"), OTHER_MISSING);
        geometry->SetGlobalState(PartMaterial(equipColor).Get());
    }

    ImageDefinition* helmetImage =
        resource != nullptr && helmetDesign >= 0 && helmetDesign < resource->GetHelmetImageCount()
            ? resource->GetHelmetImage(helmetDesign)
            : nullptr;
    // Collects all matches because the tree may hold more than one object of this name, while the
    // mesh lookup above returns a single one.
    Array<Object*> helmets(0, 1);
    avatar->GetAllObjectsByName(String("helmetShape"), helmets);
    for (Object* object : helmets) {
        LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(object);
        if (geometry == nullptr)
            continue;
        if (colorsOnly)
            SetApplyMode(FirstTexture(geometry), BlendParams::AM_DECAL);
        else if (helmetImage != nullptr)
            PlaceTexture(geometry, MakeSkierTexture(helmetImage, String("helmetTex"), BlendParams::AM_DECAL),
                         String("helmetTex"), OTHER_MISSING);
        // The helmet gets the neutral material, as no hue applies to it: its colours come from the
        // texture.
        geometry->SetGlobalState(DefaultMaterial(flatMaterial).Get());
    }

    if (LockableGeometry* face = mesh(prefix + String("_faceShape"))) {
        SetApplyMode(FirstTexture(face), BlendParams::AM_MODULATE);
        face->SetGlobalState(DefaultMaterial(flatMaterial).Get());
    }

    // Comes last so that all textures placed above are included. Without a system or renderer the
    // step is skipped and the tree is still complete.
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer != nullptr && renderer->GetTextureManager() != nullptr)
        renderer->GetTextureManager()->PrepareTextures();
}

} // namespace Ro3
