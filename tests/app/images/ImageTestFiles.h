#pragma once
// Pictures and DDS files for the image tests, made in the test: pictures are
// written through the image library, DDS files are built byte by byte.
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"

#include <cstddef>

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3Test {

// Writes width x height pixels (channels 1, 3 or 4, rows top to bottom) as a
// picture of the type the name's extension says (".png" or ".jpg").
bool WritePicture(const std::string& path, int32_t width, int32_t height, int32_t channels,
                  const std::vector<uint8_t>& pixels);
// Every pixel the same colour.
std::vector<uint8_t> SolidPixels(int32_t width, int32_t height, std::vector<uint8_t> colour);

// A file access with the folder as its one search path.
Ro3::Ptr<Ro3::FileIO> FolderAccess(const std::string& folder);

// Sets a file's modification time to a fixed moment plus the seconds.
void SetFileAge(const std::string& path, int64_t secondsAfterBase);

// A 128-byte DDS header; the pixel format code is the four characters.
std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCc,
                               uint32_t caps = 0x1000, uint32_t caps2 = 0, uint32_t depth = 0);
// A DXT1 block of two 5:6:5 colours and the index of each of its 16 pixels.
std::vector<uint8_t> Dxt1Block(uint16_t first, uint16_t second, const int (&indices)[16]);
// A DXT1 DDS file of one colour index 0 everywhere, with the mip levels, each
// level whole 4x4 blocks as standard files store them.
std::vector<uint8_t> SolidDxt1File(uint32_t width, uint32_t height, uint32_t mipmaps, uint16_t colour);

// A whole PNG file, every chunk with its CRC, declaring width x height 8-bit
// RGB pixels but holding only dataBytes of zero image data (stored, not
// compressed). With ihdrFirst false a text chunk comes before the header.
std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height, size_t dataBytes, bool ihdrFirst = true);
// The JPEG file with the size in its first frame header replaced.
std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height);
// The JPEG file with as many more scans (a scan header and two bytes of coded
// data each) before its end marker.
std::vector<uint8_t> WithExtraScans(std::vector<uint8_t> jpeg, int count);
// The JPEG file without its end marker, ending instead in an application
// segment whose length runs 62,500 bytes past the end.
std::vector<uint8_t> WithSegmentPastTheEnd(std::vector<uint8_t> jpeg);
// The bytes of a file.
std::vector<uint8_t> ReadWhole(const std::string& path);

} // namespace Ro3Test
