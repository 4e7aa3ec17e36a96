#pragma once
// The OpenGL 2.0 entry points for shaders, vertex attributes and buffer
// objects, in one table that the shader runtime and the OpenGL renderer share.
// Drivers hand out an entry point for any name (Mesa returns a stub that does
// nothing), so a non-null pointer proves nothing: the table is filled only when
// the caller decides the functions exist (GL_VERSION 2.0 or above), and left
// empty otherwise. The types are spelled here so that this header does not
// clash with whichever OpenGL header its includer uses.
#include <cstddef>
#include <functional>

namespace Ro3 {

struct GlEntryPoints {
    using Enum = unsigned int;
    using Uint = unsigned int;
    using Int = int;
    using Sizei = int;
    using Char = char;
    using Float = float;
    using Boolean = unsigned char;
    using Sizeiptr = std::ptrdiff_t;
    using Intptr = std::ptrdiff_t;

    // Shader and program objects.
    Uint (*CreateShader)(Enum type) = nullptr;
    void (*ShaderSource)(Uint shader, Sizei count, const Char* const* texts, const Int* lengths) = nullptr;
    void (*CompileShader)(Uint shader) = nullptr;
    void (*GetShaderiv)(Uint shader, Enum name, Int* value) = nullptr;
    void (*GetShaderInfoLog)(Uint shader, Sizei capacity, Sizei* length, Char* log) = nullptr;
    void (*DeleteShader)(Uint shader) = nullptr;
    Uint (*CreateProgram)() = nullptr;
    void (*AttachShader)(Uint program, Uint shader) = nullptr;
    void (*DetachShader)(Uint program, Uint shader) = nullptr;
    void (*BindAttribLocation)(Uint program, Uint index, const Char* name) = nullptr;
    void (*LinkProgram)(Uint program) = nullptr;
    void (*ValidateProgram)(Uint program) = nullptr;
    void (*GetProgramiv)(Uint program, Enum name, Int* value) = nullptr;
    void (*GetProgramInfoLog)(Uint program, Sizei capacity, Sizei* length, Char* log) = nullptr;
    void (*UseProgram)(Uint program) = nullptr;
    void (*DeleteProgram)(Uint program) = nullptr;

    // Uniforms.
    void (*GetActiveUniform)(Uint program, Uint index, Sizei capacity, Sizei* length, Int* size, Enum* type,
                             Char* name) = nullptr;
    Int (*GetUniformLocation)(Uint program, const Char* name) = nullptr;
    void (*Uniform1fv)(Int location, Sizei count, const Float* values) = nullptr;
    void (*Uniform3fv)(Int location, Sizei count, const Float* values) = nullptr;
    void (*Uniform4fv)(Int location, Sizei count, const Float* values) = nullptr;
    void (*Uniform1i)(Int location, Int value) = nullptr;
    void (*Uniform1iv)(Int location, Sizei count, const Int* values) = nullptr;
    void (*UniformMatrix4fv)(Int location, Sizei count, Boolean transpose, const Float* values) = nullptr;

    // Generic vertex attributes.
    void (*GetActiveAttrib)(Uint program, Uint index, Sizei capacity, Sizei* length, Int* size, Enum* type,
                            Char* name) = nullptr;
    Int (*GetAttribLocation)(Uint program, const Char* name) = nullptr;
    void (*VertexAttribPointer)(Uint index, Int size, Enum type, Boolean normalized, Sizei stride,
                                const void* pointer) = nullptr;
    void (*EnableVertexAttribArray)(Uint index) = nullptr;
    void (*DisableVertexAttribArray)(Uint index) = nullptr;

    // Texture units.
    void (*ActiveTexture)(Enum unit) = nullptr;

    // Buffer objects.
    void (*GenBuffers)(Sizei count, Uint* buffers) = nullptr;
    void (*DeleteBuffers)(Sizei count, const Uint* buffers) = nullptr;
    void (*BindBuffer)(Enum target, Uint buffer) = nullptr;
    void (*BufferData)(Enum target, Sizeiptr size, const void* data, Enum usage) = nullptr;
    void (*BufferSubData)(Enum target, Intptr offset, Sizeiptr size, const void* data) = nullptr;
    void* (*MapBuffer)(Enum target, Enum access) = nullptr;
    Boolean (*UnmapBuffer)(Enum target) = nullptr;

    // Filled by the OpenGL renderer's extension loader from the records it
    // finds present (core names, or the extension's names on older drivers);
    // Load and Clear leave them alone.
    void (*ClientActiveTexture)(Enum unit) = nullptr;
    void (*CompressedTexImage2D)(Enum target, Int level, Enum format, Sizei width, Sizei height, Int border,
                                 Sizei size, const void* data) = nullptr;
    void (*GenQueries)(Sizei count, Uint* queries) = nullptr;
    void (*DeleteQueries)(Sizei count, const Uint* queries) = nullptr;
    void (*BeginQuery)(Enum target, Uint query) = nullptr;
    void (*EndQuery)(Enum target) = nullptr;
    void (*GetQueryObjectiv)(Uint query, Enum name, Int* value) = nullptr;
    void (*GetQueryObjectuiv)(Uint query, Enum name, Uint* value) = nullptr;
    Boolean (*IsRenderbuffer)(Uint buffer) = nullptr;
    void (*BindRenderbuffer)(Enum target, Uint buffer) = nullptr;
    void (*DeleteRenderbuffers)(Sizei count, const Uint* buffers) = nullptr;
    void (*GenRenderbuffers)(Sizei count, Uint* buffers) = nullptr;
    void (*RenderbufferStorage)(Enum target, Enum format, Sizei width, Sizei height) = nullptr;
    void (*GetRenderbufferParameteriv)(Enum target, Enum name, Int* value) = nullptr;
    Boolean (*IsFramebuffer)(Uint buffer) = nullptr;
    void (*BindFramebuffer)(Enum target, Uint buffer) = nullptr;
    void (*DeleteFramebuffers)(Sizei count, const Uint* buffers) = nullptr;
    void (*GenFramebuffers)(Sizei count, Uint* buffers) = nullptr;
    Enum (*CheckFramebufferStatus)(Enum target) = nullptr;
    void (*FramebufferTexture1D)(Enum target, Enum attachment, Enum texTarget, Uint texture, Int level) = nullptr;
    void (*FramebufferTexture2D)(Enum target, Enum attachment, Enum texTarget, Uint texture, Int level) = nullptr;
    void (*FramebufferTexture3D)(Enum target, Enum attachment, Enum texTarget, Uint texture, Int level,
                                 Int layer) = nullptr;
    void (*FramebufferRenderbuffer)(Enum target, Enum attachment, Enum bufferTarget, Uint buffer) = nullptr;
    void (*GetFramebufferAttachmentParameteriv)(Enum target, Enum attachment, Enum name, Int* value) = nullptr;
    void (*GenerateMipmap)(Enum target) = nullptr;

    // Answers the address of an entry point by its core name ("glCreateShader").
    using Resolver = std::function<void*(const char* name)>;

    // With present, fills every entry through the resolver (SDL's
    // SDL_GL_GetProcAddress on the current context when none is given) and
    // answers whether every entry was found; an entry not found leaves the
    // whole table empty. Without present, empties the table and answers false.
    bool Load(bool present, const Resolver& resolver = Resolver());
    // Load with the decision read from a GL_VERSION text.
    bool LoadForVersion(const char* version, const Resolver& resolver = Resolver());
    // Load with the current context's GL_VERSION, through SDL; false (and
    // empty) without a context.
    bool LoadFromCurrentContext();
    // Empties every entry.
    void Clear();
    bool IsPresent() const { return mPresent; }

    // True when a GL_VERSION text ("major.minor[.release] [vendor text]") names
    // 2.0 or later; false for anything else, an OpenGL ES text included.
    static bool VersionHasShaders(const char* version);
    // The core names of the entries in table order, ending with null.
    static const char* const* GetNames();
    // The table of the process, filled by whoever makes the OpenGL context.
    static GlEntryPoints& Shared();

private:
    bool mPresent = false;
};

} // namespace Ro3
