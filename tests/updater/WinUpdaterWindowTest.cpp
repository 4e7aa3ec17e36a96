/*
 * Checks the updater window by opening it under SDL's offscreen driver and reading pixels back
 * from copies of its drawing. The fixture moves into a temporary folder, since the picture and the
 * log are found there, and sets the driver variable before a window is opened. A test opens the
 * window, changes progress or status, then inspects a copy that it must free itself. Other tests
 * cover running without a display, where Init still succeeds but no window exists, and the two
 * static helpers for position and language.
 */
#include "updater/WinUpdaterWindow.h"

#include "core/files/ScrambleFileData.h"
#include "support/TempFolder.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace WinUpdaterWindowTestLocal {

using namespace Ro3;

namespace {

// Changes state of the whole process, namely the current folder, the log file and SDL_VIDEODRIVER,
// so tests built on it cannot run side by side in one process.
class WinUpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());
        SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str());
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        mOldDriver = driver != nullptr ? driver : "";
        // SDL reads the variable when its video part starts, so it must be set before Init. A test
        // that wants another driver overrides it in its own body.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    void TearDown() override
    {
        // Must happen while mFolder still exists; the member, and with it the folder, goes away
        // after TearDown.
        std::filesystem::current_path(mOldFolder);
        SetUpdaterLogFile("updater.log");
        // An empty text stands for "was not set", so a variable that was set but empty comes back
        // as unset.
        if (mOldDriver.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", mOldDriver.c_str(), 1);
    }
    static bool Open(WinUpdaterWindow& window)
    {
        return window.Init(1, "", nullptr, "en", "", nullptr, true, true);
    }
    static SDL_Color Pixel(SDL_Surface* surface, int x, int y)
    {
        Uint32 value = 0;
        // Rows are found by the pitch, which is in bytes and may include padding. Copying just the
        // bytes of one pixel handles 24-bit formats as well. The coordinates are not checked, so
        // callers must stay inside the surface.
        SDL_memcpy(&value,
                   static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                   surface->format->BytesPerPixel);
        SDL_Color colour{};
        SDL_GetRGB(value, surface->format, &colour.r, &colour.g, &colour.b);
        return colour;
    }
    // A 384 x 60 picture of one colour, stored scrambled as an installed file.
    void WritePicture(const char* name, bool scrambled)
    {
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 384, 60, 24, SDL_PIXELFORMAT_RGB24);
        SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 200, 20, 30));
        ASSERT_EQ(SDL_SaveBMP(picture, "plain.bmp"), 0);
        SDL_FreeSurface(picture);
        std::vector<uint8_t> bytes = mFolder.Read("plain.bmp");
        if (scrambled)
            ScrambleFileData(name, bytes.data(), static_cast<int64_t>(bytes.size()));
        mFolder.Write(name, bytes);
    }

    TempFolder mFolder;
    std::filesystem::path mOldFolder;
    std::string mOldDriver;
};

} // namespace

TEST_F(WinUpdaterWindowTest, OpensAtItsSizeOnItsOwnThread)
{
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    ASSERT_TRUE(window.HasWindow());
    EXPECT_TRUE(window.IsThreaded());
    EXPECT_FALSE(window.HasPicture());
    int32_t width = 0;
    int32_t height = 0;
    window.GetClientSize(width, height);
    EXPECT_EQ(width, 384);
    EXPECT_EQ(height, 170);
    EXPECT_TRUE(window.Update());
    window.Close();
    EXPECT_FALSE(window.HasWindow());
}

TEST_F(WinUpdaterWindowTest, ScrambledPictureAddsItsStripAbove)
{
    WritePicture("updater.bmp", true);
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    ASSERT_TRUE(window.HasPicture());
    int32_t width = 0;
    int32_t height = 0;
    window.GetClientSize(width, height);
    EXPECT_EQ(width, 384);
    // The picture's 60 rows are added to the 170 of the window without one.
    EXPECT_EQ(height, 230);
    // The window leaves its unscrambled copy in tmp.bmp, and it must equal the original byte for
    // byte.
    EXPECT_EQ(mFolder.Read("tmp.bmp"), mFolder.Read("plain.bmp"));
    SDL_Surface* drawn = window.CopyDrawing();
    ASSERT_NE(drawn, nullptr);
    // Row 30 is halfway down the 60-row strip, clear of its edges.
    const SDL_Color strip = Pixel(drawn, 100, 30);
    EXPECT_EQ(strip.r, 200);
    EXPECT_EQ(strip.g, 20);
    EXPECT_EQ(strip.b, 30);
    SDL_FreeSurface(drawn);
}

TEST_F(WinUpdaterWindowTest, BarIsFilledToTheProgress)
{
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    const SDL_Rect inside = window.GetBarInside();
    const int middle = inside.y + inside.h / 2;
    struct Case {
        float progress;
        int edge;
    };
    const Case cases[] = {{0.5f, inside.x + inside.w / 2}, {0.25f, inside.x + inside.w / 4}, {0.0f, inside.x}};
    for (const Case& c : cases) {
        window.SetProgress(c.progress);
        SDL_Surface* drawn = window.CopyDrawing();
        ASSERT_NE(drawn, nullptr);
        // At progress 0 the edge is the left end of the bar, so there is no filled pixel before it
        // to look at.
        if (c.edge > inside.x) {
            EXPECT_EQ(Pixel(drawn, c.edge - 1, middle).r, 109) << c.progress;
        }
        // A red value of 109 marks the filled part and 240 the empty one. Looking one pixel to
        // each side leaves the edge pixel itself open to rounding.
        EXPECT_EQ(Pixel(drawn, c.edge + 1, middle).r, 240) << c.progress;
        SDL_FreeSurface(drawn);
    }
    // Full progress is checked apart from the table because there is no empty pixel beyond the
    // edge; the last one inside must be filled.
    window.SetProgress(1.0f);
    SDL_Surface* drawn = window.CopyDrawing();
    EXPECT_EQ(Pixel(drawn, inside.x + inside.w - 1, middle).r, 109);
    SDL_FreeSurface(drawn);
}

TEST_F(WinUpdaterWindowTest, StatusTextIsDrawnInItsPlace)
{
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    window.SetStatusText(L"Checking Version");
    SDL_Surface* drawn = window.CopyDrawing();
    ASSERT_NE(drawn, nullptr);
    int ink = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 10; x < 374; ++x)
            ink += Pixel(drawn, x, y).r < 100;
    // Counts dark pixels in the status area instead of comparing shapes, so the check does not
    // depend on exactly how the letters are drawn.
    EXPECT_GT(ink, 40);
    SDL_FreeSurface(drawn);
}

TEST_F(WinUpdaterWindowTest, ClosedWindowIsNotCreatedAgain)
{
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    window.Close();
    // A second Init after Close reports success but brings no window back, so its result alone
    // does not tell whether there is one; HasWindow does.
    EXPECT_TRUE(Open(window));
    EXPECT_FALSE(window.HasWindow());
    EXPECT_FALSE(window.Update());
}

TEST_F(WinUpdaterWindowTest, WithoutADisplayItIsTheConsoleWindow)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    EXPECT_FALSE(window.HasWindow());
    // Without a window, Update still returns true until Close, so a loop that runs on Update works
    // the same in both modes.
    EXPECT_TRUE(window.Update());
    window.Close();
    EXPECT_FALSE(window.Update());
}

TEST_F(WinUpdaterWindowTest, DriversThatShowNothingAreTakenOnlyWhenAskedFor)
{
    // With no display named, SDL would fall back to a driver that shows nothing.
    unsetenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied before the variables are removed, since text returned by getenv may not outlive a
    // change to the environment. Afterwards the pointers serve only to tell "not set" from
    // "empty".
    const std::string oldDisplay = display != nullptr ? display : "";
    const std::string oldWayland = wayland != nullptr ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    WinUpdaterWindow window(nullptr, nullptr);
    ASSERT_TRUE(Open(window));
    EXPECT_FALSE(window.HasWindow());
    window.Close();
    if (display != nullptr)
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    if (wayland != nullptr)
        setenv("WAYLAND_DISPLAY", oldWayland.c_str(), 1);
}

TEST_F(WinUpdaterWindowTest, PrintIsCutAt1023Characters)
{
    // Print is used here without Init: it returns the number of characters kept and writes them to
    // the log.
    WinUpdaterWindow window(nullptr, nullptr);
    const std::wstring text(2000, L'x');
    EXPECT_EQ(window.Print(L"%ls", text.c_str()), 1023);
    EXPECT_EQ(window.Print(L"%ls", L""), 0);
    EXPECT_EQ(window.Print(L"v %d", 42), 4);
    const std::vector<uint8_t> bytes = mFolder.Read("updater.log");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("|" + std::string(1023, 'x') + "\r\n"), std::string::npos);
    // No run of 1024 means the log got the cut text too, not the full 2000 characters.
    EXPECT_EQ(log.find(std::string(1024, 'x')), std::string::npos);
    EXPECT_NE(log.find("|v 42\r\n"), std::string::npos);
}

TEST(WinUpdaterWindow, CentresInTheWorkAreaCountingTwoScreensAsOne)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t x;
        int32_t y;
    };
    // The window is 384 x 170, so 1920 x 1080 gives (1920 - 384) / 2 = 768 and (1080 - 170) / 2 =
    // 455. A width of 3840 is halved first and gives the same, while 2160, exactly twice the
    // height, is not halved: (2160 - 384) / 2 = 888.
    const Case cases[] = {
        {3840, 1080, 768, 455}, {1920, 1080, 768, 455}, {1280, 1024, 448, 427}, {2160, 1080, 888, 455}};
    for (const Case& c : cases) {
        int32_t x = 0;
        int32_t y = 0;
        WinUpdaterWindow::ComputePosition(c.width, c.height, x, y);
        EXPECT_EQ(x, c.x) << c.width;
        EXPECT_EQ(y, c.y) << c.width;
    }
}

TEST(WinUpdaterWindow, LanguageCodesGiveTheirIdentifiers)
{
    struct Case {
        const char* code;
        uint16_t id;
        const char* after;
    };
    // The code is passed by reference because an empty one is replaced by "de"; others keep their
    // spelling, as "EN" does although it is matched without regard to case. Slovenian and Romanian
    // give 0.
    const Case cases[] = {{"de", 0x07, "de"}, {"EN", 0x09, "EN"}, {"fr", 0x0C, "fr"}, {"es", 0x0A, "es"},
                          {"it", 0x10, "it"}, {"no", 0x14, "no"}, {"rm", 0x200, "rm"}, {"sl", 0, "sl"},
                          {"ro", 0, "ro"},    {"", 0x07, "de"}};
    for (const Case& c : cases) {
        String language = c.code;
        EXPECT_EQ(WinUpdaterWindow::LanguageId(language), c.id) << c.code;
        EXPECT_EQ(language, String(c.after));
    }
}

} // namespace WinUpdaterWindowTestLocal
