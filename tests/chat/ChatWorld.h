#pragma once
// A running chat model for tests: the mode-state test system (game "Ski",
// a protocol whose login the test sets), a profile store with one player,
// the chat manager, and a loopback peer in the chat program's place.
#include "app/modes/StateMachineState.h"
#include "chat/ChatTestSupport.h"
#include "chat/XmppConnection.h"
#include "chat/XmppManager.h"
#include "chat/XmppMessageParser.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <string>
#include <vector>

namespace Ro3ChatTest {

inline const char* const kChatStrings =
    "<strings><group>"
    "<string id='xmpp_offline'>offline</string>"
    "<string id='xmpp_is_requesting_friendship'>asks you</string>"
    "<string id='xmpp_useronline'>is online</string>"
    "<string id='xmpp_useraway'>is away</string>"
    "<string id='xmpp_popup_grouprace'>Group race</string>"
    "<string id='xmpp_url'>https://chat.example.org/download</string>"
    "<string id='xmpp_poke_msg'>Come and chat with me</string>"
    "<string id='xmpp_search_confirm'>Add [username]?</string>"
    "<string id='xmpp_search_request_sent'>Friend request sent to [username].</string>"
    "<string id='xmpp_search_no_result'>Nobody found.</string>"
    "</group></strings>";

inline std::wstring S(const std::wstring& text) { return Ro3::XmppMessageParser::MakeString(text); }

// A roster entry's fields as the chat program writes them; accounts are
// (platform, id, user name); the game the contact plays is the first extra
// number, the account's position counted from 1 (0: none).
struct Account {
    int platform;
    std::wstring id;
    std::wstring userName;
};
inline std::wstring EntryFields(const std::wstring& id, const std::wstring& name, int subscription, int presence,
                                const std::vector<Account>& accounts = {}, const std::wstring& status = L"",
                                const std::wstring& playing = L"0")
{
    std::wstring text = S(id) + L" " + S(name) + L" " + std::to_wstring(subscription) + L" " +
                        std::to_wstring(presence) + L" " + S(status) + L" " + playing + L" 7 " + S(L"") + L" " +
                        std::to_wstring(accounts.size());
    for (const Account& account : accounts)
        text += L" " + std::to_wstring(account.platform) + L" " + S(account.id) + L" " + S(account.userName);
    return text;
}

class ChatWorld {
public:
    explicit ChatWorld(const char* gui = "<gui/>") : scope(gui, kChatStrings)
    {
        config.Load(ProfileTest::ParseDocument(
            "<profiles><profile id='me'><player nickname='Skier' password='gamepw'/></profile></profiles>"));
        scope.application.profile = config.FindProfile("me");
    }

    Ro3::Profile& Player() { return *config.FindProfile("me"); }
    void GameLogin(bool in) { scope.protocol->SetLoggedIn(in); }
    void Feed(const std::wstring& text) { manager->ParseMessage(text); }

    // Nothing more arrives within a short while.
    bool NothingSent()
    {
        std::string text;
        return !WaitSent(text, 0.3);
    }

    // Connects the manager to the peer; the manager's "getVersion" is taken off.
    bool Connect()
    {
        const bool open = PollUntil(
            [&] {
                manager->Update(0.016);
                peer.TryAccept();
            },
            [&] { return peer.IsConnected() && manager->IsLinkConnected(); });
        if (!open)
            return false;
        std::string first;
        return WaitSent(first) && first == "getVersion";
    }
    bool WaitSent(std::string& text, double seconds = 30.0)
    {
        return PollUntil(
            [&] {
                manager->Update(0.016);
                peer.ReadAvailable();
            },
            [&] { return peer.TakeFrame(text); }, seconds);
    }

    LoopbackPeer peer;
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig config{&host};
    std::unique_ptr<Ro3::XmppManager> manager = std::make_unique<Ro3::XmppManager>(nullptr);
};

} // namespace Ro3ChatTest
