/*
 * Binds textures, parameters and programs through a ShaderRuntime for the renderer. Both enable
 * paths let a base-class helper check their arguments, walk the samplers, and hold each texture's
 * data lock while its OpenGL name is read and handed to the runtime. Automatic parameters come
 * after the samplers, and the program bind or the parameter set comes last. Runtime calls are
 * followed by CheckError with a prefix naming the method.
 */
#include "render/opengl/OpenGLCgContext.h"

#include "core/system/Log.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"


namespace Ro3 {

namespace {

// The OpenGL texture name of the storage, 0 when it has none.
uint32_t TextureNameOf(LTextureData* data)
{
    OpenGLTexData* storage = OpenGLTexData::Of(data);
    return storage != nullptr ? storage->GetTextureName() : 0;
}

} // namespace

// ownedRuntime stays empty when a runtime is given, so the destructor deletes only a runtime made
// here. The raw pointer is the one to use in both cases.
OpenGLCgRuntimeHolder::OpenGLCgRuntimeHolder(ShaderRuntime* given)
{
    if (given == nullptr)
        ownedRuntime = std::make_unique<GlslShaderRuntime>();
    runtime = given != nullptr ? given : ownedRuntime.get();
}

// Defined here because the header only forward-declares ShaderRuntime, and unique_ptr needs the
// complete type to delete it.
OpenGLCgRuntimeHolder::~OpenGLCgRuntimeHolder() = default;

// The holder is the first base, so its runtime exists before CgContext is constructed with it. The
// qualified name matters: plain runtime would mean the parameter, which may be null.
OpenGLCgContext::OpenGLCgContext(Renderer* renderer, ShaderRuntime* runtime)
    : OpenGLCgRuntimeHolder(runtime), CgContext(renderer, OpenGLCgRuntimeHolder::runtime)
{
    // The runtime already keeps values until their program or pass is bound,
    // and its effect passes set programs only, never render states, so the
    // engine's global states stay in control without registering any.
    mFirstProfile = PROFILE_GLSLF;
    // First means fragment and second means vertex throughout; GetVertexProfile and
    // GetFragmentProfile depend on this assignment.
    mSecondProfile = PROFILE_GLSLV;
    CheckError("OpenGLCgContext:");
    LogInfo("OpenGLCgContext: vertex profile = '%s', options = '%s'", GetProfileName(mSecondProfile),
            mSecondOptions.c_str());
    LogInfo("OpenGLCgContext: fragment profile = '%s', options = '%s'", GetProfileName(mFirstProfile),
            mFirstOptions.c_str());
}

OpenGLCgContext::~OpenGLCgContext()
{
    // Released while the runtime is certainly still there.
    ReleaseAllResources();
}

const char* OpenGLCgContext::GetProfileName(int32_t profile)
{
    switch (profile) {
    case PROFILE_GLSLV: return "glslv";
    case PROFILE_GLSLF: return "glslf";
    default: return "unknown";
    }
}

// ---- Programs

void OpenGLCgContext::EnableProgram(CgProgram* program, LockableEffect* effect)
{
    static const char kPrefix[] = "OpenGLCgContext::EnableProgram:";
    // When the helper refuses, nothing has been set or bound yet.
    if (!PrepareProgram("OpenGLCgContext::EnableProgram", program, effect))
        return;
    ShaderRuntime* shaders = GetRuntime();
    // A sampler without a parameter, texture or data lock is skipped silently, and the program is
    // still bound with the remaining ones.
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
        // The name is read and handed over under the lock. Past the null check there is no way out
        // of the loop body before the release, and a new early exit would have to release the lock
        // itself.
        shaders->SetTextureParameter(sampler->GetHandle(), TextureNameOf(data));
        CheckError(kPrefix);
        texture->ReleaseLTextureDataLock();
        // Needs only the sampler's handle, so the texture's lock is already given back.
        shaders->EnableTextureParameter(sampler->GetHandle());
        CheckError(kPrefix);
    }
    SetAutoParameters(program);
    // Comes last because the runtime keeps the values set above until the program is bound.
    shaders->BindProgram(program->GetHandle());
    CheckError(kPrefix);
}

void OpenGLCgContext::DisableProgram(CgProgram* program, LockableEffect* effect)
{
    static const char kPrefix[] = "OpenGLCgContext::DisableProgram:";
    if (program == nullptr || effect == nullptr) {
        LogError("OpenGLCgContext::DisableProgram: pointer is null");
        return;
    }
    ShaderRuntime* shaders = GetRuntime();
    // Switches off the whole stage the program belongs to, then the texture parameter of each
    // sampler it has.
    shaders->DisableStage(ProgramStage(program));
    CheckError(kPrefix);
    for (int32_t i = 0; i < program->GetSamplerCount(); ++i) {
        if (CgParameter* sampler = program->GetSampler(i))
            shaders->DisableTextureParameter(sampler->GetHandle());
        CheckError(kPrefix);
    }
}

void OpenGLCgContext::LoadProgram(CgProgram* program)
{
    if (program == nullptr) {
        LogError("OpenGLCgContext::LoadProgram: pointer is null");
        return;
    }
    // Only the pointer is checked here; a failure inside the runtime shows up through CheckError,
    // not through a return value.
    GetRuntime()->LoadProgram(program->GetHandle());
    CheckError("OpenGLCgContext::LoadProgram:");
}

void OpenGLCgContext::UnloadProgram(CgProgram* program)
{
    if (program == nullptr) {
        LogError("OpenGLCgContext::UnloadProgram: pointer is null");
        return;
    }
    GetRuntime()->UnloadProgram(program->GetHandle());
    CheckError("OpenGLCgContext::UnloadProgram:");
}

// ---- Effects

bool OpenGLCgContext::EnableEffect(CgEffect* effect, LockableEffect* lockableEffect)
{
    static const char kPrefix[] = "OpenGLCgContext::EnableEffect:";
    // Runs before the argument checks, so it takes effect even when this call then fails.
    ResetCurrentPass();
    if (effect == nullptr || lockableEffect == nullptr) {
        LogError("OpenGLCgContext::EnableEffect: pointer is null");
        return false;
    }
    ShaderEffectDef* effectDefinition = PrepareEffect("OpenGLCgContext::EnableEffect", effect, lockableEffect);
    if (effectDefinition == nullptr)
        return false;

    ShaderRuntime* shaders = GetRuntime();
    for (int32_t i = 0; i < effect->GetSamplerCount(); ++i) {
        int32_t index = -1;
        CgParameter* sampler = nullptr;
        // The helper also fills index and sampler; sampler is used only after a texture has come
        // back.
        LTexture* texture = EffectSamplerTexture("OpenGLCgContext::EnableEffect", effectDefinition, lockableEffect,
                                                 effect, i, index, sampler);
        if (texture == nullptr)
            continue;
        LTextureData* data = texture->AcquireLTextureDataLock();
        // Nothing was locked here, so skipping the release is right. The other samplers are still
        // handled.
        if (data == nullptr) {
            LogError("OpenGLCgContext::EnableEffect: could not get texture '%s' data lock",
                     texture->GetName().GetText());
            continue;
        }
        const uint32_t name = TextureNameOf(data);
        // Only a texture with an OpenGL name is marked as used and bound. The other branch logs
        // and still reaches the release below.
        if (name != 0) {
            texture->SetUsedThisFrame(true);
            shaders->SetTextureParameter(sampler->GetHandle(), name);
            CheckError(kPrefix);
        } else {
            LogError("OpenGLCgContext::EnableEffect: could not get OpenGL texID for texture '%s'",
                     texture->GetName().GetText());
        }
        texture->ReleaseLTextureDataLock();
    }
    SetAutoParameters(effect);
    CgParamSet* values = effectDefinition->GetParamSet();
    // The answer depends on the parameter set alone: a texture that could not be bound is logged
    // but does not turn it false, while a missing set does.
    return values != nullptr && values->Apply();
}

void OpenGLCgContext::DisableEffect(CgEffect* effect, LockableEffect* lockableEffect)
{
    static const char kPrefix[] = "OpenGLCgContext::DisableEffect:";
    if (effect == nullptr || lockableEffect == nullptr) {
        LogError("OpenGLCgContext::DisableEffect: pointer is null");
        return;
    }
    // Makes no runtime call; it only checks for errors, once and then once per sampler.
    CheckError(kPrefix);
    for (int32_t i = 0; i < effect->GetSamplerCount(); ++i)
        CheckError(kPrefix);
}

void OpenGLCgContext::LoadEffect(CgEffect* effect)
{
    // Effects need no loading step here, so a null pointer is reported and otherwise nothing
    // happens.
    if (effect == nullptr)
        LogError("OpenGLCgContext::LoadEffect: effect is null");
}

void OpenGLCgContext::UnloadEffect(CgEffect* effect)
{
    // As with LoadEffect, only a null pointer has any effect.
    if (effect == nullptr)
        LogError("OpenGLCgContext::UnloadEffect: effect is null");
}

} // namespace Ro3
