#pragma once
// What the common mode and its states ask of the chat program: telling it the
// player's status, the presence of a contact, and setting up a contact's
// action button. The chat front end installs its link; without one the common
// mode sends no status and every player counts as no contact.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GuiDialog;

class ChatPresenceLink {
public:
    virtual ~ChatPresenceLink() = default;
    // 2 busy, 1 free.
    virtual void SendActiveStatus(int32_t status, const std::wstring& text) = 0;
    // The presence value the chat program reports for the contact; 0 when the nick is no contact.
    virtual int32_t GetContactPresence(const std::wstring& nick) = 0;
    virtual void SetUpActionButton(GuiDialog* dialog, const String& buttonId, const std::wstring& nick) = 0;
};

// Not owned; null removes it.
void SetChatPresenceLink(ChatPresenceLink* link);
ChatPresenceLink* GetChatPresenceLink();

} // namespace Ro3
