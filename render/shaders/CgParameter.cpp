/*
 * Wraps one shader runtime parameter behind setters that check its type. The constructor reads
 * semantic, type and name once through the context, and the setters compare the stored type code
 * before they pass a value on. After a runtime call, the context's error check decides the result,
 * which Succeeded turns into true or false. SetFromParamEntry is the route by which parsed file
 * entries reach the runtime, and the type name functions give the text and the codes those entries
 * use.
 */
#include "render/shaders/CgParameter.h"

#include "core/system/Log.h"
#include "platform/shaders/ShaderRuntime.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderSemantics.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CgParameter, "Ro3.CgParameter", CgBaseInterface);

namespace {

// The position in this table is the type code, so the order must follow CgParameterType:
// "float4x4" sits at 4 and "int" at 11. If the count grows without a name being added, the last
// slot is null and the strcmp in FindCgParameterType would read through it.
const char* const kTypeNames[kCgParameterTypeCount] = {
    "unknown", "float1",    "float3",      "float4", "float4x4", "array", "struct",
    "sampler1D", "sampler2D", "sampler3D", "samplerCUBE", "int", "texture",
};

int32_t CodeOf(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Float: return CG_PARAM_FLOAT1;
    case ShaderValueType::Float3: return CG_PARAM_FLOAT3;
    case ShaderValueType::Float4: return CG_PARAM_FLOAT4;
    case ShaderValueType::Float4x4: return CG_PARAM_FLOAT4X4;
    case ShaderValueType::Array: return CG_PARAM_ARRAY;
    case ShaderValueType::Struct: return CG_PARAM_STRUCT;
    case ShaderValueType::Sampler1D: return CG_PARAM_SAMPLER1D;
    case ShaderValueType::Sampler2D: return CG_PARAM_SAMPLER2D;
    case ShaderValueType::SamplerCube: return CG_PARAM_SAMPLERCUBE;
    case ShaderValueType::Int: return CG_PARAM_INT;
    case ShaderValueType::Texture: return CG_PARAM_TEXTURE;
    // No runtime type maps to the three-dimensional sampler code.
    case ShaderValueType::Sampler3D:
    case ShaderValueType::Other: break;
    }
    // Types without a code end here as 0. No single-value setter accepts that code, so such a
    // parameter can be looked up and connected but not given a value.
    return CG_PARAM_UNKNOWN;
}

} // namespace

const char* GetCgParameterTypeName(int32_t type)
{
    return type >= 0 && type < kCgParameterTypeCount ? kTypeNames[type] : nullptr;
}

int32_t FindCgParameterType(const char* name)
{
    if (name == nullptr)
        return -1;
    // The comparison is case-sensitive. "unknown" is found at 0 while a missing name gives -1, so
    // a caller that wants a usable type has to reject both, as CgParamSet::AddEntry does.
    for (int32_t i = 0; i < kCgParameterTypeCount; ++i)
        if (std::strcmp(kTypeNames[i], name) == 0)
            return i;
    return -1;
}

CgParameter::CgParameter(CgContext* context, uint32_t handle)
    : CgBaseInterface(context), mHandle(handle), mSemanticIndex(-1), mType(CG_PARAM_UNKNOWN)
{
    // Runtime gives null without a context as well as without a runtime, so this one test guards
    // the uses of context below. The parameter then keeps no semantic, the unknown type and no
    // name read from the runtime.
    ShaderRuntime* runtime = Runtime();
    if (runtime == nullptr)
        return;
    const std::string semantic = runtime->GetParameterSemantic(handle);
    if (!semantic.empty())
        mSemanticIndex = FindShaderSemantic(semantic.c_str());
    const ShaderValueType type = runtime->GetParameterType(handle);
    // The type is stored only when the query raised no error; otherwise it stays unknown and the
    // typed setters refuse the parameter.
    if (!context->CheckError("CgParameter::FindParamType:")) {
        mType = CodeOf(type);
        if (mType == CG_PARAM_UNKNOWN) {
            const std::string typeName = runtime->GetParameterTypeName(handle);
            LogInfo("CgParameter: CG parameter '%s' not implemented!", typeName.c_str());
        }
    }
    const std::string name = runtime->GetParameterName(handle);
    if (!context->CheckError("CgParameter::CgParameter:"))
        SetName(String(name.c_str()));
}

CgParameter::~CgParameter() = default;

ShaderRuntime* CgParameter::Runtime() const
{
    return mContext == nullptr ? nullptr : mContext->GetRuntime();
}

bool CgParameter::Succeeded(const char* prefix)
{
    // Call this directly after the runtime call it judges. The prefix names the setter for the
    // error check, and a missing context counts as failure.
    return mContext != nullptr && !mContext->CheckError(prefix);
}

bool CgParameter::SetFloat(float value)
{
    if (mType != CG_PARAM_FLOAT1 || Runtime() == nullptr)
        return false;
    Runtime()->SetFloats(mHandle, &value, 1);
    return Succeeded("CgParameter::SetFloat:");
}

bool CgParameter::SetVector4(const ColorRGBA& color)
{
    return SetVector4(color.r, color.g, color.b, color.a);
}

bool CgParameter::SetVector4(float x, float y, float z, float w)
{
    if (mType != CG_PARAM_FLOAT4 || Runtime() == nullptr)
        return false;
    const float values[4] = {x, y, z, w};
    Runtime()->SetFloats(mHandle, values, 4);
    return Succeeded("CgParameter::SetVector4:");
}

bool CgParameter::SetMatrix4(const Matrix4f& matrix)
{
    if (mType != CG_PARAM_FLOAT4X4 || Runtime() == nullptr)
        return false;
    Runtime()->SetMatrixRowMajor(mHandle, matrix.m);
    return Succeeded("CgParameter::SetMatrix4:");
}

bool CgParameter::SetArraySize(int32_t size)
{
    if (mType != CG_PARAM_ARRAY || Runtime() == nullptr)
        return false;
    Runtime()->SetArraySize(mHandle, size);
    return Succeeded("CgParameter::SetArraySize:");
}

bool CgParameter::SetArrayElementMatrix4(int32_t index, const Matrix4f& matrix)
{
    ShaderRuntime* runtime = Runtime();
    if (mType != CG_PARAM_ARRAY || runtime == nullptr)
        return false;
    const ShaderRuntime::Handle element = runtime->GetArrayElement(mHandle, index);
    // The error check stands first so that it runs even when the handle is 0. The index is not
    // checked here; an element the runtime does not deliver ends the call before its type is asked
    // for.
    if (mContext->CheckError("CgParameter::SetArrayElementMatrix4:") || element == 0)
        return false;
    const ShaderValueType elementType = runtime->GetParameterType(element);
    // An array's own type code says nothing about its elements, so the element is asked for its
    // type before 16 floats are sent to it.
    if (mContext->CheckError("CgParameter::SetArrayElementMatrix4:") || elementType != ShaderValueType::Float4x4)
        return false;
    runtime->SetMatrixRowMajor(element, matrix.m);
    return Succeeded("CgParameter::SetArrayElementMatrix4:");
}

bool CgParameter::SetFromParamEntry(const CgParamEntry& entry)
{
    ShaderRuntime* runtime = Runtime();
    if (entry.type != mType || runtime == nullptr)
        return false;
    // Entries are sized by their type when made; a short one is refused rather
    // than read past its end.
    const int32_t floats = entry.floats.GetQuantity();
    switch (mType) {
    case CG_PARAM_FLOAT1:
        if (floats < 1)
            return false;
        runtime->SetFloats(mHandle, entry.floats.GetElements(), 1);
        break;
    case CG_PARAM_FLOAT3:
        if (floats < 3)
            return false;
        runtime->SetFloats(mHandle, entry.floats.GetElements(), 3);
        break;
    case CG_PARAM_FLOAT4:
        if (floats < 4)
            return false;
        runtime->SetFloats(mHandle, entry.floats.GetElements(), 4);
        break;
    case CG_PARAM_FLOAT4X4:
        if (floats < 16)
            return false;
        // The 16 values go out in the order they were written in the file, which makes the first
        // four the top row.
        runtime->SetMatrixRowMajor(mHandle, entry.floats.GetElements());
        break;
    case CG_PARAM_INT:
        if (entry.ints.GetQuantity() < 1)
            return false;
        runtime->SetInt(mHandle, entry.ints[0]);
        break;
    case CG_PARAM_SAMPLER2D:
        // Nothing is sent for a sampler entry, yet it counts as success. A false here would make
        // CgParamSet::Apply stop and leave the entries after it unset.
        return true;
    default:
        return false;
    }
    return Succeeded("CgParameter::SetFromParamEntry:");
}

bool CgParameter::ConnectTo(CgParameter* other)
{
    if (other == nullptr || Runtime() == nullptr)
        return false;
    Runtime()->ConnectParameter(mHandle, other->mHandle);
    return Succeeded("CgParameter::ConnectTo:");
}

void CgParameter::DisconnectFrom(CgParameter* other)
{
    if (other == nullptr || Runtime() == nullptr)
        return;
    // Only the other parameter's handle is passed, the one ConnectTo gave as the second of the
    // pair; this parameter's own handle plays no part.
    Runtime()->DisconnectParameter(other->mHandle);
    mContext->CheckError("CgParameter::DisconnectFrom:");
}

} // namespace Ro3
