/*
 * Registers the type and reports its memory size; loading, saving and linking are left to Effect.
 */
#include "render/TextureEffect.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TextureEffect, "Ro3.TextureEffect", Effect);
RO3_REGISTER_FACTORY(TextureEffect);

TextureEffect::TextureEffect() = default;

TextureEffect::~TextureEffect() = default;

int32_t TextureEffect::GetMemoryUsed() const
{
    return Effect::GetMemoryUsed() + static_cast<int32_t>(sizeof(TextureEffect) - sizeof(Effect));
}

} // namespace Ro3
