/*
 * Prepares a compiled effect for drawing and keeps wrappers for its parameters. Loading picks a
 * technique, has the context load the effect, sorts the runtime's parameters into lists, and then
 * checks the sampler count against the renderer. Releasing empties the sampler, automatic and
 * named lists and clears the loaded flag, so the next load runs the whole sequence again.
 * Everything reaches the runtime through the context pointer, so once the effect is detached,
 * technique selection fails and only already cached parameters could be found.
 */
#include "render/shaders/CgEffect.h"

#include "core/system/LogCategories.h"
#include "platform/shaders/ShaderRuntime.h"
#include "render/Renderer.h"
#include "render/shaders/ShaderSemantics.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CgEffect, "Ro3.CgEffect", CgBaseInterface);

// No runtime call is made here. The effect counts as valid until a load proves otherwise, so
// IsValid says nothing about the technique or the samplers before LoadResources has run.
CgEffect::CgEffect(CgContext* context, uint32_t handle)
    : CgBaseInterface(context), mTechnique(0), mNamedParameters(0, 1), mHandle(handle), mValid(true),
      mSamplers(0, 1), mAutoParameters(0, 1), mTextureParameters(0, 1)
{
}

CgEffect::~CgEffect()
{
    // An effect that was detached earlier has no context left to be released through.
    if (mContext != nullptr)
        mContext->ReleaseEffect(this);
}

bool CgEffect::SelectTechnique()
{
    // Cleared first, so every failing path leaves 0 rather than a technique from an earlier load.
    mTechnique = 0;
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return false;
    ShaderRuntime* runtime = mContext->GetRuntime();
    const std::vector<ShaderRuntime::Handle> techniques = runtime->GetTechniques(mHandle);
    if (mContext->CheckError("CgEffect::SelectTechnique:"))
        return false;
    // With techniques A, B and C where only B and C validate, A is logged as skipped, B is taken,
    // and C is never asked about.
    for (ShaderRuntime::Handle technique : techniques) {
        const std::string name = runtime->GetTechniqueName(technique);
        const bool valid = runtime->ValidateTechnique(technique);
        // One test covers both the name query and the validation. An error rules out this
        // technique only, and the search goes on with the next.
        if (mContext->CheckError("CgEffect::SelectTechnique:"))
            continue;
        if (valid) {
            LogInfoTo(gLogRenderer2, "CgEffect::SelectTechnique: using technique %s", name.c_str());
            mTechnique = technique;
            return true;
        }
        LogInfoTo(gLogRenderer2, "CgEffect::SelectTechnique: skipping technique %s", name.c_str());
    }
    return false;
}

void CgEffect::LoadResources()
{
    if (mLoaded)
        return;
    // The technique must be chosen before the context loads the effect. On failure mLoaded stays
    // false, so a later call tries again.
    if (!SelectTechnique()) {
        LogErrorTo(gLogRenderer2, "CgEffect::LoadResources: no valid technique found for shader '%s'",
                   GetName().GetText());
        mValid = false;
        return;
    }
    // Stays false until the sampler check at the end has its answer.
    mValid = false;
    mLoaded = false;
    if (mContext == nullptr)
        return;
    mContext->LoadEffect(this);
    BuildParameterLists();
    mLoaded = true;
    Renderer* renderer = mContext->GetRenderer();
    // Needs the sampler list just built. A renderer offering 16 samplers accepts an effect with 16
    // but not one with 17. The effect still counts as loaded when this fails, so the verdict
    // stands until its resources are released.
    mValid = renderer != nullptr && renderer->GetCapabilities().samplers >= mSamplers.GetQuantity();
}

void CgEffect::Release(bool detach)
{
    mTechnique = 0;
    // Parameters are released, and detached if asked, while the lists still hold them, because
    // emptying the lists below drops those references.
    auto release = [detach](CgParameter* parameter) {
        if (parameter == nullptr)
            return;
        parameter->ReleaseResources();
        if (detach)
            parameter->DetachContext();
    };
    for (const Ptr<CgParameter>& parameter : mNamedParameters)
        release(parameter.Get());
    for (const CgSamplerRecord& sampler : mSamplers)
        release(sampler.parameter.Get());
    for (const Ptr<CgParameter>& parameter : mAutoParameters)
        release(parameter.Get());
    for (const CgTextureParameterRecord& record : mTextureParameters)
        release(record.parameter.Get());
    mNamedParameters.SetQuantity(0);
    mSamplers.SetQuantity(0);
    mAutoParameters.SetQuantity(0);
    // Runs even if the effect was never loaded; only a missing context skips it.
    if (mContext != nullptr)
        mContext->UnloadEffect(this);
    mLoaded = false;
}

void CgEffect::ReleaseResources()
{
    Release(false);
}

void CgEffect::DetachContext()
{
    // Must come before the base class call, since Release still needs the context to unload the
    // effect.
    Release(true);
    CgBaseInterface::DetachContext();
}

CgParameter* CgEffect::GetParameter(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Named parameters are looked up in the cache first, so repeated requests for one name give
    // the same object until a release empties the list. Failed lookups are not cached and ask the
    // runtime again each time.
    const String wanted(name);
    for (const Ptr<CgParameter>& parameter : mNamedParameters)
        if (parameter && parameter->GetName() == wanted)
            return parameter.Get();
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return nullptr;
    const ShaderRuntime::Handle handle = mContext->GetRuntime()->GetNamedEffectParameter(mHandle, name);
    if (mContext->CheckError("CgEffect::GetParameter:"))
        return nullptr;
    // The runtime can answer 0 without raising an error, so this is tested apart from CheckError.
    if (handle == 0) {
        LogError("CgEffect::GetParameter: ERROR, parameter '%s' not found in effect '%s'", name, GetName().GetText());
        return nullptr;
    }
    // The list holds the reference and the caller gets a bare pointer, which should not be kept
    // past a release of the effect.
    Ptr<CgParameter> parameter(new CgParameter(mContext, handle));
    parameter->SetName(wanted);
    mNamedParameters.Append(parameter);
    return parameter.Get();
}

void CgEffect::BuildParameterLists()
{
    static const char kPrefix[] = "CgEffect::BuildParameterLists:";
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return;
    ShaderRuntime* runtime = mContext->GetRuntime();
    LogInfoTo(gLogRenderer2, "--- setting up parameters for effect '%s' ---", GetName().GetText());
    const std::vector<ShaderRuntime::Handle> parameters = runtime->GetEffectParameters(mHandle);
    // The result is ignored: an error is logged and the loop runs over whatever was returned.
    mContext->CheckError(kPrefix);
    for (ShaderRuntime::Handle handle : parameters) {
        const ShaderParameterClass parameterClass = runtime->GetParameterClass(handle);
        const std::string name = runtime->GetParameterName(handle);
        const std::string semantic = runtime->GetParameterSemantic(handle);
        // An error in any of the three queries leaves this parameter out of every list, and the
        // walk continues.
        if (mContext->CheckError(kPrefix))
            continue;
        // The class is tested before the semantic, so a sampler or texture carrying a known
        // semantic still doesn't become an automatic parameter.
        switch (parameterClass) {
        case ShaderParameterClass::Struct:
            LogInfoTo(gLogRenderer2, "found struct parameter '%s', ignoring.", name.c_str());
            break;
        case ShaderParameterClass::Sampler: {
            CgSamplerRecord record;
            record.parameter = new CgParameter(mContext, handle);
            record.name = String(name.c_str());
            mSamplers.Append(record);
            LogInfoTo(gLogRenderer2, "found sampler param '%s'", name.c_str());
            break;
        }
        case ShaderParameterClass::Object: {
            const std::string typeName = runtime->GetParameterTypeName(handle);
            // The object class covers more than textures, so the type name decides; other objects
            // are only logged.
            if (typeName == "texture") {
                LogInfoTo(gLogRenderer2, "found texture parameter '%s', semantic '%s'", name.c_str(),
                          semantic.c_str());
                CgTextureParameterRecord record;
                record.parameter = new CgParameter(mContext, handle);
                record.name = String(name.c_str());
                mTextureParameters.Append(record);
            } else {
                LogInfoTo(gLogRenderer2, "found object parameter '%s', semantic %s, type %s", name.c_str(),
                          semantic.c_str(), typeName.c_str());
            }
            break;
        }
        default:
            // A negative index means the semantic is not in the table. A parameter with no
            // semantic is kept in no list here, but GetParameter can still fetch it by name.
            if (FindShaderSemantic(semantic.c_str()) >= 0) {
                LogInfoTo(gLogRenderer2, "found auto param '%s', semantic '%s'", name.c_str(), semantic.c_str());
                mAutoParameters.Append(Ptr<CgParameter>(new CgParameter(mContext, handle)));
            } else {
                // A misspelt semantic would leave the value unset without a word.
                if (!semantic.empty())
                    LogErrorTo(gLogRenderer2, "CgEffect: parameter '%s' of effect '%s' has the unknown semantic '%s'",
                               name.c_str(), GetName().GetText(), semantic.c_str());
                const ShaderParameterResource resource = runtime->GetParameterResource(handle);
                LogInfoTo(gLogRenderer2, "parameter %s, semantic %s, resource %s, name %s, index %d, base resource %s",
                          name.c_str(), semantic.c_str(), resource.resource.c_str(), resource.name.c_str(),
                          resource.index, resource.baseResource.c_str());
            }
            break;
        }
        // The breaks above leave only the switch, so this also catches errors from the type name
        // and resource queries before the next parameter is read.
        mContext->CheckError(kPrefix);
    }
    LogInfoTo(gLogRenderer2, "--- done ---");
}

CgParameter* CgEffect::GetSampler(int32_t index) const
{
    // Indices run from 0 to the count less one: with three samplers, -1 and 3 both give null.
    return index >= 0 && index < mSamplers.GetQuantity() ? mSamplers[index].parameter.Get() : nullptr;
}

CgSamplerRecord* CgEffect::GetSamplerRecord(int32_t index)
{
    // Points at the list's own entry, so changes made through it, such as a new texture, stay with
    // the effect. Don't keep it across a release or a rebuild of the lists.
    return index >= 0 && index < mSamplers.GetQuantity() ? &mSamplers[index] : nullptr;
}

CgParameter* CgEffect::GetAutoParameter(int32_t index) const
{
    return index >= 0 && index < mAutoParameters.GetQuantity() ? mAutoParameters[index].Get() : nullptr;
}

const CgTextureParameterRecord* CgEffect::GetTextureParameter(int32_t index) const
{
    return index >= 0 && index < mTextureParameters.GetQuantity() ? &mTextureParameters[index] : nullptr;
}

} // namespace Ro3
