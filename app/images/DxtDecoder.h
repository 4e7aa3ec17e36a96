#pragma once
// Expands DXT1 and DXT5 block data into plain pixels: 4x4 pixels per block,
// blocks in rows. Colours are 5:6:5 values widened by shifting alone (no low
// bits filled in); the two middle colours are (2a + b) / 3 and (a + 2b) / 3 in
// integer arithmetic. A DXT1 block whose first colour is not greater than its
// second uses the three-colour form (the average and black), as the block
// compressor writes such blocks too. DXT5 alpha follows the DXT5 rule: six
// values in sevenths when the first alpha is greater, else four in fifths plus
// 0 and 255.
#include <cstdint>

namespace Ro3 {

class DxtDecoder {
public:
    // Bytes of one block: 8 for DXT1, 16 for DXT5.
    static constexpr int32_t DXT1_BLOCK_BYTES = 8;
    static constexpr int32_t DXT5_BLOCK_BYTES = 16;

    // One block into 16 pixels, rows top to bottom: RGB (48 bytes) for
    // DXT1, RGBA (64 bytes) for DXT5.
    static void DecodeDxt1Block(const uint8_t* block, uint8_t* rgb);
    static void DecodeDxt5Block(const uint8_t* block, uint8_t* rgba);

    // A level of width x height pixels into a buffer of width * height * 3
    // (DXT1) or * 4 (DXT5) bytes. False, leaving the buffer alone, when the
    // block data (available bytes) holds fewer blocks than the size needs.
    static bool ExpandDxt1(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* rgb);
    static bool ExpandDxt5(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* rgba);

private:
    static void DecodeColours(const uint8_t* block, bool allowThreeColours, uint8_t palette[4][3]);
    static bool Expand(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* pixels,
                       bool withAlpha);
};

} // namespace Ro3
