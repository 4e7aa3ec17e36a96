// The Direct3D 9 renderer's render states, lights, texture stages and
// transformations: the engine's values through the mapping tables into the
// device's states.
#include "render/dx9/Dx9Renderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/D3dxMath.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "render/LockableEffect.h"
#include "render/dx9/Dx9Tables.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/dx9/Dx9TexDataCube.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/TextureManager.h"
#include "scene/Light.h"
#include "scene/geometry/LockableGeometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace Ro3 {

namespace {

using Tables = Dx9Tables;

// Tries for a texture's renderer lock, with a sleep of 1 ms after each failure: a texture that
// stays locked holds the calling thread for at least 50 ms.
constexpr int32_t kDx9LockTries = 50;

// Accepts null and gives an empty name, so the messages below can name the current geometry even
// when there is none.
const char* Dx9NameOf(const Object* object) { return object != nullptr ? object->GetName().GetText() : ""; }

// Copies the channels as they are, with no clamping, so material colours outside 0 to 1 reach the
// device unchanged; light colours go through ScaledLightColor instead.
D3DCOLORVALUE ColorValueOf(const ColorRGBA& color)
{
    D3DCOLORVALUE value;
    value.r = color.r;
    value.g = color.g;
    value.b = color.b;
    value.a = color.a;
    return value;
}

// Intensity × colour, each channel clamped to [0, 1].
D3DCOLORVALUE ScaledLightColor(float intensity, const ColorRGBA& color)
{
    D3DCOLORVALUE value;
    // An intensity of 1.5 on a channel of 0.8 gives 1.2 and is cut to 1, while 0.5 on 0.8 gives
    // 0.4. Alpha is scaled in the same way.
    value.r = std::clamp(intensity * color.r, 0.0f, 1.0f);
    value.g = std::clamp(intensity * color.g, 0.0f, 1.0f);
    value.b = std::clamp(intensity * color.b, 0.0f, 1.0f);
    value.a = std::clamp(intensity * color.a, 0.0f, 1.0f);
    return value;
}

// Stands for a part a light does not contribute. Just alpha is written, so black depends on a
// fresh D3DCOLORVALUE starting with zero channels.
D3DCOLORVALUE NoLightColor()
{
    D3DCOLORVALUE value;
    value.a = 1.0f;
    return value;
}

// Writes the diagonal alone and depends on a fresh D3DMATRIX starting as zeros.
D3DMATRIX Dx9Identity()
{
    D3DMATRIX matrix;
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

} // namespace

// ---- Render states

void Dx9Renderer::SetAlphaState(AlphaState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "AlphaState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // Each failure is logged and the remaining states are still set, so one refused state does not
    // hold back the others.
    const auto set = [this](D3DRENDERSTATETYPE type, uint32_t value) {
        if (Failed(StoreResult(mDevice->SetRenderState(type, value))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::SetAlphaState: SetRenderState failed: %d", static_cast<int>(GetLastResult()));
    };
    // The factors are sent just while blending is on. With it off the device keeps the old ones,
    // which have no effect until blending is enabled again, and that path sets them anew.
    if (state->BlendEnabled) {
        set(D3DRS_ALPHABLENDENABLE, 1);
        set(D3DRS_SRCBLEND, Tables::SourceBlend(state->SrcBlend));
        set(D3DRS_DESTBLEND, Tables::DestinationBlend(state->DstBlend));
    } else {
        set(D3DRS_ALPHABLENDENABLE, 0);
    }
    // The reference goes from 0..1 to the device's 0..255 and is cut, not rounded: 0.5 becomes
    // 127.5 and then 127, while 1.0 becomes 255.
    if (state->TestEnabled) {
        set(D3DRS_ALPHATESTENABLE, 1);
        set(D3DRS_ALPHAFUNC, Tables::Compare(state->Test));
        set(D3DRS_ALPHAREF, static_cast<uint32_t>(static_cast<int32_t>(state->Reference * 255.0f)));
    } else {
        set(D3DRS_ALPHATESTENABLE, 0);
    }
}

void Dx9Renderer::SetCullState(CullState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "CullState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // With culling off both faces are drawn, and reversed culling makes no difference.
    if (!state->Enabled) {
        mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        return;
    }
    uint32_t mode = Tables::Cull(state->FrontFace, state->CullFace);
    // Reversing swaps which winding is dropped, as is needed when the picture is mirrored and each
    // triangle's winding turns over with it.
    if (GetReverseCulling())
        mode = mode == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW;
    mDevice->SetRenderState(D3DRS_CULLMODE, mode);
}

void Dx9Renderer::SetDitherState(DitherState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "DitherState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice != nullptr)
        mDevice->SetRenderState(D3DRS_DITHERENABLE, state->Enabled ? 1 : 0);
}

void Dx9Renderer::SetFogState(FogState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "FogState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // Both fog modes are cleared along with the switch itself, so no per-vertex or per-pixel mode
    // lingers from an earlier state.
    if (!state->Enabled) {
        mDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        mDevice->SetRenderState(D3DRS_FOGENABLE, 0);
        return;
    }
    mDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    // Render states are 32-bit integers, and the device reads these as floats. The bits of the
    // float have to be passed: a plain conversion would turn 0.5 into 0.
    mDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(state->Start));
    mDevice->SetRenderState(D3DRS_FOGEND, FloatBits(state->End));
    mDevice->SetRenderState(D3DRS_FOGCOLOR, Tables::PackTruncated(state->Color));
    mDevice->SetRenderState(D3DRS_FOGDENSITY, FloatBits(state->Density));
    // One of the two modes is set to none in each branch, so fog is worked out in one place: per
    // pixel through the table mode or per vertex through the vertex mode.
    if (state->ApplyFunction == FogState::AF_PER_PIXEL) {
        mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        mDevice->SetRenderState(D3DRS_FOGTABLEMODE, Tables::Fog(state->DensityFunction));
    } else {
        mDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, Tables::Fog(state->DensityFunction));
    }
}

// Sends the material's colours and then says where lighting takes them from. SetColorState writes
// the same device material and source states, so whichever of the two runs last decides.
void Dx9Renderer::SetMaterialState(MaterialState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "MaterialState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    D3DMATERIAL9 material;
    material.Diffuse = ColorValueOf(state->Diffuse);
    material.Ambient = ColorValueOf(state->Ambient);
    material.Specular = ColorValueOf(state->Specular);
    material.Emissive = ColorValueOf(state->Emissive);
    material.Power = state->Shininess;
    if (Failed(StoreResult(mDevice->SetMaterial(material))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::SetMaterialState: SetMaterial failed: %d", static_cast<int>(GetLastResult()));
    // Diffuse and specular are taken from the two vertex colours, while ambient and emissive come
    // from the material just set.
    const auto set = [this](D3DRENDERSTATETYPE type, uint32_t value) {
        if (Failed(StoreResult(mDevice->SetRenderState(type, value))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::SetMaterialState: SetRenderState failed: %d", static_cast<int>(GetLastResult()));
    };
    set(D3DRS_COLORVERTEX, 1);
    set(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    set(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    set(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
}

void Dx9Renderer::SetShadeState(ShadeState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ShadeState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice != nullptr)
        mDevice->SetRenderState(D3DRS_SHADEMODE, Tables::Shade(state->Shade));
}

void Dx9Renderer::SetWireframeState(WireframeState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "WireframeState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    // Applies to whatever is drawn from here on, until another wireframe state is set.
    if (mDevice != nullptr)
        mDevice->SetRenderState(D3DRS_FILLMODE, state->Enabled ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void Dx9Renderer::SetZBufferState(ZBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ZBufferState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // A disabled test becomes a comparison that always passes. Direct3D writes no depth with its
    // depth buffer switched off, so this way Writable still works without a test. A Compare
    // outside 0 to 7 leaves the device's previous function in place.
    if (!state->Enabled)
        mDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    else if (state->Compare >= 0 && state->Compare <= 7)
        mDevice->SetRenderState(D3DRS_ZFUNC, Tables::Compare(state->Compare));
    // Set in both cases, since testing and writing are independent of each other.
    mDevice->SetRenderState(D3DRS_ZWRITEENABLE, state->Writable ? 1 : 0);
}

void Dx9Renderer::SetColorBufferState(ColorBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ColorBufferState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    // The mask has one bit each for red, green, blue and alpha: 0xF writes all four and 0 leaves
    // the colour buffer untouched while depth and stencil can still change.
    if (mDevice != nullptr)
        mDevice->SetRenderState(D3DRS_COLORWRITEENABLE, state->Enabled ? 0xFu : 0u);
}

void Dx9Renderer::SetStencilBufferState(StencilBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "StencilBufferState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // The function, reference, mask and the three operations are sent just when the test is
    // enabled; while it is off, the device keeps the old ones unused, apart from the function.
    if (state->Enabled) {
        mDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
        mDevice->SetRenderState(D3DRS_STENCILFUNC, Tables::Compare(state->Compare));
        mDevice->SetRenderState(D3DRS_STENCILREF, state->Reference);
        mDevice->SetRenderState(D3DRS_STENCILMASK, state->Mask);
        mDevice->SetRenderState(D3DRS_STENCILPASS, Tables::StencilOperation(state->OnZPass));
        mDevice->SetRenderState(D3DRS_STENCILFAIL, Tables::StencilOperation(state->OnFail));
        mDevice->SetRenderState(D3DRS_STENCILZFAIL, Tables::StencilOperation(state->OnZFail));
    } else {
        mDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
        mDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    }
    mDevice->SetRenderState(D3DRS_STENCILWRITEMASK, state->Writable ? 1u : 0u);
}

void Dx9Renderer::SetColorState(ColorState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ColorState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // Turns a single flat colour into fixed lighting: with ambient light at full white, the
    // ambient term equals the colour itself and needs no light source.
    if (state->Enabled) {
        // The colour is the material, lit by a white ambient light.
        D3DMATERIAL9 material;
        material.Diffuse = ColorValueOf(state->Color);
        material.Ambient = ColorValueOf(state->Color);
        mDevice->SetMaterial(material);
        mDevice->SetRenderState(D3DRS_COLORVERTEX, 1);
        // The sources move from the vertex colours to the material, or colours stored in the
        // vertices would replace the one asked for. SetMaterialState moves diffuse and specular
        // back.
        mDevice->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        mDevice->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
        mDevice->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        mDevice->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
        mDevice->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        mDevice->SetRenderState(D3DRS_LIGHTING, 1);
        return;
    }
    LockableGeometry* geometry = GetCurrentGeometry();
    // With the state disabled, lighting is switched off just for a geometry that has no lights.
    // One that has lights keeps its lighting states, which EnableLighting and DisableLighting look
    // after.
    if (geometry != nullptr && geometry->GetLights().GetQuantity() == 0) {
        // Opaque black, which takes back the white ambient light that the enabled branch leaves on
        // the device.
        mDevice->SetRenderState(D3DRS_AMBIENT, 0xFF000000u);
        mDevice->SetRenderState(D3DRS_LIGHTING, 0);
    }
}

void Dx9Renderer::SetZBiasState(ZBiasState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ZBiasState is NULL on '%s'", Dx9NameOf(GetCurrentGeometry()));
        return;
    }
    if (mDevice == nullptr)
        return;
    // Both states hold floats: the bits of the values, not integers. The
    // bias counts steps of a 24-bit depth buffer, as the OpenGL renderer's
    // does, and the slope pulls towards the viewer with the same sign.
    const float bias = std::clamp(state->Bias, 0.0f, 16.0f) / 16777216.0f;
    mDevice->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(-state->SlopeFactor));
    // A Bias of 4 reaches the device as 4 / 16777216, about 0.00000024. Values below 0 count as 0
    // and values above 16 as 16.
    mDevice->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(bias));
}

// ---- Lights

void Dx9Renderer::EnableLighting(int32_t lightParts)
{
    // Cleared before the lights are walked. EnableLight raises the flag when a light has a
    // specular colour, and both this method and DisableLighting read it to decide about the
    // device's specular state.
    mSpecularLightsUsed = false;
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr || mDevice == nullptr)
        return;
    const Array<Ptr<Light>>& lights = geometry->GetLights();
    // Lights beyond what the device supports are left out: with a maximum of 8 and 10 lights, the
    // last two do nothing.
    const int32_t count = std::min(lights.GetQuantity(), GetCapabilities().maxLights);
    if (count < 1)
        return;
    // A light's device slot is its position in the list, not its rank among the lights that are
    // on: with the second of three switched off, slots 0 and 2 are used.
    for (int32_t i = 0; i < count; ++i)
        if (lights[i] && lights[i]->On)
            EnableLight(lightParts, i, lights[i].Get());
    if (Failed(StoreResult(mDevice->SetRenderState(D3DRS_LIGHTING, 1))))
        LogError("SetRenderState(D3DRS_LIGHTING, TRUE) failed %d", static_cast<int>(GetLastResult()));
    // Specular highlights are turned on just when some light asks for them, which is known after
    // the loop and not before it.
    if (mSpecularLightsUsed && Failed(StoreResult(mDevice->SetRenderState(D3DRS_SPECULARENABLE, 1))))
        LogError("SetRenderState(D3DRS_SPECULARENABLE, TRUE) failed %d", static_cast<int>(GetLastResult()));
}

// Walks the lights in the same way as EnableLighting to find the slots to switch off. The current
// geometry, its list of lights and their On flags therefore have to be the same in both calls.
void Dx9Renderer::DisableLighting()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr || mDevice == nullptr)
        return;
    const Array<Ptr<Light>>& lights = geometry->GetLights();
    const int32_t count = std::min(lights.GetQuantity(), GetCapabilities().maxLights);
    if (count < 1)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (lights[i] && lights[i]->On)
            DisableLight(i, lights[i].Get());
    mDevice->SetRenderState(D3DRS_LIGHTING, 0);
    // Undone just if EnableLighting found a specular light; the flag is then cleared for the next
    // geometry.
    if (mSpecularLightsUsed)
        mDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    mSpecularLightsUsed = false;
}

// Fills one device light slot from an engine light. The bits of lightParts choose what it
// contributes: 1 for ambient, 2 for diffuse and 4 for specular, so 5 gives ambient and specular
// but no diffuse.
void Dx9Renderer::EnableLight(int32_t lightParts, int32_t index, Light* light)
{
    if (light == nullptr || mDevice == nullptr || index < 0)
        return;
    if (Failed(StoreResult(mDevice->LightEnable(static_cast<uint32_t>(index), true))))
        LogError("m_pqDevice->LightEnable(%d, true) failed %d", index, static_cast<int>(GetLastResult()));
    D3DLIGHT9 d3dLight;
    // The square root of the largest float, the greatest range Direct3D takes, so that range does
    // not cut a light off and fading is left to the attenuation terms.
    d3dLight.Range = std::sqrt(std::numeric_limits<float>::max());
    d3dLight.Falloff = 1.0f;
    d3dLight.Theta = 0.0f;
    d3dLight.Phi = 0.0f;
    // An ambient light gives no diffuse or specular, whatever lightParts asks for.
    const bool ambientOnly = light->LightType == Light::LT_AMBIENT;
    d3dLight.Ambient = (lightParts & 1) != 0 ? ScaledLightColor(light->Intensity, light->Ambient) : NoLightColor();
    d3dLight.Diffuse = (lightParts & 2) != 0 && !ambientOnly ? ScaledLightColor(light->Intensity, light->Diffuse)
                                                            : NoLightColor();
    d3dLight.Specular = (lightParts & 4) != 0 && !ambientOnly
                            ? ScaledLightColor(light->Intensity, light->Specular)
                            : NoLightColor();
    // Tested on the scaled colour, so a light of intensity 0 or one whose specular part was left
    // out does not switch highlights on. Alpha is not looked at.
    if (d3dLight.Specular.r > 0.0f || d3dLight.Specular.g > 0.0f || d3dLight.Specular.b > 0.0f)
        mSpecularLightsUsed = true;
    // Direct3D divides by a0 + a1·d + a2·d², so the values 1, 0 and 0 give a divisor of 1 at each
    // distance and thus no fading.
    if (light->Attenuate) {
        d3dLight.Attenuation0 = light->ConstantAttenuation;
        d3dLight.Attenuation1 = light->LinearAttenuation;
        d3dLight.Attenuation2 = light->QuadraticAttenuation;
    } else {
        d3dLight.Attenuation0 = 1.0f;
        d3dLight.Attenuation1 = 0.0f;
        d3dLight.Attenuation2 = 0.0f;
    }
    // A light shines along the first column of its world rotation, so turning its node turns the
    // light.
    const Vector3f direction = light->GetWorld().GetMatrix().GetColumn(0);
    const Vector3f location = light->GetWorld().GetTranslate();
    switch (light->LightType) {
    case Light::LT_AMBIENT:
        // Direct3D has no ambient light type, so a directional one carries the ambient colour. Its
        // diffuse and specular are black, which leaves the direction without effect, but a
        // directional light still needs one that is not zero.
        d3dLight.Type = D3DLIGHT_DIRECTIONAL;
        d3dLight.Direction = {0.0f, 0.0f, 1.0f};
        break;
    case Light::LT_DIRECTIONAL:
        d3dLight.Type = D3DLIGHT_DIRECTIONAL;
        d3dLight.Direction = {direction.x, direction.y, direction.z};
        break;
    case Light::LT_POINT:
        d3dLight.Type = D3DLIGHT_POINT;
        // A point light needs no direction, so just the position is given.
        d3dLight.Position = {location.x, location.y, location.z};
        break;
    case Light::LT_SPOT:
        d3dLight.Type = D3DLIGHT_SPOT;
        d3dLight.Position = {location.x, location.y, location.z};
        d3dLight.Direction = {direction.x, direction.y, direction.z};
        // Angle is measured from the axis to the edge, while Phi spans the whole cone: an Angle of
        // 0.5 radians gives a Phi of 1.0. With Theta at 0 there is no fully lit inner cone, and
        // the light falls off from the axis outwards as Falloff says.
        d3dLight.Phi = 2.0f * light->Angle;
        d3dLight.Theta = 0.0f;
        d3dLight.Falloff = light->Exponent;
        break;
    default:
        break;
    }
    // Sent once the whole description is filled in; the slot itself was enabled at the start.
    if (Failed(StoreResult(mDevice->SetLight(static_cast<uint32_t>(index), d3dLight))))
        LogError("m_pqDevice->SetLight(%d, x ) failed, %d", index, static_cast<int>(GetLastResult()));
}

// Switches the slot off but leaves its description on the device; EnableLight writes a full one
// before the slot is used again.
void Dx9Renderer::DisableLight(int32_t index, Light*)
{
    if (mDevice != nullptr && index >= 0)
        mDevice->LightEnable(static_cast<uint32_t>(index), false);
}

// ---- Texture units

void Dx9Renderer::ReleaseUnitTexture(int32_t unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    // A texture held in mUnitTextures has its renderer lock taken by that unit, and this gives it
    // back. The lock goes first because clearing the pointer may drop the last reference. The
    // device's own binding is not touched here.
    if (mUnitTextures[unit])
        mUnitTextures[unit]->ReleaseRendererLock();
    mUnitTextures[unit] = nullptr;
}

// Turns the texture's blend settings into colour and alpha operations for one stage. Failures are
// logged with the caller's text, which has to hold one %d for the result code.
void Dx9Renderer::SetupStage(int32_t unit, LTexture* texture, const char* failText)
{
    const BlendParams& blend = texture->GetBlendParams();
    const Dx9TexData2d* data = Dx9TexData2d::Of(texture->GetTextureData());
    Dx9Tables::StageRecord color;
    Dx9Tables::StageRecord alpha;
    Tables::StageRecords(blend.ApplyMode, blend.Combine, color, alpha);
    // A texture without colour has nothing to offer the colour operation, so the default record
    // takes its place; alpha is treated the same way. Null data leaves both records as the blend
    // settings made them.
    if (data != nullptr && !data->HasColor())
        color = Tables::DefaultRecord();
    if (data != nullptr && !data->HasAlpha())
        alpha = Tables::DefaultRecord();
    const uint32_t stage = static_cast<uint32_t>(unit);
    const auto set = [this, stage, failText](D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
        if (Failed(StoreResult(mDevice->SetTextureStageState(stage, type, value))))
            LogErrorTo(gLogRenderer2, failText, static_cast<int>(GetLastResult()));
    };
    set(D3DTSS_COLOROP, color.operation);
    set(D3DTSS_COLORARG1, color.argument1);
    // The count says how many arguments the operation reads. Arguments past it are not sent, so
    // the device may keep older values there that the operation ignores. The third argument is the
    // state Direct3D calls argument 0.
    if (color.count >= 2)
        set(D3DTSS_COLORARG2, color.argument2);
    if (color.count >= 3)
        set(D3DTSS_COLORARG0, color.argument0);
    set(D3DTSS_ALPHAOP, alpha.operation);
    set(D3DTSS_ALPHAARG1, alpha.argument1);
    if (alpha.count >= 2)
        set(D3DTSS_ALPHAARG2, alpha.argument2);
    if (alpha.count >= 3)
        set(D3DTSS_ALPHAARG0, alpha.argument0);
    // The blend colour is needed by the blend mode, and by the combine mode if one of the six
    // entries from CW_RGB_SOURCE0 onwards names the constant.
    bool usesFactor = blend.ApplyMode == BlendParams::AM_BLEND;
    if (blend.ApplyMode == BlendParams::AM_COMBINE)
        for (int32_t i = 0; i < 6; ++i)
            usesFactor = usesFactor || blend.Combine[BlendParams::CW_RGB_SOURCE0 + i] == BlendParams::CS_CONSTANT;
    // The texture factor is one device value shared by all stages. It is written just while the
    // touched flag is still clear, and the flag is raised below whether or not this stage wrote
    // the factor.
    if (usesFactor && !IsTextureTouched())
        mDevice->SetRenderState(D3DRS_TEXTUREFACTOR, Tables::PackTruncated(blend.BlendColor));
    SetTextureTouched(true);
}

// Sets filtering and addressing for one sampler. With forSwitch the anisotropy level is the
// renderer's current setting, as SwitchTexture wants; without it, as in EnableTexture, it is the
// device's maximum.
void Dx9Renderer::SetupSamplers(int32_t unit, LTexture* texture, bool forSwitch, const char* failText)
{
    const TexParams& sampling = texture->GetTexParams();
    const uint32_t sampler = static_cast<uint32_t>(unit);
    const auto set = [this, sampler, failText](D3DSAMPLERSTATETYPE type, uint32_t value) {
        if (Failed(StoreResult(mDevice->SetSamplerState(sampler, type, value))))
            LogErrorTo(gLogRenderer2, failText, static_cast<int>(GetLastResult()));
    };
    set(D3DSAMP_MAGFILTER, Tables::MagFilter(sampling.MagFilter));
    const int32_t level = forSwitch ? GetAnisotropy() : GetCapabilities().maxAnisotropy;
    // Anisotropic filtering needs both a level of at least 2 and a texture that asks for it. The
    // texture's factor scales the level and the result is cut to a whole number: a factor of 0.5
    // at level 16 gives 8.
    if (level >= 2 && sampling.MinFilter == TexParams::MN_ANISOTROPIC) {
        set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        set(D3DSAMP_MAXANISOTROPY, static_cast<uint32_t>(static_cast<int32_t>(
                                       Tables::AnisotropyFactor(sampling.Anisotropy) * static_cast<float>(level))));
    } else {
        set(D3DSAMP_MINFILTER, Tables::MinFilter(sampling.MinFilter));
    }
    set(D3DSAMP_MIPFILTER, Tables::MipFilter(sampling.MinFilter));
    // Outside a switch the renderer's own setting, when above 1, replaces the maximum worked out
    // from the texture's factor.
    if (!forSwitch && GetAnisotropy() > 1)
        set(D3DSAMP_MAXANISOTROPY, static_cast<uint32_t>(GetAnisotropy()));
    // The border colour matters just when one of the two directions clamps to the border, so it is
    // not sent otherwise.
    if (sampling.WrapS == TexParams::WM_CLAMP_TO_BORDER || sampling.WrapT == TexParams::WM_CLAMP_TO_BORDER)
        set(D3DSAMP_BORDERCOLOR, Tables::PackTruncated(sampling.BorderColor));
    set(D3DSAMP_ADDRESSU, Tables::Wrap(sampling.WrapS));
    set(D3DSAMP_ADDRESSV, Tables::Wrap(sampling.WrapT));
}

// Puts a texture on a unit for fixed drawing, or clears the unit for null. The texture stays
// locked for the renderer while it sits in mUnitTextures; a failure on the way returns with the
// unit holding none.
void Dx9Renderer::SwitchTexture(int32_t unit, LTexture* texture)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    // The texture is already on the unit and locked, so the states are not sent again; changed
    // blend or sampling values take effect once the unit has been released and set up afresh.
    if (texture != nullptr && mUnitTextures[unit].Get() == texture)
        return;
    SetActiveTextureUnit(unit);
    const uint32_t stage = static_cast<uint32_t>(unit);
    if (mUnitTextures[unit])
        ReleaseUnitTexture(unit);
    // A disabled colour operation ends Direct3D's chain of stages here, so higher stages stop
    // contributing as well.
    if (texture == nullptr) {
        if (Failed(StoreResult(mDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::SwitchTexture: SetTextureStage(%d) failed %d", unit,
                       static_cast<int>(GetLastResult()));
        if (Failed(StoreResult(mDevice->SetTexture(stage, nullptr))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::SwitchTexture: SetTexture(%d) failed %d", unit,
                       static_cast<int>(GetLastResult()));
        mTextureUnitEnabled[unit] = 0;
        return;
    }
    // The data is loaded on the spot, blocking the draw, because there is nothing to bind without
    // it. The second look decides, since the load may have failed or there may be no manager.
    if (texture->GetTextureData() == nullptr) {
        if (mTextureManager != nullptr)
            mTextureManager->Load(texture, true);
        LogInfoTo(gLogRenderer2,
                  "Dx9Renderer2::SwitchTexture: WARNING, texture '%s' data not resident, loading with blocking flag",
                  Dx9NameOf(texture));
        if (texture->GetTextureData() == nullptr) {
            LogInfoTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: ERROR, blocked loading of texture '%s' failed",
                      Dx9NameOf(texture));
            return;
        }
    }
    // The lock keeps the data from being changed elsewhere while the device draws from it. It is
    // tried a limited number of times, so a stuck texture costs a delay and not a hang.
    bool locked = false;
    for (int32_t attempt = 0; attempt < kDx9LockTries && !locked; ++attempt) {
        locked = texture->AcquireRendererLock();
        if (!locked) {
            LogInfoTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: WARNING, Texture still locked from somewhere else.");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!locked) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: ERROR, could not obtain texture lock");
        return;
    }
    // Looked up once the lock is held, since the data could have changed before that. Fixed
    // drawing takes flat textures; cube data gives null here.
    Dx9TexData2d* data = Dx9TexData2d::Of(texture->GetTextureData());
    if (data == nullptr || data->GetD3DTexture() == nullptr) {
        if (texture->GetTextureData() == nullptr)
            LogErrorTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: ERROR, still no hardware buffer for texture.");
        LogErrorTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: no D3D9Texture pointer found for texture '%s'",
                   Dx9NameOf(texture));
        // The lock does not belong to the unit yet, so each failure between taking it and storing
        // the texture has to give it back.
        texture->ReleaseRendererLock();
        return;
    }
    texture->SetUsedThisFrame(true);
    if (Failed(StoreResult(mDevice->SetTexture(stage, data->GetD3DTexture())))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::SwitchTexture: SetTexture failed");
        texture->ReleaseRendererLock();
        return;
    }
    // Counts as enabled from the moment the device has accepted the texture; the stage and sampler
    // states follow.
    mTextureUnitEnabled[unit] = 1;
    SetupStage(unit, texture, "Dx9Renderer2::SwitchTexture: %d");
    SetupSamplers(unit, texture, true, "Dx9Renderer2::SwitchTexture: %d");
    // Hands the lock over to the unit: from here ReleaseUnitTexture is what gives it back.
    mUnitTextures[unit] = texture;
}

// The counterpart of SwitchTexture for shader drawing. It locks the texture, sets its sampler
// states and returns its data, but does not bind it on the device or touch the texture stages.
// Null means that the unit now holds nothing or that the call was refused.
LTextureData* Dx9Renderer::SwitchSamplerStates(int32_t unit, LTexture* texture)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return nullptr;
    // Already locked by this unit, so the data can be handed out without taking a second lock.
    if (texture != nullptr && mUnitTextures[unit].Get() == texture)
        return texture->GetTextureData();
    SetActiveTextureUnit(unit);
    ReleaseUnitTexture(unit);
    if (texture == nullptr)
        return nullptr;
    // Missing data is reported and not loaded, unlike in SwitchTexture.
    if (texture->GetTextureData() == nullptr) {
        LogInfoTo(gLogRenderer2, "CgDx9Context::SwitchSamplerStates: ERROR, no data for texture '%s'",
                  Dx9NameOf(texture));
        return nullptr;
    }
    bool locked = false;
    for (int32_t attempt = 0; attempt < kDx9LockTries && !locked; ++attempt) {
        locked = texture->AcquireRendererLock();
        if (!locked) {
            LogInfoTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: WARNING, Texture still locked from somewhere else.");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!locked) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: ERROR, could not obtain texture lock");
        return nullptr;
    }
    LTextureData* data = texture->GetTextureData();
    const Dx9TexData2d* flat = Dx9TexData2d::Of(data);
    const Dx9TexDataCube* cube = Dx9TexDataCube::Of(data);
    // Flat or cube data will do, as long as one of them has its device texture.
    if ((flat == nullptr || flat->GetD3DTexture() == nullptr) && (cube == nullptr || cube->GetD3DTexture() == nullptr)) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer2::SwitchTexture: no D3D9Texture pointer found for texture '%s'",
                   Dx9NameOf(texture));
        texture->ReleaseRendererLock();
        return nullptr;
    }
    texture->SetUsedThisFrame(true);
    SetShaderSamplerStates(unit, texture->GetTexParams());
    // The unit takes over the lock, which lasts until ReleaseUnitTexture runs for it.
    mUnitTextures[unit] = texture;
    return data;
}

void Dx9Renderer::SetShaderSamplerStates(int32_t unit, const TexParams& sampling)
{
    // Checks the unit again because the method can be called directly and not just through
    // SwitchSamplerStates.
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    const uint32_t sampler = static_cast<uint32_t>(unit);
    const auto set = [this, sampler](D3DSAMPLERSTATETYPE type, uint32_t value) {
        if (Failed(StoreResult(mDevice->SetSamplerState(sampler, type, value))))
            LogErrorTo(gLogRenderer, "Dx9Renderer2::SwitchTexture: %d", static_cast<int>(GetLastResult()));
    };
    set(D3DSAMP_MAGFILTER, Tables::MagFilter(sampling.MagFilter));
    // With anisotropy in use every effect texture is filtered that way,
    // whatever its own minification says.
    const int32_t level = GetAnisotropy();
    if (level > 1) {
        set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        // The texture's factor scales the renderer's level and is cut to a whole number: a factor
        // of 0.25 at level 16 gives 4.
        mDevice->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY,
                                 static_cast<uint32_t>(static_cast<int32_t>(
                                     Tables::AnisotropyFactor(sampling.Anisotropy) * static_cast<float>(level))));
    } else {
        set(D3DSAMP_MINFILTER, Tables::MinFilter(sampling.MinFilter));
    }
    set(D3DSAMP_MIPFILTER, Tables::MipFilter(sampling.MinFilter));
    if (sampling.WrapS == TexParams::WM_CLAMP_TO_BORDER || sampling.WrapT == TexParams::WM_CLAMP_TO_BORDER)
        set(D3DSAMP_BORDERCOLOR, Tables::PackTruncated(sampling.BorderColor));
    set(D3DSAMP_ADDRESSU, Tables::Wrap(sampling.WrapS));
    set(D3DSAMP_ADDRESSV, Tables::Wrap(sampling.WrapT));
}

// Sets a unit up completely from an effect's texture: binding, stage, sampler and generated
// coordinates. It has no shortcut for a texture that is already there, so it also refreshes the
// states.
void Dx9Renderer::EnableTexture(int32_t unit, int32_t textureIndex, LockableEffect* effect)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    // The old texture is let go before the new one is locked, so enabling the same texture again
    // does not wait for the unit's own lock.
    ReleaseUnitTexture(unit);
    mTextureUnitEnabled[unit] = 0;
    if (effect == nullptr || effect->GetTextureQuantity() == 0)
        return;
    // An index outside the list is moved to the nearest end: with 2 textures, 5 becomes 1 and -1
    // becomes 0. The empty list was turned away above, so the upper bound is never negative.
    LTexture* texture = effect->GetTexture(std::clamp(textureIndex, 0, effect->GetTextureQuantity() - 1));
    if (texture == nullptr)
        return;
    bool locked = false;
    for (int32_t attempt = 0; attempt < kDx9LockTries && !locked; ++attempt) {
        locked = texture->AcquireRendererLock();
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!locked) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer2::EnableTexture: ERROR, could not obtain texture lock");
        return;
    }
    // No load is attempted here: a texture without data, or with data that is not flat, leaves the
    // unit empty.
    Dx9TexData2d* data = Dx9TexData2d::Of(texture->GetTextureData());
    if (data == nullptr || data->GetD3DTexture() == nullptr) {
        texture->ReleaseRendererLock();
        return;
    }
    const uint32_t stage = static_cast<uint32_t>(unit);
    if (Failed(StoreResult(mDevice->SetTexture(stage, data->GetD3DTexture())))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::EnableTexture: SetTexture failed");
        texture->ReleaseRendererLock();
        return;
    }
    mTextureUnitEnabled[unit] = 1;
    // Stored before the states are sent, so the unit already owns the lock if one of them fails.
    mUnitTextures[unit] = texture;
    SetupStage(unit, texture, "Dx9Renderer::EnableTexture: %d");
    SetupSamplers(unit, texture, false, "Dx9Renderer2::EnableTexture: %d");
    // Last, as it needs the data's size to place the generated coordinates.
    SetupTexGen(unit, texture->GetTexParams().TexGenMode, data, "Dx9Renderer::EnableTexture: %d");
}

// Disables the stage and takes the texture off the device before the renderer lock is given up, so
// the device no longer refers to a texture that others may then change.
void Dx9Renderer::DisableTexture(int32_t unit, int32_t, LockableEffect*)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    const uint32_t stage = static_cast<uint32_t>(unit);
    if (Failed(StoreResult(mDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DisableTexture: SetTextureStage(%d) failed %d", unit,
                   static_cast<int>(GetLastResult()));
    if (Failed(StoreResult(mDevice->SetTexture(stage, nullptr))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DisableTexture: SetTexture(%d) failed %d", unit, static_cast<int>(GetLastResult()));
    ReleaseUnitTexture(unit);
    mTextureUnitEnabled[unit] = 0;
    mActiveTextureUnit = unit;
}

// Sets the source of a stage's coordinates and how many of them its matrix produces. The two
// belong together: generated coordinates need the transform on, while the vertices' own pass
// through with it off.
void Dx9Renderer::SetTexGenStates(int32_t unit, uint32_t generation, uint32_t flags, const char* failText)
{
    const uint32_t stage = static_cast<uint32_t>(unit);
    // The low half of the value is a coordinate set and the high half the way of generating, so
    // the two can be joined with an or. Unit 1 with passthrough reads the vertices' set 1.
    if (Failed(StoreResult(mDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage | generation))))
        LogErrorTo(gLogRenderer, failText, static_cast<int>(GetLastResult()));
    if (Failed(StoreResult(mDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags))))
        LogErrorTo(gLogRenderer, failText, static_cast<int>(GetLastResult()));
}

// Makes the device generate coordinates for one unit and loads the matrix that turns them into u
// and v. Plain textures go back to the vertices' own coordinates.
void Dx9Renderer::SetupTexGen(int32_t unit, int32_t mode, const LTextureData* data, const char* failText)
{
    if (mode == TexParams::TG_NONE) {
        SetTexGenStates(unit, D3DTSS_TCI_PASSTHRU, D3DTTFF_DISABLE, failText);
        return;
    }
    // Other modes change nothing, and neither do the two generated ones without data, since its
    // size is needed for the half-texel shift.
    if ((mode != TexParams::TG_SPHERE_MAP && mode != TexParams::TG_GROUND_PLANE) || data == nullptr)
        return;
    // Half a texel inwards, so the generated middle falls on a texel's
    // centre.
    const float width = static_cast<float>(std::max(data->GetWidth(), 1));
    const float height = static_cast<float>(std::max(data->GetHeight(), 1));
    D3DMATRIX matrix;
    uint32_t generation = 0;
    if (mode == TexParams::TG_SPHERE_MAP) {
        // The camera-space normal's x and y, from -1..1 to 0..1.
        matrix.m[0][0] = 0.5f;
        matrix.m[1][1] = 0.5f;
        matrix.m[2][2] = 1.0f;
        // Normals are taken in camera space, so the reflection moves with the view and not with
        // the object.
        generation = D3DTSS_TCI_CAMERASPACENORMAL;
    } else {
        // The camera-space position's y and z as u and v.
        matrix.m[1][0] = 1.0f;
        matrix.m[2][1] = 1.0f;
        generation = D3DTSS_TCI_CAMERASPACEPOSITION;
    }
    // Generated coordinates arrive as (x, y, z, 1), so row 3 is added to them. For a width of 256
    // the shift is 0.5 + 0.5 / 256 = 0.501953125, and a normal with x = 0 lands there, on the
    // centre of texel 128.
    matrix.m[3][0] = 0.5f + 0.5f / width;
    matrix.m[3][1] = 0.5f + 0.5f / height;
    matrix.m[3][3] = 1.0f;
    // The texture matrices follow one another from D3DTS_TEXTURE0, so unit 2 uses the third.
    const D3DTRANSFORMSTATETYPE state = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + unit);
    if (Failed(StoreResult(mDevice->SetTransform(state, matrix))))
        LogErrorTo(gLogRenderer, failText, static_cast<int>(GetLastResult()));
    // Two results are kept from the matrix, u and v, which is what a flat texture reads.
    SetTexGenStates(unit, generation, D3DTTFF_COUNT2, failText);
}

void Dx9Renderer::EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    LTexture* texture = nullptr;
    // An index past the end means no texture, and so plain coordinates, rather than the last
    // texture as in EnableTexture. A negative index still becomes 0.
    if (effect != nullptr && textureIndex < effect->GetTextureQuantity())
        texture = effect->GetTexture(std::clamp(textureIndex, 0, effect->GetTextureQuantity() - 1));
    const int32_t mode = texture != nullptr ? texture->GetTexParams().TexGenMode : TexParams::TG_NONE;
    // The sphere map is generated here too, not only when a texture is
    // enabled, since units are switched to their textures: without it a
    // reflection would draw with the vertices' own coordinates.
    if (mode == TexParams::TG_NONE || mode == TexParams::TG_GROUND_PLANE || mode == TexParams::TG_SPHERE_MAP)
        SetupTexGen(unit, mode, texture != nullptr ? texture->GetTextureData() : nullptr,
                    "Dx9Renderer::EnableTexGen: %d");
}

// The generating matrix stays loaded, but with the transform flags off the device does not apply
// it.
void Dx9Renderer::DisableTexGen(int32_t unit, int32_t)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    SetTexGenStates(unit, D3DTSS_TCI_PASSTHRU, D3DTTFF_DISABLE, "Dx9Renderer::DisableTexGen: %d");
}

// Loads the effect's matrix for a unit. It uses the same device matrix and transform flags as
// SetupTexGen, so of the two the one called later decides.
void Dx9Renderer::SetTextureTransform(int32_t unit, LockableEffect* effect)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr || effect == nullptr ||
        effect->GetTextureTransformQuantity() == 0)
        return;
    // Units past the end share the last transform: with 2 of them, unit 3 uses number 1.
    const TextureTransform* transform =
        effect->GetTextureTransform(std::clamp(unit, 0, effect->GetTextureTransformQuantity() - 1));
    if (transform == nullptr)
        return;
    const D3DMATRIX matrix = Tables::TextureTransformMatrix(*transform);
    const uint32_t stage = static_cast<uint32_t>(unit);
    mDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), matrix);
    // The flags depend on the transform's dimension, so the device keeps as many coordinates as
    // the matrix is meant to produce.
    mDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS,
                                  Tables::TransformFlags(transform->dimension));
}

void Dx9Renderer::RestoreTextureTransform(int32_t unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || mDevice == nullptr)
        return;
    // Turning the flags off is enough to bring the plain coordinates back, so the matrix is not
    // replaced.
    mDevice->SetTextureStageState(static_cast<uint32_t>(unit), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// ---- World and screen transformations

void Dx9Renderer::LoadWorld(const D3DMATRIX& world)
{
    // The member is updated even without a device, so saving and restoring keep working on the
    // right value.
    mWorldMatrix = world;
    if (mDevice != nullptr)
        mDevice->SetTransform(D3DTS_WORLD, mWorldMatrix);
}

// Saves the current world matrix and loads the geometry's. There is one saved matrix, shared with
// SetScreenTransformation, so the two pairs of calls must not be nested: the inner save would
// overwrite the outer one.
void Dx9Renderer::SetWorldTransformation()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return;
    mSavedWorldMatrix = mWorldMatrix;
    const Transform& world = geometry->GetWorld();
    const Matrix3f& m = world.GetMatrix();
    const Vector3f& scale = world.GetScale();
    const float scales[3] = {scale.x, scale.y, scale.z};
    D3DMATRIX matrix;
    for (int column = 0; column < 3; ++column) {
        // The scale is multiplied in just when the matrix is a rotation with a separate scale;
        // otherwise the matrix is taken as it stands.
        const float s = world.IsRSMatrix() ? scales[column] : 1.0f;
        // The engine's matrices work on column vectors and the device's on row vectors, so each
        // engine column becomes a device row. Scaling that column by its own factor applies the
        // scale before the rotation.
        for (int row = 0; row < 3; ++row)
            matrix.m[column][row] = m(row, column) * s;
        matrix.m[column][3] = 0.0f;
    }
    const Vector3f& t = world.GetTranslate();
    // With row vectors the translation stands in the last row: a geometry at (5, 0, 2) gets 5, 0,
    // 2, 1 there.
    matrix.m[3][0] = t.x;
    matrix.m[3][1] = t.y;
    matrix.m[3][2] = t.z;
    matrix.m[3][3] = 1.0f;
    LoadWorld(matrix);
    // Lighting needs normals of length 1. They keep their length just under a pure rotation with a
    // scale of 1, so in each other case, including a matrix that is not a plain rotation, the
    // device is told to normalise them.
    if (mDevice != nullptr && !(world.IsRSMatrix() && world.IsUniformScale() && scale.x == 1.0f))
        mDevice->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
}

// Counts on a SetWorldTransformation before it, since it loads whatever was saved last.
void Dx9Renderer::RestoreWorldTransformation() { LoadWorld(mSavedWorldMatrix); }

// Sets up drawing in screen coordinates, where the unit square covers the whole target. World,
// projection and view are each saved first, for RestoreScreenTransformation to bring back.
void Dx9Renderer::SetScreenTransformation()
{
    mSavedWorldMatrix = mWorldMatrix;
    LoadWorld(Dx9Identity());
    mSavedProjectionMatrix = mProjectionMatrix;
    // The range from 0 to 1 in x and y fills the target, with (0, 0) at the lower left and (1, 1)
    // at the upper right. Near and far lie at 0 and 1.
    D3DXMatrixOrthoOffCenterRH(&mProjectionMatrix, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    mSavedViewMatrix = mViewMatrix;
    // The eye stands at z = 1 and looks down towards z = 0. A point at z = 1 therefore gets depth
    // 0, the nearest, and one at z = 0 gets depth 1, the farthest.
    const D3DXVECTOR3 eye{0.0f, 0.0f, 1.0f};
    const D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    D3DXMatrixLookAtRH(&mViewMatrix, &eye, &at, &up);
    // The world matrix has already gone to the device through LoadWorld, so just the other two are
    // sent here.
    if (mDevice != nullptr) {
        mDevice->SetTransform(D3DTS_PROJECTION, mProjectionMatrix);
        mDevice->SetTransform(D3DTS_VIEW, mViewMatrix);
    }
}

// Brings back the three matrices in the members and on the device. It has to follow a
// SetScreenTransformation with no other save in between, because each matrix has a single saved
// copy.
void Dx9Renderer::RestoreScreenTransformation()
{
    LoadWorld(mSavedWorldMatrix);
    mProjectionMatrix = mSavedProjectionMatrix;
    mViewMatrix = mSavedViewMatrix;
    if (mDevice != nullptr) {
        mDevice->SetTransform(D3DTS_PROJECTION, mProjectionMatrix);
        mDevice->SetTransform(D3DTS_VIEW, mViewMatrix);
    }
}

} // namespace Ro3
