/*
 * Turns shader text into effects and programs through a shader runtime, lists them, and takes them
 * back. CreateEffect and CreateProgram wrap a runtime handle in an object; the release calls undo
 * this one object at a time, and ReleaseAllResources does it for the lists as a whole. Samplers
 * find their textures by name, either through the effect definition's table or through the
 * parameters declared in the shader. The helpers at the end prepare a program or effect before it
 * is used, loading it if needed. CheckError after runtime calls collects and logs what went wrong.
 */
#include "render/shaders/CgContext.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/shaders/ShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/TextureManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Ro3 {

namespace {
// The depth-buffer value of the render targets that effects declare.
constexpr int32_t kTargetDepthBuffer = 3;
} // namespace

namespace {

// The process-wide context. It is not owned through this pointer except by DestroyCgContext, and
// the destructor clears it when it names the dying context.
CgContext* gCurrentContext = nullptr;

ShaderStage StageOf(int32_t stage)
{
    switch (stage) {
    case 0: return ShaderStage::Fragment;
    case 1: return ShaderStage::Vertex;
    default: return ShaderStage::Unknown;
    }
}

} // namespace

CgContext::CgContext(Renderer* renderer, ShaderRuntime* runtime)
    : mDefinitions(0, 1), mEffects(0, 1), mUnused(0, 1), mPrograms(0, 1), mParameters(0, 1), mRenderer(renderer),
      mRuntime(runtime)
{
    // The runtime asks this context for shader source by name. The function holds a bare this
    // pointer, so the destructor has to replace it before the context is gone.
    if (mRuntime != nullptr)
        mRuntime->SetSourceLoader(
            [this](const std::string& name, std::string& text) { return LoadShaderText(name.c_str(), text); });
    CheckError("CgContext::CgContext:");
}

CgContext::~CgContext()
{
    // Comes first, while the runtime can still destroy the handles and load source through this
    // context.
    ReleaseAllResources();
    if (mRuntime != nullptr)
        mRuntime->SetSourceLoader(ShaderRuntime::SourceLoader());
    CheckError("CgContext::~CgContext:");
    if (gCurrentContext == this)
        gCurrentContext = nullptr;
}

// ---- What the concrete contexts do on their device

LTexture* CgContext::FindSamplerTexture(LockableEffect* effect, CgParameter* sampler)
{
    // Compares names slot by slot and returns the first match, passing over empty slots; null
    // means that no texture carries the sampler's name.
    for (int32_t t = 0; t < effect->GetTextureQuantity(); ++t) {
        LTexture* candidate = effect->GetTexture(t);
        if (candidate != nullptr && candidate->GetName() == sampler->GetName())
            return candidate;
    }
    return nullptr;
}

// Defaults for a context without a device: nothing is loaded or bound, and EnableEffect reports
// false.
void CgContext::EnableProgram(CgProgram*, LockableEffect*) {}
void CgContext::DisableProgram(CgProgram*, LockableEffect*) {}
void CgContext::LoadProgram(CgProgram*) {}
void CgContext::UnloadProgram(CgProgram*) {}
bool CgContext::EnableEffect(CgEffect*, LockableEffect*) { return false; }
void CgContext::DisableEffect(CgEffect*, LockableEffect*) {}
void CgContext::LoadEffect(CgEffect*) {}
void CgContext::UnloadEffect(CgEffect*) {}

// ---- Passes

bool CgContext::NextPass(CgEffect* effect)
{
    // Steps through the passes of the effect's technique, one per call, and returns false after
    // the last. mCurrentPass is 0 before the first pass and again after the last, so the next call
    // starts over. A technique with two passes gives true, true, false.
    if (mRuntime == nullptr || effect == nullptr)
        return false;
    if (mCurrentPass == 0) {
        mCurrentPass = mRuntime->GetFirstPass(effect->GetTechnique());
    } else {
        // The state of the pass just drawn is undone before moving on, so it does not leak into
        // the next pass or, after the last one, into later drawing.
        if (mApplyPassState)
            mRuntime->ResetPassState(mCurrentPass);
        mCurrentPass = mRuntime->GetNextPass(mCurrentPass);
    }
    if (mCurrentPass != 0 && mApplyPassState)
        mRuntime->SetPassState(mCurrentPass);
    CheckError("CgContext::NextPass:");
    return mCurrentPass != 0;
}

// ---- Samplers

void CgContext::TakeTexture(CgSamplerRecord& sampler, LockableEffect* lockableEffect, int32_t index)
{
    // The index and the pointer are set together, so the record names the same texture both ways.
    sampler.textureIndex = index;
    sampler.texture = lockableEffect->GetTexture(index);
}

// Looks for a texture in three places: the definition's name table, then the effect's textures by
// the name of the shader's texture parameter, and last a new texture built from that parameter's
// annotations. The first hit ends the search.
void CgContext::SetupSamplerParameter(CgSamplerRecord& sampler, LockableEffect* lockableEffect)
{
    static const char kPrefix[] = "CgContext::SetupSamplerParameter:";
    if (lockableEffect == nullptr || mRuntime == nullptr)
        return;
    ShaderDef* definition = lockableEffect->GetShaderDef();
    if (definition != nullptr && definition->IsDerived(ShaderEffectDef::TYPE)) {
        auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
        for (int32_t i = 0; i < effectDefinition->GetTextureNameCount(); ++i) {
            // The same index is used for the name table and for the effect's textures, so the two
            // must run in the same order. A name whose slot is still empty does not count as a
            // match.
            if (effectDefinition->GetTextureName(i) == sampler.name && lockableEffect->GetTexture(i) != nullptr) {
                TakeTexture(sampler, lockableEffect, i);
                return;
            }
        }
    }
    const ShaderRuntime::Handle samplerHandle = sampler.parameter ? sampler.parameter->GetHandle() : 0;
    const ShaderRuntime::Handle textureParameter = mRuntime->GetSamplerTexture(samplerHandle);
    // Without a texture parameter there is no name to search for and there are no annotations to
    // build from, so the record stays as it was.
    if (CheckError(kPrefix) || textureParameter == 0)
        return;
    const String textureName(mRuntime->GetParameterName(textureParameter).c_str());
    for (int32_t i = 0; i < lockableEffect->GetTextureQuantity(); ++i) {
        LTexture* texture = lockableEffect->GetTexture(i);
        if (texture != nullptr && texture->GetName() == textureName) {
            TakeTexture(sampler, lockableEffect, i);
            CheckError(kPrefix);
            return;
        }
    }

    const std::string semantic = mRuntime->GetParameterSemantic(textureParameter);
    std::vector<float> dimensions;
    // The annotation counts only with exactly two values: 512 and 256 give a width of 512 and a
    // height of 256, while a single value leaves both at 0.
    const bool sized = mRuntime->GetAnnotationFloats(textureParameter, "dimensions", dimensions) &&
                       dimensions.size() == 2;
    std::string format;
    mRuntime->GetAnnotationString(textureParameter, "format", format);
    std::string resourceName;
    const bool named = mRuntime->GetAnnotationString(textureParameter, "resourcename", resourceName);
    const int32_t width = sized ? static_cast<int32_t>(dimensions[0]) : 0;
    const int32_t height = sized ? static_cast<int32_t>(dimensions[1]) : 0;

    Ptr<LTexture> made;
    // A resource name is used only when the parameter has no semantic; a render target semantic
    // takes precedence over it.
    if (semantic.empty() && named) {
        made = new LTexture(new FileImageDefinition(resourceName.c_str(), ""));
        // The parameters are changed only between acquiring and releasing the lock. If the lock
        // gives null, the texture keeps its defaults and there is nothing to release.
        TexParams* parameters = made->AcquireTexParamsLock();
        if (parameters != nullptr) {
            parameters->WrapS = 1;
            parameters->WrapT = 1;
            made->ReleaseTexParamsLock();
        }
    } else if (semantic == "RENDERCOLORTARGET") {
        // Colour targets hold RGB; depth-stencil targets one 8-bit channel;
        // both get their own depth and stencil buffer.
        made = new LTexture(LTexture::TT_2D, Image::RGB8, kTargetDepthBuffer, width, height, 1);
    } else if (semantic == "RENDERDEPTHSTENCILTARGET") {
        made = new LTexture(LTexture::TT_2D, Image::A8, kTargetDepthBuffer, width, height, 1);
    }
    // Nothing is made for other semantics, or when both semantic and resource name are absent; the
    // sampler record is then left unchanged.
    if (made) {
        lockableEffect->AppendTexture(made.Get());
        // The new texture sits at the end of the list: with two textures before, the count is now
        // 3 and the index 2.
        sampler.textureIndex = lockableEffect->GetTextureQuantity() - 1;
        sampler.texture = made;
        TextureManager* manager = mRenderer != nullptr ? mRenderer->GetTextureManager() : nullptr;
        // Only a texture from a file is bound right away; the render targets made above are not.
        if (semantic.empty() && manager != nullptr)
            manager->Bind(made.Get(), false);
    }
    CheckError(kPrefix);
}

// Fills the definition's table from sampler number to texture number by comparing names.
// EffectSamplerTexture reads this table later.
void CgContext::AssignSamplers(CgEffect* effect, LockableEffect* lockableEffect)
{
    if (effect == nullptr || lockableEffect == nullptr)
        return;
    ShaderDef* definition = lockableEffect->GetShaderDef();
    if (definition == nullptr || !definition->IsDerived(ShaderEffectDef::TYPE))
        return;
    auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
    for (int32_t i = 0; i < effect->GetSamplerCount(); ++i) {
        CgParameter* sampler = effect->GetSampler(i);
        const String name = sampler != nullptr ? sampler->GetName() : String();
        int32_t match = -1;
        // The first equal name wins, because the loop stops as soon as match is no longer
        // negative.
        for (int32_t j = 0; j < effectDefinition->GetTextureNameCount() && match < 0; ++j)
            if (effectDefinition->GetTextureName(j) == name)
                match = j;
        if (match < 0)
            LogErrorTo(gLogRenderer2, "Sampler %d '%s' could not be assigned to a texture unit (no match)", i,
                       name.GetText());
        // Written even without a match: the -1 then tells EffectSamplerTexture to leave the
        // sampler alone.
        effectDefinition->SetSamplerTexture(i, match);
    }
}

// ---- Effects, programs and parameters

CgEffect* CgContext::CreateEffect(const char* text)
{
    if (mRuntime == nullptr || text == nullptr)
        return nullptr;
    const ShaderRuntime::Handle handle = mRuntime->CreateEffect(text);
    // Both signs of failure are checked, a reported error and a handle of 0, so no object is made
    // or listed for text that did not compile.
    if (CheckError("CgContext::CreateEffect: ") || handle == 0)
        return nullptr;
    auto* effect = new CgEffect(this, handle);
    mEffects.Append(effect);
    return effect;
}

CgProgram* CgContext::CreateProgram(int32_t format, int32_t stage, const char* text)
{
    if (mRuntime == nullptr || text == nullptr)
        return nullptr;
    // The entry point is fixed, so the shader text has to define a function called main. A stage
    // other than 0 or 1 reaches the runtime as Unknown.
    const ShaderRuntime::Handle handle = mRuntime->CreateProgram(format, StageOf(stage), text, "main");
    if (CheckError("CgContext::CreateProgram:") || handle == 0)
        return nullptr;
    auto* program = new CgProgram(this, handle, stage);
    mPrograms.Append(program);
    return program;
}

void CgContext::ReleaseEffect(CgEffect* effect)
{
    if (effect == nullptr)
        return;
    LogInfoTo(gLogRenderer2, "CgContext::ReleaseEffect: releasing effect '%s'", effect->GetName().GetText());
    // The effect gives up its resources while its runtime handle still exists; the handle is
    // destroyed last.
    effect->ReleaseResources();
    for (int32_t i = 0; i < mEffects.GetQuantity(); ++i) {
        if (mEffects[i] == effect) {
            mEffects.RemoveAt(i);
            break;
        }
    }
    if (mRuntime != nullptr) {
        mRuntime->DestroyEffect(effect->GetHandle());
        CheckError("CgContext::ReleaseEffect:");
    }
}

void CgContext::ReleaseProgram(CgProgram* program)
{
    if (program == nullptr)
        return;
    LogInfoTo(gLogRenderer2, "CgContext::ReleaseProgram: releasing program '%s'", program->GetName().GetText());
    // Runs backwards so that removing an entry does not shift the ones still to be visited. All
    // entries equal to the program are removed, unlike ReleaseEffect, which stops at the first.
    for (int32_t i = mPrograms.GetQuantity() - 1; i >= 0; --i) {
        if (mPrograms[i] == program) {
            program->ReleaseResources();
            mPrograms.RemoveAt(i);
        }
    }
    if (mRuntime != nullptr) {
        mRuntime->DestroyProgram(program->GetHandle());
        CheckError("CgContext::ReleaseProgram:");
    }
}

void CgContext::ReleaseGlobalParameter(CgParameter* parameter)
{
    if (parameter == nullptr)
        return;
    LogInfoTo(gLogRenderer2, "CgContext::ReleaseGlobalParameter: releasing parameter '%s'",
              parameter->GetName().GetText());
    // The handle is destroyed only if the parameter is found in the list. A parameter not listed
    // here, or already released, is logged and otherwise left alone.
    for (int32_t i = 0; i < mParameters.GetQuantity(); ++i) {
        if (mParameters[i] == parameter) {
            parameter->ReleaseResources();
            mParameters.RemoveAt(i);
            if (mRuntime != nullptr) {
                mRuntime->DestroyParameter(parameter->GetHandle());
                CheckError("CgContext::ReleaseGlobalParameter:");
            }
            break;
        }
    }
}

// Wraps a handle that the caller already has; the context destroys that handle when the parameter
// is released.
CgParameter* CgContext::AddGlobalParameter(uint32_t handle)
{
    auto* parameter = new CgParameter(this, handle);
    mParameters.Append(parameter);
    return parameter;
}

void CgContext::ReleaseAllResources()
{
    LogInfoTo(gLogRenderer2, "CgContext::ReleaseAllResources: releasing %d programs, %d effects, %d parameters",
              mPrograms.GetQuantity(), mEffects.GetQuantity(), mParameters.GetQuantity());
    // The lists stay as they are during these loops and are emptied together afterwards. Programs
    // and parameters are detached last, so their context is still set while they release their
    // resources.
    for (CgProgram* program : mPrograms) {
        program->ReleaseResources();
        if (mRuntime != nullptr)
            mRuntime->DestroyProgram(program->GetHandle());
        CheckError("CgContext::ReleaseAllResources:");
        program->DetachContext();
    }
    for (CgEffect* effect : mEffects) {
        effect->DetachContext();
        effect->ReleaseResources();
        if (mRuntime != nullptr)
            mRuntime->DestroyEffect(effect->GetHandle());
        CheckError("CgContext::ReleaseAllResources:");
    }
    for (CgParameter* parameter : mParameters) {
        parameter->ReleaseResources();
        if (mRuntime != nullptr)
            mRuntime->DestroyParameter(parameter->GetHandle());
        CheckError("CgContext::ReleaseAllResources:");
        parameter->DetachContext();
    }
    // With the lists empty, a second call finds nothing to destroy, so the handles are not
    // destroyed twice.
    mPrograms.SetQuantity(0);
    mEffects.SetQuantity(0);
    mParameters.SetQuantity(0);
    // The old pass belonged to an effect that is now destroyed; NextPass must not continue from
    // it.
    mCurrentPass = 0;
}

// True means that an error was found and logged. Without a runtime the answer is false, so callers
// that need a handle also test it for 0.
bool CgContext::CheckError(const char* prefix)
{
    if (mRuntime == nullptr)
        return false;
    std::string error;
    std::string listing;
    if (!mRuntime->TakeError(error, listing))
        return false;
    LogErrorTo(gLogRenderer2, "%s, CG error %s", prefix, error.c_str());
    LogErrorTo(gLogRenderer2, "listing: %s", listing.c_str());
    return true;
}

// Returns the position of a definition that is already listed instead of adding it again, so
// adding the same one twice gives the same index.
int32_t CgContext::AddDefinition(ShaderDef* definition)
{
    for (int32_t i = 0; i < mDefinitions.GetQuantity(); ++i)
        if (mDefinitions[i] == definition)
            return i;
    mDefinitions.Append(definition);
    return mDefinitions.GetQuantity() - 1;
}

bool CgContext::LoadShaderText(const char* name, std::string& text)
{
    // Fails quietly when no loader is set, which the runtime sees as source text that could not be
    // found.
    return mShaderLoader && mShaderLoader(name, text);
}

CgContext* CgContext::GetCurrent()
{
    return gCurrentContext;
}

void CgContext::SetCurrent(CgContext* context)
{
    gCurrentContext = context;
}

void CgContext::DestroyCgContext()
{
    // The global is cleared before the context is deleted, so GetCurrent gives null while the
    // destructor runs. Without a current context this does nothing.
    CgContext* context = gCurrentContext;
    gCurrentContext = nullptr;
    delete context;
}

// ---- What the back ends' contexts share

ShaderStage CgContext::ProgramStage(const CgProgram* program)
{
    // Treats all stage numbers except 1 as fragment, whereas StageOf maps only 0 to fragment and
    // the rest to Unknown.
    return program->GetStage() == 1 ? ShaderStage::Vertex : ShaderStage::Fragment;
}

// Checks a program, loads it on first use and turns on its stage. On false the stage has not been
// enabled, so the caller has to stop there.
bool CgContext::PrepareProgram(const char* operation, CgProgram* program, LockableEffect* effect)
{
    const std::string prefix = std::string(operation) + ":";
    if (program == nullptr || effect == nullptr) {
        LogError("%s: pointer is null", operation);
        return false;
    }
    if (!program->IsCompiled()) {
        LogError("%s: program is not supported", operation);
        return false;
    }
    // Loading waits until the program is first used; later calls find it loaded and go straight to
    // enabling the stage.
    if (!program->IsLoaded()) {
        program->LoadResources();
        CheckError(prefix.c_str());
    }
    mRuntime->EnableStage(ProgramStage(program));
    CheckError(prefix.c_str());
    return true;
}

void CgContext::SetAutoParameters(CgProgram* program)
{
    // Without a renderer there is no source for the values, and the parameters keep what they had.
    if (Renderer* renderer = GetRenderer())
        for (int32_t i = 0; i < program->GetAutoParameterCount(); ++i)
            renderer->SetAutoParameter(program->GetAutoParameter(i));
}

void CgContext::SetAutoParameters(CgEffect* effect)
{
    if (Renderer* renderer = GetRenderer())
        for (int32_t i = 0; i < effect->GetAutoParameterCount(); ++i)
            renderer->SetAutoParameter(effect->GetAutoParameter(i));
}

// Returns the effect's definition if it is a ShaderEffectDef. Null stands both for an invalid
// effect and for a definition of another kind, and only the first is logged.
ShaderEffectDef* CgContext::PrepareEffect(const char* operation, CgEffect* effect, LockableEffect* lockableEffect)
{
    if (!effect->IsValid()) {
        LogError("%s: program is not supported", operation);
        return nullptr;
    }
    if (!effect->IsLoaded()) {
        effect->LoadResources();
        CheckError((std::string(operation) + ":").c_str());
    }
    ShaderDef* definition = lockableEffect->GetShaderDef();
    auto* effectDefinition = definition != nullptr && definition->IsDerived(ShaderEffectDef::TYPE)
                                 ? static_cast<ShaderEffectDef*>(definition)
                                 : nullptr;
    // The name matching is skipped once all samplers are assigned; until then it is repeated on
    // each call.
    if (effectDefinition != nullptr && !effectDefinition->AllSamplersAssigned())
        AssignSamplers(effect, lockableEffect);
    return effectDefinition;
}

LTexture* CgContext::EffectSamplerTexture(const char* operation, ShaderEffectDef* definition,
                                          LockableEffect* lockableEffect, CgEffect* effect, int32_t i,
                                          int32_t& index, CgParameter*& sampler)
{
    const int32_t textureCount = lockableEffect->GetTextureQuantity();
    index = definition->GetSamplerTexture(i);
    // A sampler the table leaves unassigned is not touched.
    if (index < 0 || textureCount == 0)
        return nullptr;
    // An index past the end falls back to the last texture: with three textures, 5 becomes 2. The
    // check above for zero textures keeps this from becoming -1.
    index = std::min(index, textureCount - 1);
    LTexture* texture = lockableEffect->GetTexture(index);
    sampler = effect->GetSampler(i);
    if (texture == nullptr || sampler == nullptr)
        return nullptr;
    // A texture without data is handed to the texture manager to be loaded now. It is returned in
    // either case, so the caller may still find it without data if there is no manager or the load
    // fails.
    if (texture->GetTextureData() == nullptr) {
        LogError("%s: texture '%s' is not yet resident, loading blocked", operation, texture->GetName().GetText());
        Renderer* renderer = GetRenderer();
        if (renderer != nullptr && renderer->GetTextureManager() != nullptr)
            renderer->GetTextureManager()->Load(texture, true);
    }
    return texture;
}

} // namespace Ro3
