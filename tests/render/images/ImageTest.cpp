/*
 * Exercises Image without a renderer: how level counts and sizes follow from edges and format, how
 * level buffers are replaced, and what survives a save and load. The early tests build an Image
 * and query it directly; the later ones pass it through SaveOne and LoadOne, then alter the bytes
 * or the levels and expect a null object. Level buffers are arrays from new[] that are handed to
 * SetLevelData and not deleted here. A LogCapture has to be constructed before the call whose
 * messages are counted.
 */
#include "render/images/Image.h"

#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ImageTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Makes a new[] array counting up from first and wrapping past 255, so shifted or swapped buffers
// differ. Filled(4, 202) holds 202, 203, 204, 205. The tests pass the array straight to
// SetLevelData and don't delete it.
uint8_t* Filled(int32_t size, uint8_t first)
{
    uint8_t* bytes = new uint8_t[size];
    for (int32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

} // namespace

TEST(Image, LevelCountFollowsTheLargerEdgeAndTheLimit)
{
    struct Case {
        int32_t width, height, maxLevels, expected;
    };
    // The larger edge is halved, rounding down, until it reaches 1: 300, 150, 75, 37, 18, 9, 4, 2,
    // 1 makes 9 levels, and the limit of 99 changes nothing. 2048 would give 12, so there the
    // limit of 10 decides.
    const Case cases[] = {
        {512, 256, Image::ALL_LEVELS, 10}, {512, 256, 1, 1}, {256, 512, Image::ALL_LEVELS, 10},
        {1, 1, Image::ALL_LEVELS, 1},      {300, 2, 99, 9},  {2048, 1024, 10, 10},
    };
    for (const Case& c : cases) {
        Image image(Image::RGB8, c.width, c.height, 1, 1, c.maxLevels, "x", false);
        EXPECT_EQ(image.GetLevelCount(), c.expected) << c.width << "x" << c.height << " max " << c.maxLevels;
    }
    // Six faces make a cube map; the level count still follows the edge, 64 down to 1 in 7 steps,
    // and is not multiplied by the faces.
    Image cube(Image::RGBA8, 64, 64, 1, 6, Image::ALL_LEVELS, "cube", false);
    EXPECT_TRUE(cube.IsCubeMap());
    EXPECT_EQ(cube.GetLevelCount(), 7);
}

TEST(Image, PowerOfTwoCheckLogsEachBadEdgeOnceAndStillBuilds)
{
    LogCapture log;
    Image wide(Image::RGB8, 300, 256, 1, 1, Image::ALL_LEVELS, "wide", true);
    EXPECT_EQ(log.Count("Image 'wide' width is not power of two (300)"), 1);
    EXPECT_EQ(log.Count("height is not power of two"), 0);
    EXPECT_EQ(wide.GetWidth(), 300);
    // The odd width is kept as given, not rounded, so the chain is the same as for an unchecked
    // image.
    EXPECT_EQ(wide.GetLevelCount(), 9);
    log.Clear();
    // Zero needs its own case: the usual test n & (n - 1) gives 0 for it and would let it pass as
    // a power of two.
    Image empty(Image::RGB8, 0, 64, 1, 1, 1, "empty", true);
    EXPECT_EQ(log.Count("Image 'empty' width is not power of two (0)"), 1);
    log.Clear();
    // Both edges are bad here, but with the last argument false neither is reported.
    Image unchecked(Image::RGB8, 300, 200, 1, 1, 1, "quiet", false);
    EXPECT_EQ(log.LineCount(), 0u);
}

TEST(Image, UnnamedImagesGetDistinctNames)
{
    Ptr<Image> first(new Image(Image::RGB8, 4, 4, 1, 1, 1, nullptr, false));
    Ptr<Image> second(new Image(Image::RGB8, 4, 4, 1, 1, 1, nullptr, false));
    std::set<std::string> names;
    for (const Image* image : {first.Get(), second.Get()}) {
        const std::string name = image->GetName().GetText();
        // The prefix "image" takes 5 characters and ".mif" takes 4, so a length above 9 leaves at
        // least one digit between them. ASSERT is needed because the substr lengths below are
        // unsigned and would wrap on a shorter name.
        ASSERT_GT(name.size(), 9u);
        EXPECT_EQ(name.substr(0, 5), "image");
        EXPECT_EQ(name.substr(name.size() - 4), ".mif");
        const std::string number = name.substr(5, name.size() - 9);
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
        names.insert(name);
    }
    // The set drops duplicates, so two entries mean the two names differ.
    EXPECT_EQ(names.size(), 2u);
}

TEST(Image, LevelSizes)
{
    struct Case {
        int32_t format, width, height, depth, level, expected;
    };
    // Plain formats multiply the halved edges by the bytes of a pixel: RGBA8 8x8x4 at level 1 is 4
    // * 4 * 2 * 4 = 128. At level 3 the depth is held at 1, giving 4 bytes, but an edge may fall
    // to 0: RGB8 4x2 at level 2 is 1x0, no bytes. DXT1 takes 8 bytes a block and DXT3 and DXT5
    // take 16, so DXT5 12x12 at level 1 is 6x6, 2 * 2 blocks, 64 bytes.
    const Case cases[] = {
        {Image::DXT1, 256, 256, 1, 0, 32768}, {Image::DXT1, 256, 256, 1, 7, 8},   {Image::DXT1, 256, 256, 1, 8, 8},
        {Image::DXT5, 256, 256, 1, 7, 16},    {Image::RGB8, 4, 2, 1, 0, 24},      {Image::RGB8, 4, 2, 1, 2, 0},
        {Image::RGBA8, 8, 8, 4, 1, 128},      {Image::RGBA8, 8, 8, 4, 3, 4},      {Image::RGBA32F, 2, 2, 1, 0, 64},
        {Image::A8, 16, 16, 1, 1, 64},        {Image::None, 16, 16, 1, 0, 0},
        // Compressed edges round up to whole 4x4 blocks.
        {Image::DXT1, 6, 6, 1, 0, 32},        {Image::DXT5, 12, 12, 1, 0, 144},   {Image::DXT5, 12, 12, 1, 1, 64},
        {Image::DXT1, 12, 12, 1, 2, 8},       {Image::DXT1, 10, 3, 1, 0, 24},     {Image::DXT3, 6, 6, 2, 0, 128},
        {Image::RGB8, 6, 6, 1, 0, 108},
    };
    for (const Case& c : cases) {
        Image image(c.format, c.width, c.height, c.depth, 1, Image::ALL_LEVELS, "x", false);
        EXPECT_EQ(image.GetLevelSize(c.level), c.expected) << "format " << c.format << " level " << c.level;
    }
    EXPECT_TRUE(Image(Image::DXT3, 4, 4, 1, 1, 1, "x", false).IsCompressed());
    EXPECT_FALSE(Image(Image::RGBA16F, 4, 4, 1, 1, 1, "x", false).IsCompressed());
    // A size past 32 bits is refused, not wrapped.
    EXPECT_EQ(Image(Image::RGBA32F, 1 << 30, 1 << 30, 1, 1, 1, "x", false).GetLevelSize(0), -1);
}

TEST(Image, SetLevelDataReplacesAndIgnoresOutOfRange)
{
    Image image(Image::RGB8, 4, 4, 1, 1, 2, "x", false);
    image.SetLevelData(0, 0, Filled(48, 1));
    // Face -1 is accepted on this one-face image: the bytes starting at 7 replace those starting
    // at 1 and are read back as face 0.
    image.SetLevelData(0, -1, Filled(48, 7));
    ASSERT_NE(image.GetLevelData(0), nullptr);
    EXPECT_EQ(image.GetLevelData(0)[0], 7);
    // Level -1, level 2 of two and face 1 of one are all out of range; the calls must leave the
    // stored level 0 as it was.
    image.SetLevelData(-1, 0, Filled(48, 9));
    image.SetLevelData(2, 0, Filled(12, 9));
    image.SetLevelData(0, 1, Filled(48, 9));
    EXPECT_EQ(image.GetLevelData(0)[0], 7);
    // Level 1 is in range and null because nothing was set; the next two are null because the
    // level or the face does not exist.
    EXPECT_EQ(image.GetLevelData(1), nullptr);
    EXPECT_EQ(image.GetLevelData(2), nullptr);
    EXPECT_EQ(image.GetLevelData(0, 1), nullptr);
}

TEST(Image, CubeWithEmptyLevelsRoundTrips)
{
    Ptr<Image> image(new Image(Image::RGBA8, 4, 4, 1, 6, Image::ALL_LEVELS, "sky", false));
    ASSERT_EQ(image->GetLevelCount(), 3);
    for (int32_t face = 0; face < 6; ++face) {
        // Start values ten apart give the faces different bytes, so a load that mixed up faces
        // would fail the memcmp below.
        image->SetLevelData(0, face, Filled(64, static_cast<uint8_t>(face * 10)));
        // Level 2 is set on faces 0, 2 and 4 and level 1 on none, so the record mixes present and
        // absent levels and the reader must follow the flags.
        if (face % 2 == 0)
            image->SetLevelData(2, face, Filled(4, static_cast<uint8_t>(200 + face)));
    }
    Stream sizing;
    // 24 fixed bytes, 18 present flags, six level-0 buffers and three 1x1 ones.
    EXPECT_EQ(image->GetDiskUsed(sizing) - image->SceneObject::GetDiskUsed(sizing), 24 + 18 + 6 * 64 + 3 * 4);
    // Calling the SceneObject version and subtracting leaves Image's own share: 44 fixed bytes
    // plus the same 396 bytes of pixels as on disk.
    EXPECT_EQ(image->GetMemoryUsed() - image->SceneObject::GetMemoryUsed(), 44 + 6 * 64 + 3 * 4);

    const Ptr<Object> loaded = LoadOne(SaveOne(image));
    // A bare pointer; loaded holds the reference that keeps the copy alive.
    Image* copy = As<Image>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), String("sky"));
    EXPECT_EQ(copy->GetFormat(), Image::RGBA8);
    EXPECT_EQ(copy->GetFaceQuantity(), 6);
    ASSERT_EQ(copy->GetLevelCount(), 3);
    for (int32_t face = 0; face < 6; ++face) {
        ASSERT_NE(copy->GetLevelData(0, face), nullptr);
        EXPECT_EQ(std::memcmp(copy->GetLevelData(0, face), image->GetLevelData(0, face), 64), 0);
        EXPECT_EQ(copy->GetLevelData(1, face), nullptr);
        EXPECT_EQ(copy->GetLevelData(2, face) != nullptr, face % 2 == 0);
        if (face % 2 == 0) {
            // Filled started this buffer at 200 + face, so its fourth and last byte is 203 + face.
            EXPECT_EQ(copy->GetLevelData(2, face)[3], 203 + face);
        }
    }
}

TEST(Image, FactoryImageHasNoFacesAndRoundTrips)
{
    Ptr<Object> made(Object::New("Ro3.Image"));
    Image* image = As<Image>(made);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), Image::None);
    EXPECT_EQ(image->GetFaceQuantity(), 0);
    EXPECT_EQ(image->GetLevelCount(), 0);
    // With no faces and no levels the record carries no pixels, and format None is accepted; it is
    // refused once a level is claimed, as the damaged records below show.
    const Ptr<Object> loaded = LoadOne(SaveOne(image));
    Image* copy = As<Image>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLevelCount(), 0);
}

// Saves one good image, finds its six fields in the bytes, then overwrites one field at a time in
// a fresh copy, so that a refusal can be traced to that field alone.
TEST(Image, DamagedRecordsFailTheLoad)
{
    Ptr<Image> image(new Image(Image::RGB8, 4, 4, 1, 1, 1, "bad", false));
    image->SetLevelData(0, 0, Filled(48, 0));
    const std::vector<uint8_t> good = SaveOne(image);
    ASSERT_FALSE(good.empty());
    // The record's fields: format 0, 4 x 4 x 1, one face, one level.
    const int32_t fields[6] = {0, 4, 4, 1, 1, 1};
    size_t formatAt = 0;
    // Searches for the 24-byte run of fields instead of fixing an offset, which would break when
    // the data before it changes. Offset 0 doubles as "not found".
    for (size_t i = 0; i + sizeof(fields) <= good.size(); ++i)
        if (std::memcmp(&good[i], fields, sizeof(fields)) == 0)
            formatAt = i;
    ASSERT_NE(formatAt, 0u);
    // The level count is the sixth 4-byte field, 5 * 4 = 20 bytes in. Counting back from it, the
    // face count is at -4, the width at -16 and the format at -20.
    const size_t levelCountAt = formatAt + 20;
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"face count 5", levelCountAt - 4, 5},
        {"level count past any size", levelCountAt, 40},
        {"negative width", levelCountAt - 16, -4},
        {"format past the table", levelCountAt - 20, 12},
        {"format None with a level", levelCountAt - 20, 11},
        {"negative format", levelCountAt - 20, -1},
        {"width 0 with a level", levelCountAt - 16, 0},
        {"width too large for the bytes", levelCountAt - 16, 64},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // memcpy, because the offset need not be aligned for an int32_t.
        std::memcpy(&bytes[c.at], &c.value, 4);
        LogCapture log;
        EXPECT_EQ(LoadOne(bytes), nullptr) << c.what;
        // A null object alone could come from some other failure; the message shows that
        // Image::Load was the one to refuse.
        EXPECT_GT(log.Count("Image::Load"), 0) << c.what;
    }
    // No field is altered here; the data just ends 10 bytes early.
    std::vector<uint8_t> shortened(good.begin(), good.end() - 10);
    EXPECT_EQ(LoadOne(shortened), nullptr);
}

TEST(Image, LevelsMatchTheirEdgesOnlyWhileEveryEdgeIsAPixelOrABlock)
{
    Image wide(Image::RGB8, 8, 2, 1, 1, Image::ALL_LEVELS, "wide", false);
    ASSERT_EQ(wide.GetLevelCount(), 4);
    EXPECT_TRUE(wide.LevelMatchesEdges(0));
    // Level 1 is 4x1, the last one whose two edges are both at least a pixel.
    EXPECT_TRUE(wide.LevelMatchesEdges(1));
    // 2 x 0 and 1 x 0: no bytes, though an upload reads a row.
    EXPECT_FALSE(wide.LevelMatchesEdges(2));
    EXPECT_FALSE(wide.LevelMatchesEdges(3));
    EXPECT_FALSE(wide.LevelMatchesEdges(-1));
    // Compressed levels count whole blocks down to the last one.
    Image blocks(Image::DXT1, 8, 2, 1, 1, Image::ALL_LEVELS, "blocks", false);
    EXPECT_TRUE(blocks.LevelMatchesEdges(3));
    // None and the values on either side of the format table are refused even at level 0 of an
    // ordinary 4x4 image.
    for (int32_t format : {static_cast<int32_t>(Image::None), 12, -1}) {
        Image odd(format, 4, 4, 1, 1, 1, "odd", false);
        EXPECT_FALSE(odd.LevelMatchesEdges(0)) << format;
    }
    Image empty(Image::RGBA8, 0, 4, 1, 1, 1, "empty", false);
    EXPECT_FALSE(empty.LevelMatchesEdges(0));
}

TEST(Image, ALevelPastAnEdgesChainFailsTheLoad)
{
    Ptr<Image> wide(new Image(Image::RGB8, 8, 2, 1, 1, Image::ALL_LEVELS, "wide", false));
    // Levels 2 and 3 have size 0, and the one byte given to them makes them present, which is what
    // the load must refuse.
    for (int32_t level = 0; level < wide->GetLevelCount(); ++level)
        wide->SetLevelData(level, 0, Filled(wide->GetLevelSize(level) > 0 ? wide->GetLevelSize(level) : 1, 0));
    LogCapture log;
    EXPECT_EQ(LoadOne(SaveOne(wide)), nullptr);
    // A count of 1 for level 2: the 8x2 and 4x1 levels before it pass.
    EXPECT_EQ(log.Count("Image::Load: level 2 of face 0 does not fit a 8x2 image of format 0"), 1);
    // Without those levels it loads.
    wide->SetLevelData(2, 0, nullptr);
    wide->SetLevelData(3, 0, nullptr);
    EXPECT_NE(LoadOne(SaveOne(wide)), nullptr);
}

// The object-file fuzz target's seed: an image of format None, 64 x 64, with
// one present level (of no bytes), which an upload would read as 64 x 64 x 4
// bytes. RO3_RENEW_SEEDS=1 writes it anew.
TEST(Image, TheFormatNoneSeedIsRefused)
{
    const std::string path = std::string(FuzzCorpusDir()) + "/objectfile_fuzz/image_format_none.wmof";
    Ptr<Image> hostile(new Image(Image::None, 64, 64, 1, 1, 1, "none", false));
    // The parentheses zero the byte, so the saved record does not depend on what was in memory.
    hostile->SetLevelData(0, 0, new uint8_t[1]());
    const std::vector<uint8_t> bytes = SaveOne(hostile);
    ASSERT_FALSE(bytes.empty());
    const char* renew = std::getenv("RO3_RENEW_SEEDS");
    if (renew != nullptr && renew[0] == '1') {
        // Written before the read below, so a renewed seed is checked in the same run.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as empty and is caught here, with its path.
    ASSERT_FALSE(seed.empty()) << path;
    // The stored seed may have been written by an earlier run, so it is checked beside the fresh
    // bytes; both must be refused for the same reason.
    for (const std::vector<uint8_t>* record : {&bytes, &seed}) {
        LogCapture log;
        EXPECT_EQ(LoadOne(*record), nullptr);
        EXPECT_EQ(log.Count("Image::Load: bad image record (format 11, 64x64x1, 1 faces, 1 levels)"), 1);
    }
}

} // namespace ImageTestLocal
