/*
 * Opens a font from memory with FreeType, renders its glyphs on demand into the font manager's
 * cache pages, and measures and wraps text with them. A character goes through FindGlyph, which
 * answers an index into mGlyphs and on first use has CreateGlyph and RenderGlyph make the record,
 * so even measuring can fill the cache. Widths are counted in whole stretched pixels and turned
 * into GUI units by PixelsToUnits. WrapText builds on these widths and hands the state of an open
 * line from one call to the next through its reference parameters.
 */
#include "gui/fonts/GuiFont.h"

#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/fonts/GuiFontManager.h"
#include "render/textures/LTexture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_PARAMETER_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiFont, "Ro3.GuiFont", Object);

namespace {
// Marks an empty slot in mLowCharacters as well as a failed lookup, so a character that failed is
// looked up again the next time.
constexpr int32_t kUndefined = -1;
// Font files are read whole into memory: a file past this size is refused.
constexpr int32_t kMaxFontFileBytes = 64 * 1024 * 1024;
} // namespace

// A failure leaves the object without a face and with mLoaded false instead of throwing. FindGlyph
// then answers undefined for every character, so text measures as zero wide.
GuiFont::GuiFont(GuiFontManager* manager, const String& fileName, int32_t faceIndex, int32_t pixelHeight,
                 bool precache)
    : mPixelSize(0), mFace(nullptr), mFileName(fileName), mFaceIndex(faceIndex), mPixelHeight(pixelHeight),
      mManager(manager), mAntialiased(true), mLoaded(false), mPrecache(precache), mRejectionLogged(false),
      mPixelAspect(1.0f), mUnitPerPixel(1.0f)
{
    mLowCharacters.fill(kUndefined);
    FT_Library library = manager != nullptr ? manager->GetLibrary() : nullptr;
    FileIO* fileAccess = manager != nullptr ? manager->GetFileAccess() : nullptr;
    if (manager != nullptr) {
        mPixelAspect = manager->GetPixelAspect();
        mUnitPerPixel = manager->GetUnitPerPixel();
    }
    // The size is checked before the file is read: an oversized file would
    // otherwise be read whole only to be refused.
    int64_t fileSize = 0;
    if (library != nullptr && fileAccess != nullptr && fileAccess->GetSize(fileName, fileSize) &&
        fileSize > kMaxFontFileBytes) {
        LogErrorTo(gLogGui, "GuiFont: font file %s has %lld bytes, more than %d", fileName.GetText(),
                   static_cast<long long>(fileSize), kMaxFontFileBytes);
        LogErrorTo(gLogGui, "Open font %s failed", fileName.GetText());
        return;
    }
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    // GetSize may have failed above without refusing the file, so the loaded size is checked as
    // well. Deleting a buffer that is still null does nothing.
    if (library == nullptr || fileAccess == nullptr || !fileAccess->Load(fileName, buffer, size) || buffer == nullptr ||
        size <= 0 || size > kMaxFontFileBytes) {
        delete[] buffer;
        LogErrorTo(gLogGui, "Open font %s failed", fileName.GetText());
        return;
    }
    // FreeType does not copy a font opened from memory but reads from it while the face is open,
    // so mFileData must not change or move before ReleaseFace has run.
    mFileData.assign(buffer, buffer + size);
    delete[] buffer;

    // The unpatented-hinting parameter is obsolete in current FreeType, which
    // accepts and ignores it.
    FT_Parameter parameter;
    parameter.tag = FT_PARAM_TAG_UNPATENTED_HINTING;
    parameter.data = nullptr;
    FT_Open_Args arguments;
    std::memset(&arguments, 0, sizeof(arguments));
    arguments.flags = FT_OPEN_MEMORY | FT_OPEN_PARAMS;
    arguments.memory_base = mFileData.data();
    arguments.memory_size = static_cast<FT_Long>(mFileData.size());
    arguments.num_params = 1;
    arguments.params = &parameter;
    FT_Face face = nullptr;
    if (FT_Open_Face(library, &arguments, faceIndex, &face) != 0 || face == nullptr) {
        LogErrorTo(gLogGui, "Open font %s failed", fileName.GetText());
        return;
    }
    mFace = face;
    // Width 0 makes FreeType use the height for both directions. A negative height is raised to 0
    // first, as the unsigned cast would turn it into a huge size.
    if (FT_Set_Pixel_Sizes(mFace, 0, static_cast<FT_UInt>(std::max(pixelHeight, 0))) != 0) {
        LogErrorTo(gLogGui, "Set font size %d failed", pixelHeight);
        LogErrorTo(gLogGui, "Open font %s failed", fileName.GetText());
        ReleaseFace();
        return;
    }
    // Set before precaching, because RenderGlyph prints it in its warning. Precaching itself works
    // before mLoaded is true, since FindGlyph asks only for a face.
    mPixelSize = pixelHeight;
    if (mPrecache)
        PrecacheAscii();
    mLoaded = true;
}

// The manager's FreeType library must still exist at this point, because closing the library frees
// its faces too and this one would then be released twice.
GuiFont::~GuiFont() { ReleaseFace(); }

// May run more than once: the pointer is cleared, so after a failed size call the destructor finds
// nothing left to free.
void GuiFont::ReleaseFace()
{
    if (mFace != nullptr)
        FT_Done_Face(mFace);
    mFace = nullptr;
    mLoaded = false;
}

bool GuiFont::IsLoaded() const { return mLoaded; }

bool GuiFont::HasKerning() const { return mFace != nullptr && FT_HAS_KERNING(mFace); }

// The undefined index -1 falls out of the range and gives null like any other bad index.
const GuiGlyph* GuiFont::GetGlyphRecord(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(mGlyphs.size()))
        return nullptr;
    return &mGlyphs[static_cast<size_t>(index)];
}

// Pixel widths carry the sideways stretch, units do not, so the aspect is divided out again. At
// aspect 2 and 0.001 units per pixel an advance of 10 is 20 pixels wide, and 20 * 0.001 / 2 gives
// 0.01 units.
float GuiFont::PixelsToUnits(int32_t pixels) const
{
    return static_cast<float>(pixels) * mUnitPerPixel / mPixelAspect;
}

// Answers the index of the character's record, making it on first use. Codes below 128 are kept in
// a flat array, the others in a map.
int32_t GuiFont::FindGlyph(wchar_t character)
{
    if (mFace == nullptr)
        return kUndefined;
    // Characters are looked up as 16-bit codes.
    const uint16_t code = static_cast<uint16_t>(static_cast<uint32_t>(character) & 0xFFFFu);
    if (code < 128) {
        if (mLowCharacters[code] != kUndefined)
            return mLowCharacters[code];
    } else {
        auto found = mHighCharacters.find(code);
        if (found != mHighCharacters.end())
            return found->second;
    }
    // FreeType gives index 0, the missing glyph, for a character the font does not have, so all
    // such characters share one record.
    const int32_t record = CreateGlyph(FT_Get_Char_Index(mFace, code));
    // The failure is not stored under the character. CreateGlyph remembers glyphs refused for size
    // or room, while one that failed to load is tried again on every lookup.
    if (record == kUndefined)
        return kUndefined;
    if (code < 128)
        mLowCharacters[code] = record;
    else
        mHighCharacters.emplace(code, record);
    return record;
}

int32_t GuiFont::CreateGlyph(uint32_t glyphIndex)
{
    // Several characters can lead to the same glyph, so the records are searched by glyph index
    // before anything is rendered. The search is linear, but a character that has its record no
    // longer comes here.
    for (size_t i = 0; i < mGlyphs.size(); ++i) {
        if (static_cast<uint32_t>(mGlyphs[i].glyphIndex) == glyphIndex)
            return static_cast<int32_t>(i);
    }
    if (mRejectedGlyphs.count(glyphIndex) != 0)
        return kUndefined;
    GuiGlyph glyph;
    if (!RenderGlyph(glyphIndex, glyph))
        return kUndefined;
    // Records are appended at the end, so the indexes already stored for other characters stay
    // right.
    mGlyphs.push_back(glyph);
    return static_cast<int32_t>(mGlyphs.size() - 1);
}

// Fills the record and puts the bitmap on a cache page. False means that no record is to be kept;
// true also covers a glyph that FreeType could not turn into a bitmap, whose advance still counts
// in measuring. The manager is not null here, because without one the constructor opens no face
// and FindGlyph stops early.
bool GuiFont::RenderGlyph(uint32_t glyphIndex, GuiGlyph& glyph)
{
    if (FT_Load_Glyph(mFace, glyphIndex, FT_LOAD_DEFAULT) != 0)
        return false;
    FT_Glyph loaded = nullptr;
    if (FT_Get_Glyph(mFace->glyph, &loaded) != 0) {
        if (loaded != nullptr)
            FT_Done_Glyph(loaded);
        return false;
    }
    // The stretch and the rendering change this copy, not the loaded glyph. From here on both have
    // to be released on every way out.
    FT_Glyph copy = nullptr;
    if (FT_Glyph_Copy(loaded, &copy) != 0) {
        FT_Done_Glyph(loaded);
        return false;
    }
    glyph.glyphIndex = static_cast<int32_t>(glyphIndex);
    // Advances come in 26.6 fixed point, 64 to the pixel: 650 >> 6 gives 10. They are stored
    // without the stretch, which the width methods apply later.
    glyph.advanceX = static_cast<int32_t>(mFace->glyph->advance.x >> 6);
    glyph.advanceY = static_cast<int32_t>(mFace->glyph->advance.y >> 6);

    // Stretched sideways by the pixel aspect, so that text keeps its shape on
    // a screen whose pixels are not square.
    FT_Matrix stretch;
    // The matrix is in 16.16 fixed point, where 65536 is 1.0: an aspect of 1.25 becomes 81920, and
    // the height stays as it is.
    stretch.xx = static_cast<FT_Fixed>(std::trunc(static_cast<double>(mPixelAspect) * 65536.0));
    stretch.xy = 0;
    stretch.yx = 0;
    stretch.yy = 0x10000;
    FT_Glyph_Transform(copy, &stretch, nullptr);

    // A glyph whose bordered box cannot lie on a page is refused before it is
    // rendered, so that absurd sizes never allocate absurd bitmaps.
    const int32_t pageWidth = mManager->GetPageWidth();
    const int32_t pageHeight = mManager->GetPageHeight();
    FT_BBox box;
    FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_PIXELS, &box);
    const int64_t boxWidth = static_cast<int64_t>(box.xMax) - box.xMin;
    const int64_t boxHeight = static_cast<int64_t>(box.yMax) - box.yMin;
    // The border takes 4 pixels each way: on a page 256 wide a glyph of 252 passes and one of 253
    // is refused. The sums are made in 64 bits so that extreme boxes cannot overflow them.
    bool fits = boxWidth + 4 <= pageWidth && boxHeight + 4 <= pageHeight;

    bool rendered = false;
    if (fits) {
        // The last argument makes FreeType destroy the old glyph when it puts the bitmap in its
        // place. On failure copy still holds the old one, so the single release below fits both
        // cases.
        rendered = FT_Glyph_To_Bitmap(&copy, mAntialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr,
                                      1) == 0 &&
                   copy->format == FT_GLYPH_FORMAT_BITMAP;
    }
    std::vector<uint8_t> pixels;
    if (rendered) {
        const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(copy);
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        glyph.left = bitmapGlyph->left;
        glyph.top = bitmapGlyph->top;
        glyph.bitmapWidth = static_cast<int32_t>(bitmap.width);
        glyph.bitmapRows = static_cast<int32_t>(bitmap.rows);
        // Tested again with the real bitmap, since the box above was worked out before rendering.
        fits = glyph.bitmapWidth + 4 <= pageWidth && glyph.bitmapRows + 4 <= pageHeight;
        if (fits) {
            const int32_t width = glyph.bitmapWidth;
            const int32_t rows = glyph.bitmapRows;
            const int32_t pitch = bitmap.pitch;
            const size_t rowBytes = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
            // Every byte starts at 255, so the first three bytes of each pixel stay white and only
            // the fourth takes the coverage.
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4, 255);
            for (int32_t r = 0; r < rows; ++r) {
                // A negative pitch stores the rows bottom up.
                const uint8_t* source =
                    bitmap.buffer + (pitch >= 0 ? static_cast<size_t>(r) : static_cast<size_t>(rows - 1 - r)) * rowBytes;
                uint8_t* target = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(width) * 4;
                for (int32_t q = 0; q < width; ++q) {
                    uint8_t coverage;
                    // One-bit bitmaps pack eight pixels into a byte, the leftmost in the highest
                    // bit: pixel 10 is in byte 1 under the mask 0x80 >> 2, which is 0x20.
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                        coverage = (source[q / 8] & (0x80 >> (q % 8))) != 0 ? 255 : 0;
                    else
                        coverage = source[q];
                    target[q * 4 + 3] = coverage;
                }
            }
        }
    }
    // The bitmap belongs to copy, so it can be released only now that its pixels have been taken
    // over. The code below works on the vector and the record alone.
    FT_Done_Glyph(copy);
    FT_Done_Glyph(loaded);
    if (!fits) {
        // Remembered so that later lookups stop in CreateGlyph instead of rendering the glyph
        // again; the warning comes once per font.
        mRejectedGlyphs.insert(glyphIndex);
        if (!mRejectionLogged) {
            mRejectionLogged = true;
            LogWarningTo(gLogGui, "GuiFont::CreateGlyph: %s at %d pixels has glyphs larger than a cache page",
                         mFileName.GetText(), mPixelSize);
        }
        return false;
    }
    if (!rendered)
        return true;  // an unfinished record: no bitmap, nothing placed

    int32_t startX = 0;
    int32_t startY = 0;
    int32_t endX = 0;
    int32_t endY = 0;
    const int32_t page = mManager->AllocateGlyph(glyph.bitmapWidth, glyph.bitmapRows, startX, startY, endX, endY,
                                                 glyph.uLeft, glyph.vTop, glyph.uRight, glyph.vBottom);
    // A glyph that found no room is remembered like one too large, so the page search is not
    // repeated each time the character turns up.
    if (page < 0) {
        mRejectedGlyphs.insert(glyphIndex);
        return false;
    }
    mManager->UpdateGlyphImage(page, startX, startY, glyph.bitmapWidth, glyph.bitmapRows, pixels.data(),
                               pixels.size());
    // The map is keyed by page number, so glyphs on the same page share one entry and
    // GetTextureCount counts pages, not glyphs.
    mPages[page] = mManager->GetPageTexture(page);
    glyph.page = page;
    glyph.width = glyph.bitmapWidth;
    glyph.height = glyph.bitmapRows;
    return true;
}

// A negative start counts from the end, a count of 0 means up to the end, and a negative count
// leaves out that many characters there. For "abcdef" with start -4 and count -1, first is 2 and
// amount is -1 + 6 - 2 = 3, which measures "cde".
float GuiFont::MeasureText(const std::wstring& text, int32_t start, int32_t count)
{
    const int64_t length = static_cast<int64_t>(text.size());
    int64_t first = start;
    if (first < 0)
        first += length;
    first = std::clamp<int64_t>(first, 0, length);
    int64_t amount = count;
    if (amount == 0)
        amount = length - first;
    else if (amount < 0)
        amount = amount + length - first;
    const int64_t end = std::clamp<int64_t>(first + std::max<int64_t>(amount, 0), first, length);
    float width = 0.0f;
    for (int64_t i = first; i < end; ++i) {
        const wchar_t character = text[static_cast<size_t>(i)];
        // The test is against the whole text, not the range, so the last character of a range is
        // still kerned with the one after it and neighbouring ranges add up to the width of the
        // whole.
        if (i + 1 < length)
            width += GetPairWidth(text[static_cast<size_t>(i + 1)], character);
        else
            width += GetCharWidth(character);
    }
    return width;
}

float GuiFont::GetCharWidth(wchar_t character) { return PixelsToUnits(GetCharWidthPixel(character)); }

int32_t GuiFont::GetCharWidthPixel(wchar_t character)
{
    const int32_t record = FindGlyph(character);
    if (record == kUndefined) {
        LogDebugTo(gLogGui, "GuiFont::GetCharWidthPixel() undefined character");
        return 0;
    }
    // The stretched advance is cut to whole pixels: 7 at an aspect of 1.25 is 8.75 and counts as
    // 8.
    return static_cast<int32_t>(mPixelAspect * static_cast<float>(mGlyphs[static_cast<size_t>(record)].advanceX));
}

float GuiFont::GetPairWidth(wchar_t next, wchar_t character)
{
    return PixelsToUnits(GetPairWidthPixel(next, character));
}

// The advance of character, kerned against the one that follows it; note that the following one is
// the first parameter. An undefined character counts as 0 wide, and an undefined follower only
// drops the kerning. Kerning is in 1/64 pixels, so an advance of 10 with a kerning of -64 gives 9
// before the stretch.
int32_t GuiFont::GetPairWidthPixel(wchar_t next, wchar_t character)
{
    const int32_t record = FindGlyph(character);
    const int32_t nextRecord = FindGlyph(next);
    int32_t advance = record != kUndefined ? mGlyphs[static_cast<size_t>(record)].advanceX : 0;
    if (record != kUndefined && nextRecord != kUndefined && HasKerning()) {
        FT_Vector kerning;
        if (FT_Get_Kerning(mFace, static_cast<FT_UInt>(mGlyphs[static_cast<size_t>(record)].glyphIndex),
                           static_cast<FT_UInt>(mGlyphs[static_cast<size_t>(nextRecord)].glyphIndex),
                           FT_KERNING_DEFAULT, &kerning) == 0)
            advance += static_cast<int32_t>(kerning.x / 64);
    }
    return static_cast<int32_t>(mPixelAspect * static_cast<float>(advance));
}

float GuiFont::GetLineHeight() const { return static_cast<float>(mPixelSize) * mUnitPerPixel; }

int32_t GuiFont::GetTextureCount() const { return static_cast<int32_t>(mPages.size()); }

// Leaves page untouched when the character has no record. The answer is also null when the
// record's page has no texture in mPages.
LTexture* GuiFont::GetFontTexture(wchar_t character, int32_t& page)
{
    const int32_t record = FindGlyph(character);
    if (record == kUndefined) {
        LogDebugTo(gLogGui, "GuiFont::GetFontTexture() undefined character");
        return nullptr;
    }
    page = mGlyphs[static_cast<size_t>(record)].page;
    auto found = mPages.find(page);
    return found != mPages.end() ? found->second.Get() : nullptr;
}

// Hands out a copy of the record; on false the caller's glyph is unchanged.
bool GuiFont::GetGlyph(GuiGlyph& glyph, wchar_t character)
{
    const int32_t record = FindGlyph(character);
    if (record == kUndefined)
        return false;
    glyph = mGlyphs[static_cast<size_t>(record)];
    return true;
}

// The measured width is thrown away: looking the characters up is what renders them. The space,
// code 32, is not among them and is made on its first use.
void GuiFont::PrecacheAscii()
{
    std::wstring printable;
    for (wchar_t character = 33; character <= 126; ++character)
        printable.push_back(character);
    MeasureText(printable);
}

namespace {
const std::wstring kLineBreak = L"<br/>";

// The text before each "<br/>" and the rest after the last one (empty when
// nothing follows it), each without its leading spaces and tabs; the whole
// text as one paragraph when it has no line-break tags.
std::vector<std::wstring> SplitParagraphs(const std::wstring& text, bool lineBreakTags, bool& spaceBeforeFirst)
{
    // With tags, "a<br/> b<br/>" gives the three paragraphs "a", "b" and an empty one.
    std::vector<std::wstring> paragraphs;
    size_t position = 0;
    for (;;) {
        const size_t marker = lineBreakTags ? text.find(kLineBreak, position) : std::wstring::npos;
        if (marker == std::wstring::npos) {
            paragraphs.push_back(text.substr(position));
            break;
        }
        paragraphs.push_back(text.substr(position, marker - position));
        position = marker + kLineBreak.size();
    }
    // Leading blanks are erased, so a space in front of the first paragraph has to be reported
    // separately for WrapText to put it back. A tab alone does not count as one.
    spaceBeforeFirst = false;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        std::wstring& paragraph = paragraphs[i];
        const size_t firstText = paragraph.find_first_not_of(L" \t");
        const size_t blanks = firstText == std::wstring::npos ? paragraph.size() : firstText;
        if (i == 0)
            spaceBeforeFirst = paragraph.substr(0, blanks).find(L' ') != std::wstring::npos;
        paragraph.erase(0, blanks);
    }
    return paragraphs;
}

// count characters of the paragraph from start, clamped to it.
std::wstring Piece(const std::wstring& paragraph, int64_t start, int64_t count)
{
    // The sign is tested before the cast, which would turn a negative start into a huge one. A
    // count past the end is left to substr, which stops there; WrapText relies on that.
    if (start < 0 || count <= 0 || static_cast<size_t>(start) >= paragraph.size())
        return std::wstring();
    return paragraph.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}
} // namespace

// Appends the full pieces of the word to lines and answers where the unfinished rest begins, with
// its width in lastWidth; the caller has to place that rest. With characters 1 wide, a maxWidth of
// 4 and a fresh line, "abcdefghij" appends "abcd" and "efgh" and answers 8 with lastWidth 2.
// Widths are summed per character, without kerning.
int64_t GuiFont::CutLongWord(const std::wstring& word, float width, float maxWidth, std::vector<std::wstring>& lines,
                             float& lastWidth)
{
    // Each piece is the longest run of characters that still fits the line;
    // a fresh line takes at least one character, so that a line narrower
    // than a character still moves on. An open line that cannot take the
    // first character is closed empty.
    int64_t cut = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const float characterWidth = GetCharWidth(word[i]);
        const int64_t index = static_cast<int64_t>(i);
        if (width + characterWidth > maxWidth && (index > cut || width > 0.0f)) {
            lines.push_back(Piece(word, cut, index - cut));
            width = 0.0f;
            cut = index;
        }
        width += characterWidth;
    }
    lastWidth = width;
    return cut;
}

// Appends the wrapped lines and answers their height. On entry lineWidth, wordCount and
// endedWithSpace describe the line the caller left open, on return the last line made, so texts
// can be chained by passing them on. The first line appended continues the open one; it is empty
// when the first word had to move to the next line.
float GuiFont::WrapText(const std::wstring& text, float maxWidth, std::vector<std::wstring>& lines, float& lineWidth,
                        int32_t* wordCount, bool& endedWithSpace, bool lineBreakTags)
{
    const bool continuing = lineWidth > 0.0f;
    bool spaceBeforeFirst = false;
    const std::vector<std::wstring> paragraphs = SplitParagraphs(text, lineBreakTags, spaceBeforeFirst);
    // The space goes back in only when the text continues a line that did not already end with
    // one, or the gap would be doubled.
    bool leadingSpace = continuing && spaceBeforeFirst;
    if (endedWithSpace)
        leadingSpace = false;
    const float space = GetCharWidth(L' ');
    // A blank text that goes on from the caller's open line (the gap after a
    // bold time before a message) is that line's space: the next text starts
    // after it, not against the last word.
    if (continuing && paragraphs.size() == 1 && paragraphs.front().empty()) {
        // The space's width joins the line with the next text's first word.
        lines.emplace_back(leadingSpace ? L" " : L"");
        // lineWidth and wordCount stay as they are, so the next text still continues the same
        // line.
        endedWithSpace = endedWithSpace || spaceBeforeFirst;
        return GetLineHeight();
    }

    // A line of the paragraph, with the space that separated it from the
    // caller's open line put in front once.
    auto takeLine = [&](std::wstring line) {
        if (leadingSpace) {
            line.insert(line.begin(), L' ');
            leadingSpace = false;
        }
        return line;
    };

    for (size_t b = 0; b < paragraphs.size(); ++b) {
        const std::wstring& paragraph = paragraphs[b];
        Array<std::wstring> words;
        TokenizeWide(words, paragraph, L' ', true, L'\\');
        // Only the first paragraph continues the caller's line; the others start at width 0 with
        // no words.
        float width = b == 0 ? lineWidth : 0.0f;
        int32_t count = b == 0 && wordCount != nullptr ? *wordCount : 0;
        int64_t lineStart = 0;
        int64_t position = 0;
        // A paragraph without words still takes up a line, and what follows starts with nothing
        // before it.
        if (words.GetQuantity() == 0) {
            lines.emplace_back();
            lineWidth = 0.0f;
            if (wordCount != nullptr)
                *wordCount = 0;
            continue;
        }
        for (int32_t j = 0; j < words.GetQuantity(); ++j) {
            const std::wstring& word = words[j];
            const float wordWidth = MeasureText(word);
            if (count > 0) {
                width += space;
                // The first word joins the caller's last word when no space
                // separated them.
                if (j == 0 && !endedWithSpace) {
                    width -= space;
                    count -= 1;
                }
            }
            count += 1;
            width += wordWidth;
            if (width > maxWidth) {
                if (b == 0 && j == 0)
                    leadingSpace = false;
                if (count > 1) {
                    // position is where the overflowing word starts, so one less leaves out the
                    // space before it. In "ab cd ef" with "ef" overflowing, lineStart is 0 and
                    // position 6, and the 5 characters "ab cd" close the line.
                    std::wstring closed = takeLine(Piece(paragraph, lineStart, position - lineStart - 1));
                    // The first word closes the caller's open line instead.
                    lines.push_back(b == 0 && j == 0 ? std::wstring() : closed);
                    width = wordWidth;
                    lineStart = position;
                    count = 1;
                    // A word wider than a line of its own is cut on its fresh
                    // line too, wherever it stood, or it runs out of the box.
                    if (width > maxWidth)
                        lineStart += CutLongWord(word, 0.0f, maxWidth, lines, width);
                } else {
                    // The word alone is too long: it goes on from the open line
                    // and is cut where it overflows.
                    lineStart += CutLongWord(word, width - wordWidth, maxWidth, lines, width);
                }
            }
            // Steps over the word and the one space after it. Lines are cut from the paragraph by
            // these offsets, so the words must match its text with a single separator between
            // them.
            position += static_cast<int64_t>(word.size()) + 1;
        }
        // After the last word position lies past the paragraph's end, and Piece cuts the surplus
        // off.
        if (lineStart < position)
            lines.push_back(takeLine(Piece(paragraph, lineStart, position - lineStart)));
        // Each paragraph overwrites this state, so the caller gets that of the last one.
        lineWidth = width;
        if (wordCount != nullptr)
            *wordCount = count;
    }
    // Tells the next call that a space is already there, so it neither adds its own nor joins its
    // first word to the last one here.
    endedWithSpace = !lines.empty() && !lines.back().empty() && lines.back().back() == L' ';
    return GetLineHeight() * static_cast<float>(std::max<size_t>(lines.size(), 1));
}

} // namespace Ro3
