/*
 * Finds a texture's place in its group by a linear search on pointer identity.
 */
#include "render/textures/TextureRecord.h"

namespace Ro3 {

int32_t TextureRecord::IndexOf(const LTexture* texture) const
{
    for (int32_t i = 0; i < textures.GetQuantity(); ++i) {
        if (textures[i].texture == texture)
            return i;
    }
    return -1;
}

} // namespace Ro3
