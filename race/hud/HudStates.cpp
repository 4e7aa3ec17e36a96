/*
 * Fills in the HUD's cards for the state the HUD is in and moves it on when a key, a passed
 * checkpoint or a timer says so. The states find their HudMode through the state manager's owner
 * and do no card work when there is none. The start key leads from starting to started, and the
 * started, count, freeze and focus states count mRemaining down in Update and then ask for racing.
 * The count state can also hand over to the freeze state, once the opponent reaches the
 * checkpoint. The hidden, racing, pre-checkpoint and finished states request no change themselves
 * and last until something else moves the HUD on.
 */
#include "race/hud/HudStates.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "net/records/GhostRankInfo.h"
#include "profile/store/Controls.h"
#include "profile/store/Profile.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateHudHidden, "StateHudHidden", Hud::StateHudHidden);
// HudStateBase declares no RTTI of its own, so the states built on it name ModeStateBase, the next
// class up, as their parent.
RO3_IMPLEMENT_RTTI(StateHudStarting, "StateHudStarting", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudStarted, "StateHudStarted", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudRacing, "StateHudRacing", Hud::StateHudRacing);
RO3_IMPLEMENT_RTTI(StateHudPreCheckpoint, "StateHudPreCheckpoint", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudCheckpointCount, "StateHudCheckpointCount", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudCheckpointFreeze, "StateHudCheckpointFreeze", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudFocus, "StateHudFocus", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudFinished, "StateHudFinished", ModeStateBase);

namespace {

// A free function because StateHudHidden and StateHudRacing do not derive from HudStateBase and so
// have no GetHudMode. The result is null without a manager, or when its owner is not a HudMode.
HudMode* HudModeOfState(const StateMachineState& state)
{
    StateManager* manager = state.GetStateManager();
    return manager != nullptr ? dynamic_cast<HudMode*>(manager->GetOwner()) : nullptr;
}

// The racer's row of a card: its nick.
void WriteRacerName(HudMode& mode, int32_t entry, Avatar* racer)
{
    RaceData* data = mode.GetRaceDataOf(racer);
    mode.SetHudText(entry, "playername", HudMode::NickOf(data));
    mode.WriteRowImages(entry, false, data);
}

// The opponent's row: its nick, when it has a record.
bool WriteOpponentName(HudMode& mode, Avatar* opponent)
{
    RaceData* data = mode.GetRaceDataOf(opponent);
    // False tells the caller that nothing was written. StateHudStarted relies on true meaning that
    // the record exists, and reads the final time from it without a second test.
    if (data == nullptr)
        return false;
    const std::wstring own = HudMode::NickOf(mode.GetRaceDataOf(mode.GetFocusedRacer()));
    mode.SetHudText(HudMode::HUD_SPLIT, "ghostname", mode.OpponentRowName(own, HudMode::NickOf(data)));
    mode.WriteRowImages(HudMode::HUD_SPLIT, true, data);
    return true;
}

// The colour names are seen from the focused racer's side: "timebetter" on the opponent's row
// means the racer is ahead, "timeworse" that he is level or behind, and "ghost" is used where no
// result is being judged.
void ColourOpponentRow(HudMode& mode, const char* colour)
{
    mode.SetHudColour(HudMode::HUD_SPLIT, "ghostbg1", colour);
    mode.SetHudColour(HudMode::HUD_SPLIT, "ghostbg2", colour);
}

} // namespace

HudMode* HudStateBase::GetHudMode() const { return HudModeOfState(*this); }

bool HudOpponentPassed(HudMode& mode, Avatar* opponent, int32_t index, int32_t racerTime)
{
    if (opponent == nullptr || index < 0)
        return false;
    // A simulated opponent is judged by how far it has come, and racerTime plays no part: with its
    // mark at 3, checkpoints 0 to 3 count as passed.
    if (HudMode::IsSimulating(opponent))
        return mode.MarksOf(opponent).checkpoint >= index;
    RaceData* data = mode.GetRaceDataOf(opponent);
    // The comparison is strict: a recorded 41200 is not passed at 41200 but is at 41201. A stored
    // time of 0 within the count passes for any racerTime above 0, so callers that subtract the
    // times have to test for 0 themselves.
    return data != nullptr && index < data->GetCheckpointCount() && data->GetCheckpointTime(index) < racerTime;
}

// ---- Hidden

void StateHudHidden::OnActivation(StateMachineState* previous)
{
    Hud::StateHudHidden::OnActivation(previous);
    if (HudMode* mode = HudModeOfState(*this))
        mode->Reset(false);
}

// ---- Starting

void StateHudStarting::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    HudMode* mode = GetHudMode();
    if (mode == nullptr)
        return;
    mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION, HudMode::HUD_SPLIT});
    // Cleared on each activation so that a key read earlier does not linger when the profile or
    // its controls are missing. Zero means no key, and Update then does not poll.
    mStartKey = 0;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr)) {
        // The player's own bindings from the key page (the defaults when none
        // are stored), not a fresh default set.
        Ptr<Controls> controls = profile->GetStoredControls();
        if (controls)
            mStartKey = controls->GetKey(2, 0);
    }
    // Paired with the call in OnDeactivation. The started state switches the display on again for
    // itself, so neither state depends on the other having left it showing.
    mode->ShowStartsLeft(true);
}

void StateHudStarting::OnDeactivation(StateMachineState* next)
{
    if (HudMode* mode = GetHudMode())
        mode->ShowStartsLeft(false);
    HudStateBase::OnDeactivation(next);
}

void StateHudStarting::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    RaceMode* race = mode != nullptr ? mode->GetRaceMode() : nullptr;
    // racer can be non-null only when mode is, so the single test below covers both. The other
    // Update methods use the same pattern.
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    if (racer == nullptr)
        return;
    // Row 0 is the opponent's and row 1 the racer's, so both are needed. With fewer than two rows
    // neither is used: the times are written as 0 and the names come from the nicks.
    const bool rows = race->GetRankingRows().GetQuantity() >= 2;
    GhostRankInfo* own = rows ? race->GetRankInfo(1) : nullptr;
    GhostRankInfo* opponentRow = rows ? race->GetRankInfo(0) : nullptr;
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime", RaceModeBase::FormatTime(own != nullptr ? own->GetTime() : 0, 3));
    // Without a ranking row (no earlier runs listed) the row still names its racer.
    const std::wstring ownName = own != nullptr && !own->GetPlayerName().empty()
                                     ? own->GetPlayerName()
                                     : HudMode::NickOf(mode->GetRaceDataOf(racer));
    mode->SetHudText(HudMode::HUD_SPLIT, "playername", ownName);
    String icon;
    String iconDialog;
    // icon is filled again for the opponent further down, so the racer's image has to be set
    // before that second call.
    race->GetGhostIcon(true, icon, iconDialog);
    mode->SetHudImage(HudMode::HUD_SPLIT, "playericon", icon);
    mode->SetHudImage(HudMode::HUD_SPLIT, "playerflag", HudMode::RankRowFlag(own));
    mode->WriteBadgeImages(HudMode::HUD_SPLIT, false, mode->GetRaceDataOf(racer));
    if (Avatar* opponent = mode->FindOpponent(racer)) {
        mode->WriteBadgeImages(HudMode::HUD_SPLIT, true, mode->GetRaceDataOf(opponent));
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime",
                         RaceModeBase::FormatTime(opponentRow != nullptr ? opponentRow->GetTime() : 0, 3));
        const std::wstring opponentName = opponentRow != nullptr && !opponentRow->GetPlayerName().empty()
                                              ? opponentRow->GetPlayerName()
                                              : HudMode::NickOf(mode->GetRaceDataOf(opponent));
        // Takes the racer's name as just shown, which may come from the ranking row, so that both
        // names on the card come from the same choice.
        mode->SetHudText(HudMode::HUD_SPLIT, "ghostname", mode->OpponentRowName(ownName, opponentName));
        race->GetGhostIcon(false, icon, iconDialog);
        mode->SetHudImage(HudMode::HUD_SPLIT, "ghosticon", icon);
        mode->SetHudImage(HudMode::HUD_SPLIT, "ghostflag", HudMode::RankRowFlag(opponentRow));
    }
    System* system = GetSystem();
    // The stored key packs two numbers into one: 313 splits into 1 and 57. The key's present state
    // is read, not a fresh press, so a key already held when the state begins starts the run on
    // the first Update that finds a racer.
    if (system != nullptr && mStartKey != 0 && system->GetKeyState(mStartKey / 256, mStartKey % 256) != 0.0f)
        mode->GoToStarted();
}

// ---- Started

void StateHudStarted::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    // Set on each activation, so entering the state again gives the full 3 s.
    mRemaining = 3.0;
    if (HudMode* mode = GetHudMode()) {
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_JUMP, HudMode::HUD_SPLIT});
        mode->ShowStartsLeft(true);
    }
}

void StateHudStarted::OnDeactivation(StateMachineState* next)
{
    if (HudMode* mode = GetHudMode())
        mode->ShowStartsLeft(false);
    HudStateBase::OnDeactivation(next);
}

void StateHudStarted::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    if (racer == nullptr)
        return;
    WriteRacerName(*mode, HudMode::HUD_SPLIT, racer);
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime", RaceModeBase::FormatTime(HudMode::RaceTimeMs(racer), 1));
    if (Avatar* opponent = mode->FindOpponent(racer)) {
        // The figure beside the running time is the final time the opponent's record holds at this
        // frame. Without a record the opponent's row is left as it was.
        if (WriteOpponentName(*mode, opponent))
            mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime",
                             RaceModeBase::FormatTime(mode->GetRaceDataOf(opponent)->GetFinalTime(), 1));
    }
    // Reached only with a focused racer, so the 3 s stand still while nobody is followed. With
    // frames of 0.016 s the state lasts 188 updates.
    mRemaining -= frameTime;
    if (mRemaining <= 0.0)
        mode->GoToRacing();
}

// ---- Racing

void StateHudRacing::OnActivation(StateMachineState* previous)
{
    Hud::StateHudRacing::OnActivation(previous);
    if (HudMode* mode = HudModeOfState(*this))
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_SPEED, HudMode::HUD_JUMP, HudMode::HUD_TIME});
}

void StateHudRacing::Update(double frameTime)
{
    Hud::StateHudRacing::Update(frameTime);
    HudMode* mode = HudModeOfState(*this);
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    // This state shows the time read-out in place of the split card, so there are no opponent
    // fields to keep up to date.
    if (racer != nullptr)
        mode->SetHudText(HudMode::HUD_TIME, "time", RaceModeBase::FormatTime(HudMode::RaceTimeMs(racer), 1));
}

// ---- Pre-checkpoint

void StateHudPreCheckpoint::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    if (HudMode* mode = GetHudMode())
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_SPEED, HudMode::HUD_JUMP, HudMode::HUD_SPLIT});
}

void StateHudPreCheckpoint::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    if (racer == nullptr)
        return;
    const int32_t t = HudMode::RaceTimeMs(racer);
    // The mark for the checkpoint still ahead, not the one last passed. The same index is used for
    // the opponent's time, so both sides refer to one place on the track.
    const int32_t ahead = mode->MarksOf(racer).preCheckpoint;
    WriteRacerName(*mode, HudMode::HUD_SPLIT, racer);
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime", RaceModeBase::FormatTime(t, 1));
    mode->WriteBadgeImages(HudMode::HUD_SPLIT, false, mode->GetRaceDataOf(racer));
    Avatar* opponent = mode->FindOpponent(racer);
    RaceData* opponentData = mode->GetRaceDataOf(opponent);
    if (opponentData == nullptr)
        return;
    // Sets the row back to the neutral colour, since the count and freeze states may have left it
    // showing better or worse.
    ColourOpponentRow(*mode, "ghost");
    WriteOpponentName(*mode, opponent);
    mode->WriteBadgeImages(HudMode::HUD_SPLIT, true, opponentData);
    // Until the opponent has passed, the row shows its time there as a target. Afterwards it shows
    // the racer's growing delay: with o = 62000 the gap is 1500 at t = 63500 and 1600 at t =
    // 63600.
    const int32_t o = opponentData->GetCheckpointTime(ahead);
    // An opponent without a time there (a run not in yet) has no difference to show.
    if (o > 0 && HudOpponentPassed(*mode, opponent, ahead, t))
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTimeDifference(t - o));
    else
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTime(o, 1));
}

// ---- Checkpoint count

void StateHudCheckpointCount::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    // A negative value means that no duration was asked for. One given through SetDuration before
    // activation is kept, and even 0 counts as given: the card then ends on the first update that
    // reaches the countdown.
    if (mRemaining < 0.0)
        mRemaining = 5.0;
    if (HudMode* mode = GetHudMode())
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_SPEED, HudMode::HUD_JUMP, HudMode::HUD_SPLIT});
}

void StateHudCheckpointCount::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    RaceData* data = mode != nullptr ? mode->GetRaceDataOf(racer) : nullptr;
    if (racer == nullptr)
        return;
    // e is the fixed time at which the racer passed checkpoint k, while t is the running time now.
    // The card keeps e still and lets the gap grow with t.
    const int32_t k = mode->MarksOf(racer).checkpoint;
    const int32_t e = data != nullptr ? data->GetCheckpointTime(k) : 0;
    const int32_t t = HudMode::RaceTimeMs(racer);
    WriteRacerName(*mode, HudMode::HUD_SPLIT, racer);
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime", RaceModeBase::FormatTime(e, 3));
    Avatar* opponent = mode->FindOpponent(racer);
    if (opponent != nullptr && mode->GetRaceDataOf(opponent) != nullptr) {
        // Tested before anything is written for the opponent, so the lead stops growing in the
        // frame in which the opponent arrives.
        if (HudOpponentPassed(*mode, opponent, k, t)) {
            // A negative duration is what the freeze state's activation turns into its default of
            // 4 s.
            mode->GoToCheckpointFreeze(opponent, -1.0);
            // Leaving here keeps the countdown below from also asking for racing in the same
            // frame, which would compete with the change just requested.
            return;
        }
        WriteOpponentName(*mode, opponent);
        // The lead is shown as a negative difference: passed at 62000 with the clock now at 63200
        // gives -1200. It is a lower bound, since the opponent has yet to arrive.
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTimeDifference(e - t));
        ColourOpponentRow(*mode, "timebetter");
    }
    mRemaining -= frameTime;
    if (mRemaining <= 0.0) {
        // Puts back the mark for no duration, so that the next activation starts from the default
        // and not from a spent timer.
        mRemaining = -1.0;
        mode->GoToRacing();
    }
}

// ---- Checkpoint freeze

void StateHudCheckpointFreeze::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    // The same rule as in the count state: a negative value takes the default, and a duration set
    // beforehand stands.
    if (mRemaining < 0.0)
        mRemaining = 4.0;
    if (HudMode* mode = GetHudMode())
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_SPEED, HudMode::HUD_JUMP, HudMode::HUD_SPLIT});
}

void StateHudCheckpointFreeze::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    RaceData* data = mode != nullptr ? mode->GetRaceDataOf(racer) : nullptr;
    if (racer == nullptr)
        return;
    const int32_t k = mode->MarksOf(racer).checkpoint;
    const int32_t e = data != nullptr ? data->GetCheckpointTime(k) : 0;
    WriteRacerName(*mode, HudMode::HUD_SPLIT, racer);
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime", RaceModeBase::FormatTime(e, 3));
    mode->WriteBadgeImages(HudMode::HUD_SPLIT, false, data);
    // Uses the opponent handed over through SetOpponent and does not look one up again, so the
    // card stays with the same rival while it shows. The pointer is not owned.
    if (RaceData* opponentData = mode->GetRaceDataOf(mOpponent)) {
        // Both times are read at the racer's current mark k, so they belong to the same checkpoint
        // even if the mark moves on while the card shows.
        const int32_t o = opponentData->GetCheckpointTime(k);
        // Negative when the racer was faster: 62000 against 62500 gives -500 and "timebetter".
        // Without an opponent time (o = 0) the difference is not shown, and the row gets a plain
        // zero time and "timeworse".
        const int32_t d = e - o;
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime",
                         o > 0 ? RaceModeBase::FormatTimeDifference(d) : RaceModeBase::FormatTime(0, 3));
        WriteOpponentName(*mode, mOpponent);
        mode->WriteBadgeImages(HudMode::HUD_SPLIT, true, opponentData);
        // A tie counts as worse.
        ColourOpponentRow(*mode, o > 0 && d < 0 ? "timebetter" : "timeworse");
    }
    mRemaining -= frameTime;
    if (mRemaining <= 0.0) {
        // Marks the duration as unset again, as the count state does, so the next freeze gets its
        // 4 s.
        mRemaining = -1.0;
        mode->GoToRacing();
    }
}

// ---- Focus

void StateHudFocus::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    // There is no way to set a duration for this card, so the time restarts at 3 s whenever the
    // state is entered, whatever was left from before.
    mRemaining = 3.0;
    if (HudMode* mode = GetHudMode())
        mode->SetVisibleHuds({HudMode::HUD_MAP, HudMode::HUD_ONLINE_TIME, HudMode::HUD_TRACK_POSITION,
                              HudMode::HUD_SPEED, HudMode::HUD_JUMP, HudMode::HUD_FOCUS});
}

void StateHudFocus::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    if (mode == nullptr)
        return;
    if (Avatar* racer = mode->GetFocusedRacer()) {
        mode->SetHudText(HudMode::HUD_FOCUS, "playertime", RaceModeBase::FormatTime(HudMode::RaceTimeMs(racer), 1));
        WriteRacerName(*mode, HudMode::HUD_FOCUS, racer);
        mode->WriteBadgeImages(HudMode::HUD_FOCUS, false, mode->GetRaceDataOf(racer));
    }
    // The card's time runs out whether or not a racer is followed.
    mRemaining -= frameTime;
    if (mRemaining <= 0.0)
        mode->GoToRacing();
}

// ---- Finished

void StateHudFinished::OnActivation(StateMachineState* previous)
{
    HudStateBase::OnActivation(previous);
    // The map, speed, jump and online time displays are left out of the list, so the result stands
    // with the track position alone.
    if (HudMode* mode = GetHudMode())
        mode->SetVisibleHuds({HudMode::HUD_TRACK_POSITION, HudMode::HUD_SPLIT});
}

void StateHudFinished::Update(double frameTime)
{
    HudStateBase::Update(frameTime);
    HudMode* mode = GetHudMode();
    Avatar* racer = mode != nullptr ? mode->GetFocusedRacer() : nullptr;
    RaceData* data = mode != nullptr ? mode->GetRaceDataOf(racer) : nullptr;
    if (racer == nullptr)
        return;
    // Zero stands for a racer without a record and is shown as a zero time.
    const int32_t own = data != nullptr ? data->GetFinalTime() : 0;
    // A disqualified run has no time to show nor to be compared: the time
    // it stopped at read as a result, and as a lead over any opponent.
    const bool ownOut = data != nullptr && data->GetFinishState() == RaceData::DISQUALIFIED;
    WriteRacerName(*mode, HudMode::HUD_SPLIT, racer);
    mode->SetHudText(HudMode::HUD_SPLIT, "playertime",
                     ownOut ? mode->LocalText("hud_disqualified") : RaceModeBase::FormatTime(own, 3));
    Avatar* opponent = mode->FindOpponent(racer);
    if (RaceData* opponentData = mode->GetRaceDataOf(opponent)) {
        WriteOpponentName(*mode, opponent);
        // The opponent's record is asked first, and the race's reported time is used only when the
        // record holds nothing above 0. That may also be 0 or less, so the branches below still
        // test for it.
        int32_t theirs = opponentData->GetFinalTime();
        // A run that came in after the racer's own (a cash opponent's, which
        // the server lists once it is in) is known to the race, not his record.
        if (theirs <= 0 && mode->GetRaceMode() != nullptr)
            theirs = mode->GetRaceMode()->GetReportedFinalTime(opponent);
        // The order of these exits matters. A disqualified opponent is dealt with first, then a
        // disqualified racer, then an opponent without a time, so the subtraction at the end is
        // reached with a real time for the opponent and no disqualified run on either side.
        if (opponentData->GetFinishState() == RaceData::DISQUALIFIED) {
            mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", mode->LocalText("hud_disqualified"));
            ColourOpponentRow(*mode, "ghost");
            return;
        }
        if (ownOut) {
            // The opponent's own result, compared with nothing.
            mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTime(theirs > 0 ? theirs : 0, 3));
            ColourOpponentRow(*mode, "ghost");
            return;
        }
        if (theirs <= 0) {
            // An opponent still on the course has no time to compare with:
            // the gap to none was the racer's own time as a lead.
            mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTime(0, 3));
            ColourOpponentRow(*mode, "ghost");
            return;
        }
        // Negative means the racer won: 95200 against 96000 gives -800 and "timebetter". Equal
        // times give 0 and "timeworse", the same treatment of a tie as on the freeze card.
        const int32_t d = own - theirs;
        mode->SetHudText(HudMode::HUD_SPLIT, "ghosttime", RaceModeBase::FormatTimeDifference(d));
        ColourOpponentRow(*mode, d < 0 ? "timebetter" : "timeworse");
    }
}

} // namespace Ro3
