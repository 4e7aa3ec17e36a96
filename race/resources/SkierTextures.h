#pragma once
// Texture changes on the lockable meshes of an avatar tree. A lockable
// effect keeps its textures fixed once made, so a change builds a new effect
// with the same vertex data, shader, transforms and flag and puts it in the
// old one's place in the mesh's effect list.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "render/LockableEffect.h"
#include "render/textures/LTexture.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ImageDefinition;
class LockableGeometry;

// A texture of the image under the name, with the apply mode; null without an image.
Ptr<LTexture> MakeSkierTexture(ImageDefinition* image, const String& name, int32_t applyMode);
// Some texture of the effect has a name.
bool HasNamedTextures(const LockableEffect& effect);
// The effect's textures become exactly the list (null entries are left
// out); returns the effect that took the old one's place.
LockableEffect* SetEffectTextures(LockableGeometry& mesh, LockableEffect& effect,
                                  const std::vector<Ptr<LTexture>>& textures);
// Texture index replaced (appended when it is the next one); a null texture changes nothing.
LockableEffect* SetEffectTexture(LockableGeometry& mesh, LockableEffect& effect, int32_t index,
                                 const Ptr<LTexture>& texture);
// Every texture of that name replaced; false (and nothing changed) when none has it.
bool ReplaceNamedTexture(LockableGeometry& mesh, LockableEffect& effect, const String& name,
                         const Ptr<LTexture>& texture);
// The texture units a part may fill: the renderer reports no smaller count
// than the engine's maximum, which every supported card offers for the
// three dress layers.
int32_t TextureUnitsAvailable();

} // namespace Ro3
