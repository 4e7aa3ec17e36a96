#pragma once
// Fixed-function vertex lighting computed as OpenGL computes it (in eye
// space, for a viewer at infinity, front faces only), for the draws whose
// material colours follow both vertex colours at once: OpenGL tracks one
// colour array only, so the layer lights such vertices itself and draws
// them unlit, the specular part added after the texture stages as OpenGL's
// separate specular colour would be.
#include "platform/d3d9/D3d9Types.h"

#include <array>
#include <vector>

namespace Ro3 {

class D3d9VertexLighting {
public:
    using Colour = std::array<float, 4>;

    // A light as OpenGL holds it, in eye space.
    struct Light {
        bool directional = true;
        // Directional: the unit vector towards the light; else its position.
        std::array<float, 3> position{};
        Colour ambient{};
        Colour diffuse{};
        Colour specular{};
        float constant = 1.0f;
        float linear = 0.0f;
        float quadratic = 0.0f;
        bool spot = false;
        // The unit vector the spot shines along, the cosine of its cut-off
        // and its exponent.
        std::array<float, 3> spotDirection{};
        float spotCosCutoff = -1.0f;
        float spotExponent = 0.0f;
    };

    struct Material {
        Colour diffuse{};
        Colour ambient{};
        Colour specular{};
        Colour emissive{};
        // The exponent, within OpenGL's 0 to 128.
        float power = 0.0f;
    };

    // The world and view matrices (row vectors, as Direct3D keeps them),
    // the enabled lights and whether their highlights count, and the global
    // ambient colour.
    D3d9VertexLighting(const D3DMATRIX& world, const D3DMATRIX& view, const std::vector<D3DLIGHT9>& lights,
                       bool specular, const Colour& globalAmbient, bool normalize);

    // The lit colours of a vertex at position (object space, w 1) with its
    // normal: the primary colour (alpha the diffuse colour's) and the
    // specular one, each channel within [0, 1].
    void LightVertex(const float position[3], const float normal[3], const Material& material, Colour& primary,
                     std::array<float, 3>& secondary) const;

    const std::vector<Light>& GetLights() const { return mLights; }

private:
    // World × view, and the inverse of its upper 3 × 3 for the normals.
    float mModelView[4][4] = {};
    float mNormalMatrix[3][3] = {};
    bool mNormalize = false;
    Colour mGlobalAmbient{};
    std::vector<Light> mLights;
};

} // namespace Ro3
