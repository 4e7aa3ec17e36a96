/*
 * Answers handle queries from records kept in memory. Each method turns its handle into a record
 * through a lookup the derived runtime supplies, then copies a member out or sets a flag. A null
 * record means the lookup has already left its error, so the methods return a neutral value and
 * add no error of their own. Fail and TakeError share one pending error, and asking TakeError
 * after a call tells a neutral answer from a failed one.
 */
#include "platform/shaders/ShaderRuntimeBase.h"

namespace Ro3 {

// Replaces both strings together, so a second failure before TakeError hides the first but is not
// paired with its listing. The error text must not be empty, because TakeError tests that text
// alone.
void ShaderRuntimeBase::Fail(const std::string& error, const std::string& listing)
{
    mError = error;
    mListing = listing;
}

// Hands the pending error out once and clears it; with nothing pending, the caller's strings stay
// as they were.
bool ShaderRuntimeBase::TakeError(std::string& error, std::string& listing)
{
    if (mError.empty())
        return false;
    error = mError;
    listing = mListing;
    mError.clear();
    mListing.clear();
    return true;
}

ShaderValueType ShaderRuntimeBase::GetParameterType(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? ShaderValueType::Other : found->type;
}

std::string ShaderRuntimeBase::GetParameterTypeName(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? std::string() : found->typeName;
}

std::string ShaderRuntimeBase::GetParameterName(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? std::string() : found->name;
}

std::string ShaderRuntimeBase::GetParameterSemantic(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? std::string() : found->semantic;
}

ShaderParameterClass ShaderRuntimeBase::GetParameterClass(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? ShaderParameterClass::Value : found->parameterClass;
}

// False has two causes: an unknown handle, which leaves an error, and a missing annotation, which
// leaves none. In both cases values is untouched.
bool ShaderRuntimeBase::GetAnnotationFloats(Handle parameter, const std::string& name, std::vector<float>& values)
{
    ParameterRecord* found = UseRecord(parameter);
    if (found == nullptr)
        return false;
    auto annotation = found->floatAnnotations.find(name);
    if (annotation == found->floatAnnotations.end())
        return false;
    values = annotation->second;
    return true;
}

bool ShaderRuntimeBase::GetAnnotationString(Handle parameter, const std::string& name, std::string& value)
{
    ParameterRecord* found = UseRecord(parameter);
    if (found == nullptr)
        return false;
    auto annotation = found->stringAnnotations.find(name);
    if (annotation == found->stringAnnotations.end())
        return false;
    value = annotation->second;
    return true;
}

// 0 comes back for an unknown handle and also for a record whose samplerTexture was not set; the
// lookup leaves an error just for the first.
ShaderRuntime::Handle ShaderRuntimeBase::GetSamplerTexture(Handle sampler)
{
    ParameterRecord* found = UseRecord(sampler);
    return found == nullptr ? 0 : found->samplerTexture;
}

// This is a flag and not a count, so one disable undoes several enables.
void ShaderRuntimeBase::EnableTextureParameter(Handle sampler)
{
    if (ParameterRecord* found = UseRecord(sampler))
        found->textureEnabled = true;
}

void ShaderRuntimeBase::DisableTextureParameter(Handle sampler)
{
    if (ParameterRecord* found = UseRecord(sampler))
        found->textureEnabled = false;
}

// The caller must supply 16 readable floats, since the pointer carries no length.
void ShaderRuntimeBase::SetMatrixRowMajor(Handle parameter, const float* values) { SetFloats(parameter, values, 16); }

std::vector<ShaderRuntime::Handle> ShaderRuntimeBase::GetEffectParameters(Handle effect)
{
    EffectRecord* found = UseEffectRecord(effect);
    return found == nullptr ? std::vector<Handle>() : found->parameters;
}

std::vector<ShaderRuntime::Handle> ShaderRuntimeBase::GetTechniques(Handle effect)
{
    EffectRecord* found = UseEffectRecord(effect);
    return found == nullptr ? std::vector<Handle>() : found->techniques;
}

std::string ShaderRuntimeBase::GetTechniqueName(Handle technique)
{
    TechniqueRecord* found = UseTechniqueRecord(technique);
    return found == nullptr ? std::string() : found->name;
}

ShaderRuntime::Handle ShaderRuntimeBase::GetFirstPass(Handle technique)
{
    TechniqueRecord* found = UseTechniqueRecord(technique);
    // The empty test must precede front(), which is undefined on an empty vector.
    return found == nullptr || found->passes.empty() ? 0 : found->passes.front();
}

std::vector<ShaderRuntime::Handle> ShaderRuntimeBase::GetProgramParameters(Handle program)
{
    ProgramRecord* found = UseProgramRecord(program);
    return found == nullptr ? std::vector<Handle>() : found->parameters;
}

void ShaderRuntimeBase::LoadProgram(Handle program)
{
    if (ProgramRecord* found = UseProgramRecord(program))
        found->loaded = true;
}

void ShaderRuntimeBase::UnloadProgram(Handle program)
{
    if (ProgramRecord* found = UseProgramRecord(program))
        found->loaded = false;
}

} // namespace Ro3
