#include "ads/world/AdReplacer.h"

#include "ads/AdDefinitions.h"
#include "ads/world/LocatorColumn.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace AdReplacerTestLocal {

using namespace Ro3;

TEST(AdReplacerTest, AlphaNamesGoBeforeTheLastDot)
{
    const char* cases[][2] = {{"dir/banner.jpg", "dir/banner_alpha.jpg"},
                              {"dir/a.b/c", "dir/a_alpha.b/c"},
                              {"banner", "_alphabanner"},
                              {".png", "_alpha.png"},
                              {"a.b.c", "a.b_alpha.c"}};
    for (const auto& c : cases)
        EXPECT_STREQ(AdReplacer::MakeAlphaFileName(c[0]).GetText(), c[1]) << c[0];
}

TEST(AdReplacerTest, ReplacementPicturesAreLoadedAsDds)
{
    EXPECT_STREQ(AdReplacer::MakeReplacementFileName("ads/banner.png").GetText(), "ads/banner.dds");
    EXPECT_STREQ(AdReplacer::MakeReplacementFileName("ads/banner.jpg").GetText(), "ads/banner.dds");
    EXPECT_STREQ(AdReplacer::MakeReplacementFileName("ads/banner.dds").GetText(), "ads/banner.dds");
}

TEST(AdReplacerTest, LocatorRowHeightIsTheLargestPowerOfTwoThatFits)
{
    const int32_t cases[][3] = {{100, 3, 32}, {1, 4, 1}, {512, 3, 128}, {512, 4, 128}, {64, 1, 64}, {0, 2, 1},
                                {10, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AdReplacer::GetLocatorRowHeight(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

namespace {

std::unique_ptr<AdLocatorItem> Item(const char* source, float lx)
{
    auto item = std::make_unique<AdLocatorItem>();
    item->source = source;
    item->lx = lx;
    return item;
}

// Items a, b, a on one locator: two distinct banners.
std::unique_ptr<AdLocatorDefinition> Locator()
{
    auto definition = std::make_unique<AdLocatorDefinition>("fence", "ad", "def", nullptr);
    definition->AddItem(Item("a.png", 0));
    definition->AddItem(Item("b.png", 1));
    definition->AddItem(Item("a.png", 2));
    return definition;
}

Ptr<Image> Blank(int32_t width, int32_t height)
{
    Ptr<Image> image(new Image(Image::RGB8, width, height, 1, 1, 1, nullptr, false));
    image->SetLevelData(0, 0, new uint8_t[static_cast<size_t>(width) * height * 3]());
    return image;
}

} // namespace

TEST(AdReplacerTest, LocatorListMustNameExactlyTheDistinctBanners)
{
    auto definition = Locator();
    const std::string list = AdReplacer::MakeLocatorCacheList(*definition);
    EXPECT_EQ(list, "a.pngb.png");
    auto bytes = [](const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); };
    EXPECT_TRUE(AdReplacer::IsLocatorListValid(bytes(list), static_cast<int64_t>(list.size()), *definition));
    const std::string changed = "a.pngb.pnh";
    EXPECT_FALSE(AdReplacer::IsLocatorListValid(bytes(changed), static_cast<int64_t>(changed.size()), *definition));
    const std::string longer = list + "c";
    EXPECT_FALSE(AdReplacer::IsLocatorListValid(bytes(longer), static_cast<int64_t>(longer.size()), *definition));
    EXPECT_FALSE(AdReplacer::IsLocatorListValid(bytes(list), 0, *definition));
    EXPECT_FALSE(AdReplacer::IsLocatorListValid(nullptr, 4, *definition));
    EXPECT_FALSE(AdReplacer::IsLocatorListValid(bytes(list), AdReplacer::MAX_LOCATOR_LIST_BYTES + 1, *definition));
}

TEST(AdReplacerTest, CachedTextureHoldsEqualRows)
{
    auto definition = std::make_unique<AdLocatorDefinition>("fence", "ad", "def", nullptr);
    definition->AddItem(Item("a.png", 0));
    definition->AddItem(Item("b.png", 1));
    definition->AddItem(Item("c.png", 2));
    EXPECT_FALSE(AdReplacer::PlaceCachedRows(*definition, 2));
    EXPECT_FLOAT_EQ(definition->GetItem(2)->v1, 1.0f);
    EXPECT_FALSE(AdReplacer::PlaceCachedRows(*definition, -8));
    ASSERT_TRUE(AdReplacer::PlaceCachedRows(*definition, 512));
    EXPECT_EQ(definition->GetRows(), 4);
    const float tops[] = {0.0f, 0.25f, 0.5f};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(definition->GetItem(k)->v0, tops[k]);
        EXPECT_FLOAT_EQ(definition->GetItem(k)->v1, tops[k] + 0.25f);
        EXPECT_FLOAT_EQ(definition->GetItem(k)->u1, 1.0f);
    }
}

TEST(AdReplacerTest, ComposedColumnGivesSharedBannersOneRangeAndRotationKeepsTheFirst)
{
    auto definition = Locator();
    LocatorColumn column({Blank(256, 64), Blank(256, 64)});
    AdReplacer::PlaceColumnRows(*definition, column);
    EXPECT_EQ(definition->GetRows(), 2);
    EXPECT_FLOAT_EQ(definition->GetItem(1)->v0, 0.5f);
    const AdLocatorItem* canonical = definition->GetItem(definition->GetCanonicalItem(2));
    EXPECT_FLOAT_EQ(canonical->v0, 0.0f);
    EXPECT_FLOAT_EQ(canonical->v1, 0.5f);

    AdRotatingDefinition rotating("spin", "ad", nullptr);
    rotating.AddItem(Item("a.png", 0));
    rotating.AddItem(Item("b.png", 1));
    ASSERT_EQ(rotating.GetUniqueCount(), 3);
    LocatorColumn strip({Blank(64, 32), Blank(64, 32), Blank(64, 32)});
    AdReplacer::PlaceColumnRows(rotating, strip);
    EXPECT_EQ(rotating.GetRows(), 4);
    EXPECT_FLOAT_EQ(rotating.GetItem(0)->v0, 0.0f);
    EXPECT_FLOAT_EQ(rotating.GetItem(0)->v1, 0.25f);
    EXPECT_FLOAT_EQ(rotating.GetItem(1)->v0, 0.25f);
}

} // namespace AdReplacerTestLocal
