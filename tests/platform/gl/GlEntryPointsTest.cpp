/*
 * Tests how the table of OpenGL function pointers is filled: a version text decides whether
 * shaders exist, and a resolver then turns each listed name into an address. Most cases use a fake
 * resolver that needs no driver and records what it was asked. The last test opens an offscreen
 * window and compiles a real shader through the loaded pointers. Loading is all or nothing, so a
 * refused version, an absent context or one unresolved name must leave the entries null.
 */
#include "platform/gl/GlEntryPoints.h"

#include "platform/gl/GlInfo.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace GlEntryPointsTestLocal {

using Ro3::GlEntryPoints;

// Hands out a distinct address per name and counts the questions.
struct FakeResolver {
    std::map<std::string, int> asked;
    std::string missing;
    // Only the addresses of these bytes matter; the tests compare them and never call through
    // them.
    char storage[128] = {};

    // The returned function captures this, so the FakeResolver must outlive it, and all copies
    // share one asked map.
    GlEntryPoints::Resolver Get()
    {
        return [this](const char* name) -> void* {
            // Taken before the name is counted, so the first name gets byte 0, the second byte 1
            // and so on. Addresses stay distinct for up to 128 names and repeat after that.
            const int index = static_cast<int>(asked.size());
            ++asked[name];
            if (name == missing)
                return nullptr;
            return &storage[index % 128];
        };
    }
};

int NameCount()
{
    // The name list ends with a null pointer, which is not counted.
    int count = 0;
    for (const char* const* name = GlEntryPoints::GetNames(); *name != nullptr; ++name)
        ++count;
    return count;
}

TEST(GlEntryPoints, VersionTextDecidesShaders)
{
    struct Case {
        const char* version;
        bool shaders;
    };
    // The whole number before the dot decides: 10.2 passes although its first digit is 1, and 1.99
    // fails whatever its minor part. A digit is needed on both sides of the dot, a leading word
    // such as OpenGL ES refuses the text, and a major number too large for 64 bits must still
    // count as at least 2.
    const Case cases[] = {
        {"2.0", true},
        {"2.1 Mesa 22.3.6", true},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"3.3.0 NVIDIA 535.0", true},
        {"10.2", true},
        {"1.5.0", false},
        {"1.4 Mesa", false},
        {"1.99", false},
        {"OpenGL ES 3.2 Mesa", false},
        {"2", false},
        {"2.", false},
        {".2", false},
        {"", false},
        {nullptr, false},
        {"99999999999999999999.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlEntryPoints::VersionHasShaders(c.version), c.shaders) << (c.version ? c.version : "(null)");
}

TEST(GlEntryPoints, PresentAsksEveryNameOnceAndFillsTheTable)
{
    FakeResolver resolver;
    GlEntryPoints table;
    EXPECT_TRUE(table.Load(true, resolver.Get()));
    EXPECT_TRUE(table.IsPresent());
    // Together with the count of 1 per name below, this shows that no listed name is skipped or
    // asked twice.
    EXPECT_EQ(static_cast<int>(resolver.asked.size()), NameCount());
    for (const auto& [name, count] : resolver.asked)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(resolver.asked.count("glCreateShader"), 1u);
    EXPECT_EQ(resolver.asked.count("glUniformMatrix4fv"), 1u);
    EXPECT_EQ(resolver.asked.count("glBindAttribLocation"), 1u);
    EXPECT_EQ(resolver.asked.count("glBufferData"), 1u);
    // Entries hold exactly what the resolver answered for their own name.
    EXPECT_EQ(reinterpret_cast<void*>(table.CreateShader), static_cast<void*>(&resolver.storage[0]));
    // The check against storage[0] above relies on glCreateShader being the first name asked, so
    // reordering the name list would break it.
    EXPECT_NE(reinterpret_cast<void*>(table.ShaderSource), reinterpret_cast<void*>(table.CreateShader));
    EXPECT_NE(table.UnmapBuffer, nullptr);
}

TEST(GlEntryPoints, AbsentAsksNothingAndEmptiesAFilledTable)
{
    FakeResolver resolver;
    GlEntryPoints table;
    // The table is filled first so that the null checks below prove clearing, not just a fresh
    // table.
    ASSERT_TRUE(table.Load(true, resolver.Get()));
    resolver.asked.clear();
    EXPECT_FALSE(table.LoadForVersion("1.4 Mesa 22.3.6", resolver.Get()));
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_FALSE(table.IsPresent());
    EXPECT_EQ(table.CreateShader, nullptr);
    EXPECT_EQ(table.UseProgram, nullptr);
    EXPECT_EQ(table.GenBuffers, nullptr);
}

TEST(GlEntryPoints, WithoutAContextNothingIsLoaded)
{
    ASSERT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    GlEntryPoints table;
    EXPECT_FALSE(table.LoadFromCurrentContext());
    // Passing true claims that shaders are present, yet without a current context the default
    // resolver must still yield nothing.
    EXPECT_FALSE(table.Load(true));
    EXPECT_EQ(table.CreateShader, nullptr);
}

TEST(GlEntryPoints, AMissingEntryLeavesTheWholeTableEmpty)
{
    FakeResolver resolver;
    resolver.missing = "glGetActiveUniform";
    GlEntryPoints table;
    EXPECT_FALSE(table.Load(true, resolver.Get()));
    EXPECT_FALSE(table.IsPresent());
    // This name did resolve, so a null here shows that one missing entry discards the others too.
    EXPECT_EQ(table.CreateShader, nullptr);
    EXPECT_EQ(table.GetActiveUniform, nullptr);
}

TEST(GlEntryPoints, AHeadlessContextCompilesThroughTheTable)
{
    // Must come before StartVideo, because SDL reads the driver choice when video is initialised.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
    Ro3::SdlWindow window;
    ASSERT_TRUE(window.Create("gl", 16, 16, false, true));
    const std::string version = Ro3::GlInfo::GetString(0x1F02);
    ASSERT_TRUE(GlEntryPoints::VersionHasShaders(version.c_str())) << version;

    GlEntryPoints table;
    ASSERT_TRUE(table.LoadFromCurrentContext());
    const GlEntryPoints::Uint shader = table.CreateShader(0x8B30); // fragment shader
    ASSERT_NE(shader, 0u);
    const char* source = "void main() { gl_FragColor = vec4(1.0); }";
    // A null length array tells OpenGL that the source string is null-terminated.
    table.ShaderSource(shader, 1, &source, nullptr);
    table.CompileShader(shader);
    GlEntryPoints::Int compiled = 0;
    table.GetShaderiv(shader, 0x8B81, &compiled); // compile status
    EXPECT_EQ(compiled, 1);
    table.DeleteShader(shader);

    // The same context read as an older version gets no entry points, although
    // the driver would hand out an address for every name.
    GlEntryPoints old;
    EXPECT_FALSE(old.LoadForVersion("1.5 Mesa"));
    EXPECT_EQ(old.CreateShader, nullptr);
}

} // namespace GlEntryPointsTestLocal
