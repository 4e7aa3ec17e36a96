/*
 * Runs a window whose controls are the base class's records. MessageLoop alternates Draw, which
 * paints the records afresh, with HandleEvent, which turns mouse and key input into changed
 * records or calls on LauncherEvents. An open drop-down list and a dragged slider are remembered
 * by handle between events, with 0 for none, and Draw reads the same two fields. OpenWindow has to
 * succeed before the loop has anything to run; CloseWindow only raises a flag, and the loop
 * destroys the window on its way out.
 */
#include "platform/SdlControlSurface.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/SdlMessageBox.h"

#include <string>

namespace Ro3 {

namespace {
// Height in pixels of one drop-down row. A closed combo box is two pixels taller; hit testing,
// drawing and picking must agree on that.
constexpr int32_t kItemHeight = 20;

void Fill(SDL_Surface* surface, const SDL_Rect& box, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, r, g, b));
}

void Frame(SDL_Surface* surface, const SDL_Rect& box, uint8_t shade)
{
    const uint32_t colour = SDL_MapRGB(surface->format, shade, shade, shade);
    // The far edges sit at w - 1 and h - 1 so the border stays inside the box: with x 10 and w 50
    // the right edge is column 59.
    SDL_Rect edges[4] = {{box.x, box.y, box.w, 1},
                         {box.x, box.y + box.h - 1, box.w, 1},
                         {box.x, box.y, 1, box.h},
                         {box.x + box.w - 1, box.y, 1, box.h}};
    SDL_FillRects(surface, edges, 4, colour);
}

bool Inside(int32_t x, int32_t y, const SDL_Rect& box)
{
    return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}
} // namespace

SdlControlSurface::SdlControlSurface()
    : mWindow(nullptr)
    , mOpenList(0)
    , mDraggedSlider(0)
    , mNextTick(0)
    , mClosing(false)
{
}

SdlControlSurface::~SdlControlSurface()
{
    // Still set only if the message loop did not already destroy the window, so the subsystems are
    // released once per successful open.
    if (mWindow != nullptr) {
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
}

bool SdlControlSurface::OpenWindow(int32_t width, int32_t height, const std::wstring& title)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        LogWarning("SdlControlSurface::OpenWindow: %s", SDL_GetError());
        return false;
    }
    std::string utf8Title;
    WideToUtf8(utf8Title, title);
    mWindow = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (mWindow == nullptr) {
        LogWarning("SdlControlSurface::OpenWindow: %s", SDL_GetError());
        // Undoes the start above, because with mWindow null neither the loop nor the destructor
        // would.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        return false;
    }
    std::string error;
    // A missing font is not fatal: the window opens and DrawText draws nothing. A font that is
    // already open is kept when the window is opened again.
    if (!mText.IsOpen() && !mText.Open(SdlTextRenderer::kDefaultFontPath, 13, error))
        LogWarning("SdlControlSurface::OpenWindow: %s", error.c_str());
    mClosing = false;
    mOpenList = 0;
    mDraggedSlider = 0;
    return RecordingControlSurface::OpenWindow(width, height, title);
}

void SdlControlSurface::CloseWindow()
{
    // The window itself must survive here, since this can be called from a handler while the loop
    // is still using it.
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

void SdlControlSurface::MessageLoop(LauncherEvents* events)
{
    while (mWindow != nullptr && !mClosing) {
        // Redrawing on each pass means that no handler has to ask for a repaint after changing a
        // record.
        Draw();
        SDL_Event event;
        // Waits at most 10 ms, so the timer and the closing flag are checked even when no input
        // arrives.
        if (SDL_WaitEventTimeout(&event, 10))
            HandleEvent(event, events);
        if (IsTimerRunning() && SDL_GetTicks() >= mNextTick) {
            // The next tick counts from now, not from when this one was due, so late ticks are not
            // made up in a burst. An interval of 0 or less becomes 1 ms.
            mNextTick = SDL_GetTicks() + static_cast<uint32_t>(GetTimerInterval() > 0 ? GetTimerInterval() : 1);
            events->OnTimer(kTimerId);
        }
    }
    if (mWindow != nullptr) {
        SDL_DestroyWindow(mWindow);
        // Null tells the destructor that the window and its subsystem reference are already gone.
        mWindow = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
}

// The first record that contains the point wins, and labels never take a click. A combo box counts
// with its closed height, not its recorded one. Find turns the read-only record into one that the
// caller may change.
RecordingControlSurface::Control* SdlControlSurface::ControlAt(int32_t x, int32_t y)
{
    for (const Control& control : GetControls()) {
        SDL_Rect box{control.x, control.y, control.w, control.kind == COMBOBOX ? kItemHeight + 2 : control.h};
        if (control.kind != LABEL && Inside(x, y, box))
            return Find(control.handle);
    }
    return nullptr;
}

void SdlControlSurface::HandleEvent(const SDL_Event& event, LauncherEvents* events)
{
    // Closing is only reported; the window stays until something calls CloseWindow.
    if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        events->OnClose();
        return;
    }
    if (event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)) {
        for (const Control& control : GetControls())
            if (control.kind == BUTTON && control.isDefault) {
                // Returning at once matters: the handler may change the controls that the loop is
                // walking through.
                events->OnCommand(control.id);
                return;
            }
        return;
    }
    // Letting go ends a drag wherever the pointer is, even outside the slider.
    if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        mDraggedSlider = 0;
        return;
    }
    if (event.type == SDL_MOUSEMOTION && mDraggedSlider != 0) {
        // The slider is looked up again on each motion, so one that has disappeared is ignored.
        if (Control* slider = Find(mDraggedSlider))
            slider->position =
                SliderPositionFromX(event.motion.x - slider->x, slider->w, slider->minimum, slider->maximum);
        return;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN || event.button.button != SDL_BUTTON_LEFT)
        return;
    const int32_t x = event.button.x;
    const int32_t y = event.button.y;
    if (mOpenList != 0) {
        Control* list = Find(mOpenList);
        // While a list is open, the next left click closes it and does nothing else, whether it
        // picks an item or lands on another control.
        mOpenList = 0;
        if (list != nullptr) {
            const int32_t top = list->y + kItemHeight + 2;
            if (x >= list->x && x < list->x + list->w && y >= top) {
                // With the list at y 100 the rows start at 122, so a click at y 165 gives 43 / 20
                // = 2, the third item. A click below the last row leaves the selection alone.
                const int32_t index = (y - top) / kItemHeight;
                if (index < static_cast<int32_t>(list->items.size()))
                    list->selection = index;
            }
        }
        return;
    }
    Control* control = ControlAt(x, y);
    if (control == nullptr)
        return;
    SetFocus(control->handle);
    switch (control->kind) {
    case BUTTON:
        // Nothing reads the control after this call, as the handler may change the records.
        events->OnCommand(control->id);
        break;
    case CHECKBOX:
        control->checked = !control->checked;
        break;
    case COMBOBOX:
        // Only marks the list as open; the next Draw shows it and the next left click picks from
        // it.
        mOpenList = control->handle;
        break;
    case SLIDER:
        mDraggedSlider = control->handle;
        // The thumb jumps to the click at once, and later motion events go on from there.
        control->position = SliderPositionFromX(x - control->x, control->w, control->minimum, control->maximum);
        break;
    default:
        break;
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

void SdlControlSurface::Draw()
{
    if (mWindow == nullptr)
        return;
    // Fetched anew for each drawing, because SDL invalidates the window's surface when the window
    // changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
    if (surface == nullptr)
        return;
    Fill(surface, SDL_Rect{0, 0, surface->w, surface->h}, 236, 233, 216);
    for (const Control& control : GetControls()) {
        const SDL_Rect box{control.x, control.y, control.w, control.h};
        switch (control.kind) {
        case LABEL:
            // Of the labels only the one with id 10 is centred.
            DrawText(surface, box, control.text, control.id == 10);
            break;
        case BUTTON:
            Fill(surface, box, 245, 245, 245);
            Frame(surface, box, control.isDefault ? 0 : 128);
            // Centres the line vertically: a box 24 high with a line height of 16 starts its text
            // 4 pixels down.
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
            const SDL_Rect closed{box.x, box.y, box.w, kItemHeight + 2};
            Fill(surface, closed, 255, 255, 255);
            Frame(surface, closed, 64);
            // A selection outside the items, such as -1, leaves the box empty.
            if (control.selection >= 0 && control.selection < static_cast<int32_t>(control.items.size()))
                DrawText(surface, SDL_Rect{closed.x + 3, closed.y + 2, closed.w - 6, kItemHeight},
                         control.items[control.selection], false);
            break;
        }
        case SLIDER: {
            const int32_t range = control.maximum - control.minimum;
            const SDL_Rect groove{box.x, box.y + (box.h - 4) / 2, box.w, 4};
            Frame(surface, groove, 96);
            // One mark per position, both ends included. Taking the mark's width off first keeps
            // the last one inside: w 104 and range 4 give offsets 0, 25, 50, 75 and 100. An empty
            // range draws none and so never divides by zero.
            for (int32_t i = 0; range > 0 && i <= range; ++i)
                Frame(surface, SDL_Rect{box.x + (box.w - 4) * i / range, box.y + box.h / 4, 4, box.h / 2}, 96);
            // The thumb is 16 wide, so it travels w - 16: with w 116, range 4 and one step above
            // the minimum it sits at 100 * 1 / 4 = 25. Multiplying before dividing keeps the
            // fraction from being lost early.
            const int32_t left = range > 0 ? box.x + (box.w - 16) * (control.position - control.minimum) / range : box.x;
            const SDL_Rect thumb{left, box.y, 16, box.h};
            Fill(surface, thumb, 220, 220, 220);
            Frame(surface, thumb, mDraggedSlider == control.handle ? 0 : 96);
            break;
        }
        }
    }
    // Drawn after the records so that the open list covers the controls below it.
    if (Control* list = Find(mOpenList)) {
        const int32_t count = static_cast<int32_t>(list->items.size());
        const SDL_Rect drop{list->x, list->y + kItemHeight + 2, list->w, count * kItemHeight};
        Fill(surface, drop, 255, 255, 255);
        Frame(surface, drop, 0);
        for (int32_t i = 0; i < count; ++i)
            DrawText(surface, SDL_Rect{drop.x + 3, drop.y + i * kItemHeight + 2, drop.w - 6, kItemHeight},
                     list->items[i], false);
    }
    // Nothing drawn above reaches the screen before this call.
    SDL_UpdateWindowSurface(mWindow);
}

} // namespace Ro3
