/*
 * Translates OpenGL's uniform type numbers, sampler types and shader stages into the names, value
 * types, texture targets and array slots the runtime works with. Text and ValueType both read one
 * constant table through FindGlType, so a type's name and value type stay together. The functions
 * keep no state and report no errors: input they do not know gets a fallback answer.
 */
#include "platform/shaders/GlslTypes.h"

#include <cstdio>

namespace Ro3 {

namespace {

// These numbers are fixed by the OpenGL standard and are compared with what the driver reports, so
// they must not be changed.
constexpr uint32_t kGlTexture1d = 0x0DE0;
constexpr uint32_t kGlTexture2d = 0x0DE1;
constexpr uint32_t kGlTexture3d = 0x806F;
constexpr uint32_t kGlTextureCubeMap = 0x8513;

constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlInt = 0x1404;
constexpr uint32_t kGlFloatVec3 = 0x8B51;
constexpr uint32_t kGlFloatVec4 = 0x8B52;
constexpr uint32_t kGlFloatMat4 = 0x8B5C;
constexpr uint32_t kGlSampler1d = 0x8B5D;
constexpr uint32_t kGlSampler2d = 0x8B5E;
constexpr uint32_t kGlSampler3d = 0x8B5F;
constexpr uint32_t kGlSamplerCube = 0x8B60;

struct GlTypeName {
    uint32_t glType;
    const char* name;
    ShaderValueType type;
};

// Types marked Other are known by name only: vec2 logs as "vec2", but its value type is the same
// as that of an unknown number. Shadow samplers are among them, so IsSampler answers false for
// their value type.
const GlTypeName kGlTypes[] = {
    {kGlFloat, "float", ShaderValueType::Float},
    {0x8B50, "vec2", ShaderValueType::Other},
    {kGlFloatVec3, "vec3", ShaderValueType::Float3},
    {kGlFloatVec4, "vec4", ShaderValueType::Float4},
    {kGlInt, "int", ShaderValueType::Int},
    {0x8B53, "ivec2", ShaderValueType::Other},
    {0x8B54, "ivec3", ShaderValueType::Other},
    {0x8B55, "ivec4", ShaderValueType::Other},
    {0x8B56, "bool", ShaderValueType::Other},
    {0x8B57, "bvec2", ShaderValueType::Other},
    {0x8B58, "bvec3", ShaderValueType::Other},
    {0x8B59, "bvec4", ShaderValueType::Other},
    {0x8B5A, "mat2", ShaderValueType::Other},
    {0x8B5B, "mat3", ShaderValueType::Other},
    {kGlFloatMat4, "mat4", ShaderValueType::Float4x4},
    {kGlSampler1d, "sampler1D", ShaderValueType::Sampler1D},
    {kGlSampler2d, "sampler2D", ShaderValueType::Sampler2D},
    {kGlSampler3d, "sampler3D", ShaderValueType::Sampler3D},
    {kGlSamplerCube, "samplerCube", ShaderValueType::SamplerCube},
    {0x8B61, "sampler1DShadow", ShaderValueType::Other},
    {0x8B62, "sampler2DShadow", ShaderValueType::Other},
};

const GlTypeName* FindGlType(uint32_t glType)
{
    for (const GlTypeName& entry : kGlTypes)
        if (entry.glType == glType)
            return &entry;
    return nullptr;
}


} // namespace

std::string GlslTypes::Text(uint32_t glType)
{
    const GlTypeName* known = FindGlType(glType);
    if (known != nullptr)
        return known->name;
    // Sixteen bytes are enough: "0x", at most eight hex digits and the closing zero take 11. The
    // number 0x8B65, which is not in the table, gives "0x8b65".
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", glType);
    return text;
}

ShaderValueType GlslTypes::ValueType(uint32_t glType)
{
    const GlTypeName* known = FindGlType(glType);
    return known == nullptr ? ShaderValueType::Other : known->type;
}

bool GlslTypes::IsSampler(ShaderValueType type)
{
    return type == ShaderValueType::Sampler1D || type == ShaderValueType::Sampler2D ||
           type == ShaderValueType::Sampler3D || type == ShaderValueType::SamplerCube;
}

uint32_t GlslTypes::TextureTarget(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Sampler1D: return kGlTexture1d;
    case ShaderValueType::Sampler3D: return kGlTexture3d;
    case ShaderValueType::SamplerCube: return kGlTextureCubeMap;
    // Every other value type lands here too, not just Sampler2D, so the answer only means
    // something for types that pass IsSampler.
    default: return kGlTexture2d;
    }
}

int GlslTypes::StageIndex(ShaderStage stage)
{
    // Activate uses these slots as plain numbers, so both must change together. Unknown would
    // share slot 0 with the fragment stage, which is why EnableStage and DisableStage refuse it
    // first.
    return stage == ShaderStage::Vertex ? 1 : 0;
}

const char* GlslTypes::StageName(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? "vertex" : "fragment";
}

} // namespace Ro3
