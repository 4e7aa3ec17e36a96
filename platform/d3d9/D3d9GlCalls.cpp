#include "platform/d3d9/D3d9GlCalls.h"

#include "platform/gl/GlInfo.h"

#include <string>

namespace Ro3 {

namespace {

template <typename Function>
bool Fetch(Function& entry, const char* name)
{
    entry = reinterpret_cast<Function>(GlInfo::GetProcAddress(name));
    return entry != nullptr;
}

} // namespace

bool D3d9GlCalls::Load()
{
    D3d9GlCalls calls;
    const bool all = Fetch(calls.ClearColor, "glClearColor") && Fetch(calls.ClearDepth, "glClearDepth") &&
                     Fetch(calls.ClearStencil, "glClearStencil") && Fetch(calls.Clear, "glClear") &&
                     Fetch(calls.Enable, "glEnable") && Fetch(calls.Disable, "glDisable") &&
                     Fetch(calls.DepthFunc, "glDepthFunc") && Fetch(calls.DepthMask, "glDepthMask") &&
                     Fetch(calls.BlendFunc, "glBlendFunc") && Fetch(calls.AlphaFunc, "glAlphaFunc") &&
                     Fetch(calls.CullFace, "glCullFace") && Fetch(calls.PolygonOffset, "glPolygonOffset") &&
                     Fetch(calls.StencilFunc, "glStencilFunc") && Fetch(calls.StencilOp, "glStencilOp") &&
                     Fetch(calls.StencilMask, "glStencilMask") && Fetch(calls.FrontFace, "glFrontFace") &&
                     Fetch(calls.PolygonMode, "glPolygonMode") && Fetch(calls.ShadeModel, "glShadeModel") &&
                     Fetch(calls.Fogi, "glFogi") && Fetch(calls.Fogf, "glFogf") && Fetch(calls.Fogfv, "glFogfv") &&
                     Fetch(calls.LightModelfv, "glLightModelfv") &&
                     Fetch(calls.LightModeli, "glLightModeli") && Fetch(calls.Lightfv, "glLightfv") &&
                     Fetch(calls.Lightf, "glLightf") && Fetch(calls.Materialfv, "glMaterialfv") &&
                     Fetch(calls.Materialf, "glMaterialf") && Fetch(calls.ColorMaterial, "glColorMaterial") &&
                     Fetch(calls.ColorMask, "glColorMask") && Fetch(calls.MatrixMode, "glMatrixMode") &&
                     Fetch(calls.LoadMatrixf, "glLoadMatrixf") && Fetch(calls.MultMatrixf, "glMultMatrixf") &&
                     Fetch(calls.Viewport, "glViewport") && Fetch(calls.DepthRange, "glDepthRange") &&
                     Fetch(calls.Scissor, "glScissor") && Fetch(calls.EnableClientState, "glEnableClientState") &&
                     Fetch(calls.DisableClientState, "glDisableClientState") &&
                     Fetch(calls.VertexPointer, "glVertexPointer") && Fetch(calls.NormalPointer, "glNormalPointer") &&
                     Fetch(calls.ColorPointer, "glColorPointer") &&
                     Fetch(calls.TexCoordPointer, "glTexCoordPointer") && Fetch(calls.Color4f, "glColor4f") &&
                     Fetch(calls.DrawArrays, "glDrawArrays") && Fetch(calls.DrawElements, "glDrawElements") &&
                     Fetch(calls.GetTexImage, "glGetTexImage") && Fetch(calls.ReadPixels, "glReadPixels") && Fetch(calls.PixelStorei, "glPixelStorei") &&
                     Fetch(calls.GenTextures, "glGenTextures") && Fetch(calls.DeleteTextures, "glDeleteTextures") &&
                     Fetch(calls.BindTexture, "glBindTexture") && Fetch(calls.TexImage2D, "glTexImage2D") &&
                     Fetch(calls.TexParameteri, "glTexParameteri") && Fetch(calls.TexEnvi, "glTexEnvi") &&
                     Fetch(calls.TexEnvfv, "glTexEnvfv") &&
                     Fetch(calls.TexParameterfv, "glTexParameterfv") &&
                     Fetch(calls.TexGeni, "glTexGeni") && Fetch(calls.TexGenfv, "glTexGenfv") &&
                     Fetch(calls.ActiveTexture, "glActiveTexture") &&
                     Fetch(calls.ClientActiveTexture, "glClientActiveTexture") && Fetch(calls.Finish, "glFinish") &&
                     Fetch(calls.GetError, "glGetError");
    if (!all)
        return false;
    const bool queries = Fetch(calls.GenQueries, "glGenQueries") && Fetch(calls.DeleteQueries, "glDeleteQueries") &&
                         Fetch(calls.BeginQuery, "glBeginQuery") && Fetch(calls.EndQuery, "glEndQuery") &&
                         Fetch(calls.GetQueryObjectuiv, "glGetQueryObjectuiv");
    if (!queries) {
        calls.GenQueries = nullptr;
        calls.DeleteQueries = nullptr;
        calls.BeginQuery = nullptr;
        calls.EndQuery = nullptr;
        calls.GetQueryObjectuiv = nullptr;
    }
    // The core names, or else the extension's.
    const auto fetchEither = [](auto& entry, const char* core, const char* extension) {
        return Fetch(entry, core) || Fetch(entry, extension);
    };
    const bool framebuffers =
        fetchEither(calls.GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT") &&
        fetchEither(calls.DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT") &&
        fetchEither(calls.BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT") &&
        fetchEither(calls.FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT") &&
        fetchEither(calls.FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT") &&
        fetchEither(calls.CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT") &&
        fetchEither(calls.GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT") &&
        fetchEither(calls.DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT") &&
        fetchEither(calls.BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT") &&
        fetchEither(calls.RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    if (!framebuffers)
        calls.GenFramebuffers = nullptr;
    if (!framebuffers || !fetchEither(calls.DrawBuffers, "glDrawBuffers", "glDrawBuffersARB"))
        calls.DrawBuffers = nullptr;
    if (!Fetch(calls.SecondaryColorPointer, "glSecondaryColorPointer"))
        calls.SecondaryColorPointer = nullptr;
    if (!(Fetch(calls.VertexAttribPointer, "glVertexAttribPointer") &&
          Fetch(calls.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
          Fetch(calls.DisableVertexAttribArray, "glDisableVertexAttribArray"))) {
        calls.VertexAttribPointer = nullptr;
        calls.EnableVertexAttribArray = nullptr;
        calls.DisableVertexAttribArray = nullptr;
    }
    const bool buffers = fetchEither(calls.GenBuffers, "glGenBuffers", "glGenBuffersARB") &&
                         fetchEither(calls.DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB") &&
                         fetchEither(calls.BindBuffer, "glBindBuffer", "glBindBufferARB") &&
                         fetchEither(calls.BufferData, "glBufferData", "glBufferDataARB") &&
                         fetchEither(calls.BufferSubData, "glBufferSubData", "glBufferSubDataARB");
    if (!buffers) {
        calls.GenBuffers = nullptr;
        calls.DeleteBuffers = nullptr;
        calls.BindBuffer = nullptr;
        calls.BufferData = nullptr;
        calls.BufferSubData = nullptr;
    }
    int32_t major = 0;
    int32_t minor = 0;
    GlInfo::GetVersion(major, minor);
    const bool samplerObjects =
        (major > 3 || (major == 3 && minor >= 3) ||
         GlInfo::ListsExtension(GlInfo::GetExtensions(), "GL_ARB_sampler_objects")) &&
        Fetch(calls.GenSamplers, "glGenSamplers") && Fetch(calls.DeleteSamplers, "glDeleteSamplers") &&
        Fetch(calls.BindSampler, "glBindSampler") && Fetch(calls.SamplerParameteri, "glSamplerParameteri") &&
        Fetch(calls.SamplerParameterfv, "glSamplerParameterfv");
    if (!samplerObjects) {
        calls.GenSamplers = nullptr;
        calls.DeleteSamplers = nullptr;
        calls.BindSampler = nullptr;
        calls.SamplerParameteri = nullptr;
        calls.SamplerParameterfv = nullptr;
    }
    constexpr uint32_t GlMaxTextureImageUnits = 0x8872;
    calls.ProgramTextureUnits = calls.HasVertexAttributes() ? GlInfo::GetInteger(GlMaxTextureImageUnits) : 0;
    calls.MaxAnisotropy = ContextAnisotropy();
    *this = calls;
    return true;
}

int32_t D3d9GlCalls::ContextAnisotropy()
{
    constexpr uint32_t GlMaxTextureMaxAnisotropy = 0x84FF;
    const std::string extensions = GlInfo::GetExtensions();
    if (!GlInfo::ListsExtension(extensions, "GL_EXT_texture_filter_anisotropic") &&
        !GlInfo::ListsExtension(extensions, "GL_ARB_texture_filter_anisotropic"))
        return 1;
    const int32_t largest = GlInfo::GetInteger(GlMaxTextureMaxAnisotropy);
    return largest > 1 ? largest : 1;
}

} // namespace Ro3
