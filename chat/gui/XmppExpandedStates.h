#pragma once
// The expanded looks of the chat overlay beside the client: the not-paired
// explanation and the add-friend question. Each opens its dialog and
// collapses to the button on its toggle.
#include "chat/ChatRecord.h"
#include "chat/XmppRosterEntry.h"
#include "chat/gui/XmppMode.h"
#include "chat/gui/XmppStateClient.h"
#include "modestates/ModeStateBase.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Ro3 {

class GuiDialog;
class XmppMode;

namespace Xmpp {

class StateNotPaired : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    virtual XmppMode* GetMode() const;
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;
    // The dialog that explains the manager's state, or null when none does
    // (paired, or idle with only the collapsed toggle row).
    static const char* ChooseDialog(bool gameUserLoggedIn, bool linkConnected, int32_t loginState,
                                    bool chatUserLoggedIn);

private:
    void OpenExplanation(const char* dialogId);
    // The chat program's web page opens once the program has ended.
    void LeaveForWebsite();
    // Pairs the accounts with the typed chat password, sent only encoded.
    void SendPassword(GuiDialog* dialog);
};

class StateAddFriend : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    virtual XmppMode* GetMode() const;
    // Sets the player name and forgets the chat user id found for the last one.
    void SetUserName(const std::wstring& name);
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual void OnSearchResult(const std::vector<XmppRosterEntry>& entries);
    const std::wstring& GetUserName() const { return mUserName; }
    const std::wstring& GetChatUserId() const { return mChatUserId; }

private:
    void PokePlayer();

    std::wstring mUserName;
    std::wstring mChatUserId;
};

} // namespace Xmpp
} // namespace Ro3
