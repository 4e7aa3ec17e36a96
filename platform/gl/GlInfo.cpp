/*
 * Answers questions about the current OpenGL context by looking up the needed GL function by name
 * at the time of the call and then calling it. GetProcAddress is the one gate: with no current
 * context it yields null, and the queries turn that into an empty text, a zero or a refusal.
 * Nothing is cached, so an answer belongs to the context current at that moment. ParseVersion,
 * ListsExtension and the two Has checks need no context, since they work only on the values passed
 * in.
 */
#include "platform/gl/GlInfo.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Ro3 {

namespace {
constexpr uint32_t kGlVersion = 0x1F02;
constexpr uint32_t kGlExtensions = 0x1F03;
constexpr uint32_t kGlNumExtensions = 0x821D;
constexpr uint32_t kGlRenderer = 0x1F01;
constexpr uint32_t kGlProxyTexture2d = 0x8064;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlTextureWidth = 0x1000;

using GetStringFunction = const unsigned char* (*)(uint32_t);
using GetStringiFunction = const unsigned char* (*)(uint32_t, uint32_t);
using GetIntegervFunction = void (*)(uint32_t, int*);
using GetErrorFunction = uint32_t (*)();
using TexImage2dFunction = void (*)(uint32_t, int, int, int, int, int, uint32_t, uint32_t, const void*);
using GetTexLevelParameterivFunction = void (*)(uint32_t, int, uint32_t, int*);

template <typename T>
T Entry(const char* name)
{
    return reinterpret_cast<T>(GlInfo::GetProcAddress(name));
}

// Reads the decimal number at text, moving past it; false when none is there.
bool ReadNumber(const char*& text, int32_t& number)
{
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    number = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        // Once the value has six digits, further digits are skipped but still consumed, so the
        // result stays at or below 999999 and cannot overflow: "1234567" reads as 123456.
        if (number < 100000)
            number = number * 10 + (*text - '0');
        ++text;
    }
    return true;
}
} // namespace

void* GlInfo::GetProcAddress(const char* name)
{
    if (SDL_GL_GetCurrentContext() == nullptr)
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// Both numbers are read into locals first, so a text such as "2.x" fails at the second one without
// having changed the caller's major. Whatever follows the minor number is ignored: "2.1.3 Mesa"
// gives 2 and 1.
bool GlInfo::ParseVersion(const char* text, int32_t& major, int32_t& minor)
{
    if (text == nullptr)
        return false;
    const char* at = text;
    int32_t readMajor = 0;
    int32_t readMinor = 0;
    if (!ReadNumber(at, readMajor) || *at != '.')
        return false;
    ++at;
    if (!ReadNumber(at, readMinor))
        return false;
    major = readMajor;
    minor = readMinor;
    return true;
}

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
    int value = 0;
    getIntegerv(name, &value);
    return value;
}

std::string GlInfo::GetExtensions()
{
    std::string extensions = GetString(kGlExtensions);
    if (!extensions.empty())
        return extensions;
    auto getStringi = Entry<GetStringiFunction>("glGetStringi");
    auto getError = Entry<GetErrorFunction>("glGetError");
    if (getStringi == nullptr || getError == nullptr)
        return extensions;
    // A context older than 3.0 raised an error for the string above and has no count.
    while (getError() != 0) {
    }
    const int32_t count = GetInteger(kGlNumExtensions);
    if (getError() != 0)
        return extensions;
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* name = getStringi(kGlExtensions, static_cast<uint32_t>(i));
        // An index without a name is skipped before the blank is added, so the list never holds
        // two separators in a row.
        if (name == nullptr)
            continue;
        if (!extensions.empty())
            extensions += ' ';
        extensions += reinterpret_cast<const char*>(name);
    }
    return extensions;
}

// A plain substring search would take a longer name for the wanted one. Looking for
// "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is rejected because '3'
// follows it, and the hit at 17 is accepted because it ends the text.
bool GlInfo::ListsExtension(const std::string& extensions, const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0)
        return false;
    for (size_t at = extensions.find(name); at != std::string::npos; at = extensions.find(name, at + 1)) {
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const bool endsWord = at + length == extensions.size() || extensions[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

namespace {
bool AtLeast(int32_t major, int32_t minor, int32_t wantedMajor, int32_t wantedMinor)
{
    // The minor number counts only when the majors are equal: 2.0 passes for 1.3, while 1.2 does
    // not.
    return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
}
} // namespace

bool GlInfo::HasMultitexture(int32_t major, int32_t minor, const std::string& extensions)
{
    return AtLeast(major, minor, 1, 3) || ListsExtension(extensions, "GL_ARB_multitexture");
}

bool GlInfo::HasTextureCompression(int32_t major, int32_t minor, const std::string& extensions)
{
    return AtLeast(major, minor, 1, 3) || ListsExtension(extensions, "GL_ARB_texture_compression");
}

void GlInfo::GetVersion(int32_t& major, int32_t& minor)
{
    major = 0;
    minor = 0;
    const std::string version = GetString(kGlVersion);
    int parsedMajor = 0;
    int parsedMinor = 0;
    // Both numbers must be read before either is handed out; a text that starts with words, such
    // as "OpenGL ES 3.2", leaves 0.0.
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
    while (getError() != 0) {
    }
    texImage2d(kGlProxyTexture2d, 0, format, width, height, 0, static_cast<uint32_t>(format), kGlUnsignedByte,
               nullptr);
    // The error is fetched before the width query, so it can only come from the proxy call.
    const uint32_t error = getError();
    int proxyWidth = 0;
    getLevel(kGlProxyTexture2d, 0, kGlTextureWidth, &proxyWidth);
    // A proxy that does not fit raises no error but reports a width of 0, hence both conditions.
    accepted = error == 0 && proxyWidth == width;
    return error;
}

bool GlInfo::IsSoftware()
{
    const std::string renderer = GetString(kGlRenderer);
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("swrast") != std::string::npos;
}

} // namespace Ro3
