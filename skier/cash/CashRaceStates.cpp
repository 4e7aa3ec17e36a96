/*
 * Carries one cash run from the start through racing and pausing to the upload of the run, the
 * result pages and the replay. The states share the deadline, the skiers, the overlays and the
 * match list through CashMode, and hand over the rest by reading the previous state on activation.
 * StateCashFinished therefore has to follow StateCashFinishedRace directly to get its messages and
 * sent time. A passed deadline, a finished run or giving up all lead to StateCashFinishedRace,
 * which sends the run and moves on once the server has answered without an error.
 */
#include "skier/cash/CashRaceStates.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/widgets/GuiButton.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Controls.h"
#include "profile/store/Profile.h"
#include "race/events/RaceEvents.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashMode.h"
#include "skier/cash/CashProtocol.h"
#include "skier/cash/CashRules.h"

#include <string>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateCashStarting, "StateCashStarting", StateStarting);
RO3_IMPLEMENT_RTTI(StateCashRacing, "StateCashRacing", StateRaceRacing);
RO3_IMPLEMENT_RTTI(StateCashPaused, "StateCashPaused", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashFinishedRace, "StateCashFinishedRace", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashFinished, "StateCashFinished", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashReplay, "StateCashReplay", StateRaceReplay);

namespace {

constexpr int32_t kCashPauseKey = 16;

// Gives null when the state's mode is not a CashMode, which is why the callers test the result
// before using it.
CashMode* CashModeOf(const StateMachineState* state) { return dynamic_cast<CashMode*>(RaceMenuMode(state)); }

bool CashIsPauseKey(Event* event)
{
    KeyEventFields key;
    return RaceMenuReadKey(event, key) && key.device == 0 && key.key == kCashPauseKey && key.state == 0;
}

bool CashRaceElementIs(GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// Asked about the previous state on activation and the next one on deactivation. A detour through
// the bad-connection state must leave the race as it stands, so the states below then call a more
// basic class's handler and skip their own setup or teardown.
bool CashFromBadConnection(StateMachineState* state)
{
    return state != nullptr && state->IsDerived(StateCashBadConnection::TYPE);
}

// The online overlay's read-out of the seconds left; whether the deadline has passed.
bool CashShowRemaining(CashMode& mode, GuiStack* stack)
{
    // Zero seconds left still counts as in time; the deadline has passed only below zero. With 75
    // seconds left the overlay gets 75000 to format, with -1 it gets the timed-out text. The
    // answer is the same when there is no overlay to write to.
    const int32_t remaining = CashRules::RemainingSeconds(mode.GetDeadline(), CashMode::GetNow());
    if (GuiDialog* overlay = mode.GetOnlineOverlay()) {
        std::wstring text;
        if (remaining < 0) {
            if (stack != nullptr)
                stack->GetComposedText(text, "online", "timed_out");
        } else {
            text = CashMode::FormatTimeOrDash(remaining * 1000, 0);
        }
        SetPlainElementText(overlay, "time", text);
    }
    return remaining < 0;
}

} // namespace

// ---- StateCashStarting

CashMode* StateCashStarting::GetCashMode() const { return CashModeOf(this); }

void StateCashStarting::OnActivation(StateMachineState* previous)
{
    // Coming back from a lost connection must not redo the setup below, which would set the
    // camera, the pause state and the deadline again.
    if (CashFromBadConnection(previous)) {
        ModeStateHelp::OnActivation(previous);
        return;
    }
    StateStarting::OnActivation(previous);
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    mode->SetFocusAvatar(mode->GetPlayerSkier());
    mode->RestoreCameraChoice();
    mode->Resume();
    // The deadline already held goes in with the current time and the result replaces it. This
    // happens on each entry except the return from a bad connection.
    mode->SetDeadline(CashRules::StartDeadline(mode->GetDeadline(), CashMode::GetNow()));
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    Ptr<Controls> controls = profile != nullptr ? profile->GetStoredControls() : nullptr;
    // Without stored controls the key is -1, which fails the range check in Update, so no key can
    // start the run.
    mStartKey = controls ? controls->GetKey(2, 0) : -1;
}

void StateCashStarting::CreateRacers()
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    Ptr<PlayerInfo> player = new PlayerInfo();
    if (profile != nullptr) {
        // The id is read once: each call hands out a copy of its own.
        const String id = profile->GetId();
        // The nickname is used only when it is not empty and the race type is not 0; otherwise the
        // profile id stands in. A player with a nickname therefore still appears under the id in a
        // race of type 0.
        player->SetNick(profile->GetNickname().empty() || mode->GetRaceType() == 0 ? WideFromUtf8(id.GetText())
                                                                                   : profile->GetNickname());
    }
    if (AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr)
        player->SetEdition(config->GetEdition());
    // The player's own look and ski settings (those just chosen in the start
    // menu included), not a new default appearance.
    auto* gameProfile = dynamic_cast<GameProfile*>(profile);
    Ptr<AppearanceSettings> appearance =
        gameProfile != nullptr ? gameProfile->GetAppearanceSettings() : Ptr<AppearanceSettings>();
    // A failure is only logged: the opponent below is set up all the same, and later code has to
    // cope with a null player skier.
    if (mode->CreateCashPlayerSkier(player.Get(), appearance.Get(), mode->GetTopTime()) == nullptr)
        LogError("StateCashStarting: the player's skier could not be made");
    // The opponent is a replay of a stored record and exists only if the mode holds one. The
    // second argument is true only when there is a profile and it has the ghost switched off;
    // without a profile it is false.
    if (RaceData* opponent = mode->GetOpponentRecord())
        mode->SetOpponentSkier(mode->CreateReplaySkier(opponent, profile != nullptr && !profile->GetShowGhost()));
}

void StateCashStarting::OnDeactivation(StateMachineState* next)
{
    if (CashFromBadConnection(next)) {
        ModeStateHelp::OnDeactivation(next);
        return;
    }
    if (CashMode* mode = GetCashMode())
        mode->Resume();
    StateStarting::OnDeactivation(next);
}

void StateCashStarting::Update(double frameTime)
{
    StateStarting::Update(frameTime);
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    // Checked before the start key, so a key held in the very frame the deadline passes no longer
    // starts the run. The mode goes straight to sending the result.
    if (CashShowRemaining(*mode, GetDialogStack())) {
        mode->SetOverlays(0);
        mode->ChangeStateByType(StateCashFinishedRace::TYPE);
        return;
    }
    System* system = GetSystem();
    // The key is polled each frame, not taken from an event, so one already held down on entry
    // starts the run at the next update. The upper limit keeps the code within 16 bits.
    if (system != nullptr && mStartKey >= 0 && mStartKey <= 0xFFFF && system->IsKeyDown(mStartKey)) {
        mode->StartPhysics();
        // Flags left from before the start are cleared first and then polled afresh, so that
        // racing begins with the keys as they are now.
        mode->ClearKeyFlags();
        mode->PollKeys();
        mode->ChangeStateByType(StateCashRacing::TYPE);
    }
}

bool StateCashStarting::HandleEvent(Event* event)
{
    KeyEventFields key;
    // In developer mode the digit keys choose the overlays by number: '7' gives 7 and '0' gives 0.
    // The event counts as handled even when there is no cash mode.
    if (RaceMenuReadKey(event, key) && Application::IsDeveloperMode() && key.state == 0 && key.value >= L'0' &&
        key.value <= L'9') {
        if (CashMode* mode = GetCashMode())
            mode->SetOverlays(key.value - L'0');
        return true;
    }
    return StateStarting::HandleEvent(event);
}

void StateCashStarting::OnEscape()
{
    if (CashMode* mode = GetCashMode())
        mode->ChangeToPaused();
}

// ---- StateCashRacing

CashMode* StateCashRacing::GetCashMode() const { return CashModeOf(this); }

void StateCashRacing::OnActivation(StateMachineState* previous)
{
    // The last checkpoint time survives a bad connection but goes back to 0 on any other entry, a
    // return from the pause menu included.
    if (CashFromBadConnection(previous)) {
        ModeStateBase::OnActivation(previous);
        return;
    }
    StateRaceRacing::OnActivation(previous);
    mLastCheckpointTime = 0;
}

void StateCashRacing::OnDeactivation(StateMachineState* next)
{
    // Stands ahead of the bad-connection branch because the cursor has to be shown again whichever
    // state comes next.
    if (System* system = GetSystem())
        system->ShowCursor(true);
    if (CashFromBadConnection(next)) {
        ModeStateBase::OnDeactivation(next);
        return;
    }
    StateRaceRacing::OnDeactivation(next);
}

bool StateCashRacing::HandleEvent(Event* event)
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr || event == nullptr)
        return StateRaceRacing::HandleEvent(event);
    // Checkpoint events of other racers, such as the replayed opponent, leave the stored time
    // alone. The event is not consumed here: it goes on to the base class at the end.
    if (event->IsDerived(RaceCheckpointEvent::TYPE)) {
        auto* checkpoint = static_cast<RaceCheckpointEvent*>(event);
        if (checkpoint->GetRacer() != nullptr && checkpoint->GetRacer() == mode->GetPlayerSkier())
            mLastCheckpointTime = checkpoint->GetRacer()->GetFinalTime();
    }
    if (event->IsDerived(RaceStoppedEvent::TYPE)) {
        auto* stopped = static_cast<RaceStoppedEvent*>(event);
        // Only the player's own stop is handled and consumed here; that of another racer goes on
        // to the base class. The run enters the statistics however it ended, but only a finished
        // one changes the state.
        if (stopped->GetRacer() != nullptr && stopped->GetRacer() == mode->GetPlayerSkier()) {
            RaceData* record = stopped->GetRaceData();
            mode->AddRaceToStatistics(record);
            // A disqualified or stopped run waits for the deadline or the pause menu.
            if (record != nullptr && record->GetFinishState() == RaceData::FINISHED)
                mode->ChangeStateByType(StateCashFinishedRace::TYPE);
            return true;
        }
    }
    if (CashIsPauseKey(event)) {
        // The mode is paused before the state changes. StateCashPaused undoes this through
        // ResumeRace, which calls Resume before it returns to racing.
        mode->Pause();
        mode->ChangeToPaused();
        return true;
    }
    return StateRaceRacing::HandleEvent(event);
}

void StateCashRacing::Update(double frameTime)
{
    StateRaceRacing::Update(frameTime);
    CashMode* mode = GetCashMode();
    // The base update may already have moved the mode to another state. Going on would then poll
    // keys or change state a second time on behalf of a state that is no longer on top.
    if (mode == nullptr || mode->GetTopState() != this)
        return;
    // A race of type 0 has no deadline while racing; the test comes first, so its overlay time is
    // not rewritten here either.
    if (mode->GetRaceType() != 0 && CashShowRemaining(*mode, GetDialogStack())) {
        mode->Pause();
        mode->SetOverlays(0);
        mode->ChangeStateByType(StateCashFinishedRace::TYPE);
        return;
    }
    mode->PollKeys();
}

// ---- StateCashPaused

void StateCashPaused::OnActivation(StateMachineState* previous)
{
    // mFromRacing has to outlive a bad connection. If it were set again here, the previous state
    // would be the bad-connection one and a paused race would resume at the start instead of on
    // the slope.
    if (CashFromBadConnection(previous)) {
        ModeStateBase::OnActivation(previous);
        return;
    }
    CashModeState::OnActivation(previous);
    OpenMainDialog("cash_paused", -1, -1, true);
    mFromRacing = previous != nullptr && previous->IsDerived(StateCashRacing::TYPE);
}

// Returns to the state the pause came from: racing if that was the previous state, otherwise the
// start. Both the pause key and the resume button end up here, and without a cash mode nothing
// happens.
void StateCashPaused::ResumeRace()
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    mode->Resume();
    if (mFromRacing)
        mode->ChangeStateByType(StateCashRacing::TYPE);
    else
        mode->ChangeToStarting();
}

bool StateCashPaused::HandleEvent(Event* event)
{
    if (CashIsPauseKey(event)) {
        ResumeRace();
        return true;
    }
    return CashModeState::HandleEvent(event);
}

void StateCashPaused::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (CashRaceElementIs(element, "resume")) {
        ResumeRace();
        return;
    }
    // Giving up still goes through the upload. The record has not reached FINISHED by then, so the
    // run is sent as unfinished.
    if (mode != nullptr && CashRaceElementIs(element, "giveup")) {
        mode->SetOverlays(0);
        mode->ChangeStateByType(StateCashFinishedRace::TYPE);
        return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashFinishedRace

void StateCashFinishedRace::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    mMessages.clear();
    mRecordText = String();
    CashMode* mode = GetCashMode();
    Avatar* skier = mode != nullptr ? mode->GetPlayerSkier() : nullptr;
    RaceData* record = skier != nullptr ? skier->GetRaceData() : nullptr;
    // The facts of the run are copied into members once, so a retry sends exactly the same values.
    // Without a record the run goes out as unfinished with time 0. The crash figure is the
    // record's count of missed flag pairs.
    mSentFinished = record != nullptr && record->GetFinishState() == RaceData::FINISHED;
    mSentTime = record != nullptr ? record->GetFinalTime() : 0;
    mSentCrashes = record != nullptr ? record->GetMissedFlagPairs() : 0;
    // A record can only have come from the mode's skier, so mode is not null on the right of the
    // &&. If writing fails, the run is still sent with whatever text there is.
    if (record != nullptr && !mode->SerializeRaceData(Ptr<RaceDataBase>(record), mRecordText))
        LogError("StateCashFinishedRace: the run could not be written as text");
    SendRun();
    // Being late changes only the text in the box, as the run has already been sent above. A
    // finished run at -3 seconds gets the timeout message, one at 0 the usual one, and an
    // unfinished run is not called late.
    const bool late = mode != nullptr && mSentFinished &&
                      CashRules::RemainingSeconds(mode->GetDeadline(), CashMode::GetNow()) < 0;
    ShowBox("networkbox", late ? "message_passed_timeout" : "transfer_sendgame");
}

// Builds a new command from the stored members on each call, which lets OnActivation and the retry
// button share it.
void StateCashFinishedRace::SendRun()
{
    Send(new CashCmdFinishedRace(this, mSentFinished, mSentTime, mSentCrashes, mRecordText));
}

void StateCashFinishedRace::OnReply(CashCommand* command)
{
    auto* finished = dynamic_cast<CashCmdFinishedRace*>(command);
    if (finished == nullptr)
        return;
    // A server error keeps this state open with the error shown, and no message is stored.
    if (finished->GetReplyErrorCode() != 0) {
        ShowServerError(finished->GetReplyErrorMessage());
        return;
    }
    // Has to be stored before the state changes, because StateCashFinished copies the messages
    // from this state when it activates.
    mMessages.push_back(finished->GetMessage());
    if (CashMode* mode = GetCashMode())
        mode->ChangeToFinished();
}

// The state and its stored run stay as they are, so the retry button can send the run again and
// cancel can leave for the start menu.
void StateCashFinishedRace::OnConnectionLost() { ShowBox("networkbox_retry", "message_network_retry"); }

void StateCashFinishedRace::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (mode != nullptr && CashRaceElementIs(element, "cancel")) {
        mode->ChangeToStartMenu();
        return;
    }
    if (CashRaceElementIs(element, "retry")) {
        SendRun();
        ShowBox("networkbox", "transfer_sendgame");
        return;
    }
    CashModeState::OnGuiEvent(element);
}

void StateCashFinishedRace::OnDeactivation(StateMachineState* next) { CashModeState::OnDeactivation(next); }

// ---- StateCashFinished

int32_t StateCashFinished::RankingTime(Avatar* avatar, int32_t checkpoints, bool recorded)
{
    // The ranking time is the one at the last checkpoint, and 0 means no time. With 5 checkpoints,
    // a skier who reached 4 gets 0 and one who reached all 5 gets the time at index 4. The
    // recorded flag picks the figures of the replayed run over the live ones.
    if (avatar == nullptr || checkpoints <= 0)
        return 0;
    const int32_t reached = recorded ? avatar->GetRecordedCheckpointCount() : avatar->GetCheckpointCount();
    if (reached < checkpoints)
        return 0;
    return recorded ? avatar->GetRecordedCheckpointTime(checkpoints - 1) : avatar->GetCheckpointTime(checkpoints - 1);
}

std::wstring StateCashFinished::ResultTimeText(Avatar* racer, int32_t time, bool own)
{
    // Any time above 0 wins over the finish state. Without one, the player's own row reads as
    // given up even when there is no record, while an opponent without a record gets the dash.
    if (time > 0)
        return CashMode::FormatTimeOrDash(time, 3);
    // The player's own run without a finish was given up (or its time ran
    // out); the opponent's only when his record says it ended unfinished.
    RaceData* record = racer == nullptr ? nullptr : own ? racer->GetRaceData() : racer->GetRecordedRaceData();
    const bool ended = record != nullptr && record->GetFinishState() != RaceData::FINISHED &&
                       record->GetFinishState() != RaceData::RACING;
    return own || ended ? CashMode::GaveUpText() : CashMode::FormatTimeOrDash(0, 3);
}

// Fills two rows in finishing order from the given facts alone. Without an opponent the second row
// stays blank, and the player has rank 1 if there is a time.
void StateCashFinished::RankRows(const ResultFacts& facts, ResultRow rows[2])
{
    rows[0] = ResultRow();
    rows[1] = ResultRow();
    auto timeText = [](int32_t time, bool gaveUp) {
        return time > 0 ? CashMode::FormatTimeOrDash(time, 3) : gaveUp ? CashMode::GaveUpText()
                                                                        : CashMode::FormatTimeOrDash(0, 3);
    };
    rows[0].name = facts.ownName;
    rows[0].time = timeText(facts.ownTime, true);
    if (!facts.hasOpponent) {
        rows[0].rank = facts.ownTime > 0 ? L"1" : L"";
        return;
    }
    rows[1].name = facts.opponentName;
    if (!facts.opponentKnown) {
        // No place for anyone while the other run is not known.
        rows[1].time = timeText(0, false);
        return;
    }
    rows[1].time = timeText(facts.opponentTime, facts.opponentGaveUp);
    int32_t times[2] = {facts.ownTime, facts.opponentTime};
    // The times are swapped along with the rows because the ranks below are read from them.
    // Ordered times of 61500 and 62000 give ranks 1 and 2; 61500 and 0 give 1 and a blank.
    if (CashRules::OpponentRanksFirst(facts.ownTime, facts.opponentTime)) {
        std::swap(rows[0], rows[1]);
        std::swap(times[0], times[1]);
    }
    // Only a run with a time has a place.
    rows[0].rank = times[0] > 0 ? L"1" : L"";
    rows[1].rank = times[1] > 0 ? (times[0] > 0 ? L"2" : L"1") : L"";
}

// Looks only at the front of the list, so the matches have to come newest first. The result points
// into the caller's vector and holds only as long as that list is unchanged.
const CashUpdateInfo* StateCashFinished::FindRaceMatch(const std::vector<CashUpdateInfo>& matches, int32_t sentTime,
                                                      bool sentFinished)
{
    if (matches.empty())
        return nullptr;
    // An unfinished run sent with 41200 matches a listed 41200 or 0; a finished one sent with
    // 62000 matches only 62000. Anything else is taken for another race and gives null.
    const CashUpdateInfo& newest = matches.front();
    // A run without a finish may stand without a time (one the deadline ended).
    return newest.own.time == sentTime || (!sentFinished && newest.own.time == 0) ? &newest : nullptr;
}

bool StateCashFinished::IsMatchJudged(const std::wstring& state)
{
    // A match in "checking" may count as raced, but it has no verdict yet.
    return CashMode::IsMatchRaced(state) && state != L"checking";
}

// Reads the profit as text and never converts it to a number, so the amount is shown as the server
// wrote it. In a paid match "-2.50" gives lost with "2.50", "4.00" gives won, and "0.00" has no
// digit from 1 to 9 and gives the neutral text.
StateCashFinished::Verdict StateCashFinished::JudgedVerdict(const CashUpdateInfo& match)
{
    if (match.state == L"void")
        return {"cash_result_void", L"The match is void: nobody pays.", std::wstring()};
    const std::wstring& profit = match.profit;
    const bool lost = !profit.empty() && profit[0] == L'-';
    const std::wstring amount = lost ? profit.substr(1) : profit;
    const bool moved = amount.find_first_of(L"123456789") != std::wstring::npos;
    if (match.state != L"paid" || !moved)
        return {"cash_result_judged", L"The match is judged.", std::wstring()};
    if (lost)
        return {"cash_result_lost", L"The match is judged: you lost [amount].", amount};
    return {"cash_result_won", L"The match is judged: you won [amount].", amount};
}

// Returns the markup, the marker in it and the value to put in the marker's place. Empty markup
// tells ShowPage to fall back to the default title.
StateCashFinished::BoxMessage StateCashFinished::ResultMessage(const CashUpdateInfo* match,
                                                              const std::vector<std::wstring>& messages)
{
    // A missing match counts as "checking", which is not judged. That is what allows *match to be
    // dereferenced in the branch below.
    const std::wstring state = match != nullptr ? match->state : std::wstring(L"checking");
    if (IsMatchJudged(state)) {
        // The server's word from when the run went in ("the result follows
        // once both runs are checked") is out of date once the verdict is in.
        const Verdict verdict = JudgedVerdict(*match);
        return {CashMode::LocalText(verdict.key, verdict.fallback), L"[amount]", verdict.amount};
    }
    if (messages.empty())
        return {};
    // Until the match is judged the box says where it stands.
    const std::wstring standing = state == L"racing" ? L"racing" : L"checking";
    return {L"[message]<br/>" + standing, L"[message]", messages.back()};
}

// Joins what the result page depends on, so that Update can spot a change by comparing strings. A
// new opponent time, name or match state alters it; no match gives an empty string.
std::wstring StateCashFinished::MatchSignature() const
{
    CashMode* mode = GetCashMode();
    const CashUpdateInfo* match = mode != nullptr ? FindRaceMatch(mode->GetMatches(), mSentTime, mSentFinished) : nullptr;
    if (match == nullptr)
        return std::wstring();
    return match->matchId + L"|" + match->state + L"|" + std::to_wstring(match->opponent.time) + L"|" +
           match->opponent.name;
}

void StateCashFinished::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    // The timer starts at 0, so the first update with a positive frame time takes it below zero
    // and leaves page 0 at once.
    mTimer = 0.0;
    mMessages.clear();
    mSentTime = 0;
    mSentFinished = false;
    // After any other state there are no messages and the page count is 0, so the first NextPage
    // goes to the start menu.
    if (auto* source = dynamic_cast<StateCashFinishedRace*>(previous)) {
        mMessages = source->GetMessages();
        mSentTime = source->GetSentTime();
        mSentFinished = source->WasSentFinished();
    }
    mPageCount = static_cast<int32_t>(mMessages.size());
    mPage = 0;
    // Needs the sent time and finish flag set above, since they decide which match is found.
    mShownMatch = MatchSignature();
    ShowPage();
}

// Page 0 shows no dialog, the pages after it show one message each, and the page equal to the
// count is the result. Two messages give one message box and then the result; with a single
// message, page 1 is already the result.
void StateCashFinished::NextPage()
{
    CashMode* mode = GetCashMode();
    if (mPage < mPageCount) {
        if (mPage == 1 && mode != nullptr)
            mode->SetFocusAvatar(nullptr);
        ++mPage;
        ShowPage();
    } else if (mode != nullptr) {
        mode->ChangeToStartMenu();
    }
}

// Works out the result for every page, page 0 included, because the opponent's time also has to
// reach the HUD before any box opens. Update calls this again to redraw the result.
void StateCashFinished::ShowPage()
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    const int32_t checkpoints = mode->GetCheckpointDistances().GetQuantity();
    Avatar* player = mode->GetPlayerSkier();
    Avatar* opponent = mode->GetOpponentSkier();
    ResultFacts facts;
    facts.ownName = player != nullptr ? player->GetPlayerName() : std::wstring();
    facts.ownTime = RankingTime(player, checkpoints, false);
    // The opponent's run as the server lists it once it is in; the run
    // fetched before the race only when the server lists nothing of this race.
    const CashUpdateInfo* match = FindRaceMatch(mode->GetMatches(), mSentTime, mSentFinished);
    // A name of "-" or an empty one means the server lists no opponent yet, and the skier fetched
    // before the race is used if there is one.
    if (match != nullptr && match->opponent.name != L"-" && !match->opponent.name.empty()) {
        facts.hasOpponent = true;
        facts.opponentName = match->opponent.name;
        facts.opponentTime = match->opponent.time;
        // Once the match is checked or judged both runs are in.
        facts.opponentKnown = match->opponent.time > 0 || CashMode::IsMatchRaced(match->state);
        // A listed time of 0 is read by the match state: once the match is raced the opponent gave
        // up, before that the run is simply not known yet.
        facts.opponentGaveUp = facts.opponentKnown && match->opponent.time <= 0;
        // The HUD's card behind the box shows the same run.
        if (facts.opponentKnown)
            mode->SetReportedOpponentTime(facts.opponentTime);
    } else if (opponent != nullptr) {
        facts.hasOpponent = true;
        facts.opponentName = opponent->GetPlayerName();
        facts.opponentTime = RankingTime(opponent, checkpoints, true);
        RaceData* record = opponent->GetRecordedRaceData();
        facts.opponentGaveUp = record != nullptr && record->GetFinishState() != RaceData::FINISHED &&
                               record->GetFinishState() != RaceData::RACING;
        facts.opponentKnown = facts.opponentTime > 0 || facts.opponentGaveUp;
    }
    ResultRow rows[2];
    RankRows(facts, rows);
    // The old box has to go before a new one opens, as a redraw would otherwise stack a second
    // result over the first.
    CloseAllDialogs();
    if (mPage == 0)
        return;
    mode->SetOverlays(0);
    if (mPage < mPageCount) {
        // Page 1 shows message 0. The page lies between 1 and the count here, so the index is in
        // range. The last message is left for the result box.
        SetPlainText("messagebox_message", mMessages[mPage - 1]);
        OpenMainDialog("messagebox", -1, -1, true);
        return;
    }
    const std::wstring state = match != nullptr ? match->state : std::wstring(L"checking");
    const bool judged = IsMatchJudged(state);
    const std::wstring standing = state == L"racing" ? L"racing" : L"checking";
    const BoxMessage message = ResultMessage(match, mMessages);
    if (message.markup.empty())
        SetTextKey("cash_result_message", "race_result_title");
    else
        SetTextWithPlainValue("cash_result_message", message.markup, message.marker, message.value);
    // Fills the elements rank0, name0, time0 and rank1, name1, time1. Names come from players or
    // the server and go in as plain text.
    for (int32_t i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        SetText(("rank" + n).c_str(), rows[i].rank);
        SetPlainText(("name" + n).c_str(), rows[i].name);
        SetText(("time" + n).c_str(), rows[i].time);
    }
    // The verdict is worked out only when judged is true, which implies a match. The temporary
    // strings behind the c_str() pointers live until the call ends.
    LogInfo("StateCashFinished: result %s %s %s / %s %s %s, %s%s%s", Utf8FromWide(rows[0].rank).c_str(),
            Utf8FromWide(rows[0].name).c_str(), Utf8FromWide(rows[0].time).c_str(),
            Utf8FromWide(rows[1].rank).c_str(), Utf8FromWide(rows[1].name).c_str(),
            Utf8FromWide(rows[1].time).c_str(), judged ? Utf8FromWide(state).c_str() : Utf8FromWide(standing).c_str(),
            judged ? " " : "", judged ? JudgedVerdict(*match).key : "");
    OpenMainDialog("cash_result", -1, -1, true);
}

void StateCashFinished::Update(double frameTime)
{
    // The other's run or the verdict came in: the result shows it.
    if (mPage > 0 && mPage >= mPageCount) {
        // Redraws only while the result page is up. The new signature is stored first, so each
        // change leads to one redraw and not one per frame.
        const std::wstring shown = MatchSignature();
        if (shown != mShownMatch) {
            mShownMatch = shown;
            ShowPage();
        }
    }
    if (mPage == 0) {
        mTimer -= frameTime;
        if (mTimer < 0.0)
            NextPage();
    }
    CashModeState::Update(frameTime);
}

bool StateCashFinished::HandleEvent(Event* event)
{
    // Page 0 is skipped with the pause key, the later pages with the return key; anything else
    // goes to the base class.
    if ((mPage == 0 && CashIsPauseKey(event)) || (mPage > 0 && CashIsReturnKey(event))) {
        NextPage();
        return true;
    }
    return CashModeState::HandleEvent(event);
}

void StateCashFinished::OnGuiEvent(GuiElement* element)
{
    if (CashRaceElementIs(element, "okay") || CashRaceElementIs(element, "next")) {
        NextPage();
        return;
    }
    // Leaves for the start menu at once and passes over any pages still to come.
    if (CashRaceElementIs(element, "game")) {
        if (CashMode* mode = GetCashMode())
            mode->ChangeToStartMenu();
        return;
    }
    CashModeState::OnGuiEvent(element);
}

void StateCashFinished::OnDeactivation(StateMachineState* next)
{
    CloseAllDialogs();
    CashModeState::OnDeactivation(next);
}

// ---- StateCashReplay

CashMode* StateCashReplay::GetCashMode() const { return CashModeOf(this); }

void StateCashReplay::OnActivation(StateMachineState* previous)
{
    CashMode* mode = GetCashMode();
    if (mode != nullptr) {
        // Old records are cleared first so that they don't play along with the new ones. The
        // loading has to come before the base activation, which then finds this replay's records
        // in the mode. A text that can't be read is left out without stopping the other.
        mode->ClearRaceData();
        if (auto* source = dynamic_cast<StateCashGetReplay*>(previous)) {
            for (const String* text : {&source->GetData0(), &source->GetData1()}) {
                Ptr<RaceDataBase> record = mode->DeserializeRaceData(*text);
                if (record)
                    mode->AddRaceData(record.Get());
            }
        }
    }
    StateRaceReplay::OnActivation(previous);
    mReplayDialog = OpenDialog("replay", -1, -1, false, false);
}

void StateCashReplay::OnDeactivation(StateMachineState* next)
{
    if (mReplayDialog != nullptr)
        CloseDialog(mReplayDialog, -1);
    // Reset so that a second deactivation can't close the same dialog again.
    mReplayDialog = nullptr;
    StateRaceReplay::OnDeactivation(next);
}

bool StateCashReplay::HandleEvent(Event* event)
{
    return StateRaceReplay::HandleEvent(event);
}

void StateCashReplay::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (mode != nullptr && CashRaceElementIs(element, "game")) {
        // A replay can be left while paused; without this the start menu would be entered with the
        // mode still paused.
        if (mode->IsPaused())
            mode->Resume();
        mode->ChangeToStartMenu();
        return;
    }
    StateRaceReplay::OnGuiEvent(element);
}

} // namespace Ro3
