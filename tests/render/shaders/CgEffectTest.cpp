/*
 * Checks how effects and programs made through a CgContext choose a technique, sort their
 * parameters, walk their passes and give up their runtime objects, all against a fake shader
 * runtime. A test declares techniques, parameters and passes in the fake, creates the object,
 * usually loads it, and compares what it finds with the handles the fake gave out. The source text
 * links the two sides: a text that was not declared cannot be created. Many results are visible
 * only as log lines, so a capture has to be alive before the call that writes them.
 */
#include "render/shaders/CgEffect.h"

#include "platform/shaders/FakeShaderRuntime.h"
#include "render/RecordingRenderer.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/CgProgram.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CgEffectTestLocal {

using namespace Ro3;
using Ro3Test::RecordingRenderer;

// An effect declared in the fake runtime, made through a context.
struct EffectFixture {
    // The order of these members matters. The context holds pointers to the runtime and the
    // renderer, so it is built after them and destroyed before them, and the handle needs a
    // runtime that already exists.
    FakeShaderRuntime runtime;
    RecordingRenderer renderer;
    CgContext context{&renderer, &runtime};
    ShaderRuntime::Handle handle = runtime.AddEffect("effect text");

    // Eight samplers are enough for the effects declared here, so validity does not fail on the
    // sampler limit unless a test lowers it.
    EffectFixture() { renderer.Caps().samplers = 8; }
    Ptr<CgEffect> Create()
    {
        // The text must equal the one given to AddEffect above, as it is the key by which the fake
        // finds the effect.
        Ptr<CgEffect> effect(context.CreateEffect("effect text"));
        // CreateEffect takes only the text, so the name is set afterwards. Log lines written later
        // quote it as 'fx'. A failed creation is passed on as null for the test to assert.
        if (effect)
            effect->SetName(String("fx"));
        return effect;
    }
};

// Techniques are tried in the order of declaration and the search stops at the first that
// validates. "high" is skipped and "medium" is taken.
TEST(CgEffect, TheFirstTechniqueThatValidatesIsUsed)
{
    EffectFixture fixture;
    const ShaderRuntime::Handle first = fixture.runtime.AddTechnique(fixture.handle, "high", false);
    const ShaderRuntime::Handle second = fixture.runtime.AddTechnique(fixture.handle, "medium", true);
    // This one would validate too, so only its place after "medium" keeps it from being chosen.
    // The log must not mention it at all.
    fixture.runtime.AddTechnique(fixture.handle, "low", true);
    (void)first;
    Ptr<CgEffect> effect = fixture.Create();
    ASSERT_TRUE(effect);
    LogCapture log(gLogRenderer2, LOG_DEBUG);
    effect->LoadResources();
    EXPECT_TRUE(log.Contains("CgEffect::SelectTechnique: skipping technique high"));
    EXPECT_TRUE(log.Contains("CgEffect::SelectTechnique: using technique medium"));
    EXPECT_FALSE(log.Contains("technique low"));
    EXPECT_EQ(effect->GetTechnique(), second);
    EXPECT_TRUE(effect->IsLoaded());
    EXPECT_TRUE(effect->IsValid());
}

// When each technique fails, loading itself fails: both are tried and logged as skipped, and the
// effect stays unloaded. This differs from having too many samplers, where the effect loads but is
// not valid.
TEST(CgEffect, WithoutAValidTechniqueTheEffectIsNotValidAndNotLoaded)
{
    EffectFixture fixture;
    fixture.runtime.AddTechnique(fixture.handle, "a", false);
    fixture.runtime.AddTechnique(fixture.handle, "b", false);
    Ptr<CgEffect> effect = fixture.Create();
    LogCapture log(gLogRenderer2, LOG_DEBUG);
    effect->LoadResources();
    EXPECT_EQ(log.Count("skipping technique"), 2);
    EXPECT_TRUE(log.Contains("CgEffect::LoadResources: no valid technique found for shader 'fx'"));
    EXPECT_FALSE(effect->IsValid());
    EXPECT_FALSE(effect->IsLoaded());
    // A handle of 0 means that no technique is selected.
    EXPECT_EQ(effect->GetTechnique(), 0u);
}

// Being loaded and being valid are separate states. The sampler limit affects only IsValid, so a
// caller that checks just IsLoaded can still hold an effect the renderer cannot run.
TEST(CgEffect, MoreSamplersThanTheRendererOffersLoadsButIsNotValid)
{
    struct Case {
        int32_t rendererSamplers;
        bool valid;
    };
    // The effect has two samplers and the limit is inclusive: 1 is too few, exactly 2 is enough,
    // and 16 leaves room.
    const Case cases[] = {{1, false}, {2, true}, {16, true}};
    for (const Case& c : cases) {
        EffectFixture fixture;
        // This replaces the 8 set by the fixture and comes before loading. Each row builds its own
        // fixture, so no effect or parameter carries over.
        fixture.renderer.Caps().samplers = c.rendererSamplers;
        fixture.runtime.AddTechnique(fixture.handle, "t");
        fixture.runtime.AddEffectParameter(fixture.handle, "first", ShaderValueType::Sampler2D);
        // A cube sampler counts towards the limit just like a 2D one, giving a total of two.
        fixture.runtime.AddEffectParameter(fixture.handle, "second", ShaderValueType::SamplerCube);
        Ptr<CgEffect> effect = fixture.Create();
        effect->LoadResources();
        EXPECT_TRUE(effect->IsLoaded()) << c.rendererSamplers;
        EXPECT_EQ(effect->GetSamplerCount(), 2);
        EXPECT_EQ(effect->IsValid(), c.valid) << c.rendererSamplers;
    }
    // Without a renderer nothing is valid.
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const ShaderRuntime::Handle handle = runtime.AddEffect("e");
    runtime.AddTechnique(handle, "t");
    Ptr<CgEffect> effect(context.CreateEffect("e"));
    effect->LoadResources();
    EXPECT_TRUE(effect->IsLoaded());
    EXPECT_FALSE(effect->IsValid());
}

// Six parameters go in, and one each comes out as sampler, texture and automatic parameter. The
// struct, the object with a type name and the float with an unknown semantic are logged but join
// none of the three lists.
TEST(CgEffect, ParametersAreSortedByClassAndLogged)
{
    EffectFixture fixture;
    fixture.runtime.AddTechnique(fixture.handle, "t");
    fixture.runtime.AddEffectParameter(fixture.handle, "light", ShaderValueType::Struct);
    fixture.runtime.AddEffectParameter(fixture.handle, "diffuseSampler", ShaderValueType::Sampler2D);
    const ShaderRuntime::Handle texture =
        fixture.runtime.AddEffectParameter(fixture.handle, "diffuse", ShaderValueType::Texture, "DIFFUSEMAP");
    // This has the same value type as "diffuse", but the extra type name "string" makes it an
    // object parameter. The texture count therefore stays at 1.
    fixture.runtime.AddEffectParameter(fixture.handle, "state", ShaderValueType::Texture, "", "string");
    const ShaderRuntime::Handle world =
        fixture.runtime.AddEffectParameter(fixture.handle, "world", ShaderValueType::Float4x4, "WORLD");
    // Having a semantic is not enough to become automatic. GLOSS is not among the known ones, so
    // only "world" is counted as automatic.
    fixture.runtime.AddEffectParameter(fixture.handle, "gloss", ShaderValueType::Float, "GLOSS");
    Ptr<CgEffect> effect = fixture.Create();
    LogCapture log(gLogRenderer2, LOG_DEBUG);
    effect->LoadResources();
    EXPECT_TRUE(log.Contains("--- setting up parameters for effect 'fx' ---"));
    EXPECT_TRUE(log.Contains("found struct parameter 'light', ignoring."));
    EXPECT_TRUE(log.Contains("found sampler param 'diffuseSampler'"));
    EXPECT_TRUE(log.Contains("found texture parameter 'diffuse', semantic 'DIFFUSEMAP'"));
    EXPECT_TRUE(log.Contains("found object parameter 'state', semantic , type string"));
    EXPECT_TRUE(log.Contains("found auto param 'world', semantic 'WORLD'"));
    EXPECT_TRUE(log.Contains("parameter gloss, semantic GLOSS, resource fake, name gloss"));
    EXPECT_TRUE(log.Contains("--- done ---"));

    ASSERT_EQ(effect->GetSamplerCount(), 1);
    EXPECT_EQ(std::string(effect->GetSamplerRecord(0)->name.GetText()), "diffuseSampler");
    // Similar names do not link a sampler to a texture: "diffuse" and "diffuseSampler" are both
    // declared, yet the index is still -1 after loading.
    EXPECT_EQ(effect->GetSamplerRecord(0)->textureIndex, -1);
    ASSERT_EQ(effect->GetTextureParameterCount(), 1);
    EXPECT_EQ(effect->GetTextureParameter(0)->parameter->GetHandle(), texture);
    EXPECT_EQ(effect->GetTextureParameter(0)->index, -1);
    ASSERT_EQ(effect->GetAutoParameterCount(), 1);
    EXPECT_EQ(effect->GetAutoParameter(0)->GetHandle(), world);
    EXPECT_EQ(effect->GetAutoParameter(0)->GetSemanticIndex(), 0);

    // Releasing keeps only the texture parameters; loading again rebuilds.
    effect->ReleaseResources();
    // The release also drops the chosen technique, so loading again has to run the selection anew.
    EXPECT_FALSE(effect->IsLoaded());
    EXPECT_EQ(effect->GetSamplerCount(), 0);
    EXPECT_EQ(effect->GetAutoParameterCount(), 0);
    EXPECT_EQ(effect->GetTextureParameterCount(), 1);
    EXPECT_EQ(effect->GetTechnique(), 0u);
    // The second load must fill emptied lists and not append to old ones, so the counts return to
    // 1 and do not grow to 2.
    effect->LoadResources();
    EXPECT_EQ(effect->GetSamplerCount(), 1);
    EXPECT_EQ(effect->GetAutoParameterCount(), 1);
}

// The three parameters cover an unknown, an empty and a known semantic. Only the unknown one is an
// error; an empty semantic is normal for a parameter set by name.
TEST(CgEffect, AnUnknownSemanticIsLoggedAsAnError)
{
    EffectFixture fixture;
    fixture.runtime.AddTechnique(fixture.handle, "t");
    fixture.runtime.AddEffectParameter(fixture.handle, "gloss", ShaderValueType::Float, "GLOSS");
    fixture.runtime.AddEffectParameter(fixture.handle, "tint", ShaderValueType::Float4, "");
    fixture.runtime.AddEffectParameter(fixture.handle, "world", ShaderValueType::Float4x4, "WORLD");
    Ptr<CgEffect> effect = fixture.Create();
    LogCapture log;
    effect->LoadResources();
    EXPECT_EQ(log.Count("CgEffect: parameter 'gloss' of effect 'fx' has the unknown semantic 'GLOSS'"), 1);
    // The count over the whole capture shows that neither "tint" nor "world" produced a message of
    // this kind.
    EXPECT_EQ(log.Count("unknown semantic"), 1);
}

// The effect is never loaded here, so lookup by name has to work right after creation, before any
// technique is chosen.
TEST(CgEffect, NamedParametersAreCachedAndMissingOnesLogged)
{
    EffectFixture fixture;
    const ShaderRuntime::Handle tint = fixture.runtime.AddEffectParameter(fixture.handle, "tint", ShaderValueType::Float4);
    Ptr<CgEffect> effect = fixture.Create();
    CgParameter* first = effect->GetParameter("tint");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHandle(), tint);
    // The same object comes back, not a second wrapper around the same handle, so callers may keep
    // the pointer and compare it.
    EXPECT_EQ(effect->GetParameter("tint"), first);
    LogCapture log;
    // A missing name gives null as well as the log line, so callers have to check the result
    // before using it.
    EXPECT_EQ(effect->GetParameter("absent"), nullptr);
    EXPECT_TRUE(log.Contains("CgEffect::GetParameter: ERROR, parameter 'absent' not found in effect 'fx'"));
}

// NextPass is both the start and the end of a walk. The first call sets the first pass, each later
// call resets the pass before it, and the call that finds no further pass returns false. Three
// passes therefore take four calls, and leaving the loop early would skip the last reset.
TEST(CgEffect, NextPassWalksThePassesSettingAndResettingTheirState)
{
    EffectFixture fixture;
    const ShaderRuntime::Handle technique = fixture.runtime.AddTechnique(fixture.handle, "t");
    const ShaderRuntime::Handle p1 = fixture.runtime.AddPass(technique);
    const ShaderRuntime::Handle p2 = fixture.runtime.AddPass(technique);
    const ShaderRuntime::Handle p3 = fixture.runtime.AddPass(technique);
    Ptr<CgEffect> effect = fixture.Create();
    effect->LoadResources();
    // Builds an entry as the fake records it: the call name with its trailing space, then the
    // handle, so handle 7 would give "SetPassState 7".
    auto name = [](const char* call, ShaderRuntime::Handle pass) { return call + std::to_string(pass); };

    int passes = 0;
    while (fixture.context.NextPass(effect.Get()))
        ++passes;
    EXPECT_EQ(passes, 3);
    // The whole record is compared, so the order counts too: each pass is reset before the next is
    // set, and the last is reset before the loop ends.
    EXPECT_EQ(fixture.runtime.GetCalls(),
              (std::vector<std::string>{name("SetPassState ", p1), name("ResetPassState ", p1),
                                        name("SetPassState ", p2), name("ResetPassState ", p2),
                                        name("SetPassState ", p3), name("ResetPassState ", p3)}));
    // The walk ends with no current pass, which lets the same context start the next walk from the
    // first pass, as the second loop does.
    EXPECT_EQ(fixture.context.GetCurrentPass(), 0u);

    // Without the apply flag the passes are walked without their state.
    fixture.runtime.ClearCalls();
    // The flag belongs to the context, not to the effect, and is read by the walks that follow.
    fixture.context.SetApplyPassState(false);
    passes = 0;
    while (fixture.context.NextPass(effect.Get()))
        ++passes;
    EXPECT_EQ(passes, 3);
    EXPECT_TRUE(fixture.runtime.GetCalls().empty());
}

// A failed creation returns null, and the reason is found only in the log. The count of 0 shows
// that the context does not register the failed effect.
TEST(CgEffect, ATextThatDoesNotCompileGivesNoEffectAndTheLines)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    LogCapture log;
    EXPECT_EQ(context.CreateEffect("unknown"), nullptr);
    EXPECT_TRUE(log.Contains("CgContext::CreateEffect: , CG error CG_COMPILER_ERROR"));
    EXPECT_TRUE(log.Contains("listing: effect text not declared"));
    EXPECT_EQ(context.GetEffectCount(), 0);
}

// The context can let go of everything while others still hold references. The objects stay alive,
// but they lose their context pointer, become unloaded, and their runtime handles are destroyed.
TEST(CgEffect, ReleasingAllResourcesDetachesEffectsAndPrograms)
{
    EffectFixture fixture;
    fixture.runtime.AddTechnique(fixture.handle, "t");
    fixture.runtime.AddEffectParameter(fixture.handle, "s", ShaderValueType::Sampler2D);
    const ShaderRuntime::Handle programHandle = fixture.runtime.AddProgram("program");
    Ptr<CgEffect> effect = fixture.Create();
    effect->LoadResources();
    // The arguments are format 0 and stage 1, which is the vertex stage.
    Ptr<CgProgram> program(fixture.context.CreateProgram(0, 1, "program"));
    ASSERT_TRUE(program);
    program->LoadResources();
    EXPECT_EQ(fixture.context.GetEffectCount(), 1);
    EXPECT_EQ(fixture.context.GetProgramCount(), 1);

    LogCapture log(gLogRenderer2, LOG_DEBUG);
    fixture.context.ReleaseAllResources();
    // The sampler declared above belongs to the effect and is not counted among the parameters in
    // this line.
    EXPECT_TRUE(log.Contains("CgContext::ReleaseAllResources: releasing 1 programs, 1 effects, 0 parameters"));
    EXPECT_EQ(effect->GetContext(), nullptr);
    EXPECT_EQ(program->GetContext(), nullptr);
    EXPECT_FALSE(effect->IsLoaded());
    EXPECT_FALSE(program->IsLoaded());
    EXPECT_EQ(effect->GetSamplerCount(), 0);
    // The fake still finds an entry after its destruction, so the flag can be read here.
    EXPECT_TRUE(fixture.runtime.FindEffect(fixture.handle)->destroyed);
    EXPECT_TRUE(fixture.runtime.FindProgram(programHandle)->destroyed);
    EXPECT_EQ(fixture.context.GetEffectCount(), 0);
    EXPECT_EQ(fixture.context.GetProgramCount(), 0);
    // Detached objects no longer reach the context when they go.
    effect = nullptr;
    program = nullptr;
    // The capture has been running since before the release. An object that still called back into
    // the context would leave the line that the next test expects.
    EXPECT_FALSE(log.Contains("releasing effect"));
    EXPECT_FALSE(log.Contains("releasing program"));
}

// The opposite of the detached case: an effect that still has its context goes through
// ReleaseEffect when deleted, which destroys the runtime handle and removes it from the count.
TEST(CgEffect, DeletingAnEffectReleasesItThroughTheContext)
{
    EffectFixture fixture;
    fixture.runtime.AddTechnique(fixture.handle, "t");
    Ptr<CgEffect> effect = fixture.Create();
    effect->LoadResources();
    LogCapture log(gLogRenderer2, LOG_DEBUG);
    // Clearing the only reference deletes the effect at once, while the context and the runtime
    // still exist.
    effect = nullptr;
    EXPECT_TRUE(log.Contains("CgContext::ReleaseEffect: releasing effect 'fx'"));
    EXPECT_TRUE(fixture.runtime.FindEffect(fixture.handle)->destroyed);
    EXPECT_EQ(fixture.context.GetEffectCount(), 0);
}

// One missing name does not spoil the set. Setup reports it by returning false, but the other
// entries are connected and can be applied.
TEST(CgEffect, AParameterSetConnectsByNameAndAppliesInOrder)
{
    EffectFixture fixture;
    const ShaderRuntime::Handle tint = fixture.runtime.AddEffectParameter(fixture.handle, "tint", ShaderValueType::Float4);
    const ShaderRuntime::Handle gloss = fixture.runtime.AddEffectParameter(fixture.handle, "gloss", ShaderValueType::Float);
    Ptr<CgEffect> effect = fixture.Create();
    Ptr<CgParamSet> set(new CgParamSet);
    // Entries are split at semicolons and keep their order, so the unknown name sits at index 1,
    // between two that exist. This shows that the search goes on after a failure.
    set->ParseFrom(String("float4 tint = 1, 0.5, 0.25, 1;float1 absent = 3;float1 gloss = 8"));
    ASSERT_EQ(set->GetEntryCount(), 3);
    LogCapture log;
    EXPECT_FALSE(set->Setup(effect.Get()));
    EXPECT_TRUE(log.Contains("CgParamSet::Setup: parameter 'absent' not found in effect"));
    EXPECT_EQ(set->GetEntry(0)->connected->GetHandle(), tint);
    EXPECT_FALSE(set->GetEntry(1)->connected);
    EXPECT_EQ(set->GetEntry(2)->connected->GetHandle(), gloss);
    // Apply passes over the entry without a connection and still returns true, so its result does
    // not tell that a name was missing. Only Setup does.
    EXPECT_TRUE(set->Apply());
    EXPECT_EQ(fixture.runtime.Find(tint)->floats, (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(fixture.runtime.Find(gloss)->floats, (std::vector<float>{8.0f}));

    // Without an effect every entry is disconnected.
    EXPECT_FALSE(set->Setup(nullptr));
    EXPECT_FALSE(set->GetEntry(0)->connected);
    EXPECT_FALSE(set->GetEntry(2)->connected);
}

// ---- Programs

TEST(CgProgram, LoadingSortsSamplersAndParametersNamedLikeAutomaticSemantics)
{
    FakeShaderRuntime runtime;
    RecordingRenderer renderer;
    CgContext context(&renderer, &runtime);
    const ShaderRuntime::Handle handle = runtime.AddProgram("vertex text");
    // Name and semantic are the same word here. This is the only parameter of the program that
    // ends up in the automatic list.
    const ShaderRuntime::Handle world = runtime.AddProgramParameter(handle, "WORLD", ShaderValueType::Float4x4, "WORLD");
    runtime.AddProgramParameter(handle, "tint", ShaderValueType::Float4);
    const ShaderRuntime::Handle sampler = runtime.AddProgramParameter(handle, "diffuse", ShaderValueType::Sampler2D);
    // Neither the struct nor the texture below gets into a list, and the struct is not logged as a
    // parameter either.
    runtime.AddProgramParameter(handle, "light", ShaderValueType::Struct);
    runtime.AddProgramParameter(handle, "texture", ShaderValueType::Texture);
    Ptr<CgProgram> program(context.CreateProgram(0, 1, "vertex text"));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->GetStage(), 1);
    // The stage number 1 is translated to the runtime's own vertex stage when the program is
    // created.
    EXPECT_EQ(runtime.FindProgram(handle)->stage, ShaderStage::Vertex);
    LogCapture log;
    program->LoadResources();
    EXPECT_TRUE(program->IsLoaded());
    EXPECT_TRUE(program->IsCompiled());
    ASSERT_EQ(program->GetSamplerCount(), 1);
    EXPECT_EQ(program->GetSampler(0)->GetHandle(), sampler);
    ASSERT_EQ(program->GetAutoParameterCount(), 1);
    EXPECT_EQ(program->GetAutoParameter(0)->GetHandle(), world);
    // Value parameters are logged whether or not they are automatic: "tint" appears with an empty
    // semantic.
    EXPECT_TRUE(log.Contains("parameter WORLD, semantic WORLD, resource fake, name WORLD"));
    EXPECT_TRUE(log.Contains("parameter tint, semantic , resource fake, name tint"));
    EXPECT_FALSE(log.Contains("parameter light"));
    EXPECT_FALSE(log.Contains("parameter diffuse"));
    EXPECT_EQ(program->GetCompiledText(), "vertex text");

    // Unlike an effect, which keeps its texture parameters, a program has both of its lists empty
    // after this.
    program->ReleaseResources();
    EXPECT_FALSE(program->IsLoaded());
    EXPECT_EQ(program->GetSamplerCount(), 0);
    EXPECT_EQ(program->GetAutoParameterCount(), 0);
}

// Only format 0 with stage 0 or 1 is accepted. Anything else, or a text that does not compile,
// gives null and one kind of log line.
TEST(CgProgram, StagesFormatsAndCompileFailuresAreReported)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    runtime.AddProgram("fragment text");
    runtime.AddProgram("broken", false);
    struct Case {
        int32_t format;
        int32_t stage;
        const char* text;
        bool made;
        ShaderStage runtimeStage;
    };
    // The first two rows use the same text for both stages, so the stage comes from the number and
    // not from the source. Where no program is made, the stage in the last column is not compared.
    const Case cases[] = {
        {0, 0, "fragment text", true, ShaderStage::Fragment},
        {0, 1, "fragment text", true, ShaderStage::Vertex},
        {1, 0, "fragment text", false, ShaderStage::Unknown},
        {0, 2, "fragment text", false, ShaderStage::Unknown},
        {0, 0, "broken", false, ShaderStage::Unknown},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Ptr<CgProgram> program(context.CreateProgram(c.format, c.stage, c.text));
        EXPECT_EQ(static_cast<bool>(program), c.made) << c.format << " " << c.stage << " " << c.text;
        // The error line must appear exactly when no program was made, so a success that logs an
        // error fails too.
        EXPECT_EQ(log.Contains("CgContext::CreateProgram:, CG error"), !c.made);
        if (program) {
            EXPECT_EQ(runtime.FindProgram(program->GetHandle())->stage, c.runtimeStage);
        }
    }
    // A compile failure after creation clears the compiled flag.
    const ShaderRuntime::Handle later = runtime.AddProgram("later");
    Ptr<CgProgram> program(context.CreateProgram(0, 0, "later"));
    ASSERT_TRUE(program);
    // The text compiles at creation and is made to fail only now. The program object survives the
    // failed Compile, and a later success sets the flag again.
    runtime.EditProgram(later)->compiles = false;
    LogCapture log;
    EXPECT_FALSE(program->Compile());
    EXPECT_FALSE(program->IsCompiled());
    EXPECT_TRUE(log.Contains("CgProgram::Compile:, CG error CG_COMPILER_ERROR"));
    runtime.EditProgram(later)->compiles = true;
    EXPECT_TRUE(program->Compile());
    EXPECT_TRUE(program->IsCompiled());
}

} // namespace CgEffectTestLocal
