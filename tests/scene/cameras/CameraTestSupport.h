/*
 * Lets a test set plain fields that a camera then reads through the CameraInput interface. Nothing
 * here advances or resets by itself: a held key or a mouse movement is reported again on every
 * update until the test changes it, and the clocks move only when written. The curve and
 * comparison helpers don't depend on the input.
 */
#pragma once
// What the camera tests share: an input that tests steer (keys down by
// character, mouse buttons, mouse movement, clocks, developer flag, options,
// the active camera) and installs for their lifetime, and straight curves.
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "core/text/String.h"
#include "scene/cameras/CameraInput.h"

#include <cmath>
#include <set>
#include <string>

namespace Ro3Test {

class ScriptedCameraInput : public Ro3::CameraInput {
public:
    ScriptedCameraInput() { Install(this); }
    // Leaves no input installed, not the one that was there before, so of two inputs alive at once
    // the newer takes over and its end uninstalls both.
    ~ScriptedCameraInput() override { Install(nullptr); }

    // The offset of 100 is taken off again in GetKeyStateByHandle: 'W' is 87, its handle is 187,
    // and 187 − 100 finds 87 in keys.
    int32_t GetKeyHandle(wchar_t character) override { return 100 + static_cast<int32_t>(character); }
    float GetKeyStateByHandle(int32_t handle) override { return keys.count(handle - 100) != 0 ? 1.0f : 0.0f; }
    float GetKeyState(int32_t device, int32_t key) override
    {
        return device == DEVICE_MOUSE && buttons.count(key) != 0 ? 1.0f : 0.0f;
    }
    bool IsShiftDown() override { return shift; }
    bool IsControlDown() override { return control; }
    bool IsDeveloperMode() override { return developer; }
    double GetTime() override { return time; }
    double GetElapsedTime() override { return elapsed; }
    Ro3::Vector2f GetMouseDelta() override { return mouse; }
    float GetScreenRatio() override { return ratio; }
    bool GetGameOption(const Ro3::String& name) override { return options.count(name.GetText()) != 0; }
    Ro3::Camera* GetActiveRaceCamera() override { return active; }

    // Sends one event per call, so repeated calls are separate batches, which matters to cameras
    // that take only the first wheel event of a batch.
    void Wheel(float state) { Dispatch({Ro3::CameraInputEvent{DEVICE_MOUSE, KEY_MOUSE_WHEEL, state, 0.0}}); }

    std::set<wchar_t> keys;
    std::set<int32_t> buttons;
    bool shift = false;
    bool control = false;
    bool developer = false;
    double time = 0.0;
    double elapsed = 0.0;
    Ro3::Vector2f mouse{0.0f, 0.0f};
    float ratio = 1.0f;
    std::set<std::string> options;
    Ro3::Camera* active = nullptr;
};

// A straight curve from a to b sampled every unit.
inline Ro3::Ptr<Ro3::SegmentedCurvef> StraightCurve(const Ro3::Vector3f& a, const Ro3::Vector3f& b)
{
    const Ro3::Vector3f points[2] = {a, b};
    Ro3::Ptr<Ro3::SegmentedCurvef> curve(new Ro3::SegmentedCurvef());
    curve->Build(Ro3::SplineCurvef(2, points, 1, false, true), 1.0f);
    return curve;
}

inline bool Near(const Ro3::Vector3f& a, const Ro3::Vector3f& b, float tolerance = 1e-4f)
{
    // Compares axis by axis, not by distance. A NaN makes its comparison false, so it can't pass
    // as near.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

inline bool IsFinite(const Ro3::Matrix3f& m)
{
    for (float value : m.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

} // namespace Ro3Test
