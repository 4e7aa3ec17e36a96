#pragma once
// The fixed-function OpenGL calls the Direct3D 9 layer draws with, fetched
// through SDL from the current context, so the platform library links no GL
// library of its own. Load fills every entry or reports false.
#include <cstdint>

namespace Ro3 {

struct D3d9GlCalls {
    using Enum = unsigned int;
    using Uint = unsigned int;
    using Int = int;
    using Sizei = int;
    using Float = float;
    using Bitfield = unsigned int;

    void (*ClearColor)(Float r, Float g, Float b, Float a) = nullptr;
    void (*ClearDepth)(double depth) = nullptr;
    void (*ClearStencil)(Int value) = nullptr;
    void (*Clear)(Bitfield mask) = nullptr;
    void (*Enable)(Enum cap) = nullptr;
    void (*Disable)(Enum cap) = nullptr;
    void (*DepthFunc)(Enum func) = nullptr;
    void (*DepthMask)(unsigned char flag) = nullptr;
    void (*BlendFunc)(Enum source, Enum destination) = nullptr;
    void (*AlphaFunc)(Enum func, Float reference) = nullptr;
    void (*StencilFunc)(Enum func, Int reference, Uint mask) = nullptr;
    void (*StencilOp)(Enum fail, Enum depthFail, Enum pass) = nullptr;
    void (*StencilMask)(Uint mask) = nullptr;
    void (*PolygonOffset)(Float factor, Float units) = nullptr;
    void (*CullFace)(Enum face) = nullptr;
    void (*FrontFace)(Enum mode) = nullptr;
    void (*PolygonMode)(Enum face, Enum mode) = nullptr;
    void (*ShadeModel)(Enum mode) = nullptr;
    void (*Fogi)(Enum name, Int value) = nullptr;
    void (*Fogf)(Enum name, Float value) = nullptr;
    void (*Fogfv)(Enum name, const Float* values) = nullptr;
    void (*LightModelfv)(Enum name, const Float* values) = nullptr;
    void (*LightModeli)(Enum name, Int value) = nullptr;
    void (*Lightfv)(Enum light, Enum name, const Float* values) = nullptr;
    void (*Lightf)(Enum light, Enum name, Float value) = nullptr;
    void (*Materialfv)(Enum face, Enum name, const Float* values) = nullptr;
    void (*Materialf)(Enum face, Enum name, Float value) = nullptr;
    void (*ColorMaterial)(Enum face, Enum mode) = nullptr;
    void (*ColorMask)(unsigned char r, unsigned char g, unsigned char b, unsigned char a) = nullptr;
    void (*MatrixMode)(Enum mode) = nullptr;
    void (*LoadMatrixf)(const Float* values) = nullptr;
    void (*MultMatrixf)(const Float* values) = nullptr;
    void (*Viewport)(Int x, Int y, Sizei width, Sizei height) = nullptr;
    void (*DepthRange)(double nearValue, double farValue) = nullptr;
    void (*Scissor)(Int x, Int y, Sizei width, Sizei height) = nullptr;
    void (*EnableClientState)(Enum array) = nullptr;
    void (*DisableClientState)(Enum array) = nullptr;
    void (*VertexPointer)(Int size, Enum type, Sizei stride, const void* pointer) = nullptr;
    void (*NormalPointer)(Enum type, Sizei stride, const void* pointer) = nullptr;
    void (*ColorPointer)(Int size, Enum type, Sizei stride, const void* pointer) = nullptr;
    void (*TexCoordPointer)(Int size, Enum type, Sizei stride, const void* pointer) = nullptr;
    void (*Color4f)(Float r, Float g, Float b, Float a) = nullptr;
    void (*DrawArrays)(Enum mode, Int first, Sizei count) = nullptr;
    void (*DrawElements)(Enum mode, Sizei count, Enum type, const void* indices) = nullptr;
    void (*GetTexImage)(Enum target, Int level, Enum format, Enum type, void* pixels) = nullptr;
    void (*ReadPixels)(Int x, Int y, Sizei width, Sizei height, Enum format, Enum type, void* pixels) = nullptr;
    void (*PixelStorei)(Enum name, Int value) = nullptr;
    void (*GenTextures)(Sizei count, Uint* textures) = nullptr;
    void (*DeleteTextures)(Sizei count, const Uint* textures) = nullptr;
    void (*BindTexture)(Enum target, Uint texture) = nullptr;
    void (*TexImage2D)(Enum target, Int level, Int internalFormat, Sizei width, Sizei height, Int border,
                       Enum format, Enum type, const void* pixels) = nullptr;
    void (*TexParameteri)(Enum target, Enum name, Int value) = nullptr;
    void (*TexParameterfv)(Enum target, Enum name, const Float* values) = nullptr;
    void (*TexEnvi)(Enum target, Enum name, Int value) = nullptr;
    void (*TexEnvfv)(Enum target, Enum name, const Float* values) = nullptr;
    void (*TexGeni)(Enum coordinate, Enum name, Int value) = nullptr;
    void (*TexGenfv)(Enum coordinate, Enum name, const Float* values) = nullptr;
    void (*ActiveTexture)(Enum unit) = nullptr;
    void (*ClientActiveTexture)(Enum unit) = nullptr;
    void (*Finish)() = nullptr;
    Enum (*GetError)() = nullptr;

    // Occlusion queries (OpenGL 1.5); optional: null when the context has
    // no such entry points.
    void (*GenQueries)(Sizei count, Uint* queries) = nullptr;
    void (*DeleteQueries)(Sizei count, const Uint* queries) = nullptr;
    void (*BeginQuery)(Enum target, Uint query) = nullptr;
    void (*EndQuery)(Enum target) = nullptr;
    void (*GetQueryObjectuiv)(Uint query, Enum name, Uint* value) = nullptr;

    bool HasQueries() const { return GenQueries != nullptr; }

    // Frame buffer objects (OpenGL 3.0 or its extensions), for render
    // targets other than the window; optional as the queries.
    void (*GenFramebuffers)(Sizei count, Uint* framebuffers) = nullptr;
    void (*DeleteFramebuffers)(Sizei count, const Uint* framebuffers) = nullptr;
    void (*BindFramebuffer)(Enum target, Uint framebuffer) = nullptr;
    void (*FramebufferTexture2D)(Enum target, Enum attachment, Enum textureTarget, Uint texture, Int level) = nullptr;
    void (*FramebufferRenderbuffer)(Enum target, Enum attachment, Enum renderbufferTarget, Uint renderbuffer) = nullptr;
    Enum (*CheckFramebufferStatus)(Enum target) = nullptr;
    void (*GenRenderbuffers)(Sizei count, Uint* renderbuffers) = nullptr;
    void (*DeleteRenderbuffers)(Sizei count, const Uint* renderbuffers) = nullptr;
    void (*BindRenderbuffer)(Enum target, Uint renderbuffer) = nullptr;
    void (*RenderbufferStorage)(Enum target, Enum format, Sizei width, Sizei height) = nullptr;

    bool HasFramebuffers() const { return GenFramebuffers != nullptr; }
    // The colour attachments a frame buffer object's draws write (OpenGL
    // 2.0); optional, null where the context has none.
    void (*DrawBuffers)(Sizei count, const Enum* buffers) = nullptr;

    // Generic vertex attributes (OpenGL 2.0), which vertex programs read
    // what the fixed arrays do not carry through; optional as the queries.
    void (*VertexAttribPointer)(Uint index, Int size, Enum type, unsigned char normalized, Sizei stride,
                                const void* pointer) = nullptr;
    void (*EnableVertexAttribArray)(Uint index) = nullptr;
    void (*DisableVertexAttribArray)(Uint index) = nullptr;

    bool HasVertexAttributes() const { return VertexAttribPointer != nullptr; }

    // The secondary colour array (OpenGL 1.4), added to the unlit colour;
    // optional, null where the context has none.
    void (*SecondaryColorPointer)(Int size, Enum type, Sizei stride, const void* pointer) = nullptr;

    // Sampler objects (OpenGL 3.3 or GL_ARB_sampler_objects): sampling
    // state bound to a unit apart from its texture, as Direct3D keeps it
    // per sampler; optional, null where the context has none.
    void (*GenSamplers)(Sizei count, Uint* samplers) = nullptr;
    void (*DeleteSamplers)(Sizei count, const Uint* samplers) = nullptr;
    void (*BindSampler)(Uint unit, Uint sampler) = nullptr;
    void (*SamplerParameteri)(Uint sampler, Enum name, Int value) = nullptr;
    void (*SamplerParameterfv)(Uint sampler, Enum name, const Float* values) = nullptr;

    bool HasSamplers() const { return GenSamplers != nullptr; }

    // Buffer objects (OpenGL 1.5 or GL_ARB_vertex_buffer_object), which the
    // vertex and index buffers are drawn from so that a draw does not copy
    // them out of main memory; optional, null where the context has none.
    using Sizeiptr = std::intptr_t;
    using Intptr = std::intptr_t;
    void (*GenBuffers)(Sizei count, Uint* buffers) = nullptr;
    void (*DeleteBuffers)(Sizei count, const Uint* buffers) = nullptr;
    void (*BindBuffer)(Enum target, Uint buffer) = nullptr;
    void (*BufferData)(Enum target, Sizeiptr size, const void* data, Enum usage) = nullptr;
    void (*BufferSubData)(Enum target, Intptr offset, Sizeiptr size, const void* data) = nullptr;

    bool HasBuffers() const { return GenBuffers != nullptr; }
    // The texture units a program samples from; 0 without programs.
    int32_t ProgramTextureUnits = 0;

    // The context's largest anisotropy for minifying; 1 where it filters
    // no textures anisotropically.
    int32_t MaxAnisotropy = 1;

    // What the context answers for its largest anisotropy, or 1.
    static int32_t ContextAnisotropy();

    // Fetches every entry from the current context; false (and the table
    // left empty) when one is missing or no context is current.
    bool Load();
    bool IsLoaded() const { return Clear != nullptr; }
};

} // namespace Ro3
