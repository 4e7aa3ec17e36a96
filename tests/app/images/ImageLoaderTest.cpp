/*
 * Checks how picture files become images: loading them directly, keeping a compressed ".dds" cache
 * beside them, cutting slices from one shared picture, and refusing damaged or oversized files.
 * Most tests write small pictures into a temporary folder, load them through the fixture and
 * compare pixels, formats and log lines. A definition that names a ".dds" takes the cache when no
 * source picture is newer, and otherwise has it rebuilt from the jpg or png and an optional alpha
 * picture. The log lines tell which of these paths was taken, so several tests clear the log
 * between loads. Tests that call the image library directly hold its lock.
 */
#include "app/images/ImageLoader.h"

#include "app/images/CreateImageLoader.h"
#include "app/images/ImageLibrary.h"
#include "app/images/ImageTestFiles.h"
#include "app/images/LoadPicture.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "app/tasks/TaskManager.h"
#include "core/files/FileRoutines.h"
#include "core/system/LogCategories.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SettableImageDefinition.h"
#include "render/images/SlicedImageDefinition.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <IL/il.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>

namespace ImageLoaderTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Gives each test its own empty folder, file access rooted there and a log capture. Definitions
// therefore use bare file names, while the helpers that write or inspect files need PathOf.
class ImageLoaderFiles : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return folder.Path() + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

    Ptr<Image> Load(ImageDefinition* definition, bool keepCompressed = false, int32_t skipLevels = 0,
                    bool mipmaps = true)
    {
        // Loads on the calling thread, with no task manager. Whatever the test is about, a loader
        // must count as loaded afterwards, and as failed exactly when it has no image.
        Ptr<ImageLoader> loader(new ImageLoader(fileIO, definition, skipLevels, 0, keepCompressed, mipmaps));
        loader->Load();
        EXPECT_TRUE(loader->IsLoaded());
        EXPECT_EQ(loader->HasFailed(), !loader->GetImage());
        return loader->GetImage();
    }

    // Declared before fileIO, whose initializer needs the folder's path.
    TempFolder folder;
    Ptr<FileIO> fileIO = FolderAccess(folder.Path());
    // Raised so that the loader's info lines reach the capture.
    LogCapture log{gLogImageloader, LOG_INFO};
};

// Checks one pixel of the largest level, counted row by row from the top left. Pixel 9 of an RGBA8
// image starts at byte 36. The expected list needs one value per channel, and formats other than
// RGBA8 and RGB8 are taken as one channel, so this does not suit compressed images.
void ExpectPixel(const Image& image, int32_t pixel, std::vector<int> expected, int tolerance = 0)
{
    const int32_t channels = image.GetFormat() == Image::RGBA8 ? 4 : image.GetFormat() == Image::RGB8 ? 3 : 1;
    ASSERT_EQ(static_cast<size_t>(channels), expected.size());
    for (int32_t c = 0; c < channels; ++c)
        EXPECT_NEAR(image.GetLevelData(0)[pixel * channels + c], expected[c], tolerance) << "channel " << c;
}

} // namespace

TEST(ImageLoader, HalveImageAveragesTheSourcePixelsThatExist)
{
    struct Case {
        int32_t width, height;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> expected;
    };
    // An edge of 1 stays 1 and the average then covers two pixels, or one. Other edges are halved
    // and rounded down: in the 3x1 row, 0 and 100 give 50 and the 200 is dropped. In the 4x2 case
    // the left block gives (0 + 4 + 0 + 4) / 4 = 2.
    const Case cases[] = {
        {2, 2, {10, 11, 12, 14}, {11}},                 // (10 + 11 + 12 + 14) / 4, rounded down
        {1, 2, {10, 21}, {15}},                         // a column: two pixels
        {2, 1, {3, 4}, {3}},                            // a row: two pixels
        {1, 1, {77}, {77}},                             // one pixel stays
        {3, 1, {0, 100, 200}, {50}},                    // the odd pixel has no partner left
        {4, 2, {0, 4, 8, 12, 0, 4, 8, 12}, {2, 10}},    // two results
    };
    for (const Case& c : cases) {
        uint8_t* half = ImageLoader::HalveImage(c.pixels.data(), c.width, c.height, 1);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(half[i], c.expected[i]) << c.width << "x" << c.height << " at " << i;
        // HalveImage returns a new array that belongs to the caller, even for the 1x1 picture.
        delete[] half;
    }
    // Channels are averaged apart from each other. The blues add up to 30 + 40 + 50 + 61 = 181,
    // and 181 / 4 is stored as 45.
    const uint8_t rgb[12] = {10, 20, 30, 20, 30, 40, 30, 40, 50, 40, 50, 61};
    uint8_t* half = ImageLoader::HalveImage(rgb, 2, 2, 3);
    EXPECT_EQ(half[0], 25);
    EXPECT_EQ(half[1], 35);
    EXPECT_EQ(half[2], 45);
    delete[] half;
}

TEST_F(ImageLoaderFiles, PngPictureLoadsDirectlyWithBoxFilteredLevels)
{
    std::vector<uint8_t> pixels = SolidPixels(4, 4, {0, 0, 0});
    pixels[0] = 200; // the top-left pixel's red
    ASSERT_TRUE(WritePicture(PathOf("pic.png"), 4, 4, 3, pixels));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("pic.png", ""));
    const Ptr<Image> image = Load(definition);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::RGB8);
    ASSERT_EQ(image->GetLevelCount(), 3);
    ExpectPixel(*image, 0, {200, 0, 0});
    // Each level is made from the one before it: 200 shared among four pixels is 50, and 50 among
    // four is 12.5, stored as 12.
    EXPECT_EQ(image->GetLevelData(1)[0], 50);
    EXPECT_EQ(image->GetLevelData(2)[0], 12);
    // No cache is written for a definition that names the picture itself.
    EXPECT_FALSE(Exists("pic.dds"));

    // Texture quality halves the picture before use; without mip levels one level.
    const Ptr<Image> halved = Load(definition, false, 1, false);
    ASSERT_NE(halved, nullptr);
    // One skipped level turns the 4x4 picture into 2x2, which becomes the image's level 0.
    EXPECT_EQ(halved->GetWidth(), 2);
    EXPECT_EQ(halved->GetLevelCount(), 1);
}

TEST_F(ImageLoaderFiles, MissingDdsIsMadeFromTheJpgAndLoaded)
{
    ASSERT_TRUE(WritePicture(PathOf("tex.jpg"), 8, 8, 3, SolidPixels(8, 8, {255, 0, 0})));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("tex.dds", ""));
    // Keeping the compressed form shows the cache's own format, where a plain load would expand it
    // to RGB8.
    const Ptr<Image> image = Load(definition, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::DXT1);
    // Edges of 8, 4, 2 and 1 make four levels.
    EXPECT_EQ(image->GetLevelCount(), 4);
    EXPECT_EQ(image->GetName(), String("tex.dds"));
    EXPECT_EQ(definition->GetImageFileName(), String("tex.dds"));
    EXPECT_TRUE(Exists("tex.dds"));
    // The cache is first written under this temporary name; no such file may be left once the save
    // has succeeded.
    EXPECT_FALSE(Exists("tex_tmp.dds"));
    EXPECT_EQ(log.Count("Could not find 'tex.dds'."), 1);
    EXPECT_EQ(log.Count("Loading 'tex.jpg'instead of 'tex.dds'."), 1);
    EXPECT_EQ(log.Count("Saving '" + PathOf("tex.dds") + "'"), 1);
}

TEST_F(ImageLoaderFiles, CacheIsChosenByFileTimes)
{
    // The picture is red; the hand-made ".dds" is green, so the source shows.
    ASSERT_TRUE(WritePicture(PathOf("tex.jpg"), 8, 8, 3, SolidPixels(8, 8, {255, 0, 0})));
    // In spite of their names the ages are times where the larger number is the newer file: 100
    // against 50 is a ".dds" newer than its jpg. Equal times do not count as outdated, so a
    // rebuild needs a picture that is strictly newer.
    struct Case {
        const char* what;
        int64_t ddsAge, jpgAge, alphaAge; // -1: no such file
        bool rebuilt;
    };
    const Case cases[] = {
        {"dds newer than the jpg", 100, 50, -1, false},
        {"dds older than the jpg", 50, 100, -1, true},
        {"dds newer than both", 100, 50, 60, false},
        {"dds older than the alpha picture", 70, 50, 90, true},
        {"same times", 50, 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because a rebuild in the case before has replaced the green
        // file with a red one.
        folder.Write("tex.dds", SolidDxt1File(8, 8, 4, 0x07E0));
        // An alpha picture from an earlier case would otherwise take part in this one.
        std::filesystem::remove(PathOf("tex_alpha.jpg"));
        if (c.alphaAge >= 0) {
            ASSERT_TRUE(WritePicture(PathOf("tex_alpha.jpg"), 8, 8, 1, SolidPixels(8, 8, {128})));
            SetFileAge(PathOf("tex_alpha.jpg"), c.alphaAge);
        }
        // Set after the files are written, since writing gives a file the current time.
        SetFileAge(PathOf("tex.dds"), c.ddsAge);
        SetFileAge(PathOf("tex.jpg"), c.jpgAge);
        log.Clear();
        Ptr<FileImageDefinition> definition(new FileImageDefinition("tex.dds", ""));
        const Ptr<Image> image = Load(definition);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(log.Count("tex.dds is outdated."), c.rebuilt ? 1 : 0);
        if (c.rebuilt) {
            // Red from the picture; with the alpha picture DXT5, whose alpha name is then cleared.
            ExpectPixel(*image, 0, c.alphaAge >= 0 ? std::vector<int>{255, 0, 0, 128} : std::vector<int>{248, 0, 0},
                        c.alphaAge >= 0 ? 8 : 0);
            EXPECT_TRUE(definition->GetAlphaFileName().IsEmpty());
        } else {
            // Green from the old cache: 6 bits of green give 63 * 4 = 252.
            ExpectPixel(*image, 0, {0, 252, 0});
        }
    }
}

TEST_F(ImageLoaderFiles, PngWinsOverAJpgOfTheSameTime)
{
    ASSERT_TRUE(WritePicture(PathOf("tex.jpg"), 4, 4, 3, SolidPixels(4, 4, {255, 0, 0})));
    // Four channels here against three in the jpg, so the compressed format also tells which
    // picture was used: DXT5 for the png, DXT1 for the jpg.
    ASSERT_TRUE(WritePicture(PathOf("tex.png"), 4, 4, 4, SolidPixels(4, 4, {0, 0, 255, 255})));
    SetFileAge(PathOf("tex.jpg"), 10);
    SetFileAge(PathOf("tex.png"), 10);
    Ptr<FileImageDefinition> definition(new FileImageDefinition("tex.dds", ""));
    const Ptr<Image> image = Load(definition, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log.Count("Loading 'tex.png'instead of 'tex.dds'."), 1);
    // An RGBA picture becomes DXT5.
    EXPECT_EQ(image->GetFormat(), Image::DXT5);
    // A newer jpg wins instead.
    std::filesystem::remove(PathOf("tex.dds"));
    SetFileAge(PathOf("tex.jpg"), 20);
    log.Clear();
    definition = new FileImageDefinition("tex.dds", "");
    const Ptr<Image> fromJpg = Load(definition, true);
    ASSERT_NE(fromJpg, nullptr);
    EXPECT_EQ(fromJpg->GetFormat(), Image::DXT1);
    EXPECT_EQ(log.Count("Loading 'tex.jpg'instead of 'tex.dds'."), 1);
}

TEST_F(ImageLoaderFiles, AlphaPictureIsMergedIntoTheAlphaChannel)
{
    ASSERT_TRUE(WritePicture(PathOf("leaf.jpg"), 8, 8, 3, SolidPixels(8, 8, {0, 255, 0})));
    ASSERT_TRUE(WritePicture(PathOf("leaf_alpha.jpg"), 8, 8, 1, SolidPixels(8, 8, {64})));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("leaf.dds", ""));
    const Ptr<Image> image = Load(definition);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log.Count("Loading 'leaf.jpg' and 'leaf_alpha.jpg' instead of 'leaf.dds'."), 1);
    EXPECT_EQ(image->GetFormat(), Image::RGBA8);
    // This image went through the DXT5 cache, which stores alpha in coded steps, hence the
    // tolerance of 6. Pixel 9 is the second one of the second row.
    ExpectPixel(*image, 9, {0, 252, 0, 64}, 6);

    // Loaded directly (a definition naming the pictures), the alpha bytes are exact.
    Ptr<FileImageDefinition> direct(new FileImageDefinition("leaf.jpg", "leaf_alpha.jpg"));
    const Ptr<Image> merged = Load(direct);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetFormat(), Image::RGBA8);
    // No cache is involved here, so the small tolerance just leaves room for the JPEG coding of
    // the alpha picture.
    EXPECT_NEAR(merged->GetLevelData(0)[3], 64, 2);
}

TEST_F(ImageLoaderFiles, AnUnwritableCacheLeavesTheDefinitionWithItsOwnNames)
{
    ASSERT_TRUE(WritePicture(PathOf("leaf.jpg"), 8, 8, 3, SolidPixels(8, 8, {0, 255, 0})));
    ASSERT_TRUE(WritePicture(PathOf("leaf_alpha.jpg"), 8, 8, 1, SolidPixels(8, 8, {64})));
    // A folder where the cache's temporary file would go: it cannot be written.
    std::filesystem::create_directory(PathOf("leaf_tmp.dds"));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("leaf.dds", ""));
    const Ptr<Image> image = Load(definition);
    ASSERT_NE(image, nullptr);
    // The failed save costs the cache but not the image: the load goes on with the merged
    // pictures.
    EXPECT_EQ(log.Count("Could not save"), 1);
    EXPECT_FALSE(Exists("leaf.dds"));
    // Loaded from the pictures, but a later save still names the cache.
    EXPECT_EQ(definition->GetImageFileName(), String("leaf.dds"));
    EXPECT_EQ(definition->GetAlphaFileName(), String(""));
}

TEST_F(ImageLoaderFiles, TheLoaderReadsTheNamesItWasMadeWith)
{
    ASSERT_TRUE(WritePicture(PathOf("first.png"), 4, 4, 3, SolidPixels(4, 4, {200, 0, 0})));
    ASSERT_TRUE(WritePicture(PathOf("second.png"), 4, 4, 3, SolidPixels(4, 4, {0, 0, 200})));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("first.png", ""));
    Ptr<ImageLoader> loader(new ImageLoader(fileIO, definition, 0, 0, false, false));
    // The main thread may change the definition while the worker loads.
    definition->SetImageFileName("second.png");
    loader->Load();
    ASSERT_NE(loader->GetImage(), nullptr);
    // Red shows that the file names were taken when the loader was made, not when Load ran.
    ExpectPixel(*loader->GetImage(), 0, {200, 0, 0});
    // The load must not write its own names over a change made in the meantime.
    EXPECT_EQ(definition->GetImageFileName(), String("second.png"));
}

TEST_F(ImageLoaderFiles, AlphaPictureOfOtherSizeFailsTheLoad)
{
    ASSERT_TRUE(WritePicture(PathOf("leaf.jpg"), 8, 8, 3, SolidPixels(8, 8, {0, 255, 0})));
    // One differing edge is enough, here 4 against 8. The picture is not stretched to fit and not
    // used without its alpha; the whole load fails.
    ASSERT_TRUE(WritePicture(PathOf("leaf_alpha.jpg"), 4, 8, 1, SolidPixels(4, 8, {64})));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("leaf.dds", ""));
    EXPECT_EQ(Load(definition), nullptr);
    EXPECT_GT(log.Count("could not apply alpha channel to 'leaf.jpg', image dimensions different"), 0);
    EXPECT_FALSE(Exists("leaf.dds"));
}

TEST_F(ImageLoaderFiles, ShortOrCorruptPicturesGiveNoImage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    ASSERT_TRUE(WritePicture(PathOf("whole.png"), 8, 8, 3, SolidPixels(8, 8, {1, 2, 3})));
    std::vector<uint8_t> cut = folder.Read("whole.png");
    // The header is intact and states 8x8, so this file passes a look at its size and fails while
    // its pixels are decoded.
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"empty.png", {}},
        {"short.jpg", {0xFF, 0xD8, 0xFF}},
        {"noise.png", std::vector<uint8_t>(64, 0x5A)},
        {"cut.png", cut},
    };
    for (const Case& c : cases) {
        folder.Write(c.name, c.bytes);
        log.Clear();
        Ptr<FileImageDefinition> definition(new FileImageDefinition(c.name, ""));
        EXPECT_EQ(Load(definition), nullptr) << c.name;
        EXPECT_EQ(log.Count(std::string("can not load image ") + c.name), 1) << c.name;
    }
    log.Clear();
    Ptr<FileImageDefinition> missing(new FileImageDefinition("missing.png", ""));
    EXPECT_EQ(Load(missing), nullptr);
    EXPECT_EQ(log.Count("can not read file 'missing.png'"), 1);
    // An empty name is reported as a bad definition, with a different line from that of a file
    // that is not there.
    Ptr<FileImageDefinition> empty(new FileImageDefinition("", ""));
    EXPECT_EQ(Load(empty), nullptr);
    EXPECT_EQ(log.Count("bad FileImageDefinition!"), 1);
}

TEST_F(ImageLoaderFiles, DamagedDdsIsRepairedFromItsPicture)
{
    ASSERT_TRUE(WritePicture(PathOf("tex.jpg"), 8, 8, 3, SolidPixels(8, 8, {255, 0, 0})));
    std::vector<uint8_t> damaged = SolidDxt1File(8, 8, 4, 0x07E0);
    // Four bytes short, so the header is good but the data of the last level is cut off.
    damaged.resize(damaged.size() - 4);
    folder.Write("tex.dds", damaged);
    SetFileAge(PathOf("tex.jpg"), 10);
    // The damaged cache is the newer file, so the comparison of times would accept it. The rebuild
    // below comes from the damage alone.
    SetFileAge(PathOf("tex.dds"), 20);
    Ptr<FileImageDefinition> definition(new FileImageDefinition("tex.dds", ""));
    const Ptr<Image> image = Load(definition);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log.Count("ImageLoader::RepairLoadDDS: reconvert"), 1);
    ExpectPixel(*image, 0, {248, 0, 0});
    // A header of 128 bytes, then four blocks of 8 bytes for the 8x8 level and one block each for
    // 4x4, 2x2 and 1x1.
    EXPECT_EQ(folder.Read("tex.dds").size(), 128u + 32 + 8 + 8 + 8);

    // Without a picture the damaged file is tried once more and fails.
    std::filesystem::remove(PathOf("tex.jpg"));
    folder.Write("tex.dds", damaged);
    log.Clear();
    definition = new FileImageDefinition("tex.dds", "");
    EXPECT_EQ(Load(definition), nullptr);
    EXPECT_EQ(log.Count("ImageLoader::RepairLoadDDS: retry loading old corrupt dds"), 1);
    // Logged once by the first attempt and once by the retry.
    EXPECT_EQ(log.Count("could not load dds tex.dds"), 2);
}

TEST_F(ImageLoaderFiles, TinyDdsGivesNoImageAndNoRepair)
{
    folder.Write("tiny.dds", std::vector<uint8_t>{'D', 'D', 'S'});
    Ptr<FileImageDefinition> definition(new FileImageDefinition("tiny.dds", ""));
    EXPECT_EQ(Load(definition), nullptr);
    EXPECT_EQ(log.Count("DDS file smaller than header"), 1);
    // A file too short for a header ends the load at once, without the rebuild or retry that other
    // damage leads to.
    EXPECT_EQ(log.Count("RepairLoadDDS"), 0);
}

TEST_F(ImageLoaderFiles, PictureOfAnySizeIsCachedInWholeBlocks)
{
    // 6x4 and its levels 3x2 and 1x1 take 2, 1 and 1 blocks in the cache.
    ASSERT_TRUE(WritePicture(PathOf("odd.png"), 6, 4, 3, SolidPixels(6, 4, {255, 0, 0})));
    Ptr<FileImageDefinition> definition(new FileImageDefinition("odd.dds", ""));
    const Ptr<Image> image = Load(definition, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::DXT1);
    EXPECT_EQ(image->GetWidth(), 6);
    ASSERT_EQ(image->GetLevelCount(), 3);
    // A block covers 4x4 pixels, so a width of 6 needs two blocks, the second half empty: 2 * 8 =
    // 16 bytes.
    EXPECT_EQ(image->GetLevelSize(0), 16);
    EXPECT_EQ(folder.Read("odd.dds").size(), 128u + 16 + 8 + 8);
    EXPECT_EQ(definition->GetImageFileName(), String("odd.dds"));
    const Ptr<Image> expanded = Load(new FileImageDefinition("odd.dds", ""));
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->GetFormat(), Image::RGB8);
    // Pixel 23 is the last one of the 6x4 picture. It lies in the partly filled block, so a wrong
    // row length when expanding would show here.
    ExpectPixel(*expanded, 23, {248, 0, 0});
}

TEST_F(ImageLoaderFiles, SlicesShareOnePictureAndPadPastItsEdge)
{
    std::vector<uint8_t> pixels(4 * 4 * 3);
    // Gives every byte its own value, so a pixel tells where it came from: the first byte of the
    // pixel at row r and column c is 10 + (r * 4 + c) * 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(10 + i);
    ASSERT_TRUE(WritePicture(PathOf("big.png"), 4, 4, 3, pixels));
    Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition("big.png", ""));
    // Starts at column 2 and is 4 wide in a picture 4 wide, so its right half lies past the edge.
    Ptr<SlicedImageDefinition> right(new SlicedImageDefinition(2, 0, 4, 4, picture));
    // Texture quality does not apply to slices.
    const Ptr<ImageLoader> loader = CreateImageLoader(fileIO, right, 3, 0, false, nullptr, true);
    EXPECT_EQ(loader->GetSkipLevels(), 0);
    const Ptr<Image> slice = loader->GetImage();
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->GetWidth(), 4);
    EXPECT_EQ(slice->GetLevelCount(), 3);
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            const uint8_t* pixel = slice->GetLevelData(0) + (row * 4 + column) * 3;
            // Slice columns 0 and 1 are picture columns 2 and 3; the rest is filled with 0. For
            // row 1, column 0 this gives 10 + (4 + 0 + 2) * 3 = 28.
            const int expected = column < 2 ? 10 + (row * 4 + column + 2) * 3 : 0;
            EXPECT_EQ(pixel[0], expected) << row << "," << column;
        }
    }
    // The second slice is cut from the kept picture: the file is gone by then.
    std::filesystem::remove(PathOf("big.png"));
    Ptr<SlicedImageDefinition> left(new SlicedImageDefinition(0, 0, 2, 2, picture));
    const Ptr<Image> second = CreateImageLoader(fileIO, left, 0, 0, false, nullptr, true)->GetImage();
    ASSERT_NE(second, nullptr);
    // The first byte of the second pixel, 10 + 3.
    EXPECT_EQ(second->GetLevelData(0)[3], 13);

    // A slice of something else than a sliced picture is refused.
    Ptr<FileImageDefinition> plain(new FileImageDefinition("big.png", ""));
    Ptr<SlicedImageDefinition> stray(new SlicedImageDefinition(0, 0, 2, 2, plain));
    EXPECT_EQ(CreateImageLoader(fileIO, stray, 0, 0, false, nullptr, true)->GetImage(), nullptr);
}

TEST_F(ImageLoaderFiles, SlicedPictureIsResizedToItsRecordedSize)
{
    ASSERT_TRUE(WritePicture(PathOf("wide.png"), 4, 4, 3, SolidPixels(4, 4, {30, 60, 90})));
    Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition("wide.png", ""));
    // Says 8x2 although the file holds 4x4. Slice positions refer to the recorded size, so the
    // picture is brought to it before it is cut.
    picture->SetSize(8, 2);
    Ptr<SlicedImageDefinition> slice(new SlicedImageDefinition(0, 0, 8, 2, picture));
    ASSERT_NE(Load(slice), nullptr);
    const Ptr<Image> whole = picture->GetCachedImage();
    ASSERT_NE(whole, nullptr);
    // The resized picture has four channels although the file had three.
    EXPECT_EQ(whole->GetFormat(), Image::RGBA8);
    EXPECT_EQ(whole->GetWidth(), 8);
    EXPECT_EQ(whole->GetHeight(), 2);
    // The whole picture is kept just for cutting, so it needs no smaller levels; a slice makes its
    // own.
    EXPECT_EQ(whole->GetLevelCount(), 1);
}

// A screen picture of any shape is cut into power-of-two slices: its own size
// is no error, while a plain picture of that size still is.
TEST_F(ImageLoaderFiles, ASlicedPictureOfAnySizeLogsNoPowerOfTwoError)
{
    ASSERT_TRUE(WritePicture(PathOf("screen.png"), 12, 6, 3, SolidPixels(12, 6, {30, 60, 90})));
    {
        // Hides the fixture's capture inside this block, so the lines of the sliced load stay
        // apart from those of the plain load below.
        LogCapture log;
        Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition("screen.png", ""));
        // Reaches two rows below the picture's 6, so the padding at the bottom edge must not raise
        // the error either.
        Ptr<SlicedImageDefinition> slice(new SlicedImageDefinition(0, 0, 8, 8, picture));
        ASSERT_NE(Load(slice), nullptr);
        EXPECT_FALSE(log.Contains("not power of two")) << "sliced";
    }
    LogCapture log;
    Ptr<FileImageDefinition> plain(new FileImageDefinition("screen.png", ""));
    ASSERT_NE(Load(plain), nullptr);
    EXPECT_TRUE(log.Contains("Image 'screen.png' width is not power of two (12)"));
}

TEST_F(ImageLoaderFiles, UnknownDefinitionsAreLogged)
{
    // A valid definition type, but one without a file, so this loader has nothing to read and must
    // fail with a log line.
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    EXPECT_EQ(Load(settable), nullptr);
    EXPECT_EQ(log.Count("could not load image, unknown image definition type"), 1);
}

TEST_F(ImageLoaderFiles, LoaderQueuedOnTheTaskManagerFinishesThere)
{
    ASSERT_TRUE(WritePicture(PathOf("a.png"), 2, 2, 3, SolidPixels(2, 2, {1, 2, 3})));
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    Ptr<FileImageDefinition> definition(new FileImageDefinition("a.png", ""));
    const Ptr<ImageLoader> loader = CreateImageLoader(fileIO, definition, 0, 0, false, &tasks, false);
    // The worker fills in the loader, so its image may be read here just because the queue has run
    // empty first.
    tasks.WaitUntilIdle();
    EXPECT_TRUE(loader->IsLoaded());
    ASSERT_NE(loader->GetImage(), nullptr);
    EXPECT_EQ(loader->GetImage()->GetLevelData(0)[2], 3);
}

TEST_F(ImageLoaderFiles, LoadPictureGivesRawPixels)
{
    ASSERT_TRUE(WritePicture(PathOf("p.png"), 3, 2, 4, SolidPixels(3, 2, {1, 2, 3, 4})));
    const std::unique_ptr<Picture> rgba = LoadPicture("p.png", *fileIO, 4);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->GetWidth(), 3);
    EXPECT_EQ(rgba->GetHeight(), 2);
    EXPECT_EQ(rgba->GetBytesPerPixel(), 4);
    // The alpha of the last pixel: pixel 5 starts at byte 20, and its fourth byte is byte 23.
    EXPECT_EQ(rgba->GetData()[4 * 5 + 3], 4);
    const std::unique_ptr<Picture> rgb = LoadPicture("p.png", *fileIO, 3);
    ASSERT_NE(rgb, nullptr);
    // Asking for three bytes a pixel drops the alpha and packs the rows tighter, so the last
    // pixel's blue is byte 17.
    EXPECT_EQ(rgb->GetData()[3 * 5 + 2], 3);

    // Two bytes a pixel is refused without touching the file (nor the log).
    log.Clear();
    EXPECT_EQ(LoadPicture("missing.png", *fileIO, 2), nullptr);
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(LoadPicture("missing.png", *fileIO, 3), nullptr);
    EXPECT_EQ(log.Count("can not read file 'missing.png'"), 1);
    folder.Write("bad.png", std::vector<uint8_t>(10, 1));
    EXPECT_EQ(LoadPicture("bad.png", *fileIO, 3), nullptr);
    EXPECT_EQ(log.Count("can not load file 'bad.png'"), 1);
}

namespace {
// A header of a kind the image library also reads, claiming 37838 x 37838,
// and some bytes after it.
std::vector<uint8_t> TgaClaimingHugeSize()
{
    // The size bytes come low byte first: 0xCE, 0x93 is 0x93CE, or 37838. At 3 bytes a pixel the
    // picture would take 4295142732 bytes, slightly more than 32 bits can count.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE, 0x93, 0xCE, 0x93, 24, 0};
    tga.resize(1300, 0x40);
    return tga;
}

std::vector<uint8_t> BmpClaimingHugeSize()
{
    // The same width and height as in the TGA header, here as four-byte numbers with the low byte
    // first.
    std::vector<uint8_t> bmp = {'B', 'M', 0x20, 3, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0,
                                0xCE, 0x93, 0, 0, 0xCE, 0x93, 0, 0, 1, 0, 24, 0};
    bmp.resize(800, 0x40);
    return bmp;
}
} // namespace

TEST_F(ImageLoaderFiles, HostilePicturesAreRefusedBeforeTheLibraryDecodes)
{
    ASSERT_TRUE(WritePicture(PathOf("small.jpg"), 16, 16, 3, SolidPixels(16, 16, {40, 80, 120})));
    const std::vector<uint8_t> jpeg = folder.Read("small.jpg");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* loaderLine; // after "can not load image <name>"
        const char* pictureLine; // after "can not load file '<name>': "
    };
    // Both edges and the pixel total are limited: 4097x4096 is refused though each edge is well
    // below 16384, an edge that another test loads. 65536x16385 at 4 bytes a pixel is 2^32 +
    // 262144 bytes, so a 32-bit count would come out as a harmless-looking 262144. The later rows
    // cover an edge of zero, too many scans, a segment that runs past the end and a size that
    // cannot be found.
    const Case cases[] = {
        {"huge.tga", TgaClaimingHugeSize(), ", il error: no PNG or JPEG picture", "no PNG or JPEG picture"},
        {"huge.png", BmpClaimingHugeSize(), ", il error: no PNG or JPEG picture", "no PNG or JPEG picture"},
        {"wrap.png", PngDeclaring(65536, 16385, 1000), ", size 65536x16385 refused", "picture of 65536x16385 refused"},
        {"wide.png", PngDeclaring(60000, 60000, 1000), ", size 60000x60000 refused", "picture of 60000x60000 refused"},
        {"wide.jpg", WithJpegSize(jpeg, 60000, 60000), ", size 60000x60000 refused", "picture of 60000x60000 refused"},
        {"many.jpg", WithJpegSize(jpeg, 16384, 16384), ", size 16384x16384 refused", "picture of 16384x16384 refused"},
        {"more.jpg", WithJpegSize(jpeg, 30000, 30000), ", size 30000x30000 refused", "picture of 30000x30000 refused"},
        {"over.jpg", WithJpegSize(jpeg, 4097, 4096), ", size 4097x4096 refused", "picture of 4097x4096 refused"},
        {"zero.png", PngDeclaring(0, 16, 100), ", size 0x16 refused", "picture of 0x16 refused"},
        {"scans.jpg", WithExtraScans(jpeg, 100), ", il error: too many scans", "too many scans"},
        {"endless.jpg", WithSegmentPastTheEnd(jpeg), ", il error: picture cut short or damaged",
         "picture cut short or damaged"},
        {"hidden.png", PngDeclaring(60000, 60000, 1000, false), ", il error: picture size not found",
         "picture size not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(c.name, c.bytes);
        log.Clear();
        Ptr<FileImageDefinition> definition(new FileImageDefinition(c.name, ""));
        EXPECT_EQ(Load(definition), nullptr);
        EXPECT_EQ(log.Count(std::string("can not load image ") + c.name + c.loaderLine), 1);
        // The raw picture path must refuse the same bytes for the same reason; it differs in how
        // the log line is worded.
        EXPECT_EQ(LoadPicture(c.name, *fileIO, 3), nullptr);
        EXPECT_EQ(log.Count(std::string("can not load file '") + c.name + "': " + c.pictureLine), 1);
    }
}

TEST_F(ImageLoaderFiles, RefusedPicturesLeaveNoMemoryBehind)
{
    folder.Write("wide.png", PngDeclaring(60000, 60000, 1000));
    folder.Write("tall.png", PngDeclaring(16, 60000, 1000));
    const auto refuseAll = [&]() {
        for (const char* name : {"wide.png", "tall.png"}) {
            EXPECT_EQ(LoadPicture(name, *fileIO, 3), nullptr);
            Ptr<FileImageDefinition> definition(new FileImageDefinition(name, ""));
            EXPECT_EQ(Load(definition), nullptr);
        }
        // The captured lines take memory too, and would count as growth if they were kept from
        // round to round.
        log.Clear();
    };
    // The first round settles whatever is made once.
    refuseAll();
    // The bytes in use on the heap as glibc counts them, taken after the first round.
    const size_t before = mallinfo2().uordblks;
    for (int round = 0; round < 10; ++round)
        refuseAll();
    // A refusal that left the decoder's row table behind would keep
    // 480 KB a round here.
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

TEST_F(ImageLoaderFiles, PictureTypeComesFromTheBytesNotTheName)
{
    ASSERT_TRUE(WritePicture(PathOf("photo.jpg"), 8, 4, 3, SolidPixels(8, 4, {250, 0, 0})));
    folder.Write("photo.png", folder.Read("photo.jpg"));
    // The two files swap their types: JPEG bytes under a png name and PNG bytes under a jpg name.
    // The strip is also 16384 wide, yet small in total.
    ASSERT_TRUE(WritePicture(PathOf("long.png"), 16384, 2, 1, SolidPixels(16384, 2, {77})));
    folder.Write("long.jpg", folder.Read("long.png"));
    const Ptr<Image> photo = Load(new FileImageDefinition("photo.png", ""));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetWidth(), 8);
    ExpectPixel(*photo, 0, {250, 0, 0}, 4);
    // An edge as long as the largest one is loaded.
    const Ptr<Image> strip = Load(new FileImageDefinition("long.jpg", ""), false, 0, false);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetWidth(), 16384);
    EXPECT_EQ(strip->GetFormat(), Image::A8);
    // The last pixel of the first row, so the full width has been decoded.
    EXPECT_EQ(strip->GetLevelData(0)[16383], 77);
}

namespace {
// A library image of 2x2 RGB pixels of one colour per sub-image; a sub-image
// of another size where wrongSize says so.
uint32_t LibraryImageOfColours(const std::vector<uint8_t>& reds, int32_t wrongSize = -1)
{
    ILuint id = 0;
    ilGenImages(1, &id);
    for (size_t index = 0; index < reds.size(); ++index) {
        // Binding returns to the base image, which matters because ilActiveImage(1) moves on from
        // the current image. For index 2 the loop steps to sub-image 1, then the new one is
        // created behind it and made current.
        ilBindImage(id);
        // Each new sub-image hangs after the one before it.
        for (size_t step = 1; step < index; ++step)
            ilActiveImage(1);
        if (index > 0) {
            ilCreateSubImage(IL_SUB_NEXT, 1);
            ilActiveImage(1);
        }
        const ILuint edge = static_cast<int32_t>(index) == wrongSize ? 4 : 2;
        std::vector<uint8_t> pixels = SolidPixels(static_cast<int32_t>(edge), static_cast<int32_t>(edge), {0, 9, 9});
        for (size_t i = 0; i < pixels.size(); i += 3)
            pixels[i] = reds[index];
        ilTexImage(edge, edge, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    }
    ilBindImage(id);
    return id;
}
} // namespace

TEST(ImageLoader, ToImageMakesOneFacePerSubImage)
{
    // The library keeps its bound image in global state, so the lock is held for the whole test,
    // not per call.
    ImageLibraryGuard guard;
    const uint32_t single = LibraryImageOfColours({10});
    const Ptr<Image> one = ImageLoader::ToImage(single, true, "one");
    // Deleted before the result is looked at: the image has to own a copy of the pixels.
    DeleteLibraryImage(single);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetFaceQuantity(), 1);

    const uint32_t id = LibraryImageOfColours({10, 20, 30});
    ilBindImage(id);
    // The library counts the images behind the base one, so 2 here means three faces.
    ASSERT_EQ(ilGetInteger(IL_NUM_IMAGES), 2);
    const Ptr<Image> image = ImageLoader::ToImage(id, true, "faces");
    DeleteLibraryImage(id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::RGB8);
    ASSERT_EQ(image->GetFaceQuantity(), 3);
    ASSERT_EQ(image->GetLevelCount(), 2);
    for (int32_t face = 0; face < 3; ++face) {
        SCOPED_TRACE(face);
        ASSERT_NE(image->GetLevelData(0, face), nullptr);
        ASSERT_NE(image->GetLevelData(1, face), nullptr);
        // Every pixel of the face, and its halved level, in the face's own colour.
        EXPECT_EQ(image->GetLevelData(0, face)[9], 10 * (face + 1));
        EXPECT_EQ(image->GetLevelData(1, face)[0], 10 * (face + 1));
        // The second channel is 9 in all faces and must survive the halving, which shows that the
        // channels were not mixed.
        EXPECT_EQ(image->GetLevelData(1, face)[1], 9);
    }

    // A sub-image of another size cannot be a face.
    const LogCapture log(gLogImageloader);
    const uint32_t uneven = LibraryImageOfColours({10, 20, 30}, 2);
    // Faces share one size, taken from the base image, so a single sub-image that differs refuses
    // the whole image and not just that face.
    EXPECT_EQ(ImageLoader::ToImage(uneven, true, "uneven"), nullptr);
    DeleteLibraryImage(uneven);
    EXPECT_EQ(log.Count("ImageLoader::ToImage: sub-image 2 of 'uneven' is 4x4, not 2x2"), 1);
}

} // namespace ImageLoaderTestLocal
