// The shader text fuzz target's seeds: a parameter file, effect files and
// sources with includes, each checked to read as it should here.
#include "platform/shaders/GlslShaderRuntime.h"
#include "render/shaders/CgParamSet.h"
#include "support/SeedFiles.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ShaderTextSeedTestLocal {

using namespace Ro3;

// The first byte selects what the rest is read as: 0 for a parameter file, 1 for an effect file, 2
// for a bundle with includes. Seed(2, "ab") gives three bytes: 2, 'a', 'b'.
std::vector<uint8_t> Seed(uint8_t mode, const std::string& text)
{
    std::vector<uint8_t> seed{mode};
    seed.insert(seed.end(), text.begin(), text.end());
    return seed;
}

// Binary mode keeps line endings as they are on disk, so the seed bytes do not depend on the
// platform's translation. A file that cannot be opened gives an empty string, not an error.
std::string ContentFile(const char* name)
{
    std::ifstream file(std::string(RO3_SOURCE_DIR) + "/content/shaders/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits a bundle as the fuzz target does: the source, then files after "--- <name>" lines.
bool ExpandBundle(const std::string& bundle, std::string& expanded, std::string& reason)
{
    std::map<std::string, std::string> files;
    std::string main;
    // Points at the text now being filled, at first the main source. Pointers into a std::map stay
    // valid when more entries are added, so earlier files are not disturbed.
    std::string* current = &main;
    std::istringstream lines(bundle);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "--- ") == 0) {
            current = &files[line.substr(4)];
            continue;
        }
        *current += line + "\n";
    }
    return GlslShaderRuntime::ExpandIncludes(
        main,
        [&files](const std::string& name, std::string& text) {
            // Only names from the bundle can be resolved. Returning false tells the expansion that
            // the include does not exist.
            auto found = files.find(name);
            if (found == files.end())
                return false;
            text = found->second;
            return true;
        },
        expanded, reason);
}

TEST(ShaderTextSeeds, ParameterFileSeedReadsItsEntries)
{
    // Mixes good entries with awkward ones: an int with a fraction, a float3 with two values, an
    // unknown type, a quoted name holding a semicolon, and a last entry with no semicolon. Only
    // the unknown type and the quoted name are expected to leave no entry, and the rest keep their
    // order.
    const std::string text = "float4 tint = 1, 0.9, 0.8, 1;\nfloat1 gloss = 8;\nint count = 3.7;\n"
                             "float3 direction = 0, 1;\nsampler2D diffuse = 0;\nbogus x = 1;\nfloat1 \"a;b\" = 2;"
                             "float4x4 m = 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1";
    Ptr<CgParamSet> set(new CgParamSet);
    set->ParseFrom(String(text.c_str()));
    std::vector<std::string> names;
    for (int32_t i = 0; i < set->GetEntryCount(); ++i)
        names.push_back(set->GetEntry(i)->name.GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"tint", "gloss", "count", "direction", "diffuse", "m"}));
    Ro3Test::CompareOrRewriteSeed("shader_text_fuzz", "params.txt", Seed(0, text));
}

TEST(ShaderTextSeeds, EffectFileSeedsRead)
{
    const std::string demo = ContentFile("demo.xml");
    // Covers the variations of the format: dimensions split by a space or a comma, a sampler
    // without a texture, a pass without a name, and a second technique.
    const std::string full = R"(<effect name="full">
  <parameter uniform="worldViewProj" semantic="WORLDVIEWPROJECTION"/>
  <parameter uniform="tint"/>
  <texture name="diffuse" resourcename="snow.png" dimensions="256 128" format="A8R8G8B8"/>
  <texture name="target" semantic="RENDERCOLORTARGET" dimensions="64,32"/>
  <texture name="depth" semantic="RENDERDEPTHSTENCILTARGET" dimensions="64 32"/>
  <sampler name="diffuseSampler" texture="diffuse"/>
  <sampler name="loose"/>
  <technique name="best"><pass name="p0" vertex="a.vert" fragment="a.frag"/><pass vertex="b.vert" fragment="b.frag"/></technique>
  <technique name="fallback"><pass vertex="c.vert" fragment="c.frag"/></technique>
</effect>)";
    for (const std::string* text : {&demo, &full}) {
        GlslShaderRuntime::EffectFile file;
        std::string reason;
        EXPECT_TRUE(GlslShaderRuntime::ParseEffectFile(*text, 4096, file, reason)) << reason;
    }
    Ro3Test::CompareOrRewriteSeed("shader_text_fuzz", "demo_effect.xml", Seed(1, demo));
    Ro3Test::CompareOrRewriteSeed("shader_text_fuzz", "full_effect.xml", Seed(1, full));
}

TEST(ShaderTextSeeds, IncludeSeedsExpandOrEndInACycle)
{
    // The main source includes a.glsl, which includes b.glsl, so finding "float b;" in the result
    // proves that expansion goes two levels deep.
    const std::string nested = "#version 110\n#include \"a.glsl\"\nvoid main() {}\n--- a.glsl\n#include \"b.glsl\"\n"
                               "float a;\n--- b.glsl\nfloat b;\n";
    // Here a.glsl includes b.glsl, which includes a.glsl again. Expansion must stop with a reason
    // instead of recursing without end.
    const std::string cycle = "#include \"a.glsl\"\n--- a.glsl\n#include \"b.glsl\"\n--- b.glsl\n#include \"a.glsl\"\n";
    std::string expanded;
    std::string reason;
    EXPECT_TRUE(ExpandBundle(nested, expanded, reason)) << reason;
    EXPECT_NE(expanded.find("float b;"), std::string::npos);
    EXPECT_FALSE(ExpandBundle(cycle, expanded, reason));
    EXPECT_NE(reason.find("include cycle"), std::string::npos);
    Ro3Test::CompareOrRewriteSeed("shader_text_fuzz", "includes.txt", Seed(2, nested));
    // The failing bundle is kept as a seed too, so the error path is covered as well as the good
    // one.
    Ro3Test::CompareOrRewriteSeed("shader_text_fuzz", "include_cycle.txt", Seed(2, cycle));
}

} // namespace ShaderTextSeedTestLocal
