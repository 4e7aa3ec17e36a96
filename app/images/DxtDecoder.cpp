/*
 * Decodes DXT blocks one at a time and lays them out as a plain picture. Both public Expand
 * functions share one private Expand, which checks the data size, decodes each block into a small
 * 4x4 buffer and copies out the part that lies inside the picture. The two block decoders share
 * DecodeColours, which builds a palette of four colours for the 2-bit pixel indices to choose
 * from.
 */
#include "app/images/DxtDecoder.h"

#include <cstring>

namespace Ro3 {

namespace {
// The low bits stay zero, so full white, 0xFFFF, becomes 248, 252, 248.
void Widen565(uint16_t colour, uint8_t* rgb)
{
    rgb[0] = static_cast<uint8_t>(((colour >> 11) & 0x1F) << 3);
    rgb[1] = static_cast<uint8_t>(((colour >> 5) & 0x3F) << 2);
    rgb[2] = static_cast<uint8_t>((colour & 0x1F) << 3);
}

uint16_t Read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
} // namespace

void DxtDecoder::DecodeColours(const uint8_t* block, bool allowThreeColours, uint8_t palette[4][3])
{
    const uint16_t first = Read16(block);
    const uint16_t second = Read16(block + 2);
    Widen565(first, palette[0]);
    Widen565(second, palette[1]);
    // The order of the two stored colours selects the form, and equal colours take the
    // three-colour one. DXT5 passes false, as its colour part has four colours whatever the order.
    // For channel values 248 and 0 the middle ones are 165 and 82.
    const bool fourColours = !allowThreeColours || first > second;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c];
        const int b = palette[1][c];
        if (fourColours) {
            palette[2][c] = static_cast<uint8_t>((2 * a + b) / 3);
            palette[3][c] = static_cast<uint8_t>((a + 2 * b) / 3);
        } else {
            palette[2][c] = static_cast<uint8_t>((a + b) / 2);
            palette[3][c] = 0;
        }
    }
}

void DxtDecoder::DecodeDxt1Block(const uint8_t* block, uint8_t* rgb)
{
    uint8_t palette[4][3];
    DecodeColours(block, true, palette);
    for (int pixel = 0; pixel < 16; ++pixel) {
        // One byte holds a row of four indices, leftmost pixel in the lowest bits: pixel 6 reads
        // bits 4 and 5 of byte 5.
        const int index = (block[4 + pixel / 4] >> (2 * (pixel % 4))) & 3;
        std::memcpy(rgb + 3 * pixel, palette[index], 3);
    }
}

void DxtDecoder::DecodeDxt5Block(const uint8_t* block, uint8_t* rgba)
{
    const int a0 = block[0];
    const int a1 = block[1];
    uint8_t alphas[8];
    alphas[0] = static_cast<uint8_t>(a0);
    alphas[1] = static_cast<uint8_t>(a1);
    // With 255 and 0 the steps run from 218 down to 36; with 0 and 100 they are 20, 40, 60 and 80,
    // followed by the fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 2; i < 8; ++i)
            alphas[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
    } else {
        for (int i = 2; i < 6; ++i)
            alphas[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The sixteen 3-bit indices cross byte borders, pixel 2 using bits 6 to 8, so the six bytes
    // are joined into one number first.
    uint64_t alphaIndices = 0;
    for (int i = 0; i < 6; ++i)
        alphaIndices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);

    uint8_t palette[4][3];
    DecodeColours(block + 8, false, palette);
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int index = (block[12 + pixel / 4] >> (2 * (pixel % 4))) & 3;
        std::memcpy(rgba + 4 * pixel, palette[index], 3);
        rgba[4 * pixel + 3] = alphas[(alphaIndices >> (3 * pixel)) & 7];
    }
}

bool DxtDecoder::Expand(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* pixels,
                        bool withAlpha)
{
    if (width <= 0 || height <= 0)
        return false;
    // Rounds up to whole blocks: a width of 5 needs 2.
    const int64_t blocksWide = (static_cast<int64_t>(width) + 3) / 4;
    const int64_t blocksHigh = (static_cast<int64_t>(height) + 3) / 4;
    const int32_t blockBytes = withAlpha ? DXT5_BLOCK_BYTES : DXT1_BLOCK_BYTES;
    const int32_t pixelBytes = withAlpha ? 4 : 3;
    // Must come before the loops, which read blocks without further checks.
    if (blocks == nullptr || blocksWide * blocksHigh * blockBytes > available)
        return false;
    uint8_t decoded[16 * 4];
    for (int64_t by = 0; by < blocksHigh; ++by) {
        for (int64_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = blocks + (by * blocksWide + bx) * blockBytes;
            if (withAlpha)
                DecodeDxt5Block(block, decoded);
            else
                DecodeDxt1Block(block, decoded);
            // Levels smaller than a block keep only the pixels they have.
            for (int row = 0; row < 4; ++row) {
                const int64_t y = by * 4 + row;
                if (y >= height)
                    break;
                const int64_t x0 = bx * 4;
                // At width 5 the second block starts at x0 = 4 and gives one column; copying four
                // would spill into the next row or past the buffer.
                const int64_t columns = width - x0 < 4 ? width - x0 : 4;
                std::memcpy(pixels + (y * width + x0) * pixelBytes, decoded + row * 4 * pixelBytes,
                            static_cast<size_t>(columns * pixelBytes));
            }
        }
    }
    return true;
}

bool DxtDecoder::ExpandDxt1(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* rgb)
{
    return Expand(blocks, available, width, height, rgb, false);
}

bool DxtDecoder::ExpandDxt5(const uint8_t* blocks, int64_t available, int32_t width, int32_t height, uint8_t* rgba)
{
    return Expand(blocks, available, width, height, rgba, true);
}

} // namespace Ro3
