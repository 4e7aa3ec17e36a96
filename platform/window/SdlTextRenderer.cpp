/*
 * Draws UTF-8 text onto SDL surfaces with FreeType glyphs. Open loads a font and caches its line
 * metrics; until it succeeds, measuring and drawing give 0. Draw wraps the text to the box width,
 * places each line and blends its glyphs pixel by pixel. Measuring, wrapping and drawing share the
 * one face, and loading a character overwrites its glyph slot, so concurrent calls on one object
 * would disturb each other.
 */
#include "platform/window/SdlTextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Ro3 {

const char* const SdlTextRenderer::kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {

// UTF-8 to code points; an invalid sequence becomes "?".
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow, and the next line
        // keeps its payload bits. For C3 A9, extra is 1 and the payload 3; the loop then makes (3
        // << 6) | 0x29 = 0xE9.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // Checked before the loop so that a sequence cut off by the end of the text is not read
        // past it.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += U'?';
            // Skips just the one byte, so decoding resumes at the next possible lead. A sequence
            // cut short after two bytes, such as E2 82 at the end, gives two question marks.
            ++i;
            continue;
        }
        out += code;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace

SdlTextRenderer::SdlTextRenderer() : mLibrary(nullptr), mFace(nullptr), mLineHeight(0), mAscent(0) {}

SdlTextRenderer::~SdlTextRenderer() { Close(); }

bool SdlTextRenderer::Open(const std::string& fontPath, int pixelSize, std::string& error)
{
    // Any earlier font is released first, so a failed Open leaves the renderer closed rather than
    // on the old font. The members are set only after every step has succeeded; until then each
    // failure frees what was made so far.
    Close();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType could not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        error = "cannot load font " + fontPath;
        FT_Done_FreeType(library);
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize > 0 ? pixelSize : 1)) != 0) {
        error = "font " + fontPath + " has no size " + std::to_string(pixelSize);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    mLibrary = library;
    mFace = face;
    // FreeType gives these metrics in 1/64 pixel, so shifting by 6 yields whole pixels: 1216
    // becomes 19.
    mAscent = static_cast<int>(face->size->metrics.ascender >> 6);
    mLineHeight = static_cast<int>(face->size->metrics.height >> 6);
    return true;
}

void SdlTextRenderer::Close()
{
    // The face belongs to the library and must be released before it. Clearing the pointers makes
    // a second Close harmless.
    if (mFace != nullptr)
        FT_Done_Face(static_cast<FT_Face>(mFace));
    if (mLibrary != nullptr)
        FT_Done_FreeType(static_cast<FT_Library>(mLibrary));
    mFace = nullptr;
    mLibrary = nullptr;
    mLineHeight = 0;
    mAscent = 0;
}

int SdlTextRenderer::MeasureLine(const std::string& utf8)
{
    if (mFace == nullptr)
        return 0;
    FT_Face face = static_cast<FT_Face>(mFace);
    int width = 0;
    // Adds whole-pixel advances as DrawLine does, which keeps centring and wrapping in step with
    // what is drawn. A character that fails to load adds no width.
    for (const char32_t c : Decode(utf8))
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(face->glyph->advance.x >> 6);
    return width;
}

std::vector<std::string> SdlTextRenderer::WrapLines(const std::string& utf8, int width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison includes the end of the text so that a trailing newline yields a last empty
    // line: "a\n" gives "a" and "". Empty text gives one empty line.
    while (start <= utf8.size()) {
        const size_t end = utf8.find('\n', start);
        const std::string paragraph = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (width <= 0 || MeasureLine(paragraph) <= width) {
            lines.push_back(paragraph);
        } else {
            // Words are taken while they fit; a word wider than the box stands alone.
            std::string line;
            size_t position = 0;
            while (position < paragraph.size()) {
                size_t blank = paragraph.find(' ', position);
                if (blank == std::string::npos)
                    blank = paragraph.size();
                const std::string word = paragraph.substr(position, blank - position);
                const std::string candidate = line.empty() ? word : line + " " + word;
                // With words 20 wide, blanks 5 and a width of 50, "aa bb" measures 45 and stays;
                // adding "cc" makes 70, so "aa bb" is pushed and "cc" starts the next line. The
                // blank at the break is dropped.
                if (!line.empty() && MeasureLine(candidate) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                position = blank + 1;
            }
            // The loop pushes a line when the next word overflows it, so the last one is still
            // pending here.
            lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The caller has checked the face and the surface's format, and has locked the surface if it needs
// that. Pixels are limited to both the clip box and the surface, so text may start partly outside
// either.
void SdlTextRenderer::DrawLine(SDL_Surface* surface, const SDL_Rect& clip, int x, int baseline,
                               const std::u32string& line, SDL_Color color)
{
    FT_Face face = static_cast<FT_Face>(mFace);
    for (const char32_t c : line) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The glyph's offsets are relative to the pen on the baseline; bitmap_top counts upwards
        // while surface rows count downwards, hence the subtraction.
        const int left = x + glyph->bitmap_left;
        const int top = baseline - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = top + static_cast<int>(row);
            if (py < clip.y || py >= clip.y + clip.h || py < 0 || py >= surface->h)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < clip.x || px >= clip.x + clip.w || px < 0 || px >= surface->w)
                    continue;
                const unsigned coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
                if (coverage == 0)
                    continue;
                uint8_t* pixel = static_cast<uint8_t*>(surface->pixels) + py * surface->pitch +
                                 px * surface->format->BytesPerPixel;
                Uint32 value = 0;
                SDL_memcpy(&value, pixel, surface->format->BytesPerPixel);
                Uint8 r, g, b, a;
                SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
                // Mixes by the glyph's coverage: 255 gives the text colour, and 128 with 200 over
                // 0 gives 25600 / 255 = 100. The surface's own alpha is kept.
                auto blend = [coverage](Uint8 under, Uint8 over) {
                    return static_cast<Uint8>((under * (255 - coverage) + over * coverage) / 255);
                };
                value = SDL_MapRGBA(surface->format, blend(r, color.r), blend(g, color.g), blend(b, color.b), a);
                SDL_memcpy(pixel, &value, surface->format->BytesPerPixel);
            }
        }
        x += static_cast<int>(glyph->advance.x >> 6);
    }
}

int SdlTextRenderer::Draw(SDL_Surface* surface, const SDL_Rect& box, const std::string& utf8, SDL_Color color,
                          bool centred)
{
    // One-byte formats are refused, since the blending needs pixels that hold their colour
    // directly.
    if (mFace == nullptr || surface == nullptr || surface->format->BytesPerPixel < 2)
        return 0;
    const std::vector<std::string> lines = WrapLines(utf8, box.w);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return 0;
    int y = box.y;
    for (const std::string& line : lines) {
        // In a box at x 10 and 200 wide, a centred line of 80 starts at 10 + 60 = 70.
        const int x = centred ? box.x + (box.w - MeasureLine(line)) / 2 : box.x;
        DrawLine(surface, box, x, y + mAscent, Decode(line), color);
        y += mLineHeight;
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    // The full height of the wrapped text, including lines that fell below the box and were
    // clipped.
    return static_cast<int>(lines.size()) * mLineHeight;
}

} // namespace Ro3
