#include "gui/widgets/GuiSlider.h"

#include "gui/elements/GuiAttributeReader.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "media/input/KeyEvent.h"
#include "scene/Node.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiSlider, "Ro3.GuiSlider", GuiButton);

namespace {

const char* const kSliderDirections[] = {"right", "left", "up", "down"};
constexpr int32_t DEVICE_KEYBOARD = 0;
constexpr int32_t SLIDER_DEVICE_MOUSE = 1;
constexpr int32_t KEY_RIGHT = 12;
constexpr int32_t KEY_LEFT = 14;

} // namespace

GuiSlider::GuiSlider(GuiDialog* owner, TiXmlElement* xml)
    : GuiButton(owner, xml), mHandleLength(1.0f), mHandleScale(1.0f), mDirection(DIRECTION_RIGHT), mValue(0.0f),
      mMin(0.0f), mMax(1.0f), mStep(0.1f), mGrid(0.0f), mDragOffset(0.0f)
{
    SetSource("sliderHandle");
    float width = 1.0f;
    float height = 0.05f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;
    float step = 0.1f;
    float grid = 0.0f;
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        reader->ReadFloat(&width, "width", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&height, "height", false, -FLT_MAX, FLT_MAX);
        String source("sliderHandle");
        if (reader->ReadString(&source, "src", false))
            SetSource(source);
        reader->ReadFloat(&mHandleScale, "scale", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&minimum, "min", false, -FLT_MAX, FLT_MAX);
        minimum = FiniteOr(minimum, 0.0f);
        reader->ReadFloat(&maximum, "max", false, minimum, FLT_MAX);
        maximum = std::max(FiniteOr(maximum, minimum + 1.0f), minimum);
        reader->ReadFloat(&value, "value", false, minimum, maximum);
        reader->ReadFloat(&step, "step", false, 0.01f, std::max(0.01f, maximum - minimum));
        reader->ReadFloat(&grid, "grid", false, 0.0f, maximum - minimum);
        reader->ReadEnum(&mDirection, "direction", kSliderDirections, 4, false, DIRECTION_RIGHT);
    }
    // Content may say anything: keep every number finite and in its range.
    width = FiniteOr(width, 1.0f);
    height = FiniteOr(height, 0.05f);
    SetRequestedWidth(width);
    SetSize(width, height);
    mHandleScale = FiniteOr(mHandleScale, 1.0f);
    step = ClampFinite(step, 0.01f, std::max(0.01f, maximum - minimum));
    grid = ClampFinite(grid, 0.0f, maximum - minimum);
    SetMin(minimum);
    SetMax(maximum);
    SetGrid(grid);
    mStep = step;
    SetValue(FiniteOr(value, minimum), true);
    mHandleLength = 1.0f;
}

float GuiSlider::Position() const
{
    const float range = mMax - mMin;
    // min = max has no positions: the handle stays at the start.
    return range > 0.0f ? (mValue - mMin) / range : 0.0f;
}

void GuiSlider::PlaceHandle()
{
    const float t = Position();
    for (int32_t i = 0; i < 4; ++i) {
        Node* state = GetStateNode(i);
        if (state == nullptr)
            continue;
        if (mDirection == DIRECTION_RIGHT)
            state->GetLocal().SetTranslate(Vector3f(t * (GetWidth() - mHandleLength), 0.0f, 0.0f));
        else
            state->GetLocal().SetTranslate(Vector3f(0.0f, t * (GetHeight() - mHandleLength), 0.0f));
    }
}

float GuiSlider::SetValue(float value, bool snap)
{
    if (std::isnan(value))
        return mValue;
    float v = value < mMin ? mMin : value > mMax ? mMax : value;
    if (mGrid != 0.0f && snap)
        v = std::floor((v - mMin) / mGrid + 0.5f) * mGrid + mMin;
    mValue = std::min(v, mMax);
    PlaceHandle();
    return GetValue();
}

void GuiSlider::SetMin(float minimum)
{
    if (!std::isfinite(minimum))
        return;
    mMin = minimum;
    if (mValue < minimum)
        mValue = minimum;
}

void GuiSlider::SetMax(float maximum)
{
    if (!std::isfinite(maximum))
        return;
    mMax = maximum;
    if (mValue > maximum)
        mValue = maximum;
}

void GuiSlider::SetStep(float step)
{
    if (std::isfinite(step))
        mStep = step;
}

void GuiSlider::SetGrid(float grid)
{
    if (!std::isfinite(grid) || grid < 0.0f)
        return;
    mGrid = grid;
    if (grid == 0.0f)
        return;
    const float quotient = (mValue - mMin) / grid;
    if (quotient != std::trunc(quotient))
        mValue = mMin + grid * std::trunc(quotient);
}

bool GuiSlider::DragTo(Event* event, bool snap)
{
    float px = 0.0f;
    float py = 0.0f;
    if (!GetLocalMousePosition(event, px, py))
        return false;
    const float before = mValue;
    if (mDirection == DIRECTION_RIGHT) {
        const float track = GetWidth() - mHandleLength;
        // A handle as long as the slider has nowhere to go.
        if (!(track > 0.0f))
            return false;
        SetValue(mMin + (px - mDragOffset) / track * (mMax - mMin), snap);
    } else if (mDirection == DIRECTION_DOWN) {
        const float track = GetHeight() - mHandleLength;
        if (!(track > 0.0f))
            return false;
        SetValue(mMin + (py - mDragOffset) / track * (mMax - mMin), snap);
    }
    return mValue != before;
}

float GuiSlider::ScaleWidth(float factor)
{
    SnapToPixels();
    const float width = GetUnscaledWidth() * factor;
    const float height = GetHeight();
    SetSize(width, height);
    const float t = Position();
    const float aspect = GetAspect();
    if (mDirection == DIRECTION_RIGHT) {
        mHandleLength = mHandleScale * height * 0.5f;
        for (int32_t i = 0; i < 4; ++i)
            if (Node* state = GetStateNode(i)) {
                state->GetLocal().SetScale(Vector3f(mHandleLength, aspect * height, 1.0f));
                state->GetLocal().SetTranslate(Vector3f((width - mHandleLength) * t, 0.0f, 0.0f));
            }
    } else if (mDirection == DIRECTION_DOWN) {
        mHandleLength = mHandleScale * factor;
        for (int32_t i = 0; i < 4; ++i)
            if (Node* state = GetStateNode(i)) {
                state->GetLocal().SetScale(Vector3f(width, height * mHandleLength * aspect, 1.0f));
                state->GetLocal().SetTranslate(Vector3f(0.0f, (height - mHandleLength) * t, 0.0f));
            }
    }
    if (Spatial* frame = GetDebugFrame())
        frame->GetLocal().SetScale(Vector3f(width, aspect * height, 1.0f));
    return height;
}

bool GuiSlider::OnInputEvent(Event* event)
{
    if (IsDisabled() || event == nullptr)
        return false;
    if (IsSelected() && AcceptsInputEvent(event)) {
        if (DragTo(event, false))
            NotifyElementAction(this);
    }
    const KeyEvent* key = dynamic_cast<const KeyEvent*>(event);
    if (key != nullptr && key->GetDevice() == SLIDER_DEVICE_MOUSE) {
        if (key->IsPressed() && IsMouseInside(event)) {
            TakeFocus();
            float px = 0.0f;
            float py = 0.0f;
            GetLocalMousePosition(event, px, py);
            const float r = mMax - mMin;
            const float v = mValue - mMin;
            const float before = mValue;
            bool hasNew = false;
            float next = mValue;
            if (mDirection == DIRECTION_RIGHT || mDirection == DIRECTION_DOWN) {
                const float p = mDirection == DIRECTION_RIGHT ? px : py;
                const float length = mDirection == DIRECTION_RIGHT ? GetWidth() : GetHeight();
                if (r * (mHandleLength + p) < v * length) {
                    next = mValue - mStep;
                    hasNew = true;
                } else if (v * length < r * (p - mHandleLength)) {
                    next = mValue + mStep;
                    hasNew = true;
                } else {
                    mDragOffset = p - (r > 0.0f ? v / r : 0.0f) * (length - mHandleLength);
                    SetSelected(true);
                }
            }
            if (hasNew)
                SetValue(next, true);
            if (mValue != before)
                NotifyElementAction(this);
            return true;
        }
        if (IsSelected()) {
            SetSelected(false);
            DragTo(event, true);
            NotifyElementAction(this);
            return true;
        }
    }
    if (key != nullptr && key->GetDevice() == DEVICE_KEYBOARD && key->IsPressed() && HasFocus()) {
        if (key->GetKey() == KEY_LEFT || key->GetKey() == KEY_RIGHT) {
            SetValue(key->GetKey() == KEY_LEFT ? mValue - mStep : mValue + mStep, true);
            NotifyElementAction(this);
            return true;
        }
    }
    return GuiButton::OnInputEvent(event);
}

void GuiSlider::SetMouseOver(bool over)
{
    if (IsSelected())
        ShowStateNode(over ? STATE_DOWN_OVER : STATE_DOWN);
    else if (over != IsMouseOver())
        ShowStateNode(over ? STATE_OVER : STATE_NORMAL);
    GuiButton::SetMouseOver(over);
}

} // namespace Ro3
