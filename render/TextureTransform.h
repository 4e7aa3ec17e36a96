#pragma once
// How a lockable effect transforms one texture's coordinates: a row-major
// 3 x 3 rotation, a scale, a translation and the number of coordinates
// transformed (0 none, 1 identity, 2, 3 or 4 coordinates).
#include <cstdint>

namespace Ro3 {

struct TextureTransform {
    float rotation[9];
    float scale[3];
    float translation[3];
    int32_t dimension;

    // The identity rotation, zero translation, the given scale on every axis
    // and the given dimension.
    static constexpr TextureTransform Identity(float scale = 1.0f, int32_t dimension = 0)
    {
        return TextureTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {scale, scale, scale}, {0, 0, 0}, dimension};
    }
};

} // namespace Ro3
