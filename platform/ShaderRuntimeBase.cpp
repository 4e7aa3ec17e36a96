/*
 * Answers questions about shader parameters from the records that UseRecord finds by handle, and
 * holds the error that waits for TakeError. When no record is found, each getter returns a neutral
 * value or false and each setter does nothing, so callers need no check before calling.
 */
#include "platform/ShaderRuntimeBase.h"

namespace Ro3 {

// Only the latest error is kept: a second failure before TakeError replaces both the text and the
// listing. The error text must not be empty, as that means no error.
void ShaderRuntimeBase::Fail(const std::string& error, const std::string& listing)
{
    mError = error;
    mListing = listing;
}

bool ShaderRuntimeBase::TakeError(std::string& error, std::string& listing)
{
    if (mError.empty())
        return false;
    error = mError;
    listing = mListing;
    // Cleared so that each error is handed out once.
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

// Value is also the answer when there is no record, so it does not prove that the handle is known.
ShaderParameterClass ShaderRuntimeBase::GetParameterClass(Handle parameter)
{
    ParameterRecord* found = UseRecord(parameter);
    return found == nullptr ? ShaderParameterClass::Value : found->parameterClass;
}

// False means either no record or no annotation of that name, and values is then left as it was.
// The caller gets a copy.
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

// Strings live in their own map, so a float annotation of the same name is not found here.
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

// Returns 0 both without a record and when the record's own texture handle is 0.
ShaderRuntime::Handle ShaderRuntimeBase::GetSamplerTexture(Handle sampler)
{
    ParameterRecord* found = UseRecord(sampler);
    return found == nullptr ? 0 : found->samplerTexture;
}

// Only flips a flag in the record; the texture handle stays as it is.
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

} // namespace Ro3
