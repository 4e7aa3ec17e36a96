#pragma once
// The GUI's fonts: resolves a font id of the GUI document, a style and a size
// into a loaded GuiFont (style file, then the normal file, then the fallback
// ids), keeps every font it loaded for its own life, and owns the glyph cache
// that all fonts render into: the packer and one RGBA page texture per
// 512 x 512 page. Sizes are in screen units (1.0 = the screen height).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "gui/fonts/BoxPacker.h"
#include "gui/system/GuiFontEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// The FreeType library handle, declared so that only the font sources see
// FreeType's headers.
struct FT_LibraryRec_;

namespace Ro3 {

class FileIO;
class GuiFont;
class GuiFontImageDefinition;
class LTexture;

class GuiFontManager {
public:
    // The font entry of an id, or null when the GUI document has none.
    using FontFilesLookup = std::function<const GuiFontEntry*(const String& id)>;

    enum Styles : int32_t { STYLE_NORMAL = 0, STYLE_BOLD = 1, STYLE_ITALICS = 2, STYLE_BOLDITALICS = 3 };

    // aspectPerHeight = pixel aspect / screen height and unitPerPixel = 1 /
    // screen height. A scale that is not a positive finite number is taken
    // as one pixel of a one-pixel screen (1), so sizes stay finite. Starts
    // FreeType ("Initializing FreeType failed." when it cannot).
    GuiFontManager(int32_t pageWidth, int32_t pageHeight, float aspectPerHeight, float unitPerPixel);
    // Closes every loaded font's face, then FreeType. Fonts still held
    // elsewhere stay as objects, no longer loaded.
    virtual ~GuiFontManager();
    GuiFontManager(const GuiFontManager&) = delete;
    GuiFontManager& operator=(const GuiFontManager&) = delete;

    // Where font ids are resolved and font files read. Without a lookup every
    // id is undefined; without file access the platform system's is used.
    void SetFontFilesLookup(FontFilesLookup lookup) { mFontFilesLookup = std::move(lookup); }
    void SetFileAccess(FileIO* fileAccess) { mFileAccess = fileAccess; }
    FileIO* GetFileAccess() const;

    // Styles: 1 bold, 2 italics, 3 bold italics, any other normal. Null only
    // when no font at all is loaded (the program is then stopped).
    Ptr<GuiFont> GetFont(const String& id, int32_t style, float size);
    // Loads or finds one file at the pixel size of the size; null on failure.
    Ptr<GuiFont> GetFont2(const String& key, const String& file, float size, bool precache);

    void GetPixelScales(float& aspectPerHeight, float& unitPerPixel) const;
    float GetAspectPerHeight() const { return mAspectPerHeight; }
    float GetUnitPerPixel() const { return mUnitPerPixel; }
    // Window width / window height / screen ratio.
    float GetPixelAspect() const { return mPixelAspect; }
    // The value cut down to whole pixels (towards zero).
    float SnapToPixel(float value) const;
    // trunc(size / unit per pixel), kept inside what a face can be set to.
    int32_t GetPixelSize(float size) const;

    // ---- The glyph cache

    // Places a glyph bitmap of w x h pixels with a 2-pixel border on every
    // side, creating the page texture when the glyph opens a new page; the
    // glyph's pixel rectangle and its texture coordinates. The page number,
    // or -1 when the bordered box does not fit a page.
    int32_t AllocateGlyph(int32_t width, int32_t height, int32_t& startX, int32_t& startY, int32_t& endX,
                          int32_t& endY, float& startU, float& startV, float& endU, float& endV);
    // Copies RGBA bytes into the page and has its texture take them. A
    // negative page is page 0; a page at or above the count does nothing.
    void UpdateGlyphImage(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bytes,
                          size_t byteCount);
    // Null for a page at or above the count; a negative page is page 0.
    LTexture* GetPageTexture(int32_t page) const;
    GuiFontImageDefinition* GetPageImage(int32_t page) const;
    int32_t GetPageCount() const { return mPageTextures.GetQuantity(); }
    BoxPacker* GetPacker() const { return mPacker.Get(); }
    int32_t GetPageWidth() const { return mPageWidth; }
    int32_t GetPageHeight() const { return mPageHeight; }

    // Fonts by cache key ("<file>0-<pixel size>"), the resolved files by
    // request key ("<id><style>").
    const std::map<String, Ptr<GuiFont>>& GetLoadedFonts() const { return mLoadedFonts; }
    const std::map<String, String>& GetResolvedFiles() const { return mResolvedFiles; }
    FT_LibraryRec_* GetLibrary() const { return mLibrary; }

private:
    // The first loaded font, or null after stopping the program with the message.
    Ptr<GuiFont> FirstLoadedFontOrStop(const char* fatalMessage);

    // What GetFont found before, by id, style and pixel size: every text asks
    // for its font, and a lookup built its keys and followed the font table
    // again each time. Only fonts found in the table are kept.
    struct FoundFont {
        String id;
        int32_t style;
        int32_t pixelSize;
        Ptr<GuiFont> font;
    };
    Ptr<GuiFont> RememberFound(const String& id, int32_t style, int32_t pixelSize, const Ptr<GuiFont>& font);

    std::vector<FoundFont> mFoundFonts;
    std::map<String, String> mResolvedFiles;
    std::map<String, Ptr<GuiFont>> mLoadedFonts;
    // Cache keys of fonts that failed to open: a missing, oversized or broken
    // file is tried once, not at every lookup that falls back past it.
    std::set<String> mFailedFonts;
    float mAspectPerHeight;
    float mUnitPerPixel;
    float mPixelAspect;
    FT_LibraryRec_* mLibrary;
    Ptr<BoxPacker> mPacker;
    int32_t mPageWidth;
    int32_t mPageHeight;
    Array<Ptr<LTexture>> mPageTextures;
    Array<Ptr<GuiFontImageDefinition>> mPageImages;
    bool mGlyphBorder;
    FontFilesLookup mFontFilesLookup;
    FileIO* mFileAccess;
};

} // namespace Ro3
