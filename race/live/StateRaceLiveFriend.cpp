/*
 * Carries out one friend request at a time for the start menu and shows its progress and outcome
 * in dialogs. Activation sends a search or a removal, depending on the program-wide friend action,
 * and HandleEvent reads that same action to know what an answer means. A search that finds a
 * player leads to a second request, for which AddFriend switches the action to adding. The friend
 * row keeps the nick between request and answer and is what the mode's friend list is given at the
 * end.
 */
#include "race/live/StateRaceLiveFriend.h"

#include "app/application/SessionErrors.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/dialogs/GuiDialog.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Session.h"
#include "race/base/RaceModeBase.h"
#include "race/live/LiveFriendList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveFriend, "StateRaceLiveFriend", ModeStateBase);

namespace {

// Lives outside the state object so that the start menu can set it before the push and read it
// after the pop. AddFriend changes it as well, so after a search that led to an addition the menu
// reads kActionAdding.
int32_t gLiveFriendAction = StateRaceLiveFriend::kActionSearch;

// "name" followed by one or more digits.
bool IsFriendHitButton(const String& id)
{
    const char* text = id.GetText();
    // The test for the end of the text refuses a bare "name", which the digit loop alone would let
    // through.
    if (std::strncmp(text, "name", 4) != 0 || text[4] == '\0')
        return false;
    for (const char* c = text + 4; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// A user id written as a decimal number, any fraction dropped; 0 otherwise.
int32_t FriendHitNumber(const String& text)
{
    const double value = std::strtod(text.GetText(), nullptr);
    // Checked before the cast because converting a double outside the int32_t range is undefined.
    // The negated form also catches NaN. "12.9" gives 12, while "3000000000" and text without a
    // number give 0.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

int32_t StateRaceLiveFriend::GetFriendAction() { return gLiveFriendAction; }

void StateRaceLiveFriend::SetFriendAction(int32_t action) { gLiveFriendAction = action; }

StateRaceLiveFriend::StateRaceLiveFriend() : mFriend(new GhostRankInfo()) {}

StateRaceLiveFriend::~StateRaceLiveFriend() = default;

RaceModeBase* StateRaceLiveFriend::GetMode() const
{
    // Null without a state manager or when its owner is not a race mode, so callers have to test
    // the result.
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceModeBase*>(manager->GetOwner()) : nullptr;
}

void StateRaceLiveFriend::SetFriendNick(const std::wstring& nick) { mFriend->SetPlayerName(nick); }

bool StateRaceLiveFriend::SendBatch(std::unique_ptr<CommandBatch> batch)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = host != nullptr ? host->GetSession(0) : nullptr;
    if (session == nullptr) {
        LogError("StateRaceLiveFriend: no server session");
        return false;
    }
    NetworkProfile* profile = host->GetProfile();
    // The user data is set anew before each request; without a profile the nick, password and user
    // name go out empty.
    session->SetUserData(host->GetOption("edition"), host->GetOption("language"),
                         profile != nullptr ? profile->GetNickname() : std::wstring(),
                         profile != nullptr ? profile->GetPassword() : String(), host->GetVersionHashText(),
                         profile != nullptr ? profile->GetUsername() : std::wstring());
    // The batch leaves the unique_ptr here. Passing this state along lets HandleEvent tell its own
    // answers from those of other senders by their user data.
    session->SendRequest(batch.release(), GetMode(), this, false);
    return true;
}

void StateRaceLiveFriend::OpenBox(const String& dialog, const String& token, const String& key)
{
    SetTextKey(token, key);
    if (OpenMainDialog(dialog, -1, -1, true) == nullptr)
        LogError("StateRaceLiveFriend: dialog '%s' missing", dialog.GetText());
}

void StateRaceLiveFriend::Send(std::unique_ptr<CommandBatch> batch)
{
    SendBatch(std::move(batch));
    OpenBox("networkbox", "networkbox_message", "transfer_getfriends");
}

void StateRaceLiveFriend::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    auto batch = std::make_unique<CommandBatch>();
    RaceModeBase* mode = GetMode();
    const std::wstring& nick = mFriend->GetPlayerName();
    if (gLiveFriendAction == kActionSearch) {
        // Race type 3 is searched by the race's extra value, other types by track and weather,
        // with -1 for both when there is no mode.
        if (mode != nullptr && mode->GetRaceType() == 3)
            batch->Add(new CommandQueryPlayers(this, nick, mode->GetRaceExtra()));
        else
            batch->Add(new CommandQueryPlayers(this, nick, mode != nullptr ? mode->GetTrackId() : -1,
                                               mode != nullptr ? mode->GetWeatherId() : -1));
    } else {
        // The last argument 0 asks for the removal of the friend, where AddFriend passes 1.
        batch->Add(new CommandSetFriend(this, nick, 0));
    }
    Send(std::move(batch));
}

void StateRaceLiveFriend::AddFriend(const std::wstring& nick, int32_t number)
{
    // The action has to change before the answer arrives: HandleEvent would otherwise take the
    // reply to "setfriend" for search results. The nick and number are kept in mFriend, which the
    // mode's friend list receives once the server has agreed.
    gLiveFriendAction = kActionAdding;
    mFriend->SetPlayerName(nick);
    mFriend->SetTime(number);
    auto batch = std::make_unique<CommandBatch>();
    batch->Add(new CommandSetFriend(this, nick, 1));
    Send(std::move(batch));
}

// Reads the search reply and chooses the next step by the number of hits. False is returned for an
// unreadable reply alone; a missing dialog is logged and still counts as handled.
bool StateRaceLiveFriend::ShowHits(CommandBatch* batch)
{
    auto* search = dynamic_cast<CommandQueryPlayers*>(batch != nullptr ? batch->GetCommand(0) : nullptr);
    Array<Ptr<GhostRankInfo>> first(0, 1);
    Array<Ptr<GhostRankInfo>> hits(0, 1);
    if (search == nullptr || !search->ParseResponse(first, hits))
        return false;
    GuiDialog* list = OpenMainDialog("friend_add_list", -1, -1, true);
    if (hits.GetQuantity() == 0) {
        OpenBox("messagebox", "messagebox_message", "message_nofriends");
        return true;
    }
    if (hits.GetQuantity() == 1) {
        AddFriend(hits[0]->GetPlayerName(), hits[0]->GetTime());
        return true;
    }
    if (list == nullptr) {
        LogError("StateRaceLiveFriend: dialog 'friend_add_list' missing");
        return true;
    }
    // Walks the buttons, not the hits: with 3 hits, "name0" to "name2" are filled and the
    // remaining buttons are hidden, while hits beyond the tenth are not offered. The loop also
    // ends at the first button the dialog lacks.
    for (int32_t n = 0; n < kMaxListedHits; ++n) {
        char id[16];
        std::snprintf(id, sizeof(id), "name%d", n);
        GuiElement* button = list->FindElementById(id, false);
        if (button == nullptr)
            break;
        if (n >= hits.GetQuantity()) {
            button->SetVisible(false);
            continue;
        }
        if (auto* text = dynamic_cast<GuiText*>(button))
            text->SetPlainText(hits[n]->GetPlayerName(), false);
        // The hit's number travels in the button's user id as decimal text; OnGuiEvent reads it
        // back when the button is pressed.
        char number[16];
        std::snprintf(number, sizeof(number), "%d", hits[n]->GetTime());
        button->SetUserId(number);
    }
    return true;
}

bool StateRaceLiveFriend::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    // Events that are not answers to this state, or that come while no GUI stack exists, belong to
    // the base class.
    if (answer == nullptr || answer->GetUserData() != this || GetGuiStack() == nullptr)
        return ModeStateBase::HandleEvent(event);
    auto* stack = dynamic_cast<GuiStackAccess*>(GetDialogStack());
    String box;
    if (answer->GetErrorCode() != 0) {
        box = "messagebox";
        if (HandleSessionError(stack, answer->GetErrorCode(), box, answer->GetErrorMessage()))
            OpenMainDialog(box, -1, -1, true);
        return true;
    }
    CommandBatch* batch = answer->GetBatch();
    // A missing batch counts as malformed, so the CommandFailed case below can rely on having one.
    int32_t status = batch != nullptr ? batch->GetStatus() : CommandBatch::Malformed;
    if (status == CommandBatch::Answered) {
        RaceModeBase* mode = GetMode();
        auto* friends = dynamic_cast<LiveFriendList*>(mode);
        if (gLiveFriendAction == kActionAdding) {
            // The list is told before the pop because the start menu redraws its friend rows as
            // soon as it resumes.
            if (friends != nullptr)
                friends->AddStartMenuFriend(mFriend.Get());
            if (mode != nullptr)
                mode->PopState();
            return true;
        }
        if (gLiveFriendAction == kActionRemove) {
            if (friends != nullptr)
                friends->RemoveStartMenuFriend(mFriend->GetPlayerName());
            if (mode != nullptr)
                mode->PopState();
            return true;
        }
        if (ShowHits(batch))
            return true;
        // A search reply that could not be read is reported like a malformed batch, with the
        // network error box.
        status = CommandBatch::Malformed;
    }
    switch (status) {
    case CommandBatch::GaveUp:
        OpenBox("networkbox_retry", "networkbox_retry_message", "message_network_retry");
        break;
    case CommandBatch::CommandFailed:
        box = "messagebox";
        if (HandleSessionError(stack, batch->GetErrorCode(), box, batch->GetErrorMessage()))
            OpenMainDialog(box, -1, -1, true);
        break;
    case CommandBatch::Malformed:
        OpenBox("networkbox", "networkbox_message", "message_network_error");
        break;
    default:
        break;
    }
    return true;
}

void StateRaceLiveFriend::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr)
        return;
    const String& id = element->GetId();
    RaceModeBase* mode = GetMode();
    if (id == "cancel" || id == "okay") {
        if (mode != nullptr)
            mode->PopState();
        return;
    }
    if (id == "retry") {
        // The same request again, with the same friend action and nick.
        Ptr<StateMachineState> self(this);
        // The local pointer holds a reference to this state, so it outlives the pop and can be
        // pushed again.
        if (mode != nullptr) {
            mode->PopState();
            mode->PushState(this);
        }
        return;
    }
    if (IsFriendHitButton(id)) {
        CloseMainDialog();
        auto* text = dynamic_cast<GuiText*>(element);
        AddFriend(text != nullptr ? text->GetText() : std::wstring(), FriendHitNumber(element->GetUserId()));
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Ro3
