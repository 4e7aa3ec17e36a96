#pragma once
// The shader runtime the rendering layer compiles effects and programs in and
// sets parameter values through. Handles are small numbers the runtime hands
// out; 0 is never a valid handle. Calls that fail leave an error behind that
// the caller takes with TakeError, as the rendering layer tests every call.
// FakeShaderRuntime serves platform-free tests; the GLSL runtime works on the
// current OpenGL context.
#include <cstdint>
#include <string>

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

class ShaderRuntime {
public:
    using Handle = uint32_t;

    virtual ~ShaderRuntime() = default;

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
};

} // namespace Ro3
