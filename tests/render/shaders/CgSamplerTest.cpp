/*
 * Checks how CgContext gives an effect's samplers their textures. SetupSamplerParameter settles
 * one sampler record against a LockableEffect, first by the definition's texture names, then by
 * the sampler's texture assignment, and may create a file texture or render target. AssignSamplers
 * instead fills the definition's table from sampler to texture name. SamplerFixture builds both
 * sides; parameters and annotations go into the fake runtime before Load creates the effect and
 * returns a record. The last test covers reading include files through the context.
 */
#include "render/shaders/CgContext.h"

#include "platform/shaders/FakeShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/RecordingRenderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CgSamplerTestLocal {

using namespace Ro3;
using Ro3Test::RecordingRenderer;

// Records which textures are bound.
class BindingManager : public Ro3Test::StubTextureManager {
public:
    // Reports success, so the calling code goes on as if the texture had been bound.
    bool Bind(LTexture* texture, bool) override
    {
        bound.push_back(texture);
        return true;
    }

    // Plain pointers in the order of binding, without ownership: compare them only while the
    // lockable effect still holds the textures.
    std::vector<LTexture*> bound;
};

// The name goes both into the image definition and onto the texture, so the texture can be found
// by either.
Ptr<LTexture> NamedTexture(const char* name)
{
    Ptr<LTexture> texture(new LTexture(new FileImageDefinition(name, "")));
    texture->SetName(String(name));
    return texture;
}

// An effect with the named samplers, loaded in a fake runtime, and a lockable
// effect with the named textures and a definition naming them.
struct SamplerFixture {
    // Member order matters, since members are initialised as declared: the renderer takes the
    // manager's address, the context takes the renderer's and the runtime's, effectHandle calls
    // the runtime, and lockable needs the definition.
    BindingManager manager;
    RecordingRenderer renderer{&manager};
    FakeShaderRuntime runtime;
    CgContext context{&renderer, &runtime};
    ShaderRuntime::Handle effectHandle = runtime.AddEffect("fx");
    // In the order of the sampler names given to the constructor, so a position here serves as the
    // sampler index in AssignTexture.
    std::vector<ShaderRuntime::Handle> samplers;
    Ptr<CgEffect> effect;
    Ptr<ShaderEffectDef> definition{new ShaderEffectDef(String("fx.xml"), String(), false, String("id"))};
    Ptr<LockableEffect> lockable{new LockableEffect(nullptr, definition.Get())};

    SamplerFixture(const std::vector<const char*>& samplerNames, const std::vector<const char*>& textureNames,
                   const std::vector<const char*>& definitionNames)
    {
        renderer.Caps().samplers = 8;
        runtime.AddTechnique(effectHandle, "t");
        for (const char* name : samplerNames)
            samplers.push_back(runtime.AddEffectParameter(effectHandle, name, ShaderValueType::Sampler2D));
        // The Ptr from NamedTexture ends with this statement; from then on the texture lives
        // through the lockable effect's own reference.
        for (const char* name : textureNames)
            lockable->AppendTexture(NamedTexture(name).Get());
        for (size_t i = 0; i < definitionNames.size(); ++i)
            definition->SetTextureName(static_cast<int32_t>(i), String(definitionNames[i]));
    }
    // Call it after the runtime has been filled. The returned reference points into the effect
    // kept by the fixture, so a second Load, which replaces that effect, may leave it dangling.
    CgSamplerRecord& Load(int32_t index)
    {
        effect = context.CreateEffect("fx");
        effect->LoadResources();
        return *effect->GetSamplerRecord(index);
    }
    // A texture parameter the sampler's "Texture" assignment names.
    ShaderRuntime::Handle AssignTexture(int32_t sampler, const char* name, const char* semantic)
    {
        const ShaderRuntime::Handle texture =
            runtime.AddEffectParameter(effectHandle, name, ShaderValueType::Texture, semantic);
        // The index is not range-checked; it has to be the position of a name passed to the
        // constructor.
        runtime.Edit(samplers[static_cast<size_t>(sampler)])->samplerTexture = texture;
        return texture;
    }
};

TEST(CgSampler, ASamplerNamedLikeADefinitionTextureTakesThatTexture)
{
    SamplerFixture fixture({"diffuseSampler"}, {"a.png", "b.png"}, {"base", "diffuseSampler"});
    CgSamplerRecord& sampler = fixture.Load(0);
    fixture.context.SetupSamplerParameter(sampler, fixture.lockable.Get());
    // The match is by position: "diffuseSampler" is name 1 of the definition, so the sampler takes
    // texture 1, although that texture is called "b.png".
    EXPECT_EQ(sampler.textureIndex, 1);
    EXPECT_EQ(sampler.texture.Get(), fixture.lockable->GetTexture(1));
    EXPECT_EQ(fixture.lockable->GetTextureQuantity(), 2);
}

TEST(CgSampler, OtherwiseTheTextureAssignmentNamesTheTexture)
{
    // Sampler "s" matches neither "x" nor "y", so the search moves on to the assigned texture
    // parameter, whose name "detail.png" is that of texture 1.
    SamplerFixture fixture({"s"}, {"other.png", "detail.png"}, {"x", "y"});
    fixture.AssignTexture(0, "detail.png", "");
    CgSamplerRecord& sampler = fixture.Load(0);
    fixture.context.SetupSamplerParameter(sampler, fixture.lockable.Get());
    EXPECT_EQ(sampler.textureIndex, 1);
    EXPECT_EQ(sampler.texture.Get(), fixture.lockable->GetTexture(1));
    // An existing texture is reused without a bind, unlike the file texture made in the next test.
    EXPECT_TRUE(fixture.manager.bound.empty());
}

TEST(CgSampler, AResourceNameMakesABoundFileTextureThatWraps)
{
    SamplerFixture fixture({"s"}, {"first.png"}, {});
    // "snowMap" is no texture of the effect and has no semantic, which leaves the resource name to
    // decide. The new texture is appended after "first.png" and so gets index 1.
    const ShaderRuntime::Handle texture = fixture.AssignTexture(0, "snowMap", "");
    fixture.runtime.SetAnnotation(texture, "resourcename", std::string("snow.png"));
    CgSamplerRecord& sampler = fixture.Load(0);
    fixture.context.SetupSamplerParameter(sampler, fixture.lockable.Get());
    ASSERT_EQ(fixture.lockable->GetTextureQuantity(), 2);
    LTexture* made = fixture.lockable->GetTexture(1);
    EXPECT_EQ(sampler.textureIndex, 1);
    EXPECT_EQ(sampler.texture.Get(), made);
    ASSERT_NE(made->GetImageDefinition(), nullptr);
    // Checked before the static_cast below, which does no check of its own.
    ASSERT_TRUE(made->GetImageDefinition()->IsDerived(FileImageDefinition::TYPE));
    EXPECT_EQ(std::string(static_cast<FileImageDefinition*>(made->GetImageDefinition())->GetImageFileName().GetText()),
              "snow.png");
    EXPECT_EQ(made->GetTexParams().WrapS, 1);
    EXPECT_EQ(made->GetTexParams().WrapT, 1);
    EXPECT_EQ(fixture.manager.bound, std::vector<LTexture*>{made});
}

TEST(CgSampler, TargetSemanticsMakeRenderTargetsOfTheAnnotatedSize)
{
    struct Case {
        const char* semantic;
        bool made;
        int32_t format;
        int32_t depthBuffer;
    };
    // Both target semantics give a texture and differ only in its format. With the third semantic
    // nothing is made, and the record keeps index -1 and a null texture.
    const Case cases[] = {
        {"RENDERCOLORTARGET", true, Image::RGB8, 3},
        {"RENDERDEPTHSTENCILTARGET", true, Image::A8, 3},
        {"DIFFUSEMAP", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semantic);
        // A new fixture for each case, so the texture count starts at 0 and a texture from an
        // earlier case cannot be found again.
        SamplerFixture fixture({"s"}, {}, {});
        const ShaderRuntime::Handle texture = fixture.AssignTexture(0, "target", c.semantic);
        // Width comes first, then height: the floats 64 and 32 become a target 64 wide and 32
        // high.
        fixture.runtime.SetAnnotation(texture, "dimensions", std::vector<float>{64.0f, 32.0f});
        // A resource name counts only without a semantic.
        fixture.runtime.SetAnnotation(texture, "resourcename", std::string("ignored.png"));
        CgSamplerRecord& sampler = fixture.Load(0);
        fixture.context.SetupSamplerParameter(sampler, fixture.lockable.Get());
        EXPECT_TRUE(fixture.manager.bound.empty());
        if (!c.made) {
            EXPECT_EQ(sampler.textureIndex, -1);
            EXPECT_FALSE(sampler.texture);
            EXPECT_EQ(fixture.lockable->GetTextureQuantity(), 0);
            continue;
        }
        ASSERT_EQ(fixture.lockable->GetTextureQuantity(), 1);
        LTexture* made = fixture.lockable->GetTexture(0);
        EXPECT_EQ(sampler.textureIndex, 0);
        EXPECT_TRUE(made->IsRenderTarget());
        EXPECT_EQ(made->GetWidth(), 64);
        EXPECT_EQ(made->GetHeight(), 32);
        EXPECT_EQ(made->GetFormat(), c.format);
        EXPECT_EQ(made->GetDepthBuffer(), c.depthBuffer);
    }
}

TEST(CgSampler, SamplersAreAssignedToDefinitionTexturesByName)
{
    // The first matching name wins: sampler "a" gets texture 1 and not 2, "b" gets 0, and "c"
    // matches nothing and gets -1.
    SamplerFixture fixture({"a", "b", "c"}, {}, {"b", "a", "a"});
    fixture.Load(0);
    LogCapture log(gLogRenderer2);
    fixture.context.AssignSamplers(fixture.effect.Get(), fixture.lockable.Get());
    EXPECT_EQ(fixture.definition->GetSamplerTextureCount(), 3);
    EXPECT_EQ(fixture.definition->GetSamplerTexture(0), 1);
    EXPECT_EQ(fixture.definition->GetSamplerTexture(1), 0);
    EXPECT_EQ(fixture.definition->GetSamplerTexture(2), -1);
    EXPECT_TRUE(log.Contains("Sampler 2 'c' could not be assigned to a texture unit (no match)"));
    // One message in all, so the two matched samplers are assigned silently.
    EXPECT_EQ(log.Count("could not be assigned"), 1);
    // The definition has three names for three table entries, and the -1 stored for "c" does not
    // make the answer false. Do not read this as proof that each sampler has a texture.
    EXPECT_TRUE(fixture.definition->AllSamplersAssigned());
}

// The first read fails because no loader is set yet. The second goes from the runtime through the
// context to the loader, which fills the text and returns true.
TEST(CgSampler, TheContextReadsIncludesThroughItsShaderLoader)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    std::string text;
    EXPECT_FALSE(runtime.LoadSource("common.glsl", text));
    std::vector<std::string> asked;
    context.SetShaderLoader([&asked](const char* name, std::string& read) {
        asked.push_back(name);
        read = "float shared;";
        return true;
    });
    EXPECT_TRUE(runtime.LoadSource("common.glsl", text));
    EXPECT_EQ(text, "float shared;");
    // Only one request: the read made before the loader was set is neither kept nor repeated.
    EXPECT_EQ(asked, std::vector<std::string>{"common.glsl"});
}

} // namespace CgSamplerTestLocal
