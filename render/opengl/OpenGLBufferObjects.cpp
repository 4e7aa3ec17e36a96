/*
 * Creates zero-filled buffer storage and turns OpenGL errors into log lines, checking after each
 * step so that the message names the step that failed.
 */
#include "render/opengl/OpenGLBufferObjects.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace Ro3 {

bool OpenGLBufferFailed(const char* format)
{
    // Reading the error also clears it, so each check must directly follow the call it reports on.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    LogErrorTo(gLogRenderer2, format, static_cast<int>(error));
    return true;
}

bool FillZeroedBuffer(uint32_t target, uint32_t name, int64_t bytes, uint32_t usage, uint32_t mapAccess,
                      const OpenGLBufferMessages& messages)
{
    GlEntryPoints& gl = GlEntryPoints::Shared();
    gl.BindBuffer(target, name);
    if (OpenGLBufferFailed(messages.bind))
        return false;
    // A null source only reserves storage and leaves its contents undefined, hence the mapping and
    // memset that follow.
    gl.BufferData(target, bytes, nullptr, usage);
    if (OpenGLBufferFailed(messages.data))
        return false;
    void* mapped = gl.MapBuffer(target, mapAccess);
    if (OpenGLBufferFailed(messages.map))
        return false;
    if (mapped != nullptr)
        std::memset(mapped, 0, static_cast<size_t>(bytes));
    gl.UnmapBuffer(target);
    return !OpenGLBufferFailed(messages.unmap);
}

} // namespace Ro3
