/*
 * Runs PictureCheck on bytes in memory: signature, PNG wholeness, declared size, JPEG scan count
 * and size limits. Inputs are pictures encoded by WritePicture, altered copies of them, and byte
 * lists written by hand for exact layouts. Most tests walk a table and stream the row's label or
 * size into the failure message, so a failing row names itself and the rows after it still run.
 */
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
    // Every cut keeps the 8-byte signature, so the data still counts as a PNG; without it the
    // bytes would be let through like the JPEG below. At 20 bytes the cut falls inside IHDR,
    // between width and height.
    for (size_t cut : {whole.size() - 1, whole.size() / 2, size_t(20), size_t(9)})
        EXPECT_FALSE(PictureCheck::IsSafeToLoad(whole.data(), static_cast<int64_t>(cut))) << cut;
    // One flipped bit inside a chunk breaks its CRC.
    std::vector<uint8_t> flipped = whole;
    // Byte 20 is the top byte of the height in IHDR, so 4 becomes 0x10000004 while the stored CRC
    // stays.
    flipped[20] ^= 0x10;
    EXPECT_FALSE(PictureCheck::IsSafeToLoad(flipped.data(), static_cast<int64_t>(flipped.size())));
    // A chunk length past the end.
    std::vector<uint8_t> longChunk = whole;
    // Top byte of the first chunk's length: 13 becomes 0x7F00000D, still positive as a signed
    // 32-bit number.
    longChunk[8] = 0x7F;
    EXPECT_FALSE(PictureCheck::IsSafeToLoad(longChunk.data(), static_cast<int64_t>(longChunk.size())));
    // Anything that is no PNG is left to the image library.
    const uint8_t jpeg[3] = {0xFF, 0xD8, 0xFF};
    EXPECT_FALSE(PictureCheck::IsPng(jpeg, 3));
    EXPECT_TRUE(PictureCheck::IsSafeToLoad(jpeg, 3));
}

TEST(PictureCheck, TypeComesFromTheSignatureAlone)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PictureCheck::Type expected;
    };
    // A PNG needs all eight signature bytes and a JPEG a third byte of 0xFF; BMP, TGA and GIF come
    // out as UNKNOWN although they are picture types.
    const Case cases[] = {
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, PictureCheck::PNG},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, PictureCheck::JPEG},
        {"png signature cut", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, PictureCheck::UNKNOWN},
        {"jpeg without a marker after the start", {0xFF, 0xD8, 0x00}, PictureCheck::UNKNOWN},
        {"bmp", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, PictureCheck::UNKNOWN},
        {"tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE, 0x93, 0xCE, 0x93, 24, 0}, PictureCheck::UNKNOWN},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, PictureCheck::UNKNOWN},
        {"empty", {}, PictureCheck::UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureCheck::GetType(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.expected) << c.what;
    // The length of 10 makes sure that the null pointer itself is what gets rejected.
    EXPECT_EQ(PictureCheck::GetType(nullptr, 10), PictureCheck::UNKNOWN);
}

TEST(PictureCheck, DeclaredSizeIsReadFromTheHeaders)
{
    TempFolder folder;
    ASSERT_TRUE(WritePicture(folder.Path() + "p.jpg", 24, 8, 3, SolidPixels(24, 8, {5, 6, 7})));
    const std::vector<uint8_t> jpeg = folder.Read("p.jpg");
    std::vector<uint8_t> gap = jpeg;
    gap.insert(gap.begin() + 2, 0x00); // a stray byte between the start and the first segment
    // Fill bytes before a marker, a restart marker standing alone, an
    // application segment, then a progressive frame header of 32 x 16.
    const std::vector<uint8_t> handMade = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD3, 0xFF, 0xE1, 0x00, 0x04, 0xAB,
                                           0xCD, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x20, 0x01,
                                           0x01, 0x11, 0x00};
    std::vector<uint8_t> shortFrame = handMade;
    // Byte 15 is the low byte of the frame's length, 11 before. The bytes after it stay, so the
    // refusal has to come from the declared length.
    shortFrame[15] = 0x07; // a frame header too short to hold the size
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        int64_t width, height;
    };
    // Unequal edges such as 24 x 8 show up a swap of width and height. A PNG row of 7 RGB pixels
    // takes 1 filter byte and 21 colour bytes, hence 3 * 22; the larger PNGs hold far less data
    // than they declare, since the size must come from the header alone.
    const Case cases[] = {
        {"jpeg", jpeg, true, 24, 8},
        {"jpeg declaring 60000 x 30000", WithJpegSize(jpeg, 60000, 30000), true, 60000, 30000},
        {"hand-made progressive jpeg", handMade, true, 32, 16},
        {"jpeg with a byte between segments", gap, false, 0, 0},
        {"jpeg cut inside its first segment", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 8), false, 0, 0},
        {"jpeg frame header too short", shortFrame, false, 0, 0},
        {"jpeg scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, false, 0, 0},
        {"jpeg start and end only", {0xFF, 0xD8, 0xFF, 0xD9}, false, 0, 0},
        {"png", PngDeclaring(7, 3, 3 * 22), true, 7, 3},
        {"png of 65536 x 16385", PngDeclaring(65536, 16385, 1000), true, 65536, 16385},
        {"png of 2^32 - 1 edges", PngDeclaring(0xFFFFFFFFu, 0xFFFFFFFFu, 10), true, 0xFFFFFFFFll, 0xFFFFFFFFll},
        {"png with a chunk before its header", PngDeclaring(7, 3, 3 * 22, false), false, 0, 0},
        {"bmp", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1, which no row expects, keeps an output left unset from passing.
        int64_t width = -1;
        int64_t height = -1;
        EXPECT_EQ(PictureCheck::ReadDeclaredSize(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), width, height),
                  c.found)
            << c.what;
        if (c.found) {
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(height, c.height) << c.what;
        }
    }
}

TEST(PictureCheck, ScansAreCountedOutsideTheCodedData)
{
    TempFolder folder;
    ASSERT_TRUE(WritePicture(folder.Path() + "p.jpg", 24, 8, 3, SolidPixels(24, 8, {5, 6, 7})));
    const std::vector<uint8_t> jpeg = folder.Read("p.jpg");
    // Coded data holding 0xFF 0x00, a restart marker and fill bytes, none of
    // them a scan; a scan marker inside an application segment is none either.
    const std::vector<uint8_t> handMade = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xFF, 0xDA,                  // application segment
        0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x11, 0x00, // frame
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,      // first scan
        0x12, 0xFF, 0x00, 0xDA, 0xFF, 0xD3, 0x34, 0xFF, 0xFF,            // its coded data
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x56, // second scan
        0xFF, 0xD9, 0xFF, 0xDA, 0x00, 0x02};                             // after the end
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Zero stands for no JPEG, -1 for one whose segments break off or carry a bad length.
        int64_t expected;
    };
    // The hand-made file gives 2: the length of 4 skips the 0xFF 0xDA in the application segment,
    // and counting stops at 0xFF 0xD9, before the last scan marker.
    const Case cases[] = {
        {"baseline jpeg", jpeg, 1},
        {"hand-made", handMade, 2},
        {"a hundred more", WithExtraScans(jpeg, 100), 101},
        {"no jpeg", PngDeclaring(4, 4, 52), 0},
        {"segment past the end", WithSegmentPastTheEnd(jpeg), -1},
        {"ends after a marker's first byte", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF}, -1},
        {"ends inside a segment's length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, -1},
        {"segment length below its own two bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureCheck::CountJpegScans(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.expected)
            << c.what;
}

TEST(PictureCheck, SizesUpToTheLargestEdgeAndPixelCountAreAccepted)
{
    struct Case {
        int64_t width, height;
        bool accepted;
    };
    // 4096 x 4096 and 16384 x 1024 both make 16,777,216 pixels, the largest count accepted here;
    // 4097 x 4096 is over by 4,096, and 16385 x 1 fails on its edge alone. -4 x -4 has a product
    // of 16, so a check of the product alone would accept it. 60000 x 60000 is 3,600,000,000, more
    // than a signed 32-bit product can hold.
    const Case cases[] = {
        {1, 1, true},         {16384, 1024, true},  {1024, 16384, true}, {4096, 4096, true},
        {4097, 4096, false},  {16384, 16384, false}, {16385, 1, false},  {1, 16385, false},
        {0, 5, false},        {5, 0, false},        {-4, -4, false},     {65536, 16385, false},
        {60000, 60000, false}, {30000, 30000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureCheck::IsAcceptedSize(c.width, c.height), c.accepted) << c.width << "x" << c.height;
}

} // namespace PictureCheckTestLocal
