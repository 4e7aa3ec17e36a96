#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9VertexLighting.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Ro3 {

HRESULT IDirect3DDevice9::SetLight(uint32_t index, const D3DLIGHT9& light)
{
    if (index >= LightCount || light.Type < D3DLIGHT_POINT || light.Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    mLights[index] = light;
    mLightsApplied = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLight(uint32_t index, D3DLIGHT9& light) const
{
    if (index >= LightCount)
        return D3DERR_INVALIDCALL;
    light = mLights[index];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(uint32_t index, bool enable)
{
    if (index >= LightCount)
        return D3DERR_INVALIDCALL;
    mLightOn[index] = enable;
    mLightsApplied = false;
    enable ? mGl.Enable(GL_LIGHT0 + index) : mGl.Disable(GL_LIGHT0 + index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9& material)
{
    mMaterial = material;
    mMaterialApplied = true;
    const auto set = [this](GLenum name, const D3DCOLORVALUE& c) {
        const float values[4] = {c.r, c.g, c.b, c.a};
        mGl.Materialfv(GL_FRONT_AND_BACK, name, values);
    };
    set(GL_AMBIENT, material.Ambient);
    set(GL_DIFFUSE, material.Diffuse);
    set(GL_SPECULAR, material.Specular);
    set(GL_EMISSION, material.Emissive);
    // OpenGL takes exponents up to 128 only.
    const float power = material.Power < 0.0f ? 0.0f : material.Power > 128.0f ? 128.0f : material.Power;
    mGl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9& material) const
{
    material = mMaterial;
    return D3D_OK;
}

void IDirect3DDevice9::ApplyLights()
{
    // OpenGL transforms a light's position by the modelview matrix when it
    // is given; Direct3D's lights are in world space, so they are given
    // while the matrix is the view.
    const bool specular = mStates[D3DRS_SPECULARENABLE] != 0;
    for (uint32_t i = 0; i < LightCount; ++i) {
        if (!mLightOn[i])
            continue;
        const D3DLIGHT9& light = mLights[i];
        const GLenum name = GL_LIGHT0 + i;
        const auto colour = [&](GLenum which, const D3DCOLORVALUE& c) {
            const float values[4] = {c.r, c.g, c.b, c.a};
            mGl.Lightfv(name, which, values);
        };
        colour(GL_AMBIENT, light.Ambient);
        colour(GL_DIFFUSE, light.Diffuse);
        // Direct3D adds no highlights unless specular lighting is on.
        colour(GL_SPECULAR, specular ? light.Specular : D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f});
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            // OpenGL points at the light; Direction is where it travels.
            const float position[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            mGl.Lightfv(name, GL_POSITION, position);
            mGl.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
            mGl.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
            mGl.Lightf(name, GL_LINEAR_ATTENUATION, 0.0f);
            mGl.Lightf(name, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        mGl.Lightfv(name, GL_POSITION, position);
        mGl.Lightf(name, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        mGl.Lightf(name, GL_LINEAR_ATTENUATION, light.Attenuation1);
        mGl.Lightf(name, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT) {
            const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            mGl.Lightfv(name, GL_SPOT_DIRECTION, direction);
            // OpenGL's cut-off is half the cone, in degrees, at most 90;
            // the fall-off between the inner and outer cone becomes the
            // exponent of the cosine.
            float cutoff = light.Phi * 0.5f * 57.29578f;
            cutoff = cutoff < 0.0f ? 0.0f : cutoff > 90.0f ? 90.0f : cutoff;
            mGl.Lightf(name, GL_SPOT_CUTOFF, cutoff);
            const float exponent = light.Falloff < 0.0f ? 0.0f : light.Falloff > 128.0f ? 128.0f : light.Falloff;
            mGl.Lightf(name, GL_SPOT_EXPONENT, exponent);
        } else {
            mGl.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        }
    }
}

const IDirect3DDevice9::ColorArray* IDirect3DDevice9::ColorArrayOfSource(D3DRENDERSTATETYPE state,
                                                                     const ColorArray& first,
                                                                     const ColorArray& second) const
{
    const uint32_t source = mStates[state];
    if (source == D3DMCS_COLOR1 && first.present)
        return &first;
    if (source == D3DMCS_COLOR2 && second.present)
        return &second;
    return nullptr;
}

const IDirect3DDevice9::ColorArray* IDirect3DDevice9::ApplyMaterialSources(const ColorArray& first,
                                                                          const ColorArray& second)
{
    // Every draw starts from the material: a tracked colour overwrote it
    // if the last draw tracked one (OpenGL ignores the tracked colour's
    // material while tracking).
    if (!mMaterialApplied) {
        mGl.Disable(GL_COLOR_MATERIAL);
        SetMaterial(mMaterial);
    }
    // Unlit, the first colour is the colour drawn.
    if (mStates[D3DRS_LIGHTING] == 0 || mStates[D3DRS_COLORVERTEX] == 0)
        return first.present ? &first : nullptr;
    // Each material colour follows the vertex colour its source names; a
    // source the vertices do not carry falls back to the material, as in
    // Direct3D. OpenGL tracks one colour array for one material colour (or
    // ambient and diffuse together): the diffuse colour's array wins, then
    // the ambient's, the emissive's and the specular's.
    const auto arrayOf = [&](D3DRENDERSTATETYPE state) { return ColorArrayOfSource(state, first, second); };
    const ColorArray* diffuse = arrayOf(D3DRS_DIFFUSEMATERIALSOURCE);
    const ColorArray* ambient = arrayOf(D3DRS_AMBIENTMATERIALSOURCE);
    const ColorArray* emissive = arrayOf(D3DRS_EMISSIVEMATERIALSOURCE);
    const ColorArray* specular = arrayOf(D3DRS_SPECULARMATERIALSOURCE);
    const ColorArray* tracked = diffuse != nullptr ? diffuse
                                : ambient != nullptr ? ambient
                                : emissive != nullptr ? emissive
                                                      : specular;
    if (tracked == nullptr)
        return nullptr;
    GLenum mode = GL_SPECULAR;
    if (diffuse == tracked && ambient == tracked)
        mode = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse == tracked)
        mode = GL_DIFFUSE;
    else if (ambient == tracked)
        mode = GL_AMBIENT;
    else if (emissive == tracked)
        mode = GL_EMISSION;
    mGl.ColorMaterial(GL_FRONT_AND_BACK, mode);
    mGl.Enable(GL_COLOR_MATERIAL);
    mMaterialApplied = false;
    return tracked;
}

bool IDirect3DDevice9::LightInSoftware(const ColorArray& first, const ColorArray& second, const uint8_t* positions,
                                       uint32_t positionStride, int32_t positionComponents, const uint8_t* normals,
                                       uint32_t normalStride, uint64_t count)
{
    if (mStates[D3DRS_LIGHTING] == 0 || mStates[D3DRS_COLORVERTEX] == 0 || mVertexShader != nullptr ||
        positions == nullptr || positionComponents < 2)
        return false;
    const auto arrayOf = [&](D3DRENDERSTATETYPE state) { return ColorArrayOfSource(state, first, second); };
    const ColorArray* diffuse = arrayOf(D3DRS_DIFFUSEMATERIALSOURCE);
    const ColorArray* ambient = arrayOf(D3DRS_AMBIENTMATERIALSOURCE);
    const ColorArray* emissive = arrayOf(D3DRS_EMISSIVEMATERIALSOURCE);
    // Without highlights the specular colour counts for nothing.
    const ColorArray* specular =
        mStates[D3DRS_SPECULARENABLE] != 0 ? arrayOf(D3DRS_SPECULARMATERIALSOURCE) : nullptr;
    // What OpenGL's tracking of one array can stand for: the diffuse, the
    // ambient or both from one array, or the emissive or the specular alone.
    const ColorArray* sources[4] = {diffuse, ambient, emissive, specular};
    const ColorArray* one = nullptr;
    int32_t followed = 0;
    bool twoArrays = false;
    for (const ColorArray* source : sources) {
        if (source == nullptr)
            continue;
        twoArrays = twoArrays || (one != nullptr && one != source);
        one = source;
        ++followed;
    }
    const bool ambientAndDiffuse = followed == 2 && diffuse != nullptr && diffuse == ambient;
    if (!twoArrays && (followed <= 1 || ambientAndDiffuse))
        return false;

    std::vector<D3DLIGHT9> lights;
    for (uint32_t i = 0; i < LightCount; ++i)
        if (mLightOn[i])
            lights.push_back(mLights[i]);
    const D3DCOLOR ambientState = mStates[D3DRS_AMBIENT];
    const D3d9VertexLighting::Colour globalAmbient = {((ambientState >> 16) & 0xFF) / 255.0f,
                                                      ((ambientState >> 8) & 0xFF) / 255.0f,
                                                      (ambientState & 0xFF) / 255.0f, 1.0f};
    const D3d9VertexLighting lighting(mWorld, mView, lights, mStates[D3DRS_SPECULARENABLE] != 0, globalAmbient,
                                      mStates[D3DRS_NORMALIZENORMALS] != 0);
    const auto colour = [](const D3DCOLORVALUE& c) { return D3d9VertexLighting::Colour{c.r, c.g, c.b, c.a}; };
    D3d9VertexLighting::Material material;
    material.diffuse = colour(mMaterial.Diffuse);
    material.ambient = colour(mMaterial.Ambient);
    material.specular = colour(mMaterial.Specular);
    material.emissive = colour(mMaterial.Emissive);
    material.power = std::clamp(mMaterial.Power, 0.0f, 128.0f);
    // A vertex's colour of an array as OpenGL reads it: packed ones were
    // reordered to R, G, B, A bytes, four a vertex.
    const auto vertexColour = [](const ColorArray& array, uint64_t i) {
        D3d9VertexLighting::Colour value{};
        if (array.type == GL_FLOAT) {
            const size_t stride = array.stride != 0 ? static_cast<size_t>(array.stride) : 16;
            std::memcpy(value.data(), static_cast<const uint8_t*>(array.pointer) + i * stride, 16);
        } else {
            const uint8_t* bytes = static_cast<const uint8_t*>(array.pointer) + i * 4;
            for (int c = 0; c < 4; ++c)
                value[static_cast<size_t>(c)] = bytes[c] / 255.0f;
        }
        return value;
    };
    mLitColors.resize(count * 4);
    mLitSpecular.resize(count * 3);
    for (uint64_t i = 0; i < count; ++i) {
        float position[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(position, positions + i * positionStride,
                    static_cast<size_t>(std::min(positionComponents, 3)) * sizeof(float));
        // Without normals OpenGL lights with its current normal, (0, 0, 1).
        float normal[3] = {0.0f, 0.0f, 1.0f};
        if (normals != nullptr)
            std::memcpy(normal, normals + i * normalStride, sizeof(normal));
        D3d9VertexLighting::Material vertex = material;
        if (diffuse != nullptr)
            vertex.diffuse = vertexColour(*diffuse, i);
        if (ambient != nullptr)
            vertex.ambient = vertexColour(*ambient, i);
        if (emissive != nullptr)
            vertex.emissive = vertexColour(*emissive, i);
        if (specular != nullptr)
            vertex.specular = vertexColour(*specular, i);
        D3d9VertexLighting::Colour primary{};
        std::array<float, 3> highlight{};
        lighting.LightVertex(position, normal, vertex, primary, highlight);
        std::memcpy(mLitColors.data() + i * 4, primary.data(), sizeof(float) * 4);
        std::memcpy(mLitSpecular.data() + i * 3, highlight.data(), sizeof(float) * 3);
    }
    return true;
}

} // namespace Ro3
