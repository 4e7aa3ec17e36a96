/*
 * Puts shader programs and effects to work on the Direct3D 9 device while a GLSL runtime does the
 * linking and binding. Enabling a program hands its textures to the runtime by OpenGL name, fills
 * the automatic parameters, binds the program and then sets a device shader object for the stage.
 * Enabling an effect does the same for the samplers of the whole effect and ends by applying the
 * definition's parameter set. A vertex program has to be enabled before its pixel program, because
 * both draw on one run of texture units counted in mVertexProgramUnits. SetDevice swaps the
 * reference-counted device together with the two shader objects made on it.
 */
#include "render/dx9/Dx9CgContext.h"

#include "core/system/Log.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/gl/GlEntryPoints.h"
#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexBuffer.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/dx9/Dx9TexDataCube.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/TextureManager.h"
#include "scene/geometry/VertexDeclaration.h"


namespace Ro3 {

namespace {

// The OpenGL name of the storage's layer texture (2D or cube), 0 when it
// has none.
uint32_t Dx9GlNameOf(LTextureData* data)
{
    // The storage is tried as a cube first and as a 2D texture second. A result of 0 is what makes
    // EnableProgram and EnableEffect leave the sampler without a texture.
    if (Dx9TexDataCube* cube = Dx9TexDataCube::Of(data))
        return cube->GetD3DTexture() != nullptr ? cube->GetD3DTexture()->GetGlName() : 0;
    Dx9TexData2d* storage = Dx9TexData2d::Of(data);
    return storage != nullptr && storage->GetD3DTexture() != nullptr ? storage->GetD3DTexture()->GetGlName() : 0;
}

} // namespace

Dx9CgRuntimeHolder::Dx9CgRuntimeHolder(ShaderRuntime* given)
{
    if (given == nullptr) {
        // The runtime reaches OpenGL 2.0 through the process's table, which
        // only the OpenGL renderer fills otherwise.
        GlEntryPoints& entryPoints = GlEntryPoints::Shared();
        // The table is shared by the whole process, so one that is already filled is left as it
        // is. Filling it needs a current OpenGL context; Dx9Renderer makes its window's context
        // current before it creates a Dx9CgContext.
        if (!entryPoints.IsPresent())
            entryPoints.LoadFromCurrentContext();
        ownedRuntime = std::make_unique<GlslShaderRuntime>(&entryPoints);
    }
    runtime = given != nullptr ? given : ownedRuntime.get();
}

// Defined here rather than in the header, because the header only forward-declares ShaderRuntime
// and unique_ptr needs the complete type to delete it.
Dx9CgRuntimeHolder::~Dx9CgRuntimeHolder() = default;

// The holder is the first base, so the runtime exists before CgContext is constructed with it. The
// qualified name matters: plain "runtime" would be the parameter, which is null when the context
// makes its own.
Dx9CgContext::Dx9CgContext(Dx9Renderer* renderer, ShaderRuntime* runtime)
    : Dx9CgRuntimeHolder(runtime), CgContext(renderer, Dx9CgRuntimeHolder::runtime), mDx9Renderer(renderer)
{
    SetDevice(renderer != nullptr ? renderer->GetDevice() : nullptr);
    CheckError("Dx9CgContext:");
    // The runtime keeps values until their program or pass is bound, and
    // its passes set programs only, never render states, so the engine's
    // global states stay in control without registering any.
    mFirstProfile = PROFILE_GLSLF;
    mSecondProfile = PROFILE_GLSLV;
    LogInfo("Dx9CgContext: vertex profile = '%s', options = '%s'", GetProfileName(mSecondProfile),
            mSecondOptions.c_str());
    LogInfo("Dx9CgContext: fragment profile = '%s', options = '%s'", GetProfileName(mFirstProfile),
            mFirstOptions.c_str());
}

Dx9CgContext::~Dx9CgContext()
{
    // Released while the runtime is certainly still there.
    ReleaseAllResources();
    // Gives back both shader objects and the reference held on the device. CheckError can still
    // follow, since the holder base is destroyed last.
    SetDevice(nullptr);
    CheckError("Dx9CgContext::~:");
}

const char* Dx9CgContext::GetProfileName(int32_t profile)
{
    switch (profile) {
    case PROFILE_GLSLV: return "glslv";
    case PROFILE_GLSLF: return "glslf";
    default: return "unknown";
    }
}

void Dx9CgContext::ReleaseShaders()
{
    if (mVertexShader != nullptr)
        mVertexShader->Release();
    // Nulling the pointers makes a second call harmless, which SetDevice relies on when it
    // releases before and again after a failed creation.
    mVertexShader = nullptr;
    if (mPixelShader != nullptr)
        mPixelShader->Release();
    mPixelShader = nullptr;
}

void Dx9CgContext::SetDevice(IDirect3DDevice9* device)
{
    // Handing over the same device again keeps the shader objects; without this test they would be
    // destroyed and made anew.
    if (device == mDevice)
        return;
    // The shader objects belong to the old device, so they go before the reference on it does.
    ReleaseShaders();
    if (device != nullptr)
        device->AddRef();
    if (mDevice != nullptr)
        mDevice->Release();
    mDevice = device;
    if (mDevice == nullptr)
        return;
    // One object a stage stands for whichever program the runtime makes
    // current: the runtime links and binds the programs itself.
    if (Failed(mDevice->CreateVertexShader(0, &mVertexShader)) || Failed(mDevice->CreatePixelShader(0, &mPixelShader))) {
        LogError("Dx9CgContext: the device takes no shaders");
        // One of the two may have been made before the other failed, so both are dropped. The
        // device itself stays set, with null shaders for both stages.
        ReleaseShaders();
    }
}

// ---- Programs

void Dx9CgContext::EnableProgram(CgProgram* program, LockableEffect* effect)
{
    static const char kPrefix[] = "Dx9CgContext::EnableProgram:";
    if (!PrepareProgram("Dx9CgContext::EnableProgram", program, effect))
        return;
    ShaderRuntime* shaders = GetRuntime();
    const bool vertexProgram = program->GetStage() == 1;
    // If a vertex program has two textured samplers, they take units 0 and 1 and the pixel
    // program's first one gets unit 2. With no vertex program enabled the count is 0 and the pixel
    // program starts at unit 0.
    int32_t unit = vertexProgram ? 0 : mVertexProgramUnits;
    for (int32_t i = 0; i < program->GetSamplerCount(); ++i) {
        CgParameter* sampler = program->GetSampler(i);
        if (sampler == nullptr)
            continue;
        LTexture* texture = FindSamplerTexture(effect, sampler);
        if (texture == nullptr)
            continue;
        LTextureData* data = texture->AcquireLTextureDataLock();
        if (data == nullptr)
            continue;
        const uint32_t name = Dx9GlNameOf(data);
        // A sampler whose storage has no OpenGL name uses up no unit, so the count keeps matching
        // the units the runtime fills in order.
        if (name != 0) {
            shaders->SetTextureParameter(sampler->GetHandle(), name);
            // The sampler of the unit the runtime will bind the texture to
            // reads it as the texture asks, as the OpenGL renderer's
            // textures carry their own sampling.
            if (mDx9Renderer != nullptr)
                mDx9Renderer->SetShaderSamplerStates(unit, texture->GetTexParams());
            ++unit;
        } else {
            LogError("Dx9CgContext::EnableProgram: setting sampler parameter failed");
        }
        CheckError(kPrefix);
        // Pairs with the acquire above, which is why a null result skips to the next sampler
        // without coming here.
        texture->ReleaseLTextureDataLock();
        shaders->EnableTextureParameter(sampler->GetHandle());
        CheckError(kPrefix);
    }
    if (vertexProgram)
        mVertexProgramUnits = unit;
    // Textures and automatic values have to be set before BindProgram, because the runtime holds
    // them back until the program is bound.
    SetAutoParameters(program);
    shaders->BindProgram(program->GetHandle());
    CheckError(kPrefix);
    if (mDevice == nullptr)
        return;
    // Stage 1 is the vertex stage; any other value is treated as the pixel stage, as in the unit
    // counting above.
    const HRESULT result = program->GetStage() == 1 ? mDevice->SetVertexShader(mVertexShader)
                                                    : mDevice->SetPixelShader(mPixelShader);
    if (Failed(result))
        LogError("Dx9CgContext::EnableProgram: BindProgram failed, error=%d", static_cast<int>(result));
}

void Dx9CgContext::DisableProgram(CgProgram* program, LockableEffect* effect)
{
    static const char kPrefix[] = "Dx9CgContext::DisableProgram:";
    if (program == nullptr || effect == nullptr) {
        LogError("Dx9CgContext::DisableProgram: pointer is null");
        return;
    }
    ShaderRuntime* shaders = GetRuntime();
    shaders->DisableStage(ProgramStage(program));
    CheckError(kPrefix);
    // Frees the vertex program's units, so a pixel program enabled without a new vertex program
    // counts from unit 0 again.
    if (program->GetStage() == 1)
        mVertexProgramUnits = 0;
    for (int32_t i = 0; i < program->GetSamplerCount(); ++i) {
        if (CgParameter* sampler = program->GetSampler(i))
            shaders->DisableTextureParameter(sampler->GetHandle());
        CheckError(kPrefix);
    }
    if (mDevice == nullptr)
        return;
    // Stays D3D_OK for a program of neither stage, which then touches no device shader and logs
    // nothing.
    HRESULT result = D3D_OK;
    if (program->GetStage() == 1)
        result = mDevice->SetVertexShader(nullptr);
    else if (program->GetStage() == 0)
        result = mDevice->SetPixelShader(nullptr);
    if (Failed(result))
        LogError("Dx9CgContext::DisableProgram: failed, error = %d", static_cast<int>(result));
}

void Dx9CgContext::LoadProgram(CgProgram* program)
{
    if (program == nullptr) {
        LogError("Dx9CgContext::LoadProgram: pointer is null");
        return;
    }
    GetRuntime()->LoadProgram(program->GetHandle());
    CheckError("Dx9CgContext::LoadProgram:");
}

void Dx9CgContext::UnloadProgram(CgProgram* program)
{
    if (program == nullptr) {
        LogError("Dx9CgContext::UnloadProgram: pointer is null");
        return;
    }
    GetRuntime()->UnloadProgram(program->GetHandle());
    CheckError("Dx9CgContext::UnloadProgram:");
}

bool Dx9CgContext::IsDeclCompatible(CgProgram* program, VertexBuffer* buffer)
{
    if (program == nullptr || buffer == nullptr) {
        LogError("Dx9CgContext::IsDeclCompatible: pointer is null");
        return false;
    }
    VertexDeclaration* declaration = buffer->GetDeclaration();
    if (program->GetStage() != 1 || declaration == nullptr)
        return false;
    // Looks through the usages until a position turns up, whatever its usage index. A declaration
    // without elements falls through to false.
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i)
        if (declaration->GetElementUsage(i) == VertexDeclaration::USAGE_POSITION)
            return true;
    return false;
}

// ---- Effects

bool Dx9CgContext::EnableEffect(CgEffect* effect, LockableEffect* lockableEffect)
{
    static const char kPrefix[] = "Dx9CgContext::EnableEffect:";
    if (effect == nullptr || lockableEffect == nullptr) {
        LogError("Dx9CgContext::EnableEffect: pointer is null.");
        return false;
    }
    ResetCurrentPass();
    ShaderEffectDef* effectDefinition = PrepareEffect("Dx9CgContext::EnableEffect", effect, lockableEffect);
    if (effectDefinition == nullptr)
        return false;

    ShaderRuntime* shaders = GetRuntime();
    for (int32_t i = 0; i < effect->GetSamplerCount(); ++i) {
        int32_t index = -1;
        CgParameter* sampler = nullptr;
        LTexture* texture = EffectSamplerTexture("Dx9CgContext::EnableEffect", effectDefinition, lockableEffect, effect,
                                                 i, index, sampler);
        // EffectSamplerTexture fills index and sampler along with its result, so both are used
        // only once the texture is known not to be null.
        if (texture == nullptr)
            continue;
        // The sampler states go to the unit of the texture's place in the
        // effect's list, not to the sampler's own number.
        LTextureData* data = mDx9Renderer != nullptr ? mDx9Renderer->SwitchSamplerStates(index, texture) : nullptr;
        if (data == nullptr) {
            LogError("Dx9CgContext::EnableEffect: could not get texture '%s' data lock", texture->GetName().GetText());
            // One texture that cannot be had does not fail the effect: its sampler is passed over
            // and the remaining ones are still set.
            continue;
        }
        const uint32_t name = Dx9GlNameOf(data);
        if (name != 0) {
            shaders->SetTextureParameter(sampler->GetHandle(), name);
            CheckError(kPrefix);
        }
    }
    SetAutoParameters(effect);
    if (mDevice != nullptr) {
        // An effect may cover both stages, so both shader objects are set here, where
        // EnableProgram sets one.
        mDevice->SetVertexShader(mVertexShader);
        mDevice->SetPixelShader(mPixelShader);
    }
    CgParamSet* values = effectDefinition->GetParamSet();
    // A definition without a parameter set makes the call return false, even though textures and
    // device shaders have been set by then.
    return values != nullptr && values->Apply();
}

void Dx9CgContext::DisableEffect(CgEffect* effect, LockableEffect*)
{
    if (effect == nullptr) {
        LogError("OpenGLCgContext::DisableEffect: pointer is null");
        return;
    }
    ShaderRuntime* shaders = GetRuntime();
    // Name 0 is OpenGL's "no texture", so the effect's samplers no longer refer to textures that
    // may be deleted later.
    for (int32_t i = 0; i < effect->GetSamplerCount(); ++i)
        if (CgParameter* sampler = effect->GetSampler(i))
            shaders->SetTextureParameter(sampler->GetHandle(), 0);
    CheckError("Dx9CgContext::DisableEffect:");
    if (mDevice == nullptr)
        return;
    mDevice->SetVertexShader(nullptr);
    const HRESULT result = mDevice->SetPixelShader(nullptr);
    if (Failed(result))
        LogError("Dx9CgContext::DisableProgram: failed, error = %d", static_cast<int>(result));
}

} // namespace Ro3
