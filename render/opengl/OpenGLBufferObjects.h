#pragma once
// The steps the OpenGL index and vertex buffers share when they make their
// buffer objects, each failure logged in the buffer's own words.
#include <cstdint>

namespace Ro3 {

// The log lines of a buffer's set-up steps; each holds one %d for the error.
struct OpenGLBufferMessages {
    const char* bind;
    const char* data;
    const char* map;
    const char* unmap;
};

// True (the error logged with the format's %d) when OpenGL reports an error;
// false, logging nothing, when it reports none.
bool OpenGLBufferFailed(const char* format);

// Binds the buffer object to the target, gives it bytes of storage for the
// usage and fills them with zeros through a mapping of the access given; the
// target is left bound. False at the first step OpenGL refuses (logged).
bool FillZeroedBuffer(uint32_t target, uint32_t name, int64_t bytes, uint32_t usage, uint32_t mapAccess,
                      const OpenGLBufferMessages& messages);

} // namespace Ro3
