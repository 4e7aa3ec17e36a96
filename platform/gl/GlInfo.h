#pragma once
// Questions to the current OpenGL context (made by SdlWindow), with the entry
// points fetched through SDL, so nothing links the GL library directly.
#include <cstdint>
#include <string>

namespace Ro3 {

class GlInfo {
public:
    // The context's text for the name (GL_VENDOR, GL_RENDERER, GL_VERSION,
    // GL_EXTENSIONS); empty without a context.
    static std::string GetString(uint32_t name);
    // The context's integer for the name; 0 without a context.
    static int32_t GetInteger(uint32_t name);
    // The context's extension names separated by blanks: GL_EXTENSIONS, or
    // the indexed list of a core context, which has no such string.
    static std::string GetExtensions();
    // True when the blank-separated list names the extension as a whole word.
    static bool ListsExtension(const std::string& extensions, const char* name);
    // Multitexturing and compressed textures are core from OpenGL 1.3 on and
    // extensions before. Drivers hand out entry points for any name, so only
    // the version and the extension list can tell.
    static bool HasMultitexture(int32_t major, int32_t minor, const std::string& extensions);
    static bool HasTextureCompression(int32_t major, int32_t minor, const std::string& extensions);
    // The major and minor version of the context (0.0 without one).
    static void GetVersion(int32_t& major, int32_t& minor);
    // Reads the "major.minor" an OpenGL version text starts with (digits, a
    // dot, digits; each number stops growing past 100000); false, leaving
    // both as they were, when the text does not start so.
    static bool ParseVersion(const char* text, int32_t& major, int32_t& minor);
    // The entry point of that name through SDL; null without a current context.
    static void* GetProcAddress(const char* name);
    // Tries a proxy 2D texture of the format (8-bit components) and size;
    // the GL error it raised (0 when none) and whether the proxy was accepted.
    static uint32_t TryProxyTexture(int32_t format, int32_t width, int32_t height, bool& accepted);
    // True when the renderer is a software rasteriser (llvmpipe, softpipe, swrast).
    static bool IsSoftware();
};

} // namespace Ro3
