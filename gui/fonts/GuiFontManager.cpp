/*
 * Finds or loads the font for an id, style and size, and hands out space in the shared glyph
 * pages. GetFont turns a request into file names by way of the font definitions and their
 * fallbacks, and GetFont2 turns a file name and pixel size into a loaded font or a remembered
 * failure. For the glyphs, AllocateGlyph reserves a rectangle and creates pages as needed, then
 * UpdateGlyphImage fills it and invalidates the page's texture. Sizes pass through WholePixels
 * first, so requests that come to the same pixel count share one font.
 */
#include "gui/fonts/GuiFontManager.h"

#include "app/system/System.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/fonts/BoxPacker.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontImageDefinition.h"
#include "render/textures/LTexture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <set>

namespace Ro3 {

namespace {
// Every glyph gets this many transparent pixels on each side in its page, so
// that filtering never reaches a neighbour.
constexpr int32_t kGlyphBorder = 2;
// The glyph cache never evicts: past this many pages (16 MB of pixels at
// 512 x 512) glyphs are refused and their characters drawn as "?".
constexpr int32_t kMaxCachePages = 16;
// FreeType takes pixel sizes up to 16 bits.
constexpr int32_t kMaxPixelSize = 0xFFFF;
// Relative rounding error of a division of two rounded floats, with room.
constexpr float kPixelTolerance = 1.0e-5f;

float ValidScale(float value) { return std::isfinite(value) && value > 0.0f ? value : 1.0f; }

// Whole pixels in a non-negative screen-unit value. A value meant as a whole
// number of pixels (n / height, or what SnapToPixel made) gives that number
// back although the float division may land just below it.
int32_t WholePixels(float value, float unitPerPixel)
{
    const float quotient = value / unitPerPixel;
    // Written as a negation so that NaN also ends up as 0.
    if (!(quotient > 0.0f))
        return 0;
    // The limit is tested before the cast, because converting a float too large for int32_t is
    // undefined.
    if (quotient >= static_cast<float>(kMaxPixelSize))
        return kMaxPixelSize;
    int32_t pixels = static_cast<int32_t>(quotient);
    // A quotient of 9.999999 truncates to 9, but it lies within 0.0001 of 10 and becomes 10; 9.9
    // is 0.1 away and stays 9.
    if (static_cast<float>(pixels + 1) - quotient <= quotient * kPixelTolerance)
        ++pixels;
    return pixels;
}

// A number as FormatString's "%d" writes it, without the formatted print:
// every text run asks for its font, and the keys of the lookup are made of
// numbers.
String DecimalText(int32_t number)
{
    char digits[16];
    char* start = digits + sizeof(digits) - 1;
    *start = 0;
    // Widened so that -2147483648 can be negated; its 11 characters and the terminator fit the
    // buffer.
    int64_t value = number;
    const bool negative = value < 0;
    if (negative)
        value = -value;
    // Digits come out lowest first, so the buffer is filled from its end: 42 stores '2', then '4'
    // before it. The test comes last so that 0 still yields one digit.
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative)
        *--start = '-';
    return String(start);
}
} // namespace

// The pixel aspect is computed from the two checked scales, so both members must be declared
// before it in the class. The warning tests the raw arguments, as the members already hold the
// replacements.
GuiFontManager::GuiFontManager(int32_t pageWidth, int32_t pageHeight, float aspectPerHeight, float unitPerPixel)
    : mAspectPerHeight(ValidScale(aspectPerHeight)), mUnitPerPixel(ValidScale(unitPerPixel)),
      mPixelAspect(static_cast<float>(static_cast<double>(mAspectPerHeight) / static_cast<double>(mUnitPerPixel))),
      mLibrary(nullptr), mPacker(new BoxPacker(pageWidth, pageHeight)), mPageWidth(pageWidth),
      mPageHeight(pageHeight), mGlyphBorder(true), mFileAccess(nullptr)
{
    mPacker->SetMaxPages(kMaxCachePages);
    if (!std::isfinite(aspectPerHeight) || !(aspectPerHeight > 0.0f) || !std::isfinite(unitPerPixel) ||
        !(unitPerPixel > 0.0f))
        LogWarningTo(gLogGui, "GuiFontManager: pixel scales %f, %f taken as one pixel", aspectPerHeight,
                     unitPerPixel);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        LogErrorTo(gLogGui, "Initializing FreeType failed.");
        return;
    }
    mLibrary = library;
}

GuiFontManager::~GuiFontManager()
{
    // Faces belong to the library: each is closed before the library goes.
    mFoundFonts.clear();
    // Another holder of a Ptr can keep a font alive after the map is cleared, so its face is
    // closed explicitly instead of being left to the font's destructor.
    for (auto& entry : mLoadedFonts)
        entry.second->ReleaseFace();
    mLoadedFonts.clear();
    if (mLibrary != nullptr)
        FT_Done_FreeType(mLibrary);
}

// A file access set on the manager wins over the system's. The result is null when neither exists,
// so callers must test it.
FileIO* GuiFontManager::GetFileAccess() const
{
    if (mFileAccess != nullptr)
        return mFileAccess;
    System* system = GetSystem();
    return system != nullptr ? system->GetFileAccess() : nullptr;
}

void GuiFontManager::GetPixelScales(float& aspectPerHeight, float& unitPerPixel) const
{
    aspectPerHeight = mAspectPerHeight;
    unitPerPixel = mUnitPerPixel;
}

// Works on the magnitude and restores the sign, so values snap towards zero on both sides: with
// 0.01 units per pixel, -0.037 is 3.7 pixels, cut to 3, and gives -0.03. Infinity and NaN give 0.
float GuiFontManager::SnapToPixel(float value) const
{
    if (!std::isfinite(value))
        return 0.0f;
    const int32_t pixels = WholePixels(std::fabs(value), mUnitPerPixel);
    const float snapped = mUnitPerPixel * static_cast<float>(pixels);
    return value < 0.0f ? -snapped : snapped;
}

int32_t GuiFontManager::GetPixelSize(float size) const { return WholePixels(size, mUnitPerPixel); }

// Last resort of GetFont: a font already loaded, whatever its file or size. With none loaded the
// program is told to shut down, and the caller gets null if control comes back.
Ptr<GuiFont> GuiFontManager::FirstLoadedFontOrStop(const char* fatalMessage)
{
    if (!mLoadedFonts.empty())
        return mLoadedFonts.begin()->second;
    if (System* system = GetSystem())
        system->Shutdown(-1, "%s", fatalMessage);
    else
        LogErrorTo(gLogGui, "GuiFontManager::GetFont: %s", fatalMessage);
    return nullptr;
}

// Files the font under the id that was asked for, even when a fallback supplied it, so the next
// such request skips the chain. GetFont calls this only after its search of the list has missed,
// which keeps the entries unique.
Ptr<GuiFont> GuiFontManager::RememberFound(const String& id, int32_t style, int32_t pixelSize,
                                           const Ptr<GuiFont>& font)
{
    mFoundFonts.push_back(FoundFont{id, style, pixelSize, font});
    return font;
}

Ptr<GuiFont> GuiFontManager::GetFont(const String& id, int32_t style, float size)
{
    // A font found once stays the answer: the file its id and style resolved
    // to is kept, and fonts are never let go while the manager lives.
    const int32_t pixelSize = GetPixelSize(size);
    for (const FoundFont& found : mFoundFonts)
        if (found.style == style && found.pixelSize == pixelSize && found.id == id)
            return found.font;
    // The key stays that of the requested id along the whole chain. Once GetFont2 has tied it to a
    // file, a request at another size goes straight to that file.
    const String key = id + DecimalText(style);
    String tried;
    String name = id;
    // A fallback chain may lead back to an id already tried: it ends there.
    // The set is only made when the chain is followed, so that the common
    // first lookup allocates nothing for it.
    std::set<String> visited;
    for (bool first = true; !name.IsEmpty(); first = false) {
        // The starting id is added at the first fallback. If A falls back to B and B to A, the set
        // holds A and B when A comes up again, the insert fails and the loop ends.
        if (!first && visited.empty())
            visited.insert(id);
        if (!first && !visited.insert(name).second) {
            LogWarningTo(gLogGui, "GuiFontManager::GetFont(%s, %d, %f) fallback font '%s' tried before", id.GetText(),
                         style, size, name.GetText());
            break;
        }
        const GuiFontEntry* entry = mFontFilesLookup ? mFontFilesLookup(name) : nullptr;
        // A name without a definition ends the search at once, even in the middle of a chain, and
        // so does a missing lookup function.
        if (entry == nullptr) {
            LogErrorTo(gLogGui, "GuiFontManager::GetFont(%s, %d, %f) bad font definition", name.GetText(), style,
                       size);
            return FirstLoadedFontOrStop("Fatal Error: no font defined!");
        }
        bool precache = false;
        String picked;
        // A style without a file of its own uses the normal one. Only the default case precaches;
        // the other styles make their glyphs on first use.
        switch (style) {
        case STYLE_BOLD:
            picked = entry->bold.IsEmpty() ? entry->normal : entry->bold;
            break;
        case STYLE_ITALICS:
            picked = entry->italics.IsEmpty() ? entry->normal : entry->italics;
            break;
        case STYLE_BOLDITALICS:
            picked = entry->bolditalics.IsEmpty() ? entry->normal : entry->bolditalics;
            break;
        default:
            picked = entry->normal;
            precache = true;
            break;
        }
        const String file = picked + ".ttf";
        if (Ptr<GuiFont> font = GetFont2(key, file, size, precache))
            return RememberFound(id, style, pixelSize, font);
        tried += " -> ";
        tried += file;
        // When the styled file gives no font, the normal file of the same definition is tried
        // before moving to the fallback. Checking that it exists first spares the errors GetFont2
        // logs on a failed load.
        if (picked != entry->normal) {
            const String normalFile = entry->normal + ".ttf";
            FileIO* fileAccess = GetFileAccess();
            if (fileAccess != nullptr && fileAccess->Exists(normalFile)) {
                if (Ptr<GuiFont> font = GetFont2(key, normalFile, size, precache))
                    return RememberFound(id, style, pixelSize, font);
            }
        }
        name = entry->fallback;
    }
    LogErrorTo(gLogGui, "GuiFontManager::GetFont(%s, %d, %f) no font found.", id.GetText(), style, size);
    LogErrorTo(gLogGui, "Fallback fonts missing: %s", tried.GetText());
    // Fonts returned from here are not remembered, so the same request walks the chain again next
    // time.
    if (!mLoadedFonts.empty())
        LogInfoTo(gLogGui, "use already loaded font.");
    return FirstLoadedFontOrStop("Fatal Error: Font not found.");
}

Ptr<GuiFont> GuiFontManager::GetFont2(const String& key, const String& file, float size, bool precache)
{
    String resolved = file;
    // A file that already worked for this key replaces the one passed in.
    auto known = mResolvedFiles.find(key);
    if (known != mResolvedFiles.end())
        resolved = known->second;
    const int32_t pixelSize = GetPixelSize(size);
    // For body.ttf at 19 pixels this gives "body.ttf0-19", so each pixel size of a file is a
    // separate font.
    const String cacheKey = resolved + "0-" + DecimalText(pixelSize);
    auto cached = mLoadedFonts.find(cacheKey);
    if (cached != mLoadedFonts.end()) {
        if (known == mResolvedFiles.end())
            mResolvedFiles.emplace(key, resolved);
        return cached->second;
    }
    // A failed file and size is not opened again, which also keeps its errors from being logged on
    // every request. Another size of the same file still gets its own try.
    if (mFailedFonts.count(cacheKey) != 0)
        return nullptr;
    Ptr<GuiFont> font(new GuiFont(this, resolved, 0, pixelSize, precache));
    if (font->IsLoaded()) {
        mLoadedFonts.emplace(cacheKey, font);
        mResolvedFiles.emplace(key, resolved);
        return font;
    }
    FileIO* fileAccess = GetFileAccess();
    if (fileAccess == nullptr || !fileAccess->Exists(file))
        LogErrorTo(gLogGui, "GuiFontManager::GetFont2: file not found: %s", file.GetText());
    LogErrorTo(gLogGui, "GuiFontManager::GetFont2: GuiFont is not loaded.");
    mFailedFonts.insert(cacheKey);
    font->ReleaseFace();
    return nullptr;
}

int32_t GuiFontManager::AllocateGlyph(int32_t width, int32_t height, int32_t& startX, int32_t& startY, int32_t& endX,
                                      int32_t& endY, float& startU, float& startV, float& endU, float& endV)
{
    const int32_t border = mGlyphBorder ? kGlyphBorder : 0;
    // The borders count towards the limit: on a 512 page with a border of 2, a glyph may be at
    // most 508 wide.
    if (width < 0 || height < 0 || width > mPageWidth - 2 * border || height > mPageHeight - 2 * border)
        return -1;
    const PackedBox box = mPacker->Allocate(width + 2 * border, height + 2 * border);
    if (box.page < 0)
        return -1;
    // Pages are created up to the index the packer chose. Images and textures are appended in
    // pairs, so one page number serves both arrays.
    while (box.page >= mPageTextures.GetQuantity()) {
        Ptr<GuiFontImageDefinition> image(new GuiFontImageDefinition(mPageWidth, mPageHeight));
        Ptr<LTexture> texture(new LTexture(image.Get()));
        if (TexParams* sampling = texture->AcquireTexParamsLock()) {
            sampling->MinFilter = TexParams::MN_LINEAR;
            texture->ReleaseTexParamsLock();
        }
        texture->SetApplyMode(BlendParams::AM_MODULATE);
        texture->SetName("fonttex");
        texture->SetShared(false);
        mPageImages.Append(image);
        mPageTextures.Append(texture);
    }
    // The border is taken off again, leaving the glyph's own rectangle with exclusive ends: a 14 x
    // 16 box at (0, 0) gives (2, 2) to (12, 14), and on a 512 wide page U runs from 2/512 to
    // 12/512.
    startX = box.x + border;
    startY = box.y + border;
    endX = box.x + box.width - border;
    endY = box.y + box.height - border;
    startU = static_cast<float>(startX) / static_cast<float>(mPageWidth);
    startV = static_cast<float>(startY) / static_cast<float>(mPageHeight);
    endU = static_cast<float>(endX) / static_cast<float>(mPageWidth);
    endV = static_cast<float>(endY) / static_cast<float>(mPageHeight);
    return box.page;
}

void GuiFontManager::UpdateGlyphImage(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const uint8_t* bytes, size_t byteCount)
{
    if (page < 0)
        page = 0;
    if (page >= mPageImages.GetQuantity())
        return;
    // The pixels are written before the texture is invalidated, so that a reload copies the new
    // glyph too.
    mPageImages[page]->UpdateImage(x, y, width, height, bytes, byteCount);
    mPageTextures[page]->Invalidate();
}

// A negative page counts as page 0, and one not created yet gives null. The manager keeps its own
// reference to the texture returned.
LTexture* GuiFontManager::GetPageTexture(int32_t page) const
{
    if (page < 0)
        page = 0;
    return page < mPageTextures.GetQuantity() ? mPageTextures[page].Get() : nullptr;
}

GuiFontImageDefinition* GuiFontManager::GetPageImage(int32_t page) const
{
    if (page < 0)
        page = 0;
    return page < mPageImages.GetQuantity() ? mPageImages[page].Get() : nullptr;
}

} // namespace Ro3
