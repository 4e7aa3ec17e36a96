/*
 * Drives a real control surface on SDL's offscreen video driver and checks what it reports and
 * what it paints. Input is built as SDL events and either handed straight to HandleEvent or queued
 * for MessageLoop; the effects come back through the recording Events handler, the surface's
 * getters, or pixels read from the window surface. Painting is checked after an explicit Draw. The
 * fixture opens a new 544 x 380 window for each test, and handlers keep a reference to that
 * surface, so command 100 or a close request can end a running loop from inside a callback.
 */
#include "platform/launcher/SdlControlSurface.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using Ro3::LauncherEvents;
using Ro3::SdlControlSurface;

namespace SdlControlSurfaceTestLocal {
// Records callbacks in the order they arrive. It holds a reference to the surface, which must
// therefore outlive it.
struct Events : LauncherEvents {
    explicit Events(SdlControlSurface& surface) : surface(surface) {}
    bool OnCommand(int32_t id) override
    {
        commands.push_back(id);
        // Closing the window here is what lets MessageLoop return in the tests that press Exit;
        // other ids are just recorded.
        if (id == 100)
            surface.CloseWindow();
        return true;
    }
    void OnTimer(int32_t timerId) override
    {
        timers.push_back(timerId);
        // Stopping the timer from its own callback keeps it from repeating while the loop runs.
        surface.StopTimer(timerId);
    }
    void OnClose() override
    {
        ++closes;
        // The close request does not shut the window by itself in these tests; the handler does,
        // and the loop then ends.
        surface.CloseWindow();
    }
    SdlControlSurface& surface;
    std::vector<int32_t> commands;
    std::vector<int32_t> timers;
    int closes = 0;
};

// Fields not set here stay zero through the initialiser. The position is relative to the window,
// like the control coordinates.
SDL_Event Click(int x, int y, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// Returns the raw pixel value in the surface's own format, so results compare only within surfaces
// of one format. The coordinates are not checked and must lie inside the surface.
uint32_t PixelAt(SDL_Surface* surface, int x, int y)
{
    uint32_t pixel = 0;
    SDL_LockSurface(surface);
    // Rows are stepped by the pitch, in bytes, because a row may be padded beyond width times
    // pixel size.
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    return pixel;
}

class SdlControlSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver has to be chosen before OpenWindow brings up SDL video. The last argument
        // overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!surface.OpenWindow(544, 380, L"Launcher"))
            GTEST_SKIP() << "no SDL video";
    }
    SdlControlSurface surface;
};

// Decodes through the pixel format, so the comparison with 236, 233, 216 holds whatever the
// channel order of the window surface.
bool IsWindowColour(SDL_Surface* pixels, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(PixelAt(pixels, x, y), pixels->format, &r, &g, &b);
    return r == 236 && g == 233 && b == 216;
}

// The bounds of the pixels inside the box that are not the window colour.
struct Ink {
    // The start values are inverted so that the first pixel found replaces all four. If none is
    // found, right stays -1, which the tests use as the sign of an empty box, and Width() is
    // negative.
    int left = 100000, right = -1, top = 100000, bottom = -1;
    int Width() const { return right - left + 1; }
};
// Scans the box with its right and bottom edges excluded, while the bounds returned are inclusive.
// The box must lie inside the surface, as PixelAt does not clip.
Ink InkIn(SDL_Surface* pixels, const SDL_Rect& box)
{
    Ink ink;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            if (!IsWindowColour(pixels, x, y)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Fills the picture with three bytes per pixel and no row padding; 300 x 200 gives 180000 bytes.
std::shared_ptr<Ro3::LauncherPicture> SolidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    auto picture = std::make_shared<Ro3::LauncherPicture>();
    picture->width = width;
    picture->height = height;
    for (int i = 0; i < width * height; ++i)
        picture->rgb.insert(picture->rgb.end(), {r, g, b});
    return picture;
}

SDL_Event Key(SDL_Keycode key, bool shift = false)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
    return event;
}

std::array<uint8_t, 3> RgbAt(SDL_Surface* pixels, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(PixelAt(pixels, x, y), pixels->format, &r, &g, &b);
    return {r, g, b};
}

// Positive notches turn the wheel up, towards the first entry; negative ones turn it down, towards
// the last.
SDL_Event Wheel(int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return event;
}

// A list of `count` entries "entry 0", "entry 1" ... with the first selected.
Ro3::LauncherControl AddNumberedList(SdlControlSurface& surface, int32_t x, int32_t y, int32_t h, int count)
{
    const Ro3::LauncherControl list = surface.AddComboBox(x, y, 140, h);
    for (int i = 0; i < count; ++i)
        surface.AddComboItem(list, L"entry " + std::to_wstring(i));
    surface.SetComboSelection(list, 0);
    return list;
}

// Sends the press and the release as a pair, since buttons fire on the release while lists and
// scroll bars already react to the press.
void LeftClick(SdlControlSurface& surface, LauncherEvents& events, int x, int y)
{
    surface.HandleEvent(Click(x, y, true), &events);
    surface.HandleEvent(Click(x, y, false), &events);
}
} // namespace SdlControlSurfaceTestLocal

using namespace SdlControlSurfaceTestLocal;

TEST_F(SdlControlSurfaceTest, MouseDrivesButtonsListsCheckBoxesAndTheSlider)
{
    Events events(surface);
    auto list = surface.AddComboBox(10, 10, 150, 200);
    surface.AddComboItem(list, L"800 x 600");
    surface.AddComboItem(list, L"1024 x 768");
    surface.SetComboSelection(list, 0);
    auto box = surface.AddCheckBox(200, 10, 5, false);
    auto slider = surface.AddSlider(290, 166, 200, 25, 111, 0, 2, 1);
    surface.AddButton(290, 300, 200, 38, L"Exit", 100, true);

    surface.HandleEvent(Click(20, 15, true), &events); // opens the list
    surface.Draw();
    // The closed box takes 22 pixels and a row 20, so 25 pixels below the box falls in the second
    // row.
    surface.HandleEvent(Click(20, 10 + 22 + 25, true), &events); // second entry
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    surface.HandleEvent(Click(205, 15, true), &events);
    EXPECT_TRUE(surface.IsChecked(box));
    // The slider starts at position 1, so reading 0 after a press near its left end shows that the
    // press itself moved it.
    surface.HandleEvent(Click(290 + 10, 170, true), &events);
    EXPECT_EQ(surface.GetSliderPosition(slider), 0);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // The motion's y stays 0, far above the slider at 166, so the drag must follow x alone once
    // the press has taken hold.
    motion.motion.x = 290 + 150;
    surface.HandleEvent(motion, &events);
    EXPECT_EQ(surface.GetSliderPosition(slider), 2);
    // The release happens away from the slider and must still end the drag.
    surface.HandleEvent(Click(0, 0, false), &events);
    motion.motion.x = 290 + 80;
    surface.HandleEvent(motion, &events); // released: no longer follows
    EXPECT_EQ(surface.GetSliderPosition(slider), 2);

    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    // Enter reaches the default button although the last click was on the slider. Its id is 100,
    // so the handler also closes the window.
    surface.HandleEvent(enter, &events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({100}));
}

TEST_F(SdlControlSurfaceTest, DrawsControlsOverTheWindowColour)
{
    surface.AddButton(100, 100, 100, 30, L"Play", 102, true);
    surface.Draw();
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    ASSERT_NE(pixels, nullptr);
    EXPECT_NE(PixelAt(pixels, 100, 100), PixelAt(pixels, 5, 5)); // the default button's dark frame
    // The label's text leaves pixels other than the button's fill inside it.
    const uint32_t fill = PixelAt(pixels, 102, 102);
    int textPixels = 0;
    // The loops stay two pixels inside the 100 x 30 button on each side, so its frame is not
    // counted as text.
    for (int y = 102; y < 128; ++y)
        for (int x = 102; x < 198; ++x)
            textPixels += PixelAt(pixels, x, y) != fill;
    EXPECT_GT(textPixels, 20);
}

TEST_F(SdlControlSurfaceTest, LoopRunsTimersAndEndsOnAButtonOrTheCloseBox)
{
    Events events(surface);
    surface.AddButton(290, 300, 200, 38, L"Exit", 100, false);
    surface.StartTimer(1);
    // Both events are queued before the loop starts. The loop takes them in order, the release
    // fires command 100, and the handler closes the window, which makes MessageLoop return.
    SDL_Event down = Click(300, 310, true);
    SDL_PushEvent(&down);
    SDL_Event up = Click(300, 310, false);
    SDL_PushEvent(&up);
    surface.MessageLoop(&events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({100}));
    EXPECT_EQ(surface.GetWindow(), nullptr);

    // The same surface object must be usable again after its window was closed.
    ASSERT_TRUE(surface.OpenWindow(544, 380, L"Launcher"));
    surface.StartTimer(1);
    SDL_Delay(5);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Events second(surface);
    surface.MessageLoop(&second);
    EXPECT_EQ(second.closes, 1);
}

// Ids 10, 0, 3 and 1 give centred bold, left, right and left text. The same word is drawn with ids
// 10 and 0 so that the bold one can be compared by width.
TEST_F(SdlControlSurfaceTest, LabelIdsSetTheTextLeftRightOrCentredInBold)
{
    surface.AddLabel(0, 20, 544, 30, L"Configuration", 10);
    surface.AddLabel(0, 60, 544, 30, L"Configuration", 0);
    surface.AddLabel(300, 120, 200, 30, L"Quality", 3);
    surface.AddLabel(50, 160, 200, 30, L"Performance", 1);
    surface.Draw();
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    ASSERT_NE(pixels, nullptr);
    const Ink bold = InkIn(pixels, SDL_Rect{0, 20, 544, 30});
    const Ink normal = InkIn(pixels, SDL_Rect{0, 60, 544, 30});
    // Stops the test if little or no text was drawn, as the comparisons below would then mean
    // nothing.
    ASSERT_GT(normal.Width(), 40);
    EXPECT_GT(bold.Width(), normal.Width());
    // The label spans the 544-pixel window, whose middle is 272; the tolerance of 3 allows for the
    // side bearings of the glyphs.
    EXPECT_NEAR((bold.left + bold.right) / 2, 272, 3);
    EXPECT_LE(normal.left, 2);
    const Ink right = InkIn(pixels, SDL_Rect{300, 120, 200, 30});
    EXPECT_GE(right.right, 496);
    EXPECT_GT(right.left, 400);
    const Ink left = InkIn(pixels, SDL_Rect{50, 160, 200, 30});
    EXPECT_LE(left.left, 52);
    EXPECT_LT(left.right, 200);
    // Word-broken text starts at the top of the label.
    EXPECT_LT(left.top, 160 + surface.GetFont(false).GetLineHeight());
}

TEST_F(SdlControlSurfaceTest, LabelsWrapToTheirWidthAndStayInsideTheirBox)
{
    surface.AddLabel(20, 200, 120, 40, L"one two three four five six seven eight nine ten eleven twelve", 0);
    surface.Draw();
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    const Ink inside = InkIn(pixels, SDL_Rect{20, 200, 120, 40});
    EXPECT_GT(inside.bottom, 200 + surface.GetFont(false).GetLineHeight()); // a second line
    // A right bound of -1 means no ink: the words that do not fit in 40 pixels of height must be
    // cut off rather than spill below. The next box checks the same from x = 140, where the label
    // ends.
    const Ink below = InkIn(pixels, SDL_Rect{0, 240, 544, 60});
    EXPECT_EQ(below.right, -1);
    const Ink beside = InkIn(pixels, SDL_Rect{140, 195, 200, 50});
    EXPECT_EQ(beside.right, -1);
}

TEST_F(SdlControlSurfaceTest, ThePageShowsItsBackgroundOrBackgroundZeroBehindTheControls)
{
    auto first = SolidPicture(300, 200, 200, 20, 20);
    first->rgb[0] = 0, first->rgb[1] = 0, first->rgb[2] = 250; // pixel 0, 0 of row 0
    surface.SetBackgroundPicture(0, first);
    surface.SetBackgroundPicture(2, SolidPicture(544, 380, 20, 200, 20));
    // The label covers 0 to 99 both ways, so the samples at 0, 0 and 10, 10 lie under it and would
    // reveal a fill painted over the picture.
    surface.AddLabel(0, 0, 100, 100, L"", 1);
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    ASSERT_NE(pixels, nullptr);
    struct Case {
        int32_t background;
        int x, y;
        std::array<uint8_t, 3> colour;
    };
    // Picture 0 is 300 x 200 and is neither stretched nor tiled: 299, 199 is its last pixel, while
    // x = 300 and y = 200 already show the window colour. Backgrounds 1 and 7 have no picture of
    // their own and fall back to picture 0.
    const std::vector<Case> cases = {
        {0, 0, 0, {0, 0, 250}},    {0, 10, 10, {200, 20, 20}},   {0, 299, 199, {200, 20, 20}},
        {0, 300, 10, {236, 233, 216}}, {0, 10, 200, {236, 233, 216}}, {1, 10, 10, {200, 20, 20}},
        {2, 10, 10, {20, 200, 20}},  {2, 400, 300, {20, 200, 20}}, {7, 10, 10, {200, 20, 20}},
    };
    for (const Case& c : cases) {
        surface.SetBackground(c.background);
        surface.Draw();
        EXPECT_EQ(RgbAt(pixels, c.x, c.y), c.colour) << "background " << c.background << " at " << c.x << ", " << c.y;
    }
    // Removing picture 0 takes away the fallback as well, so background 1 ends at the plain window
    // colour.
    surface.SetBackgroundPicture(0, nullptr);
    surface.SetBackground(1);
    surface.Draw();
    EXPECT_TRUE(IsWindowColour(pixels, 10, 10));
    // A picture whose bytes do not fill its size is not drawn.
    auto broken = SolidPicture(100, 100, 1, 2, 3);
    broken->rgb.resize(10);
    surface.SetBackgroundPicture(0, broken);
    surface.Draw();
    EXPECT_TRUE(IsWindowColour(pixels, 10, 10));
}

TEST_F(SdlControlSurfaceTest, OpensFixedSizeWhereThePlacementRuleSays)
{
    int width = 0, height = 0;
    SDL_GetWindowSize(surface.GetWindow(), &width, &height);
    EXPECT_EQ(width, 544);
    EXPECT_EQ(height, 380);
    EXPECT_EQ(SDL_GetWindowFlags(surface.GetWindow()) & SDL_WINDOW_RESIZABLE, 0u);
    // The expected place is computed from the display the test runs on, so the test does not
    // depend on a screen size. If the query fails, the rule gets known = false and the rectangle's
    // zeros.
    SDL_Rect work{};
    const bool known = SDL_GetDisplayUsableBounds(0, &work) == 0;
    const Ro3::LauncherWindowPlacement expected = Ro3::PlaceLauncherWindow(known, work.w, work.h, 544, 380);
    EXPECT_EQ(surface.GetPlacement().useDefault, expected.useDefault);
    EXPECT_EQ(surface.GetPlacement().x, expected.x);
    EXPECT_EQ(surface.GetPlacement().y, expected.y);
}

TEST_F(SdlControlSurfaceTest, ClicksPushedFromTheLoopHookReachTheButtonsAfterTheWindowOpened)
{
    Events events(surface);
    surface.AddButton(290, 154, 200, 38, L"Help", 103, false);
    surface.AddButton(290, 300, 200, 38, L"Exit", 100, false);
    // No control has this id, so nothing is pushed and the call reports failure.
    EXPECT_FALSE(surface.PushClick(555));
    int rounds = 0;
    // The hook runs inside the loop and counts its rounds. Past 200 rounds it asks for a close, so
    // a lost click cannot hang the test; that close would then show up in events.closes. The hook
    // captures a local by reference and so must not run after this test's scope ends.
    surface.SetLoopHook([&rounds](SdlControlSurface& window) {
        ++rounds;
        if (rounds == 1)
            EXPECT_TRUE(window.PushClick(103));
        else if (rounds == 3)
            EXPECT_TRUE(window.PushClick(100));
        else if (rounds > 200)
            window.PushClose();
    });
    surface.MessageLoop(&events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({103, 100}));
    EXPECT_EQ(events.closes, 0);
    EXPECT_EQ(surface.GetWindow(), nullptr);
    // Without a window there is nothing to close, and the call says so.
    EXPECT_FALSE(surface.PushClose());

    // The close box pushed the same way ends the loop through OnClose.
    ASSERT_TRUE(surface.OpenWindow(544, 380, L"Launcher"));
    // Replaces the first hook. It pushes a close request whenever it runs, yet OnClose is counted
    // once because the handler closes the window on the first one.
    surface.SetLoopHook([](SdlControlSurface& window) { window.PushClose(); });
    Events second(surface);
    surface.MessageLoop(&second);
    EXPECT_EQ(second.closes, 1);
}

TEST_F(SdlControlSurfaceTest, TheFocusedSliderShowsAFrameInsideItsThumb)
{
    const auto slider = surface.AddSlider(290, 166, 200, 25, 111, 0, 2, 2);
    const auto button = surface.AddButton(290, 300, 200, 38, L"Exit", 100, false);
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    // Position 2 of 0 to 2 puts the 16-pixel thumb at the right end.
    const int thumbLeft = 290 + 200 - 16;
    // Focus is moved to the button first, so the first drawing shows the slider without focus.
    surface.SetFocus(button);
    surface.Draw();
    // The thumb covers x 474 to 489. The probe 3 pixels in hits the focus frame, the one 8 pixels
    // in hits the middle; without focus both show the same fill.
    const auto unfocused = RgbAt(pixels, thumbLeft + 3, 166 + 12);
    const auto thumbFill = RgbAt(pixels, thumbLeft + 8, 166 + 12);
    EXPECT_EQ(unfocused, thumbFill);
    surface.SetFocus(slider);
    surface.Draw();
    EXPECT_EQ(RgbAt(pixels, thumbLeft + 3, 166 + 12), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(RgbAt(pixels, thumbLeft + 8, 166 + 12), thumbFill);
}

TEST_F(SdlControlSurfaceTest, TheKeyboardMovesTheFocusAndPressesTicksAndSteps)
{
    Events events(surface);
    surface.AddLabel(10, 10, 100, 20, L"label", 0);
    const auto play = surface.AddButton(290, 40, 200, 38, L"Play", 102, true);
    const auto box = surface.AddCheckBox(10, 60, 7, false);
    const auto list = surface.AddComboBox(10, 90, 150, 200);
    surface.AddComboItem(list, L"a");
    surface.AddComboItem(list, L"b");
    surface.SetComboSelection(list, 0);
    const auto help = surface.AddButton(290, 154, 200, 38, L"Help", 103, false);
    surface.SetFocus(play);

    struct Step {
        SDL_Keycode key;
        bool shift;
        Ro3::LauncherControl focus;
    };
    // Focus follows the order in which the controls were added, skips the label and wraps from
    // Help to Play. Shift reverses it. The last step leaves the focus on the list, which the arrow
    // keys below depend on.
    const std::vector<Step> tabs = {{SDLK_TAB, false, box},  {SDLK_TAB, false, list}, {SDLK_TAB, false, help},
                                    {SDLK_TAB, false, play}, {SDLK_TAB, true, help},  {SDLK_TAB, true, list}};
    for (size_t i = 0; i < tabs.size(); ++i) {
        surface.HandleEvent(Key(tabs[i].key, tabs[i].shift), &events);
        EXPECT_EQ(surface.GetFocus(), tabs[i].focus) << "step " << i;
    }
    surface.HandleEvent(Key(SDLK_DOWN), &events);
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    // Down on the last entry stays there instead of wrapping to the first.
    surface.HandleEvent(Key(SDLK_DOWN), &events);
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    surface.HandleEvent(Key(SDLK_UP), &events);
    EXPECT_EQ(surface.GetComboSelection(list), 0);
    // Enter on a list presses the default button; on a focused button, that one.
    surface.HandleEvent(Key(SDLK_RETURN), &events);
    surface.SetFocus(box);
    surface.HandleEvent(Key(SDLK_SPACE), &events);
    EXPECT_TRUE(surface.IsChecked(box));
    surface.SetFocus(help);
    surface.HandleEvent(Key(SDLK_RETURN), &events);
    surface.HandleEvent(Key(SDLK_SPACE), &events);
    // 102 comes from Enter on the list, and the two 103s from Enter and Space on Help. Ticking the
    // box sends no command.
    EXPECT_EQ(events.commands, std::vector<int32_t>({102, 103, 103}));
}

TEST_F(SdlControlSurfaceTest, AButtonFiresWhenReleasedOverTheButtonItWentDownOn)
{
    Events events(surface);
    surface.AddButton(290, 40, 200, 38, L"Play", 102, true);
    surface.AddButton(290, 97, 200, 38, L"Configure", 101, false);
    struct Case {
        int downX, downY, upX, upY;
        std::vector<int32_t> commands;
    };
    // Play covers x 290 to 489 and y 40 to 77, Configure y 97 to 134, so 480, 70 is still on Play
    // and 300, 110 is on Configure.
    const std::vector<Case> cases = {
        {300, 50, 300, 50, {102}},  // down and up on it
        {300, 50, 480, 70, {102}},  // up elsewhere on the same button
        {300, 50, 10, 10, {}},      // slid off before the release
        {10, 10, 300, 50, {}},      // went down elsewhere
        {300, 50, 300, 110, {}},    // released over another button
        {300, 110, 300, 110, {101}}, // the other button
    };
    for (const Case& c : cases) {
        events.commands.clear();
        surface.HandleEvent(Click(c.downX, c.downY, true), &events);
        EXPECT_TRUE(events.commands.empty()) << "the press alone fires nothing: " << c.downX << "," << c.downY;
        surface.HandleEvent(Click(c.upX, c.upY, false), &events);
        EXPECT_EQ(events.commands, c.commands) << c.downX << "," << c.downY << " -> " << c.upX << "," << c.upY;
    }
    // A release without a press on a button, also after the page changed under it, fires nothing.
    events.commands.clear();
    surface.HandleEvent(Click(300, 50, true), &events);
    // The new button has the same place and id as the pressed one. The press must be forgotten
    // with the old controls, not carried over to whatever now lies under the pointer.
    surface.ClearControls();
    surface.AddButton(290, 40, 200, 38, L"Play", 102, true);
    surface.HandleEvent(Click(300, 50, false), &events);
    EXPECT_TRUE(events.commands.empty());
}

TEST_F(SdlControlSurfaceTest, AnOpenListStaysInsideTheWindowAndEveryEntryCanBePicked)
{
    Events events(surface);
    struct Case {
        int32_t y, h;
        int count;
        int32_t rows;  // rows shown
        bool upwards;  // opened above the closed box
    };
    // The rows fit the list's height less the 22-pixel closed box: 200 leaves 178, eight rows of
    // 20; 114 leaves 92, four rows. At y = 249 eight rows would end at 249 + 22 + 160 = 431, past
    // the window's 380, so they open above, from 89.
    const std::vector<Case> cases = {
        {12, 200, 20, 8, false},  // room below for the eight rows its height holds
        {249, 200, 20, 8, true},  // the options page's lowest row: no room below
        {103, 114, 20, 4, false}, // the benchmark page's resolution list
        {340, 200, 3, 3, true},   // fewer entries than rows
        {150, 200, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list at " + std::to_string(c.y) + " of height " + std::to_string(c.h));
        surface.ClearControls();
        const Ro3::LauncherControl list = AddNumberedList(surface, 267, c.y, c.h, c.count);
        // The previous pick stays selected, so each opening starts from a different scroll
        // position.
        for (int entry = 0; entry < c.count; ++entry) {
            LeftClick(surface, events, 300, c.y + 5);
            SdlControlSurface::DropDown drop;
            ASSERT_TRUE(surface.GetDropDown(drop)) << entry;
            EXPECT_EQ(drop.list, list);
            EXPECT_EQ(drop.rows, c.rows);
            EXPECT_EQ(drop.entries.h, c.rows * SdlControlSurface::kItemHeight);
            EXPECT_GE(drop.entries.y, 0);
            EXPECT_LE(drop.entries.y + drop.entries.h, 380);
            EXPECT_EQ(drop.entries.y + drop.entries.h <= c.y, c.upwards);
            // A scroll bar of zero width means there is none; it appears when entries outnumber
            // the rows.
            EXPECT_EQ(drop.scrollBar.w > 0, c.count > c.rows);
            surface.Draw();
            // The wheel brings the entry into view; the list stays open.
            for (int turn = 0; turn < c.count && entry >= drop.first + drop.rows; ++turn) {
                // The number of turns is limited by the entry count, so a wheel that fails to
                // scroll ends in the assertions below instead of an endless loop. The drop-down is
                // queried again after each turn because its first entry changes.
                surface.HandleEvent(Wheel(-1), &events);
                ASSERT_TRUE(surface.GetDropDown(drop));
            }
            for (int turn = 0; turn < c.count && entry < drop.first; ++turn) {
                surface.HandleEvent(Wheel(1), &events);
                ASSERT_TRUE(surface.GetDropDown(drop));
            }
            ASSERT_GE(entry, drop.first);
            ASSERT_LT(entry, drop.first + drop.rows);
            // Rows count from the first visible entry: with first = 5, entry 9 is row 4 and the
            // click lands 4 * 20 + 10 = 90 pixels down.
            const int row = entry - drop.first;
            LeftClick(surface, events, drop.entries.x + 10, drop.entries.y + row * SdlControlSurface::kItemHeight + 10);
            EXPECT_EQ(surface.GetComboSelection(list), entry);
            EXPECT_FALSE(surface.GetDropDown(drop)) << "a pick closes the list";
        }
    }
    EXPECT_TRUE(events.commands.empty());
}

TEST_F(SdlControlSurfaceTest, TheScrollBarAndTheArrowKeysScrollAnOpenList)
{
    Events events(surface);
    const Ro3::LauncherControl list = AddNumberedList(surface, 267, 12, 200, 20);
    surface.SetComboSelection(list, 15);
    LeftClick(surface, events, 300, 17);
    SdlControlSurface::DropDown drop;
    ASSERT_TRUE(surface.GetDropDown(drop));
    // Opening scrolls the selected entry into view, as the last row.
    EXPECT_EQ(drop.first, 8);
    ASSERT_EQ(drop.rows, 8);
    const SDL_Rect bar = drop.scrollBar;
    ASSERT_EQ(bar.w, SdlControlSurface::kScrollBarWidth);
    ASSERT_EQ(bar.h, 160);
    EXPECT_EQ(bar.x + bar.w, 267 + 140);
    EXPECT_EQ(drop.entries.w, 140 - bar.w);
    // Arrows of one row at either end; the 120-pixel track between holds a
    // 48-pixel thumb (8 of 20 entries) that moves 6 pixels per entry.
    struct Step {
        int y;         // inside the scroll bar, from its top
        int32_t first; // first entry shown afterwards
    };
    // The steps build on each other. A page is eight entries and the last possible first entry is
    // 20 - 8 = 12, so the second page down goes from 8 to 12, not 16. At first = 8 the thumb
    // starts at 20 + 8 * 6 = 68.
    const std::vector<Step> steps = {
        {5, 7},    // the up arrow: one entry
        {155, 8},  // the down arrow: one entry
        {25, 0},   // the track above the thumb (68 to 116): a page up
        {25, 0},   // now on the thumb (20 to 68): nothing
        {5, 0},    // the up arrow at the start
        {135, 8},  // the track below the thumb: a page down
        {135, 12}, // at most to the end
        {155, 12}, // the down arrow at the end
        {5, 11},
    };
    for (const Step& step : steps) {
        LeftClick(surface, events, bar.x + bar.w / 2, bar.y + step.y);
        ASSERT_TRUE(surface.GetDropDown(drop)) << "the scroll bar keeps the list open, at " << step.y;
        EXPECT_EQ(drop.first, step.first) << "at " << step.y;
    }
    surface.Draw();
    // The arrow keys step the selection and keep it in view; Escape closes.
    surface.SetComboSelection(list, 0);
    surface.HandleEvent(Key(SDLK_UP), &events);
    // Ten notches down reach the end and leave the selected entry 0 out of view; the wheel moves
    // the view, not the selection.
    surface.HandleEvent(Wheel(-10), &events);
    ASSERT_TRUE(surface.GetDropDown(drop));
    EXPECT_EQ(drop.first, 12);
    // Down selects entry 1, which lies above the view, so the list scrolls back just far enough to
    // show it as the top row.
    surface.HandleEvent(Key(SDLK_DOWN), &events);
    ASSERT_TRUE(surface.GetDropDown(drop));
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    EXPECT_EQ(drop.first, 1);
    surface.HandleEvent(Key(SDLK_ESCAPE), &events);
    EXPECT_FALSE(surface.GetDropDown(drop));
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    // A click outside closes the list without picking.
    LeftClick(surface, events, 300, 17);
    // This point is outside both the closed box and its entries.
    LeftClick(surface, events, 10, 370);
    EXPECT_FALSE(surface.GetDropDown(drop));
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    EXPECT_TRUE(events.commands.empty());
}
