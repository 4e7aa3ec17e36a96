/*
 * Shows a launcher page in an SDL2 window and turns mouse, wheel, key and timer input into edits
 * of the control records or calls on LauncherEvents. Event handling changes the records in place
 * and drawing only reads them, so a change shows at the next draw. The open list, the pressed
 * button and the dragged slider are kept as handles, 0 meaning none, and are looked up again when
 * needed. MessageLoop needs a successful OpenWindow before it, and destroys the window when it
 * ends. Clicks, scrolling and drawing take an open list's geometry from the same layout function.
 */
#include "platform/launcher/SdlControlSurface.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/window/SdlMessageBox.h"
#include "platform/window/SdlVideo.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Ro3 {

namespace {
constexpr int32_t kItemHeight = SdlControlSurface::kItemHeight;
// A COMBOBOX record's own height covers the opened list, so hit tests, pushed clicks and drawing
// of the closed box use this height instead.
constexpr int32_t kClosedHeight = kItemHeight + 2;

void Fill(SDL_Surface* surface, const SDL_Rect& box, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, r, g, b));
}

// The four edges lie inside the box: with y 5 and height 10 the bottom edge is row 14, so a frame
// never spills over a neighbouring control.
void Frame(SDL_Surface* surface, const SDL_Rect& box, uint8_t shade)
{
    const uint32_t colour = SDL_MapRGB(surface->format, shade, shade, shade);
    SDL_Rect edges[4] = {{box.x, box.y, box.w, 1},
                         {box.x, box.y + box.h - 1, box.w, 1},
                         {box.x, box.y, 1, box.h},
                         {box.x + box.w - 1, box.y, 1, box.h}};
    SDL_FillRects(surface, edges, 4, colour);
}

// The right and bottom edges are excluded: x 10 with width 5 takes 10 to 14. Boxes that touch
// never both match, and a box of zero width matches nothing.
bool Inside(int32_t x, int32_t y, const SDL_Rect& box)
{
    return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}
} // namespace

const char* const SdlControlSurface::kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

SdlControlSurface::SdlControlSurface()
    : mWindow(nullptr)
    , mOpenList(0)
    , mListFirst(0)
    , mPressedButton(0)
    , mDraggedSlider(0)
    , mNextTick(0)
    , mClosing(false)
    , mVideoStarted(false)
{
}

SdlControlSurface::~SdlControlSurface()
{
    // The window and the fonts go before SDL's subsystems are given up, because a window cannot
    // outlive the video system that made it.
    DestroyWindow();
    mText.Close();
    mBoldText.Close();
    if (mVideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_TIMER);
        SdlVideo::Stop();
    }
}

// The flag is set only once both video and timer have started, so after a failure the next call
// tries again from the beginning, while after a success it returns at once.
bool SdlControlSurface::Prepare()
{
    if (mVideoStarted)
        return true;
    if (!SdlVideo::Start()) {
        LogWarning("SdlControlSurface::Prepare: %s", SDL_GetError());
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) {
        LogWarning("SdlControlSurface::Prepare: %s", SDL_GetError());
        // Gives back the hold on video taken above. The destructor releases it only when
        // mVideoStarted is set, which it is not on this path.
        SdlVideo::Stop();
        return false;
    }
    mVideoStarted = true;
    std::string error;
    if (!mText.IsOpen() && !mText.Open(SdlTextRenderer::kDefaultFontPath, kFontPixelSize, error))
        LogWarning("SdlControlSurface::Prepare: %s", error.c_str());
    if (!mBoldText.IsOpen() && !mBoldText.Open(kBoldFontPath, kFontPixelSize, error))
        LogWarning("SdlControlSurface::Prepare: %s", error.c_str());
    return true;
}

bool SdlControlSurface::OpenWindow(int32_t width, int32_t height, const std::wstring& title)
{
    if (!Prepare())
        return false;
    // An earlier window goes first, together with its queued events, so that none of them reaches
    // the page about to open.
    DestroyWindow();
    SDL_Rect workArea{};
    const bool known = SdlMessageBox::GetUsableDisplayBounds(workArea);
    mPlacement = PlaceLauncherWindow(known, workArea.w, workArea.h, width, height);
    std::string utf8Title;
    WideToUtf8(utf8Title, title);
    const int x = mPlacement.useDefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : mPlacement.x;
    const int y = mPlacement.useDefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : mPlacement.y;
    // No resizing and no maximising: the pages are laid out for this client size.
    mWindow = SDL_CreateWindow(utf8Title.c_str(), x, y, width, height, 0);
    if (mWindow == nullptr) {
        LogWarning("SdlControlSurface::OpenWindow: %s", SDL_GetError());
        return false;
    }
    // Without this reset, a surface that was closed once would leave MessageLoop before its first
    // round.
    mClosing = false;
    mOpenList = 0;
    mPressedButton = 0;
    mDraggedSlider = 0;
    // The base class hears of the window only when a real one exists; each failure above returns
    // before this call.
    return RecordingControlSurface::OpenWindow(width, height, title);
}

// Without a window this returns before touching the event queue, so the second call, from the
// destructor after the loop has ended, does nothing.
void SdlControlSurface::DestroyWindow()
{
    if (mWindow == nullptr)
        return;
    SDL_DestroyWindow(mWindow);
    mWindow = nullptr;
    // What is left in the queue belongs to the window just gone; a close box's
    // quit message left behind would end the game's window at once.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The handles are dropped along with the records they name. A button held down while the page
// changes therefore fires nothing on release, and a drag in progress ends.
void SdlControlSurface::ClearControls()
{
    mOpenList = 0;
    mPressedButton = 0;
    mDraggedSlider = 0;
    RecordingControlSurface::ClearControls();
}

// Only raises a flag, so a handler may call it from inside HandleEvent while the loop still uses
// the window. The rest of the current round runs before the loop sees the flag and destroys the
// window.
void SdlControlSurface::CloseWindow()
{
    mClosing = true;
    RecordingControlSurface::CloseWindow();
}

void SdlControlSurface::ShowMessageBox(const std::wstring& title, const std::wstring& text)
{
    RecordingControlSurface::ShowMessageBox(title, text);
    std::string utf8Title, utf8Text;
    WideToUtf8(utf8Title, title);
    WideToUtf8(utf8Text, text);
    SdlMessageBox::Show(mWindow, utf8Title, utf8Text, SdlMessageBox::Warning, {"OK"}, 0, 0);
}

// Each round draws if needed, runs the hook, takes at most one event and then checks the timer. It
// ends through CloseWindow; the close box alone only calls OnClose.
void SdlControlSurface::MessageLoop(LauncherEvents* events)
{
    while (mWindow != nullptr && !mClosing) {
        // The page is drawn again only after something may have changed it:
        // an event (exposure included), a timer tick or a control operation.
        if (mPageChanged)
            Draw();
        if (mLoopHook)
            mLoopHook(*this);
        SDL_Event event;
        // The wait is capped at 10 ms so that the hook and the timer keep running when no input
        // arrives.
        if (SDL_WaitEventTimeout(&event, 10)) {
            mPageChanged = true;
            HandleEvent(event, events);
        }
        // mNextTick starts at 0, so the first check with a running timer ticks at once. Later
        // ticks count from the present time, not from the missed one: with an interval of 50, a
        // tick due at 100 but served at 120 is next due at 170, so late ticks do not pile up.
        if (IsTimerRunning() && SDL_GetTicks() >= mNextTick) {
            mNextTick = SDL_GetTicks() + static_cast<uint32_t>(GetTimerInterval() > 0 ? GetTimerInterval() : 1);
            mPageChanged = true;
            events->OnTimer(kTimerId);
        }
    }
    DestroyWindow();
}

// Both halves of the click wait in the queue until the loop reaches them. They then take the
// ordinary path, so if a list is open by that time, the list takes the press.
bool SdlControlSurface::PushClick(int32_t controlId)
{
    if (mWindow == nullptr)
        return false;
    const Control* target = nullptr;
    for (const Control& control : GetControls())
        if (control.kind != LABEL && control.id == controlId) {
            target = &control;
            break;
        }
    if (target == nullptr)
        return false;
    // With a list height of 122, half of it would be 61 pixels down, below the closed box of 22,
    // and ControlAt would miss. Half of the closed height is 11, which hits.
    const int32_t height = target->kind == COMBOBOX ? kClosedHeight : target->h;
    SDL_Event event{};
    event.button.windowID = SDL_GetWindowID(mWindow);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.clicks = 1;
    event.button.x = target->x + target->w / 2;
    event.button.y = target->y + height / 2;
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.state = SDL_PRESSED;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it and a
    // negative value is an error. A refused press sends no release after it.
    if (SDL_PushEvent(&event) != 1)
        return false;
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    return SDL_PushEvent(&event) == 1;
}

// The event reaches HandleEvent as a click on the close box would, so the handler of OnClose
// decides whether the window really closes.
bool SdlControlSurface::PushClose()
{
    if (mWindow == nullptr)
        return false;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(mWindow);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return SDL_PushEvent(&event) == 1;
}

// Where controls overlap, the earlier one in GetControls order wins. That list is read-only, so
// Find supplies the record that callers may change.
RecordingControlSurface::Control* SdlControlSurface::ControlAt(int32_t x, int32_t y)
{
    for (const Control& control : GetControls()) {
        SDL_Rect box{control.x, control.y, control.w, control.kind == COMBOBOX ? kClosedHeight : control.h};
        if (control.kind != LABEL && Inside(x, y, box))
            return Find(control.handle);
    }
    return nullptr;
}

// Works everything out afresh from the record and the window height and stores nothing, so callers
// can also use it to test a scroll position before keeping it.
SdlControlSurface::DropDown SdlControlSurface::LayOutDropDown(const Control& list, int32_t first) const
{
    DropDown drop;
    drop.list = list.handle;
    const int32_t count = static_cast<int32_t>(list.items.size());
    // The control's height is that of the opened list, the closed box included.
    int32_t rows = std::min(count, std::max<int32_t>(1, (list.h - kClosedHeight) / kItemHeight));
    // Take a window 300 high and a list at y 200 that wants 5 rows, 100 pixels. Below are 300 -
    // 222 = 78, too few; above are 200, so it opens upwards with its top at 100.
    const int32_t below = GetHeight() - (list.y + kClosedHeight);
    const int32_t above = list.y;
    bool downwards = true;
    if (rows * kItemHeight > below) {
        if (rows * kItemHeight <= above) {
            downwards = false;
        } else {
            // Neither side holds every row: the roomier side shows what fits.
            downwards = below >= above;
            // With 68 pixels below and 90 above, 5 rows fit on neither side. The list opens
            // upwards and shows 90 / 20 = 4 rows; the remaining entries are reached by scrolling.
            rows = std::max<int32_t>(1, std::min(rows, (downwards ? below : above) / kItemHeight));
        }
    }
    // The minimum of one row above could exceed an empty list, so the count limits it again.
    rows = std::min(rows, count);
    const int32_t top = downwards ? list.y + kClosedHeight : list.y - rows * kItemHeight;
    drop.rows = rows;
    // With 8 entries and 5 rows the first shown entry stays within 0 to 3, so the last page is
    // always full.
    drop.first = std::clamp<int32_t>(first, 0, std::max<int32_t>(0, count - rows));
    const bool scrolls = count > rows;
    const int32_t barWidth = scrolls ? std::min(kScrollBarWidth, list.w / 2) : 0;
    drop.entries = SDL_Rect{list.x, top, list.w - barWidth, rows * kItemHeight};
    drop.scrollBar = SDL_Rect{list.x + list.w - barWidth, top, barWidth, scrolls ? rows * kItemHeight : 0};
    return drop;
}

// Also false when the stored handle no longer finds a COMBOBOX. Callers that get true may use
// Find(mOpenList) without a null check, as long as they do so before changing mOpenList or the
// controls.
bool SdlControlSurface::GetDropDown(DropDown& drop) const
{
    const Control* list = Find(mOpenList);
    if (list == nullptr || list->kind != COMBOBOX)
        return false;
    drop = LayOutDropDown(*list, mListFirst);
    return true;
}

void SdlControlSurface::OpenDropDown(Control& list)
{
    // A list without entries has nothing to show.
    if (list.items.empty())
        return;
    mOpenList = list.handle;
    mListFirst = 0;
    ShowSelection();
}

// Keeps the value the layout has clamped, so callers may pass a position beyond either end: with 8
// entries and 5 rows, -1 becomes 0 and 6 becomes 3.
void SdlControlSurface::ScrollDropDown(int32_t first)
{
    DropDown drop;
    if (GetDropDown(drop))
        mListFirst = LayOutDropDown(*Find(mOpenList), first).first;
}

void SdlControlSurface::ShowSelection()
{
    DropDown drop;
    if (!GetDropDown(drop))
        return;
    const int32_t selection = Find(mOpenList)->selection;
    if (selection < 0)
        return;
    // With 5 rows from entry 0 and entry 6 selected, the list scrolls to 6 - 5 + 1 = 2 and shows 2
    // to 6, the selection on the last row.
    if (selection < drop.first)
        ScrollDropDown(selection);
    else if (selection >= drop.first + drop.rows)
        ScrollDropDown(selection - drop.rows + 1);
}

void SdlControlSurface::ClickOpenList(int32_t x, int32_t y)
{
    DropDown drop;
    // The handle no longer leads to a list. Forgetting it lets the next click reach the page's
    // controls again.
    if (!GetDropDown(drop)) {
        mOpenList = 0;
        return;
    }
    const SDL_Rect& bar = drop.scrollBar;
    if (bar.w > 0 && Inside(x, y, bar)) {
        // The arrows at either end move one entry; the track above or below
        // the thumb moves a page. The list stays open.
        const int32_t arrow = std::min(kItemHeight, bar.h / 2);
        if (y < bar.y + arrow) {
            ScrollDropDown(drop.first - 1);
        } else if (y >= bar.y + bar.h - arrow) {
            ScrollDropDown(drop.first + 1);
        } else {
            // A scroll bar exists only when there are more entries than rows, so count - drop.rows
            // is at least 1 and the division below cannot fail.
            const int32_t count = static_cast<int32_t>(Find(mOpenList)->items.size());
            const int32_t track = bar.h - 2 * arrow;
            // For a bar 100 high with 8 entries and 5 rows, the arrows take 20 each and the track
            // 60, giving a thumb of 60 * 5 / 8 = 37. At first = 3 it starts 20 + 23 = 43 down and
            // ends at 80, exactly where the lower arrow begins.
            const int32_t thumb = std::max<int32_t>(6, track * drop.rows / count);
            const int32_t thumbTop = bar.y + arrow + (track - thumb) * drop.first / (count - drop.rows);
            if (y < thumbTop)
                ScrollDropDown(drop.first - drop.rows);
            else if (y >= thumbTop + thumb)
                ScrollDropDown(drop.first + drop.rows);
        }
        return;
    }
    // From here on the list closes, whether the click picked an entry or landed elsewhere.
    Control* list = Find(mOpenList);
    mOpenList = 0;
    if (Inside(x, y, drop.entries)) {
        // A click 45 pixels down in a list scrolled to entry 2 picks 2 + 45 / 20 = 4.
        const int32_t index = drop.first + (y - drop.entries.y) / kItemHeight;
        if (index < static_cast<int32_t>(list->items.size()))
            list->selection = index;
    }
}

// Only buttons call OnCommand. Ticking a box, picking an entry or moving the slider changes the
// record and notifies nobody.
void SdlControlSurface::HandleEvent(const SDL_Event& event, LauncherEvents* events)
{
    if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        events->OnClose();
        return;
    }
    if (event.type == SDL_KEYDOWN) {
        HandleKey(event.key.keysym.sym, (event.key.keysym.mod & KMOD_SHIFT) != 0, events);
        return;
    }
    if (event.type == SDL_MOUSEWHEEL) {
        // SDL counts a turn away from the user as positive, which scrolls towards the first entry,
        // hence the subtraction below: one notch up from entry 5 leads to 2. A flipped wheel
        // reports the opposite sign, so it is turned back here.
        const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        DropDown drop;
        if (notches != 0 && GetDropDown(drop))
            ScrollDropDown(drop.first - notches * kWheelRows);
        return;
    }
    if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        mDraggedSlider = 0;
        // A button fires only when the press and the release are both on it,
        // so sliding off a button before letting go takes the press back.
        const LauncherControl pressed = mPressedButton;
        // Cleared before OnCommand runs, since the handler may replace the page's controls or
        // close the window.
        mPressedButton = 0;
        const Control* released = ControlAt(event.button.x, event.button.y);
        if (pressed != 0 && released != nullptr && released->handle == pressed && released->kind == BUTTON)
            events->OnCommand(released->id);
        return;
    }
    // Once grabbed, the slider follows the pointer even outside its box, until the left button
    // comes up or the handle is cleared.
    if (event.type == SDL_MOUSEMOTION && mDraggedSlider != 0) {
        if (Control* slider = Find(mDraggedSlider))
            slider->position =
                SliderPositionFromX(event.motion.x - slider->x, slider->w, slider->minimum, slider->maximum);
        return;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN || event.button.button != SDL_BUTTON_LEFT)
        return;
    const int32_t x = event.button.x;
    const int32_t y = event.button.y;
    mPressedButton = 0;
    // An open list takes every left press. One outside it just closes the list and does not also
    // act on the control underneath.
    if (mOpenList != 0) {
        ClickOpenList(x, y);
        return;
    }
    Control* control = ControlAt(x, y);
    if (control == nullptr)
        return;
    SetFocus(control->handle);
    switch (control->kind) {
    case BUTTON:
        // A button waits for the release; the other kinds act on the press itself.
        mPressedButton = control->handle;
        break;
    case CHECKBOX:
        control->checked = !control->checked;
        break;
    case COMBOBOX:
        OpenDropDown(*control);
        break;
    case SLIDER:
        mDraggedSlider = control->handle;
        control->position = SliderPositionFromX(x - control->x, control->w, control->minimum, control->maximum);
        break;
    default:
        break;
    }
}

void SdlControlSurface::HandleKey(SDL_Keycode key, bool shift, LauncherEvents* events)
{
    Control* focused = Find(GetFocus());
    if (Control* open = Find(mOpenList)) {
        // An open list takes the keys that choose in it: the arrows step its
        // selection (scrolling it into view), Enter, Space and Escape close it.
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE) {
            // The arrow steps have already written the selection into the record, so these keys
            // have nothing to confirm. Returning here also keeps Enter from pressing the default
            // button.
            mOpenList = 0;
            return;
        }
        // The arrows go to the open list even if another control has the focus.
        if (key == SDLK_UP || key == SDLK_DOWN)
            focused = open;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        // A focused button takes Enter; otherwise the default button does.
        if (focused != nullptr && focused->kind == BUTTON) {
            events->OnCommand(focused->id);
            return;
        }
        for (const Control& control : GetControls())
            if (control.kind == BUTTON && control.isDefault) {
                events->OnCommand(control.id);
                return;
            }
        return;
    }
    if (key == SDLK_TAB) {
        // Focus moves through the controls that take it, in the order the page made them.
        std::vector<LauncherControl> stops;
        for (const Control& control : GetControls())
            if (control.kind != LABEL)
                stops.push_back(control.handle);
        if (stops.empty())
            return;
        const int32_t count = static_cast<int32_t>(stops.size());
        int32_t at = -1;
        for (int32_t i = 0; i < count; ++i)
            if (stops[static_cast<size_t>(i)] == GetFocus())
                at = i;
        // Going back adds count - 1 rather than subtracting 1, which keeps the remainder from
        // turning negative: of 4 stops, 0 goes back to (0 + 3) % 4 = 3, and 3 goes forward to 0.
        // Without a focus, Tab starts at the first stop and Shift+Tab at the last.
        const int32_t next = at < 0 ? (shift ? count - 1 : 0) : (at + (shift ? count - 1 : 1)) % count;
        SetFocus(stops[static_cast<size_t>(next)]);
        mOpenList = 0;
        return;
    }
    if (focused == nullptr)
        return;
    if (key == SDLK_SPACE) {
        if (focused->kind == BUTTON)
            events->OnCommand(focused->id);
        else if (focused->kind == CHECKBOX)
            focused->checked = !focused->checked;
        return;
    }
    if (focused->kind == COMBOBOX && (key == SDLK_UP || key == SDLK_DOWN)) {
        // A drop-down list steps through its entries; the keyboard does not move the slider.
        const int32_t count = static_cast<int32_t>(focused->items.size());
        // With nothing selected, either arrow picks entry 0. At the ends the step falls out of
        // range and is ignored, so the selection does not wrap around.
        int32_t selection = focused->selection + (key == SDLK_DOWN ? 1 : -1);
        if (focused->selection < 0)
            selection = 0;
        if (count > 0 && selection >= 0 && selection < count)
            focused->selection = selection;
        if (focused->handle == mOpenList)
            ShowSelection();
    }
}

void SdlControlSurface::DrawText(SDL_Surface* surface, const SDL_Rect& box, const std::wstring& text, bool centred)
{
    if (!mText.IsOpen())
        return;
    std::string utf8;
    WideToUtf8(utf8, text);
    mText.Draw(surface, box, utf8, SDL_Color{0, 0, 0, 255}, centred);
}

void SdlControlSurface::DrawLabel(SDL_Surface* surface, const Control& label)
{
    // Labels are transparent: the background shows through around the text.
    // The text is broken into words to the label's width and set from the
    // top; bottom justification applies only to text kept on one line, which
    // labels never are (the two ends of the slider sit right under it).
    SdlTextRenderer& font = GetFont(label.bold);
    if (!font.IsOpen() || label.w <= 0 || label.h <= 0)
        return;
    std::string utf8;
    WideToUtf8(utf8, label.text);
    const int32_t bottom = label.y + label.h;
    int32_t y = label.y;
    for (const std::string& line : font.WrapLines(utf8, label.w)) {
        if (y >= bottom)
            break;
        const int32_t width = font.MeasureLine(line);
        int32_t x = label.x;
        // A line wider than the label, such as one long word, keeps the left edge whatever the
        // alignment; otherwise x would move left of the label.
        if (width < label.w) {
            if (label.align == LabelAlign::RIGHT)
                x = label.x + label.w - width;
            else if (label.align == LabelAlign::CENTRE)
                x = label.x + (label.w - width) / 2;
        }
        // The last line gets only the height that is left: with a label 40 high and lines of 15,
        // the third starts at 30 and has 10 pixels.
        const int32_t lineHeight = font.GetLineHeight() < bottom - y ? font.GetLineHeight() : bottom - y;
        const SDL_Rect box{x, y, label.x + label.w - x, lineHeight};
        font.Draw(surface, box, line, SDL_Color{0, 0, 0, 255}, false);
        y += font.GetLineHeight();
    }
}

void SdlControlSurface::DrawBackground(SDL_Surface* surface)
{
    Fill(surface, SDL_Rect{0, 0, surface->w, surface->h}, 236, 233, 216);
    const LauncherPicture* picture = GetShownBackground();
    // SDL will read three bytes for each pixel, so a shorter buffer must not get past this test:
    // 640 by 480 needs 921600 bytes. The product is formed in size_t so that large sizes do not
    // overflow an int.
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->rgb.size() < size_t(picture->width) * size_t(picture->height) * 3)
        return;
    // The surface borrows the picture's bytes instead of copying them, so the picture must stay in
    // place until the blit is done. SDL_FreeSurface then leaves those bytes alone. The cast only
    // satisfies SDL's signature, as the blit just reads its source.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture->rgb.data()),
                                                             picture->width, picture->height, 24,
                                                             picture->width * 3, SDL_PIXELFORMAT_RGB24);
    if (source == nullptr)
        return;
    SDL_Rect target{0, 0, picture->width, picture->height};
    SDL_BlitSurface(source, nullptr, surface, &target);
    SDL_FreeSurface(source);
}

void SdlControlSurface::Draw()
{
    if (mWindow == nullptr)
        return;
    // SDL owns this surface and can replace it when the window changes, so it is fetched for each
    // draw and never kept or freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
    if (surface == nullptr)
        return;
    // Cleared only once there is a surface to draw on, so that the loop tries a failed draw again
    // in its next round.
    mPageChanged = false;
    DrawBackground(surface);
    for (const Control& control : GetControls()) {
        const SDL_Rect box{control.x, control.y, control.w, control.h};
        switch (control.kind) {
        case LABEL:
            DrawLabel(surface, control);
            break;
        case BUTTON:
            // A button held down under the mouse shows pressed until released.
            if (control.handle == mPressedButton)
                Fill(surface, box, 215, 215, 215);
            else
                Fill(surface, box, 245, 245, 245);
            Frame(surface, box, control.isDefault ? 0 : 128);
            DrawText(surface, SDL_Rect{box.x + 2, box.y + (box.h - mText.GetLineHeight()) / 2, box.w - 4, box.h},
                     control.text, true);
            break;
        case CHECKBOX:
            Fill(surface, box, 255, 255, 255);
            Frame(surface, box, 64);
            if (control.checked)
                Fill(surface, SDL_Rect{box.x + 3, box.y + 3, box.w - 6, box.h - 6}, 0, 0, 0);
            break;
        case COMBOBOX: {
            const SDL_Rect closed{box.x, box.y, box.w, kClosedHeight};
            Fill(surface, closed, 255, 255, 255);
            Frame(surface, closed, 64);
            if (control.selection >= 0 && control.selection < static_cast<int32_t>(control.items.size()))
                DrawText(surface, SDL_Rect{closed.x + 3, closed.y + 2, closed.w - 6, kItemHeight},
                         control.items[control.selection], false);
            break;
        }
        case SLIDER: {
            const int32_t range = control.maximum - control.minimum;
            const SDL_Rect groove{box.x, box.y + (box.h - 4) / 2, box.w, 4};
            Frame(surface, groove, 96);
            // One mark for each position, spread over the width less the mark's own 4 pixels: with
            // width 104 and range 4 they stand at 0, 25, 50, 75 and 100. The range test also
            // guards the division.
            for (int32_t i = 0; range > 0 && i <= range; ++i)
                Frame(surface, SDL_Rect{box.x + (box.w - 4) * i / range, box.y + box.h / 4, 4, box.h / 2}, 96);
            // The thumb is 16 wide, so it travels over the width less 16: at width 116, position 2
            // of 0 to 4 puts it 50 pixels in.
            const int32_t left =
                range > 0 ? box.x + (box.w - 16) * (control.position - control.minimum) / range : box.x;
            const SDL_Rect thumb{left, box.y, 16, box.h};
            Fill(surface, thumb, 220, 220, 220);
            Frame(surface, thumb, mDraggedSlider == control.handle ? 0 : 96);
            // The keyboard focus shows as a frame three pixels inside the thumb.
            if (GetFocus() == control.handle)
                Frame(surface, SDL_Rect{thumb.x + 3, thumb.y + 3, thumb.w - 6, thumb.h - 6}, 0);
            break;
        }
        }
    }
    // Drawn after all the controls, so that the open list covers whatever lies beneath it.
    DrawDropDown(surface);
    SDL_UpdateWindowSurface(mWindow);
}

void SdlControlSurface::DrawDropDown(SDL_Surface* surface)
{
    DropDown drop;
    if (!GetDropDown(drop))
        return;
    const Control& list = *Find(mOpenList);
    const SDL_Rect& box = drop.entries;
    Fill(surface, box, 255, 255, 255);
    for (int32_t row = 0; row < drop.rows; ++row) {
        const int32_t index = drop.first + row;
        const SDL_Rect line{box.x, box.y + row * kItemHeight, box.w, kItemHeight};
        if (index == list.selection)
            Fill(surface, line, 204, 228, 247);
        DrawText(surface, SDL_Rect{line.x + 3, line.y + 2, line.w - 6, kItemHeight}, list.items[index], false);
    }
    Frame(surface, box, 0);
    const SDL_Rect& bar = drop.scrollBar;
    if (bar.w <= 0 || bar.h <= 0)
        return;
    Fill(surface, bar, 230, 230, 230);
    Frame(surface, bar, 0);
    const int32_t arrow = std::min(kItemHeight, bar.h / 2);
    Frame(surface, SDL_Rect{bar.x, bar.y, bar.w, arrow}, 96);
    Frame(surface, SDL_Rect{bar.x, bar.y + bar.h - arrow, bar.w, arrow}, 96);
    // Small triangles pointing up and down in the arrow boxes.
    for (int32_t i = 0; i < 4 && arrow >= 8; ++i) {
        // Four rows, 1, 3, 5 and 7 pixels wide, form each triangle: the upper one widens downwards
        // from its tip, the lower one upwards.
        const int32_t middle = bar.x + bar.w / 2;
        const int32_t upY = bar.y + arrow / 2 - 2 + i;
        const int32_t downY = bar.y + bar.h - arrow / 2 + 1 - i;
        Fill(surface, SDL_Rect{middle - i, upY, 2 * i + 1, 1}, 0, 0, 0);
        Fill(surface, SDL_Rect{middle - i, downY, 2 * i + 1, 1}, 0, 0, 0);
    }
    const int32_t count = static_cast<int32_t>(list.items.size());
    const int32_t track = bar.h - 2 * arrow;
    if (track <= 0 || count <= drop.rows)
        return;
    // These formulas must stay equal to those in ClickOpenList; otherwise a click beside the drawn
    // thumb would be judged against a different place.
    const int32_t thumb = std::max<int32_t>(6, track * drop.rows / count);
    const int32_t thumbTop = bar.y + arrow + (track - thumb) * drop.first / (count - drop.rows);
    const SDL_Rect thumbBox{bar.x + 1, thumbTop, bar.w - 2, thumb};
    Fill(surface, thumbBox, 160, 160, 160);
    Frame(surface, thumbBox, 96);
}

} // namespace Ro3
