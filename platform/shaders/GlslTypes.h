#pragma once
// The OpenGL names of GLSL uniform types and shader stages as the runtime's
// files read and log them: the value type a uniform's OpenGL type stands for,
// the texture target a sampler type binds and the stage names of messages.
#include "platform/shaders/ShaderRuntime.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GlslTypes {
public:
    // The GLSL name of an OpenGL uniform type ("vec4"), or its number in hex.
    static std::string Text(uint32_t glType);
    // The value type an OpenGL uniform type holds; Other where none fits.
    static ShaderValueType ValueType(uint32_t glType);
    static bool IsSampler(ShaderValueType type);
    // The OpenGL texture target a sampler of the type reads.
    static uint32_t TextureTarget(ShaderValueType type);
    // Slot of a stage in per-stage arrays: fragment 0, vertex 1.
    static int StageIndex(ShaderStage stage);
    static const char* StageName(ShaderStage stage);
};

} // namespace Ro3
