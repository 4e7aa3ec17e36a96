#pragma once
// The open and close animations of dialogs. Roll and pop animators move every
// element (the dialog itself first) for 0.5 s, each element delayed by its y;
// scroll-up (60 s) and the flips (0.2 s) move the whole dialog; the wait
// animator only holds a closing dialog on screen; the load-textures animator
// keeps an opening dialog hidden until its textures are there and then hands
// the dialog its real open animation.
#include "gui/animators/GuiAnimator.h"

namespace Ro3 {

class GuiRollInAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiRollInAnimator(GuiDialog* dialog, double time);
    bool SetupElement(GuiElement* element) override;
};

class GuiRollOutAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiRollOutAnimator(GuiDialog* dialog, double time);
    bool SetupElement(GuiElement* element) override;
};

// Buttons swell 10 % past their size before settling; other elements do not.
class GuiPopInAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiPopInAnimator(GuiDialog* dialog, double time);
    bool SetupElement(GuiElement* element) override;
};

class GuiPopOutAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiPopOutAnimator(GuiDialog* dialog, double time);
    bool SetupElement(GuiElement* element) override;
};

class GuiScrollUpAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiScrollUpAnimator(GuiDialog* dialog, double time);
    bool SetupElement(GuiElement* element) override;
};

class GuiFlipInAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiFlipInAnimator(GuiDialog* dialog, double time, bool left);
    bool SetupElement(GuiElement* element) override;
    bool IsLeft() const { return mLeft; }

private:
    bool mLeft;
};

class GuiFlipOutAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiFlipOutAnimator(GuiDialog* dialog, double time, bool left);
    bool SetupElement(GuiElement* element) override;
    bool IsLeft() const { return mLeft; }

private:
    bool mLeft;
};

// Keeps a closing dialog on screen, unanimated, for the given time.
class GuiWaitAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiWaitAnimator(GuiDialog* dialog, double time, double duration);
};

// Wraps a dialog's open animation (or none) while the texture manager still
// loads: it never reports finished itself. Once nothing is left to load it
// shows the dialog, starts the wrapped animator at that moment and hands it to
// the dialog, which deletes this animator in the same call. It owns the wrapped
// animator until then, so deleting it earlier deletes both.
class GuiLoadTexturesAnimator : public GuiAnimator {
    RO3_DECLARE_RTTI
public:
    GuiLoadTexturesAnimator(GuiDialog* dialog, GuiAnimator* wrapped);
    ~GuiLoadTexturesAnimator() override;
    bool IsFinished(double time) override;
    GuiAnimator* GetWrapped() const { return mWrapped; }

    // Whether the renderer's texture manager still has work; tests may replace
    // it (null restores the renderer's answer).
    using TexturesPendingQuery = bool (*)();
    static void SetTexturesPendingQuery(TexturesPendingQuery query);
    static bool AreTexturesPending();

private:
    GuiAnimator* mWrapped;
};

} // namespace Ro3
