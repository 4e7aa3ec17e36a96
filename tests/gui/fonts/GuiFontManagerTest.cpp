/*
 * Follows a font request from id, style and size to a loaded GuiFont, using the installed DejaVu
 * files. GetFont cuts the size to whole pixels and takes the file for the style. When files fail
 * it goes on to the normal file, then to the fallback ids, and ends at an already loaded font or
 * at null. Loaded fonts, answered requests and failed files are remembered in the manager, so each
 * test builds its own and the order of requests within a test matters. The other tests cover pixel
 * snapping and the limit on glyph pages.
 */
#include "gui/fonts/GuiFontManager.h"

#include "gui/fonts/FontTestSupport.h"
#include "gui/fonts/GuiFont.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

namespace GuiFontManagerTestLocal {

using namespace Ro3;
using Ro3Test::FontFixture;

// On the fixture's screen of height 768 this is 23.04 pixels, which is cut to 23.
constexpr float kSize = 0.03f;

TEST(GuiFontManager, EachStylePicksItsFileAndOnlyTheNormalStylePrecaches)
{
    struct Case {
        int32_t style;
        const char* file;
        bool precached;
    };
    // Styles 1, 2 and 3 have files of their own. Values outside that range, such as 7 and -1, are
    // handled like style 0, including the precaching.
    const Case cases[] = {{0, "DejaVuSans.ttf", true},          {1, "DejaVuSans-Bold.ttf", false},
                          {2, "DejaVuSans-Oblique.ttf", false}, {3, "DejaVuSans-BoldOblique.ttf", false},
                          {7, "DejaVuSans.ttf", true},          {-1, "DejaVuSans.ttf", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // A new fixture for each case keeps a font loaded by an earlier style from affecting the
        // result.
        FontFixture fixture;
        Ptr<GuiFont> font = fixture.manager->GetFont("arialblack", c.style, kSize);
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->IsLoaded());
        EXPECT_EQ(font->GetFileName(), String(c.file));
        EXPECT_EQ(font->GetPixelSize(), 23);
        EXPECT_EQ(font->GetGlyphCount() == 94, c.precached);
        // Together the two checks allow just 94 glyphs or none, so a half-filled cache fails in
        // either case.
        EXPECT_EQ(font->GetGlyphCount() == 0, !c.precached);
    }
}

TEST(GuiFontManager, AnEmptyStyleEntryLoadsTheNormalFileWithoutPrecaching)
{
    FontFixture fixture;
    fixture.Define("plain", "DejaVuSans", "", "", "", "");
    Ptr<GuiFont> font = fixture.manager->GetFont("plain", 2, kSize);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFileName(), String("DejaVuSans.ttf"));
    // The file is the normal one, but style 2 was asked for. Precaching follows the requested
    // style, not the file that serves it.
    EXPECT_EQ(font->GetGlyphCount(), 0);
    // Two maps are involved: requests are keyed by id and style and lead to a file name, while
    // loaded fonts are keyed by a text that starts with the file name and ends with the pixel
    // size.
    EXPECT_EQ(fixture.manager->GetResolvedFiles().at("plain2"), String("DejaVuSans.ttf"));
    EXPECT_EQ(fixture.manager->GetLoadedFonts().count("DejaVuSans.ttf0-23"), 1u);
}

TEST(GuiFontManager, AMissingStyleFileFallsBackToTheNormalFile)
{
    LogCapture log(gLogGui);
    FontFixture fixture;
    // The entry has no fallback id, so the font can come from nowhere but the normal file of the
    // same entry.
    fixture.Define("odd", "DejaVuSans", "NoSuchBold", "", "", "");
    Ptr<GuiFont> font = fixture.manager->GetFont("odd", 1, kSize);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFileName(), String("DejaVuSans.ttf"));
    EXPECT_TRUE(log.Contains("GuiFontManager::GetFont2: file not found: NoSuchBold.ttf"));
    EXPECT_TRUE(log.Contains("GuiFontManager::GetFont2: GuiFont is not loaded."));
    EXPECT_TRUE(log.Contains("Open font NoSuchBold.ttf failed"));
    // The request key now names the file that served it.
    EXPECT_EQ(fixture.manager->GetResolvedFiles().at("odd1"), String("DejaVuSans.ttf"));
}

TEST(GuiFontManager, MissingFilesWalkTheFallbackIdsAndListEveryTriedFile)
{
    LogCapture log(gLogGui);
    FontFixture fixture;
    fixture.Define("first", "MissingA", "", "", "", "second");
    // Style 1 is kept along the whole chain. The first entry has no bold file and its normal file
    // is missing, both files of the second are missing, and arialblack then supplies its bold file
    // rather than its normal one.
    fixture.Define("second", "MissingB", "MissingBBold", "", "", "arialblack");
    Ptr<GuiFont> font = fixture.manager->GetFont("first", 1, kSize);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFileName(), String("DejaVuSans-Bold.ttf"));

    // This second chain ends without a usable file, but the bold font loaded above is still in the
    // manager.
    fixture.Define("lost", "MissingC", "", "", "", "second2");
    fixture.Define("second2", "MissingD", "", "", "", "");
    Ptr<GuiFont> fallback = fixture.manager->GetFont("lost", 0, kSize);
    EXPECT_TRUE(log.Contains("GuiFontManager::GetFont(lost, 0, 0.030000) no font found."));
    EXPECT_TRUE(log.Contains("Fallback fonts missing:  -> MissingC.ttf -> MissingD.ttf"));
    EXPECT_TRUE(log.Contains("use already loaded font."));
    // The first loaded font stands in.
    EXPECT_EQ(fallback.Get(), fixture.manager->GetLoadedFonts().begin()->second.Get());
}

TEST(GuiFontManager, AFallbackCycleEndsAtTheFirstRepeatedId)
{
    LogCapture log(gLogGui);
    FontFixture fixture;
    fixture.Define("ping", "MissingA", "", "", "", "pong");
    fixture.Define("pong", "MissingB", "", "", "", "ping");
    fixture.Define("self", "MissingC", "", "", "", "self");
    // The walk goes from ping to pong and stops when ping comes up again. Each file is therefore
    // listed once, and MissingA.ttf is opened once.
    EXPECT_FALSE(fixture.manager->GetFont("ping", 0, kSize));
    EXPECT_TRUE(log.Contains("Fallback fonts missing:  -> MissingA.ttf -> MissingB.ttf"));
    EXPECT_EQ(log.Count("Open font MissingA.ttf failed"), 1);
    EXPECT_FALSE(fixture.manager->GetFont("self", 0, kSize));
    EXPECT_TRUE(log.Contains("Fallback fonts missing:  -> MissingC.ttf"));
    // One fatal message comes from each of the two requests. No font was ever loaded in this
    // fixture, so nothing can stand in and both return null.
    EXPECT_EQ(log.Count("Fatal Error: Font not found."), 2);
}

TEST(GuiFontManager, WithNoFontAtAllTheLookupStopsWithTheFatalMessages)
{
    struct Case {
        const char* id;
        const char* fatal;
        const char* detail;
    };
    // The two ids fail in different ways: "gone" has an entry whose file is missing, while
    // "undefined" has no entry at all, and each has its own messages.
    const Case cases[] = {
        {"gone", "Fatal Error: Font not found.", "GuiFontManager::GetFont(gone, 0, 0.030000) no font found."},
        {"undefined", "Fatal Error: no font defined!",
         "GuiFontManager::GetFont(undefined, 0, 0.030000) bad font definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LogCapture log(gLogGui);
        FontFixture fixture;
        fixture.Define("gone", "MissingA", "", "", "", "");
        EXPECT_FALSE(fixture.manager->GetFont(c.id, 0, kSize));
        EXPECT_TRUE(log.Contains(c.fatal));
        EXPECT_TRUE(log.Contains(c.detail));
    }
    // An undefined id with a font loaded gets that font.
    FontFixture fixture;
    Ptr<GuiFont> loaded = fixture.manager->GetFont("arialblack", 0, kSize);
    EXPECT_EQ(fixture.manager->GetFont("undefined", 0, kSize).Get(), loaded.Get());
}

TEST(GuiFontManager, SizesOfOnePixelSizeShareOneFont)
{
    FontFixture fixture;
    // Sizes are cut, not rounded: 23.9 pixels becomes 23 and shares the first font, while 24.0
    // gets its own. That leaves two loaded fonts.
    Ptr<GuiFont> a = fixture.manager->GetFont("arialblack", 1, 23.0f / 768);
    Ptr<GuiFont> b = fixture.manager->GetFont("arialblack", 1, 23.9f / 768);
    Ptr<GuiFont> c = fixture.manager->GetFont("arialblack", 1, 24.0f / 768);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_NE(a.Get(), c.Get());
    EXPECT_EQ(a->GetPixelSize(), 23);
    EXPECT_EQ(c->GetPixelSize(), 24);
    EXPECT_EQ(fixture.manager->GetLoadedFonts().size(), 2u);
    // A size snapped to pixels gives back its own pixel count.
    for (int32_t pixels = 1; pixels < 200; ++pixels) {
        // The added 0.0001 is about 0.08 of a pixel, so the cut must give back the whole number.
        // The checks then make sure that float rounding does not lose a pixel when a snapped size
        // is converted, or snapped, a second time.
        const float snapped = fixture.manager->SnapToPixel(static_cast<float>(pixels) / 768.0f + 0.0001f);
        ASSERT_EQ(fixture.manager->GetPixelSize(snapped), pixels);
        ASSERT_EQ(fixture.manager->SnapToPixel(snapped), snapped);
    }
}

TEST(GuiFontManager, AFontFoundOnceIsFoundAgainWithoutTheFontTable)
{
    FontFixture fixture;
    int32_t lookups = 0;
    // Replaces the fixture's own lookup with one that also counts how often the table is asked. It
    // refers to locals of this test, so the manager must not be asked for fonts after they are
    // gone.
    fixture.manager->SetFontFilesLookup([&](const String& id) -> const GuiFontEntry* {
        ++lookups;
        auto found = fixture.entries.find(id.GetText());
        return found != fixture.entries.end() ? &found->second : nullptr;
    });
    struct Case {
        int32_t style;
        float size;
        int32_t lookupsAfter;
        const char* file;
    };
    // A size of the same pixel size is the same request; another style or
    // pixel size follows the table once.
    const Case cases[] = {{1, 23.0f / 768, 1, "DejaVuSans-Bold.ttf"}, {1, 23.0f / 768, 1, "DejaVuSans-Bold.ttf"},
                          {1, 23.9f / 768, 1, "DejaVuSans-Bold.ttf"}, {0, 23.0f / 768, 2, "DejaVuSans.ttf"},
                          {1, 24.0f / 768, 3, "DejaVuSans-Bold.ttf"}, {0, 23.0f / 768, 3, "DejaVuSans.ttf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.size);
        Ptr<GuiFont> font = fixture.manager->GetFont("arialblack", c.style, c.size);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->GetFileName(), String(c.file));
        EXPECT_EQ(font->GetPixelSize(), fixture.manager->GetPixelSize(c.size));
        EXPECT_EQ(lookups, c.lookupsAfter);
    }
    // Bold at 23 pixels, normal at 23 and bold at 24.
    EXPECT_EQ(fixture.manager->GetLoadedFonts().size(), 3u);
    // An id without a font is never kept: each request follows the table.
    const int32_t before = lookups;
    fixture.manager->GetFont("undefined", 0, kSize);
    fixture.manager->GetFont("undefined", 0, kSize);
    EXPECT_EQ(lookups, before + 2);
}

TEST(GuiFontManager, SnapToPixelCutsTowardsZero)
{
    // The first scale is the pixel aspect divided by the screen height and the second is one
    // divided by the height, so their quotient gives back the aspect of 1.25.
    GuiFontManager manager(512, 512, 1.25f / 600, 1.0f / 600);
    float aspectPerHeight = 0;
    float unitPerPixel = 0;
    manager.GetPixelScales(aspectPerHeight, unitPerPixel);
    EXPECT_FLOAT_EQ(aspectPerHeight, 1.25f / 600);
    EXPECT_FLOAT_EQ(unitPerPixel, 1.0f / 600);
    EXPECT_FLOAT_EQ(manager.GetPixelAspect(), 1.25f);
    EXPECT_FLOAT_EQ(manager.SnapToPixel(10.7f / 600), 10.0f / 600);
    // Rounding down would give -11 here; cutting towards zero gives -10, so positive and negative
    // offsets shrink alike.
    EXPECT_FLOAT_EQ(manager.SnapToPixel(-10.7f / 600), -10.0f / 600);
    EXPECT_EQ(manager.SnapToPixel(0.4f / 600), 0.0f);
}

TEST(GuiFontManager, AScreenOfHeightZeroCountsAsOnePixelHigh)
{
    const float infinite = std::numeric_limits<float>::infinity();
    // The fixture just lends its file access and font table to the manager below. It is declared
    // first so that both outlive that manager.
    FontFixture fixture;
    // Dividing by a height of zero gives infinity for both scales. The manager replaces each with
    // 1, since infinite scales would spread into text widths and positions.
    GuiFontManager manager(512, 512, infinite, infinite);
    EXPECT_EQ(manager.GetUnitPerPixel(), 1.0f);
    EXPECT_EQ(manager.GetAspectPerHeight(), 1.0f);
    // With one pixel for the whole height, 0.5 is half a pixel and is cut to 0.
    EXPECT_EQ(manager.GetPixelSize(0.5f), 0);
    EXPECT_TRUE(std::isfinite(manager.SnapToPixel(0.035f)));
    manager.SetFileAccess(fixture.fileAccess.Get());
    // An unknown id would throw from at() instead of giving null, which is fine here because
    // arialblack is the sole id requested.
    manager.SetFontFilesLookup([&](const String& id) { return &fixture.entries.at(id.GetText()); });
    // The size 0.035 comes to 0 whole pixels on this screen. The font must load all the same and
    // give finite measures.
    Ptr<GuiFont> font = manager.GetFont("arialblack", 0, 0.035f);
    ASSERT_TRUE(font);
    EXPECT_TRUE(std::isfinite(font->MeasureText(L"Time 1:02.34")));
    EXPECT_TRUE(std::isfinite(font->GetLineHeight()));
}

TEST(GuiFontManager, BadFontBytesAreRefusedByFreeType)
{
    LogCapture log(gLogGui);
    TempFolder folder;
    folder.Write("Broken.ttf", std::vector<uint8_t>{0, 1, 0, 0, 9, 9, 9, 9, 1, 2, 3});
    folder.Write("Empty.ttf", std::vector<uint8_t>{});
    FontFixture fixture;
    // The folder is added to the search paths, so the DejaVu fonts remain reachable for the end of
    // the fallback chain.
    fixture.fileAccess->AddSearchPath(folder.Path().c_str(), false, false);
    fixture.Define("broken", "Broken", "", "", "", "empty");
    fixture.Define("empty", "Empty", "", "", "", "arialblack");
    Ptr<GuiFont> font = fixture.manager->GetFont("broken", 0, kSize);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFileName(), String("DejaVuSans.ttf"));
    EXPECT_TRUE(log.Contains("Open font Broken.ttf failed"));
    EXPECT_TRUE(log.Contains("Open font Empty.ttf failed"));
    // The file was found and failed because of its content, so the message for a missing file must
    // not appear.
    EXPECT_FALSE(log.Contains("file not found: Broken.ttf"));
}

TEST(GuiFontManager, AFontFileOverTheCapIsRefusedBeforeItIsRead)
{
    LogCapture log(gLogGui);
    TempFolder folder;
    folder.Write("Huge.ttf", std::vector<uint8_t>{});
    // A sparse file: one byte past the cap without taking the disk space.
    ASSERT_EQ(0, ::truncate((folder.Path() + "Huge.ttf").c_str(), 64 * 1024 * 1024 + 1));
    FontFixture fixture;
    fixture.fileAccess->AddSearchPath(folder.Path().c_str(), false, false);
    fixture.Define("huge", "Huge", "", "", "", "arialblack");
    Ptr<GuiFont> font = fixture.manager->GetFont("huge", 0, kSize);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFileName(), String("DejaVuSans.ttf"));
    // The file is still refused if the cap is not checked, since it holds no font. This message,
    // with the size one above 64 x 1024 x 1024, shows that the cap was the reason.
    EXPECT_TRUE(log.Contains("GuiFont: font file Huge.ttf has 67108865 bytes, more than 67108864"));
    EXPECT_TRUE(log.Contains("Open font Huge.ttf failed"));
}

TEST(GuiFontManager, AFileThatFailedIsNotTriedAgain)
{
    LogCapture log(gLogGui);
    TempFolder folder;
    folder.Write("Broken.ttf", std::vector<uint8_t>{0, 1, 0, 0, 9, 9, 9, 9, 1, 2, 3});
    FontFixture fixture;
    fixture.fileAccess->AddSearchPath(folder.Path().c_str(), false, false);
    // Every style of "broken" is the broken file; "lost" has no file at all
    // and ends at the first loaded font, so no lookup remembers a file for it.
    fixture.Define("broken", "Broken", "", "", "", "arialblack");
    fixture.Define("lost", "Missing", "", "", "", "");
    // Loaded first, so that "lost" already has a font to end at in the first round.
    Ptr<GuiFont> first = fixture.manager->GetFont("arialblack", 0, kSize);
    ASSERT_TRUE(first);
    // Each style is a new request and none of them is answered from an earlier one. All four lead
    // to Broken.ttf, so it is the memory of failed files that prevents another attempt.
    for (int32_t style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        Ptr<GuiFont> font = fixture.manager->GetFont("broken", style, kSize);
        ASSERT_TRUE(font);
        EXPECT_NE(font->GetFileName(), String("Broken.ttf"));
        // The first loaded font is looked up again in each round, because the style loaded just
        // before may have taken the first place in the map.
        EXPECT_EQ(fixture.manager->GetFont("lost", 0, kSize).Get(),
                  fixture.manager->GetLoadedFonts().begin()->second.Get());
    }
    // Both files were wanted in all four rounds, yet each was opened just once.
    EXPECT_EQ(1, log.Count("Open font Broken.ttf failed"));
    EXPECT_EQ(1, log.Count("Open font Missing.ttf failed"));
}

TEST(GuiFontManager, TheGlyphCacheStopsAtSixteenPages)
{
    LogCapture log(gLogBoxpacker);
    FontFixture fixture;
    int32_t x0, y0, x1, y1;
    float u0, v0, u1, v1;
    // A glyph of 500 x 500 pixels fills a page.
    for (int32_t page = 0; page < 16; ++page)
        EXPECT_EQ(page, fixture.manager->AllocateGlyph(500, 500, x0, y0, x1, y1, u0, v0, u1, v1));
    // The border makes the box 504 pixels high, and its line is capped at the full 512. The 8
    // columns left on each page cannot take another such box, so the seventeenth is refused.
    EXPECT_EQ(-1, fixture.manager->AllocateGlyph(500, 500, x0, y0, x1, y1, u0, v0, u1, v1));
    EXPECT_EQ(16, fixture.manager->GetPageCount());
    EXPECT_TRUE(log.Contains("all 16 cache pages are full"));
}

} // namespace GuiFontManagerTestLocal
