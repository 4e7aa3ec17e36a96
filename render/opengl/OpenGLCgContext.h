#pragma once
// The shader context of the OpenGL renderer: programs and effects live in the
// GLSL runtime on the renderer's context (profiles "glslv" and "glslf", no
// compiler options). Enabling a program binds the effect's textures to the
// program's samplers by name; enabling an effect binds them through the
// definition's sampler-to-texture table and fills the automatic parameters.
#include "render/shaders/CgContext.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class ShaderRuntime;

// Keeps the runtime the context owns alive until the context's base is gone,
// since the base still reaches the runtime while it is destroyed.
struct OpenGLCgRuntimeHolder {
    explicit OpenGLCgRuntimeHolder(ShaderRuntime* given);
    ~OpenGLCgRuntimeHolder();

    std::unique_ptr<ShaderRuntime> ownedRuntime;
    ShaderRuntime* runtime;
};

class OpenGLCgContext : private OpenGLCgRuntimeHolder, public CgContext {
public:
    static constexpr int32_t PROFILE_GLSLV = 7007;
    static constexpr int32_t PROFILE_GLSLF = 7008;

    // Without a runtime given, a GLSL runtime on the current OpenGL context
    // is made and owned; a given one is borrowed and must outlive the context.
    explicit OpenGLCgContext(Renderer* renderer, ShaderRuntime* runtime = nullptr);
    ~OpenGLCgContext() override;

    void EnableProgram(CgProgram* program, LockableEffect* effect) override;
    void DisableProgram(CgProgram* program, LockableEffect* effect) override;
    void LoadProgram(CgProgram* program) override;
    void UnloadProgram(CgProgram* program) override;
    // True when the definition's parameter set applied every value.
    bool EnableEffect(CgEffect* effect, LockableEffect* lockableEffect) override;
    // Leaves the effect's textures set: the renderer resets the units.
    void DisableEffect(CgEffect* effect, LockableEffect* lockableEffect) override;
    void LoadEffect(CgEffect* effect) override;
    void UnloadEffect(CgEffect* effect) override;

    int32_t GetVertexProfile() const { return mSecondProfile; }
    int32_t GetFragmentProfile() const { return mFirstProfile; }
    // "glslv", "glslf", or "unknown".
    static const char* GetProfileName(int32_t profile);
};

} // namespace Ro3
