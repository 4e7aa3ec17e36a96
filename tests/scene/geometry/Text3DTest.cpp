#include "scene/geometry/Text3D.h"

#include "scene/SphereBV.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Text3DTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Counts the set bits in the character's 13 row bytes, independently of GlyphPoints. The character
// must have a glyph: an index of -1 would place the lookup before the table.
int32_t LitPixels(char character)
{
    // The cast keeps a char above 0x7F from being sign-extended into a huge character code.
    const int32_t glyph = Text3D::GlyphIndex(static_cast<uint8_t>(character));
    int32_t count = 0;
    for (int32_t row = 0; row < Text3D::GLYPH_ROWS; ++row)
        for (int32_t bit = 0; bit < 8; ++bit)
            count += (Text3D::GLYPHS[glyph * Text3D::GLYPH_ROWS + row] >> bit) & 1;
    return count;
}

// Copies the position element in buffer order, four entries to a square, so callers can index by
// pixel. A text without an interface or a position element gives an empty vector.
std::vector<Vector3f> Positions(Text3D& text)
{
    std::vector<Vector3f> positions;
    VertexInterface* vertices = text.GetVertices();
    if (vertices == nullptr)
        return positions;
    VertexAccess* access =
        vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    if (access == nullptr)
        return positions;
    for (int32_t i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const float* p = access->Get<float>(i);
        positions.emplace_back(p[0], p[1], p[2]);
    }
    vertices->ReleaseVertexAccess(access);
    return positions;
}

// Widens 16-bit and 32-bit indices to one type, so the tests don't depend on the width the mesh
// chose. The index interface must exist, so call it after SetText.
std::vector<int32_t> Indices(Text3D& text)
{
    std::vector<int32_t> indices;
    IndexInterface* interface = text.GetIndices();
    VertexAccess* access = interface->GetIndexAccess(IndexInterface::READ, true);
    if (access == nullptr)
        return indices;
    for (int32_t i = 0; i < interface->GetIndexQuantity(); ++i)
        indices.push_back(access->GetType() == VertexDeclaration::TYPE_SHORT1 ? *access->Get<uint16_t>(i)
                                                                             : *access->Get<int32_t>(i));
    interface->ReleaseIndexAccess(access);
    return indices;
}

TEST(Text3D, ExclamationMarkGlyphBits)
{
    const uint8_t expected[13] = {0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    const int32_t glyph = Text3D::GlyphIndex('!');
    EXPECT_EQ(glyph, 1);
    for (int32_t row = 0; row < 13; ++row)
        EXPECT_EQ(Text3D::GLYPHS[glyph * 13 + row], expected[row]) << row;
    // Row 2 holds the dot: columns 3 and 4, 13 below the line's top.
    const std::vector<Vector3f>& points = Text3D::GlyphPoints('!');
    // Rows 2, 3 and 6 to 12 are 0x18, two bits each, so 9 * 2 = 18 points. The last lies in row
    // 12, at y = 12 - 13 = -1.
    ASSERT_EQ(points.size(), 18u);
    EXPECT_EQ(points[0], Vector3f(3, -11, 0));
    EXPECT_EQ(points[1], Vector3f(4, -11, 0));
    EXPECT_EQ(points[17], Vector3f(4, -1, 0));
}

TEST(Text3D, GlyphColumnsCountFromTheLeft)
{
    // Glyphs that are not mirror images of themselves: the stem of L and F
    // stands at the left, the slash rises to the right, the 7's stroke
    // leans left toward its foot.
    struct Case {
        char character;
        int32_t row;
        std::vector<float> columns;
    };
    const Case cases[] = {
        {'L', 3, {1, 2, 3, 4, 5, 6}}, {'L', 4, {1}},  {'L', 11, {1}}, {'F', 3, {1}},
        {'/', 2, {1}},                {'/', 11, {6}}, {'7', 3, {2}},  {'J', 5, {5}},
    };
    for (const Case& c : cases) {
        std::vector<float> columns;
        // Points of row r have y = r - 13, and both sides are small whole numbers, so exact float
        // comparison works. The order of the columns is compared too.
        for (const Vector3f& point : Text3D::GlyphPoints(static_cast<uint8_t>(c.character)))
            if (point.y == static_cast<float>(c.row) - 13.0f)
                columns.push_back(point.x);
        EXPECT_EQ(columns, c.columns) << c.character << " row " << c.row;
    }
    // The mesh keeps that side: the slash's lowest square lies left of its highest.
    Text3D text(1.0f);
    text.SetText("/");
    const std::vector<Vector3f> positions = Positions(text);
    ASSERT_EQ(positions.size(), 4u * Text3D::GlyphPoints('/').size());
    EXPECT_NEAR(positions.front().x, 1.0f / 13.0f, 1e-6f);
    // The last vertex is the upper left corner of the last square, so its x is the pixel's own
    // column, 6, and not 7.
    EXPECT_NEAR(positions.back().x, 6.0f / 13.0f, 1e-6f);
}

TEST(Text3D, CharacterSetMapsTheApostropheToTheAcuteAccent)
{
    struct Case {
        uint32_t character;
        int32_t glyph;
    };
    // Printable ASCII sits at its code minus 32: 'A' is 65 - 32 = 33 and '~' is 126 - 32 = 94.
    // Slot 7 would be the apostrophe's, 39 - 32, but answers to 0xB4 instead.
    const Case cases[] = {{' ', 0}, {'!', 1}, {'~', 94}, {'A', 33}, {0xB4, 7}, {'\'', -1},
                          {'\n', -1}, {0x7F, -1}, {0xE9, -1}, {0x1F, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Text3D::GlyphIndex(c.character), c.glyph) << c.character;
}

TEST(Text3D, OneLetterGivesFourVerticesAndSixIndicesPerPixel)
{
    Text3D text(2.0f);
    text.SetText("A");
    const int32_t pixels = LitPixels('A');
    ASSERT_GT(pixels, 0);
    EXPECT_EQ(text.GetVertices()->GetVertexQuantity(), 4 * pixels);
    EXPECT_EQ(text.GetIndices()->GetIndexQuantity(), 6 * pixels);
    const std::vector<int32_t> indices = Indices(text);
    ASSERT_GE(indices.size(), 6u);
    const std::vector<int32_t> first(indices.begin(), indices.begin() + 6);
    // Two triangles share the diagonal from corner 0 to corner 2; the next square starts again at
    // vertex 4.
    EXPECT_EQ(first, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(indices[6], 4);
    // The first square: the first lit pixel's corners, scaled by size / 13.
    const Vector3f p = Text3D::GlyphPoints('A')[0];
    const std::vector<Vector3f> positions = Positions(text);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    for (int i = 0; i < 4; ++i) {
        const Vector3f expected = (p + corners[i]) * (2.0f / 13.0f);
        EXPECT_NEAR(positions[i].x, expected.x, 1e-6f);
        EXPECT_NEAR(positions[i].y, expected.y, 1e-6f);
        EXPECT_EQ(positions[i].z, 0.0f);
    }
}

TEST(Text3D, LinesBreakAtBackslashN)
{
    Text3D text(1.0f);
    // The doubled backslash puts two characters, a backslash and an n, into the text; that pair is
    // the line break, not the control character.
    text.SetText("AB\\nZ");
    const int32_t a = LitPixels('A');
    const int32_t b = LitPixels('B');
    const int32_t z = LitPixels('Z');
    const std::vector<Vector3f> positions = Positions(text);
    ASSERT_EQ(positions.size(), static_cast<size_t>(4 * (a + b + z)));
    // Z in column 0, 15/13 below A.
    const Vector3f zFirst = Text3D::GlyphPoints('Z')[0];
    // Squares follow the text's order, so Z starts after the four vertices of each pixel of A and
    // B.
    const Vector3f drawn = positions[4 * (a + b)];
    EXPECT_NEAR(drawn.x, zFirst.x / 13.0f, 1e-6f);
    EXPECT_NEAR(drawn.y, (zFirst.y - 15.0f) / 13.0f, 1e-6f);
    // B one column (10/13) to the right of A.
    const Vector3f bFirst = Text3D::GlyphPoints('B')[0];
    EXPECT_NEAR(positions[4 * a].x, (bFirst.x + 10.0f) / 13.0f, 1e-6f);
}

TEST(Text3D, CharactersOutsideTheFontCloseUp)
{
    Text3D spaced(1.0f);
    spaced.SetText("A\nB"); // a line feed is no line break and no glyph
    Text3D plain(1.0f);
    plain.SetText("AB");
    EXPECT_EQ(Positions(spaced), Positions(plain));

    Text3D accented(1.0f);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the B
    // would join \xA9. The bytes C3 A9 decode as UTF-8 to 0xE9, which has no glyph.
    accented.SetText("A\xC3\xA9" "B'"); // é and the apostrophe are left out
    EXPECT_EQ(Positions(accented), Positions(plain));

    Text3D acute(1.0f);
    acute.SetText("\xC2\xB4"); // the acute accent has a glyph
    EXPECT_EQ(acute.GetVertices()->GetVertexQuantity(), 4 * static_cast<int32_t>(Text3D::GlyphPoints(0xB4).size()));
    EXPECT_GT(acute.GetVertices()->GetVertexQuantity(), 0);
}

TEST(Text3D, SpaceAdvancesWithoutPixels)
{
    Text3D text(1.0f);
    text.SetText(" A");
    const std::vector<Vector3f> positions = Positions(text);
    ASSERT_EQ(positions.size(), static_cast<size_t>(4 * LitPixels('A')));
    // The space adds no squares but still moves the pen by 10 units, unlike a character outside
    // the font.
    EXPECT_NEAR(positions[0].x, (Text3D::GlyphPoints('A')[0].x + 10.0f) / 13.0f, 1e-6f);
}

TEST(Text3D, EmptyAndUnknownTextsGiveNoGeometryAndTheFallbackBound)
{
    const char* texts[] = {"", "'''", "\n\n"};
    for (const char* value : texts) {
        Text3D text(1.0f);
        // Starting from a text with geometry shows that the second SetText clears the old squares
        // and bound.
        text.SetText("A");
        text.SetText(value);
        EXPECT_EQ(text.GetVertices()->GetVertexQuantity(), 0) << value;
        EXPECT_EQ(text.GetIndices()->GetIndexQuantity(), 0) << value;
        EXPECT_FLOAT_EQ(text.GetModelBound()->GetRadius(), 10.0f) << value;
    }
}

TEST(Text3D, ShorterTextReusesTheInterfacesAndTheSameTextRebuildsNothing)
{
    Text3D text(1.0f);
    text.SetText("WWW");
    VertexInterface* vertices = text.GetVertices();
    IndexInterface* indices = text.GetIndices();
    text.SetText("i");
    EXPECT_EQ(text.GetVertices(), vertices);
    EXPECT_EQ(text.GetIndices(), indices);
    // The quantity follows the text now shown, not the room left over from the longer one.
    EXPECT_EQ(vertices->GetVertexQuantity(), 4 * LitPixels('i'));
    text.SetText("WWWWWWWW");
    EXPECT_NE(text.GetVertices(), vertices) << "larger: new interfaces";
    VertexInterface* grown = text.GetVertices();
    text.SetText("WWWWWWWW");
    EXPECT_EQ(text.GetVertices(), grown);
    // The single element is the position: the mesh carries no normals, colours or texture
    // coordinates.
    EXPECT_EQ(text.GetVertices()->GetDeclaration()->GetElementQuantity(), 1);
}

TEST(Text3D, StoredGeometryLoadsBack)
{
    Ptr<Text3D> text(new Text3D(1.0f));
    text->SetText("Hi!");
    Ptr<Object> object = LoadOne(SaveOne(text.Get()));
    // The raw pointer is kept alive by object, which must outlive its use.
    Text3D* loaded = As<Text3D>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Positions(*loaded), Positions(*text));
    EXPECT_TRUE(loaded->GetText() == "") << "the text itself is not stored";
}

} // namespace Text3DTestLocal
