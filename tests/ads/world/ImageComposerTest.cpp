#include "ads/world/ImageComposer.h"

#include "ads/world/LocatorColumn.h"
#include "core/files/FileIO.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace ImageComposerTestLocal {

using namespace Ro3;

namespace {

// An RGB picture whose pixel (x, y) is (x, y, tag); with alpha, alpha 7.
Ptr<Image> Picture(int32_t width, int32_t height, uint8_t tag, bool alpha = false)
{
    const int32_t bytes = alpha ? 4 : 3;
    Ptr<Image> image(new Image(alpha ? Image::RGBA8 : Image::RGB8, width, height, 1, 1, 1, nullptr, false));
    auto* pixels = new uint8_t[static_cast<size_t>(width) * height * bytes];
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * bytes;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = tag;
            if (alpha)
                p[3] = 7;
        }
    }
    image->SetLevelData(0, 0, pixels);
    return image;
}

const uint8_t* Pixel(const Image& image, int32_t x, int32_t y)
{
    const int32_t bytes = image.GetFormat() == Image::RGBA8 ? 4 : 3;
    return image.GetLevelData(0) + (static_cast<size_t>(y) * image.GetWidth() + x) * bytes;
}

} // namespace

TEST(ImageComposerTest, DdsSizeCountsTheHeaderAndEveryMipLevelInBlocks)
{
    struct Case {
        int32_t width, height;
        bool alpha;
        int32_t size;
    };
    const Case cases[] = {{8, 8, false, 184},      {8, 8, true, 240},   {1, 1, false, 136},
                          {4, 1, true, 128 + 16 + 16 + 16}, {256, 64, false, 128 + 8192 + 2048 + 512 + 128 + 32 + 16 + 8 + 8 + 8}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageComposer::GetDdsSize(c.width, c.height, c.alpha), c.size) << c.width << "x" << c.height;
}

TEST(ImageComposerTest, AnAlphaPictureMakesTheTargetRgbaAndRefusedSizesGiveNothing)
{
    ImageComposer composer(4, 4);
    composer.SetLayerImage(1, Picture(2, 2, 9, true).Get());
    composer.SetLayerEnabled(1, true);
    composer.SetLayerMode(1, ImageComposer::MODE_COPY);
    EXPECT_EQ(composer.GetLayerQuantity(), 2);
    EXPECT_FALSE(composer.GetLayer(0).enabled);
    Ptr<Image> target = composer.ComposePixels(false, true);
    ASSERT_NE(target.Get(), nullptr);
    EXPECT_EQ(target->GetFormat(), Image::RGBA8);
    EXPECT_EQ(Pixel(*target, 1, 1)[3], 7);
    EXPECT_EQ(Pixel(*target, 3, 3)[3], 255);

    ImageComposer empty(0, 16);
    EXPECT_EQ(empty.ComposePixels(false, true).Get(), nullptr);
    ImageComposer huge(ImageComposer::MAX_TARGET_SIDE + 1, 4);
    EXPECT_EQ(huge.ComposePixels(false, true).Get(), nullptr);
}

TEST(ImageComposerTest, ComposeCompressesWithMipmapsAndComposeToFileStoresTheDds)
{
    LocatorColumn column({Picture(64, 16, 1), Picture(64, 16, 2)});
    ImageComposer composer(0, 0);
    column.FillComposer(composer);
    Ptr<Image> image = composer.Compose(false, true);
    ASSERT_NE(image.Get(), nullptr);
    EXPECT_EQ(image->GetFormat(), Image::DXT1);
    EXPECT_EQ(image->GetWidth(), 64);
    EXPECT_EQ(image->GetHeight(), 32);
    EXPECT_EQ(image->GetLevelCount(), 7);

    TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "ads");
    Ptr<FileIO> files(new FileIO());
    files->AddSearchPath(folder.Path().c_str(), false, false);
    Ptr<Image> reduced = composer.ComposeToFile("ads/loc.dds", 1, false, true, files.Get());
    ASSERT_NE(reduced.Get(), nullptr);
    EXPECT_EQ(reduced->GetWidth(), 32);
    EXPECT_EQ(std::filesystem::file_size(folder.Path() + "ads/loc.dds"),
              static_cast<uintmax_t>(ImageComposer::GetDdsSize(64, 32, false)));
    // No folder found: the image all the same, nothing stored.
    EXPECT_NE(composer.ComposeToFile("missing/loc.dds", 0, false, true, files.Get()).Get(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "missing/loc.dds"));
}

} // namespace ImageComposerTestLocal
