/*
 * Compiles one program through the context's runtime and sorts its parameters into samplers and
 * automatic ones. LoadResources runs the steps in order: compile, build the lists, then have the
 * context load the program. ReleaseResources undoes this by emptying the lists before the unload.
 * Both the lists and the loaded flag belong to one load, so a program can be released and loaded
 * again.
 */
#include "render/shaders/CgProgram.h"

#include "core/system/Log.h"
#include "platform/shaders/ShaderRuntime.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/ShaderSemantics.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CgProgram, "Ro3.CgProgram", CgBaseInterface);

CgProgram::CgProgram(CgContext* context, uint32_t handle, int32_t stage)
    : CgBaseInterface(context), mHandle(handle), mCompiled(true), mStage(stage), mSpare(0, 1), mSamplers(0, 1),
      mAutoParameters(0, 1)
{
}

CgProgram::~CgProgram()
{
    // The context is told while this object's members still exist, since the lists are destroyed
    // only after this body ends.
    if (mContext != nullptr)
        mContext->ReleaseProgram(this);
}

bool CgProgram::Compile()
{
    // Without a context or runtime there is nothing to compile and the result is true, so
    // IsCompiled turns false only after a reported error.
    mCompiled = true;
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return mCompiled;
    mContext->GetRuntime()->CompileProgram(mHandle);
    if (mContext->CheckError("CgProgram::Compile:"))
        mCompiled = false;
    return mCompiled;
}

void CgProgram::LoadResources()
{
    if (mLoaded)
        return;
    Compile();
    BuildParameterLists();
    // Without a context the loaded flag stays false, so a later call goes through all the steps
    // again.
    if (mContext == nullptr)
        return;
    mContext->LoadProgram(this);
    mLoaded = true;
}

void CgProgram::ReleaseResources()
{
    for (Array<Ptr<CgParameter>>* list : {&mSpare, &mSamplers, &mAutoParameters}) {
        for (const Ptr<CgParameter>& parameter : *list)
            if (parameter)
                parameter->ReleaseResources();
        list->SetQuantity(0);
    }
    if (mContext != nullptr)
        mContext->UnloadProgram(this);
    mLoaded = false;
}

// Appends without clearing, so the lists must be empty on entry or each parameter would appear
// twice. LoadResources meets this through its loaded flag, and ReleaseResources empties the lists
// before the next load.
void CgProgram::BuildParameterLists()
{
    static const char kPrefix[] = "CgProgram::BuildParameterLists:";
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return;
    ShaderRuntime* runtime = mContext->GetRuntime();
    const std::vector<ShaderRuntime::Handle> parameters = runtime->GetProgramParameters(mHandle);
    mContext->CheckError(kPrefix);
    for (ShaderRuntime::Handle handle : parameters) {
        const ShaderParameterClass parameterClass = runtime->GetParameterClass(handle);
        if (mContext->CheckError(kPrefix))
            continue;
        if (parameterClass == ShaderParameterClass::Struct || parameterClass == ShaderParameterClass::Object)
            continue;
        // Samplers leave the loop here, so one whose name matches a semantic is still listed only
        // as a sampler. Of the rest, those with a matching name are kept and the others are merely
        // logged.
        if (parameterClass == ShaderParameterClass::Sampler) {
            mSamplers.Append(Ptr<CgParameter>(new CgParameter(mContext, handle)));
            continue;
        }
        const std::string name = runtime->GetParameterName(handle);
        const std::string semantic = runtime->GetParameterSemantic(handle);
        // Programs name their automatic parameters after the semantic.
        if (FindShaderSemantic(name.c_str()) >= 0)
            mAutoParameters.Append(Ptr<CgParameter>(new CgParameter(mContext, handle)));
        const ShaderParameterResource resource = runtime->GetParameterResource(handle);
        LogInfo("parameter %s, semantic %s, resource %s, name %s, index %d, base resource %s", name.c_str(),
                semantic.c_str(), resource.resource.c_str(), resource.name.c_str(), resource.index,
                resource.baseResource.c_str());
        mContext->CheckError(kPrefix);
    }
}

CgParameter* CgProgram::GetSampler(int32_t index) const
{
    return index >= 0 && index < mSamplers.GetQuantity() ? mSamplers[index].Get() : nullptr;
}

CgParameter* CgProgram::GetAutoParameter(int32_t index) const
{
    return index >= 0 && index < mAutoParameters.GetQuantity() ? mAutoParameters[index].Get() : nullptr;
}

std::string CgProgram::GetCompiledText()
{
    if (mContext == nullptr || mContext->GetRuntime() == nullptr)
        return std::string();
    const std::string text = mContext->GetRuntime()->GetProgramString(mHandle);
    mContext->CheckError("CgProgram::GetCompiledText:");
    return text;
}

} // namespace Ro3
