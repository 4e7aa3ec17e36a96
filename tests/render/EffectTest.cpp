#include "render/Effect.h"

#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace EffectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

Ptr<Effect> MakeEffect()
{
    Ptr<Effect> effect(new Effect());
    effect->SetName("grass");
    effect->SetColorRGBs(new ColorRGBArray(1, new ColorRGB[1]{ColorRGB(1, 0, 0)}, 0));
    Ptr<SceneObject> texture(new SceneObject());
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
    EXPECT_EQ(copy->GetUVs(2), nullptr);
}

TEST(Effect, CloneAndCopyAppend)
{
    Ptr<Effect> effect = MakeEffect();
    Ptr<Effect> clone = effect->Clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsExactly(Effect::TYPE));
    EXPECT_EQ(clone->GetTextureQuantity(), 1);
    EXPECT_EQ(clone->GetUVs(0), effect->GetUVs(0));
    effect->CopyTo(*clone);
    EXPECT_EQ(clone->GetTextureQuantity(), 2);
    EXPECT_EQ(clone->GetUVQuantity(), 4);
    EXPECT_TRUE(effect->IsSupported());
}

TEST(Effect, TextureCountBeyondTheDataFailsTheLoad)
{
    Ptr<Effect> effect(new Effect());
    effect->AppendUVs(nullptr);
    effect->AppendUVs(nullptr);
    effect->AppendUVs(nullptr);
    std::vector<uint8_t> bytes = SaveOne(effect);
    // No texture, then three empty coordinate references.
    const uint8_t counts[] = {0, 0, 0, 0, 3, 0, 0, 0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(counts), std::end(counts));
    ASSERT_NE(found, bytes.end());
    found[3] = 0x40;
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(log.Contains("Effect texture count 1073741824 does not fit"));
}

} // namespace EffectTestLocal
