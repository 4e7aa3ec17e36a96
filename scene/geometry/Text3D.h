#pragma once
// A text shown as geometry in the scene: every lit pixel of a built-in 8 × 13
// bitmap font becomes a small square of two triangles in the plane z = 0,
// facing +z. It needs no texture and no font file. The mesh is rebuilt when
// the text changes (positions written once per change), so it suits labels
// and debug text that change rarely. In model units a glyph is 8/13 wide and
// 1 high, its top at y = 0 of its line; characters are 10/13 apart and lines
// 15/13 apart downwards, before Scale.
#include "core/text/String.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Text3D : public LMesh {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t GLYPH_COUNT = 95;
    static constexpr int32_t GLYPH_ROWS = 13;
    // Byte r of a glyph is pixel row r from the bottom; bit 0x80 >> k is
    // column k from the left. Glyph i shows character 0x20 + i, except that
    // the apostrophe's place holds the acute accent (0xB4).
    static const uint8_t GLYPHS[GLYPH_COUNT * GLYPH_ROWS];

    // An empty text (no vertices, no indices) of Scale (size, size, 1).
    explicit Text3D(float size = 1.0f);
    ~Text3D() override;

    // Lines break at each backslash followed by the letter n (not at a line
    // feed). Characters outside the font (UTF-8 decoded) are left out, and
    // the rest close up. The same text again rebuilds nothing.
    void SetText(const String& text);
    const String& GetText() const { return mText; }

    const Vector3f& GetScale() const { return mScale; }
    // The font's glyph number of a character; −1 when the font lacks it.
    static int32_t GlyphIndex(uint32_t character);
    // The lit pixels of a character as points GlyphOrigin + (column, row, 0),
    // rows from the bottom and columns from the left, as cached for the process.
    static const std::vector<Vector3f>& GlyphPoints(uint32_t character);

private:
    // Interfaces of at least the counts, their active counts set to them.
    void Reserve(int32_t vertexCount, int32_t indexCount);

    String mText;
    Vector3f mScale;
    float mPixelScale;
    Vector3f mAdvance;
    Vector3f mLineAdvance;
    Vector3f mCorners[4];
    int32_t mVertexCursor;
    int32_t mIndexCursor;
};

} // namespace Ro3
