/*
 * Makes named textures and changes the textures of lockable meshes by building a new effect for
 * each change. SetEffectTexture and ReplaceNamedTexture both copy the current texture list, change
 * entries in it and hand it to SetEffectTextures, which rebuilds the effect and the mesh's effect
 * list. After a change the effect passed in is no longer on the mesh, so callers go on with the
 * returned effect or fetch it from the mesh again.
 */
#include "race/resources/SkierTextures.h"

#include "render/Renderer.h"
#include "render/images/ImageDefinition.h"
#include "scene/geometry/LockableGeometry.h"

namespace Ro3 {

Ptr<LTexture> MakeSkierTexture(ImageDefinition* image, const String& name, int32_t applyMode)
{
    if (image == nullptr)
        return Ptr<LTexture>();
    Ptr<LTexture> texture(new LTexture(image));
    texture->SetName(name);
    texture->SetApplyMode(applyMode);
    return texture;
}

bool HasNamedTextures(const LockableEffect& effect)
{
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        const LTexture* texture = effect.GetTexture(i);
        if (texture != nullptr && texture->GetName().GetLength() > 0)
            return true;
    }
    return false;
}

// The effect must be one of the mesh's own: once this returns, only the mesh's list holds the new
// effect.
LockableEffect* SetEffectTextures(LockableGeometry& mesh, LockableEffect& effect,
                                  const std::vector<Ptr<LTexture>>& textures)
{
    Ptr<LockableEffect> old(&effect);
    Ptr<LockableEffect> changed(new LockableEffect(effect.GetVertexData(), effect.GetShaderDef()));
    changed->SetName(effect.GetName());
    changed->SetEnabled(effect.IsEnabled());
    int32_t slot = 0;
    // Null entries do not advance the slot: {A, null, B} puts A in slot 0 and B in slot 1.
    for (const Ptr<LTexture>& texture : textures) {
        if (!texture)
            continue;
        changed->AppendTexture(texture.Get());
        if (const TextureTransform* transform = effect.GetTextureTransform(slot))
            changed->SetTextureTransform(slot, *transform);
        ++slot;
    }
    // The list is rebuilt in order so that the new effect keeps the old one's position: with {E0,
    // E1, E2} and E1 changed, the mesh gets E0, the new effect, E2.
    std::vector<Ptr<LockableEffect>> effects;
    for (const Ptr<LockableEffect>& entry : mesh.GetEffects())
        effects.push_back(entry.Get() == &effect ? changed : entry);
    mesh.RemoveAllEffects();
    for (const Ptr<LockableEffect>& entry : effects)
        mesh.AttachEffect(entry.Get());
    return changed.Get();
}

LockableEffect* SetEffectTexture(LockableGeometry& mesh, LockableEffect& effect, int32_t index,
                                 const Ptr<LTexture>& texture)
{
    // An index equal to the texture count is valid and appends: with 2 textures, 2 adds a third
    // and 3 returns the effect unchanged.
    if (!texture || index < 0 || index > effect.GetTextureQuantity())
        return &effect;
    std::vector<Ptr<LTexture>> textures;
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i)
        textures.push_back(Ptr<LTexture>(i == index ? texture.Get() : effect.GetTexture(i)));
    if (index == effect.GetTextureQuantity())
        textures.push_back(texture);
    return SetEffectTextures(mesh, effect, textures);
}

bool ReplaceNamedTexture(LockableGeometry& mesh, LockableEffect& effect, const String& name,
                         const Ptr<LTexture>& texture)
{
    if (!texture)
        return false;
    bool found = false;
    std::vector<Ptr<LTexture>> textures;
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        LTexture* current = effect.GetTexture(i);
        const bool match = current != nullptr && current->GetName() == name;
        found = found || match;
        textures.push_back(Ptr<LTexture>(match ? texture.Get() : current));
    }
    if (found)
        SetEffectTextures(mesh, effect, textures);
    return found;
}

int32_t TextureUnitsAvailable() { return Renderer::MAX_TEXTURE_UNITS; }

} // namespace Ro3
