#pragma once
// The records behind the GLSL runtime's handles and the OpenGL numbers its
// files share; only the runtime's own sources include this.
#include "platform/shaders/GlslShaderRuntime.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ro3 {

inline constexpr uint32_t kGlInfoLogLength = 0x8B84;
// Info logs longer than this are cut.
inline constexpr int32_t kMaxInfoLog = 64 * 1024;

struct GlslShaderRuntime::Parameter : ShaderRuntimeBase::ParameterRecord {
    Handle owner = 0;
    int32_t location = -1;
    bool hasValue = false;
    Handle source = 0;
};

struct GlslShaderRuntime::Program : ShaderRuntimeBase::ProgramRecord {
    std::string expanded;
    uint32_t shader = 0;
};

struct GlslShaderRuntime::Pass {
    Handle technique = 0;
    Handle effect = 0;
    Handle vertex = 0;
    Handle fragment = 0;
};

struct GlslShaderRuntime::Technique : ShaderRuntimeBase::TechniqueRecord {};

struct GlslShaderRuntime::Effect : ShaderRuntimeBase::EffectRecord {
    // The programs of the passes, made for this effect alone.
    std::vector<Handle> programs;
};

struct GlslShaderRuntime::Linked {
    uint32_t program = 0;
    bool linked = false;
    std::string log;
    std::map<std::string, int32_t> locations;
};

struct GlslShaderRuntime::UniformInfo {
    std::string name;
    uint32_t glType = 0;
    int32_t size = 1;
    bool array = false;
};

// The OpenGL 1.1 functions every context has.
struct GlslShaderRuntime::Gl11 {
    uint32_t (*GetError)() = nullptr;
    void (*BindTexture)(uint32_t target, uint32_t texture) = nullptr;
    void (*GetIntegerv)(uint32_t name, int* value) = nullptr;
};

} // namespace Ro3
