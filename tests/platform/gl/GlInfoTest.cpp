/*
 * Tests the queries about the current OpenGL context: its version, its extension list, and whether
 * multitexturing and texture compression can be used. The first two tests feed plain text and
 * numbers to the parsing functions and need no context. The other two check the answers without a
 * context and with a real offscreen one, where the version and list read from the driver are
 * passed on to the same functions.
 */
#include "platform/gl/GlInfo.h"

#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace GlInfoTestLocal {

using Ro3::GlInfo;

TEST(GlInfo, ExtensionsCountOnlyAsWholeNames)
{
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    };
    // Names are separated by spaces and must match between separators, not as a prefix or suffix.
    // In the sixth case the first hit sits inside a longer name, so the search has to go on to the
    // real entry after it. An empty name is never listed.
    const Case cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_x GL_B", "GL_ARB_multitexture", false},
        {"GL_X_GL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_X_GL_ARB_multitexture GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"", "GL_ARB_multitexture", false},
        {"GL_A", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlInfo::ListsExtension(c.list, c.name), c.listed) << c.list << " / " << c.name;
}

TEST(GlInfo, MultitexturingAndCompressionComeFromVersionOrExtension)
{
    struct Case {
        int32_t major;
        int32_t minor;
        const char* extensions;
        bool multitexture;
        bool compression;
    };
    // Version 1.3 brings both features by itself; below it each needs its own extension. The pair
    // has to be compared major first, since 2.0 has a smaller minor number than 1.3 and still
    // qualifies. Version 0.0 is what GetVersion reports without a context.
    const Case cases[] = {
        {1, 0, "", false, false},
        {1, 2, "GL_EXT_bgra", false, false},
        {1, 2, "GL_ARB_multitexture", true, false},
        {1, 2, "GL_ARB_texture_compression GL_EXT_bgra", false, true},
        {1, 1, "GL_ARB_multitexture GL_ARB_texture_compression", true, true},
        {1, 3, "", true, true},
        {2, 0, "", true, true},
        {4, 5, "", true, true},
        {0, 0, "GL_ARB_multitexture_no", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlInfo::HasMultitexture(c.major, c.minor, c.extensions), c.multitexture)
            << c.major << "." << c.minor << " " << c.extensions;
        EXPECT_EQ(GlInfo::HasTextureCompression(c.major, c.minor, c.extensions), c.compression)
            << c.major << "." << c.minor << " " << c.extensions;
    }
}

TEST(GlInfo, WithoutAContextNothingIsKnown)
{
    // Current contexts belong to the process, not to one test, so one made elsewhere in the same
    // run would invalidate the expectations.
    if (SDL_GL_GetCurrentContext() != nullptr)
        GTEST_SKIP() << "a context is current";
    // Starting at -1 shows that GetVersion writes zeros instead of leaving its arguments alone.
    int32_t major = -1;
    int32_t minor = -1;
    GlInfo::GetVersion(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(GlInfo::GetExtensions(), "");
}

TEST(GlInfo, AHeadlessContextNamesItsVersionAndExtensions)
{
    // SDL picks its video driver during StartVideo, so the variable has to be set before it.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
    Ro3::SdlWindow window;
    ASSERT_TRUE(window.Create("gl", 64, 48, false, true));
    ASSERT_TRUE(window.HasGlContext());
    int32_t major = 0;
    int32_t minor = 0;
    GlInfo::GetVersion(major, minor);
    EXPECT_GE(major, 1);
    const std::string extensions = GlInfo::GetExtensions();
    EXPECT_TRUE(GlInfo::ListsExtension(extensions, "GL_ARB_multitexture")) << extensions;
    EXPECT_FALSE(GlInfo::ListsExtension(extensions, "GL_RO3_no_such_extension"));
    EXPECT_TRUE(GlInfo::HasMultitexture(major, minor, extensions));
}

} // namespace GlInfoTestLocal
