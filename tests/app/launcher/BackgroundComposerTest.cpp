/*
 * Checks how the launcher's background is put together from a picture and an overlay. The first
 * three tests hand MemoryPicture objects with known pixels straight to Compose, and the last one
 * goes through Create, which loads both images from files by way of a FileIO. The result holds
 * three bytes per pixel, row after row, and PixelOf picks single pixels out of it.
 */
#include "app/launcher/BackgroundComposer.h"

#include "app/images/ImageTestFiles.h"
#include "app/images/Picture.h"
#include "core/files/FileIO.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using Ro3::BackgroundComposer;
using Ro3::LauncherBackground;

namespace BackgroundComposerTestLocal {

// Owns its pixels and reports whatever sizes it is given, without checking that the bytes fill
// width times height. An empty vector makes GetData return null, as for a picture without pixels.
class MemoryPicture : public Ro3::Picture {
public:
    MemoryPicture(int32_t width, int32_t height, int32_t bytesPerPixel, std::vector<uint8_t> bytes)
        : mWidth(width)
        , mHeight(height)
        , mBytesPerPixel(bytesPerPixel)
        , mBytes(std::move(bytes))
    {
    }
    const uint8_t* GetData() override { return mBytes.empty() ? nullptr : mBytes.data(); }
    int32_t GetWidth() override { return mWidth; }
    int32_t GetHeight() override { return mHeight; }
    int32_t GetBytesPerPixel() override { return mBytesPerPixel; }

private:
    int32_t mWidth, mHeight, mBytesPerPixel;
    std::vector<uint8_t> mBytes;
};

// The offset counts whole rows first: in a picture 3 wide, pixel (1, 1) starts at (1 * 3 + 1) * 3
// = 12. There is no range check, so the caller must have made sure that the picture exists and
// contains the pixel.
std::vector<uint8_t> PixelOf(const LauncherBackground& picture, int32_t x, int32_t y)
{
    const size_t at = (size_t(y) * size_t(picture->width) + size_t(x)) * 3;
    return {picture->rgb[at], picture->rgb[at + 1], picture->rgb[at + 2]};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. Binary
// mode keeps line-break bytes as they are.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace BackgroundComposerTestLocal

using namespace BackgroundComposerTestLocal;

TEST(BackgroundComposer, OverlayPixelsBlendByTheirAlphaOverThePicture)
{
    struct Case {
        uint8_t alpha;
        std::vector<uint8_t> expected; // picture 200, 100, 0 under overlay 0, 50, 250
    };
    // The two weights are 256 - alpha and alpha. They add up to 256, which the shift by 8 divides
    // out again, so alpha 0 leaves the picture exact while alpha 255 still gives it a weight of 1.
    const std::vector<Case> cases = {
        {0, {200, 100, 0}},
        {1, {199, 99, 0}},      // (255 * p + 1 * o) >> 8
        {128, {100, 75, 125}},  // (128 * p + 128 * o) >> 8
        {255, {0, 50, 249}},    // (1 * p + 255 * o) >> 8: a trace of the picture stays
    };
    for (const Case& c : cases) {
        MemoryPicture picture(1, 1, 3, {200, 100, 0});
        MemoryPicture overlay(1, 1, 4, {0, 50, 250, c.alpha});
        const LauncherBackground composed = BackgroundComposer::Compose(picture, &overlay);
        ASSERT_NE(composed, nullptr);
        EXPECT_EQ(PixelOf(composed, 0, 0), c.expected) << "alpha " << int(c.alpha);
    }
}

TEST(BackgroundComposer, TheOverlayCoversOnlyTheTopLeftCornerItReaches)
{
    // A 3 x 2 picture of grey under a 2 x 3 overlay of opaque white: the
    // overlay's third row and the picture's third column stay apart.
    MemoryPicture picture(3, 2, 3, std::vector<uint8_t>(3 * 2 * 3, 100));
    MemoryPicture overlay(2, 3, 4, Ro3Test::SolidPixels(2, 3, {255, 255, 255, 255}));
    const LauncherBackground composed = BackgroundComposer::Compose(picture, &overlay);
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(composed->width, 3);
    EXPECT_EQ(composed->height, 2);
    ASSERT_EQ(composed->rgb.size(), 18u);
    const std::vector<uint8_t> covered = {254, 254, 254}; // (1 * 100 + 255 * 255) >> 8
    const std::vector<uint8_t> plain = {100, 100, 100};
    EXPECT_EQ(PixelOf(composed, 0, 0), covered);
    // Pixel (1, 1) is the last one both images have; column 2 lies beyond the overlay's width.
    EXPECT_EQ(PixelOf(composed, 1, 1), covered);
    EXPECT_EQ(PixelOf(composed, 2, 0), plain);
    EXPECT_EQ(PixelOf(composed, 2, 1), plain);
}

TEST(BackgroundComposer, RefusesPicturesThatAreNotRgbAndIgnoresOverlaysThatAreNotRgba)
{
    MemoryPicture rgba(1, 1, 4, {1, 2, 3, 4});
    EXPECT_EQ(BackgroundComposer::Compose(rgba, nullptr), nullptr);
    // Has the right three bytes per pixel, so it is refused for having no pixels and not for its
    // format.
    MemoryPicture empty(0, 0, 3, {});
    EXPECT_EQ(BackgroundComposer::Compose(empty, nullptr), nullptr);
    MemoryPicture picture(1, 1, 3, {10, 20, 30});
    MemoryPicture rgbOverlay(1, 1, 3, {255, 255, 255});
    const LauncherBackground composed = BackgroundComposer::Compose(picture, &rgbOverlay);
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(PixelOf(composed, 0, 0), std::vector<uint8_t>({10, 20, 30}));
}

TEST(BackgroundComposer, LoadsFilesThroughTheFileAccessAndFailsQuietlyOnBadOnes)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "textures");
    // Top row red, bottom row green: row 0 of the file stays row 0.
    std::vector<uint8_t> rows = Ro3Test::SolidPixels(4, 1, {255, 0, 0});
    const std::vector<uint8_t> bottom = Ro3Test::SolidPixels(4, 1, {0, 255, 0});
    rows.insert(rows.end(), bottom.begin(), bottom.end());
    ASSERT_TRUE(Ro3Test::WritePicture(folder.Path() + "textures/launcher.png", 4, 2, 3, rows));
    ASSERT_TRUE(Ro3Test::WritePicture(folder.Path() + "textures/overlay.png", 1, 1, 4, {0, 0, 255, 255}));
    WriteBytes(folder.Path() + "textures/bad.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture at all", 26));
    Ro3::Ptr<Ro3::FileIO> files = Ro3Test::FolderAccess(folder.Path());

    const LauncherBackground both = BackgroundComposer::Create("textures/launcher.png", *files, "textures/overlay.png");
    ASSERT_NE(both, nullptr);
    // The opaque blue overlay is a single pixel and changes just the top left corner: (1 * 0 + 255
    // * 255) >> 8 = 254 for blue, and (1 * 255) >> 8 = 0 for the red below it.
    EXPECT_EQ(PixelOf(both, 0, 0), std::vector<uint8_t>({0, 0, 254}));
    EXPECT_EQ(PixelOf(both, 1, 0), std::vector<uint8_t>({255, 0, 0}));
    EXPECT_EQ(PixelOf(both, 0, 1), std::vector<uint8_t>({0, 255, 0}));

    struct Case {
        const char* picture;
        const char* overlay;
        bool made;
        const char* logged;
    };
    // A broken or missing overlay costs just the overlay, while a broken or missing picture leaves
    // nothing to return. A null in logged means that the log is not looked at for that case.
    const std::vector<Case> cases = {
        {"textures/launcher.png", "", true, nullptr},
        {"textures/launcher.png", "textures/missing.png", true, "BackgroundComposer::Create: no overlay"},
        {"textures/launcher.png", "textures/bad.jpg", true, "BackgroundComposer::Create: no overlay"},
        {"textures/missing.jpg", "textures/overlay.png", false, "BackgroundComposer::Create: no picture"},
        {"textures/bad.jpg", "textures/overlay.png", false, "BackgroundComposer::Create: no picture"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const LauncherBackground made = BackgroundComposer::Create(c.picture, *files, c.overlay);
        EXPECT_EQ(made != nullptr, c.made) << c.picture << " + " << c.overlay;
        if (made != nullptr) {
            EXPECT_EQ(PixelOf(made, 0, 0), std::vector<uint8_t>({255, 0, 0})) << c.picture << " + " << c.overlay;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.picture << " + " << c.overlay;
        }
    }
}
