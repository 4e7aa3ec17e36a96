/*
 * A map from handle to record takes the place of a real shader runtime. Set calls store their
 * values in the record and raise its setCount, and Find lets a test read them back. The calls on a
 * parameter resolve its handle through Use, where a queued failure or a bad handle becomes the
 * current error. A getter that fails returns a neutral value, and the error waits until TakeError
 * hands it out and clears it.
 */
#include "platform/FakeShaderRuntime.h"

namespace Ro3 {

namespace {

const char* TypeNameOf(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Float: return "float";
    case ShaderValueType::Float3: return "float3";
    case ShaderValueType::Float4: return "float4";
    case ShaderValueType::Float4x4: return "float4x4";
    case ShaderValueType::Array: return "array";
    case ShaderValueType::Struct: return "struct";
    case ShaderValueType::Sampler1D: return "sampler1D";
    case ShaderValueType::Sampler2D: return "sampler2D";
    case ShaderValueType::Sampler3D: return "sampler3D";
    case ShaderValueType::SamplerCube: return "samplerCUBE";
    case ShaderValueType::Int: return "int";
    case ShaderValueType::Texture: return "texture";
    // Other leaves the switch and gets the name float2, a type with no case of its own here.
    case ShaderValueType::Other: break;
    }
    return "float2";
}

} // namespace

ShaderRuntime::Handle FakeShaderRuntime::AddParameter(const std::string& name, ShaderValueType type,
                                                      const std::string& semantic, const std::string& typeName)
{
    Parameter parameter;
    parameter.name = name;
    parameter.semantic = semantic;
    parameter.type = type;
    parameter.typeName = typeName.empty() ? TypeNameOf(type) : typeName;
    // Handles start at 1 and only grow, so 0 is free to mean no parameter, and a destroyed
    // parameter's handle is not given out again.
    const Handle handle = mNextHandle++;
    mParameters[handle] = parameter;
    return handle;
}

ShaderRuntime::Handle FakeShaderRuntime::AddArrayParameter(const std::string& name, ShaderValueType elementType,
                                                           int32_t elements, const std::string& semantic)
{
    const Handle array = AddParameter(name, ShaderValueType::Array, semantic);
    for (int32_t i = 0; i < elements; ++i) {
        // Elements are full parameters with their own handles: if array "a" of two gets handle 1,
        // then "a[0]" is 2 and "a[1]" is 3.
        const Handle element = AddParameter(name + "[" + std::to_string(i) + "]", elementType);
        mParameters[array].elements.push_back(element);
    }
    return array;
}

void FakeShaderRuntime::FailNextCall(const std::string& error, const std::string& listing)
{
    // An empty error queues nothing, since Use takes a non-empty text as the sign of a waiting
    // failure. A second call before the first is used up replaces it.
    mPendingFailure = error;
    mPendingListing = listing;
}

const FakeShaderRuntime::Parameter* FakeShaderRuntime::Find(Handle parameter) const
{
    auto found = mParameters.find(parameter);
    return found == mParameters.end() ? nullptr : &found->second;
}

bool FakeShaderRuntime::TakeError(std::string& error, std::string& listing)
{
    // When no error waits, both outputs keep what the caller had in them.
    if (mError.empty())
        return false;
    error = mError;
    listing = mListing;
    mError.clear();
    mListing.clear();
    return true;
}

FakeShaderRuntime::Parameter* FakeShaderRuntime::Use(Handle parameter)
{
    // The queued failure comes before the lookup, so it is used up even by a call whose handle is
    // bad, and that call reports the queued text instead.
    if (!mPendingFailure.empty()) {
        mError = mPendingFailure;
        mListing = mPendingListing;
        mPendingFailure.clear();
        mPendingListing.clear();
        return nullptr;
    }
    auto found = mParameters.find(parameter);
    // Destroyed parameters are still in the map, so the flag has to be tested as well.
    if (found == mParameters.end() || found->second.destroyed) {
        mError = "CG_INVALID_PARAM_HANDLE_ERROR";
        return nullptr;
    }
    return &found->second;
}

ShaderValueType FakeShaderRuntime::GetParameterType(Handle parameter)
{
    Parameter* found = Use(parameter);
    return found == nullptr ? ShaderValueType::Other : found->type;
}

std::string FakeShaderRuntime::GetParameterTypeName(Handle parameter)
{
    Parameter* found = Use(parameter);
    return found == nullptr ? std::string() : found->typeName;
}

std::string FakeShaderRuntime::GetParameterName(Handle parameter)
{
    Parameter* found = Use(parameter);
    return found == nullptr ? std::string() : found->name;
}

std::string FakeShaderRuntime::GetParameterSemantic(Handle parameter)
{
    Parameter* found = Use(parameter);
    return found == nullptr ? std::string() : found->semantic;
}

void FakeShaderRuntime::SetFloats(Handle parameter, const float* values, int32_t count)
{
    Parameter* found = Use(parameter);
    // A count of zero is accepted: it empties the stored floats and still raises setCount.
    if (found == nullptr || count < 0)
        return;
    found->floats.assign(values, values + count);
    ++found->setCount;
}

void FakeShaderRuntime::SetInt(Handle parameter, int32_t value)
{
    Parameter* found = Use(parameter);
    if (found == nullptr)
        return;
    found->ints.assign(1, value);
    ++found->setCount;
}

void FakeShaderRuntime::SetMatrixRowMajor(Handle parameter, const float* values)
{
    // The sixteen values are kept in the order given, without transposing, and are found in floats
    // like any other.
    SetFloats(parameter, values, 16);
}

void FakeShaderRuntime::SetArraySize(Handle parameter, int32_t size)
{
    Parameter* found = Use(parameter);
    if (found == nullptr)
        return;
    // Just the requested size is noted; the elements stay as they were, and GetArrayElement goes
    // on checking against them.
    found->arraySize = size;
    ++found->setCount;
}

ShaderRuntime::Handle FakeShaderRuntime::GetArrayElement(Handle parameter, int32_t index)
{
    Parameter* found = Use(parameter);
    // An index out of range gives 0 without recording an error, unlike a bad handle.
    if (found == nullptr || index < 0 || index >= static_cast<int32_t>(found->elements.size()))
        return 0;
    return found->elements[static_cast<size_t>(index)];
}

void FakeShaderRuntime::ConnectParameter(Handle from, Handle to)
{
    Parameter* source = Use(from);
    // If the source fails, the target is not looked up, so one call uses up at most one queued
    // failure. The link is stored on the source alone.
    if (source == nullptr || Use(to) == nullptr)
        return;
    source->connectedTo = to;
}

void FakeShaderRuntime::DisconnectParameter(Handle parameter)
{
    Parameter* found = Use(parameter);
    if (found != nullptr)
        found->connectedTo = 0;
}

void FakeShaderRuntime::DestroyParameter(Handle parameter)
{
    Parameter* found = Use(parameter);
    // Marked and not erased, so a test can still read the record through Find. Destroying it a
    // second time fails in Use.
    if (found != nullptr)
        found->destroyed = true;
}

} // namespace Ro3
