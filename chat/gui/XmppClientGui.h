#pragma once
// The expanded client's ids of its panes and the look-ups its files make in
// their dialogs: elements by id or id prefix, a row's element, shown and
// disabled states, texts of the stack. Every call takes a missing dialog or
// element as nothing to do.
#include "core/text/String.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class GuiStack;

namespace Xmpp {

inline constexpr const char* kRosterPane = "xmpp_roster_pane";
inline constexpr const char* kChatPane = "xmpp_chat_pane";
inline constexpr const char* kSearchPane = "xmpp_search_pane";
inline constexpr const char* kPrefPane = "xmpp_pref_pane";
inline constexpr const char* kHelpPane = "xmpp_help_pane";
inline constexpr const char* kGroupRacePane = "xmpp_grouprace_pane";

class ClientGui {
public:
    // Row r's element X is the element whose id is X followed by r.
    static String RowId(const char* prefix, int32_t row);

    template <class T> static T* Element(GuiDialog* dialog, const String& id)
    {
        return dialog != nullptr ? dynamic_cast<T*>(dialog->FindElementById(id, false)) : nullptr;
    }

    static void Show(GuiDialog* dialog, const String& id, bool shown);
    static void ShowElement(GuiElement* element, bool shown);
    static void Disable(GuiDialog* dialog, const char* id, bool disabled);
    static bool IdBegins(const String& id, const char* prefix);
    // The dialog holding the element: its nearest dialog parent, else its owner.
    static GuiDialog* DialogOf(GuiElement* element);
    // Every element of the dialog whose id begins with the prefix (all of
    // them for an empty prefix).
    static std::vector<GuiElement*> ElementsWithPrefix(GuiDialog* dialog, const char* prefix);
    // The stack's text of the key, or the key itself where it has none.
    static std::wstring Text(GuiStack* stack, const char* key);
};

} // namespace Xmpp
} // namespace Ro3
