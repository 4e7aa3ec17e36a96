/*
 * Checks an effect that adds two three-float vectors to the plain effect's data. The tests go from
 * the default values, through the record's byte order and a save and load, to cloning and copying.
 * FloatBytes turns expected values into raw bytes, which one test looks for in the saved file
 * before it loads the same bytes back.
 */
#include "render/AlphaSpotEffect.h"

#include "core/objects/Stream.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace AlphaSpotEffectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Takes each float's four bytes as they lie in memory, so the result matches a saved file only
// where both use the same byte order.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values) {
        uint8_t word[4];
        std::memcpy(word, &value, 4);
        bytes.insert(bytes.end(), word, word + 4);
    }
    return bytes;
}

} // namespace

TEST(AlphaSpotEffect, StartsWithZeroFirstAndUnitSecondVector)
{
    AlphaSpotEffect effect;
    EXPECT_EQ(effect.GetFirst(), Vector3f(0, 0, 0));
    EXPECT_EQ(effect.GetSecond(), Vector3f(1, 1, 1));
}

TEST(AlphaSpotEffect, SavesTheSecondVectorBeforeTheFirstAndLoadsThemBack)
{
    Ptr<AlphaSpotEffect> effect(new AlphaSpotEffect());
    effect->SetFirst(Vector3f(1.5f, 2.5f, 3.5f));
    effect->SetSecond(Vector3f(-4.0f, 5.0f, -6.0f));
    const std::vector<uint8_t> bytes = SaveOne(effect);
    // Six floats give a run of 24 bytes that must occur unbroken, so a field written between the
    // two vectors would fail the search as surely as a swapped order.
    const std::vector<uint8_t> stored = FloatBytes({-4.0f, 5.0f, -6.0f, 1.5f, 2.5f, 3.5f});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end()), bytes.end());

    Ptr<Object> loaded = LoadOne(bytes);
    AlphaSpotEffect* copy = As<AlphaSpotEffect>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFirst(), Vector3f(1.5f, 2.5f, 3.5f));
    EXPECT_EQ(copy->GetSecond(), Vector3f(-4.0f, 5.0f, -6.0f));
}

TEST(AlphaSpotEffect, CopiesItsVectorsOnlyIntoItsOwnKind)
{
    Ptr<AlphaSpotEffect> effect(new AlphaSpotEffect());
    effect->SetFirst(Vector3f(7, 8, 9));
    effect->SetSecond(Vector3f(0.25f, 0.5f, 0.75f));
    effect->AppendUVs(new Vector2fArray(1, new Vector2f[1]{Vector2f(0.5f, 0.5f)}, 0));

    Ptr<Effect> clone = effect->Clone();
    // Clone returns the base type, so the class is checked before the cast; a clone of another
    // class becomes null and stops the test below.
    AlphaSpotEffect* spotClone = clone && clone->IsDerived(AlphaSpotEffect::TYPE)
                                     ? static_cast<AlphaSpotEffect*>(clone.Get())
                                     : nullptr;
    ASSERT_NE(spotClone, nullptr);
    EXPECT_EQ(spotClone->GetFirst(), Vector3f(7, 8, 9));
    EXPECT_EQ(spotClone->GetSecond(), Vector3f(0.25f, 0.5f, 0.75f));
    // Compares the arrays themselves, not their values: the clone shares the coordinate array with
    // its source.
    EXPECT_EQ(spotClone->GetUVs(0), effect->GetUVs(0));

    // A plain effect takes the effect's part and nothing more.
    Ptr<Effect> plain(new Effect());
    effect->CopyTo(*plain);
    EXPECT_EQ(plain->GetUVQuantity(), 1);
    // Copying onto itself changes nothing.
    effect->CopyTo(*effect);
    // CopyTo appends coordinate arrays to its target, so a self-copy that was not skipped would
    // give 2 here.
    EXPECT_EQ(effect->GetUVQuantity(), 1);
}

} // namespace AlphaSpotEffectTestLocal
