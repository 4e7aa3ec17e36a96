/*
 * Turns a string into a mesh with one square per lit font pixel. SetText drives the work: it
 * splits and decodes the lines, drops characters without a glyph, counts the pixels, has Reserve
 * size the buffers and then writes positions and indices through two cursors that Reserve has set
 * to zero. Counting and writing both go through GlyphPoints, whose process-wide cache is guarded
 * by a lock, so the two passes see the same points.
 */
#include "scene/geometry/Text3D.h"

#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <map>
#include <mutex>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Text3D, "Ro3.Text3D", LMesh);
RO3_REGISTER_FACTORY(Text3D);

namespace {
// Pixel rows run from 0 to 12 and squares are one unit high, so shifting down by 13 puts a glyph's
// top edge at −13 + 12 + 1 = 0.
const Vector3f kGlyphOrigin(0.0f, -13.0f, 0.0f);

// Decodes UTF-8 into code points; a malformed byte stands for itself, which
// the font then leaves out unless it is plain ASCII.
std::vector<uint32_t> DecodeLine(const char* text, int32_t length)
{
    std::vector<uint32_t> points;
    for (int32_t i = 0; i < length;) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        const int32_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // Plain ASCII has no extra bytes and also takes the single-byte path below. The bound
        // keeps the continuation bytes inside this line.
        bool complete = extra > 0 && i + extra < length;
        for (int32_t k = 1; complete && k <= extra; ++k)
            complete = (static_cast<uint8_t>(text[i + k]) & 0xC0u) == 0x80u;
        if (!complete) {
            points.push_back(lead);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three
        // extra bytes. The bytes C2 B4 give 2, then (2 << 6) | 0x34 = 0xB4.
        uint32_t point = lead & (0x3Fu >> extra);
        for (int32_t k = 1; k <= extra; ++k)
            point = (point << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3Fu);
        points.push_back(point);
        i += 1 + extra;
    }
    return points;
}

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

Text3D::Text3D(float size)
    : mScale(size, size, 1.0f), mPixelScale(1.0f / 13.0f), mAdvance(10, 0, 0), mLineAdvance(0, -15, 0),
      mCorners{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, mVertexCursor(0),
      mIndexCursor(0)
{
}

Text3D::~Text3D() = default;

// 'A' (0x41) gives 33 and 0x7E gives 94, the last glyph. 0xB4 takes place 7, which would otherwise
// be the apostrophe's, so 0x27 itself has none.
int32_t Text3D::GlyphIndex(uint32_t character)
{
    if (character == 0xB4)
        return 0x27 - 0x20;
    if (character < 0x20 || character > 0x7E || character == 0x27)
        return -1;
    return static_cast<int32_t>(character - 0x20);
}

// The returned reference outlives the lock: std::map does not move its entries on insertion, none
// is erased, and a list is filled before the lock is released. A character without a glyph gets an
// empty list.
const std::vector<Vector3f>& Text3D::GlyphPoints(uint32_t character)
{
    static std::map<uint32_t, std::vector<Vector3f>> cache;
    std::lock_guard<std::mutex> hold(CacheLock());
    auto found = cache.find(character);
    if (found != cache.end())
        return found->second;
    std::vector<Vector3f>& points = cache[character];
    const int32_t glyph = GlyphIndex(character);
    if (glyph >= 0) {
        for (int32_t row = 0; row < GLYPH_ROWS; ++row) {
            const uint8_t bits = GLYPHS[glyph * GLYPH_ROWS + row];
            for (int32_t column = 0; column < 8; ++column)
                if ((bits & (0x80 >> column)) != 0)
                    points.push_back(kGlyphOrigin + Vector3f(static_cast<float>(column), static_cast<float>(row), 0));
        }
    }
    return points;
}

void Text3D::Reserve(int32_t vertexCount, int32_t indexCount)
{
    VertexInterface* vertices = GetVertices();
    if (vertices != nullptr && vertices->GetMaxVertexQuantity() >= vertexCount) {
        vertices->SetVertexQuantity(vertexCount);
    } else {
        Ptr<VertexDeclaration> declaration(vertices != nullptr ? vertices->GetDeclaration() : nullptr);
        if (!declaration) {
            declaration = new VertexDeclaration();
            declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0,
                                    VertexDeclaration::HINT_STREAMING);
        }
        SetVertexInterface(new VertexInterface(declaration.Get(), vertexCount));
    }
    IndexInterface* indices = GetIndices();
    if (indices != nullptr && indices->GetMaxIndexQuantity() >= indexCount)
        indices->SetIndexQuantity(indexCount);
    else
        SetIndexInterface(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, indexCount));
    mVertexCursor = 0;
    mIndexCursor = 0;
}

void Text3D::SetText(const String& text)
{
    if (text == mText)
        return;
    mText = text;

    // Lines at each backslash-n pair; nothing follows a separator at the end.
    std::vector<std::vector<uint32_t>> lines;
    const char* chars = text.GetText();
    const int32_t length = text.GetLength();
    int32_t start = 0;
    for (int32_t i = 0; i + 1 < length; ++i) {
        // Two separators in a row add an empty line, which still moves the next one down. The
        // extra step passes over the letter n.
        if (chars[i] == '\\' && chars[i + 1] == 'n') {
            lines.push_back(DecodeLine(chars + start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (start < length)
        lines.push_back(DecodeLine(chars + start, length - start));

    int64_t pixels = 0;
    for (std::vector<uint32_t>& line : lines) {
        // Done before measuring and placing, so a dropped character leaves no gap in the advance.
        std::erase_if(line, [](uint32_t character) { return GlyphIndex(character) < 0; });
        for (uint32_t character : line)
            pixels += static_cast<int64_t>(GlyphPoints(character).size());
    }
    // Four vertices and six indices a pixel; a text too long for one mesh
    // keeps the lines that fit.
    constexpr int64_t maxPixels = (int64_t(1) << 31) / 8;
    // At the cap of 268435456 pixels there are 1073741824 vertices and 1610612736 indices, both
    // within int32.
    if (pixels > maxPixels)
        pixels = maxPixels;
    const int32_t pixelCount = static_cast<int32_t>(pixels);
    Reserve(4 * pixelCount, 6 * pixelCount);

    VertexInterface* vertices = GetVertices();
    IndexInterface* indices = GetIndices();
    VertexAccess* positions =
        vertices->GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_POSITION, 0, true);
    VertexAccess* triangles = indices->GetIndexAccess(IndexInterface::WRITE, false);
    if (positions != nullptr && triangles != nullptr) {
        for (size_t d = 0; d < lines.size(); ++d) {
            for (size_t j = 0; j < lines[d].size(); ++j) {
                // The third character of the second line has j = 2 and d = 1, so it moves by (20,
                // −15, 0) pixels.
                const Vector3f offset = mAdvance * static_cast<float>(j) + mLineAdvance * static_cast<float>(d);
                for (const Vector3f& point : GlyphPoints(lines[d][j])) {
                    if (mVertexCursor + 4 > 4 * pixelCount)
                        break;
                    const int32_t n = mVertexCursor;
                    for (int32_t corner = 0; corner < 4; ++corner) {
                        const Vector3f p = (point + mCorners[corner] + offset) * mPixelScale;
                        float* out = positions->Get<float>(mVertexCursor++);
                        out[0] = mScale.x * p.x;
                        out[1] = mScale.y * p.y;
                        out[2] = mScale.z * p.z;
                    }
                    // Before scaling, both triangles run counter-clockwise seen from +z; with n =
                    // 4 they are 4, 5, 6 and 4, 6, 7.
                    const int32_t order[6] = {n, n + 1, n + 2, n, n + 2, n + 3};
                    for (int32_t value : order) {
                        if (triangles->GetType() == VertexDeclaration::TYPE_SHORT1)
                            *triangles->Get<uint16_t>(mIndexCursor++) = static_cast<uint16_t>(value);
                        else
                            *triangles->Get<int32_t>(mIndexCursor++) = value;
                    }
                }
            }
        }
    }
    // Each access is released on its own, since one may have been obtained without the other.
    if (positions != nullptr)
        vertices->ReleaseVertexAccess(positions);
    if (triangles != nullptr)
        indices->ReleaseIndexAccess(triangles);
    SetWorldBoundIsCurrent(false);
    UpdateModelBound();
}

} // namespace Ro3
