#include "ads/world/AdReplacer.h"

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

} // namespace AdReplacerTestLocal
