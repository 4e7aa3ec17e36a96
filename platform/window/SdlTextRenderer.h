#pragma once
// Text for small SDL2 windows (the updater's progress window, the launcher):
// one FreeType face at one pixel size, drawn as UTF-8 into any SDL surface with
// its coverage blended over what is there, lines broken at line feeds and
// wrapped at blanks to a box.
#include <SDL.h>

#include <string>
#include <vector>

namespace Ro3 {

class SdlTextRenderer {
public:
    SdlTextRenderer();
    ~SdlTextRenderer();
    SdlTextRenderer(const SdlTextRenderer&) = delete;
    SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

    // Loads the font file at the pixel size; false with the reason in error.
    bool Open(const std::string& fontPath, int pixelSize, std::string& error);
    void Close();
    bool IsOpen() const { return mFace != nullptr; }

    // Distance between two baselines, and from the top of a line to its baseline.
    int GetLineHeight() const { return mLineHeight; }
    int GetAscent() const { return mAscent; }
    // Width in pixels of one line (line feeds are not looked at).
    int MeasureLine(const std::string& utf8);
    // The lines the text takes in a box of that width (0: no wrapping).
    std::vector<std::string> WrapLines(const std::string& utf8, int width);
    // Draws the wrapped lines from the box's top left (each line centred when
    // asked), clipped to the box; returns the height the lines take.
    int Draw(SDL_Surface* surface, const SDL_Rect& box, const std::string& utf8, SDL_Color color,
             bool centred = false);

    // The usual sans-serif face of the system (DejaVu Sans).
    static const char* const kDefaultFontPath;

private:
    void DrawLine(SDL_Surface* surface, const SDL_Rect& clip, int x, int baseline, const std::u32string& line,
                  SDL_Color color);

    void* mLibrary; // FT_Library
    void* mFace;    // FT_Face
    int mLineHeight;
    int mAscent;
};

} // namespace Ro3
