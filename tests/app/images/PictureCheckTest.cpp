#include "app/images/PictureCheck.h"

#include "app/images/ImageTestFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace PictureCheckTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(PictureCheck, OnlyWholePngFilesPass)
{
    TempFolder folder;
    ASSERT_TRUE(WritePicture(folder.Path() + "p.png", 4, 4, 3, SolidPixels(4, 4, {5, 6, 7})));
    const std::vector<uint8_t> whole = folder.Read("p.png");
    ASSERT_TRUE(PictureCheck::IsPng(whole.data(), static_cast<int64_t>(whole.size())));
    EXPECT_TRUE(PictureCheck::IsSafeToLoad(whole.data(), static_cast<int64_t>(whole.size())));
    for (size_t cut : {whole.size() - 1, whole.size() / 2, size_t(20), size_t(9)})
        EXPECT_FALSE(PictureCheck::IsSafeToLoad(whole.data(), static_cast<int64_t>(cut))) << cut;
    // One flipped bit inside a chunk breaks its CRC.
    std::vector<uint8_t> flipped = whole;
    flipped[20] ^= 0x10;
    EXPECT_FALSE(PictureCheck::IsSafeToLoad(flipped.data(), static_cast<int64_t>(flipped.size())));
    // A chunk length past the end.
    std::vector<uint8_t> longChunk = whole;
    longChunk[8] = 0x7F;
    EXPECT_FALSE(PictureCheck::IsSafeToLoad(longChunk.data(), static_cast<int64_t>(longChunk.size())));
    // Anything that is no PNG is left to the image library.
    const uint8_t jpeg[3] = {0xFF, 0xD8, 0xFF};
    EXPECT_FALSE(PictureCheck::IsPng(jpeg, 3));
    EXPECT_TRUE(PictureCheck::IsSafeToLoad(jpeg, 3));
}

} // namespace PictureCheckTestLocal
