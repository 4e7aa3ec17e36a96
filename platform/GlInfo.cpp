/*
 * Asks the current OpenGL context about itself through functions that SDL looks up anew on each
 * call, so no address is carried from one context to another. Without a current context the lookup
 * gives null, and the queries answer with an empty string, zero or false.
 */
#include "platform/GlInfo.h"

#include <SDL.h>

#include <cstdio>

namespace Ro3 {

namespace {
constexpr uint32_t kGlVersion = 0x1F02;
constexpr uint32_t kGlRenderer = 0x1F01;
constexpr uint32_t kGlProxyTexture2d = 0x8064;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlTextureWidth = 0x1000;

using GetStringFunction = const unsigned char* (*)(uint32_t);
using GetIntegervFunction = void (*)(uint32_t, int*);
using GetErrorFunction = uint32_t (*)();
using TexImage2dFunction = void (*)(uint32_t, int, int, int, int, int, uint32_t, uint32_t, const void*);
using GetTexLevelParameterivFunction = void (*)(uint32_t, int, uint32_t, int*);

template <typename T>
T Entry(const char* name)
{
    // Addresses can depend on the context on some platforms, so none is asked for without one.
    if (SDL_GL_GetCurrentContext() == nullptr)
        return nullptr;
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}
} // namespace

std::string GlInfo::GetString(uint32_t name)
{
    auto getString = Entry<GetStringFunction>("glGetString");
    if (getString == nullptr)
        return "";
    const unsigned char* text = getString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

int32_t GlInfo::GetInteger(uint32_t name)
{
    auto getIntegerv = Entry<GetIntegervFunction>("glGetIntegerv");
    if (getIntegerv == nullptr)
        return 0;
    // Stays 0 if OpenGL rejects the name, since a failed query writes nothing. There is room for
    // one integer, so the name must be a query with a single result.
    int value = 0;
    getIntegerv(name, &value);
    return value;
}

bool GlInfo::HasEntryPoint(const char* name)
{
    return Entry<void*>(name) != nullptr;
}

void GlInfo::GetVersion(int32_t& major, int32_t& minor)
{
    major = 0;
    minor = 0;
    const std::string version = GetString(kGlVersion);
    int parsedMajor = 0;
    int parsedMinor = 0;
    // "4.6.0" followed by driver text gives 4 and 6. Text that does not begin with a number, such
    // as "OpenGL ES 3.2", leaves both at 0.
    if (std::sscanf(version.c_str(), "%d.%d", &parsedMajor, &parsedMinor) == 2) {
        major = parsedMajor;
        minor = parsedMinor;
    }
}

uint32_t GlInfo::TryProxyTexture(int32_t format, int32_t width, int32_t height, bool& accepted)
{
    accepted = false;
    auto texImage2d = Entry<TexImage2dFunction>("glTexImage2D");
    auto getError = Entry<GetErrorFunction>("glGetError");
    auto getLevel = Entry<GetTexLevelParameterivFunction>("glGetTexLevelParameteriv");
    if (texImage2d == nullptr || getError == nullptr || getLevel == nullptr)
        return 0;
    // Errors left by earlier calls are cleared first, so that the one read below belongs to this
    // attempt.
    while (getError() != 0) {
    }
    // A proxy target checks the size and format without allocating a texture. The same value
    // serves as internal format and pixel format, so it has to be valid as both.
    texImage2d(kGlProxyTexture2d, 0, format, width, height, 0, static_cast<uint32_t>(format), kGlUnsignedByte,
               nullptr);
    const uint32_t error = getError();
    int proxyWidth = 0;
    getLevel(kGlProxyTexture2d, 0, kGlTextureWidth, &proxyWidth);
    // A size that is too large sets the proxy's width to 0 without raising an error, so both are
    // tested. The returned error can thus be 0 on a refusal, and callers have to look at accepted.
    accepted = error == 0 && proxyWidth == width;
    return error;
}

bool GlInfo::IsSoftware()
{
    const std::string renderer = GetString(kGlRenderer);
    // These are the names of Mesa's software renderers. The empty string from a missing context
    // matches none of them and gives false.
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("swrast") != std::string::npos;
}

} // namespace Ro3
