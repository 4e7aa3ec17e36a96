/*
 * Runs the chat overlay in a small GUI and follows it through its looks: hidden, collapsed button,
 * client, not paired and add friend. Messages are parsed by the mode's own manager, which updates
 * roster and login state; the mode answers with popups, other looks or new button icons, some at
 * once and some on the next frame. Input comes from held keys, key events and GUI events. The
 * Overlay fixture holds all of this, and time passes in it as its Frame is called. It starts
 * hidden, so most tests run a frame first to reach the button.
 */
#include "chat/gui/XmppMode.h"

#include "app/application/KeyStateAccess.h"
#include "chat/ChatWorld.h"
#include "chat/gui/XmppExpandedStates.h"
#include "chat/XmppMessageParser.h"
#include "chat/gui/XmppOverlayStates.h"
#include "chat/RosterChangedEvent.h"
#include "chat/gui/XmppStateClient.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "modestates/CommonModeBase.h"
#include "modestates/CommonStates.h"
#include "support/LogCapture.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace XmppModeTestLocal {

using Ro3::XmppManager;
using Ro3::XmppMode;
using Ro3::XmppRosterEntry;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::EntryFields;
using Ro3ChatTest::S;
namespace Xmpp = Ro3::Xmpp;

// A reduced layout with the dialog and element ids that the looks and the tests search for.
// ChooseDialog can also return names that are not in it, such as xmpp_version_error; that test
// compares the name without opening the dialog.
const char* kGui = "<gui>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='xmpp_button' width='0.2'><button id='toggle_client'/><button id='toggle_client_nc'/>"
                   "<p id='newmsg'>!</p></dialog>"
                   "<dialog id='xmpp_popup' width='0.3'><img id='img'/><p id='header'/><p id='text'/></dialog>"
                   "<dialog id='xmpp_roster_pane' width='0.3'><button id='toggle_client'/></dialog>"
                   "<dialog id='xmpp_chat_pane' width='0.3'><p id='title'/><p id='messages' lines='6'/>"
                   "<input id='input'/><button id='send'/></dialog>"
                   "<dialog id='xmpp_notpaired' width='0.6'><button id='toggle_client'/></dialog>"
                   "<dialog id='xmpp_addfriend' width='0.6'><button id='xmpp_yes'/><button id='xmpp_no'/></dialog>"
                   "<dialog id='xmpp_processing' width='0.4'><p id='wait'>...</p></dialog>"
                   "<dialog id='xmpp_add_existing_friend' width='0.4'><p id='xmpp_add_existing_friend_text'/>"
                   "<button id='okay'/></dialog>"
                   "<dialog id='xmpp_confirm_add_user' width='0.4'><p id='xmpp_confirm_add_user_text'/>"
                   "<button id='xmpp_yes'/><button id='xmpp_no'/></dialog>"
                   "<dialog id='xmpp_confirm_poke_user' width='0.4'><p id='xmpp_confirm_poke_user_text'/>"
                   "<button id='xmpp_yes'/><button id='xmpp_no'/></dialog>"
                   "<dialog id='xmpp_no_3D_user' width='0.4'><p id='why'>log in</p></dialog>"
                   "<dialog id='xmpp_users_not_associated' width='0.4'><input id='input' type='2'/>"
                   "<button id='send'/></dialog>"
                   "<dialog id='xmpp_goto_url' width='0.4'><button id='xmpp_yes'/><button id='xmpp_no'/></dialog>"
                   "<dialog id='players' width='0.6'><button id='xmpp_action0'/><button id='xmpp_action1'/></dialog>"
                   "</gui>";

// A keyboard the tests set by hand: a key counts as fully pressed (1.0) while its pair of device
// and key is in down, whatever time is asked for.
class FakeKeys : public Ro3::KeyStateAccess {
public:
    float GetKeyState(int32_t device, int32_t key, double) override
    {
        return down.count({device, key}) != 0 ? 1.0f : 0.0f;
    }
    void ApplyEventsUntil(double) override {}
    void DispatchMouseEvents() override {}
    void GetMousePosition(float& x, float& y) override { x = y = 0.0f; }
    void TakeMouseMovement(float& dx, float& dy) override { dx = dy = 0.0f; }
    std::set<std::pair<int32_t, int32_t>> down;
};

// The chat mode, initialised and open in the hidden look.
struct Overlay {
    // Stands ahead of the mode because members are built in this order and destroyed in reverse:
    // the GUI and the system exist before the mode and outlast it.
    ChatWorld world{kGui};
    // Owned by the system once set.
    FakeKeys& keys = *new FakeKeys();
    XmppMode mode;

    Overlay()
    {
        // The square pictures are put on.
        Ro3::Ptr<Ro3::Node> scene(new Ro3::Node());
        Ro3WidgetTest::AddPicture(*scene, "xmppQuad", 1.0f, 1.0f, Ro3WidgetTest::kRed);
        Ro3WidgetTest::AddPicture(*scene, "xmppBtnicon_send", 1.0f, 1.0f, Ro3WidgetTest::kGreen);
        Ro3WidgetTest::AddPicture(*scene, "xmppBtnicon_addbuddy", 1.0f, 1.0f, Ro3WidgetTest::kBlue);
        world.scope.gui->RegisterScene(scene.Get());
        world.scope.system.SetKeyStateTable(&keys);
        mode.Initialize();
        // Every test therefore begins in the hidden look, and the first frame decides whether it
        // stays there.
        mode.OnActivation(mode.GetStateHidden());
    }
    // The body runs before any member is destroyed, so the mode is deactivated while the GUI and
    // the key table still exist.
    ~Overlay()
    {
        mode.OnDeactivation();
    }
    XmppManager& Manager() { return *mode.GetManager(); }
    // Advances the application's time with the frame.
    void Frame(double seconds)
    {
        // Moved before the update, so the mode already finds the new time in this frame.
        world.scope.application.time += seconds;
        mode.Update(seconds);
    }
    bool Active(const Ro3::Rtti& type) const { return mode.IsActiveType(type); }
    // Pairs without a connection by handing the messages straight to the manager. Ann is a friend
    // (4) and Zed has declined (2). Both have an account of this game, so they can be found by
    // player name.
    void Pair()
    {
        Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1));
        Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", L"Ann", 4, 1, {{2, L"Ski", L"Ann"}}) +
                               L" " + EntryFields(L"zed@chat", L"Zed", 2, 1, {{2, L"Ski", L"Zed"}}));
    }
    // Looks in the button look's stack and gives null while there is no stack or no popup in it,
    // so a test can ask at any time.
    Ro3::GuiDialog* Popup()
    {
        auto* button = mode.GetStateButton();
        return button != nullptr && button->GetDialogStack() != nullptr ? button->FindDialog("xmpp_popup") : nullptr;
    }
    std::wstring PopupText()
    {
        auto* text = Popup() != nullptr ? dynamic_cast<Ro3::GuiText*>(Popup()->FindElementById("text", false)) : nullptr;
        return text != nullptr ? text->GetText() : L"";
    }
    // Connects the mode's manager to the peer and takes its first word off.
    bool Connect()
    {
        // Both sides have to move for a connection: the frame lets the manager try, and the peer
        // accepts. It counts as open when both ends say so.
        const bool open = Ro3ChatTest::PollUntil(
            [&] {
                Frame(0.016);
                world.peer.TryAccept();
            },
            [&] { return world.peer.IsConnected() && Manager().IsLinkConnected(); });
        std::string first;
        // The greeting is taken off here, so the next Sent returns what the test itself caused.
        // Any other first word fails the connection.
        return open && Sent(first) && first == "getVersion";
    }
    // Runs only the manager (the looks stay as the test left them) until a word arrives.
    bool Sent(std::string& text, double seconds = 30.0)
    {
        return Ro3ChatTest::PollUntil(
            [&] {
                Manager().Update(0.016);
                world.peer.ReadAvailable();
            },
            [&] { return world.peer.TakeFrame(text); }, seconds);
    }
    // The result tells whether the mode took the event or left it to others.
    bool Key(int32_t key, bool pressed)
    {
        Ro3::KeyEvent event;
        event.Set(0, key, 0, pressed, nullptr);
        return mode.HandleEvent(&event);
    }
};

TEST(XmppModeTest, HiddenGivesWayToTheButtonWhenNoRaceRuns)
{
    Overlay overlay;
    EXPECT_TRUE(overlay.Active(Xmpp::StateHidden::TYPE));
    // The shared flag is what tells the mode that a race runs: while it is set, even several
    // frames leave the overlay hidden.
    overlay.world.scope.system.SetSharedFlag(true);
    overlay.Frame(0.1);
    overlay.Frame(0.1);
    EXPECT_TRUE(overlay.Active(Xmpp::StateHidden::TYPE));
    overlay.world.scope.system.SetSharedFlag(false);
    overlay.Frame(0.1);
    overlay.Frame(0.1);
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // A race hides the overlay unless the player wants it shown while racing.
    overlay.world.scope.system.SetSharedFlag(true);
    overlay.Frame(0.1);
    EXPECT_TRUE(overlay.Active(Xmpp::StateHidden::TYPE));
}

TEST(XmppModeTest, WithTheStartupFlagHiddenWaitsForTheLink)
{
    Overlay overlay;
    // With this flag the end of a race is not enough: hidden also waits for the link, whereas in
    // the test before the button came without one.
    overlay.mode.SetHiddenStateFlag();
    // The link down again: the next attempt comes after a second of frame time.
    overlay.Manager().GetConnection()->Close();
    // 5 frames of 0.05 s make 0.25 s, well short of the second before the next attempt, so the
    // overlay must still be hidden.
    for (int i = 0; i < 5; ++i)
        overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateHidden::TYPE));
    ASSERT_TRUE(Ro3ChatTest::PollUntil(
        [&] {
            overlay.Frame(0.016);
            overlay.world.peer.TryAccept();
        },
        [&] { return overlay.Active(Xmpp::StateButton::TYPE); }));
    EXPECT_TRUE(overlay.Manager().IsLinkConnected());
}

TEST(XmppModeTest, PopupsLastFourSecondsAfterTheLastAndShareOneDialog)
{
    Overlay overlay;
    overlay.Frame(0.1);
    ASSERT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    overlay.Pair();
    overlay.Manager().ParseMessage(L"message " + S(L"ann@chat") + L" " + S(L"first"));
    ASSERT_NE(overlay.Popup(), nullptr);
    EXPECT_EQ(overlay.PopupText(), L"first");
    // 30 frames of 0.1 s are 3 s: the first popup is still inside its 4 s when the second message
    // arrives.
    for (int i = 0; i < 30; ++i)
        overlay.Frame(0.1);
    ASSERT_NE(overlay.Popup(), nullptr);
    Ro3::GuiDialog* shown = overlay.Popup();
    overlay.Manager().ParseMessage(L"message " + S(L"ann@chat") + L" " + S(L"second"));
    // The same dialog gets the new text; another popup is not put on top of it.
    EXPECT_EQ(overlay.Popup(), shown);
    EXPECT_EQ(overlay.PopupText(), L"second");
    int open = 0;
    for (Ro3::GuiDialog* dialog : overlay.mode.GetStateButton()->GetOpenDialogs())
        open += dialog->GetId() == "xmpp_popup" ? 1 : 0;
    EXPECT_EQ(open, 1);
    // The 4 s start again with the second popup.
    for (int i = 0; i < 39; ++i)
        overlay.Frame(0.1);
    // 39 frames make 3.9 s since the second message, but 6.9 s since the first: the popup would be
    // gone if the time had not started again.
    EXPECT_NE(overlay.Popup(), nullptr);
    // Two frames instead of one step clearly past 4 s, as sums of 0.1 are not exact in floating
    // point.
    overlay.Frame(0.1);
    overlay.Frame(0.1);
    EXPECT_EQ(overlay.Popup(), nullptr);
    // Off in the settings: no popup.
    overlay.Manager().SetShowPopups(false);
    overlay.Manager().ParseMessage(L"message " + S(L"ann@chat") + L" " + S(L"third"));
    EXPECT_EQ(overlay.Popup(), nullptr);
    // The setting goes through the manager to the player, where it is kept.
    EXPECT_FALSE(overlay.world.Player().GetShowPopups());
}

TEST(XmppModeTest, AContactsPopupShowsTheContactsPictureAndNoneWithout)
{
    Overlay overlay;
    overlay.Frame(0.1);
    ASSERT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    overlay.Pair();
    // A picture is 48 by 48 pixels of 4 bytes each, 9216 bytes in all.
    overlay.Manager().ReceivedAvatarUpdated(L"ann@chat", std::vector<uint8_t>(48 * 48 * 4, 0x7F));
    ASSERT_EQ(overlay.Manager().FindRosterEntryById(L"ann@chat")->picture.written, 1);
    overlay.Manager().ParseMessage(L"message " + S(L"ann@chat") + L" " + S(L"hello"));
    // The message sorted the roster: Ann's entry is looked up again.
    const Ro3::XmppImgCell& cell = overlay.Manager().FindRosterEntryById(L"ann@chat")->picture;
    ASSERT_NE(overlay.Popup(), nullptr);
    auto* image = dynamic_cast<Ro3::GuiImage*>(overlay.Popup()->FindElementById("img", false));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsVisible());
    EXPECT_EQ(image->GetSource(), Ro3::String("xmppQuad"));
    Ro3::LMesh* mesh = Xmpp::StateClient::CreateMeshCopy(overlay.Popup(), "img").Get();
    ASSERT_NE(mesh, nullptr);
    Ro3::LockableEffect* effect = mesh->GetEffect(0);
    ASSERT_NE(effect, nullptr);
    // The popup shows the texture that holds the users' pictures and picks out Ann's part by
    // texture coordinates. The corners are therefore compared with her cell: corner 0 with its
    // left edge, corner 2 with its bottom.
    EXPECT_EQ(effect->GetTexture(0), overlay.Manager().GetUserImgTexture());
    const std::vector<Ro3::Vector2f> uv = Ro3::ReadTextureCoordinates(effect, 0);
    ASSERT_EQ(uv.size(), 4u);
    EXPECT_FLOAT_EQ(uv[0].x, cell.uvLeft);
    EXPECT_FLOAT_EQ(uv[2].y, cell.uvBottom);
    // The roster row still learns that the picture changed.
    EXPECT_EQ(cell.written, 1);
    // Zed has no picture: his popup shows none.
    overlay.Manager().ParseMessage(L"message " + S(L"zed@chat") + L" " + S(L"hi"));
    // The popup dialog is shared, so Ann's picture has to be hidden for a contact without one. The
    // image pointer still holds because the dialog was reused.
    EXPECT_FALSE(image->IsVisible());
}

// The shortcut acts when it is released: all its keys held together arm it, and the first one let
// go toggles the overlay and disarms it.
TEST(XmppModeTest, ShortcutArmsWhenHeldAndTogglesOnceWhenBroken)
{
    Overlay overlay;
    overlay.Frame(0.1);
    overlay.Pair();
    ASSERT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    const double now = overlay.world.scope.application.time;
    // Each record holds a device, a key, a value and the time at which the shortcut was set.
    overlay.mode.SetShortcut({{0, 30, 1.0f, now}, {0, 31, 1.0f, now}});
    overlay.keys.down = {{0, 30}, {0, 31}};
    // Held from the moment it was set: within 0.25 s it does not arm.
    overlay.Frame(0.1);
    EXPECT_FALSE(overlay.mode.IsArmed());
    // Letting go of keys that never armed toggles nothing, so the press that set the shortcut does
    // not open the chat.
    overlay.keys.down.clear();
    overlay.Frame(0.1);
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // With this frame 0.3 s have passed since the shortcut was set, beyond the 0.25 s, so the next
    // press can arm it.
    overlay.Frame(0.1);
    overlay.keys.down = {{0, 30}, {0, 31}};
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.mode.IsArmed());
    // Holding on changes nothing; the overlay waits for the release.
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    overlay.keys.down = {{0, 31}};
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateClient::TYPE));
    EXPECT_FALSE(overlay.mode.IsArmed());
    // The second key goes up after the toggle. It must not count as another break, or the client
    // would close again at once.
    overlay.keys.down.clear();
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateClient::TYPE));
    // Not paired: the same shortcut opens the explanation instead, and back.
    overlay.keys.down = {{0, 30}, {0, 31}};
    // One press and release from the client leads back to the button.
    overlay.Frame(0.05);
    overlay.keys.down.clear();
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // The two keys of the shortcut are stored with the player.
    EXPECT_EQ(overlay.world.Player().GetShortcuts().size(), 2u);
}

TEST(XmppModeTest, TheExpandedOverlayTakesInputAndEscapeReleasedCollapsesIt)
{
    Overlay overlay;
    overlay.Frame(0.1);
    Ro3::MouseEvent click(0.5f, 0.5f);
    // Collapsed, the overlay leaves mouse events to whatever else wants them.
    EXPECT_FALSE(overlay.mode.HandleEvent(&click));
    overlay.mode.ShowNotPaired();
    EXPECT_TRUE(overlay.mode.HandleEvent(&click));
    // Expanded, it takes the press of escape too but does not act on it; the release below is what
    // collapses it.
    EXPECT_TRUE(overlay.Key(XmppMode::kEscapeKey, true));
    EXPECT_TRUE(overlay.Active(Xmpp::StateNotPaired::TYPE));
    EXPECT_TRUE(overlay.Key(XmppMode::kEscapeKey, false));
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // Without a pairing the add-friend look explains that first.
    overlay.mode.OpenAddFriend(L"Bob");
    EXPECT_TRUE(overlay.Active(Xmpp::StateNotPaired::TYPE));
    overlay.mode.ShowButton();
    overlay.Pair();
    overlay.mode.OpenAddFriend(L"Bob");
    EXPECT_TRUE(overlay.Active(Xmpp::StateAddFriend::TYPE));
    // The name given to OpenAddFriend is kept by the state, which needs it for its search.
    EXPECT_EQ(overlay.mode.GetStateAddFriend()->GetUserName(), L"Bob");
    overlay.Key(XmppMode::kEscapeKey, false);
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
}

TEST(XmppModeTest, BuddyButtonsShowSendForContactsAndAddForOthers)
{
    Overlay overlay;
    overlay.Frame(0.1);
    overlay.Pair();
    Ro3::GuiDialog* dialog = overlay.mode.GetStateButton()->OpenDialog("players", 0, -1, false, true);
    ASSERT_NE(dialog, nullptr);
    auto* button = dynamic_cast<Ro3::GuiButton*>(dialog->FindElementById("xmpp_action0", false));
    ASSERT_NE(button, nullptr);
    struct Case {
        std::wstring player;
        bool visible;
        const char* tooltip;
    };
    // Being in the roster is not enough for a message: a friend gets the send button, while a
    // contact who declined is treated like a stranger and gets the add button. The player's own
    // name and an empty one hide the button.
    const std::vector<Case> cases = {
        {L"Ann", true, "xmpp_ttig_msg"},  // friends
        {L"Zed", true, "xmpp_ttig_add"},  // declined
        {L"Nobody", true, "xmpp_ttig_add"},
        {L"Skier", false, ""},            // the player's own name
        {L"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.player.begin(), c.player.end()));
        // Cleared before each case so that a tooltip found afterwards comes from this call; for a
        // hidden button it has to stay empty.
        button->SetTooltip("");
        overlay.mode.UpdateBuddyButton(button, c.player, L"Skier");
        EXPECT_EQ(button->IsVisible(), c.visible);
        EXPECT_STREQ(button->GetTooltip().GetText(), c.tooltip);
        if (c.visible) {
            EXPECT_EQ(button->GetImageName(), std::string(c.tooltip) == "xmpp_ttig_msg" ? "xmppBtnicon_send"
                                                                                         : "xmppBtnicon_addbuddy");
            EXPECT_NE(button->GetIconNode(), nullptr);
        }
    }
    // The chat action of a contact opens the chat with it; of a stranger, the add-friend question.
    overlay.mode.UpdateBuddyButton(button, L"Ann", L"Skier");
    // The click does what the last UpdateBuddyButton prepared for this player.
    overlay.mode.OnGuiEvent(button);
    EXPECT_TRUE(overlay.Active(Xmpp::StateClient::TYPE));
    // The shown pane is an index into the roster, so it is turned into the contact's id to
    // compare; a negative one would mean that no chat is shown.
    const int32_t shown = overlay.mode.GetStateClient()->GetShownPane();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(overlay.Manager().GetRoster()[static_cast<size_t>(shown)].id, L"ann@chat");
    overlay.mode.ShowButton();
    overlay.mode.UpdateBuddyButton(button, L"Nobody", L"Skier");
    overlay.mode.OnGuiEvent(button);
    EXPECT_TRUE(overlay.Active(Xmpp::StateAddFriend::TYPE));
}

TEST(XmppModeTest, AChangedRosterGivesTheActionButtonsOfEveryStackTheirIcons)
{
    Overlay overlay;
    overlay.Frame(0.1);
    // One list of players in the overlay's own stack, one on another screen's stack.
    Ro3::GuiDialog* own = overlay.mode.GetStateButton()->OpenDialog("players", 0, -1, false, true);
    Ro3::GuiStack other(overlay.world.scope.gui, "other");
    // Makes the GUI know this stack; the mode has to find buttons outside its own stack as well.
    other.Register();
    Ro3::GuiDialog* elsewhere = other.OpenDialog("players", -1, 0, "", false);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    auto action = [](Ro3::GuiDialog* dialog, const char* id) {
        return dynamic_cast<Ro3::GuiButton*>(dialog->FindElementById(id, false));
    };
    for (Ro3::GuiDialog* dialog : {own, elsewhere}) {
        // The buttons carry the player's name as their user id, from which the mode later picks
        // the icon.
        action(dialog, "xmpp_action0")->SetUserId("Ann");
        action(dialog, "xmpp_action1")->SetUserId("Zed");
    }
    // Dialogs still loading are not looked at; a pass of the GUI shows them.
    overlay.world.scope.application.time += 1.0;
    overlay.world.scope.gui->Update();
    overlay.Pair();
    // Only a change of the entries looks at the buttons.
    Ro3::Xmpp::RosterChangedEvent message(false);
    overlay.mode.HandleEvent(&message);
    // Neither the pairing nor an event carrying false has touched the buttons so far.
    EXPECT_EQ(action(elsewhere, "xmpp_action0")->GetIconNode(), nullptr);
    Ro3::Xmpp::RosterChangedEvent changed(true);
    overlay.mode.HandleEvent(&changed);
    // One event has to reach both stacks, with the same choice in each: send for the friend Ann,
    // add for Zed, who declined.
    for (Ro3::GuiDialog* dialog : {own, elsewhere}) {
        Ro3::GuiButton* friendButton = action(dialog, "xmpp_action0");
        Ro3::GuiButton* declinedButton = action(dialog, "xmpp_action1");
        EXPECT_EQ(friendButton->GetImageName(), "xmppBtnicon_send");
        EXPECT_STREQ(friendButton->GetTooltip().GetText(), "xmpp_ttig_msg");
        EXPECT_EQ(declinedButton->GetImageName(), "xmppBtnicon_addbuddy");
        EXPECT_STREQ(declinedButton->GetTooltip().GetText(), "xmpp_ttig_add");
        ASSERT_NE(friendButton->GetIconNode(), nullptr);
        ASSERT_NE(declinedButton->GetIconNode(), nullptr);
    }
    // The icons stand over the buttons' edges by the same part everywhere: an icon set
    // at a tenth over the button's size is as big as the chat's.
    Ro3::GuiButton* reference = action(own, "xmpp_action1");
    // Holds the chat's icon node on its own, because SetIcon puts another one in its place and the
    // two are compared afterwards.
    Ro3::Ptr<Ro3::Node> chatIcon(reference->GetIconNode());
    reference->SetIcon("xmppQuad", 1.1f);
    EXPECT_FLOAT_EQ(reference->GetIconNode()->GetLocal().GetScale().x, chatIcon->GetLocal().GetScale().x);
    // The second stack is local to this test, so its dialogs are closed before it goes out of
    // scope.
    other.CloseAll();
}

} // namespace XmppModeTestLocal

namespace XmppModeTestLocal {

TEST(XmppModeTest, PairingAcceptedWhileExpandedOpensTheClientButNotFromTheButton)
{
    Overlay overlay;
    overlay.Frame(0.1);
    ASSERT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    overlay.Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1));
    // A collapsed overlay stays collapsed: pairing alone must not open the client over the game.
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // Ends the first pairing, so that the next authSuccess is a change of state again.
    overlay.Manager().ParseMessage(L"authFailed 0");
    overlay.mode.ShowNotPaired();
    overlay.Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1));
    // No frame lies between: accepting the pairing switches the look during ParseMessage, while
    // its loss is noticed by the update of the next frame.
    EXPECT_TRUE(overlay.Active(Xmpp::StateClient::TYPE));
    // Losing the pairing in the client shows the explanation on the next frame.
    overlay.Manager().ParseMessage(L"authFailed 3");
    overlay.Frame(0.05);
    EXPECT_TRUE(overlay.Active(Xmpp::StateNotPaired::TYPE));
}

TEST(XmppModeTest, AGroupRaceAnnouncementShowsItsTrackAndDurationInAPopup)
{
    Overlay overlay;
    overlay.Frame(0.1);
    ASSERT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    overlay.Manager().ParseMessage(L"groupRace 1 9 3 2 " + S(L"Crew") + L" 1700000000000 3725 0 0 " + S(L""));
    ASSERT_NE(overlay.Popup(), nullptr);
    // No track list in this application: the track text is the key of its name.
    EXPECT_EQ(overlay.PopupText(), L"dialog_track_ - 01:02:05");
    auto* header = dynamic_cast<Ro3::GuiText*>(overlay.Popup()->FindElementById("header", false));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetText(), L"Group race");
}

TEST(XmppModeTest, TheNotPairedLookExplainsTheFirstMissingStepInOrder)
{
    struct Case {
        bool gameUser, link;
        int32_t loginState;
        bool chatUser;
        const char* dialog;
    };
    // The first condition that fails decides, whatever comes later. Without a game user even a
    // paired state asks for the game login, and without a link a version error is not mentioned.
    // The chat user matters for LOGIN_NOT_ASSOCIATED: without one the answer is xmpp_no_xmpp_user,
    // with one xmpp_users_not_associated. Paired and idle have nothing to explain and give null.
    const Case cases[] = {
        {false, false, XmppManager::LOGIN_PAIRED, true, "xmpp_no_3D_user"},
        {true, false, XmppManager::LOGIN_VERSION_ERROR, true, "xmpp_no_connection"},
        {true, true, XmppManager::LOGIN_VERSION_ERROR, false, "xmpp_version_error"},
        {true, true, XmppManager::LOGIN_NOT_ASSOCIATED, false, "xmpp_no_xmpp_user"},
        {true, true, XmppManager::LOGIN_NOT_ASSOCIATED, true, "xmpp_users_not_associated"},
        {true, true, XmppManager::LOGIN_ALREADY_ASSOCIATED, true, "xmpp_already_associated"},
        {true, true, XmppManager::LOGIN_ASSOCIATION_FAILED, true, "xmpp_association_failed"},
        {true, true, XmppManager::LOGIN_WRONG_PASSWORD, true, "xmpp_association_wrong_pwd"},
        {true, true, XmppManager::LOGIN_OTHER_EDITION, true, "xmpp_association_other_edition"},
        {true, true, XmppManager::LOGIN_WAITING, true, "xmpp_processing"},
        {true, true, XmppManager::LOGIN_PAIRED, true, nullptr},
        {true, true, XmppManager::LOGIN_IDLE, true, nullptr},
    };
    for (const Case& c : cases) {
        const char* chosen = Xmpp::StateNotPaired::ChooseDialog(c.gameUser, c.link, c.loginState, c.chatUser);
        EXPECT_STREQ(chosen != nullptr ? chosen : "none", c.dialog != nullptr ? c.dialog : "none")
            << c.gameUser << c.link << c.loginState << c.chatUser;
    }
    // Shown: the explanation with the toggle row of the collapsed button.
    Overlay overlay;
    // No game login was made, so the first of the conditions picks the dialog.
    overlay.mode.ShowNotPaired();
    overlay.Frame(0.05);
    Xmpp::StateNotPaired* state = overlay.mode.GetStateNotPaired();
    ASSERT_NE(state->FindDialog("xmpp_no_3D_user"), nullptr);
    Ro3::GuiDialog* button = state->FindDialog("xmpp_button");
    ASSERT_NE(button, nullptr);
    // The row holds two toggle buttons, and in this look toggle_client_nc takes the place of
    // toggle_client.
    EXPECT_FALSE(button->FindElementById("toggle_client", false)->IsVisible());
    EXPECT_TRUE(button->FindElementById("toggle_client_nc", false)->IsVisible());
}

TEST(XmppModeTest, AddFriendFindsThePlayerUnderThisGamesLowerCaseKeyOrOffersAGameMessage)
{
    Overlay overlay;
    overlay.Frame(0.1);
    overlay.Pair();
    // A contact already: nothing to ask the chat program.
    overlay.mode.OpenAddFriend(L"Ann");
    Xmpp::StateAddFriend* state = overlay.mode.GetStateAddFriend();
    EXPECT_NE(state->FindDialog("xmpp_add_existing_friend"), nullptr);
    // The name was found in the roster, so no search is started and there is nothing to wait for.
    EXPECT_EQ(state->FindDialog("xmpp_processing"), nullptr);
    overlay.mode.ShowButton();

    overlay.mode.OpenAddFriend(L"Bob");
    ASSERT_TRUE(overlay.Active(Xmpp::StateAddFriend::TYPE));
    // Bob is in no roster entry, so a search goes out and the waiting dialog stays until
    // OnSearchResult brings the answer.
    EXPECT_NE(state->FindDialog("xmpp_processing"), nullptr);
    // Same game id and same user name, but the number 3 makes its key "3_ski". Both parts of the
    // key have to match the running game's "2_ski".
    XmppRosterEntry other;
    other.id = L"bob@elsewhere";
    other.platformKeys = {Ro3::XmppMessageParser::MakePlatformKey(3, L"Ski")};
    other.userNames = {L"Bob"};
    XmppRosterEntry here;
    here.id = L"bob@chat";
    // The game's id is "Ski": its accounts are stored under "2_ski".
    here.platformKeys = {Ro3::XmppMessageParser::MakePlatformKey(2, L"Ski")};
    here.userNames = {L"Bob"};
    // The wrong account comes first on purpose: taking the first result, or going by the name
    // alone, would end up with bob@elsewhere.
    state->OnSearchResult({other, here});
    EXPECT_EQ(state->GetChatUserId(), L"bob@chat");
    EXPECT_NE(state->FindDialog("xmpp_confirm_add_user"), nullptr);
    EXPECT_EQ(state->FindDialog("xmpp_processing"), nullptr);
    // Only another game's account: the question of a game message instead.
    state->OnSearchResult({other});
    // The id from the earlier answer is cleared too, so it cannot be used for a player who has no
    // account here.
    EXPECT_EQ(state->GetChatUserId(), L"");
    EXPECT_NE(state->FindDialog("xmpp_confirm_poke_user"), nullptr);
    // Leaving forgets the name; a late answer changes nothing.
    overlay.mode.ShowButton();
    EXPECT_EQ(state->GetUserName(), L"");
    state->OnSearchResult({here});
    EXPECT_EQ(state->GetChatUserId(), L"");
}

TEST(XmppModeTest, TheTypedChatPasswordIsSentOnlyEncodedAndNeverLogged)
{
    Overlay overlay;
    ASSERT_TRUE(overlay.Connect());
    Xmpp::StateNotPaired* state = overlay.mode.GetStateNotPaired();
    overlay.mode.ShowNotPaired();
    // Opened by the test itself, because the login state it is in would not choose this dialog.
    Ro3::GuiDialog* dialog = state->OpenDialog("xmpp_users_not_associated", 0, -1, false, true);
    ASSERT_NE(dialog, nullptr);
    auto* input = dynamic_cast<Ro3::GuiInput*>(dialog->FindElementById("input", false));
    auto* send = dynamic_cast<Ro3::GuiButton*>(dialog->FindElementById("send", false));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(send, nullptr);
    // Nothing typed: nothing goes out.
    state->OnGuiEvent(send);
    std::string text;
    // Waits 0.3 s for a word that must not come, instead of the usual 30 s.
    EXPECT_FALSE(overlay.Sent(text, 0.3)) << text;

    LogCapture log(Ro3::gLogXmpp);
    input->SetText(L"chatSecret9", false);
    state->OnGuiEvent(send);
    ASSERT_TRUE(overlay.Sent(text));
    // Encoded with the application's own function, so the check does not depend on how the
    // encoding works.
    const std::string encoded = overlay.world.scope.application.EncodePassword(L"chatSecret9").GetText();
    // A find from the end limited to position 0 is a test for the start of the text.
    EXPECT_EQ(text.rfind("associate ", 0), 0u) << text;
    EXPECT_NE(text.find("Skier"), std::string::npos) << text;
    EXPECT_NE(text.find(encoded), std::string::npos) << text;
    EXPECT_EQ(text.find("chatSecret9"), std::string::npos) << text;
    EXPECT_FALSE(log.Contains("chatSecret9"));
    // The encoded form is kept out of the log as well as the typed one.
    EXPECT_FALSE(log.Contains(encoded));
    // The request is on its way, and the state stays waiting until the chat program answers.
    EXPECT_EQ(overlay.Manager().GetLoginState(), XmppManager::LOGIN_WAITING);
    // The field forgets the password and the button waits for a new one.
    EXPECT_EQ(input->GetText(), L"");
    EXPECT_TRUE(send->IsDisabled());
}

TEST(XmppModeTest, TheChatProgramsPageOpensOnlyAfterTheProgramEnds)
{
    Overlay overlay;
    Xmpp::StateNotPaired* state = overlay.mode.GetStateNotPaired();
    overlay.mode.ShowNotPaired();
    Ro3::GuiDialog* dialog = state->OpenDialog("xmpp_goto_url", 0, -1, false, true);
    ASSERT_NE(dialog, nullptr);
    LogCapture log;
    // Saying no closes the question and leaves the exit address empty, so nothing would open when
    // the program ends.
    state->OnGuiEvent(dialog->FindElementById("xmpp_no", false));
    EXPECT_TRUE(overlay.world.scope.system.GetExitUrl().IsEmpty());
    EXPECT_EQ(state->FindDialog("xmpp_goto_url"), nullptr);
    EXPECT_FALSE(log.Contains("Xmpp Website"));

    // The answer above closed the dialog, so the second half needs a new one.
    dialog = state->OpenDialog("xmpp_goto_url", 0, -1, false, true);
    ASSERT_NE(dialog, nullptr);
    state->OnGuiEvent(dialog->FindElementById("xmpp_yes", false));
    // Yes does not open the page at once: the address is stored for the exit, and then the
    // shutdown is asked for.
    EXPECT_STREQ(overlay.world.scope.system.GetExitUrl().GetText(), "https://chat.example.org/download");
    EXPECT_TRUE(log.Contains("System::Shutdown() Xmpp Website"));
}

TEST(XmppModeTest, APlayerWithoutAChatAccountIsAskedThroughAGameMessage)
{
    Overlay overlay;
    Ro3::CommonModeBase common;
    common.Initialize();
    common.OnActivation(nullptr);
    // The game message is written in a state of the common mode, so the application has to know
    // one before the question is answered.
    overlay.world.scope.application.commonMode = &common;
    overlay.Frame(0.1);
    overlay.Pair();
    overlay.mode.OpenAddFriend(L"Bob");
    Xmpp::StateAddFriend* state = overlay.mode.GetStateAddFriend();
    // An empty result means that the player has no chat account, which leads to the game message
    // question.
    state->OnSearchResult({});
    Ro3::GuiDialog* question = state->FindDialog("xmpp_confirm_poke_user");
    ASSERT_NE(question, nullptr);
    state->OnGuiEvent(question->FindElementById("xmpp_yes", false));
    Ro3::StateSendMessage* send = common.GetSendMessage();
    // The overlay hands over to the other mode: its top state is now the message form, filled with
    // the receiver and an invitation, and the overlay itself collapses.
    ASSERT_EQ(common.GetTopState(), send);
    EXPECT_EQ(send->GetReceiver(), L"Bob");
    EXPECT_EQ(send->GetMessage(), L"Come and chat with me");
    EXPECT_TRUE(overlay.Active(Xmpp::StateButton::TYPE));
    // Declared after the overlay, the common mode is destroyed before it. The application's
    // pointer is cleared first so that nothing reaches the mode while the overlay is taken down.
    overlay.world.scope.application.commonMode = nullptr;
    common.OnDeactivation();
}

TEST(XmppModeTest, ShortcutTextsPutModifiersFirstAndGroupRaceTimesCrossMidnight)
{
    Overlay overlay;
    Ro3::System& system = overlay.world.scope.system;
    // The text depends on the key alone, so the other fields keep their defaults.
    auto record = [](int32_t key) {
        XmppMode::KeyRecord r;
        r.key = key;
        return r;
    };
    EXPECT_EQ(Xmpp::StateClient::ShortcutText({}), L"---");
    const std::wstring ctrl = system.GetKeyDisplayName(29);
    const std::wstring shift = system.GetKeyDisplayName(42);
    const std::wstring a = system.GetKeyDisplayName(30);
    // The names are the system's (the test system has no key table: "#30").
    ASSERT_FALSE(ctrl.empty());
    ASSERT_NE(ctrl, a);
    // The order of pressing does not matter for modifiers: key 30 with key 29 gives the same text
    // either way round.
    EXPECT_EQ(Xmpp::StateClient::ShortcutText({record(30), record(29)}), ctrl + L"+" + a);
    EXPECT_EQ(Xmpp::StateClient::ShortcutText({record(29), record(30)}), ctrl + L"+" + a);
    EXPECT_EQ(Xmpp::StateClient::ShortcutText({record(30), record(29), record(42)}), shift + L"+" + ctrl + L"+" + a);
    // Neither key is a modifier here, so they stay in the order in which they were recorded.
    EXPECT_EQ(Xmpp::StateClient::ShortcutText({record(30), record(48)}), a + L"+" + system.GetKeyDisplayName(48));

    Ro3::ChatRecord race;
    race.start.Parse("20261216233000");
    race.durationSeconds = 3600;
    // 3600 s from 23:30 end at 00:30 on the next day. The date is written for the start alone, so
    // the end shows just its time.
    EXPECT_EQ(Xmpp::StateClient::GroupRaceTimeText(race), L"16.12. 23:30 - 00:30");
    race.durationSeconds = 0;
    // Without a duration the end equals the start and is still written.
    EXPECT_EQ(Xmpp::StateClient::GroupRaceTimeText(race), L"16.12. 23:30 - 23:30");
}

} // namespace XmppModeTestLocal
