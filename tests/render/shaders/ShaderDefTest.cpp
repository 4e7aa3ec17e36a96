/*
 * Checks shader definitions as plain data: when two are equal, what a clone carries over, how the
 * sampler table grows, and what survives saving and loading. ShaderEffectDef and ShaderProgramDef
 * share the identifier, parameter file name and flag of ShaderDef, but their records differ, since
 * a program pair is saved with its two file names alone. As equality looks at the identifier
 * first, a loaded program pair can compare differently from the object that was saved.
 */
#include "render/shaders/ShaderDef.h"

#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ShaderDefTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(ShaderDef, EqualityFollowsIdentifiersAndFallsBackToProgramFilesWhenBothAreEmpty)
{
    struct Case {
        const char* label;
        Ptr<ShaderDef> left;
        Ptr<ShaderDef> right;
        bool equal;
    };
    // Parameter file and flag play no part: the rows with equal results differ in both or in
    // program files, and are still equal. With empty identifiers both program files have to match,
    // and a program pair never equals an effect there.
    const std::vector<Case> cases = {
        {"same identifier, other effect files", new ShaderEffectDef("a.fx", "a.txt", false, "water"),
         new ShaderEffectDef("b.fx", "b.txt", true, "water"), true},
        {"other identifiers", new ShaderEffectDef("a.fx", "", false, "water"),
         new ShaderEffectDef("a.fx", "", false, "lava"), false},
        {"same identifier, other programs", new ShaderProgramDef("a.vp", "a.fp", "", false, "skin"),
         new ShaderProgramDef("b.vp", "b.fp", "", false, "skin"), true},
        {"empty identifiers, other vertex programs", new ShaderProgramDef("a.vp", "a.fp", "", false, ""),
         new ShaderProgramDef("b.vp", "a.fp", "", false, ""), false},
        {"empty identifiers, other pixel programs", new ShaderProgramDef("a.vp", "a.fp", "", false, ""),
         new ShaderProgramDef("a.vp", "b.fp", "", false, ""), false},
        {"empty identifiers, same programs", new ShaderProgramDef("a.vp", "a.fp", "x.txt", false, ""),
         new ShaderProgramDef("a.vp", "a.fp", "y.txt", true, ""), true},
        {"empty identifiers, a program pair and an effect", new ShaderProgramDef("a.vp", "a.fp", "", false, ""),
         new ShaderEffectDef("a.fx", "", false, ""), false},
        {"none", new ShaderEffectDef("a.fx", "", false, "water"), nullptr, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(test.left->IsEqual(test.right.Get()), test.equal);
        // The reverse comparison is made only for two definitions of the same exact type. The null
        // row has no right side to call, and the mixed row is checked in one direction only.
        if (test.right && test.left->IsExactly(test.right->GetType())) {
            EXPECT_EQ(test.right->IsEqual(test.left.Get()), test.equal);
        }
    }
}

TEST(ShaderDef, ClonesKeepTheirNamesButNoParameterSet)
{
    Ptr<ShaderEffectDef> effect(new ShaderEffectDef("water.fx", "water.txt", true, "water"));
    // Name 1 is set before name 0 on purpose: the list has to grow to reach an index and then
    // accept the lower one, ending with two names.
    effect->SetTextureName(1, "bump");
    effect->SetTextureName(0, "base");
    effect->SetSamplerTexture(0, 1);
    effect->SetParamSet(new CgParamSet());
    Ptr<ShaderDef> clone(effect->Clone());
    // Guards the static_cast below, which would be undefined behaviour if Clone returned another
    // type.
    ASSERT_TRUE(clone->IsExactly(ShaderEffectDef::TYPE));
    auto* effectClone = static_cast<ShaderEffectDef*>(clone.Get());
    EXPECT_EQ(effectClone->GetEffectFileName(), String("water.fx"));
    EXPECT_EQ(effectClone->GetParameterFileName(), String("water.txt"));
    EXPECT_TRUE(effectClone->GetFlag());
    EXPECT_EQ(effectClone->GetIdentifier(), String("water"));
    EXPECT_EQ(effectClone->GetTextureNameCount(), 2);
    EXPECT_EQ(effectClone->GetTextureName(0), String("base"));
    EXPECT_EQ(effectClone->GetTextureName(1), String("bump"));
    // The sampler assignment made above is not copied, and neither is the parameter set, so a
    // clone has to receive both anew.
    EXPECT_EQ(effectClone->GetSamplerTextureCount(), 0);
    EXPECT_EQ(effectClone->GetParamSet(), nullptr);

    Ptr<ShaderDef> program(new ShaderProgramDef("skin.vp", "skin.fp", "skin.txt", false, "skin"));
    Ptr<ShaderDef> programClone(program->Clone());
    ASSERT_TRUE(programClone->IsExactly(ShaderProgramDef::TYPE));
    EXPECT_EQ(static_cast<ShaderProgramDef*>(programClone.Get())->GetPixelFileName(), String("skin.fp"));
    EXPECT_TRUE(programClone->IsEqual(program.Get()));
}

TEST(ShaderEffectDef, SamplerTableGrowsWithUnassignedEntries)
{
    Ptr<ShaderEffectDef> def(new ShaderEffectDef("a.fx", "", false, "a"));
    def->SetSamplerTexture(0, 0);
    def->SetSamplerTexture(1, 0);
    // Reading past the end gives -1 and must not enlarge the table, which still has two entries at
    // this point.
    EXPECT_EQ(def->GetSamplerTexture(5), -1);
    def->SetSamplerTexture(5, 1);
    ASSERT_EQ(def->GetSamplerTextureCount(), 6);
    // Writing index 5 grows the table from 2 to 6 entries. The gap, 2 to 4, is filled with -1,
    // because 0 would be a valid texture index.
    const std::vector<int32_t> expected = {0, 0, -1, -1, -1, 1};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(def->GetSamplerTexture(i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(def->GetSamplerTexture(-1), -1);
    EXPECT_EQ(def->GetTextureName(3), String());
    // False while the definition has no texture names. Six names for the six entries turn it true
    // below, although entries 2 to 4 still hold -1.
    EXPECT_FALSE(def->AllSamplersAssigned());
    for (int32_t i = 0; i < 6; ++i)
        def->SetTextureName(i, "t");
    EXPECT_TRUE(def->AllSamplersAssigned());
}

TEST(ShaderEffectDef, RecordKeepsEveryNameOfTheDefinition)
{
    Ptr<ShaderEffectDef> def(new ShaderEffectDef("water.fx", "water.txt", true, "water"));
    def->SetName("def");
    def->SetTextureName(0, "base");
    // An empty name in the middle has to be saved as well; if it were left out, "reflection" would
    // move from index 2 to 1.
    def->SetTextureName(1, "");
    def->SetTextureName(2, "reflection");
    // The Ptr keeps the loaded object alive; `copy` is only a raw pointer into it.
    Ptr<Object> loaded = LoadOne(SaveOne(def.Get()));
    auto* copy = As<ShaderEffectDef>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEffectFileName(), String("water.fx"));
    EXPECT_EQ(copy->GetParameterFileName(), String("water.txt"));
    EXPECT_TRUE(copy->GetFlag());
    EXPECT_EQ(copy->GetIdentifier(), String("water"));
    ASSERT_EQ(copy->GetTextureNameCount(), 3);
    EXPECT_EQ(copy->GetTextureName(1), String());
    EXPECT_EQ(copy->GetTextureName(2), String("reflection"));
}

// Vertex and pixel file names are saved, while the parameter file, flag and identifier come back
// as empty, false and empty.
TEST(ShaderProgramDef, RecordKeepsOnlyTheProgramFileNames)
{
    Ptr<ShaderProgramDef> first(new ShaderProgramDef("skin.vp", "skin.fp", "skin.txt", true, "skin"));
    Ptr<ShaderProgramDef> second(new ShaderProgramDef("tree.vp", "tree.fp", "tree.txt", true, "skin"));
    // Equal before saving because both identifiers are "skin", although the program files differ.
    // Once the identifiers are lost, the comparison falls back to the files, and "skin.vp" is not
    // "tree.vp".
    EXPECT_TRUE(first->IsEqual(second.Get()));
    Ptr<Object> loadedFirst = LoadOne(SaveOne(first.Get()));
    Ptr<Object> loadedSecond = LoadOne(SaveOne(second.Get()));
    auto* firstCopy = As<ShaderProgramDef>(loadedFirst);
    auto* secondCopy = As<ShaderProgramDef>(loadedSecond);
    ASSERT_NE(firstCopy, nullptr);
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_EQ(firstCopy->GetVertexFileName(), String("skin.vp"));
    EXPECT_EQ(firstCopy->GetPixelFileName(), String("skin.fp"));
    EXPECT_EQ(firstCopy->GetParameterFileName(), String());
    EXPECT_FALSE(firstCopy->GetFlag());
    EXPECT_EQ(firstCopy->GetIdentifier(), String());
    // Without identifiers the loaded pair no longer batches together.
    EXPECT_FALSE(firstCopy->IsEqual(secondCopy));
    // Two separate loads of one definition stay equal, since their program file names match. The
    // temporary Ptr lives to the end of the full expression, long enough for the raw pointer
    // passed to IsEqual.
    EXPECT_TRUE(firstCopy->IsEqual(As<ShaderProgramDef>(LoadOne(SaveOne(first.Get())))));
}

} // namespace ShaderDefTestLocal
