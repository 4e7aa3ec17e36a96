/*
 * Checks the data every effect carries, namely colour arrays, textures and coordinate arrays,
 * through save, load, clone and copy. MakeEffect builds one filled effect that most of the tests
 * start from. One test damages a saved count to see the load refused, and the last runs a table of
 * effect classes through their factories, so that each class is made, saved, loaded and cloned by
 * the same steps.
 */
#include "render/Effect.h"

#include "core/objects/Stream.h"
#include "render/AlphaSpotEffect.h"
#include "render/ShaderEffect.h"
#include "render/TextureEffect.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace EffectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Fills one colour array and leaves the other unset, so that a load must keep both a set and an
// empty link. The two coordinate arrays differ in length, 2 and 1, which shows up any exchange of
// their order.
Ptr<Effect> MakeEffect()
{
    Ptr<Effect> effect(new Effect());
    effect->SetName("grass");
    effect->SetColorRGBs(new ColorRGBArray(1, new ColorRGB[1]{ColorRGB(1, 0, 0)}, 0));
    Ptr<Texture> texture(new Texture());
    texture->SetName("texture");
    effect->AppendTexture(texture);
    effect->AppendUVs(new Vector2fArray(2, new Vector2f[2]{Vector2f(0, 0), Vector2f(1, 1)}, 0));
    effect->AppendUVs(new Vector2fArray(1, new Vector2f[1]{Vector2f(0.5f, 0.5f)}, 0));
    return effect;
}

} // namespace

TEST(Effect, RecordRoundTrips)
{
    Ptr<Effect> effect = MakeEffect();
    Stream sizing;
    // The qualified call gives the size of the base part alone, so the difference is the effect's
    // own 28 bytes: 16 fixed and 4 for each of three references.
    EXPECT_EQ(effect->GetDiskUsed(sizing) - effect->SceneObject::GetDiskUsed(sizing), 16 + 4 * 3);
    Ptr<Object> loaded = LoadOne(SaveOne(effect));
    Effect* copy = As<Effect>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetColorRGBs(), nullptr);
    EXPECT_EQ(copy->GetColorRGBs()->GetData()[0], ColorRGB(1, 0, 0));
    EXPECT_EQ(copy->GetColorRGBAs(), nullptr);
    ASSERT_EQ(copy->GetTextureQuantity(), 1);
    EXPECT_STREQ(copy->GetTexture(0)->GetName().GetText(), "texture");
    ASSERT_EQ(copy->GetUVQuantity(), 2);
    EXPECT_EQ(copy->GetUVs(1)->GetData()[0], Vector2f(0.5f, 0.5f));
    // An index one past the last array gives null instead of reading beyond the list.
    EXPECT_EQ(copy->GetUVs(2), nullptr);
}

TEST(Effect, CloneAndCopyAppend)
{
    Ptr<Effect> effect = MakeEffect();
    Ptr<Effect> clone = effect->Clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsExactly(Effect::TYPE));
    EXPECT_EQ(clone->GetTextureQuantity(), 1);
    // The clone refers to the same array object as its source, so a change to the array's data
    // would show in both.
    EXPECT_EQ(clone->GetUVs(0), effect->GetUVs(0));
    // The clone already holds one texture and two coordinate arrays. CopyTo adds the source's to
    // them instead of replacing them, which gives 2 and 4.
    effect->CopyTo(*clone);
    EXPECT_EQ(clone->GetTextureQuantity(), 2);
    EXPECT_EQ(clone->GetUVQuantity(), 4);
    EXPECT_TRUE(effect->IsSupported());
}

TEST(Effect, TextureCountBeyondTheDataFailsTheLoad)
{
    // With empty references the two counts lie side by side and form a byte pattern that can be
    // searched for.
    Ptr<Effect> effect(new Effect());
    effect->AppendUVs(nullptr);
    effect->AppendUVs(nullptr);
    effect->AppendUVs(nullptr);
    std::vector<uint8_t> bytes = SaveOne(effect);
    // No texture, then three empty coordinate references.
    const uint8_t counts[] = {0, 0, 0, 0, 3, 0, 0, 0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(counts), std::end(counts));
    ASSERT_NE(found, bytes.end());
    // The count is stored low byte first, so its fourth byte is the highest: 0x40 there turns 0
    // into 0x40000000, which is 1073741824. The load has to compare this with the data left before
    // it makes room for the textures.
    found[3] = 0x40;
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(log.Contains("Effect texture count 1073741824 does not fit"));
}

TEST(Effect, EverySubclassRoundTripsWithItsTypeAndItsOwnBytes)
{
    struct Case {
        const char* typeName;
        // Bytes of the record beyond the plain effect's.
        int32_t extraBytes;
    };
    // The extra bytes are added to the 28 of the plain effect. The last row's 24 are two vectors
    // of three 4-byte floats.
    const Case cases[] = {
        {"Ro3.Effect", 0},
        {"Ro3.TextureEffect", 0},
        {"Ro3.ShaderEffect", 8},
        {"Ro3.AlphaSpotEffect", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        // The object is made from its type name alone, so a class that is not registered, or has
        // no factory, fails here before any record is written.
        const Rtti* type = Rtti::Find(c.typeName);
        ASSERT_NE(type, nullptr);
        Object::FactoryFunction factory = Object::FindFactory(*type);
        ASSERT_NE(factory, nullptr);
        Ptr<Object> made(factory());
        ASSERT_TRUE(made);
        ASSERT_TRUE(made->IsDerived(Effect::TYPE));
        auto* effect = static_cast<Effect*>(made.Get());
        // CopyTo takes any effect as its target, so one fixture fills all the classes in the table
        // and the expected counts below hold for each.
        MakeEffect()->CopyTo(*effect);
        effect->SetName("grass");

        Stream sizing;
        // The effect's own part: two colour links, two counts, one texture and two coordinate arrays.
        EXPECT_EQ(effect->GetDiskUsed(sizing) - effect->SceneObject::GetDiskUsed(sizing), 16 + 4 * 3 + c.extraBytes);
        EXPECT_GE(effect->GetMemoryUsed(), effect->Effect::GetMemoryUsed());

        // A save whose sizes do not add up fails, so the figure is checked against the bytes written.
        const std::vector<uint8_t> bytes = SaveOne(effect);
        ASSERT_FALSE(bytes.empty());
        Ptr<Object> loaded = LoadOne(bytes);
        ASSERT_TRUE(loaded);
        // The cast to Effect below would also accept a record loaded as its base class; only the
        // type name shows that the class itself survived.
        EXPECT_STREQ(loaded->GetType().GetName(), c.typeName);
        Effect* copy = As<Effect>(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetName(), String("grass"));
        ASSERT_NE(copy->GetColorRGBs(), nullptr);
        EXPECT_EQ(copy->GetColorRGBs()->GetData()[0], ColorRGB(1, 0, 0));
        EXPECT_EQ(copy->GetTextureQuantity(), 1);
        ASSERT_EQ(copy->GetUVQuantity(), 2);
        EXPECT_EQ(copy->GetUVs(0)->GetQuantity(), 2);

        // Clones keep the class.
        Ptr<Effect> clone = copy->Clone();
        ASSERT_TRUE(clone);
        EXPECT_STREQ(clone->GetType().GetName(), c.typeName);
        EXPECT_EQ(clone->GetUVs(1), copy->GetUVs(1));
    }
}

} // namespace EffectTestLocal
