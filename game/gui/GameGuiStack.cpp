#include "game/gui/GameGuiStack.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/objects/Rtti.h"
#include "gui/elements/GuiElement.h"

namespace Ro3 {

GameGuiStack::~GameGuiStack() = default;

void GameGuiStack::OnElementAction(GuiElement* element)
{
    if (element != nullptr) {
        const Rtti* button = Rtti::Find("Ro3.GuiButton");
        const Rtti* slider = Rtti::Find("Ro3.GuiSlider");
        const Rtti& type = element->GetType();
        const bool buttonLike = button != nullptr && type.IsDerived(*button);
        const bool sliding = slider != nullptr && type.IsDerived(*slider);
        if (buttonLike && !sliding) {
            if (Application* application = GetSystemApplication())
                application->OnButtonClick();
        }
    }
    GuiStack::OnElementAction(element);
}

} // namespace Ro3
