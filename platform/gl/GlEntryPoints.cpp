#include "platform/gl/GlEntryPoints.h"

#include "platform/gl/GlInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// Every entry of the table, in table order; the OpenGL name is "gl" + entry.
#define RO3_GL_ENTRY_POINTS(X)                                                                                      \
    X(CreateShader)                                                                                                 \
    X(ShaderSource)                                                                                                 \
    X(CompileShader)                                                                                                \
    X(GetShaderiv)                                                                                                  \
    X(GetShaderInfoLog)                                                                                             \
    X(DeleteShader)                                                                                                 \
    X(CreateProgram)                                                                                                \
    X(AttachShader)                                                                                                 \
    X(DetachShader)                                                                                                 \
    X(BindAttribLocation)                                                                                           \
    X(LinkProgram)                                                                                                  \
    X(ValidateProgram)                                                                                              \
    X(GetProgramiv)                                                                                                 \
    X(GetProgramInfoLog)                                                                                            \
    X(UseProgram)                                                                                                   \
    X(DeleteProgram)                                                                                                \
    X(GetActiveUniform)                                                                                             \
    X(GetUniformLocation)                                                                                           \
    X(Uniform1fv)                                                                                                   \
    X(Uniform3fv)                                                                                                   \
    X(Uniform4fv)                                                                                                   \
    X(Uniform1i)                                                                                                    \
    X(Uniform1iv)                                                                                                   \
    X(UniformMatrix4fv)                                                                                             \
    X(GetActiveAttrib)                                                                                              \
    X(GetAttribLocation)                                                                                            \
    X(VertexAttribPointer)                                                                                          \
    X(EnableVertexAttribArray)                                                                                      \
    X(DisableVertexAttribArray)                                                                                     \
    X(ActiveTexture)                                                                                                \
    X(GenBuffers)                                                                                                   \
    X(DeleteBuffers)                                                                                                \
    X(BindBuffer)                                                                                                   \
    X(BufferData)                                                                                                   \
    X(BufferSubData)                                                                                                \
    X(MapBuffer)                                                                                                    \
    X(UnmapBuffer)

namespace {

#define RO3_GL_NAME(entry) "gl" #entry,
const char* const kNames[] = {RO3_GL_ENTRY_POINTS(RO3_GL_NAME) nullptr};
#undef RO3_GL_NAME

} // namespace

bool GlEntryPoints::Load(bool present, const Resolver& resolver)
{
    Clear();
    if (!present)
        return false;
    const Resolver& resolve = resolver ? resolver : Resolver(GlInfo::GetProcAddress);
    bool complete = true;
#define RO3_GL_LOAD(entry)                                                                                         \
    {                                                                                                               \
        void* address = resolve("gl" #entry);                                                                       \
        if (address == nullptr)                                                                                     \
            complete = false;                                                                                       \
        entry = reinterpret_cast<decltype(entry)>(address);                                                         \
    }
    RO3_GL_ENTRY_POINTS(RO3_GL_LOAD)
#undef RO3_GL_LOAD
    if (!complete) {
        Clear();
        return false;
    }
    mPresent = true;
    return true;
}

bool GlEntryPoints::LoadForVersion(const char* version, const Resolver& resolver)
{
    return Load(VersionHasShaders(version), resolver);
}

bool GlEntryPoints::LoadFromCurrentContext()
{
    constexpr uint32_t kGlVersion = 0x1F02;
    const std::string version = GlInfo::GetString(kGlVersion);
    return LoadForVersion(version.c_str());
}

void GlEntryPoints::Clear()
{
#define RO3_GL_CLEAR(entry) entry = nullptr;
    RO3_GL_ENTRY_POINTS(RO3_GL_CLEAR)
#undef RO3_GL_CLEAR
    mPresent = false;
}

bool GlEntryPoints::VersionHasShaders(const char* version)
{
    int32_t major = 0;
    int32_t minor = 0;
    return GlInfo::ParseVersion(version, major, minor) && major >= 2;
}

const char* const* GlEntryPoints::GetNames()
{
    return kNames;
}

GlEntryPoints& GlEntryPoints::Shared()
{
    static GlEntryPoints table;
    return table;
}

#undef RO3_GL_ENTRY_POINTS

} // namespace Ro3
