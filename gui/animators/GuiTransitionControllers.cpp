/*
 * Builds the keys and timing of the dialog open and close animations. Each constructor first has
 * SetTiming turn the start time and delay into a phase and then stores key arrays made by the Make
 * helpers; the sampling is left to the keyframe base class. Rolls and pops run for half the
 * animator's duration and use up to the other half as a delay that grows with y, while the scroll
 * and the flips start at once and use all of it.
 */
#include "gui/animators/GuiTransitionControllers.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiRollInController, "Ro3.GuiRollInController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiRollOutController, "Ro3.GuiRollOutController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiPopInController, "Ro3.GuiPopInController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiPopOutController, "Ro3.GuiPopOutController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiScrollUpController, "Ro3.GuiScrollUpController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiFlipInController, "Ro3.GuiFlipInController", KeyframeController);
RO3_IMPLEMENT_RTTI(GuiFlipOutController, "Ro3.GuiFlipOutController", KeyframeController);

namespace {

constexpr float PI = std::numbers::pi_v<float>;

Ptr<FloatArray> MakeTimes(std::initializer_list<float> values)
{
    auto* data = new float[values.size()];
    int32_t i = 0;
    for (float value : values)
        data[i++] = value;
    return Ptr<FloatArray>(new FloatArray(i, data));
}

Ptr<Vector3fArray> MakeVectors(std::initializer_list<Vector3f> values)
{
    auto* data = new Vector3f[values.size()];
    int32_t i = 0;
    for (const Vector3f& value : values)
        data[i++] = value;
    return Ptr<Vector3fArray>(new Vector3fArray(i, data));
}

// Rotations given as angles about one axis.
Ptr<QuaternionfArray> MakeRotations(const Vector3f& axis, std::initializer_list<float> angles)
{
    auto* data = new Quaternionf[angles.size()];
    int32_t i = 0;
    for (float angle : angles) {
        // A rotation quaternion holds half the angle, cosine first, and needs an axis of unit
        // length. A turn of PI about X gives (0, 1, 0, 0), an angle of 0 the identity (1, 0, 0,
        // 0).
        const float s = std::sin(angle * 0.5f);
        data[i++] = Quaternionf(std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s);
    }
    return Ptr<QuaternionfArray>(new QuaternionfArray(i, data));
}

// Control time = application time - (start + delay), clamped to [0, duration].
void SetTiming(KeyframeController& controller, double startTime, double delay, double duration)
{
    controller.SetRepeatType(Controller::RT_CLAMP);
    controller.SetMinTime(0.0);
    controller.SetMaxTime(duration);
    // With start 100, y 0.5 and an animator of 0.5 s the delay is 0.125 and the phase -100.125, so
    // application time 100.25 samples the keys at 0.125, halfway through the run.
    controller.SetPhase(-(startTime + delay));
    controller.SetFrequency(1.0);
}

// Translation keys, rotation keys about axis, both on the same key times
// (the rotations on their own copy of them).
void SetTurnKeys(KeyframeController& controller, std::initializer_list<float> times,
                 std::initializer_list<Vector3f> translations, const Vector3f& axis,
                 std::initializer_list<float> angles)
{
    // Each temporary Ptr dies at the end of its statement, so the controller must take its own
    // reference during the call. All three lists need the same length.
    controller.SetTranslationKeyTimes(MakeTimes(times).Get());
    controller.SetTranslationKeys(MakeVectors(translations).Get());
    controller.SetRotationKeyTimes(MakeTimes(times).Get());
    controller.SetRotationKeys(MakeRotations(axis, angles).Get());
}

const Vector3f AXIS_X(1.0f, 0.0f, 0.0f);
const Vector3f AXIS_Y(0.0f, 1.0f, 0.0f);

} // namespace

GuiRollInController::GuiRollInController(const GuiTransitionFrame& f, double startTime, double animatorDuration)
{
    // With 0.5 s and y 0.6 the element waits 0.15 s, moves for 0.25 s and ends at 0.4 s. Only a y
    // of at most 1 ends within the animator's duration.
    const double d = animatorDuration * 0.5;
    SetTiming(*this, startTime, f.y * animatorDuration * 0.5, d);
    const float h = f.height;
    // The middle rotation key splits the half turn into two quarter turns, which fixes the way
    // round; the middle translation lies on the straight line between its neighbours.
    SetTurnKeys(*this, {0.0f, float(d / 2), float(d)},
                {Vector3f(f.x, f.y - h, 0.0f), Vector3f(f.x, f.y - h / 2, 0.0f), Vector3f(f.x, f.y, 0.0f)}, AXIS_X,
                {-PI, -PI / 2, 0.0f});
}

GuiRollOutController::GuiRollOutController(const GuiTransitionFrame& f, double startTime, double animatorDuration)
{
    const double d = animatorDuration * 0.5;
    SetTiming(*this, startTime, f.y * animatorDuration * 0.5, d);
    const float h = f.height;
    // The angle runs on from 0 to PI, so the element keeps turning in the same sense as in the
    // roll-in.
    SetTurnKeys(*this, {0.0f, float(d / 2), float(d)},
                {Vector3f(f.x, f.y, 0.0f), Vector3f(f.x, f.y - h / 2, 0.0f), Vector3f(f.x, f.y - h, 0.0f)}, AXIS_X,
                {0.0f, PI / 2, PI});
}

GuiPopInController::GuiPopInController(const GuiTransitionFrame& f, float o, double startTime, double animatorDuration)
{
    const double d = animatorDuration * 0.5;
    SetTiming(*this, startTime, f.y * animatorDuration * 0.5, d);
    const float w = f.width;
    const float h = f.height;
    const float sx = f.scaleX;
    const float sy = f.scaleY;
    Ptr<FloatArray> times = MakeTimes({0.0f, float(d / 4), float(d / 2), float(3 * d / 4), float(d)});
    const Vector3f swollen((1 + o) * sx, (1 + o) * sy, 1 + o);
    // Moving the corner back by half the extra size keeps the centre still: with x 0.3, width 0.2
    // and overshoot 0.1 the corner goes to 0.29 and the width to 0.22, so the centre stays at 0.4.
    const Vector3f swollenAt(f.x - o * w / 2, f.y - o * h / 2, 0.0f);
    SetTranslationKeyTimes(times.Get());
    SetTranslationKeys(MakeVectors({Vector3f(f.x + w / 2, f.y + h / 2, 0.0f), Vector3f(f.x, f.y, 0.0f), swollenAt,
                                    swollenAt, Vector3f(f.x, f.y, 0.0f)})
                           .Get());
    SetScaleKeyTimes(times.Get());
    // A thousandth instead of zero keeps the first scale invertible. With overshoot 0 the last
    // four keys are equal, so the element is full size after a quarter of the run.
    SetVectorScaleKeys(MakeVectors({Vector3f(0.001f * sx, 0.001f * sy, 0.001f), Vector3f(sx, sy, 1.0f), swollen,
                                    swollen, Vector3f(sx, sy, 1.0f)})
                           .Get());
}

GuiPopOutController::GuiPopOutController(const GuiTransitionFrame& f, double startTime, double animatorDuration)
{
    const double d = animatorDuration * 0.5;
    SetTiming(*this, startTime, f.y * animatorDuration * 0.5, d);
    SetTranslationKeyTimes(MakeTimes({0.0f, float(d / 2), float(d)}).Get());
    SetTranslationKeys(MakeVectors({Vector3f(f.x, f.y, 0.0f), Vector3f(f.x, f.y + f.scaleY / 2, 0.0f),
                                    Vector3f(f.x, f.y + f.scaleY, 0.0f)})
                           .Get());
}

GuiScrollUpController::GuiScrollUpController(const GuiTransitionFrame& f, double startTime, double animatorDuration)
{
    SetTiming(*this, startTime, 0.0, animatorDuration);
    SetTranslationKeyTimes(MakeTimes({0.0f, float(animatorDuration)}).Get());
    // The path is 1 plus the height, so a taller dialog scrolls faster: y 0 and height 3 go from 1
    // to -3 in the same time.
    SetTranslationKeys(MakeVectors({Vector3f(f.x, f.y + 1.0f, 0.0f), Vector3f(f.x, f.y - f.height, 0.0f)}).Get());
}

GuiFlipInController::GuiFlipInController(const GuiTransitionFrame& f, bool left, double startTime,
                                         double animatorDuration)
{
    SetTiming(*this, startTime, 0.0, animatorDuration);
    // With the left flag the origin starts at the right edge and slides to x during the turn;
    // without it both translation keys are equal and the dialog only turns.
    const Vector3f first = left ? Vector3f(f.x + f.width, f.y, 0.0f) : Vector3f(f.x, f.y, 0.0f);
    SetTurnKeys(*this, {0.0f, float(animatorDuration)}, {first, Vector3f(f.x, f.y, 0.0f)}, AXIS_Y,
                {left ? -PI / 2 : PI / 2, 0.0f});
}

GuiFlipOutController::GuiFlipOutController(const GuiTransitionFrame& f, bool left, double startTime,
                                           double animatorDuration)
{
    SetTiming(*this, startTime, 0.0, animatorDuration);
    // Without the left flag this is the left flip-in played backwards.
    const Vector3f last = left ? Vector3f(f.x, f.y, f.width) : Vector3f(f.x + f.width, f.y, 0.0f);
    SetTurnKeys(*this, {0.0f, float(animatorDuration)}, {Vector3f(f.x, f.y, 0.0f), last}, AXIS_Y,
                {0.0f, left ? PI / 2 : -PI / 2});
}

} // namespace Ro3
