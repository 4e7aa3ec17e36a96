#pragma once
// The shader context of the Direct3D 9 renderer. Programs and effects live
// in the same GLSL runtime as the OpenGL renderer's (the layer draws on an
// OpenGL context too), so the profiles are "glslv" and "glslf". Binding a
// program or an effect pass also sets the device's vertex and pixel shader,
// which tells the layer to leave its fixed-function vertex and texture
// state to the program; disabling sets none again. Textures reach the
// runtime by the OpenGL name of their layer texture.
#include "render/shaders/CgContext.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class Dx9Renderer;
class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DVertexShader9;
class ShaderRuntime;
class VertexBuffer;

// Keeps the runtime the context owns alive until the context's base is gone,
// since the base still reaches the runtime while it is destroyed.
struct Dx9CgRuntimeHolder {
    explicit Dx9CgRuntimeHolder(ShaderRuntime* given);
    ~Dx9CgRuntimeHolder();

    std::unique_ptr<ShaderRuntime> ownedRuntime;
    ShaderRuntime* runtime;
};

class Dx9CgContext : private Dx9CgRuntimeHolder, public CgContext {
public:
    static constexpr int32_t PROFILE_GLSLV = 7007;
    static constexpr int32_t PROFILE_GLSLF = 7008;

    // Without a runtime given, a GLSL runtime on the current OpenGL context
    // is made and owned; a given one is borrowed and must outlive the context.
    explicit Dx9CgContext(Dx9Renderer* renderer, ShaderRuntime* runtime = nullptr);
    ~Dx9CgContext() override;

    void EnableProgram(CgProgram* program, LockableEffect* effect) override;
    void DisableProgram(CgProgram* program, LockableEffect* effect) override;
    void LoadProgram(CgProgram* program) override;
    void UnloadProgram(CgProgram* program) override;
    // True when the definition's parameter set applied every value.
    bool EnableEffect(CgEffect* effect, LockableEffect* lockableEffect) override;
    // Sets both shaders to none; the renderer resets the texture units.
    void DisableEffect(CgEffect* effect, LockableEffect* lockableEffect) override;
    void LoadEffect(CgEffect*) override {}
    void UnloadEffect(CgEffect*) override {}

    // The device programs are set on. A device made anew after a refused
    // reset must be handed over here, or programs would be set on the old
    // one while the renderer draws with the new one.
    void SetDevice(IDirect3DDevice9* device);
    IDirect3DDevice9* GetDevice() const { return mDevice; }

    // Whether the vertex program can draw the buffer: the runtime lists no
    // attributes of its programs, but every vertex program reads the
    // position, so a declaration without one is refused, as is a program of
    // the other stage.
    bool IsDeclCompatible(CgProgram* program, VertexBuffer* buffer);

    int32_t GetVertexProfile() const { return mSecondProfile; }
    int32_t GetFragmentProfile() const { return mFirstProfile; }
    // "glslv", "glslf", or "unknown".
    static const char* GetProfileName(int32_t profile);

private:
    void ReleaseShaders();

    // The runtime binds the textured samplers of the vertex program, then
    // those of the pixel program, to units 0, 1, ... in order: the units
    // the vertex program took, counted so the pixel program's come after.
    int32_t mVertexProgramUnits = 0;

    Dx9Renderer* mDx9Renderer;
    IDirect3DDevice9* mDevice = nullptr;
    IDirect3DVertexShader9* mVertexShader = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
};

} // namespace Ro3
