#pragma once
// The expanded looks of the chat overlay: the client (roster and chat), the
// not-paired explanation and the add-friend question. Each opens its dialog
// and collapses to the button on its toggle; their panes build on these.
#include "chat/ChatRecord.h"
#include "chat/XmppRosterEntry.h"
#include "chat/gui/XmppMode.h"
#include "modestates/ModeStateBase.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Ro3 {

class XmppMode;

namespace Xmpp {

class StateClient : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    virtual XmppMode* GetMode() const;
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    // Opens the chat with the contact of the id.
    virtual void OpenChatById(const std::wstring& id);
    virtual void OnRosterReset() {}
    virtual void OnEntryRemoved(size_t) {}
    virtual void OnRowsSwapped(size_t, size_t) {}
    virtual void OnSearchResults(const std::vector<XmppRosterEntry>& entries) { mSearchResults = entries; }
    virtual void RefreshGroupRacePane() {}
    const std::wstring& GetOpenChatId() const { return mOpenChatId; }

    // The keys' display names joined by "+", modifiers in front; "---" for none.
    static std::wstring ShortcutText(const std::vector<XmppMode::KeyRecord>& keys);
    // "DD.MM. hh:mm - hh:mm": the start's day, month and time and the end's
    // time (start plus duration), in local time.
    static std::wstring GroupRaceTimeText(const ChatRecord& record);

private:
    std::wstring mOpenChatId;
    std::vector<XmppRosterEntry> mSearchResults;
};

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
    std::wstring mUserName;
    std::wstring mChatUserId;
};

} // namespace Xmpp
} // namespace Ro3
