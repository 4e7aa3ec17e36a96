#pragma once
// The shader runtime the rendering layer compiles effects and programs in and
// sets parameter values through. Handles are small numbers the runtime hands
// out; 0 is never a valid handle. Calls that fail leave an error behind that
// the caller takes with TakeError, as the rendering layer tests every call.
// FakeShaderRuntime serves platform-free tests; the GLSL runtime works on the
// current OpenGL context.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ro3 {

// The value type of a parameter as the runtime reports it.
enum class ShaderValueType {
    Other,
    Float,
    Float3,
    Float4,
    Float4x4,
    Array,
    Struct,
    Sampler1D,
    Sampler2D,
    Sampler3D,
    SamplerCube,
    Int,
    Texture,
};

// What kind of parameter the runtime reports, beside its value type: plain
// values (scalars, vectors, matrices), structs, arrays, samplers and objects
// (textures).
enum class ShaderParameterClass { Value, Struct, Array, Sampler, Object };

// The stage a program runs in; Unknown is refused.
enum class ShaderStage { Fragment, Vertex, Unknown };

// Where the runtime placed a parameter, for the parameter lines of the log.
struct ShaderParameterResource {
    std::string resource;
    std::string name;
    int32_t index = 0;
    std::string baseResource;
};

// Effect and program sources larger than this are refused before they are read.
constexpr int64_t kMaxShaderSourceBytes = 1024 * 1024;

class ShaderRuntime {
public:
    using Handle = uint32_t;
    // Reads a named source (an included file, a pass's source file) into text;
    // false when it cannot.
    using SourceLoader = std::function<bool(const std::string& name, std::string& text)>;
    // Program formats: text to compile, and compiled objects (refused).
    static constexpr int32_t FORMAT_SOURCE = 0;
    static constexpr int32_t FORMAT_OBJECT = 1;

    virtual ~ShaderRuntime() = default;

    // False when the runtime cannot compile anything here (no shader support
    // in the graphics context); every create call then fails.
    virtual bool IsAvailable() = 0;
    // Where `#include "name"` lines and an effect's source files are read from.
    virtual void SetSourceLoader(SourceLoader loader) = 0;

    // The error left by the calls since the last take, and the compiler's last
    // listing with it; false (and both untouched) when there is none.
    virtual bool TakeError(std::string& error, std::string& listing) = 0;

    virtual ShaderValueType GetParameterType(Handle parameter) = 0;
    // The runtime's own name of the parameter's type ("float2", "texture", ...).
    virtual std::string GetParameterTypeName(Handle parameter) = 0;
    virtual std::string GetParameterName(Handle parameter) = 0;
    // Empty when the parameter has no semantic.
    virtual std::string GetParameterSemantic(Handle parameter) = 0;

    // Values wait in the runtime until the program or pass that uses them is
    // bound. Matrices arrive row after row.
    virtual void SetFloats(Handle parameter, const float* values, int32_t count) = 0;
    virtual void SetInt(Handle parameter, int32_t value) = 0;
    virtual void SetMatrixRowMajor(Handle parameter, const float* values) = 0;
    virtual void SetArraySize(Handle parameter, int32_t size) = 0;
    // The element's handle, or 0 when index is not an element of the array.
    virtual Handle GetArrayElement(Handle parameter, int32_t index) = 0;

    // From now on the value of `from` is also the value of `to`.
    virtual void ConnectParameter(Handle from, Handle to) = 0;
    virtual void DisconnectParameter(Handle parameter) = 0;
    virtual void DestroyParameter(Handle parameter) = 0;

    virtual ShaderParameterClass GetParameterClass(Handle parameter) = 0;
    virtual ShaderParameterResource GetParameterResource(Handle parameter) = 0;
    // The annotation's values; false when the parameter has no such annotation
    // of that kind.
    virtual bool GetAnnotationFloats(Handle parameter, const std::string& name, std::vector<float>& values) = 0;
    virtual bool GetAnnotationString(Handle parameter, const std::string& name, std::string& value) = 0;

    // ---- Effects

    // Compiles an effect file's text; 0 (with an error) when it cannot be read.
    virtual Handle CreateEffect(const std::string& text) = 0;
    virtual void DestroyEffect(Handle effect) = 0;
    // Every parameter of the effect in the runtime's order.
    virtual std::vector<Handle> GetEffectParameters(Handle effect) = 0;
    // 0 when the effect has no parameter of that name.
    virtual Handle GetNamedEffectParameter(Handle effect, const std::string& name) = 0;
    // The techniques in the order of the file.
    virtual std::vector<Handle> GetTechniques(Handle effect) = 0;
    virtual std::string GetTechniqueName(Handle technique) = 0;
    // True when every pass of the technique can draw here.
    virtual bool ValidateTechnique(Handle technique) = 0;
    // 0 when there is none.
    virtual Handle GetFirstPass(Handle technique) = 0;
    virtual Handle GetNextPass(Handle pass) = 0;
    // Makes the pass's programs current with the effect's values and
    // textures; resetting leaves no program current.
    virtual void SetPassState(Handle pass) = 0;
    virtual void ResetPassState(Handle pass) = 0;
    // The texture parameter a sampler's "Texture" assignment names, or 0.
    virtual Handle GetSamplerTexture(Handle sampler) = 0;

    // ---- Programs

    // Compiles one stage's program (entry point `entry`); 0 with an error
    // when the format, stage or text is refused or does not compile.
    virtual Handle CreateProgram(int32_t format, ShaderStage stage, const std::string& text,
                                 const std::string& entry) = 0;
    // False (with an error) when the program does not compile.
    virtual bool CompileProgram(Handle program) = 0;
    virtual void DestroyProgram(Handle program) = 0;
    // The program's parameters in the runtime's order.
    virtual std::vector<Handle> GetProgramParameters(Handle program) = 0;
    // The program as the runtime compiled it.
    virtual std::string GetProgramString(Handle program) = 0;
    virtual void LoadProgram(Handle program) = 0;
    virtual void UnloadProgram(Handle program) = 0;
    // Makes the program its stage's current one; the stages' current
    // programs draw together while their stages are enabled, and the values
    // and textures waiting for them are set now.
    virtual void BindProgram(Handle program) = 0;
    virtual void EnableStage(ShaderStage stage) = 0;
    virtual void DisableStage(ShaderStage stage) = 0;
    // The graphics texture a sampler parameter samples, once enabled.
    virtual void SetTextureParameter(Handle sampler, uint32_t texture) = 0;
    virtual void EnableTextureParameter(Handle sampler) = 0;
    virtual void DisableTextureParameter(Handle sampler) = 0;
};

} // namespace Ro3
