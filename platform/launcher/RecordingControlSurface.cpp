/*
 * Keeps the launcher's page as a list of control records and plays queued actions against it in
 * place of a user. The Add methods append a record and return its handle, and the later calls look
 * the record up by that handle and check its kind, so a stale handle or one of the wrong kind
 * changes no control. The Queue methods only store actions; MessageLoop runs them in order once
 * OpenWindow has succeeded. Operations that alter the page raise mPageChanged, which a drawing
 * back end derived from this class reads and clears.
 */
#include "platform/launcher/RecordingControlSurface.h"

#include <cwctype>

namespace Ro3 {

bool RecordingControlSurface::OpenWindow(int32_t width, int32_t height, const std::wstring& title)
{
    // A refused opening leaves the size, the title and the open count as they were.
    if (mOpenFails)
        return false;
    mOpen = true;
    ++mOpenCount;
    mWidth = width;
    mHeight = height;
    mTitle = title;
    mPageChanged = true;
    return true;
}

// The loop tests mOpen before each step, so an action that leads to CloseWindow ends it and the
// remaining actions stay queued. The place in the script is a member, so a later loop after
// reopening goes on from there instead of starting again.
void RecordingControlSurface::MessageLoop(LauncherEvents* events)
{
    while (mOpen) {
        if (mNextAction >= mScript.size()) {
            events->OnClose();
            break;
        }
        // The action is copied out of the script because it may queue further actions while it
        // runs, and the growing vector would move the one being executed.
        Action action = mScript[mNextAction++];
        action(*this, events);
    }
    mOpen = false;
}

LauncherControl RecordingControlSurface::AddLabel(int32_t x, int32_t y, int32_t w, int32_t h,
                                                  const std::wstring& text, int32_t id)
{
    Control control;
    // Handles count upwards and are not reset by ClearControls, so a handle kept from an earlier
    // page cannot name a control of the next one.
    control.handle = mNextHandle++;
    control.kind = LABEL;
    control.x = x, control.y = y, control.w = w, control.h = h;
    control.text = text;
    control.id = id;
    const LabelStyle style = StyleOfLabel(id);
    control.align = style.align;
    control.bold = style.bold;
    mControls.push_back(control);
    mPageChanged = true;
    return control.handle;
}

LauncherControl RecordingControlSurface::AddButton(int32_t x, int32_t y, int32_t w, int32_t h,
                                                   const std::wstring& text, int32_t id, bool isDefault)
{
    // AddLabel creates the record and picks its style from the id, so a button with id 10 would
    // come out bold and one with id 3 right-aligned; the lines below overwrite that on the record
    // just appended.
    LauncherControl handle = AddLabel(x, y, w, h, text, id);
    // Buttons take the normal face, whatever their id.
    mControls.back().kind = BUTTON;
    mControls.back().align = LabelAlign::CENTRE;
    mControls.back().bold = false;
    mControls.back().isDefault = isDefault;
    return handle;
}

LauncherControl RecordingControlSurface::AddCheckBox(int32_t x, int32_t y, int32_t id, bool checked)
{
    LauncherControl handle = AddLabel(x, y, 13, 13, std::wstring(), id);
    mControls.back().kind = CHECKBOX;
    mControls.back().align = LabelAlign::LEFT;
    mControls.back().bold = false;
    mControls.back().checked = checked;
    return handle;
}

LauncherControl RecordingControlSurface::AddComboBox(int32_t x, int32_t y, int32_t w, int32_t h)
{
    LauncherControl handle = AddLabel(x, y, w, h, std::wstring(), 0);
    // The id passed above is 0, which never selects the bold face, so only the kind and the
    // alignment are set.
    mControls.back().kind = COMBOBOX;
    mControls.back().align = LabelAlign::LEFT;
    return handle;
}

LauncherControl RecordingControlSurface::AddSlider(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                                                   int32_t minimum, int32_t maximum, int32_t position)
{
    LauncherControl handle = AddLabel(x, y, w, h, std::wstring(), id);
    Control& slider = mControls.back();
    slider.kind = SLIDER;
    slider.align = LabelAlign::LEFT;
    slider.bold = false;
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.position = position;
    return handle;
}

void RecordingControlSurface::SetBackgroundPicture(int32_t index, LauncherBackground picture)
{
    // A picture for an index outside 0 to 4 is dropped.
    if (index >= 0 && index < kLauncherBackgroundCount)
        mBackgroundPictures[static_cast<size_t>(index)] = std::move(picture);
    mPageChanged = true;
}

const LauncherPicture* RecordingControlSurface::GetBackgroundPicture(int32_t index) const
{
    if (index < 0 || index >= kLauncherBackgroundCount)
        return nullptr;
    return mBackgroundPictures[static_cast<size_t>(index)].get();
}

const LauncherPicture* RecordingControlSurface::GetShownBackground() const
{
    if (const LauncherPicture* picture = GetBackgroundPicture(mBackground))
        return picture;
    return GetBackgroundPicture(0);
}

// The pointer leads into the control vector, so it holds only until a control is added or the page
// is cleared. Handle 0 finds nothing, since numbering starts at 1.
RecordingControlSurface::Control* RecordingControlSurface::Find(LauncherControl handle)
{
    for (Control& control : mControls)
        if (control.handle == handle)
            return &control;
    return nullptr;
}

const RecordingControlSurface::Control* RecordingControlSurface::Find(LauncherControl handle) const
{
    for (const Control& control : mControls)
        if (control.handle == handle)
            return &control;
    return nullptr;
}

RecordingControlSurface::Control* RecordingControlSurface::Nth(Kind kind, int32_t number)
{
    for (Control& control : mControls)
        if (control.kind == kind && number-- == 0)
            return &control;
    return nullptr;
}

void RecordingControlSurface::AddComboItem(LauncherControl handle, const std::wstring& text)
{
    if (Control* control = Find(handle); control && control->kind == COMBOBOX)
        control->items.push_back(text);
    mPageChanged = true;
}

void RecordingControlSurface::ClearComboBox(LauncherControl handle)
{
    if (Control* control = Find(handle); control && control->kind == COMBOBOX) {
        control->items.clear();
        // The old index would point into a list that is now empty.
        control->selection = -1;
    }
    mPageChanged = true;
}

int32_t RecordingControlSurface::FindComboItem(LauncherControl handle, const std::wstring& text)
{
    Control* control = Find(handle);
    if (!control || control->kind != COMBOBOX)
        return -1;
    for (size_t i = 0; i < control->items.size(); ++i) {
        const std::wstring& item = control->items[i];
        // An entry shorter than the text cannot begin with it, and skipping it keeps item[c] in
        // range below. An empty text matches the first entry, if there is one.
        if (item.size() < text.size())
            continue;
        bool same = true;
        for (size_t c = 0; c < text.size() && same; ++c)
            same = std::towlower(item[c]) == std::towlower(text[c]);
        if (same)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void RecordingControlSurface::SetComboSelection(LauncherControl handle, int32_t index)
{
    Control* control = Find(handle);
    if (!control || control->kind != COMBOBOX)
        return;
    // An index outside the list clears the selection instead of being kept, so a stored selection
    // refers to an existing entry or is -1.
    control->selection = (index >= 0 && index < static_cast<int32_t>(control->items.size())) ? index : -1;
    mPageChanged = true;
}

int32_t RecordingControlSurface::GetComboSelection(LauncherControl handle)
{
    Control* control = Find(handle);
    return control && control->kind == COMBOBOX ? control->selection : -1;
}

int32_t RecordingControlSurface::GetSliderPosition(LauncherControl handle)
{
    Control* control = Find(handle);
    return control && control->kind == SLIDER ? control->position : 0;
}

bool RecordingControlSurface::IsChecked(LauncherControl handle)
{
    Control* control = Find(handle);
    return control && control->kind == CHECKBOX && control->checked;
}

void RecordingControlSurface::SetChecked(LauncherControl handle, bool checked)
{
    if (Control* control = Find(handle); control && control->kind == CHECKBOX)
        control->checked = checked;
    mPageChanged = true;
}

int32_t RecordingControlSurface::StartTimer(int32_t milliseconds)
{
    mTimerRunning = true;
    mTimerInterval = milliseconds;
    return kTimerId;
}

void RecordingControlSurface::StopTimer(int32_t timerId)
{
    // Another timer id leaves the running timer alone.
    if (timerId == kTimerId)
        mTimerRunning = false;
}

void RecordingControlSurface::ShowMessageBox(const std::wstring& title, const std::wstring& text)
{
    mMessages.push_back(title + L": " + text);
}

void RecordingControlSurface::QueueCommand(int32_t id)
{
    Queue([id](RecordingControlSurface&, LauncherEvents* events) { events->OnCommand(id); });
}

void RecordingControlSurface::QueueTimer()
{
    Queue([](RecordingControlSurface& surface, LauncherEvents* events) {
        // The timer state is read when the step runs, not when it is queued, so a tick after
        // StopTimer does not reach the launcher.
        if (surface.mTimerRunning)
            events->OnTimer(kTimerId);
    });
}

void RecordingControlSurface::QueueSelect(int32_t listNumber, int32_t index)
{
    Queue([listNumber, index](RecordingControlSurface& surface, LauncherEvents*) {
        // The list is looked up by its place on the page when the step runs, because its handle
        // may not exist yet at queueing time. Without such a list the step does nothing.
        if (Control* list = surface.Nth(COMBOBOX, listNumber))
            surface.SetComboSelection(list->handle, index);
    });
}

void RecordingControlSurface::QueueSlider(int32_t position)
{
    Queue([position](RecordingControlSurface& surface, LauncherEvents*) {
        // This changes the first slider on the page at that moment; the launcher gets no event and
        // sees the value through GetSliderPosition.
        if (Control* slider = surface.Nth(SLIDER, 0))
            slider->position = position;
    });
}

} // namespace Ro3
