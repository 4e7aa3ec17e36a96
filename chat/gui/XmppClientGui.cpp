#include "chat/gui/XmppClientGui.h"

#include "gui/stack/GuiStack.h"

namespace Ro3 {
namespace Xmpp {

String ClientGui::RowId(const char* prefix, int32_t row)
{
    return String((std::string(prefix) + std::to_string(row)).c_str());
}

void ClientGui::Show(GuiDialog* dialog, const String& id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

void ClientGui::ShowElement(GuiElement* element, bool shown)
{
    if (element != nullptr)
        element->SetVisible(shown);
}

void ClientGui::Disable(GuiDialog* dialog, const char* id, bool disabled)
{
    if (dialog != nullptr)
        dialog->SetButtonDisabled(id, disabled);
}

bool ClientGui::IdBegins(const String& id, const char* prefix)
{
    const size_t length = std::char_traits<char>::length(prefix);
    return static_cast<size_t>(id.GetLength()) >= length && std::string(id.GetText(), length) == prefix;
}

GuiDialog* ClientGui::DialogOf(GuiElement* element)
{
    for (GuiElement* parent = element; parent != nullptr; parent = parent->GetParent())
        if (auto* dialog = dynamic_cast<GuiDialog*>(parent))
            return dialog;
    return element != nullptr ? element->GetOwner() : nullptr;
}

std::vector<GuiElement*> ClientGui::ElementsWithPrefix(GuiDialog* dialog, const char* prefix)
{
    std::vector<GuiElement*> found;
    if (dialog == nullptr)
        return found;
    Array<GuiElement*> all;
    dialog->CollectElements(GuiElement::TYPE, all, false);
    for (int32_t i = 0; i < all.GetQuantity(); ++i)
        if (all[i] != nullptr && IdBegins(all[i]->GetId(), prefix))
            found.push_back(all[i]);
    return found;
}

std::wstring ClientGui::Text(GuiStack* stack, const char* key)
{
    std::wstring text;
    if (stack != nullptr)
        stack->GetTextOrKey(text, key);
    return text;
}

} // namespace Xmpp
} // namespace Ro3
