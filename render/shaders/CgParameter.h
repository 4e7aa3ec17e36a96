#pragma once
// One parameter of an effect or program in the shader runtime: its handle, the
// index of its semantic among the automatic ones (-1 when it has none) and its
// type code. The setters refuse a value of the wrong type without touching the
// runtime.
#include "core/math/MathTypes.h"
#include "render/shaders/CgBaseInterface.h"

#include <cstdint>

namespace Ro3 {

struct CgParamEntry;
class ShaderRuntime;

// The type codes; their texts are the type names of parameter files.
enum CgParameterType : int32_t {
    CG_PARAM_UNKNOWN = 0,
    CG_PARAM_FLOAT1 = 1,
    CG_PARAM_FLOAT3 = 2,
    CG_PARAM_FLOAT4 = 3,
    CG_PARAM_FLOAT4X4 = 4,
    CG_PARAM_ARRAY = 5,
    CG_PARAM_STRUCT = 6,
    CG_PARAM_SAMPLER1D = 7,
    CG_PARAM_SAMPLER2D = 8,
    CG_PARAM_SAMPLER3D = 9,
    CG_PARAM_SAMPLERCUBE = 10,
    CG_PARAM_INT = 11,
    CG_PARAM_TEXTURE = 12,
};
constexpr int32_t kCgParameterTypeCount = 13;

// The name of a type code, or null outside the table.
const char* GetCgParameterTypeName(int32_t type);
// The code of a type name (exact text), or -1.
int32_t FindCgParameterType(const char* name);

class CgParameter : public CgBaseInterface {
    RO3_DECLARE_RTTI
public:
    // Reads the parameter's name, semantic and type from the context's runtime.
    CgParameter(CgContext* context, uint32_t handle);
    ~CgParameter() override;

    void LoadResources() override {}
    void ReleaseResources() override {}
    virtual bool ConnectTo(CgParameter* other);
    virtual void DisconnectFrom(CgParameter* other);

    bool SetFloat(float value);
    bool SetVector4(const ColorRGBA& color);
    bool SetVector4(float x, float y, float z, float w);
    bool SetMatrix4(const Matrix4f& matrix);
    bool SetArraySize(int32_t size);
    bool SetArrayElementMatrix4(int32_t index, const Matrix4f& matrix);
    // Sets the entry's values when its type is this parameter's type.
    bool SetFromParamEntry(const CgParamEntry& entry);

    uint32_t GetHandle() const { return mHandle; }
    int32_t GetSemanticIndex() const { return mSemanticIndex; }
    // For a parameter whose semantic is known apart from the runtime's text
    // (a program names its automatic parameters by their names).
    void SetSemanticIndex(int32_t index) { mSemanticIndex = index; }
    int32_t GetParameterType() const { return mType; }

private:
    // The runtime when the context still has one.
    ShaderRuntime* Runtime() const;
    // True when the runtime reported no error for the call just made.
    bool Succeeded(const char* prefix);

    uint32_t mHandle;
    int32_t mSemanticIndex;
    int32_t mType;
};

} // namespace Ro3
