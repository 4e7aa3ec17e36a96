#include "gui/animators/GuiAnimators.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "app/system/System.h"
#include "gui/animators/GuiTransitionControllers.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiRollInAnimator, "Ro3.GuiRollInAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiRollOutAnimator, "Ro3.GuiRollOutAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiPopInAnimator, "Ro3.GuiPopInAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiPopOutAnimator, "Ro3.GuiPopOutAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiScrollUpAnimator, "Ro3.GuiScrollUpAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiFlipInAnimator, "Ro3.GuiFlipInAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiFlipOutAnimator, "Ro3.GuiFlipOutAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiWaitAnimator, "Ro3.GuiWaitAnimator", GuiAnimator);
RO3_IMPLEMENT_RTTI(GuiLoadTexturesAnimator, "Ro3.GuiLoadTexturesAnimator", GuiAnimator);

namespace {

constexpr double ELEMENT_DURATION = 0.5;
constexpr double SCROLL_DURATION = 60.0;
constexpr double FLIP_DURATION = 0.2;
constexpr double LOAD_DURATION = 0.1;
constexpr float BUTTON_OVERSHOOT = 0.1f;

bool IsButton(const GuiElement* element)
{
    // Buttons come from the widget layer; the record is looked up by name.
    static const Rtti* const buttonType = Rtti::Find("Ro3.GuiButton");
    return buttonType != nullptr && element->IsDerived(*buttonType);
}

GuiLoadTexturesAnimator::TexturesPendingQuery gPendingQuery = nullptr;

} // namespace

GuiRollInAnimator::GuiRollInAnimator(GuiDialog* dialog, double time) : GuiAnimator(dialog, time, ELEMENT_DURATION)
{
    Attach();
}

bool GuiRollInAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiRollInController(FrameOf(element), GetStartTime(), GetDuration()));
}

GuiRollOutAnimator::GuiRollOutAnimator(GuiDialog* dialog, double time) : GuiAnimator(dialog, time, ELEMENT_DURATION)
{
    Attach();
}

bool GuiRollOutAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiRollOutController(FrameOf(element), GetStartTime(), GetDuration()));
}

GuiPopInAnimator::GuiPopInAnimator(GuiDialog* dialog, double time) : GuiAnimator(dialog, time, ELEMENT_DURATION)
{
    Attach();
}

bool GuiPopInAnimator::SetupElement(GuiElement* element)
{
    if (element == nullptr)
        return false;
    const float overshoot = IsButton(element) ? BUTTON_OVERSHOOT : 0.0f;
    return AddController(element, new GuiPopInController(FrameOf(element), overshoot, GetStartTime(), GetDuration()));
}

GuiPopOutAnimator::GuiPopOutAnimator(GuiDialog* dialog, double time) : GuiAnimator(dialog, time, ELEMENT_DURATION)
{
    Attach();
}

bool GuiPopOutAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiPopOutController(FrameOf(element), GetStartTime(), GetDuration()));
}

GuiScrollUpAnimator::GuiScrollUpAnimator(GuiDialog* dialog, double time) : GuiAnimator(dialog, time, SCROLL_DURATION)
{
    SetupElement(dialog);
}

bool GuiScrollUpAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiScrollUpController(FrameOf(element), GetStartTime(), GetDuration()));
}

GuiFlipInAnimator::GuiFlipInAnimator(GuiDialog* dialog, double time, bool left)
    : GuiAnimator(dialog, time, FLIP_DURATION), mLeft(left)
{
    SetupElement(dialog);
}

bool GuiFlipInAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiFlipInController(FrameOf(element), mLeft, GetStartTime(), GetDuration()));
}

GuiFlipOutAnimator::GuiFlipOutAnimator(GuiDialog* dialog, double time, bool left)
    : GuiAnimator(dialog, time, FLIP_DURATION), mLeft(left)
{
    SetupElement(dialog);
}

bool GuiFlipOutAnimator::SetupElement(GuiElement* element)
{
    return element != nullptr &&
           AddController(element, new GuiFlipOutController(FrameOf(element), mLeft, GetStartTime(), GetDuration()));
}

GuiWaitAnimator::GuiWaitAnimator(GuiDialog* dialog, double time, double duration) : GuiAnimator(dialog, time, duration)
{}

GuiLoadTexturesAnimator::GuiLoadTexturesAnimator(GuiDialog* dialog, GuiAnimator* wrapped)
    : GuiAnimator(dialog, 0.0, LOAD_DURATION), mWrapped(wrapped)
{}

GuiLoadTexturesAnimator::~GuiLoadTexturesAnimator()
{
    delete mWrapped;
}

void GuiLoadTexturesAnimator::SetTexturesPendingQuery(TexturesPendingQuery query)
{
    gPendingQuery = query;
}

bool GuiLoadTexturesAnimator::AreTexturesPending()
{
    if (gPendingQuery != nullptr)
        return gPendingQuery();
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;
    return textures != nullptr && !textures->AreAllTexturesLoaded();
}

bool GuiLoadTexturesAnimator::IsFinished(double time)
{
    if (AreTexturesPending())
        return false;
    GuiDialog* dialog = GetDialog();
    GuiAnimator* wrapped = mWrapped;
    mWrapped = nullptr;
    if (dialog == nullptr) {
        delete wrapped;
        return false;
    }
    dialog->ShowLoaded();
    if (wrapped != nullptr)
        wrapped->SetStartTime(time);
    // This deletes the load-textures animator itself: nothing of it may be
    // touched afterwards.
    dialog->SetAnimator(wrapped);
    return false;
}

} // namespace Ro3
