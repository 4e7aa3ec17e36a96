#pragma once
// The OpenGL and window-layer extension records the renderer reads, each with
// a status: 0 before the loader ran, 1 when the record is absent or one of its
// entry points could not be fetched, 2 when present with every entry point.
// Drivers hand out an address for any name, so presence comes from GL_VERSION
// (core records) and the extension string (extension records), never from
// the addresses; addresses are fetched only for present records, into the
// process's shared entry-point table (platform/gl/GlEntryPoints.h).
#include <cstdint>
#include <functional>
#include <string>

namespace Ro3 {

class OpenGLExtensions {
public:
    enum GlRecord : int32_t {
        OPENGL_1_1 = 0,
        OPENGL_1_2,
        OPENGL_1_3,
        OPENGL_1_4,
        OPENGL_1_5,
        OPENGL_2_0,
        ARB_MULTITEXTURE,
        ARB_TEXTURE_ENV_ADD,
        ARB_VERTEX_PROGRAM,
        ARB_VERTEX_BUFFER_OBJECT,
        ARB_OCCLUSION_QUERY,
        ARB_TEXTURE_NON_POWER_OF_TWO,
        EXT_FRAMEBUFFER_OBJECT,
        GL_RECORD_COUNT
    };
    enum WglRecord : int32_t { WGL_ARB_MULTISAMPLE = 0, WGL_ARB_PIXEL_FORMAT, WGL_EXT_SWAP_CONTROL, WGL_RECORD_COUNT };

    // Answers an entry point's address by name; null when unknown.
    using Resolver = std::function<void*(const char* name)>;

    // Runs every OpenGL record on the current context (its GL_VERSION and
    // extension string, addresses through SDL). Without a context every
    // pointer stays null and every status becomes 1.
    static void LoadGLExtensions();
    // The same from a GL_VERSION text, an extension string and a resolver.
    static void LoadGLExtensions(const std::string& version, const std::string& extensions,
                                 const Resolver& resolver);
    // The window layer's records: sample buffers and the swap interval as the
    // window layer reports them; the pixel format is chosen by attributes,
    // which the window layer always offers.
    static void LoadWGLExtensions(bool multisample, bool swapControl);

    static int32_t GetStatus(int32_t record);
    static int32_t GetFoundCount(int32_t record);
    static int32_t GetWglStatus(int32_t record);
    // The record's entry-point count (0 for records without entry points).
    static int32_t GetEntryPointCount(int32_t record);
    // Major and minor of a GL_VERSION text ("2.1 Mesa ..."); 0.0 when unreadable.
    static void ParseVersion(const std::string& version, int32_t& major, int32_t& minor);
    // Every status back to 0 (tests).
    static void Reset();
};

} // namespace Ro3
