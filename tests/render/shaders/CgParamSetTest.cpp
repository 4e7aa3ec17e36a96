/*
 * Takes CgParamSet from text to shader runtime: ParseFrom turns entries of the form "type name =
 * values", separated by semicolons, into typed entries, and Apply hands those that have a
 * connected CgParameter to the runtime. Parsing leaves entries unconnected, so a test has to set
 * `connected` itself between ParseFrom and Apply. The parsing test runs a table of texts, while
 * the Apply tests read FakeShaderRuntime's record of each parameter by handle to see what arrived.
 * LogCapture tells an entry that is skipped silently from one that is reported.
 */
#include "render/shaders/CgParamSet.h"

#include "platform/shaders/FakeShaderRuntime.h"
#include "render/shaders/CgContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CgParamSetTestLocal {

using namespace Ro3;

// One row of the parsing table. Only the entries that must survive are listed, so a dropped entry
// shows in the count, and logsUnparsable is checked both ways: false demands that the message is
// absent.
struct ParseCase {
    const char* label;
    const char* text;
    // The entries expected, in order: name, type, floats, ints.
    struct Entry {
        const char* name;
        int32_t type;
        std::vector<float> floats;
        std::vector<int32_t> ints;
    };
    std::vector<Entry> entries;
    bool logsUnparsable;
};

// Copying into a std::vector compares the number of values as well as the values: a float3 has to
// hold exactly three floats, even when the text gave two.
std::vector<float> FloatsOf(const CgParamEntry& entry)
{
    return std::vector<float>(entry.floats.begin(), entry.floats.end());
}

std::vector<int32_t> IntsOf(const CgParamEntry& entry)
{
    return std::vector<int32_t>(entry.ints.begin(), entry.ints.end());
}

TEST(CgParamSet, ParseFromReadsEntriesAndSkipsWhatItCannotRead)
{
    // A wrong number of values does not drop an entry: "float3 dir = 1, 2" still yields dir, with
    // three zeros. Conversion to int goes toward zero, so -2.7 gives -2, and 1e30 is clamped
    // because casting an out-of-range float to int is undefined in C++. In the quoted row the
    // value text "3;4" stays in one piece and reads as 3.
    const std::vector<ParseCase> cases = {
        {"float4", "float4 tint = 1, 0.5, 0.25, 2", {{"tint", CG_PARAM_FLOAT4, {1, 0.5f, 0.25f, 2}, {}}}, false},
        {"float3 with two values keeps its zeros", "float3 dir = 1, 2",
         {{"dir", CG_PARAM_FLOAT3, {0, 0, 0}, {}}}, false},
        {"float3 with four values keeps its zeros", "float3 dir = 1, 2, 3, 4",
         {{"dir", CG_PARAM_FLOAT3, {0, 0, 0}, {}}}, false},
        {"float1 with two values keeps its zero", "float1 gloss = 8, 9", {{"gloss", CG_PARAM_FLOAT1, {0}, {}}}, false},
        {"an int with two values keeps its zero", "int count = 3, 4", {{"count", CG_PARAM_INT, {}, {0}}}, false},
        {"no equals sign is skipped silently", "float1 gloss 8", {}, false},
        {"one token on the left cannot be parsed", "float1 = 8", {}, true},
        {"three tokens on the left cannot be parsed", "float1 a b = 8", {}, true},
        {"a semicolon inside quotes does not split", "\"float1 a = 3;4\";float1 c = 5",
         {{"a", CG_PARAM_FLOAT1, {3}, {}}, {"c", CG_PARAM_FLOAT1, {5}, {}}}, false},
        {"leading line feeds are dropped", "float1 a = 1;\nfloat1 b = 2",
         {{"a", CG_PARAM_FLOAT1, {1}, {}}, {"b", CG_PARAM_FLOAT1, {2}, {}}}, false},
        {"an int is truncated", "int count = 3.9; int low = -2.7",
         {{"count", CG_PARAM_INT, {}, {3}}, {"low", CG_PARAM_INT, {}, {-2}}}, false},
        {"an int far out of range is held at the limit", "int big = 1e30", {{"big", CG_PARAM_INT, {}, {INT32_MAX}}},
         false},
        {"unknown and unlisted types are dropped", "unknown a = 1; float2 b = 1, 2; float1 c = 7",
         {{"c", CG_PARAM_FLOAT1, {7}, {}}}, false},
        {"a sampler keeps -1 and takes no value", "sampler2D tex = 4", {{"tex", CG_PARAM_SAMPLER2D, {}, {-1}}}, false},
        {"a matrix takes sixteen values", "float4x4 m = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
         {{"m", CG_PARAM_FLOAT4X4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}}}, false},
        {"empty text", "", {}, false},
    };
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.label);
        LogCapture log;
        // A fresh set is needed for each row, because ParseFrom appends to the entries a set
        // already holds.
        Ptr<CgParamSet> set(new CgParamSet());
        set->ParseFrom(test.text);
        // Stops the test on a wrong count, since the loop below dereferences GetEntry for each
        // expected index.
        ASSERT_EQ(set->GetEntryCount(), static_cast<int32_t>(test.entries.size()));
        for (size_t i = 0; i < test.entries.size(); ++i) {
            const CgParamEntry* entry = set->GetEntry(static_cast<int32_t>(i));
            EXPECT_EQ(std::string(entry->name.GetText()), test.entries[i].name);
            EXPECT_EQ(entry->type, test.entries[i].type);
            EXPECT_EQ(FloatsOf(*entry), test.entries[i].floats);
            EXPECT_EQ(IntsOf(*entry), test.entries[i].ints);
            EXPECT_EQ(entry->connected.Get(), nullptr);
        }
        EXPECT_EQ(log.Contains("CgParamSet::ParseFrom: could not parse"), test.logsUnparsable);
    }
}

// The good entry before the bad one is kept, and the message quotes the complete text of the bad
// entry, so a mistake can be found in a long parameter file.
TEST(CgParamSet, UnparsableEntryIsLoggedWhole)
{
    LogCapture log;
    Ptr<CgParamSet> set(new CgParamSet());
    set->ParseFrom("float1 gloss = 1;float1 = 8");
    EXPECT_EQ(set->GetEntryCount(), 1);
    EXPECT_TRUE(log.Contains("CgParamSet::ParseFrom: could not parse 'float1 = 8'"));
}

TEST(CgParamSet, ApplySetsConnectedParametersWithoutSemanticAndStopsAtTheFirstFailure)
{
    // Declared in order of dependence: the context takes the runtime's address and the parameters
    // take the context's. Destruction runs in reverse, so neither pointer outlives its target.
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const auto tintHandle = runtime.AddParameter("tint", ShaderValueType::Float4);
    const auto worldHandle = runtime.AddParameter("world", ShaderValueType::Float4x4, "WORLD");
    const auto wrongHandle = runtime.AddParameter("wrong", ShaderValueType::Float);
    const auto lateHandle = runtime.AddParameter("late", ShaderValueType::Float);
    Ptr<CgParameter> tint(new CgParameter(&context, tintHandle));
    Ptr<CgParameter> world(new CgParameter(&context, worldHandle));
    Ptr<CgParameter> wrong(new CgParameter(&context, wrongHandle));
    Ptr<CgParameter> late(new CgParameter(&context, lateHandle));

    Ptr<CgParamSet> set(new CgParamSet());
    set->ParseFrom("float4 tint = 1,2,3,4; float4x4 world = 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1; float1 unconnected = 3");
    ASSERT_EQ(set->GetEntryCount(), 3);
    set->GetEntry(0)->connected = tint;
    set->GetEntry(1)->connected = world;
    // True although the third entry has no parameter: an unconnected entry is passed over and does
    // not count as a failure.
    EXPECT_TRUE(set->Apply());
    EXPECT_EQ(runtime.Find(tintHandle)->floats, (std::vector<float>{1, 2, 3, 4}));
    // A parameter with a semantic is the renderer's to fill.
    EXPECT_EQ(runtime.Find(worldHandle)->setCount, 0);

    // An int entry connected to a float parameter fails; the later entry stays unset.
    set->ParseFrom("int wrong = 2; float1 late = 5");
    // The second ParseFrom adds to the first three entries, 3 + 2 = 5, so the new ones sit at
    // indices 3 and 4 and the earlier connections remain.
    ASSERT_EQ(set->GetEntryCount(), 5);
    set->GetEntry(3)->connected = wrong;
    set->GetEntry(4)->connected = late;
    EXPECT_FALSE(set->Apply());
    EXPECT_EQ(runtime.Find(wrongHandle)->setCount, 0);
    // The late entry fits its parameter, so a count of 0 shows that Apply returned at the failed
    // entry and did not carry on to the end.
    EXPECT_EQ(runtime.Find(lateHandle)->setCount, 0);
}

// Entry and parameter types agree here, so the failure can come only from the runtime. The message
// names SetFromParamEntry because Apply sets its parameters through that method.
TEST(CgParamSet, ApplyFailsWhenTheRuntimeReportsAnError)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    Ptr<CgParameter> gloss(new CgParameter(&context, runtime.AddParameter("gloss", ShaderValueType::Float)));
    Ptr<CgParamSet> set(new CgParamSet());
    set->ParseFrom("float1 gloss = 8");
    set->GetEntry(0)->connected = gloss;
    LogCapture log;
    // Armed last, right before Apply, so that no set-up call uses up the failure.
    runtime.FailNextCall("CG_INVALID_VALUE_TYPE_ERROR", "line 3: bad");
    EXPECT_FALSE(set->Apply());
    EXPECT_TRUE(log.Contains("CgParameter::SetFromParamEntry:, CG error CG_INVALID_VALUE_TYPE_ERROR"));
    EXPECT_TRUE(log.Contains("listing: line 3: bad"));
}

} // namespace CgParamSetTestLocal
