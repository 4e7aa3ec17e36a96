#pragma once
// What a font knows of one of its glyphs: where it lies in the glyph cache
// (texture coordinates and page), its bitmap size, its offsets from the pen
// position and its advance, in whole pixels.
#include <cstdint>

namespace Ro3 {

struct GuiGlyph {
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    int32_t page = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapRows = 0;
    // The same size as placed in the cache: the quad the text element draws.
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t advanceX = 0;
    int32_t advanceY = 0;
    int32_t glyphIndex = 0;
};

} // namespace Ro3
