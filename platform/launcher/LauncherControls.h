#pragma once
// The small control layer the launcher builds its pages with: labels, buttons,
// check boxes, drop-down lists, one slider, a timer and message boxes on one
// fixed-size window. Controls are named by handles (0 is no control); the
// launcher's logic only ever talks to this interface, so it runs the same over
// an SDL2 window and over a recording back end in tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

using LauncherControl = int32_t;

// A background of the launcher window: RGB bytes, rows top to bottom, drawn
// at the client area's top-left corner. Shared, because the launcher keeps
// its backgrounds for its whole life while the window shows one of them.
struct LauncherPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};
using LauncherBackground = std::shared_ptr<const LauncherPicture>;
constexpr int32_t kLauncherBackgroundCount = 5;

// How a label's text is set: the label's id chooses it (3 right-aligned, 10
// centred in the bold face, any other left-aligned).
enum class LabelAlign { LEFT, CENTRE, RIGHT };
struct LabelStyle {
    LabelAlign align = LabelAlign::LEFT;
    bool bold = false;
};
LabelStyle StyleOfLabel(int32_t id);

// The slider position under a mouse x inside a control of that width: the
// range is cut into equal parts, one per position, and x is clamped into the
// control first.
int32_t SliderPositionFromX(int32_t x, int32_t width, int32_t minimum, int32_t maximum);

// What the window reports back to the launcher's logic.
class LauncherEvents {
public:
    virtual ~LauncherEvents() = default;
    // A button was pressed; true when the id was handled.
    virtual bool OnCommand(int32_t id) = 0;
    virtual void OnTimer(int32_t timerId) = 0;
    // The window's close box: the launcher ends without starting the game.
    virtual void OnClose() = 0;
};

class LauncherControls {
public:
    virtual ~LauncherControls() = default;

    // Opens the window with its client size and title; false when it cannot.
    virtual bool OpenWindow(int32_t width, int32_t height, const std::wstring& title) = 0;
    // Runs until CloseWindow, passing events on; returns when the window is gone.
    virtual void MessageLoop(LauncherEvents* events) = 0;
    virtual void CloseWindow() = 0;
    // The background the page shows (0 to 4).
    virtual void SetBackground(int32_t index) = 0;
    // Keeps the picture of background index (0 to 4); null leaves it empty.
    virtual void SetBackgroundPicture(int32_t index, LauncherBackground picture) = 0;

    virtual LauncherControl AddLabel(int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& text,
                                     int32_t id) = 0;
    virtual LauncherControl AddButton(int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& text,
                                      int32_t id, bool isDefault) = 0;
    virtual LauncherControl AddCheckBox(int32_t x, int32_t y, int32_t id, bool checked) = 0;
    // The height is that of the opened list.
    virtual LauncherControl AddComboBox(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual LauncherControl AddSlider(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, int32_t minimum,
                                      int32_t maximum, int32_t position) = 0;

    virtual void AddComboItem(LauncherControl control, const std::wstring& text) = 0;
    virtual void ClearComboBox(LauncherControl control) = 0;
    // The first entry that begins with the text, ignoring case; -1 when none.
    virtual int32_t FindComboItem(LauncherControl control, const std::wstring& text) = 0;
    virtual void SetComboSelection(LauncherControl control, int32_t index) = 0;
    // The selected entry; -1 when none is selected or the control is no list.
    virtual int32_t GetComboSelection(LauncherControl control) = 0;
    virtual int32_t GetSliderPosition(LauncherControl control) = 0;
    virtual bool IsChecked(LauncherControl control) = 0;
    virtual void SetChecked(LauncherControl control, bool checked) = 0;
    virtual void SetFocus(LauncherControl control) = 0;
    // Destroys every control of the current page.
    virtual void ClearControls() = 0;

    // Returns the timer's id.
    virtual int32_t StartTimer(int32_t milliseconds) = 0;
    virtual void StopTimer(int32_t timerId) = 0;
    virtual void ShowMessageBox(const std::wstring& title, const std::wstring& text) = 0;
};

} // namespace Ro3
