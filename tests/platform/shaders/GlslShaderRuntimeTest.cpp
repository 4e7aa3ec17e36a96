/*
 * Tests the GLSL shader runtime in two halves. The first needs no graphics: it parses XML effect
 * files and expands includes from texts held in FakeFiles, checking limits and the reasons given
 * for refusals. The second runs on an offscreen OpenGL context made by the GlslContext fixture and
 * follows programs from source through reflection, value setting and binding. Calls that fail
 * there return 0 and leave an error that TakeError fetches and clears, so tests also use it to
 * show that nothing went wrong.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "platform/gl/GlEntryPoints.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GlslShaderRuntimeTestLocal {

using Ro3::GlEntryPoints;
using Ro3::GlslShaderRuntime;
using Ro3::ShaderParameterClass;
using Ro3::ShaderRuntime;
using Ro3::ShaderStage;
using Ro3::ShaderValueType;

// Files by name; every read is counted.
struct FakeFiles {
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;

    // The returned function holds a pointer to this object, so the object must outlive the loader
    // and stay where it is. A read is counted before the lookup, so a missing file counts too. On
    // a miss the text is left untouched.
    ShaderRuntime::SourceLoader Loader()
    {
        return [this](const std::string& name, std::string& text) {
            ++reads[name];
            auto found = files.find(name);
            if (found == files.end())
                return false;
            text = found->second;
            return true;
        };
    }
};

// ---- Effect files

const char* const kGoodEffect = R"(<?xml version="1.0"?>
<effect name="demo">
  <!-- what the renderer fills -->
  <parameter uniform="worldViewProj" semantic="WORLDVIEWPROJECTION"/>
  <texture name="diffuse" resourcename="snow.png" dimensions="256 128" format="A8R8G8B8"/>
  <texture name="target" semantic="RENDERCOLORTARGET" dimensions="64,32"/>
  <sampler name="diffuseSampler" texture="diffuse"/>
  <sampler name="loose"/>
  <technique name="best"><pass name="p0" vertex="a.vert" fragment="a.frag"/><pass vertex="b.vert" fragment="b.frag"/></technique>
  <technique name="fallback"><pass vertex="c.vert" fragment="c.frag"/></technique>
</effect>)";

TEST(GlslShaderRuntime, AnEffectFileReadsItsDeclarationsInOrder)
{
    GlslShaderRuntime::EffectFile file;
    std::string reason;
    // The 4096 is the largest texture size accepted in either direction.
    ASSERT_TRUE(GlslShaderRuntime::ParseEffectFile(kGoodEffect, 4096, file, reason)) << reason;
    ASSERT_EQ(file.parameters.size(), 1u);
    EXPECT_EQ(file.parameters[0].uniform, "worldViewProj");
    EXPECT_EQ(file.parameters[0].semantic, "WORLDVIEWPROJECTION");
    ASSERT_EQ(file.textures.size(), 2u);
    EXPECT_EQ(file.textures[0].name, "diffuse");
    EXPECT_TRUE(file.textures[0].hasResourceName);
    EXPECT_EQ(file.textures[0].resourceName, "snow.png");
    EXPECT_EQ(file.textures[0].format, "A8R8G8B8");
    EXPECT_EQ(file.textures[0].width, 256);
    // Two sizes may be separated by a space, as here, or by a comma, as in the second texture's
    // "64,32".
    EXPECT_EQ(file.textures[0].height, 128);
    EXPECT_EQ(file.textures[1].semantic, "RENDERCOLORTARGET");
    // The flag tells a missing resourcename from an empty one.
    EXPECT_FALSE(file.textures[1].hasResourceName);
    EXPECT_EQ(file.textures[1].width, 64);
    EXPECT_EQ(file.textures[1].height, 32);
    ASSERT_EQ(file.samplers.size(), 2u);
    EXPECT_EQ(file.samplers[0].texture, "diffuse");
    // A sampler may leave its texture out; naming a texture that isn't declared is an error, as
    // the next test shows.
    EXPECT_EQ(file.samplers[1].texture, "");
    ASSERT_EQ(file.techniques.size(), 2u);
    EXPECT_EQ(file.techniques[0].name, "best");
    ASSERT_EQ(file.techniques[0].passes.size(), 2u);
    EXPECT_EQ(file.techniques[0].passes[0].name, "p0");
    EXPECT_EQ(file.techniques[0].passes[1].vertex, "b.vert");
    EXPECT_EQ(file.techniques[0].passes[1].fragment, "b.frag");
    EXPECT_EQ(file.techniques[1].passes[0].vertex, "c.vert");
}

TEST(GlslShaderRuntime, BadEffectFilesAreRefusedWithTheReason)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const std::string pass = R"(<technique name="t"><pass vertex="v" fragment="f"/></technique>)";
    // Unknown elements and attributes are refused rather than skipped, so a misspelt name can't go
    // unnoticed. Sizes must be exactly two numbers from 1 to 4096: 0, 4097, a negative number, one
    // too long for an integer, and one or three numbers all fail. Each expected text is a fragment
    // of the full reason. No shader file is read here, so the names v and f need not exist.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<effect><shader/></effect>", "unknown element <shader>"},
        {"<effect colour=\"1\"/>", "unknown attribute 'colour' of <effect>"},
        {"<effect><parameter uniform=\"a\" semantic=\"WORLD\" kind=\"x\"/></effect>", "unknown attribute 'kind'"},
        {"<effect><texture name=\"t\" size=\"4\"/></effect>", "unknown attribute 'size'"},
        {"<effect><sampler name=\"s\" filter=\"linear\"/></effect>", "unknown attribute 'filter'"},
        {"<effect><technique name=\"t\" lod=\"1\"><pass vertex=\"v\" fragment=\"f\"/></technique></effect>",
         "unknown attribute 'lod'"},
        {"<effect><technique name=\"t\"><pass vertex=\"v\" fragment=\"f\" blend=\"1\"/></technique></effect>",
         "unknown attribute 'blend'"},
        {"<effect><technique name=\"t\"><state/></technique></effect>", "unknown element <state>"},
        {"<effect><technique name=\"t\"><pass vertex=\"v\" fragment=\"f\"><x/></pass></technique></effect>",
         "unknown element <x>"},
        {"<effect><technique name=\"t\"><pass vertex=\"v\"/></technique></effect>", "without fragment"},
        {"<effect><technique name=\"t\"/></effect>", "has no pass"},
        {"<effect><technique><pass vertex=\"v\" fragment=\"f\"/></technique></effect>", "without name"},
        {"<effect>" + pass + pass + "</effect>", "technique 't' is declared twice"},
        {"<effect><texture name=\"t\"/><texture name=\"t\"/></effect>", "texture 't' is declared twice"},
        {"<effect><sampler name=\"s\" texture=\"none\"/></effect>", "unknown texture 'none'"},
        {"<effect><parameter semantic=\"WORLD\"/></effect>", "without uniform"},
        {"<effect><texture name=\"t\" dimensions=\"0 4\"/></effect>", "not two sizes from 1 to 4096"},
        {"<effect><texture name=\"t\" dimensions=\"4\"/></effect>", "dimensions '4'"},
        {"<effect><texture name=\"t\" dimensions=\"4 4 4\"/></effect>", "dimensions '4 4 4'"},
        {"<effect><texture name=\"t\" dimensions=\"4097 4\"/></effect>", "dimensions '4097 4'"},
        {"<effect><texture name=\"t\" dimensions=\"99999999999999999999 4\"/></effect>", "not two sizes"},
        {"<effect><texture name=\"t\" dimensions=\"-4 4\"/></effect>", "not two sizes"},
        {"<effect><texture name=\"t\" dimensions=\"a b\"/></effect>", "not two sizes"},
        {"<effect><texture name=\"t\"><x/></texture></effect>", "<texture> holds elements"},
        {"<effect>loose words</effect>", "unexpected text"},
        {"<technique name=\"t\"/>", "root is not <effect>"},
        {"<effect><parameter", "not well-formed"},
        {"", "not well-formed"},
    };
    for (const auto& [text, expected] : cases) {
        GlslShaderRuntime::EffectFile file;
        std::string reason;
        EXPECT_FALSE(GlslShaderRuntime::ParseEffectFile(text, 4096, file, reason)) << text;
        EXPECT_NE(reason.find(expected), std::string::npos) << text << " gave: " << reason;
    }
}

TEST(GlslShaderRuntime, AnEffectFileAboveTheSizeLimitIsRefusedBeforeParsing)
{
    std::string text = "<effect>";
    // The text comes to 1048576 spaces plus 17 bytes of tags. It is well-formed, so its size is
    // the one thing that can refuse it.
    text.append(static_cast<size_t>(Ro3::kMaxShaderSourceBytes), ' ');
    text += "</effect>";
    GlslShaderRuntime::EffectFile file;
    std::string reason;
    EXPECT_FALSE(GlslShaderRuntime::ParseEffectFile(text, 4096, file, reason));
    EXPECT_NE(reason.find("larger than 1048576 bytes"), std::string::npos) << reason;
}

TEST(GlslShaderRuntime, TechniquesAndPassesAreCappedAndEveryDuplicateNameIsFound)
{
    const std::string pass = "<pass vertex=\"v\" fragment=\"f\"/>";
    // Builds effects with techniques t0, t1 and so on, and leaves the closing tag off so that a
    // caller can add another technique before it.
    auto techniques = [&](int count, int passes) {
        std::string text = "<effect>";
        for (int i = 0; i < count; ++i) {
            text += "<technique name=\"t" + std::to_string(i) + "\">";
            for (int p = 0; p < passes; ++p)
                text += pass;
            text += "</technique>";
        }
        return text;
    };
    GlslShaderRuntime::EffectFile file;
    std::string reason;
    // Both limits are inclusive and hold together: 256 techniques of 16 passes each are accepted,
    // and one more of either is refused.
    ASSERT_TRUE(GlslShaderRuntime::ParseEffectFile(techniques(256, 16) + "</effect>", 4096, file, reason)) << reason;
    EXPECT_EQ(file.techniques.size(), 256u);
    EXPECT_EQ(file.techniques.back().passes.size(), 16u);
    EXPECT_FALSE(GlslShaderRuntime::ParseEffectFile(techniques(257, 1) + "</effect>", 4096, file, reason));
    EXPECT_NE(reason.find("more than 256 techniques"), std::string::npos) << reason;
    EXPECT_FALSE(GlslShaderRuntime::ParseEffectFile(techniques(1, 17) + "</effect>", 4096, file, reason));
    EXPECT_NE(reason.find("technique 't0' has more than 16 passes"), std::string::npos) << reason;
    // A repeat far from its first declaration.
    const std::string repeated =
        techniques(200, 1) + "<technique name=\"t3\">" + pass + "</technique></effect>";
    EXPECT_FALSE(GlslShaderRuntime::ParseEffectFile(repeated, 4096, file, reason));
    EXPECT_NE(reason.find("technique 't3' is declared twice"), std::string::npos) << reason;
}

// ---- Includes

TEST(GlslShaderRuntime, IncludesAreExpandedWithLineNumbersKept)
{
    FakeFiles files;
    // This file ends with an include and has no final line break; the expansion has to add one so
    // that the next #line starts on a line of its own.
    files.files["common.glsl"] = "float half(float x) { return x * 0.5; }\n#include \"inner.glsl\"";
    files.files["inner.glsl"] = "const float one = 1.0;";
    // Spaces around the # and a comment after the name are allowed. The form in angle brackets is
    // not an include of ours and stays in the text.
    const std::string text = "#version 110\n  #  include \"common.glsl\" // shared\n#include <system>\nvoid main() {}";
    std::string expanded;
    std::string reason;
    ASSERT_TRUE(GlslShaderRuntime::ExpandIncludes(text, files.Loader(), expanded, reason)) << reason;
    // Before GLSL 3.30 a #line line gives the number of the line before the next.
    EXPECT_EQ(expanded, "#version 110\n"
                        "#line 0 1\n"
                        "float half(float x) { return x * 0.5; }\n"
                        "#line 0 2\n"
                        "const float one = 1.0;\n"
                        "#line 2 1\n"
                        "#line 2 0\n"
                        "#include <system>\n"
                        "void main() {}");
    EXPECT_EQ(files.reads["common.glsl"], 1);
    EXPECT_EQ(files.reads["inner.glsl"], 1);
    // From 3.30 on it gives the next line's own number.
    ASSERT_TRUE(GlslShaderRuntime::ExpandIncludes("#version 330\n#include \"inner.glsl\"\nvoid main() {}",
                                                  files.Loader(), expanded, reason));
    EXPECT_EQ(expanded, "#version 330\n#line 1 1\nconst float one = 1.0;\n#line 3 0\nvoid main() {}");
}

TEST(GlslShaderRuntime, BadIncludesAreRefusedWithTheReason)
{
    FakeFiles files;
    files.files["self.glsl"] = "#include \"self.glsl\"";
    files.files["a.glsl"] = "#include \"b.glsl\"";
    // The cycle is closed on the second line of b.glsl, so the chain has to be remembered across
    // files and not just for the first line.
    files.files["b.glsl"] = "\n#include \"a.glsl\"";
    files.files["big.glsl"] = std::string(static_cast<size_t>(Ro3::kMaxShaderSourceBytes) + 1, ' ');
    // A chain ten files deep.
    for (int i = 0; i < 10; ++i)
        files.files["deep" + std::to_string(i)] = "#include \"deep" + std::to_string(i + 1) + "\"";
    files.files["deep10"] = "";
    // Many includes of an empty file.
    files.files["empty"] = "";
    std::string many;
    // An empty file adds no text of its own, so neither the size nor the depth limit stops this
    // one: it is the count, 300 against 256.
    for (int i = 0; i < 300; ++i)
        many += "#include \"empty\"\n";
    files.files["many"] = many;

    struct Case {
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"#include \"self.glsl\"", "include cycle: 'self.glsl' -> 'self.glsl'"},
        {"#include \"a.glsl\"", "include cycle: 'a.glsl' -> 'b.glsl' -> 'a.glsl'"},
        {"#include \"missing.glsl\"", "could not read include 'missing.glsl'"},
        {"#include \"big.glsl\"", "include 'big.glsl' is larger than 1048576 bytes"},
        {"#include \"deep0\"", "includes nest deeper than 8 files at 'deep8'"},
        {"#include \"many\"", "more than 256 includes"},
    };
    for (const Case& c : cases) {
        std::string expanded;
        std::string reason;
        EXPECT_FALSE(GlslShaderRuntime::ExpandIncludes(c.text, files.Loader(), expanded, reason)) << c.text;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " gave: " << reason;
    }
    // A source file is the first file of its own chain.
    std::string expanded;
    std::string reason;
    // This overload also takes the source's own name. The include is recognised as a cycle by that
    // name, before the file is loaded, hence the read count of 0.
    EXPECT_FALSE(GlslShaderRuntime::ExpandIncludes("#include \"main.vert\"", "main.vert", files.Loader(), expanded,
                                                   reason));
    EXPECT_NE(reason.find("'main.vert' -> 'main.vert'"), std::string::npos) << reason;
    EXPECT_EQ(files.reads["main.vert"], 0);
}

TEST(GlslShaderRuntime, TheExpansionCapIsCheckedBeforeALineIsAppended)
{
    // Four includes of a file just under the size limit, one long line each,
    // pass the cap with the last one: the text must stop below the cap.
    FakeFiles files;
    // Each file has 1048568 bytes, so four have 4194272 and would fit below 4194304 with 32 bytes
    // to spare. The line markers and line breaks around the first three take more than that, so
    // the fourth long line no longer fits.
    files.files["part"] = std::string(static_cast<size_t>(Ro3::kMaxShaderSourceBytes) - 8, 'x');
    const std::string text = "#include \"part\"\n#include \"part\"\n#include \"part\"\n#include \"part\"\n";
    std::string expanded;
    std::string reason;
    EXPECT_FALSE(GlslShaderRuntime::ExpandIncludes(text, files.Loader(), expanded, reason));
    EXPECT_NE(reason.find("grows above 4194304 bytes"), std::string::npos) << reason;
    // The output is checked even though the call failed: a line must be measured before it is
    // added, not after the text has already grown past the cap.
    EXPECT_LE(static_cast<int64_t>(expanded.size()), GlslShaderRuntime::kMaxExpandedBytes);
    // A long line of the source itself is held back the same way.
    const std::string longLine = std::string(static_cast<size_t>(GlslShaderRuntime::kMaxExpandedBytes) - 4, 'y');
    EXPECT_FALSE(GlslShaderRuntime::ExpandIncludes("#version 110\n" + longLine, files.Loader(), expanded, reason));
    EXPECT_LE(static_cast<int64_t>(expanded.size()), GlslShaderRuntime::kMaxExpandedBytes);
}

// ---- On an offscreen OpenGL context

class GlslContext : public ::testing::Test {
protected:
    // The order matters: SDL reads the driver name when video starts, the window brings the OpenGL
    // context, the entry points are loaded from that context, and the runtime works with that
    // table. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
        window = std::make_unique<Ro3::SdlWindow>();
        ASSERT_TRUE(window->Create("glsl", 16, 16, false, true));
        ASSERT_TRUE(table.LoadFromCurrentContext());
        runtime = std::make_unique<GlslShaderRuntime>(&table);
        ASSERT_TRUE(runtime->IsAvailable());
        runtime->SetSourceLoader(files.Loader());
        // The values are read back straight from OpenGL, so the tests see what the driver holds
        // and not what the runtime remembers.
        getUniformfv = reinterpret_cast<void (*)(unsigned, int, float*)>(SDL_GL_GetProcAddress("glGetUniformfv"));
    }
    // The runtime goes first, while the window and its context still exist.
    void TearDown() override
    {
        runtime.reset();
        window.reset();
    }

    // Returns the pending error and the compiler listing as one text, or an empty text when there
    // is none. Fetching clears the error, so a second call tells about later calls only.
    std::string TakeError()
    {
        std::string error;
        std::string listing;
        if (!runtime->TakeError(error, listing))
            return "";
        return error + " / " + listing;
    }

    // Returns the first handle of that name, or 0, which the runtime never uses for a real
    // parameter.
    ShaderRuntime::Handle Find(const std::vector<ShaderRuntime::Handle>& parameters, const std::string& name)
    {
        for (ShaderRuntime::Handle parameter : parameters)
            if (runtime->GetParameterName(parameter) == name)
                return parameter;
        return 0;
    }

    // Reads a uniform of the program that is bound now. The -99 filling stays when OpenGL writes
    // nothing, for example for a name it doesn't know, so a missing value can't pass as 0.
    std::vector<float> UniformOfCurrent(const char* name, int count)
    {
        std::vector<float> values(static_cast<size_t>(count), -99.0f);
        const unsigned program = runtime->GetCurrentGlProgram();
        getUniformfv(program, table.GetUniformLocation(program, name), values.data());
        return values;
    }

    GlEntryPoints table;
    // Declared before the runtime and so destroyed after it; the loader given to the runtime
    // points here.
    FakeFiles files;
    std::unique_ptr<Ro3::SdlWindow> window;
    std::unique_ptr<GlslShaderRuntime> runtime;
    void (*getUniformfv)(unsigned program, int location, float* values) = nullptr;
};

// Each uniform takes part in the position, because OpenGL does not report unused ones. The three
// bones are all indexed by constants, since a driver may report an array just as long as its
// highest used element.
const char* const kReflectedVertex = R"(#version 110
uniform float gloss;
uniform vec3 direction;
uniform vec4 tint;
uniform mat4 WORLD;
uniform int count;
uniform vec2 offset;
uniform mat4 bones[3];
uniform vec4 colours[2];
attribute vec4 tangent;
attribute vec4 blendWeight;
void main()
{
    vec4 p = bones[0] * gl_Vertex + bones[1] * gl_Vertex + bones[2] * tangent + colours[0] + colours[1];
    p += tint * gloss + vec4(direction, float(count)) + vec4(offset, 0.0, 0.0) + blendWeight;
    gl_Position = WORLD * p;
}
)";

TEST_F(GlslContext, AProgramReflectsItsUniformsOntoTheTypeTable)
{
    const ShaderRuntime::Handle program =
        runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex, kReflectedVertex, "main");
    ASSERT_NE(program, 0u) << TakeError();
    EXPECT_TRUE(runtime->CompileProgram(program));
    const std::vector<ShaderRuntime::Handle> parameters = runtime->GetProgramParameters(program);
    struct Case {
        const char* name;
        ShaderValueType type;
        const char* typeName;
        ShaderParameterClass parameterClass;
    };
    // A vec2 has no entry of its own in the type table and becomes Other, yet keeps its GLSL type
    // name. Arrays report the type Array with the element type and count in the name, and OpenGL's
    // "[0]" after an array's name must not show up in ours.
    const Case cases[] = {
        {"gloss", ShaderValueType::Float, "float", ShaderParameterClass::Value},
        {"direction", ShaderValueType::Float3, "vec3", ShaderParameterClass::Value},
        {"tint", ShaderValueType::Float4, "vec4", ShaderParameterClass::Value},
        {"WORLD", ShaderValueType::Float4x4, "mat4", ShaderParameterClass::Value},
        {"count", ShaderValueType::Int, "int", ShaderParameterClass::Value},
        {"offset", ShaderValueType::Other, "vec2", ShaderParameterClass::Value},
        {"bones", ShaderValueType::Array, "mat4[3]", ShaderParameterClass::Array},
        {"colours", ShaderValueType::Array, "vec4[2]", ShaderParameterClass::Array},
    };
    EXPECT_EQ(parameters.size(), std::size(cases));
    for (const Case& c : cases) {
        const ShaderRuntime::Handle parameter = Find(parameters, c.name);
        ASSERT_NE(parameter, 0u) << c.name;
        EXPECT_EQ(runtime->GetParameterType(parameter), c.type) << c.name;
        EXPECT_EQ(runtime->GetParameterTypeName(parameter), c.typeName) << c.name;
        EXPECT_EQ(runtime->GetParameterClass(parameter), c.parameterClass) << c.name;
        // A program's uniform answers its own name as its semantic.
        EXPECT_EQ(runtime->GetParameterSemantic(parameter), c.name);
    }
    const ShaderRuntime::Handle bones = Find(parameters, "bones");
    // An element has its own handle and the type of a single matrix. The last valid index is 2;
    // index 3 gives 0 and leaves an error.
    const ShaderRuntime::Handle last = runtime->GetArrayElement(bones, 2);
    ASSERT_NE(last, 0u);
    EXPECT_EQ(runtime->GetParameterName(last), "bones[2]");
    EXPECT_EQ(runtime->GetParameterType(last), ShaderValueType::Float4x4);
    EXPECT_EQ(runtime->GetArrayElement(bones, 3), 0u);
    EXPECT_NE(TakeError().find("outside the array 'bones'"), std::string::npos);
    // Shrinking the array in use to 2 of its 3 elements is allowed, growing it past the declared
    // length is not.
    runtime->SetArraySize(bones, 2);
    EXPECT_EQ(TakeError(), "");
    runtime->SetArraySize(bones, 4);
    EXPECT_NE(TakeError().find("array size 4 is above the 3 elements"), std::string::npos);

    // Generic attributes take their fixed slots before linking.
    runtime->EnableStage(ShaderStage::Vertex);
    runtime->BindProgram(program);
    EXPECT_EQ(TakeError(), "");
    ASSERT_NE(runtime->GetCurrentGlProgram(), 0u);
    // tangent is declared first but gets slot 14, and blendWeight gets 1, so the slots come from
    // the names and not from the order or the linker's choice. They have to be set before linking
    // to take effect.
    EXPECT_EQ(table.GetAttribLocation(runtime->GetCurrentGlProgram(), "tangent"), 14);
    EXPECT_EQ(table.GetAttribLocation(runtime->GetCurrentGlProgram(), "blendWeight"), 1);
    runtime->DisableStage(ShaderStage::Vertex);
    // With its single stage switched off, no program is current any more.
    EXPECT_EQ(runtime->GetCurrentGlProgram(), 0u);
}

TEST_F(GlslContext, UniformsThatOnlyFeedVaryingsAreReflected)
{
    // No fragment program reads these varyings, so a vertex program linked alone could drop them
    // together with the uniforms that feed them. The three uniforms must be reported all the same.
    // The declarations vary on purpose: one name, two names after a comment on the same line, and
    // a matrix.
    const char* text = "uniform vec4 shade;\nuniform float level;\nuniform mat3 turn;\n"
                       "varying vec4 colourOut; /* two at once: */ varying float first, second;\n"
                       "varying mat3 rotation; // a matrix too\n"
                       "void main() { colourOut = shade; first = level; second = 1.0; rotation = turn;"
                       " gl_Position = gl_Vertex; }";
    const ShaderRuntime::Handle program =
        runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex, text, "main");
    ASSERT_NE(program, 0u) << TakeError();
    const std::vector<ShaderRuntime::Handle> parameters = runtime->GetProgramParameters(program);
    EXPECT_NE(Find(parameters, "shade"), 0u);
    EXPECT_NE(Find(parameters, "level"), 0u);
    EXPECT_NE(Find(parameters, "turn"), 0u);
    // Exactly three, so anything added to keep the varyings alive must not appear as a parameter.
    EXPECT_EQ(parameters.size(), 3u);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlslContext, RefusedProgramsLeaveTheReasonAndTheCompilerListing)
{
    struct Case {
        int32_t format;
        ShaderStage stage;
        std::string text;
        const char* error;
        const char* listing;
    };
    // Just the first case gets as far as the compiler, so it alone expects words in the listing;
    // an empty expected listing matches any text. The last source is one byte above the limit of
    // 1048576.
    const std::vector<Case> cases = {
        {ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment, "void main() { gl_FragColor = vec4(nothing); }",
         "The fragment program did not compile.", "nothing"},
        {ShaderRuntime::FORMAT_OBJECT, ShaderStage::Fragment, "void main() {}", "compiled programs are not supported",
         ""},
        {7, ShaderStage::Fragment, "void main() {}", "unknown program format 7", ""},
        {ShaderRuntime::FORMAT_SOURCE, ShaderStage::Unknown, "void main() {}", "the profile is not supported", ""},
        {ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex, "#include \"loop\"\nvoid main() {}", "include cycle", ""},
        {ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex,
         std::string(static_cast<size_t>(Ro3::kMaxShaderSourceBytes) + 1, ' '), "is larger than 1048576 bytes", ""},
    };
    files.files["loop"] = "#include \"loop\"";
    for (const Case& c : cases) {
        EXPECT_EQ(runtime->CreateProgram(c.format, c.stage, c.text, "main"), 0u) << c.error;
        std::string error;
        std::string listing;
        ASSERT_TRUE(runtime->TakeError(error, listing)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(listing.find(c.listing), std::string::npos) << listing;
    }
    // The listing names the line of the fault inside an included file.
    files.files["broken.glsl"] = "float f() { return 1.0; }\nfloat g() { return missing; }";
    EXPECT_EQ(runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment,
                                     "#include \"broken.glsl\"\nvoid main() { gl_FragColor = vec4(g()); }", "main"),
              0u);
    std::string error;
    std::string listing;
    ASSERT_TRUE(runtime->TakeError(error, listing));
    EXPECT_NE(listing.find("1:2("), std::string::npos) << listing;
}

TEST_F(GlslContext, AVersionBelowTwoGivesNoShaders)
{
    // This table is filled for a version text and not from the context, so the runtime must turn
    // down programs and effects although the real context could run them.
    GlEntryPoints old;
    old.LoadForVersion("1.5 Mesa");
    GlslShaderRuntime oldRuntime(&old);
    EXPECT_FALSE(oldRuntime.IsAvailable());
    EXPECT_EQ(oldRuntime.CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex,
                                       "void main() { gl_Position = gl_Vertex; }", "main"),
              0u);
    std::string error;
    std::string listing;
    ASSERT_TRUE(oldRuntime.TakeError(error, listing));
    EXPECT_NE(error.find("shaders are not available"), std::string::npos);
    EXPECT_EQ(oldRuntime.CreateEffect("<effect/>"), 0u);
}

TEST_F(GlslContext, ValuesWaitUntilTheProgramIsBoundAndPairsAreLinkedOnce)
{
    const ShaderRuntime::Handle vertex = runtime->CreateProgram(
        ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex, "void main() { gl_Position = gl_Vertex; }", "main");
    const ShaderRuntime::Handle fragment =
        runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment,
                               "uniform vec4 colour;\nvoid main() { gl_FragColor = colour; }", "main");
    ASSERT_NE(vertex, 0u) << TakeError();
    ASSERT_NE(fragment, 0u) << TakeError();
    const ShaderRuntime::Handle colour = Find(runtime->GetProgramParameters(fragment), "colour");
    ASSERT_NE(colour, 0u);

    const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Set before anything is bound: the value has to wait in the runtime, and the bind below
    // passes it on to OpenGL.
    runtime->SetFloats(colour, first, 4);
    runtime->EnableStage(ShaderStage::Vertex);
    runtime->EnableStage(ShaderStage::Fragment);
    runtime->BindProgram(vertex);
    runtime->BindProgram(fragment);
    EXPECT_EQ(TakeError(), "");
    // OpenGL links a vertex and a fragment program into one, so after both binds there is a single
    // program number for the pair.
    const unsigned pair = runtime->GetCurrentGlProgram();
    ASSERT_NE(pair, 0u);
    EXPECT_EQ(UniformOfCurrent("colour", 4), std::vector<float>(first, first + 4));

    // A new value is not seen until the program is bound again.
    const float second[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The program is still bound here, yet OpenGL keeps the old colour until the next bind. Code
    // that changes values between draws has to bind again.
    runtime->SetFloats(colour, second, 4);
    EXPECT_EQ(UniformOfCurrent("colour", 4), std::vector<float>(first, first + 4));
    runtime->BindProgram(fragment);
    EXPECT_EQ(UniformOfCurrent("colour", 4), std::vector<float>(second, second + 4));
    EXPECT_EQ(runtime->GetCurrentGlProgram(), pair);

    // The next draw's binds find the same pair.
    runtime->DisableStage(ShaderStage::Vertex);
    runtime->DisableStage(ShaderStage::Fragment);
    runtime->EnableStage(ShaderStage::Vertex);
    runtime->EnableStage(ShaderStage::Fragment);
    runtime->BindProgram(vertex);
    runtime->BindProgram(fragment);
    // Switching the stages off and on must not link again: the same number shows that the finished
    // pair was kept and found.
    EXPECT_EQ(runtime->GetCurrentGlProgram(), pair);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlslContext, AConnectedParameterTakesItsSourcesValue)
{
    const ShaderRuntime::Handle fragment =
        runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment,
                               "uniform float level;\nvoid main() { gl_FragColor = vec4(level); }", "main");
    const ShaderRuntime::Handle other =
        runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment,
                               "uniform float shared;\nvoid main() { gl_FragColor = vec4(shared); }", "main");
    ASSERT_NE(fragment, 0u) << TakeError();
    ASSERT_NE(other, 0u) << TakeError();
    const ShaderRuntime::Handle level = Find(runtime->GetProgramParameters(fragment), "level");
    const ShaderRuntime::Handle shared = Find(runtime->GetProgramParameters(other), "shared");
    // 0.625 is 5/8 and exact in binary, so the comparison below needs no tolerance.
    const float value = 0.625f;
    runtime->SetFloats(shared, &value, 1);
    // The source comes first and the target second. The program that owns the source is never
    // bound; its value reaches level when the program with level is bound.
    runtime->ConnectParameter(shared, level);
    runtime->EnableStage(ShaderStage::Fragment);
    runtime->BindProgram(fragment);
    EXPECT_EQ(UniformOfCurrent("level", 1), std::vector<float>{0.625f});
    runtime->DisconnectParameter(level);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlslContext, AnEffectCompilesItsPassesAndListsItsParameters)
{
    // The effect text names these files in its passes, and the loader delivers them while the
    // effect is created.
    files.files["demo.vert"] = "uniform mat4 worldViewProj;\nvoid main() { gl_Position = worldViewProj * gl_Vertex;"
                               " gl_TexCoord[0] = gl_MultiTexCoord0; }";
    files.files["demo.frag"] = "uniform sampler2D diffuseSampler;\nuniform vec4 tint;\n"
                               "void main() { gl_FragColor = tint * texture2D(diffuseSampler, gl_TexCoord[0].xy); }";
    files.files["broken.frag"] = "void main() { gl_FragColor = nothing; }";
    const char* text = R"(<effect>
      <parameter uniform="worldViewProj" semantic="WORLDVIEWPROJECTION"/>
      <texture name="diffuse" resourcename="snow.png" dimensions="8 4"/>
      <sampler name="diffuseSampler" texture="diffuse"/>
      <technique name="broken"><pass vertex="demo.vert" fragment="broken.frag"/></technique>
      <technique name="missing"><pass vertex="demo.vert" fragment="nowhere.frag"/></technique>
      <technique name="main"><pass vertex="demo.vert" fragment="demo.frag"/></technique>
    </effect>)";
    const ShaderRuntime::Handle effect = runtime->CreateEffect(text);
    ASSERT_NE(effect, 0u) << TakeError();
    // Bad passes only make their techniques invalid.
    EXPECT_EQ(TakeError(), "");
    // The order is that of the file. The first technique fails in the compiler, the second for
    // want of a file, and the third is usable, so a caller can go through them and take the first
    // valid one.
    const std::vector<ShaderRuntime::Handle> techniques = runtime->GetTechniques(effect);
    ASSERT_EQ(techniques.size(), 3u);
    EXPECT_EQ(runtime->GetTechniqueName(techniques[0]), "broken");
    EXPECT_FALSE(runtime->ValidateTechnique(techniques[0]));
    EXPECT_FALSE(runtime->ValidateTechnique(techniques[1]));
    EXPECT_TRUE(runtime->ValidateTechnique(techniques[2]));
    const ShaderRuntime::Handle pass = runtime->GetFirstPass(techniques[2]);
    EXPECT_NE(pass, 0u);
    // The technique has one pass, and 0 ends the walk through the passes.
    EXPECT_EQ(runtime->GetNextPass(pass), 0u);

    const std::vector<ShaderRuntime::Handle> parameters = runtime->GetEffectParameters(effect);
    // Two come from the texture and sampler declarations, two from the uniforms of the compiled
    // programs. diffuseSampler is both declared and a uniform but is listed once.
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(runtime->GetParameterName(parameters[0]), "diffuse");
    EXPECT_EQ(runtime->GetParameterClass(parameters[0]), ShaderParameterClass::Object);
    EXPECT_EQ(runtime->GetParameterTypeName(parameters[0]), "texture");
    // The dimensions attribute of the texture comes back as an annotation with two floats.
    std::vector<float> dimensions;
    EXPECT_TRUE(runtime->GetAnnotationFloats(parameters[0], "dimensions", dimensions));
    EXPECT_EQ(dimensions, (std::vector<float>{8.0f, 4.0f}));
    std::string resource;
    EXPECT_TRUE(runtime->GetAnnotationString(parameters[0], "resourcename", resource));
    EXPECT_EQ(resource, "snow.png");
    // The effect file gives no format, so the annotation is reported as missing and not as an
    // empty text.
    EXPECT_FALSE(runtime->GetAnnotationString(parameters[0], "format", resource));

    EXPECT_EQ(runtime->GetParameterName(parameters[1]), "diffuseSampler");
    EXPECT_EQ(runtime->GetParameterClass(parameters[1]), ShaderParameterClass::Sampler);
    EXPECT_EQ(runtime->GetParameterType(parameters[1]), ShaderValueType::Sampler2D);
    // The sampler leads to the texture's own handle, so both ways to the texture meet in one
    // parameter.
    EXPECT_EQ(runtime->GetSamplerTexture(parameters[1]), parameters[0]);

    const ShaderRuntime::Handle matrix = runtime->GetNamedEffectParameter(effect, "worldViewProj");
    ASSERT_NE(matrix, 0u);
    // The effect file supplies the semantic and the compiled program the type. tint is not
    // declared in the file, so its semantic stays empty; a program's own parameter would answer
    // with its name instead.
    EXPECT_EQ(runtime->GetParameterSemantic(matrix), "WORLDVIEWPROJECTION");
    EXPECT_EQ(runtime->GetParameterType(matrix), ShaderValueType::Float4x4);
    const ShaderRuntime::Handle tint = runtime->GetNamedEffectParameter(effect, "tint");
    ASSERT_NE(tint, 0u);
    EXPECT_EQ(runtime->GetParameterSemantic(tint), "");
    EXPECT_EQ(runtime->GetNamedEffectParameter(effect, "absent"), 0u);
    runtime->DestroyEffect(effect);
    EXPECT_EQ(TakeError(), "");
}

} // namespace GlslShaderRuntimeTestLocal
