#pragma once
// The mode that runs beside every other mode from start-up to shut-down and
// owns the overlays that can appear over any screen: it queues pushed chat
// messages and friend-match invitations and releases them one at a time when
// the player is free, keeps queued invitations up to date with the server's
// friend-match pushes, shows popups that close by themselves and the help box
// of a screen, and hosts the small network states that send a message or the
// achievements and accept or refuse an invitation. A game replaces a state by
// overriding its factory and its accessor.
#include "app/application/CommonModeAccess.h"
#include "app/modes/Mode.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Ro3 {

class PushEventFriendMatchBase;
class StateHelpBox;
class StateMessageReceived;
class StatePopup;
class StateSendAchievements;
class StateSendMessage;

namespace Common {
class StateAcceptMatchInvitation;
class StateFriendMatchInvitation;
class StateRefuseMatchInvitation;
} // namespace Common

class CommonModeBase : public Mode, public CommonModeAccess {
    RO3_DECLARE_RTTI
public:
    struct MessageEntry {
        std::wstring sender;
        std::wstring message;
    };
    // Player states: 1 joined, 2 accepted, 3 refused, others as the server sent them.
    struct Invitation {
        std::wstring inviter;
        int32_t raceMode = 0;
        int32_t trackId = 0;
        std::vector<std::wstring> players;
        std::vector<int32_t> states;
        int32_t tournamentId = 0;
    };

    CommonModeBase();
    ~CommonModeBase() override;

    // Creates and registers the states: help box, send message, message
    // received, popup, send achievements, invitation, accept, refuse.
    void Initialize() override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    // True when the friend-match push was consumed.
    virtual bool OnFriendMatchEvent(PushEventFriendMatchBase* event);

    virtual StatePopup* CreatePopup();
    virtual StateHelpBox* CreateHelpBox();
    virtual StateSendMessage* CreateSendMessage();
    virtual StateMessageReceived* CreateMessageReceived();
    virtual StateSendAchievements* CreateSendAchievements();
    virtual Common::StateFriendMatchInvitation* CreateFriendMatchInvitation();
    virtual Common::StateAcceptMatchInvitation* CreateAcceptMatchInvitation();
    virtual Common::StateRefuseMatchInvitation* CreateRefuseMatchInvitation();
    virtual StatePopup* GetPopup();
    virtual StateHelpBox* GetHelpBox();
    virtual StateSendMessage* GetSendMessage();
    virtual StateMessageReceived* GetMessageReceived();
    virtual StateSendAchievements* GetSendAchievements();
    virtual Common::StateFriendMatchInvitation* GetFriendMatchInvitation();
    virtual Common::StateAcceptMatchInvitation* GetAcceptMatchInvitation();
    virtual Common::StateRefuseMatchInvitation* GetRefuseMatchInvitation();

    // The texts become the popup state's pending texts; it is pushed unless active.
    virtual void ShowPopups(const std::wstring& header, const std::wstring& line1, const std::wstring& line2);
    void ShowHelpBox(const String& name) override;
    virtual void SendMessage(const std::wstring& receiver, const std::wstring& message);
    // A text to a player through the game server (the chat's word to a player
    // without a chat account): the send-message state takes it.
    virtual void SendGameMessage(const std::wstring& playerName, const std::wstring& text)
    {
        SendMessage(playerName, text);
    }
    virtual void ShowMessageReceived(const std::wstring& sender, const std::wstring& message);
    virtual void SendAchievements();
    virtual void ShowFriendMatchInvitation(const std::wstring& inviter, int32_t raceMode, int32_t trackId,
                                           const std::vector<std::wstring>& players,
                                           const std::vector<int32_t>& states, int32_t tournamentId);
    virtual void AcceptMatchInvitation(const std::wstring& inviter, int32_t inventoryItemId, int32_t type);
    virtual void RefuseMatchInvitation(const std::wstring& inviter, int32_t type);
    // Refuses the first queued invitation of the inviter (type 1) and drops it.
    virtual void RemoveInvitation(const std::wstring& inviter);
    // At the head of the queue.
    virtual void AddInvitation(const std::wstring& inviter, int32_t raceMode, int32_t trackId,
                               const std::vector<std::wstring>& players, const std::vector<int32_t>& states,
                               int32_t tournamentId);
    // A change is stored; with notify the chat program hears 2 (busy) or 1 (free).
    virtual void SetBusy(bool busy, bool notify);
    virtual bool IsIdle() const { return !mBusy; }
    // The application's race flag is the busy flag.
    void SetRacing(bool racing, bool notify) override { SetBusy(racing, notify); }

    const std::list<MessageEntry>& GetMessageQueue() const { return mMessages; }
    const std::list<Invitation>& GetInvitationQueue() const { return mInvitations; }
    float GetInvitationTimer() const { return mInvitationTimer; }

protected:
    // Whether a state of the type is on the stack, on top or not.
    bool IsStateActive(const StateMachineState* state) const;
    static bool IsRaceRunning();
    // The active profile's nickname; empty without one.
    static std::wstring GetOwnNickname();
    static std::wstring GetTrackName(int32_t trackId);
    Invitation* FindInvitation(const std::wstring& inviter);
    void ShowInvitation(const Invitation& invitation);

private:
    std::list<MessageEntry> mMessages;
    std::list<Invitation> mInvitations;
    float mInvitationTimer;
    bool mBusy;
};

} // namespace Ro3
