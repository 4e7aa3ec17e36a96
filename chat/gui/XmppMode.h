#pragma once
// The chat overlay: a mode above every other one whose states are the
// overlay's looks (hidden, a collapsed button with short popups, the expanded
// client, the not-paired explanation, the add-friend question). It owns the
// chat manager, watches the chat shortcut, hands chat action buttons of any
// dialog to the chat, and while expanded takes every key and mouse event.
#include "app/modes/Mode.h"
#include "chat/XmppRosterEntry.h"
#include "gui/stack/ChatGuiEventHandler.h"
#include "modestates/ChatPresenceLink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class GuiButton;
class XmppManager;

namespace Xmpp {
class StateAddFriend;
class StateButton;
class StateClient;
class StateHidden;
class StateNotPaired;
} // namespace Xmpp

class XmppMode : public Mode, public ChatGuiEventHandler, public ChatPresenceLink {
    RO3_DECLARE_RTTI
public:
    // One key of the chat shortcut, as the input reports keys.
    struct KeyRecord {
        int32_t device = 0;
        int32_t key = 0;
        float value = 0.0f;
        double time = 0.0;
    };
    static constexpr double kShortcutArmDelay = 0.25;
    static constexpr int32_t kEscapeKey = 16;
    static constexpr int32_t kReturnKey = 17;
    static constexpr int32_t kNumEnterKey = 56;
    // The send and add-buddy icons stand a little over the action button's edges.
    static constexpr float kActionIconScale = 1.1f;

    XmppMode();
    ~XmppMode() override;

    // Registers the states, makes the link's first attempt at once and reads the shortcut.
    void Initialize() override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    // The overlay was collapsed by an Escape read from the input queue: that
    // key's release, which reaches the modes afterwards, is not the page
    // below's (it went back a page too). Kept for two frames at most.
    void SwallowEscapeRelease() { mSwallowEscapeFrames = 2; }
    void OnElementAction(GuiElement* element) override;

    virtual Xmpp::StateHidden* GetStateHidden();
    virtual Xmpp::StateButton* GetStateButton();
    virtual Xmpp::StateClient* GetStateClient();
    virtual Xmpp::StateNotPaired* GetStateNotPaired();
    virtual Xmpp::StateAddFriend* GetStateAddFriend();
    virtual void ShowHidden();
    virtual void ShowButton();
    virtual void ShowClient();
    virtual void ShowNotPaired();
    virtual void OpenAddFriend(const std::wstring& playerName);
    virtual void OpenChatWith(const std::wstring& playerName);

    // A chat action button beside a player name: hidden for no name or the
    // player's own, else the send or add-buddy icon by the contact's friendship.
    void UpdateBuddyButton(GuiButton* button, const std::wstring& playerName, const std::wstring& ownName);
    // Chat action buttons of any dialog.
    void OnGuiEvent(GuiElement* element);
    void OnGuiElementAction(GuiElement* element) override { OnGuiEvent(element); }
    void SetHiddenStateFlag();
    // Popups appear only while the collapsed button is the look.
    void ShowPopup(const std::wstring& header, const std::wstring& text, const String& image, bool hideBackground);
    void ShowUserPopup(const std::wstring& header, const std::wstring& text, const XmppImgCell& picture);
    void SetShortcut(const std::vector<KeyRecord>& keys);
    const std::vector<KeyRecord>& GetShortcut() const { return mShortcut; }
    bool IsArmed() const { return mArmed; }

    // What the manager tells the overlay.
    bool IsHiddenOrButton() const;
    bool IsHiddenActive() const;
    void NotifyRosterReset();
    void NotifyEntryRemoved(size_t index);
    void NotifyRowsSwapped(size_t i, size_t j);
    // True when a pane took the results.
    bool DeliverSearchResults(const std::vector<XmppRosterEntry>& entries);
    void RefreshGroupRacePane();

    // What the common mode asks of the chat.
    void SendActiveStatus(int32_t status, const std::wstring& text) override;
    int32_t GetContactPresence(const std::wstring& nick) override;
    void SetUpActionButton(GuiDialog* dialog, const String& buttonId, const std::wstring& nick) override;

    XmppManager* GetManager() const { return mManager.get(); }

private:
    void CheckShortcut();
    void RefreshActionButtons();
    static double ApplicationTime();

    std::unique_ptr<XmppManager> mManager;
    std::vector<KeyRecord> mShortcut;
    bool mArmed;
    // Frames left in which an Escape release is taken by the overlay alone.
    int32_t mSwallowEscapeFrames = 0;
};

} // namespace Ro3
