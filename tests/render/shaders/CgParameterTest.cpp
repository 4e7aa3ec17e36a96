/*
 * Checks CgParameter as the layer between the renderer and the shader runtime: it translates types
 * and semantics into table indices, refuses values of the wrong type, and reports runtime errors.
 * A test adds a parameter to FakeShaderRuntime, wraps the returned handle in a CgParameter built
 * on a CgContext, and then reads the fake's record of that handle, such as its floats, ints and
 * setCount. A setCount of 0 proves that a refused value never got as far as the runtime. The final
 * test turns to CgContext itself, with its list of definitions and its current-context pointer.
 */
#include "render/shaders/CgParameter.h"

#include "platform/shaders/FakeShaderRuntime.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderSemantics.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace CgParameterTestLocal {

using namespace Ro3;

// Runtime types without a code of their own fall back to CG_PARAM_UNKNOWN and are logged under the
// runtime's type name. Sampler3D is such a case even though the runtime has a distinct value for
// it.
TEST(CgParameter, RuntimeTypesMapOntoTheTypeCodes)
{
    struct Case {
        ShaderValueType runtimeType;
        const char* typeName;
        int32_t code;
        bool logsNotImplemented;
    };
    const std::vector<Case> cases = {
        {ShaderValueType::Float, "float", CG_PARAM_FLOAT1, false},
        {ShaderValueType::Float3, "float3", CG_PARAM_FLOAT3, false},
        {ShaderValueType::Float4, "float4", CG_PARAM_FLOAT4, false},
        {ShaderValueType::Float4x4, "float4x4", CG_PARAM_FLOAT4X4, false},
        {ShaderValueType::Array, "array", CG_PARAM_ARRAY, false},
        {ShaderValueType::Struct, "struct", CG_PARAM_STRUCT, false},
        {ShaderValueType::Sampler1D, "sampler1D", CG_PARAM_SAMPLER1D, false},
        {ShaderValueType::Sampler2D, "sampler2D", CG_PARAM_SAMPLER2D, false},
        {ShaderValueType::SamplerCube, "samplerCUBE", CG_PARAM_SAMPLERCUBE, false},
        {ShaderValueType::Int, "int", CG_PARAM_INT, false},
        {ShaderValueType::Texture, "texture", CG_PARAM_TEXTURE, false},
        {ShaderValueType::Sampler3D, "sampler3D", CG_PARAM_UNKNOWN, true},
        {ShaderValueType::Other, "float2x3", CG_PARAM_UNKNOWN, true},
    };
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typeName);
        // Opened before the parameter is built, so the message is caught whether construction or
        // the type query writes it.
        LogCapture log;
        Ptr<CgParameter> parameter(
            new CgParameter(&context, runtime.AddParameter("p", test.runtimeType, "", test.typeName)));
        EXPECT_EQ(parameter->GetParameterType(), test.code);
        EXPECT_EQ(std::string(parameter->GetName().GetText()), "p");
        EXPECT_EQ(log.Contains(std::string("CgParameter: CG parameter '") + test.typeName + "' not implemented!"),
                  test.logsNotImplemented);
    }
}

// Going from code to name and back proves that the names are distinct: if two codes shared a name,
// the search could return only one of them and the other would fail.
TEST(CgParameter, TypeNamesAndCodesAreOneTable)
{
    for (int32_t code = 0; code < kCgParameterTypeCount; ++code)
        EXPECT_EQ(FindCgParameterType(GetCgParameterTypeName(code)), code);
    EXPECT_STREQ(GetCgParameterTypeName(CG_PARAM_SAMPLERCUBE), "samplerCUBE");
    // An unlisted name gives -1, and so does "Float4", because the comparison is case-sensitive.
    EXPECT_EQ(FindCgParameterType("float2"), -1);
    EXPECT_EQ(FindCgParameterType("Float4"), -1);
    // The count is one past the last code. The answer is null, so a caller has to check it before
    // using it as a string.
    EXPECT_EQ(GetCgParameterTypeName(kCgParameterTypeCount), nullptr);
}

// The match is exact and case-sensitive: "WORLD" gives 0 but "world" gives -1. An empty semantic
// also gives -1, so the index alone cannot tell a parameter without a semantic from one with an
// unlisted semantic.
TEST(CgParameter, SemanticIndexIsThePositionOfTheSemanticInTheTable)
{
    struct Case {
        const char* semantic;
        int32_t index;
    };
    const std::vector<Case> cases = {
        {"WORLD", 0},         {"VIEWPROJECTION", 4}, {"LIGHTPOS3", 14},     {"SPOTLIGHTPARAMS0", 31},
        {"TextureMatrix", 42}, {"BoundingSphere", 51}, {"world", -1},       {"", -1},
        {"COLOR0", -1},
    };
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.semantic);
        Ptr<CgParameter> parameter(
            new CgParameter(&context, runtime.AddParameter("p", ShaderValueType::Float4x4, test.semantic)));
        EXPECT_EQ(parameter->GetSemanticIndex(), test.index);
    }
    // Valid indices run from 0 to 51, with "BoundingSphere" last. The fixed positions guard the
    // table's order: a name inserted near the front would move "VIEWPROJECTION" from 4 to 5 and
    // break this test.
    EXPECT_EQ(kShaderSemanticCount, 52);
    EXPECT_STREQ(GetShaderSemanticName(5), "WORLDVIEWPROJECTION");
    EXPECT_EQ(GetShaderSemanticName(52), nullptr);
}

TEST(CgParameter, SettersRefuseOtherTypesWithoutTouchingTheRuntime)
{
    Matrix4f matrix;
    // Sixteen different values, 1 to 16, make a transposed or shifted copy visible.
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<float>(i + 1);
    // Wrapping the call in a std::function lets setters with different argument types share one
    // loop; `expected` is what the runtime must hold after an accepted call.
    struct Setter {
        const char* label;
        int32_t acceptedType;
        std::function<bool(CgParameter&)> call;
        std::vector<float> expected;
    };
    // The SetMatrix4 lambda captures the matrix by reference, so the matrix has to be declared
    // before this table and filled before the loop runs.
    const std::vector<Setter> setters = {
        {"SetFloat", CG_PARAM_FLOAT1, [](CgParameter& p) { return p.SetFloat(2.5f); }, {2.5f}},
        {"SetVector4", CG_PARAM_FLOAT4, [](CgParameter& p) { return p.SetVector4(ColorRGBA(1, 2, 3, 4)); },
         {1, 2, 3, 4}},
        {"SetMatrix4", CG_PARAM_FLOAT4X4, [&](CgParameter& p) { return p.SetMatrix4(matrix); },
         std::vector<float>(matrix.m, matrix.m + 16)},
    };
    // Pairs each runtime type with the code it maps to. Three setters over seven types make 21
    // combinations, of which three are accepted, one for each setter.
    const std::vector<std::pair<ShaderValueType, int32_t>> types = {
        {ShaderValueType::Float, CG_PARAM_FLOAT1},       {ShaderValueType::Float3, CG_PARAM_FLOAT3},
        {ShaderValueType::Float4, CG_PARAM_FLOAT4},      {ShaderValueType::Float4x4, CG_PARAM_FLOAT4X4},
        {ShaderValueType::Int, CG_PARAM_INT},            {ShaderValueType::Sampler2D, CG_PARAM_SAMPLER2D},
        {ShaderValueType::Array, CG_PARAM_ARRAY},
    };
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    for (const Setter& setter : setters) {
        for (const auto& [runtimeType, code] : types) {
            SCOPED_TRACE(std::string(setter.label) + " on " + GetCgParameterTypeName(code));
            // A new parameter for each combination, so that setCount reflects this one call.
            const auto handle = runtime.AddParameter("p", runtimeType);
            Ptr<CgParameter> parameter(new CgParameter(&context, handle));
            const bool accepted = code == setter.acceptedType;
            EXPECT_EQ(setter.call(*parameter), accepted);
            EXPECT_EQ(runtime.Find(handle)->setCount, accepted ? 1 : 0);
            if (accepted) {
                EXPECT_EQ(runtime.Find(handle)->floats, setter.expected);
            }
        }
    }
}

// An array parameter has a type code of its own, so the plain setters refuse it; values go in
// through its elements, each of which has its own handle in the runtime.
TEST(CgParameter, ArraysTakeASizeAndMatrixElementsInRange)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const auto matrices = runtime.AddArrayParameter("texm", ShaderValueType::Float4x4, 2, "TextureMatrix");
    const auto vectors = runtime.AddArrayParameter("vecs", ShaderValueType::Float4, 2);
    Ptr<CgParameter> matrixArray(new CgParameter(&context, matrices));
    Ptr<CgParameter> vectorArray(new CgParameter(&context, vectors));
    Matrix4f matrix;
    matrix.MakeIdentity();
    // An identity matrix equals its transpose and would hide a swap of rows and columns. This
    // value sits off the diagonal: row 0, column 3 is stored at 0 * 4 + 3 = 3, which is where the
    // element is checked for 7 below.
    matrix(0, 3) = 7.0f;

    EXPECT_TRUE(matrixArray->SetArraySize(2));
    EXPECT_EQ(runtime.Find(matrices)->arraySize, 2);
    EXPECT_TRUE(matrixArray->SetArrayElementMatrix4(1, matrix));
    const auto element = runtime.Find(matrices)->elements[1];
    EXPECT_EQ(runtime.Find(element)->floats, std::vector<float>(matrix.m, matrix.m + 16));
    EXPECT_EQ(runtime.Find(element)->floats[3], 7.0f);

    // With two elements the valid indices are 0 and 1, so both 2 and -1 are refused.
    EXPECT_FALSE(matrixArray->SetArrayElementMatrix4(2, matrix));
    EXPECT_FALSE(matrixArray->SetArrayElementMatrix4(-1, matrix));
    // Index 0 is in range here, so the refusal comes from the element type, which is Float4 and
    // not a matrix.
    EXPECT_FALSE(vectorArray->SetArrayElementMatrix4(0, matrix));
    EXPECT_EQ(runtime.Find(runtime.Find(vectors)->elements[0])->setCount, 0);
    EXPECT_FALSE(vectorArray->SetMatrix4(matrix));
    EXPECT_FALSE(vectorArray->SetFloat(1.0f));
}

// The entry's type has to equal the parameter's: a float1 entry does not fill a float4, nor an int
// entry a float. The floats and ints of a case are what the runtime holds afterwards, hence empty
// for refused entries.
TEST(CgParameter, SetFromParamEntrySetsOnlyEntriesOfItsOwnType)
{
    struct Case {
        const char* text;
        ShaderValueType runtimeType;
        bool accepted;
        std::vector<float> floats;
        std::vector<int32_t> ints;
    };
    // Equal types are not enough by themselves: the texture entry matches its parameter and is
    // still refused, while the sampler2D entry is accepted without storing its 1.
    const std::vector<Case> cases = {
        {"float1 p = 4", ShaderValueType::Float, true, {4}, {}},
        {"float3 p = 1,2,3", ShaderValueType::Float3, true, {1, 2, 3}, {}},
        {"float4 p = 1,2,3,4", ShaderValueType::Float4, true, {1, 2, 3, 4}, {}},
        {"float4x4 p = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", ShaderValueType::Float4x4, true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}},
        {"int p = 9", ShaderValueType::Int, true, {}, {9}},
        // A two-dimensional sampler is bound elsewhere: accepted, nothing set.
        {"sampler2D p = 1", ShaderValueType::Sampler2D, true, {}, {}},
        {"float1 p = 4", ShaderValueType::Float4, false, {}, {}},
        {"int p = 9", ShaderValueType::Float, false, {}, {}},
        {"texture p = 1", ShaderValueType::Texture, false, {}, {}},
    };
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Ptr<CgParamSet> set(new CgParamSet());
        set->ParseFrom(test.text);
        ASSERT_EQ(set->GetEntryCount(), 1);
        const auto handle = runtime.AddParameter("p", test.runtimeType);
        Ptr<CgParameter> parameter(new CgParameter(&context, handle));
        // Called directly and not through CgParamSet::Apply, so the entry needs no connected
        // parameter.
        EXPECT_EQ(parameter->SetFromParamEntry(*set->GetEntry(0)), test.accepted);
        EXPECT_EQ(runtime.Find(handle)->floats, test.floats);
        EXPECT_EQ(runtime.Find(handle)->ints, test.ints);
    }
}

// SetFloat fits this parameter, so it returns false only because of the runtime's error. The log
// carries the failing operation, the error's name and the runtime's listing.
TEST(CgParameter, RuntimeErrorsAreLoggedWithTheOperationAndListing)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    Ptr<CgParameter> gloss(new CgParameter(&context, runtime.AddParameter("gloss", ShaderValueType::Float)));
    LogCapture log;
    runtime.FailNextCall("CG_INVALID_PARAMETER_ERROR", "(12) : error C1008");
    EXPECT_FALSE(gloss->SetFloat(1.0f));
    EXPECT_TRUE(log.Contains("CgParameter::SetFloat:, CG error CG_INVALID_PARAMETER_ERROR"));
    EXPECT_TRUE(log.Contains("listing: (12) : error C1008"));
    // The error was taken: the next call succeeds.
    EXPECT_TRUE(gloss->SetFloat(2.0f));
}

// Connecting comes first, because DetachContext cuts the parameter off from the runtime.
TEST(CgParameter, ADetachedParameterNoLongerReachesTheRuntime)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const auto handle = runtime.AddParameter("gloss", ShaderValueType::Float);
    Ptr<CgParameter> gloss(new CgParameter(&context, handle));
    Ptr<CgParameter> other(new CgParameter(&context, runtime.AddParameter("other", ShaderValueType::Float)));
    EXPECT_TRUE(gloss->ConnectTo(other.Get()));
    // The link is recorded on the parameter ConnectTo was called on, and it points at the handle
    // of the argument.
    EXPECT_EQ(runtime.Find(handle)->connectedTo, other->GetHandle());
    EXPECT_FALSE(gloss->ConnectTo(nullptr));
    gloss->DetachContext();
    EXPECT_EQ(gloss->GetContext(), nullptr);
    // The type still fits, so the refusal is due to the lost context. It is a plain false and not
    // a crash on the null pointer.
    EXPECT_FALSE(gloss->SetFloat(1.0f));
    EXPECT_EQ(runtime.Find(handle)->setCount, 0);
}

// Gives the context test a ShaderDef with fixed constructor values, so two instances differ only
// in identity.
class PlainDef : public ShaderDef {
public:
    PlainDef() : ShaderDef("params.txt", false, "plain") {}
};

TEST(CgContext, DefinitionsAreEnteredOnceAndTheCurrentContextIsForgottenWhenDeleted)
{
    FakeShaderRuntime runtime;
    // A raw pointer, because the test has to delete the context midway and look at the static
    // state afterwards.
    auto* context = new CgContext(nullptr, &runtime);
    Ptr<PlainDef> firstDef(new PlainDef());
    Ptr<PlainDef> secondDef(new PlainDef());
    ShaderDef* first = firstDef.Get();
    ShaderDef* second = secondDef.Get();
    EXPECT_EQ(context->AddDefinition(first), 0);
    // The second definition has the same contents as the first and still gets its own index:
    // entries are told apart by object, not by value. Adding the first again returns its old
    // index, 0, and leaves the count at 2.
    EXPECT_EQ(context->AddDefinition(second), 1);
    EXPECT_EQ(context->AddDefinition(first), 0);
    EXPECT_EQ(context->GetDefinitionCount(), 2);
    CgContext::SetCurrent(context);
    EXPECT_EQ(CgContext::GetCurrent(), context);
    delete context;
    // The destructor has to clear the current pointer, or GetCurrent would hand out a deleted
    // context.
    EXPECT_EQ(CgContext::GetCurrent(), nullptr);
}

} // namespace CgParameterTestLocal
