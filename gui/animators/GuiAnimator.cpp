#include "gui/animators/GuiAnimator.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "core/scene/SceneObject.h"
#include "gui/animators/GuiTransitionControllers.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "scene/Node.h"

namespace Ro3 {

// A root type of its own: animators are no engine objects.
Rtti GuiAnimator::TYPE("Ro3.GuiAnimator", nullptr);

GuiAnimator::GuiAnimator(GuiDialog* dialog, double startTime, double duration)
    : mDialog(dialog), mStartTime(startTime), mDuration(duration)
{}

GuiAnimator::~GuiAnimator()
{
    const int32_t count = mControllers.GetQuantity();
    if (mElements.GetQuantity() == count) {
        for (int32_t i = 0; i < count; ++i)
            mElements[i]->DetachController(mControllers[i].Get());
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        KeyframeController* controller = mControllers[i].Get();
        if (SceneObject* driven = controller->GetObject())
            driven->DetachController(controller);
    }
}

void GuiAnimator::ReservedHook(int32_t) {}

void GuiAnimator::Attach()
{
    if (mDialog == nullptr)
        return;
    Array<GuiElement*> elements;
    mDialog->CollectElements(GuiElement::TYPE, elements, false);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i)
        if (!SetupElement(elements[i]))
            break;
}

bool GuiAnimator::SetupElement(GuiElement*)
{
    return false;
}

bool GuiAnimator::Update(double)
{
    return true;
}

bool GuiAnimator::IsFinished(double time)
{
    return mStartTime + mDuration < time;
}

void GuiAnimator::SetStartTime(double time)
{
    mStartTime = time;
}

KeyframeController* GuiAnimator::GetController(int32_t index) const
{
    return index >= 0 && index < mControllers.GetQuantity() ? mControllers[index].Get() : nullptr;
}

GuiElement* GuiAnimator::GetElement(int32_t index) const
{
    return index >= 0 && index < mElements.GetQuantity() ? mElements[index] : nullptr;
}

GuiTransitionFrame GuiAnimator::FrameOf(const GuiElement* element)
{
    GuiTransitionFrame frame;
    frame.x = element->GetX();
    frame.y = element->GetY();
    frame.width = element->GetWidth();
    frame.height = element->GetHeight();
    if (Node* node = element->GetSceneNode()) {
        const Vector3f& scale = node->GetLocal().GetScale();
        frame.scaleX = scale.x;
        frame.scaleY = scale.y;
    }
    return frame;
}

bool GuiAnimator::AddController(GuiElement* element, KeyframeController* controller)
{
    Ptr<KeyframeController> held(controller);
    if (element == nullptr)
        return false;
    mControllers.Append(held);
    // An element without a node carries nothing; it stays listed so that
    // destruction pairs every controller with its element.
    element->AttachController(controller);
    mElements.Append(element);
    return true;
}

} // namespace Ro3
