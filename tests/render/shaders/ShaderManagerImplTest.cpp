/*
 * Exercises a shader manager against a host that keeps files, properties and the replacement
 * document in memory, and a renderer whose shader context runs on a fake runtime. Binding a
 * definition to the renderer puts it in the manager's list, gives it a parameter set and has its
 * sources looked up through the host. The tests judge the outcome by the list count, by captured
 * log text and by the host's count of reads. Several of them destroy definitions, renderers and
 * managers in differing orders, to pin down who must forget whom.
 */
#include "render/shaders/ShaderManagerImpl.h"

#include "core/system/LogCategories.h"
#include "platform/shaders/FakeShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderProgramDef.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ShaderManagerImplTestLocal {

using namespace Ro3;

// Files held in memory; sizes may be given apart from the content, so a huge
// file need not exist to be refused.
class MemoryHost : public ShaderManagerHost {
public:
    // A claimed size wins over the real content, and -1 stands for a missing file, which keeps it
    // apart from an empty file of size 0.
    int64_t GetFileSize(const String& name) override
    {
        auto size = sizes.find(name.GetText());
        if (size != sizes.end())
            return size->second;
        auto file = files.find(name.GetText());
        return file != files.end() ? static_cast<int64_t>(file->second.size()) : -1;
    }
    bool LoadFile(const String& name, String& content) override
    {
        // Counted before the lookup, so an attempt on a missing file shows up too. An empty map
        // therefore proves that LoadFile was not called at all.
        ++reads[name.GetText()];
        auto file = files.find(name.GetText());
        if (file == files.end())
            return false;
        // The length is passed explicitly, so a zero byte inside the content does not shorten the
        // string.
        content = String(static_cast<int32_t>(file->second.size()), file->second.data());
        return true;
    }
    // Answers two things at once: the return value tells whether there is an application, and the
    // element may still be null when the document lacks it. The element belongs to the document,
    // so a later SetReplacements call leaves an earlier pointer dangling.
    bool GetShaderReplacements(TiXmlElement*& element) override
    {
        element = document ? document->FirstChildElement("shaderreplacements") : nullptr;
        return hasApplication;
    }
    String GetProperty(const String& name) override
    {
        auto found = properties.find(name.GetText());
        return found != properties.end() ? String(found->second.c_str()) : String();
    }
    // Also switches the application on, so even a document without the wanted element is distinct
    // from having no application.
    void SetReplacements(const char* xml)
    {
        document = std::make_unique<TiXmlDocument>();
        document->Parse(xml);
        hasApplication = true;
    }

    std::map<std::string, std::string> files;
    std::map<std::string, int64_t> sizes;
    std::map<std::string, int> reads;
    std::map<std::string, std::string> properties;
    std::unique_ptr<TiXmlDocument> document;
    bool hasApplication = false;
};

// A renderer with a shader context over the fake runtime; the test keeps the manager.
class ContextRenderer : public Renderer {
public:
    // Passing withContext as false leaves the base class's context pointer as the base constructor
    // set it, although the context member itself is built either way.
    explicit ContextRenderer(ShaderManager* manager, bool withContext = true)
        : Renderer(FrameBufferDescription(), 8, 8), context(this, &runtime)
    {
        if (withContext)
            mCgContext = &context;
        SetManagers(nullptr, manager);
    }
    // The test's manager may outlive this renderer (members go in reverse
    // order): it must not reach back into a renderer that is gone.
    ~ContextRenderer() override
    {
        if (mShaderManager != nullptr)
            mShaderManager->Initialize(nullptr);
        // The context member is destroyed after this body but before the base destructor runs.
        // Clearing the inherited pointers keeps the base destructor from seeing a context that is
        // already gone.
        mCgContext = nullptr;
        mShaderManager = nullptr;
    }

    // Must stay declared before the context, which is given its address: members are built in this
    // order and destroyed in reverse, so the runtime outlives its user.
    FakeShaderRuntime runtime;
    CgContext context;
};

class ShaderManagerTest : public ::testing::Test {
protected:
    // Each member takes the address of the one before it. The declaration order host, manager,
    // renderer is therefore needed: the renderer goes first at teardown, then the manager, then
    // the host.
    ShaderManagerTest() : manager(&host), renderer(&manager) {}

    MemoryHost host;
    ShaderManagerImpl manager;
    ContextRenderer renderer;
};

TEST(ShaderManager, GetShaderClampsTheIndexAndAnswersNullForAnEmptyList)
{
    // Declared before the manager, so they outlive its list.
    Ptr<ShaderDef> first(new ShaderEffectDef("a.fx", "", false, "a"));
    Ptr<ShaderDef> second(new ShaderEffectDef("b.fx", "", false, "b"));
    Ptr<ShaderDef> third(new ShaderProgramDef("c.vp", "c.fp", "", false, "c"));
    MemoryHost host;
    ShaderManagerImpl manager(&host);
    // With an empty list there is nothing to clamp to, so indexes below, at and above zero must
    // all give null.
    for (int32_t index : {-1, 0, 1, 5}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(manager.GetShader(index), nullptr);
    }
    manager.AddShader(first.Get());
    manager.AddShader(second.Get());
    // A second listing of the same definition and the null below must both be ignored: five calls
    // leave three entries, in the order of their first listing.
    manager.AddShader(first.Get());
    manager.AddShader(third.Get());
    manager.AddShader(nullptr);
    ASSERT_EQ(manager.GetShaderCount(), 3);
    struct Case {
        int32_t index;
        ShaderDef* expected;
    };
    // Below zero clamps to the first entry and above the end to the last: -100 becomes 0, and 3
    // becomes 2 in a list of three.
    const Case cases[] = {{-1, first.Get()},  {-100, first.Get()}, {0, first.Get()},
                          {1, second.Get()},  {2, third.Get()},    {3, third.Get()}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.index);
        EXPECT_EQ(manager.GetShader(test.index), test.expected);
    }
}

// Covers a full release followed by a new load. The source files do not exist, which shows that
// listing and parameter sets do not depend on the programs or effects having loaded.
TEST_F(ShaderManagerTest, ReleaseAllUnloadsEveryDefinitionAndEmptiesTheList)
{
    host.files["water.txt"] = "float1 gloss = 8";
    std::vector<Ptr<ShaderDef>> definitions = {new ShaderEffectDef("water.fx", "water.txt", false, "water"),
                                               new ShaderEffectDef("lava.fx", "", false, "lava"),
                                               new ShaderProgramDef("skin.vp", "skin.fp", "", false, "")};
    for (const Ptr<ShaderDef>& definition : definitions) {
        // Listed even though their sources are missing.
        definition->Bind(&renderer);
        EXPECT_EQ(definition->GetRenderer(), &renderer);
    }
    EXPECT_EQ(manager.GetShaderCount(), 3);
    // Releasing clears the renderer of every definition as well as the list, so a definition
    // cannot go on pointing at a renderer that no longer serves it.
    manager.ReleaseAll();
    EXPECT_EQ(manager.GetShaderCount(), 0);
    EXPECT_EQ(manager.GetShader(0), nullptr);
    for (const Ptr<ShaderDef>& definition : definitions) {
        EXPECT_EQ(definition->GetRenderer(), nullptr);
        // The parameter sets stay for the next load.
        ASSERT_NE(definition->GetParamSet(), nullptr);
    }
    EXPECT_EQ(definitions[0]->GetParamSet()->GetEntryCount(), 1);
    CgParamSet* kept = definitions[0]->GetParamSet();
    definitions[0]->Bind(&renderer);
    EXPECT_EQ(definitions[0]->GetParamSet(), kept);
    // Still one read after two binds: the second bind reused the kept set instead of parsing the
    // file again. Code that changes a parameter file between loads would not see the change here.
    EXPECT_EQ(host.reads["water.txt"], 1);
}

TEST_F(ShaderManagerTest, UnloadTakesOutOneDefinitionAndADestroyedDefinitionLeavesTheList)
{
    Ptr<ShaderDef> kept(new ShaderEffectDef("a.fx", "", false, "a"));
    Ptr<ShaderDef> unloaded(new ShaderEffectDef("b.fx", "", false, "b"));
    Ptr<ShaderDef> destroyed(new ShaderProgramDef("c.vp", "c.fp", "", false, ""));
    for (ShaderDef* definition : {kept.Get(), unloaded.Get(), destroyed.Get()})
        definition->Bind(&renderer);
    ASSERT_EQ(manager.GetShaderCount(), 3);
    // Unbinding removes just this entry; the neighbour keeps its renderer and stays listed.
    unloaded->Unbind();
    EXPECT_EQ(manager.GetShaderCount(), 2);
    EXPECT_EQ(unloaded->GetRenderer(), nullptr);
    EXPECT_EQ(kept->GetRenderer(), &renderer);
    // Drops the last reference, so the definition is destroyed while still listed. It has to take
    // itself out, or the manager would be left with a dangling pointer.
    destroyed = nullptr;
    ASSERT_EQ(manager.GetShaderCount(), 1);
    EXPECT_EQ(manager.GetShader(0), kept.Get());
    // Null is accepted and changes nothing.
    manager.UnloadShaderDef(nullptr);
    EXPECT_EQ(manager.GetShaderCount(), 1);
}

// Goes through the refusals in turn: a manager with no renderer, then a renderer without a shader
// context, then a null definition.
TEST(ShaderManager, WithoutRendererOrContextADefinitionIsLeftAlone)
{
    MemoryHost host;
    host.files["water.txt"] = "float1 gloss = 8";
    ShaderManagerImpl manager(&host);
    Ptr<ShaderDef> definition(new ShaderEffectDef("water.fx", "water.txt", false, "water"));
    EXPECT_FALSE(manager.LoadShaderDef(definition.Get()));
    {
        ContextRenderer renderer(&manager, false);
        EXPECT_FALSE(manager.LoadShaderDef(definition.Get()));
        EXPECT_FALSE(manager.LoadShaderDef(nullptr));
    }
    EXPECT_EQ(manager.GetShaderCount(), 0);
    // A refused load must have no side effects. The parameter file exists, so a set or a counted
    // read would show that work began before the renderer and context were checked.
    EXPECT_EQ(definition->GetParamSet(), nullptr);
    EXPECT_TRUE(host.reads.empty());
}

// A bound definition has a parameter set in each case, so callers need not test for null; only the
// number of entries differs. The text in tint.txt holds two assignments, hence two entries.
TEST_F(ShaderManagerTest, ParameterSetsComeFromTheParameterFileOrAreEmpty)
{
    host.files["tint.txt"] = "float4 tint = 1, 0.5, 0.25, 1; float1 gloss = 8";
    struct Case {
        const char* label;
        const char* parameterFile;
        int32_t entries;
        bool missingLine;
    };
    // An empty parameter file name is a normal choice and logs nothing about a missing file, while
    // a name that cannot be found is reported.
    const Case cases[] = {{"file", "tint.txt", 2, false}, {"no file", "", 0, false}, {"missing", "gone.txt", 0, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        LogCapture log;
        Ptr<ShaderDef> definition(new ShaderEffectDef("a.fx", test.parameterFile, false, "a"));
        definition->Bind(&renderer);
        ASSERT_NE(definition->GetParamSet(), nullptr);
        EXPECT_EQ(definition->GetParamSet()->GetEntryCount(), test.entries);
        EXPECT_EQ(log.Contains("ShaderManagerImpl::LoadShader: file 'gone.txt' does not exist."), test.missingLine);
    }
}

TEST_F(ShaderManagerTest, LoadShaderAnswersTheWholeFileOrEmptyTextWithOneLine)
{
    host.files["water.fx"] = "technique main { pass one { } }";
    EXPECT_EQ(manager.LoadShader("water.fx"), String("technique main { pass one { } }"));
    // A zero byte ends the text, but the length stays the file's.
    host.files["zero.fx"] = std::string("tech\0tail", 9);
    EXPECT_EQ(manager.LoadShader("zero.fx").GetLength(), 9);

    LogCapture log;
    EXPECT_TRUE(manager.LoadShader("nowhere.fx").IsEmpty());
    EXPECT_EQ(log.Count("ShaderManagerImpl::LoadShader: file 'nowhere.fx' does not exist."), 1);
    // Looks for the shorter text as well, so a second line about the same file in other words
    // would be noticed.
    EXPECT_EQ(log.Count("does not exist"), 1);
    EXPECT_TRUE(manager.LoadShader("").IsEmpty());
    EXPECT_TRUE(log.Contains("ShaderManagerImpl::LoadShader: empty filename"));

    // A manager without a host answers empty text instead of calling through the null pointer.
    ShaderManagerImpl hostless(nullptr);
    EXPECT_TRUE(hostless.LoadShader("water.fx").IsEmpty());
}

TEST_F(ShaderManagerTest, AnEmptyEffectFileIsLoggedAndGivesNoEffect)
{
    // Size 0 must take another path than the -1 of a missing file: both give empty text, but the
    // log tells them apart.
    host.files["empty.fx"] = "";
    LogCapture log;
    EXPECT_TRUE(manager.LoadShader("empty.fx").IsEmpty());
    EXPECT_EQ(log.Count("ShaderManagerImpl::LoadShader: file 'empty.fx' is empty."), 1);
    Ptr<ShaderEffectDef> definition(new ShaderEffectDef("empty.fx", "", false, "water"));
    manager.LoadShaderDef(definition.Get());
    EXPECT_EQ(definition->GetEffect(), nullptr);
    // The capture covers both attempts: one line from the direct LoadShader call and one from
    // loading the definition.
    EXPECT_EQ(log.Count("'empty.fx' is empty."), 2);
    EXPECT_EQ(log.Count("does not exist"), 0);
}

// The limit is inclusive: exactly 1048576 bytes are read and 1048577 are refused. The decision
// rests on the size the host reports, so the content is not fetched first.
TEST_F(ShaderManagerTest, AFileAboveOneMebibyteIsRefusedBeforeItIsRead)
{
    const int64_t limit = ShaderManagerImpl::MAX_FILE_BYTES;
    EXPECT_EQ(limit, 1048576);
    host.files["edge.fx"] = std::string(static_cast<size_t>(limit), 'x');
    host.files["big.fx"] = "small content, large claimed size";
    // The content is tiny and would load without trouble, so a refusal can come only from the
    // claimed size.
    host.sizes["big.fx"] = limit + 1;
    host.files["huge.fx"] = "x";
    // The low 32 bits of this value are all zero, so a size narrowed to 32 bits would look like an
    // empty file instead of one far above the limit. The cast on the left operand is needed, as
    // shifting a plain int by 40 is undefined.
    host.sizes["huge.fx"] = int64_t(1) << 40;

    EXPECT_EQ(manager.LoadShader("edge.fx").GetLength(), limit);
    for (const char* name : {"big.fx", "huge.fx"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_TRUE(manager.LoadShader(name).IsEmpty());
        // The lookup inserts a zero when the name is absent, so this holds just when LoadFile was
        // not called for the file.
        EXPECT_EQ(host.reads[name], 0);
        EXPECT_TRUE(log.Contains(std::string("ShaderManagerImpl::LoadShader: file '") + name + "' has "));
        EXPECT_TRUE(log.Contains("more than the 1048576 allowed; not read"));
        EXPECT_FALSE(log.Contains("does not exist"));
    }

    // A parameter file above the limit leaves the definition an empty set.
    host.sizes["params.txt"] = limit + 1;
    // Valid text, so an entry count of 0 shows that it was not parsed, rather than that it had
    // nothing to offer.
    host.files["params.txt"] = "float1 gloss = 8";
    Ptr<ShaderDef> definition(new ShaderEffectDef("a.fx", "params.txt", false, "a"));
    definition->Bind(&renderer);
    ASSERT_NE(definition->GetParamSet(), nullptr);
    EXPECT_EQ(definition->GetParamSet()->GetEntryCount(), 0);
    EXPECT_EQ(host.reads["params.txt"], 0);
}

// ---- Replacements

const char* const kReplacements = R"(<shaderreplacements>
  <replacementgroup edition="gold">
    <shader cgfxid="Water" paramfile="water_gold.txt"/>
    <shader cgfxid="lava" shaderfile="lava_gold.fx"/>
    <shader cgfxid="skin" shaderfile="skin_gold.fx" paramfile="skin_gold.txt"/>
    <shader shaderfile="orphan.fx"/>
    <shader cgfxid="rock" shaderfile="rock_gold.fx" colour="red"/>
    <shader cgfxid="ice" paramfile="ice_missing.txt"/>
    <shader cgfxid="snow" paramfile="snow_big.txt"/>
  </replacementgroup>
  <replacementgroup edition="silver">
    <shader cgfxid="water" shaderfile="water_silver.fx"/>
  </replacementgroup>
  <replacementgroup>
    <shader cgfxid="sky" shaderfile="sky2.fx" paramfile="sky2.txt"/>
  </replacementgroup>
</shaderreplacements>)";

TEST_F(ShaderManagerTest, ReplacementsComeFromTheMatchingGroupsAndSkipFaultyElements)
{
    host.SetReplacements(kReplacements);
    // Differs from the group's "gold" in both case and length, yet must select it, so the
    // comparison is not an exact one. The "silver" group stays out, and the group without an
    // attribute applies as well.
    host.properties["edition"] = "Golden";
    host.files["water_gold.txt"] = "float1 gloss = 4";
    host.files["skin_gold.txt"] = "float4 tint = 1, 1, 1, 1";
    host.files["sky2.txt"] = "float1 haze = 0.5";
    host.files["snow_big.txt"] = "float1 flakes = 2";
    host.sizes["snow_big.txt"] = ShaderManagerImpl::MAX_FILE_BYTES + 1;
    LogCapture log;
    manager.InitReplacements();
    const Array<ShaderManagerImpl::ShaderReplacement>& replacements = manager.GetReplacements();
    struct Expected {
        const char* id;
        const char* shaderFile;
        const char* paramText;
    };
    // The gold group has seven elements. One without an id and one with an unknown attribute are
    // dropped, which leaves five; the group without conditions adds "sky" for six. Document order
    // and the spelling of the ids are kept, and ParamText holds the file's content, not its name.
    const Expected expected[] = {{"Water", "", "float1 gloss = 4"},
                                 {"lava", "lava_gold.fx", ""},
                                 {"skin", "skin_gold.fx", "float4 tint = 1, 1, 1, 1"},
                                 {"ice", "", ""},
                                 {"snow", "", ""},
                                 {"sky", "sky2.fx", "float1 haze = 0.5"}};
    ASSERT_EQ(replacements.GetQuantity(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(replacements[i].Id, String(expected[i].id));
        EXPECT_EQ(replacements[i].ShaderFile, String(expected[i].shaderFile));
        EXPECT_EQ(replacements[i].ParamText, String(expected[i].paramText));
    }
    // A parameter file that fails to load, whether missing or too large, costs only the text: the
    // replacement itself stays listed with empty ParamText.
    EXPECT_TRUE(log.Contains("ShaderManagerImpl::ShaderReplacement: failed to load 'ice_missing.txt'"));
    EXPECT_TRUE(log.Contains("ShaderManagerImpl::ShaderReplacement: failed to load 'snow_big.txt'"));
    EXPECT_EQ(host.reads["snow_big.txt"], 0);

    // Reading again starts from an empty list.
    manager.InitReplacements();
    EXPECT_EQ(manager.GetReplacements().GetQuantity(), 6);
}

// Separates two reasons for an empty list. Having no application is normal and stays silent, while
// an application whose document lacks the element is worth a log line.
TEST_F(ShaderManagerTest, WithoutAnApplicationThereAreNoReplacementsAndWithoutTheElementALine)
{
    LogCapture log;
    manager.InitReplacements();
    EXPECT_EQ(manager.GetReplacements().GetQuantity(), 0);
    EXPECT_FALSE(log.Contains("can't find shader replacements"));
    host.SetReplacements("<other/>");
    manager.InitReplacements();
    EXPECT_TRUE(log.Contains("ShaderManagerImpl::InitReplacements; can't find shader replacements"));
    EXPECT_EQ(manager.GetReplacements().GetQuantity(), 0);
}

TEST_F(ShaderManagerTest, AReplacementChangesParametersAndEffectFilesButNeverAProgramsFile)
{
    host.SetReplacements(kReplacements);
    host.properties["edition"] = "gold";
    host.files["water_gold.txt"] = "float1 gloss = 4";
    host.files["skin_gold.txt"] = "float4 tint = 1, 1, 1, 1";
    // Two assignments here against one in water_gold.txt, so the entry count reveals which of the
    // two texts the parameter set was made from.
    host.files["water.txt"] = "float1 gloss = 1; float1 depth = 2";
    manager.InitReplacements();
    struct Case {
        const char* label;
        Ptr<ShaderDef> definition;
        const char* effectFile;
        const char* parameterText;
        int32_t entries;
        const char* line;
    };
    // The ids "WATER" and "Skin" differ in case from the document and must still match. The last
    // case has an id that no replacement names, so it keeps its own file with two entries, and its
    // replacement text stays empty.
    const std::vector<Case> cases = {
        {"params only", new ShaderEffectDef("water.fx", "water.txt", false, "WATER"), "water.fx",
         "float1 gloss = 4", 1, "'WATER': replacing params to 'float1 gloss = 4'"},
        {"file only", new ShaderEffectDef("lava.fx", "", false, "lava"), "lava_gold.fx", "", 0,
         "'lava': replacing shader file to 'lava_gold.fx'"},
        {"both", new ShaderEffectDef("skin.fx", "", false, "skin"), "skin_gold.fx", "float4 tint = 1, 1, 1, 1", 1,
         "'skin': replacing params to 'float4 tint = 1, 1, 1, 1', shader file to 'skin_gold.fx'"},
        {"program takes the params only", new ShaderProgramDef("skin.vp", "skin.fp", "", false, "Skin"), nullptr,
         "float4 tint = 1, 1, 1, 1", 1, "'Skin': replacing params to 'float4 tint = 1, 1, 1, 1'"},
        {"no replacement", new ShaderEffectDef("water.fx", "water.txt", false, "river"), "water.fx", "", 2,
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // The capture is set to the shader log at info level, because the lines about replacements
        // are what this test looks for.
        LogCapture log(gLogShader, LOG_INFO);
        test.definition->Bind(&renderer);
        // A null effectFile marks the one program definition; both casts below rely on this. Its
        // replacement names a shader file too, but a single effect file cannot stand in for a
        // vertex and pixel pair, so both names must be unchanged.
        if (test.effectFile != nullptr) {
            EXPECT_EQ(static_cast<ShaderEffectDef*>(test.definition.Get())->GetEffectFileName(),
                      String(test.effectFile));
        } else {
            auto* program = static_cast<ShaderProgramDef*>(test.definition.Get());
            EXPECT_EQ(program->GetVertexFileName(), String("skin.vp"));
            EXPECT_EQ(program->GetPixelFileName(), String("skin.fp"));
            EXPECT_FALSE(log.Contains("shader file to"));
        }
        EXPECT_EQ(test.definition->GetParameterText(), String(test.parameterText));
        ASSERT_NE(test.definition->GetParamSet(), nullptr);
        EXPECT_EQ(test.definition->GetParamSet()->GetEntryCount(), test.entries);
        if (test.line != nullptr) {
            // Exactly one line per load; when parameters and file both change, they share that
            // line.
            EXPECT_EQ(log.Count(test.line), 1);
        } else {
            EXPECT_FALSE(log.Contains("replacing"));
        }
    }
}

TEST(ShaderManager, ManagersAreCountedWhileTheyLive)
{
    // Managers made elsewhere may be alive at this point, so the counts are compared with this
    // starting value and not with zero.
    const int32_t before = ShaderManagerImpl::GetLiveCount();
    {
        ShaderManagerImpl first(nullptr);
        auto* second = new ShaderManagerImpl(nullptr);
        EXPECT_EQ(ShaderManagerImpl::GetLiveCount(), before + 2);
        delete second;
        EXPECT_EQ(ShaderManagerImpl::GetLiveCount(), before + 1);
    }
    EXPECT_EQ(ShaderManagerImpl::GetLiveCount(), before);
}

// ---- Which manager a definition belongs to

TEST_F(ShaderManagerTest, ADefinitionLeavesTheManagerThatListsItWhicheverRendererIsCurrent)
{
    // Either way the definition's own renderer is not the current one when the definition dies. It
    // must find its manager through the pointer it stored when listed, not through the current
    // renderer.
    struct Case {
        const char* label;
        bool otherStaysCurrent;
    };
    for (const Case& test : {Case{"another renderer is current", true}, Case{"no renderer is current", false}}) {
        SCOPED_TRACE(test.label);
        Ptr<ShaderDef> definition(new ShaderEffectDef("missing.fx", "", false, "snow"));
        definition->Bind(&renderer);
        ASSERT_EQ(manager.GetShaderCount(), 1);
        EXPECT_EQ(definition->GetManager(), &manager);

        // This renderer has no manager. Looking for the list through it would find nothing, and
        // the entry would stay behind.
        auto other = std::make_unique<ContextRenderer>(nullptr);
        if (!test.otherStaysCurrent)
            other.reset();
        ASSERT_NE(Renderer::GetCurrent(), &renderer);
        definition = nullptr;
        EXPECT_EQ(manager.GetShaderCount(), 0);
        EXPECT_EQ(manager.GetShader(0), nullptr);
    }
}

TEST_F(ShaderManagerTest, UnbindReleasesThroughTheOwnManagerAndAGoneManagerIsForgotten)
{
    Ptr<ShaderDef> definition(new ShaderEffectDef("missing.fx", "", false, "snow"));
    definition->Bind(&renderer);
    ASSERT_EQ(manager.GetShaderCount(), 1);
    {
        // A different renderer is made while the definition is still bound, so Unbind cannot lean
        // on the current renderer to reach the right list.
        ContextRenderer other(nullptr);
        definition->Unbind();
        EXPECT_EQ(manager.GetShaderCount(), 0);
        EXPECT_EQ(definition->GetManager(), nullptr);
    }

    Ptr<ShaderDef> outliving(new ShaderEffectDef("missing.fx", "", false, "ice"));
    {
        // At the end of this block the renderer goes first, then the manager, then the host, while
        // the definition outside lives on.
        MemoryHost shortHost;
        ShaderManagerImpl shortManager(&shortHost);
        ContextRenderer shortRenderer(&shortManager);
        outliving->Bind(&shortRenderer);
        EXPECT_EQ(outliving->GetManager(), &shortManager);
        // The manager outlives its renderer here; it must not reach it.
        shortManager.Initialize(nullptr);
    }
    // The manager went first; the definition no longer reaches it.
    EXPECT_EQ(outliving->GetManager(), nullptr);
    // Runs the definition's destructor after its manager is gone; with a stale pointer it would
    // reach into freed stack storage.
    outliving = nullptr;

    // One manager at a time: listing in a second takes it out of the first.
    Ptr<ShaderDef> moved(new ShaderEffectDef("missing.fx", "", false, "slush"));
    MemoryHost secondHost;
    ShaderManagerImpl second(&secondHost);
    manager.AddShader(moved.Get());
    // A definition stores one manager pointer. Were it left in the first list too, its destruction
    // would clear only the second, and the first would keep a dangling entry.
    second.AddShader(moved.Get());
    EXPECT_EQ(manager.GetShaderCount(), 0);
    EXPECT_EQ(second.GetShaderCount(), 1);
    EXPECT_EQ(moved->GetManager(), &second);
}

// ---- Programs and effects

TEST_F(ShaderManagerTest, ProgramDefinitionsShareAProgramPerFileThatOutlivesOneUnload)
{
    host.files["skin.vert"] = "void main() { gl_Position = vec4(0.0); }";
    host.files["skin.frag"] = "void main() { gl_FragColor = vec4(1.0); }";
    host.files["glow.frag"] = "void main() { gl_FragColor = vec4(0.5); }";
    // The runtime is given the same text that the host holds for the file, so the source read
    // through the manager is one it knows. The handle is kept to look the program up after its
    // release.
    const ShaderRuntime::Handle vertexHandle = renderer.runtime.AddProgram(host.files["skin.vert"]);
    renderer.runtime.AddProgram(host.files["skin.frag"]);
    renderer.runtime.AddProgram(host.files["glow.frag"]);
    Ptr<ShaderProgramDef> first(new ShaderProgramDef("skin.vert", "skin.frag", "", false, ""));
    Ptr<ShaderProgramDef> second(new ShaderProgramDef("skin.vert", "glow.frag", "", false, ""));
    EXPECT_TRUE(first->Bind(&renderer));
    EXPECT_TRUE(second->Bind(&renderer));
    ASSERT_NE(first->GetVertexProgram(), nullptr);
    EXPECT_EQ(first->GetVertexProgram(), second->GetVertexProgram());
    EXPECT_EQ(first->GetVertexProgram()->GetStage(), 1);
    EXPECT_EQ(first->GetPixelProgram()->GetStage(), 0);
    EXPECT_NE(first->GetPixelProgram(), second->GetPixelProgram());
    EXPECT_TRUE(first->GetVertexProgram()->IsLoaded());
    // The vertex source was read once; three programs live in the context.
    EXPECT_EQ(host.reads["skin.vert"], 1);
    // Two definitions with two files each would make four programs; the shared vertex file brings
    // it down to three.
    EXPECT_EQ(renderer.context.GetProgramCount(), 3);

    // An extra reference that keeps the vertex program alive, so comparing its address after the
    // first unload stays meaningful.
    Ptr<CgProgram> shared(second->GetVertexProgram());
    first->Unbind();
    EXPECT_EQ(first->GetVertexProgram(), nullptr);
    EXPECT_EQ(second->GetVertexProgram(), shared.Get());
    // Only skin.frag is gone. The vertex program and glow.frag are still in use by the second
    // definition.
    EXPECT_EQ(renderer.context.GetProgramCount(), 2);
    // The extra reference has to go before the second unload, so that nothing here still holds the
    // vertex program when the count is expected to reach zero.
    shared = nullptr;
    second->Unbind();
    EXPECT_EQ(renderer.context.GetProgramCount(), 0);
    EXPECT_TRUE(renderer.runtime.FindProgram(vertexHandle)->destroyed);
}

TEST_F(ShaderManagerTest, LockableEffectsTellValidProgramsAndEffectsApart)
{
    host.files["a.vert"] = "vertex a";
    host.files["a.frag"] = "fragment a";
    host.files["water.xml"] = "water effect";
    host.files["broken.xml"] = "broken effect";
    renderer.runtime.AddProgram("vertex a");
    renderer.runtime.AddProgram("fragment a");
    const ShaderRuntime::Handle water = renderer.runtime.AddEffect("water effect");
    renderer.runtime.AddPass(renderer.runtime.AddTechnique(water, "main"));
    const ShaderRuntime::Handle broken = renderer.runtime.AddEffect("broken effect");
    // The false argument makes the technique invalid: the effect's source is known to the runtime,
    // but the definition must still fail to load.
    renderer.runtime.AddTechnique(broken, "never", false);

    struct Case {
        const char* label;
        Ptr<ShaderDef> definition;
        bool loads;
        bool valid;
        bool effect;
    };
    const std::vector<Case> cases = {
        {"program pair", new ShaderProgramDef("a.vert", "a.frag", "", false, "a"), true, true, false},
        {"missing pixel program", new ShaderProgramDef("a.vert", "none.frag", "", false, "b"), false, false, false},
        {"valid effect", new ShaderEffectDef("water.xml", "", false, "water"), true, true, true},
        {"effect without a valid technique", new ShaderEffectDef("broken.xml", "", false, "broken"), false, false,
         false},
        {"missing effect file", new ShaderEffectDef("none.xml", "", false, "none"), false, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // The effect is made before its definition is bound and is not touched afterwards, so the
        // change from invalid to valid must be read from the definition on demand.
        Ptr<LockableEffect> effect(new LockableEffect(nullptr, test.definition));
        EXPECT_FALSE(effect->HasValidShader());
        EXPECT_EQ(test.definition->Bind(&renderer), test.loads);
        EXPECT_EQ(effect->HasValidShader(), test.valid);
        EXPECT_EQ(effect->HasShaderEffect(), test.effect);
    }
    Ptr<LockableEffect> plain(new LockableEffect());
    EXPECT_FALSE(plain->HasValidShader());
    EXPECT_FALSE(plain->HasShaderEffect());

    // Two effect definitions of one file share the effect; a parameter set
    // connects to it.
    host.files["water.params"] = "float1 gloss = 8";
    Ptr<ShaderEffectDef> again(new ShaderEffectDef("water.xml", "water.params", false, "water2"));
    EXPECT_TRUE(again->Bind(&renderer));
    // Index 2 is the "valid effect" case. The vector still holds that definition in its bound
    // state, which is what keeps the shared effect alive to be found again.
    EXPECT_EQ(again->GetEffect(), static_cast<ShaderEffectDef*>(cases[2].definition.Get())->GetEffect());
    EXPECT_EQ(again->GetEffect()->GetName(), String("water.xml"));
    EXPECT_EQ(host.reads["water.xml"], 1);
}

TEST_F(ShaderManagerTest, TheContextReadsIncludesThroughTheManager)
{
    host.files["lib.glsl"] = "float tint() { return 1.0; }";
    // Included files obey the same size limit as top-level ones, so the context must not fetch
    // them from the host by a way of its own.
    host.sizes["big.glsl"] = ShaderManagerImpl::MAX_FILE_BYTES + 1;
    host.files["big.glsl"] = "x";
    Ptr<ShaderDef> definition(new ShaderEffectDef("none.xml", "", false, "none"));
    definition->Bind(&renderer);
    std::string text;
    EXPECT_TRUE(renderer.context.LoadShaderText("lib.glsl", text));
    EXPECT_EQ(text, "float tint() { return 1.0; }");
    LogCapture log;
    EXPECT_FALSE(renderer.context.LoadShaderText("big.glsl", text));
    // Both failures are reported by the return value; the text argument is not checked after them.
    EXPECT_FALSE(renderer.context.LoadShaderText("gone.glsl", text));
    EXPECT_TRUE(log.Contains("ShaderManagerImpl::LoadShader: file 'gone.glsl' does not exist."));
    EXPECT_EQ(host.reads["big.glsl"], 0);
}

} // namespace ShaderManagerImplTestLocal
