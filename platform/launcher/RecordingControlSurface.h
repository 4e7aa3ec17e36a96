#pragma once
// The launcher's control layer without a window: every control is kept as a
// record with its kind, geometry, text, id and state, so tests can read a page
// control by control, and a script of user actions stands in for the mouse.
#include "platform/launcher/LauncherControls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ro3 {

class RecordingControlSurface : public LauncherControls {
public:
    enum Kind { LABEL, BUTTON, CHECKBOX, COMBOBOX, SLIDER };

    struct Control {
        LauncherControl handle = 0;
        Kind kind = LABEL;
        int32_t x = 0, y = 0, w = 0, h = 0;
        std::wstring text;
        int32_t id = 0;
        // How a label's text is set (from its id); buttons are centred in the
        // normal face, other controls carry no text.
        LabelAlign align = LabelAlign::LEFT;
        bool bold = false;
        bool isDefault = false;
        bool checked = false;
        std::vector<std::wstring> items;
        int32_t selection = -1;
        int32_t minimum = 0, maximum = 0, position = 0;
    };

    // One step of the user's script, run by MessageLoop in order.
    using Action = std::function<void(RecordingControlSurface& surface, LauncherEvents* events)>;

    bool OpenWindow(int32_t width, int32_t height, const std::wstring& title) override;
    // Runs the queued actions until the window is closed; an exhausted script
    // closes the window through its close box.
    void MessageLoop(LauncherEvents* events) override;
    void CloseWindow() override { mOpen = false; }
    void SetBackground(int32_t index) override
    {
        mBackground = index;
        mPageChanged = true;
    }
    void SetBackgroundPicture(int32_t index, LauncherBackground picture) override;

    LauncherControl AddLabel(int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& text,
                             int32_t id) override;
    LauncherControl AddButton(int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& text, int32_t id,
                              bool isDefault) override;
    LauncherControl AddCheckBox(int32_t x, int32_t y, int32_t id, bool checked) override;
    LauncherControl AddComboBox(int32_t x, int32_t y, int32_t w, int32_t h) override;
    LauncherControl AddSlider(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, int32_t minimum,
                              int32_t maximum, int32_t position) override;

    void AddComboItem(LauncherControl control, const std::wstring& text) override;
    void ClearComboBox(LauncherControl control) override;
    int32_t FindComboItem(LauncherControl control, const std::wstring& text) override;
    void SetComboSelection(LauncherControl control, int32_t index) override;
    int32_t GetComboSelection(LauncherControl control) override;
    int32_t GetSliderPosition(LauncherControl control) override;
    bool IsChecked(LauncherControl control) override;
    void SetChecked(LauncherControl control, bool checked) override;
    void SetFocus(LauncherControl control) override
    {
        mFocus = control;
        mPageChanged = true;
    }
    void ClearControls() override
    {
        mControls.clear();
        mPageChanged = true;
    }

    int32_t StartTimer(int32_t milliseconds) override;
    void StopTimer(int32_t timerId) override;
    void ShowMessageBox(const std::wstring& title, const std::wstring& text) override;

    // Script steps.
    void Queue(Action action) { mScript.push_back(std::move(action)); }
    void QueueCommand(int32_t id);
    void QueueTimer();
    // Selects an entry of the n-th drop-down list of the page (counted from 0).
    void QueueSelect(int32_t listNumber, int32_t index);
    void QueueSlider(int32_t position);

    // What a test reads.
    const std::vector<Control>& GetControls() const { return mControls; }
    Control* Find(LauncherControl handle);
    const Control* Find(LauncherControl handle) const;
    // The n-th control of that kind on the page, or null.
    Control* Nth(Kind kind, int32_t number);
    LauncherControl GetFocus() const { return mFocus; }
    int32_t GetBackground() const { return mBackground; }
    // The kept picture of background index; null when empty or out of range.
    const LauncherPicture* GetBackgroundPicture(int32_t index) const;
    // What the window shows behind the page: the current background, or
    // background 0 when the index is out of range or that one is empty; null
    // (the plain window colour) when that is empty too.
    const LauncherPicture* GetShownBackground() const;
    bool IsOpen() const { return mOpen; }
    int32_t GetOpenCount() const { return mOpenCount; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const std::wstring& GetTitle() const { return mTitle; }
    bool IsTimerRunning() const { return mTimerRunning; }
    int32_t GetTimerInterval() const { return mTimerInterval; }
    const std::vector<std::wstring>& GetMessages() const { return mMessages; }
    void SetOpenFails(bool fails) { mOpenFails = fails; }

    static constexpr int32_t kTimerId = 200;

protected:
    // Set by every operation that changes what the page shows; a back end
    // that draws clears it once it has drawn the page.
    bool mPageChanged = true;

private:
    std::vector<Control> mControls;
    std::vector<Action> mScript;
    size_t mNextAction = 0;
    std::vector<std::wstring> mMessages;
    std::wstring mTitle;
    LauncherControl mNextHandle = 1;
    LauncherControl mFocus = 0;
    int32_t mBackground = 0;
    std::array<LauncherBackground, kLauncherBackgroundCount> mBackgroundPictures;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mOpenCount = 0;
    int32_t mTimerInterval = 0;
    bool mOpen = false;
    bool mOpenFails = false;
    bool mTimerRunning = false;
};

} // namespace Ro3
