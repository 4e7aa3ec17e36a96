#include "platform/d3d9/D3d9VertexLighting.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// A point or direction (w 0) times a row-major matrix, as a row vector.
std::array<float, 3> D3d9LitTransform(const float m[4][4], const float v[3], float w)
{
    std::array<float, 3> out{};
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + w * m[3][j];
    return out;
}

std::array<float, 3> D3d9LitUnit(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0.0f)
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

float D3d9LitDot(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

D3d9VertexLighting::D3d9VertexLighting(const D3DMATRIX& world, const D3DMATRIX& view,
                                       const std::vector<D3DLIGHT9>& lights, bool specular,
                                       const Colour& globalAmbient, bool normalize)
    : mNormalize(normalize)
    , mGlobalAmbient(globalAmbient)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += world.m[i][k] * view.m[k][j];
            mModelView[i][j] = sum;
        }
    // OpenGL turns normals by the inverse transpose of the modelview; for
    // row vectors that is n' = M⁻¹ n taken as a column.
    const float(&a)[4][4] = mModelView;
    const float determinant = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                              a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                              a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    const float inverse = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    mNormalMatrix[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inverse;
    mNormalMatrix[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inverse;
    mNormalMatrix[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inverse;
    mNormalMatrix[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inverse;
    mNormalMatrix[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inverse;
    mNormalMatrix[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inverse;
    mNormalMatrix[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inverse;
    mNormalMatrix[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inverse;
    mNormalMatrix[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inverse;

    // The lights are given in world space and go to eye space by the view,
    // as the layer hands them to OpenGL; the same translations of
    // Direct3D's lights to OpenGL's apply.
    float viewMatrix[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            viewMatrix[i][j] = view.m[i][j];
    for (const D3DLIGHT9& given : lights) {
        Light light;
        const auto colour = [](const D3DCOLORVALUE& c) { return Colour{c.r, c.g, c.b, c.a}; };
        light.ambient = colour(given.Ambient);
        light.diffuse = colour(given.Diffuse);
        light.specular = specular ? colour(given.Specular) : Colour{};
        if (given.Type == D3DLIGHT_DIRECTIONAL) {
            const float towards[3] = {-given.Direction.x, -given.Direction.y, -given.Direction.z};
            light.position = D3d9LitUnit(D3d9LitTransform(viewMatrix, towards, 0.0f));
        } else {
            light.directional = false;
            const float at[3] = {given.Position.x, given.Position.y, given.Position.z};
            light.position = D3d9LitTransform(viewMatrix, at, 1.0f);
            light.constant = given.Attenuation0;
            light.linear = given.Attenuation1;
            light.quadratic = given.Attenuation2;
            if (given.Type == D3DLIGHT_SPOT) {
                light.spot = true;
                const float along[3] = {given.Direction.x, given.Direction.y, given.Direction.z};
                light.spotDirection = D3d9LitUnit(D3d9LitTransform(viewMatrix, along, 0.0f));
                const float cutoff = std::clamp(given.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
                light.spotCosCutoff = std::cos(cutoff / 57.29578f);
                light.spotExponent = std::clamp(given.Falloff, 0.0f, 128.0f);
            }
        }
        mLights.push_back(light);
    }
}

void D3d9VertexLighting::LightVertex(const float position[3], const float normal[3], const Material& material,
                                     Colour& primary, std::array<float, 3>& secondary) const
{
    const std::array<float, 3> eye = D3d9LitTransform(mModelView, position, 1.0f);
    std::array<float, 3> n{};
    for (int j = 0; j < 3; ++j)
        n[j] = mNormalMatrix[j][0] * normal[0] + mNormalMatrix[j][1] * normal[1] + mNormalMatrix[j][2] * normal[2];
    if (mNormalize)
        n = D3d9LitUnit(n);
    float lit[3];
    float highlight[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
        lit[c] = material.emissive[c] + material.ambient[c] * mGlobalAmbient[c];
    for (const Light& light : mLights) {
        std::array<float, 3> towards = light.position;
        float attenuation = 1.0f;
        if (!light.directional) {
            const std::array<float, 3> offset = {light.position[0] - eye[0], light.position[1] - eye[1],
                                                 light.position[2] - eye[2]};
            const float distance = std::sqrt(D3d9LitDot(offset, offset));
            towards = D3d9LitUnit(offset);
            const float divisor = light.constant + light.linear * distance + light.quadratic * distance * distance;
            attenuation = divisor > 0.0f ? 1.0f / divisor : 0.0f;
        }
        float spot = 1.0f;
        if (light.spot) {
            const float along = -D3d9LitDot(towards, light.spotDirection);
            spot = along >= light.spotCosCutoff ? std::pow(std::max(along, 0.0f), light.spotExponent) : 0.0f;
        }
        const float scale = attenuation * spot;
        if (scale == 0.0f)
            continue;
        const float facing = D3d9LitDot(n, towards);
        const float diffuse = std::max(facing, 0.0f);
        for (int c = 0; c < 3; ++c)
            lit[c] += scale * (material.ambient[c] * light.ambient[c] + diffuse * material.diffuse[c] * light.diffuse[c]);
        if (facing <= 0.0f)
            continue;
        // The half vector towards a viewer at infinity, along +z.
        const std::array<float, 3> half = D3d9LitUnit({towards[0], towards[1], towards[2] + 1.0f});
        const float shine = std::pow(std::max(D3d9LitDot(n, half), 0.0f), material.power);
        for (int c = 0; c < 3; ++c)
            highlight[c] += scale * shine * material.specular[c] * light.specular[c];
    }
    for (int c = 0; c < 3; ++c) {
        primary[static_cast<size_t>(c)] = std::clamp(lit[c], 0.0f, 1.0f);
        secondary[static_cast<size_t>(c)] = std::clamp(highlight[c], 0.0f, 1.0f);
    }
    primary[3] = std::clamp(material.diffuse[3], 0.0f, 1.0f);
}

} // namespace Ro3
