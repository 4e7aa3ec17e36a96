/*
 * Tests the small window that stands in for the game while it is minimised. Most tests go through
 * a NullSystem: SetMinimized(true) creates the window, which is then found through the
 * process-wide GetCurrent, and restoring, by the system or by the window's button, removes it
 * again. Because that current window is shared by the whole process, a test has to leave none
 * behind. Layout, texts and picture are checked both through the window's own getters and by
 * reading pixels from its SDL surface. The placement rule is also tested alone, as a calculation
 * on rectangles.
 */
#include "app/system/ContinueGameWindow.h"

#include "app/images/ImageTestFiles.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/NullSystem.h"
#include "app/text/StringTable.h"
#include "platform/window/SdlMessageBox.h"
#include "platform/window/SdlWindow.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ContinueGameWindowTestLocal {

using namespace Ro3;

namespace {
// The window takes its title, its text and its button label from these three ids; the tests
// compare against the same wording.
const char* const kStrings = "<strings><group>"
                             "<s id=\"windowtitle\">Downhill</s>"
                             "<s id=\"continue_game_text\">The race waits for you.</s>"
                             "<s id=\"continue_game_button\">Continue</s>"
                             "</group></strings>";

// A desktop platform system with its game window, under SDL's offscreen driver.
class ContinueGameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads the driver name when its video part starts, so this has to come before the
        // system creates its window.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        document.Parse(kStrings, nullptr, TIXML_ENCODING_UTF8);
        table = new StringTable(document.RootElement());
        table->Build();
        // The table is built before it is handed over, since the window's texts are looked up in
        // it once the game is minimised.
        ASSERT_TRUE(system.Initialize(nullptr, &options, table, nullptr, nullptr, nullptr));
        ASSERT_TRUE(system.CreateWindow());
    }

    void TearDown() override
    {
        // A test that ends while minimised leaves its window as the current one. It is deleted
        // here, while the fixture's system still exists, so that the next test starts without one.
        if (ContinueGameWindow* window = ContinueGameWindow::GetCurrent())
            delete window;
        // SDL's event queue belongs to the process, so events left in it would otherwise reach the
        // next test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // A left-button press and release at the points, as the window system queues them.
    void Click(int32_t downX, int32_t downY, int32_t upX, int32_t upY)
    {
        // The tests look at the result right after this returns and poll nothing in between, so
        // the click has to take effect while the events are being pushed.
        ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
        ASSERT_NE(window, nullptr);
        // The id is read before anything is pushed, because the release may remove the window and
        // leave the pointer dangling.
        const uint32_t windowId = SDL_GetWindowID(window->GetHandle());
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = downX;
        event.button.y = downY;
        SDL_PushEvent(&event);
        // The same event is reused: window id and button carry over from the press, and only type,
        // state and position change.
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        event.button.x = upX;
        event.button.y = upY;
        SDL_PushEvent(&event);
    }

    TiXmlDocument document;
    StringTable* table = nullptr;
    // The game and edition given here become the end of the window's class name. The system is
    // declared after the options it is given, so it is destroyed before them.
    CommandLineOptions options{"game.exe -installation 00112233445566778899aabbccddeeff -game ski -edition gold"};
    NullSystem system;
};

bool SameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Reads one pixel of the window's surface as red, green and blue; without a surface the answer is
// black. Coordinates are not checked, so they must lie inside the window.
SDL_Color PixelAt(SDL_Window* window, int32_t x, int32_t y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_Color colour{0, 0, 0, 0};
    if (surface == nullptr)
        return colour;
    SDL_LockSurface(surface);
    // Rows are found through the pitch, which is in bytes and can be larger than width times pixel
    // size.
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    // Starts at zero because a format with fewer than four bytes per pixel fills only part of it.
    uint32_t pixel = 0;
    memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    SDL_GetRGB(pixel, surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}
} // namespace

TEST_F(ContinueGameWindowTest, MinimisingShowsOneTopMostWindowWithTheTextsAndLayout)
{
    system.SetMinimized(true);
    EXPECT_TRUE(system.IsMinimized());
    ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetHandle(), nullptr);
    // The name is a fixed start followed by the game and the edition from the command line, joined
    // with hyphens.
    EXPECT_EQ(window->GetClassName(), L"MorvelundContinueGame-ski-gold");
    EXPECT_EQ(window->GetTitle(), L"Downhill");
    EXPECT_STREQ(SDL_GetWindowTitle(window->GetHandle()), "Downhill");
    int32_t width = 0;
    int32_t height = 0;
    SDL_GetWindowSize(window->GetHandle(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    const uint32_t flags = SDL_GetWindowFlags(window->GetHandle());
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    EXPECT_EQ(window->GetY(), 0);
    // No picture name was given to the system, so the left half stays empty while the text keeps
    // to the right half, from 320 / 2 = 160.
    EXPECT_FALSE(window->HasPicture());

    const auto& controls = window->GetControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].kind, ContinueGameControl::Text);
    EXPECT_EQ(controls[0].text, L"The race waits for you.");
    EXPECT_TRUE(SameRect(controls[0].rect, SDL_Rect{160, 20, 160, 100}));
    // The button's distance from the bottom is measured to its top edge: 200 - 4 * 10 = 160, so it
    // ends at 190. Across, (320 - 140) / 2 = 90.
    EXPECT_EQ(controls[1].kind, ContinueGameControl::Button);
    EXPECT_EQ(controls[1].text, L"Continue");
    EXPECT_EQ(controls[1].id, ContinueGameWindow::kButtonId);
    // Units of a 320-wide client area are 10 pixels: 14 x 3 units, centred, 4 units from the bottom.
    EXPECT_TRUE(SameRect(controls[1].rect, SDL_Rect{90, 160, 140, 30}));

    // Minimising again keeps the window that is there.
    system.SetMinimized(true);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), window);
}

TEST_F(ContinueGameWindowTest, TheButtonAndTextAreDrawn)
{
    system.SetMinimized(true);
    ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    const SDL_Color background = PixelAt(window->GetHandle(), 5, 5);
    EXPECT_EQ(background.r, 255);
    EXPECT_EQ(background.b, 255);
    // The button's top left corner belongs to its border; two pixels further in, at 92, 162, the
    // face has begun.
    const SDL_Color buttonEdge = PixelAt(window->GetHandle(), 90, 160);
    EXPECT_EQ(buttonEdge.r, 96);
    const SDL_Color buttonFace = PixelAt(window->GetHandle(), 92, 162);
    EXPECT_EQ(buttonFace.r, 225);
    // Some pixel of the text box's first line is darker than the background.
    int32_t darkest = 255;
    // Glyph shapes depend on the font, so the whole strip is searched for one dark pixel instead
    // of testing a fixed place.
    for (int32_t y = 20; y < 40; ++y) {
        for (int32_t x = 160; x < 320; ++x)
            darkest = std::min<int32_t>(darkest, PixelAt(window->GetHandle(), x, y).r);
    }
    EXPECT_LT(darkest, 128);
}

TEST_F(ContinueGameWindowTest, AClickOnTheButtonRestoresTheGameAndRemovesTheWindow)
{
    system.SetMinimized(true);
    // The middle of the button: 90 + 140 / 2 = 160 and 160 + 30 / 2 = 175.
    Click(160, 175, 160, 175);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), nullptr);
    EXPECT_FALSE(system.IsMinimized());
    // Minimising again brings a new one.
    system.SetMinimized(true);
    EXPECT_NE(ContinueGameWindow::GetCurrent(), nullptr);
}

TEST_F(ContinueGameWindowTest, ClicksThatDoNotBothHitTheButtonLeaveTheGameMinimised)
{
    system.SetMinimized(true);
    struct Case {
        int32_t downX, downY, upX, upY;
    } cases[] = {
        {10, 10, 10, 10},     // outside the button
        {160, 175, 10, 10},   // pressed on it, released elsewhere
        {10, 10, 160, 175},   // pressed elsewhere, released on it
        {89, 175, 89, 175},   // one pixel left of it
        {160, 190, 160, 190}, // just below it
    };
    // All cases use the same window, so a press remembered from the second case would wrongly
    // complete the click in the third. The last case shows that the bottom edge is exclusive: 160
    // + 30 = 190 is already outside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downX * 1000 + c.downY);
        Click(c.downX, c.downY, c.upX, c.upY);
        EXPECT_NE(ContinueGameWindow::GetCurrent(), nullptr);
        EXPECT_TRUE(system.IsMinimized());
    }
}

TEST_F(ContinueGameWindowTest, RestoringClosesTheWindow)
{
    system.SetMinimized(true);
    ASSERT_NE(ContinueGameWindow::GetCurrent(), nullptr);
    // Here the system restores without any click, and the window has to go all the same.
    system.SetMinimized(false);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), nullptr);
    EXPECT_FALSE(system.IsMinimized());
}

TEST_F(ContinueGameWindowTest, OnlyTheButtonsCommandRestores)
{
    system.SetMinimized(true);
    ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    // Neither another id nor the button's id with a second argument of 1 may restore. Both come
    // before the accepted command, which removes the window and makes the pointer unusable.
    window->Command(101, 0);
    window->Command(ContinueGameWindow::kButtonId, 1);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), window);
    window->Command(ContinueGameWindow::kButtonId, 0);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), nullptr);
    EXPECT_FALSE(system.IsMinimized());
}

TEST(ContinueGameWindow, GoesToTheTopRightOfTheWorkAreaOrOfItsLeftHalfOnAVeryWideOne)
{
    struct Case {
        SDL_Rect workArea;
        int32_t x;
    };
    // The expected x is the width, halved when it is more than twice the height, minus the
    // window's 320: 3840 / 2 - 320 = 1600, but 2048 - 320 = 1728. The area's own origin is not
    // added: starting at 200 still gives 1600, and tops of 30 and 40 still give 0.
    const Case cases[] = {
        {{0, 0, 3840, 1024}, 1600},   // two screens side by side: the left one's right edge
        {{0, 0, 1920, 1080}, 1600},   // one screen
        {{0, 0, 2048, 1024}, 1728},   // exactly twice as wide as high: still one screen
        {{0, 0, 2049, 1024}, 704},    // more than twice: half of 2049 is 1024
        {{200, 30, 3840, 1024}, 1600}, // counted from the work area's own left edge
        {{0, 40, 1280, 984}, 960},
    };
    for (const Case& c : cases) {
        const SDL_Point place = ContinueGameWindow::PlaceOnWorkArea(c.workArea);
        EXPECT_EQ(place.x, c.x) << c.workArea.w << " x " << c.workArea.h << " at " << c.workArea.x;
        EXPECT_EQ(place.y, 0) << c.workArea.w << " x " << c.workArea.h;
    }
}

TEST_F(ContinueGameWindowTest, TheWindowStandsWhereTheRuleSaysForThisDesktop)
{
    system.SetMinimized(true);
    ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetHandle(), nullptr);
    SDL_Rect area{0, 0, 0, 0};
    // When no usable bounds can be had, the expected place comes from a 640 x 480 area, which
    // gives x = 640 - 320 = 320.
    if (!SdlMessageBox::GetUsableDisplayBounds(area))
        area = SDL_Rect{0, 0, 640, 480};
    const SDL_Point place = ContinueGameWindow::PlaceOnWorkArea(area);
    EXPECT_EQ(window->GetX(), place.x);
    EXPECT_EQ(window->GetY(), 0);
    // Starting at -1 makes the checks fail if SDL does not fill the values in, as 0 is a valid
    // position.
    int32_t x = -1;
    int32_t y = -1;
    SDL_GetWindowPosition(window->GetHandle(), &x, &y);
    EXPECT_EQ(x, place.x);
    EXPECT_EQ(y, 0);
}

TEST(ContinueGameWindow, ClassNameWithoutOptionsAndAPictureThatCannotLoad)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ContinueGameWindow window("continue.png", nullptr);
    EXPECT_EQ(window.GetClassName(), L"MorvelundContinueGame");
    // Before Show this only reflects that a picture name was given; Show tries to load it and
    // drops it on failure, yet still succeeds.
    EXPECT_TRUE(window.HasPicture());
    EXPECT_TRUE(window.Show(nullptr));
    // No system file access to read it from: the window stands without a picture.
    EXPECT_FALSE(window.HasPicture());
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), &window);
    // Close gives up the SDL window and the controls but not the object, which lives on the stack
    // here and is still read afterwards.
    window.Close();
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_TRUE(window.GetControls().empty());
}

TEST(ContinueGameWindow, ThePictureIsDrawnInTheMiddleOfTheLeftHalf)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    TempFolder folder;
    // Red channel first: a swapped order would show as blue.
    ASSERT_TRUE(Ro3Test::WritePicture(folder.Path() + "continue.png", 40, 20, 3,
                                      Ro3Test::SolidPixels(40, 20, {200, 10, 30})));
    Ptr<FileIO> fileAccess = Ro3Test::FolderAccess(folder.Path());
    CommandLineOptions options("game.exe -installation 00112233445566778899aabbccddeeff");
    NullSystem system;
    ASSERT_TRUE(system.Initialize(fileAccess.Get(), &options, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(system.CreateWindow());
    // The name has to be set before minimising, because that is when the window is created and the
    // picture loaded.
    system.SetContinuePicture("continue.png");
    system.SetMinimized(true);
    ContinueGameWindow* window = ContinueGameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasPicture());
    EXPECT_EQ(window->GetPictureWidth(), 40);
    EXPECT_EQ(window->GetPictureHeight(), 20);
    // 320 / 4 - 40 / 2 = 60 and 200 / 2 - 20 / 2 = 90.
    struct Case {
        int32_t x, y;
        // The picture covers x from 60 to 99 and y from 90 to 109, so 59, 100 and 110 are the
        // first pixels outside it.
        bool inside;
    } cases[] = {{60, 90, true}, {99, 109, true}, {80, 100, true}, {59, 95, false}, {100, 95, false}, {80, 110, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        const SDL_Color colour = PixelAt(window->GetHandle(), c.x, c.y);
        if (c.inside) {
            EXPECT_NEAR(colour.r, 200, 1);
            EXPECT_NEAR(colour.g, 10, 1);
            EXPECT_NEAR(colour.b, 30, 1);
        } else {
            EXPECT_EQ(colour.r, 255);
            EXPECT_EQ(colour.g, 255);
        }
    }
    system.SetMinimized(false);
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), nullptr);
}

TEST(ContinueGameWindow, ASystemEndedWhileMinimisedTakesTheWindowWithIt)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    TiXmlDocument document;
    document.Parse(kStrings, nullptr, TIXML_ENCODING_UTF8);
    StringTable* table = new StringTable(document.RootElement());
    table->Build();
    CommandLineOptions options{"game.exe -installation 00112233445566778899aabbccddeeff -game ski -edition gold"};
    {
        // The inner scope ends the system while the game is still minimised. The options and the
        // document are declared outside it and outlive the system.
        NullSystem system;
        ASSERT_TRUE(system.Initialize(nullptr, &options, table, nullptr, nullptr, nullptr));
        ASSERT_TRUE(system.CreateWindow());
        system.SetMinimized(true);
        ASSERT_NE(ContinueGameWindow::GetCurrent(), nullptr);
    }
    EXPECT_EQ(ContinueGameWindow::GetCurrent(), nullptr);
    // This test does not use the fixture, so it has to empty the shared event queue itself.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace ContinueGameWindowTestLocal
