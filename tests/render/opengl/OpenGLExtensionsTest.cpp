// The extension records: statuses from GL_VERSION and the extension string,
// addresses fetched only for records present, a missing address giving 1.
#include "platform/gl/GlEntryPoints.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLExtensions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace OpenGLExtensionsTestLocal {

using namespace Ro3;
using E = OpenGLExtensions;

namespace {

// Answers a distinct fake address for every name but the refused one, and
// remembers what it was asked.
struct FakeResolver {
    std::string refused;
    std::set<std::string> asked;
    // One byte whose address answers for every accepted name. It can tell a found entry from a
    // missing one, but not one entry from another, and it must not be called.
    static char storage[1];

    // The name is noted before the refusal is decided, so asked holds refused names too.
    void* operator()(const char* name)
    {
        asked.insert(name);
        return refused == name ? nullptr : static_cast<void*>(storage);
    }
};
// A static data member that is not inline needs this definition outside the class, because its
// address is taken.
char FakeResolver::storage[1];

} // namespace

TEST(OpenGLExtensions, StatusesFollowVersionAndExtensionString)
{
    const std::string all = "GL_ARB_multitexture GL_ARB_texture_env_add GL_ARB_vertex_program "
                            "GL_ARB_vertex_buffer_object GL_ARB_occlusion_query GL_ARB_texture_non_power_of_two "
                            "GL_EXT_framebuffer_object";
    struct Case {
        const char* name;
        const char* version;
        std::string extensions;
        const char* refused;
        int32_t record;
        int32_t status;
    };
    // Status 2 stands for a record that is present with its addresses found, 1 for anything less.
    // The version rows test both sides of a limit: "1.4" reaches 1.4 but not 1.5. A longer name
    // such as GL_ARB_multitexture_x must not count as GL_ARB_multitexture, so names are matched
    // whole. "OpenGL ES 3.2" reads as version 0.0, which denies even 1.1.
    const Case cases[] = {
        {"2.0 complete", "2.1 Mesa 22.3.6", all, "", E::OPENGL_2_0, 2},
        {"2.0 with 1.5 too", "2.1 Mesa", all, "", E::OPENGL_1_5, 2},
        {"1.4 driver lacks 1.5", "1.4", all, "", E::OPENGL_1_5, 1},
        {"1.4 driver lacks 2.0", "1.4", all, "", E::OPENGL_2_0, 1},
        {"1.4 driver has 1.3", "1.4", all, "", E::OPENGL_1_3, 2},
        {"2.0 exactly is 2.0", "2.0", all, "", E::OPENGL_2_0, 2},
        {"1.5 lacks 2.0", "1.5 Mesa", all, "", E::OPENGL_2_0, 1},
        {"1.4 exactly is 1.4", "1.4", all, "", E::OPENGL_1_4, 2},
        {"1.3 lacks 1.4", "1.3", all, "", E::OPENGL_1_4, 1},
        {"1.5 exactly is 1.5", "1.5", all, "", E::OPENGL_1_5, 2},
        {"1.1 always there", "1.4", "", "", E::OPENGL_1_1, 2},
        {"a 1.3 name missing", "1.4", all, "glClientActiveTexture", E::OPENGL_1_3, 1},
        {"a 2.0 name missing", "3.0", all, "glUseProgram", E::OPENGL_2_0, 1},
        {"env add listed", "1.4", all, "", E::ARB_TEXTURE_ENV_ADD, 2},
        {"env add not listed", "4.5", "GL_ARB_multitexture", "", E::ARB_TEXTURE_ENV_ADD, 1},
        {"npot not listed", "4.5", "GL_ARB_multitexture", "", E::ARB_TEXTURE_NON_POWER_OF_TWO, 1},
        {"prefix is no match", "4.5", "GL_ARB_multitexture_x", "", E::ARB_MULTITEXTURE, 1},
        {"fbo name missing", "4.5", all, "glGenerateMipmapEXT", E::EXT_FRAMEBUFFER_OBJECT, 1},
        {"fbo complete", "4.5", all, "", E::EXT_FRAMEBUFFER_OBJECT, 2},
        {"unreadable version", "OpenGL ES 3.2", all, "", E::OPENGL_1_1, 1},
    };
    // The statuses belong to OpenGLExtensions and not to an object, so every load has to replace
    // what the case before it left.
    for (const Case& c : cases) {
        FakeResolver resolver;
        resolver.refused = c.refused;
        E::LoadGLExtensions(c.version, c.extensions, [&resolver](const char* name) { return resolver(name); });
        EXPECT_EQ(E::GetStatus(c.record), c.status) << c.name;
    }
}

// Addresses are asked only for the records present: a 1.4 driver without the
// frame-buffer extension is never asked for its names, and its slots stay empty.
TEST(OpenGLExtensions, AbsentRecordsAreNeverAskedAndLeaveTheirSlotsEmpty)
{
    FakeResolver resolver;
    // The lambda refers to the resolver, so the names land in the object examined below and not in
    // a copy of it.
    E::LoadGLExtensions("1.4", "GL_ARB_multitexture", [&resolver](const char* name) { return resolver(name); });
    EXPECT_EQ(resolver.asked.count("glGenFramebuffersEXT"), 0u);
    EXPECT_EQ(resolver.asked.count("glGenQueries"), 0u);
    EXPECT_EQ(resolver.asked.count("glUseProgram"), 0u);
    EXPECT_EQ(resolver.asked.count("glActiveTexture"), 1u);
    const GlEntryPoints& table = GlEntryPoints::Shared();
    // The table is shared by the whole process, and an earlier load may have filled these slots.
    // Null here means that a load also clears what it does not find.
    EXPECT_EQ(table.GenFramebuffers, nullptr);
    EXPECT_EQ(table.GenQueries, nullptr);
    EXPECT_EQ(table.UseProgram, nullptr);
    EXPECT_NE(table.ActiveTexture, nullptr);
    EXPECT_NE(table.ClientActiveTexture, nullptr);
    // The resolver refused none of the 1.3 names, so the number found has to equal the number the
    // record lists.
    EXPECT_EQ(E::GetFoundCount(E::OPENGL_1_3), E::GetEntryPointCount(E::OPENGL_1_3));
}

TEST(OpenGLExtensions, WithoutAContextEveryPointerIsNullAndEveryStatusOne)
{
    // A default-made resolver has nothing to call, so the load has to manage without asking it for
    // addresses.
    E::LoadGLExtensions("", "", E::Resolver());
    for (int32_t record = 0; record < E::GL_RECORD_COUNT; ++record)
        EXPECT_EQ(E::GetStatus(record), 1) << record;
    const GlEntryPoints& table = GlEntryPoints::Shared();
    EXPECT_EQ(table.ActiveTexture, nullptr);
    EXPECT_EQ(table.BindBuffer, nullptr);
    EXPECT_EQ(table.ClientActiveTexture, nullptr);
    EXPECT_EQ(table.BindFramebuffer, nullptr);
    // The pixel format record is 2 even with both arguments false; the other two stay at 1.
    E::LoadWGLExtensions(false, false);
    EXPECT_EQ(E::GetWglStatus(E::WGL_ARB_MULTISAMPLE), 1);
    EXPECT_EQ(E::GetWglStatus(E::WGL_EXT_SWAP_CONTROL), 1);
    EXPECT_EQ(E::GetWglStatus(E::WGL_ARB_PIXEL_FORMAT), 2);
}

TEST(OpenGLExtensions, VersionTextsParse)
{
    struct Case {
        const char* text;
        int32_t major, minor;
    };
    // A text counts only with both numbers: "3." lacks the minor one and gives 0, 0, not 3, 0.
    // What follows the minor number is ignored.
    const Case cases[] = {{"2.1 Mesa 22.3.6", 2, 1}, {"4.5 (Compatibility Profile) Mesa", 4, 5}, {"1.4", 1, 4},
                          {"", 0, 0},                 {"OpenGL ES 3.2", 0, 0},                   {"3.", 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that the outputs are written for unreadable texts too, and not
        // merely left alone.
        int32_t major = -1;
        int32_t minor = -1;
        E::ParseVersion(c.text, major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// On the real context every record the renderer reads is present.
TEST(OpenGLExtensions, TheHeadlessContextHasEveryRecordTheRendererReads)
{
    // No load is called here: the statuses checked are those set while this context was made, in
    // place of the ones left by the fake resolvers above.
    Ro3Test::GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    for (int32_t record : {E::OPENGL_1_1, E::OPENGL_1_3, E::OPENGL_1_5, E::OPENGL_2_0,
                           E::ARB_MULTITEXTURE, E::ARB_VERTEX_BUFFER_OBJECT, E::ARB_OCCLUSION_QUERY,
                           E::EXT_FRAMEBUFFER_OBJECT})
        EXPECT_EQ(E::GetStatus(record), 2) << record;
    EXPECT_EQ(E::GetWglStatus(E::WGL_ARB_PIXEL_FORMAT), 2);
}

} // namespace OpenGLExtensionsTestLocal
