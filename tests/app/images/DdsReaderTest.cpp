/*
 * Follows DDS files from bytes to an Image and back. ParseDdsHeader reads the header, chooses the
 * levels by size limit and skip count, and then either keeps the DXT blocks or expands them to
 * RGB8 or RGBA8 pixels, the work that DxtDecoder is also tested for alone. DdsWriter makes files
 * that the same reader parses again. Most inputs are built in memory from a header and blocks of
 * known 5:6:5 colours, so the expected pixels can be worked out by hand.
 */
#include "app/images/DdsReader.h"

#include "app/images/DdsWriter.h"
#include "app/images/DxtDecoder.h"
#include "app/images/ImageLoader.h"
#include "app/images/ImageTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace DdsReaderTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Each row of the block uses palette entries 0 to 3 from left to right, so the first four pixels
// show the whole palette and pixel 15 shows entry 3.
const int kFirstFour[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

struct Rgb {
    int r, g, b;
};

// Assumes three bytes per pixel; RGBA output has to be indexed by four instead.
Rgb PixelAt(const uint8_t* rgb, int pixel) { return {rgb[3 * pixel], rgb[3 * pixel + 1], rgb[3 * pixel + 2]}; }

void ExpectRgb(const uint8_t* rgb, int pixel, Rgb expected)
{
    const Rgb got = PixelAt(rgb, pixel);
    EXPECT_EQ(got.r, expected.r) << "pixel " << pixel;
    EXPECT_EQ(got.g, expected.g) << "pixel " << pixel;
    EXPECT_EQ(got.b, expected.b) << "pixel " << pixel;
}

// Builds a DXT5 block: two alpha end values, sixteen 3-bit indices in six bytes, then the colour
// half. Eight bytes are copied from colourBlock, so it must hold at least that many.
std::vector<uint8_t> Dxt5Block(uint8_t alpha0, uint8_t alpha1, const int (&alphaIndices)[16],
                               const std::vector<uint8_t>& colourBlock)
{
    std::vector<uint8_t> block(16, 0);
    block[0] = alpha0;
    block[1] = alpha1;
    uint64_t bits = 0;
    // Pixel 0 takes the lowest three bits and the 48 bits are stored low byte first. Pixel 2 uses
    // bits 6 to 8 and so spans bytes 2 and 3 of the block. Shifts reach 45, which is why the value
    // needs 64 bits.
    for (int pixel = 0; pixel < 16; ++pixel)
        bits |= static_cast<uint64_t>(alphaIndices[pixel]) << (3 * pixel);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::memcpy(block.data() + 8, colourBlock.data(), 8);
    return block;
}

// Gives the colour expected from the decoder: the channels are shifted up to eight bits and the
// low bits stay zero, so 0xFFFF becomes 248, 252, 248 and not 255 throughout.
Rgb Widened(uint16_t colour)
{
    return {((colour >> 11) & 0x1F) << 3, ((colour >> 5) & 0x3F) << 2, (colour & 0x1F) << 3};
}

// A DXT1 file with one level per colour, each level whole 4x4 blocks of it.
std::vector<uint8_t> LevelColouredDxt1File(uint32_t width, uint32_t height, const std::vector<uint16_t>& colours)
{
    std::vector<uint8_t> file = DdsHeader(width, height, static_cast<uint32_t>(colours.size()), "DXT1");
    const int zeros[16] = {};
    for (uint16_t colour : colours) {
        // All indices are 0, so only the first colour shows and the second one does not matter.
        const std::vector<uint8_t> block = Dxt1Block(colour, 0, zeros);
        for (uint32_t i = 0; i < ((width + 3) / 4) * ((height + 3) / 4); ++i)
            file.insert(file.end(), block.begin(), block.end());
        // Edges halve rounding down, but not below 1: 10x3 is followed by 5x1, 2x1 and 1x1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return file;
}

// Starts from an empty pointer, so a null return means that no image was made. The parser's own
// result goes out separately through result, because it can be true without an image, as for DXT3
// that is to be expanded.
Ptr<Image> Parse(const std::vector<uint8_t>& file, bool keepCompressed = false, int32_t maxSize = 0,
                 int32_t skipLevels = 0, bool* result = nullptr)
{
    Ptr<Image> image;
    const bool parsed = ImageLoader::ParseDdsHeader(file.data(), static_cast<int32_t>(file.size()), image,
                                                    keepCompressed, maxSize, skipLevels);
    if (result != nullptr)
        *result = parsed;
    return image;
}

} // namespace

TEST(DxtDecoder, FourColourBlockWidensAndInterpolates)
{
    // Red 31 and blue 31 widen to 248; the middle colours are thirds.
    const std::vector<uint8_t> block = Dxt1Block(0xF800, 0x001F, kFirstFour);
    uint8_t rgb[48];
    // The first colour is the greater number, which selects four colours. Entry 2 is (2 * 248 + 0)
    // / 3 = 165 in red and entry 3 is 248 / 3 = 82, both rounded down.
    DxtDecoder::DecodeDxt1Block(block.data(), rgb);
    ExpectRgb(rgb, 0, {248, 0, 0});
    ExpectRgb(rgb, 1, {0, 0, 248});
    ExpectRgb(rgb, 2, {165, 0, 82});
    ExpectRgb(rgb, 3, {82, 0, 165});
    ExpectRgb(rgb, 15, {82, 0, 165});
    // Green has six bits, shifted by two; no low bits are filled in.
    const int zeros[16] = {};
    DxtDecoder::DecodeDxt1Block(Dxt1Block(0xFFFF, 0x0000, zeros).data(), rgb);
    ExpectRgb(rgb, 7, {248, 252, 248});
}

TEST(DxtDecoder, ThreeColourBlockHasTheAverageAndBlack)
{
    // Here the first colour is the smaller number, which selects the other mode: entry 2 is 248 /
    // 2 = 124 in red and blue, and entry 3 is black whatever the two colours are.
    const std::vector<uint8_t> block = Dxt1Block(0x001F, 0xF800, kFirstFour);
    uint8_t rgb[48];
    DxtDecoder::DecodeDxt1Block(block.data(), rgb);
    ExpectRgb(rgb, 0, {0, 0, 248});
    ExpectRgb(rgb, 1, {248, 0, 0});
    ExpectRgb(rgb, 2, {124, 0, 124});
    ExpectRgb(rgb, 3, {0, 0, 0});
}

TEST(DxtDecoder, Dxt5AlphaInSeventhsAndInFifths)
{
    int indices[16];
    // Runs through the indices 0 to 7 twice, so each alpha entry is read in both halves of the
    // block.
    for (int pixel = 0; pixel < 16; ++pixel)
        indices[pixel] = pixel % 8;
    const std::vector<uint8_t> colour = Dxt1Block(0xF800, 0x001F, kFirstFour);
    struct Case {
        uint8_t alpha0, alpha1;
        int expected[8];
    };
    // With the first alpha greater, six values lie between the ends: index 2 is (6 * 200 + 100) /
    // 7 = 185. Otherwise only four do, index 2 being (4 * 50 + 150) / 5 = 70, and indices 6 and 7
    // stand for 0 and 255. Equal ends take the second way.
    const Case cases[] = {
        {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
        {50, 150, {50, 150, 70, 90, 110, 130, 0, 255}},
        {80, 80, {80, 80, 80, 80, 80, 80, 0, 255}},
    };
    for (const Case& c : cases) {
        uint8_t rgba[64];
        DxtDecoder::DecodeDxt5Block(Dxt5Block(c.alpha0, c.alpha1, indices, colour).data(), rgba);
        for (int pixel = 0; pixel < 16; ++pixel)
            EXPECT_EQ(rgba[4 * pixel + 3], c.expected[pixel % 8]) << int(c.alpha0) << "/" << int(c.alpha1) << " pixel "
                                                                 << pixel;
        // The colour half of a DXT5 block always has four colours.
        EXPECT_EQ(rgba[4 * 2], 165);
    }
    // The colour half keeps four colours even when its first colour is smaller.
    uint8_t rgba[64];
    // As a DXT1 block this colour order would make entry 3 black. Here it is a third of the way
    // from the second colour to the first: 2 * 248 / 3 = 165 in red and 248 / 3 = 82 in blue.
    DxtDecoder::DecodeDxt5Block(Dxt5Block(0, 0, indices, Dxt1Block(0x001F, 0xF800, kFirstFour)).data(), rgba);
    EXPECT_EQ(rgba[4 * 3 + 0], 165);
    EXPECT_EQ(rgba[4 * 3 + 2], 82);
}

TEST(DxtDecoder, ExpansionRefusesTooFewBlocks)
{
    // An 8x8 image needs four blocks of 8 bytes. With three the call fails, and the marker 7 shows
    // that the first output byte was not written.
    std::vector<uint8_t> blocks(8 * 3, 0);
    std::vector<uint8_t> rgb(8 * 8 * 3, 7);
    EXPECT_FALSE(DxtDecoder::ExpandDxt1(blocks.data(), static_cast<int64_t>(blocks.size()), 8, 8, rgb.data()));
    EXPECT_EQ(rgb[0], 7);
    blocks.resize(8 * 4);
    EXPECT_TRUE(DxtDecoder::ExpandDxt1(blocks.data(), static_cast<int64_t>(blocks.size()), 8, 8, rgb.data()));
    // Blocks of zero bytes decode to black, which replaces the marker.
    EXPECT_EQ(rgb[0], 0);
}

TEST(DdsReader, BlocksLandInRowsOfTheExpandedImage)
{
    // An 8x4 image: two blocks side by side, red on the left, blue on the right.
    const int zeros[16] = {};
    // A mip-map count of 0 is read as a single level.
    std::vector<uint8_t> file = DdsHeader(8, 4, 0, "DXT1");
    for (uint16_t colour : {uint16_t(0xF800), uint16_t(0x001F)}) {
        const std::vector<uint8_t> block = Dxt1Block(colour, 0, zeros);
        file.insert(file.end(), block.begin(), block.end());
    }
    const Ptr<Image> image = Parse(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::RGB8);
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_EQ(image->GetLevelCount(), 1);
    const uint8_t* rgb = image->GetLevelData(0);
    ASSERT_NE(rgb, nullptr);
    // Pixels 3 and 4 of a row lie on either side of the block border. Blocks written one after the
    // other, instead of row by row across the image, would put red at pixel 4 of the first row.
    for (int row = 0; row < 4; ++row) {
        ExpectRgb(rgb, row * 8 + 3, {248, 0, 0});
        ExpectRgb(rgb, row * 8 + 4, {0, 0, 248});
    }
}

TEST(DdsReader, MaxSizeAndSkipChooseTheLevels)
{
    struct Case {
        uint32_t width, height, mipmaps;
        int32_t maxSize, skip;
        int32_t expectedWidth, expectedHeight, expectedLevels;
    };
    // In the first case 2048 halves to 1024 and 512, which skips two levels and leaves 12 - 2 =
    // 10. A skip of 5 in a file of three levels stops at the last one, 256 / 4 = 64. A 64x64 image
    // has seven levels from 64 down to 1, which bounds the count of 40.
    const Case cases[] = {
        {2048, 1024, 12, 512, 0, 512, 256, 10}, // two levels skipped for the size
        {2048, 1024, 0, 512, 0, 2048, 1024, 1}, // no mip-map count: the size is ignored
        {256, 256, 9, 0, 2, 64, 64, 7},         // texture quality alone
        {256, 256, 9, 300, 1, 128, 128, 8},     // size within the limit: quality decides
        {256, 256, 3, 0, 5, 64, 64, 1},         // never past the last level
        {64, 64, 40, 0, 0, 64, 64, 7},          // a count past the chain is cut to it
        {2048, 256, 12, 512, 0, 512, 64, 10},   // one edge above the limit is enough
        {256, 2048, 12, 512, 0, 64, 512, 10},   // whichever edge it is
        {2048, 256, 12, 1024, 0, 1024, 128, 11}, // the longer edge decides the levels
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = SolidDxt1File(c.width, c.height, c.mipmaps, 0xF800);
        const Ptr<Image> image = Parse(file, true, c.maxSize, c.skip);
        ASSERT_NE(image, nullptr) << c.width << " " << c.mipmaps;
        EXPECT_EQ(image->GetFormat(), Image::DXT1);
        EXPECT_EQ(image->GetWidth(), c.expectedWidth) << c.width << "x" << c.height << " m" << c.mipmaps;
        EXPECT_EQ(image->GetHeight(), c.expectedHeight);
        EXPECT_EQ(image->GetLevelCount(), c.expectedLevels);
        EXPECT_NE(image->GetLevelData(c.expectedLevels - 1), nullptr);
    }
}

TEST(DdsReader, EdgesThatAreNoMultipleOfFourReadAsWholeBlocks)
{
    // Standard files store each level as whole 4x4 blocks: a 6x6 level is 2x2
    // blocks (32 bytes of DXT1), not 18 bytes. Every level has its own colour.
    struct Case {
        uint32_t width, height;
        // Both lists have one entry per level, and the number of colours is also the level count
        // written to the header.
        std::vector<uint16_t> colours;
        std::vector<int32_t> levelBytes;
    };
    const Case cases[] = {
        {6, 6, {0xF800}, {32}},
        {12, 12, {0xF800, 0x07E0, 0x001F, 0xFFFF}, {72, 32, 8, 8}},
        {10, 3, {0x07E0, 0x001F, 0xF800, 0xFFFF}, {24, 16, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> file = LevelColouredDxt1File(c.width, c.height, c.colours);
        const Ptr<Image> kept = Parse(file, true);
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->GetLevelCount(), static_cast<int32_t>(c.colours.size()));
        for (int32_t level = 0; level < kept->GetLevelCount(); ++level) {
            const int32_t size = kept->GetLevelSize(level);
            // The colour check that follows reads byte size - 7, which is byte 1 of the last
            // 8-byte block. Colours are stored low byte first, so this is the high byte of the
            // level's colour, 0xF8 for 0xF800. A level that started or ended at the wrong offset
            // would show a neighbour's colour.
            ASSERT_EQ(size, c.levelBytes[level]) << "level " << level;
            // The level's last block is one of its own.
            EXPECT_EQ(kept->GetLevelData(level)[size - 7], c.colours[level] >> 8) << "level " << level;
        }
        const Ptr<Image> expanded = Parse(file);
        ASSERT_NE(expanded, nullptr);
        int32_t w = static_cast<int32_t>(c.width);
        int32_t h = static_cast<int32_t>(c.height);
        for (int32_t level = 0; level < expanded->GetLevelCount(); ++level) {
            const Rgb expected = Widened(c.colours[level]);
            // Expanded levels carry no padding: a 6x6 level holds 36 pixels although its blocks
            // cover 8x8, so w * h reaches exactly to its end.
            for (int32_t pixel = 0; pixel < w * h; ++pixel)
                ExpectRgb(expanded->GetLevelData(level), pixel, expected);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    // Skipping the first level of the 12x12 file keeps a 6x6 level of 2x2 blocks.
    const Ptr<Image> skipped = Parse(LevelColouredDxt1File(12, 12, {0xF800, 0x07E0, 0x001F, 0xFFFF}), true, 0, 1);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->GetWidth(), 6);
    ASSERT_EQ(skipped->GetLevelSize(0), 32);
    // 31 - 6 is 25, byte 1 of the fourth block, the same place as size - 7 above. The second
    // colour there shows that the 72 bytes of the first level were passed over.
    EXPECT_EQ(skipped->GetLevelData(0)[31 - 6], 0x07E0 >> 8);
}

TEST(DdsReader, SkippedLevelsOfAVolumeTakeItsDepthWithThem)
{
    // An 8x8x4 volume with four levels, each level one colour: skipping the
    // first level leaves a 4x4x2 volume whose slices hold the second colour.
    const int zeros[16] = {};
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // A level takes the blocks of one slice times its depth, and the depth halves with the edges:
    // 8x8x4 needs 4 * 4 blocks, 4x4x2 needs 1 * 2, and the last two levels need one each.
    const int blocksPerLevel[4] = {4 * 4, 1 * 2, 1, 1};
    std::vector<uint8_t> file = DdsHeader(8, 8, 4, "DXT1", 0x1000, 0x200000, 4);
    for (int level = 0; level < 4; ++level) {
        const std::vector<uint8_t> block = Dxt1Block(colours[level], 0, zeros);
        for (int i = 0; i < blocksPerLevel[level]; ++i)
            file.insert(file.end(), block.begin(), block.end());
    }
    const Ptr<Image> compressed = Parse(file, true, 0, 1);
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(compressed->GetWidth(), 4);
    EXPECT_EQ(compressed->GetDepth(), 2);
    EXPECT_EQ(compressed->GetLevelCount(), 3);
    // Two slices of one 8-byte block each; a depth left at 4 would give 32 bytes.
    EXPECT_EQ(compressed->GetLevelSize(0), 2 * 8);

    const Ptr<Image> expanded = Parse(file, false, 0, 1);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->GetDepth(), 2);
    ASSERT_EQ(expanded->GetLevelSize(0), 4 * 4 * 2 * 3);
    const uint8_t* rgb = expanded->GetLevelData(0);
    ASSERT_NE(rgb, nullptr);
    // unused
    for (int pixel = 0; pixel < 4 * 4 * 2; ++pixel)
        ExpectRgb(rgb, pixel, {0, 252, 0});
}

TEST(DdsReader, ShortFileLeavesTheImageAlone)
{
    LogCapture log;
    Ptr<Image> image(new Image(Image::RGB8, 2, 2, 1, 1, 1, "kept", false));
    const uint8_t bytes[3] = {'D', 'D', 'S'};
    // A file shorter than the header is logged but does not count as a failure: the call returns
    // true and the image passed in stays in place. A true result therefore does not mean that the
    // image was replaced.
    EXPECT_TRUE(ImageLoader::ParseDdsHeader(bytes, 3, image, false, 0, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), String("kept"));
    EXPECT_EQ(log.Count("DDS file smaller than header"), 1);
}

TEST(DdsReader, BadFilesAreRefusedWithALogLine)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool expectedResult;
        const char* expectedLine;
    };
    std::vector<uint8_t> truncated = SolidDxt1File(64, 64, 7, 0xF800);
    // One missing byte in the last level is enough to refuse the whole file; the complete levels
    // before it are not kept.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> noSignature = SolidDxt1File(8, 8, 1, 0xF800);
    noSignature[0] = 'X';
    // Most cases are a header without data. Zero or huge sizes are refused for the size itself,
    // while plausible sizes are refused because their blocks would lie past the end of the file.
    const Case cases[] = {
        {"unknown pixel format", DdsHeader(8, 8, 1, "ARGB"), false, "invalid DDS pixelformat"},
        {"last level short by one byte", truncated, false, "lies past the end"},
        {"huge width", DdsHeader(100000, 4, 1, "DXT1"), false, "refused"},
        {"huge height", DdsHeader(4, 0x80000000u, 1, "DXT5"), false, "refused"},
        {"zero width", DdsHeader(0, 4, 1, "DXT1"), false, "refused"},
        {"huge volume", DdsHeader(4, 4, 1, "DXT1", 0x1000, 0x200000, 0x7FFFFFFF), false, "refused"},
        {"volume deeper than the file", DdsHeader(4, 4, 1, "DXT1", 0x1000, 0x200000, 64), false, "past the end"},
        {"header only", DdsHeader(16, 16, 5, "DXT5"), false, "past the end"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Starts as the opposite of what is expected, so the check below also fails if the result
        // is never stored.
        bool result = !c.expectedResult;
        const Ptr<Image> image = Parse(c.file, false, 0, 0, &result);
        EXPECT_EQ(result, c.expectedResult) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_GT(log.Count(c.expectedLine), 0) << c.what;
    }
    // A wrong signature is noted, and the file is read all the same.
    LogCapture log;
    EXPECT_NE(Parse(noSignature), nullptr);
    EXPECT_EQ(log.Count("DDS header invalid"), 1);
}

TEST(DdsReader, Dxt3StaysCompressedOrIsRefused)
{
    std::vector<uint8_t> file = DdsHeader(4, 4, 1, "DXT3");
    // A 4x4 DXT3 image is one block of 16 bytes; the fill value shows that its last byte comes
    // through unchanged.
    file.resize(file.size() + 16, 0xAB);
    const Ptr<Image> kept = Parse(file, true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetFormat(), Image::DXT3);
    EXPECT_EQ(kept->GetLevelData(0)[15], 0xAB);
    LogCapture log;
    bool result = false;
    EXPECT_EQ(Parse(file, false, 0, 0, &result), nullptr);
    // There is no expansion for DXT3, yet the parser reports true, so the missing image is the
    // only sign besides the log line.
    EXPECT_TRUE(result);
    EXPECT_EQ(log.Count("no expand strategy found"), 1);
}

TEST(DdsReader, CubeMapsHaveSixFacesInFileOrder)
{
    // Complex caps, the cube-map bit and all six face bits.
    std::vector<uint8_t> file = DdsHeader(4, 4, 1, "DXT1", 0x1008, 0x200 | 0xFC00);
    const uint16_t colours[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF};
    const int zeros[16] = {};
    for (uint16_t colour : colours) {
        const std::vector<uint8_t> block = Dxt1Block(colour, 0, zeros);
        file.insert(file.end(), block.begin(), block.end());
    }
    const Ptr<Image> image = Parse(file);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsCubeMap());
    // The second argument of GetLevelData selects the face. Each face has its own colour, so a
    // swapped order or a wrong face size would show.
    ExpectRgb(image->GetLevelData(0, 0), 0, {248, 0, 0});
    ExpectRgb(image->GetLevelData(0, 1), 5, {0, 252, 0});
    ExpectRgb(image->GetLevelData(0, 5), 15, {0, 252, 248});
    // Without the complex bit the same file is one face.
    file[108] = 0;
    // Byte 108 was the low byte of 0x1008, so clearing it leaves 0x1000. The blocks of the other
    // five faces are still in the file, which shows that surplus data is accepted.
    const Ptr<Image> flat = Parse(file);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetFaceQuantity(), 1);
}

TEST(DdsReader, SmallLevelsKeepOnlyTheirOwnPixels)
{
    // A 2x2 level is stored as one block; the expanded level holds 2x2 pixels.
    std::vector<uint8_t> file = DdsHeader(2, 2, 1, "DXT1");
    const std::vector<uint8_t> block = Dxt1Block(0xF800, 0x001F, kFirstFour);
    file.insert(file.end(), block.begin(), block.end());
    const Ptr<Image> image = Parse(file);
    ASSERT_NE(image, nullptr);
    const uint8_t* rgb = image->GetLevelData(0);
    // Pixels 2 and 3 form the second row of the level and take entries 0 and 1 from the block's
    // second row. Copying the first four pixels of the block in sequence would put the blended
    // colours there.
    ExpectRgb(rgb, 0, {248, 0, 0});
    ExpectRgb(rgb, 1, {0, 0, 248});
    ExpectRgb(rgb, 2, {248, 0, 0});
    ExpectRgb(rgb, 3, {0, 0, 248});
}

TEST(DdsWriter, WrittenFilesReadBackWithTheirColours)
{
    // Full channels are exact in 5:6:5 and widen to 248 and 252.
    const std::vector<uint8_t> red = SolidPixels(8, 8, {255, 0, 0, 255});
    const std::vector<uint8_t> redHalf = SolidPixels(4, 4, {255, 0, 0, 255});
    std::vector<uint8_t> file;
    // The levels carry plain pointers into the pixel vectors, so those must outlive the call.
    ASSERT_TRUE(DdsWriter::Write({{8, 8, red.data()}, {4, 4, redHalf.data()}}, false, file));
    // 128 bytes come before the blocks, then four blocks of 8 bytes for 8x8 and one for 4x4.
    EXPECT_EQ(file.size(), 128u + 32 + 8);
    const Ptr<Image> image = Parse(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetLevelCount(), 2);
    ExpectRgb(image->GetLevelData(0), 63, {248, 0, 0});
    ExpectRgb(image->GetLevelData(1), 15, {248, 0, 0});

    const std::vector<uint8_t> seeThrough = SolidPixels(4, 4, {0, 255, 0, 136});
    // The vector still holds the first file. Write has to replace it, or the parser would find the
    // old header and give RGB8 again.
    ASSERT_TRUE(DdsWriter::Write({{4, 4, seeThrough.data()}}, true, file));
    const Ptr<Image> withAlpha = Parse(file);
    ASSERT_NE(withAlpha, nullptr);
    EXPECT_EQ(withAlpha->GetFormat(), Image::RGBA8);
    EXPECT_EQ(withAlpha->GetLevelData(0)[1], 252);
    // Alpha ends have a full eight bits, so 136 returns unchanged, while green 255 comes back as
    // 252.
    EXPECT_EQ(withAlpha->GetLevelData(0)[3], 136);

    EXPECT_FALSE(DdsWriter::Write({}, false, file));
}

TEST(DdsWriter, EdgesThatAreNoMultipleOfFourTakeWholeBlocks)
{
    // 6x6, 3x3 and 1x1 take 2x2, 1 and 1 blocks; each level reads back in its colour.
    const std::vector<uint8_t> blue = SolidPixels(6, 6, {0, 0, 255, 255});
    const std::vector<uint8_t> green = SolidPixels(3, 3, {0, 255, 0, 255});
    const std::vector<uint8_t> red = SolidPixels(1, 1, {255, 0, 0, 255});
    std::vector<uint8_t> file;
    ASSERT_TRUE(DdsWriter::Write({{6, 6, blue.data()}, {3, 3, green.data()}, {1, 1, red.data()}}, false, file));
    EXPECT_EQ(file.size(), 128u + 32 + 8 + 8);
    const Ptr<Image> image = Parse(file);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetLevelCount(), 3);
    // Each index is the last pixel of its level, 6 * 6 - 1 = 35 and 3 * 3 - 1 = 8. In the 6x6
    // level it lies in the fourth block, of which only 2x2 pixels are used.
    ExpectRgb(image->GetLevelData(0), 35, {0, 0, 248});
    ExpectRgb(image->GetLevelData(1), 8, {0, 252, 0});
    ExpectRgb(image->GetLevelData(2), 0, {248, 0, 0});
}

} // namespace DdsReaderTestLocal
