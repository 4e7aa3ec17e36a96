#pragma once
// The keyframe controllers that move GUI elements when their dialog opens or
// closes: each constructor fills in its keys and timing from the element's
// position and size at set-up, and nothing else differs from a plain
// keyframe controller. All of them clamp: the control time is
// (application time - start - delay) held in [0, duration], so an element
// keeps its first key until its delay has passed and its last key afterwards.
// Translations and scales share one time array; rotations have their own copy.
#include "scene/animation/KeyframeController.h"

namespace Ro3 {

// Where an element stands when its animation is built: its position and size in
// GUI units and the x and y of its scene node's local scale.
struct GuiTransitionFrame {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// Rolls an element down into place like a blind (a half turn about X); the
// delay grows with y, so rows start one after another and all end within the
// animator's duration.
class GuiRollInController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiRollInController(const GuiTransitionFrame& frame, double startTime, double animatorDuration);
};

// The reverse of the roll-in: the element rolls up out of place.
class GuiRollOutController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiRollOutController(const GuiTransitionFrame& frame, double startTime, double animatorDuration);
};

// Grows an element from its centre; overshoot is the fraction by which it swells
// past its size before settling (buttons use 0.1, others 0).
class GuiPopInController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiPopInController(const GuiTransitionFrame& frame, float overshoot, double startTime, double animatorDuration);
};

// Moves an element down by its node's vertical scale.
class GuiPopOutController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiPopOutController(const GuiTransitionFrame& frame, double startTime, double animatorDuration);
};

// Scrolls a whole dialog from below the screen up past its top (credits).
class GuiScrollUpController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiScrollUpController(const GuiTransitionFrame& frame, double startTime, double animatorDuration);
};

// Turns a whole dialog in about a vertical edge (a quarter turn about Y).
class GuiFlipInController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiFlipInController(const GuiTransitionFrame& frame, bool left, double startTime, double animatorDuration);
};

// Turns a whole dialog out about a vertical edge. With the left flag the last
// translation carries the width in its depth component and keeps x.
class GuiFlipOutController : public KeyframeController {
    RO3_DECLARE_RTTI
public:
    GuiFlipOutController(const GuiTransitionFrame& frame, bool left, double startTime, double animatorDuration);
};

} // namespace Ro3
