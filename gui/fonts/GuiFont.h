#pragma once
// One TrueType face at one pixel size: maps characters to glyph records,
// renders a glyph into the manager's glyph cache the first time it is used,
// and answers the metric questions of the text element (advances, kerning,
// line height, text width) and the wrapping of a text into lines. Widths are
// in screen units (1.0 = the screen height) unless named "Pixel".
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "gui/fonts/GuiGlyph.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// FreeType's face handle, declared so that only the font sources see its headers.
struct FT_FaceRec_;

namespace Ro3 {

class GuiFontManager;
class LTexture;

class GuiFont : public Object {
    RO3_DECLARE_RTTI
public:
    // Reads the file through the manager's file access and opens the face at
    // that pixel height; a failure leaves the font not loaded ("Open font %s
    // failed"). With precache the printable ASCII glyphs are made at once.
    GuiFont(GuiFontManager* manager, const String& fileName, int32_t faceIndex, int32_t pixelHeight, bool precache);
    ~GuiFont() override;

    virtual bool IsLoaded() const;
    // Width of a range of the text: a negative start counts from the end,
    // count 0 means to the end, a negative count (count + length - start).
    // The range is clamped to the text. Each character adds its advance plus
    // the kerning with the next one; the text's last character its advance.
    virtual float MeasureText(const std::wstring& text, int32_t start = 0, int32_t count = 0);
    virtual float GetCharWidth(wchar_t character);
    // trunc(pixel aspect x advance); 0 for an undefined character.
    virtual int32_t GetCharWidthPixel(wchar_t character);
    virtual float GetPairWidth(wchar_t next, wchar_t character);
    // The advance of the character plus the pair's kerning, stretched by the
    // pixel aspect.
    virtual int32_t GetPairWidthPixel(wchar_t next, wchar_t character);
    virtual float GetLineHeight() const;
    // Cache pages holding at least one glyph of this font.
    virtual int32_t GetTextureCount() const;
    // Wraps the text into lines of at most maxWidth (forced breaks at
    // "<br/>" unless lineBreakTags is false), appending them to lines. A word
    // wider than a whole line goes to a fresh line like any word that does
    // not fit, and is cut there into pieces that fill the line. lineWidth, wordCount (may be null)
    // and endedWithSpace carry an open line from one call to the next, so
    // that a text continues the line another one left. The height of the
    // lines made (at least one line).
    virtual float WrapText(const std::wstring& text, float maxWidth, std::vector<std::wstring>& lines,
                           float& lineWidth, int32_t* wordCount, bool& endedWithSpace, bool lineBreakTags = true);
    // The page texture of the character's glyph and its page; null for an
    // undefined character.
    virtual LTexture* GetFontTexture(wchar_t character, int32_t& page);
    // A copy of the character's glyph record; false for an undefined character.
    virtual bool GetGlyph(GuiGlyph& glyph, wchar_t character);
    // Makes the glyphs of the characters 33 to 126.
    virtual void PrecacheAscii();

    // Closes the face; the font is not loaded afterwards. The manager calls
    // it before it closes FreeType.
    void ReleaseFace();

    int32_t GetPixelSize() const { return mPixelSize; }
    const String& GetFileName() const { return mFileName; }
    int32_t GetGlyphCount() const { return static_cast<int32_t>(mGlyphs.size()); }
    const GuiGlyph* GetGlyphRecord(int32_t index) const;
    bool HasKerning() const;

private:
    // The character's glyph record index, created on a miss; -1 when undefined.
    int32_t FindGlyph(wchar_t character);
    // The record of a FreeType glyph index, rendered into the cache when new.
    int32_t CreateGlyph(uint32_t glyphIndex);
    // Renders the loaded glyph slot into a record; false when it cannot be.
    bool RenderGlyph(uint32_t glyphIndex, GuiGlyph& glyph);
    float PixelsToUnits(int32_t pixels) const;
    // Cuts a word too wide for a line into lines of at most maxWidth, the
    // first continuing an open line of that width: appends every full piece
    // to lines and answers where the last piece starts in the word, whose
    // width goes to lastWidth (it stays open for the words after it).
    int64_t CutLongWord(const std::wstring& word, float width, float maxWidth, std::vector<std::wstring>& lines,
                        float& lastWidth);

    int32_t mPixelSize;
    FT_FaceRec_* mFace;
    std::vector<uint8_t> mFileData;
    String mFileName;
    int32_t mFaceIndex;
    int32_t mPixelHeight;
    GuiFontManager* mManager;
    bool mAntialiased;
    bool mLoaded;
    std::map<uint16_t, int32_t> mHighCharacters;
    bool mPrecache;
    // Record indices of the characters below 128, -1 where none is made yet.
    std::array<int32_t, 128> mLowCharacters;
    std::vector<GuiGlyph> mGlyphs;
    std::map<int32_t, Ptr<LTexture>> mPages;
    // Glyph indices whose bitmap cannot be placed on a page: they stay
    // undefined without being rendered again.
    std::set<uint32_t> mRejectedGlyphs;
    bool mRejectionLogged;
    float mPixelAspect;
    float mUnitPerPixel;
};

} // namespace Ro3
