/*
 * Supplies the engine's validation loop with the game's own replay and record checks. The mode
 * creates its own validate state and finds it again under that state's type. The state vets a
 * submitted record, replays it with a single skier, and takes the replayed record from the stop
 * event for the final comparison. StartReplay keeps the submitted record in mSubmitted, so it has
 * to run before CompareFinalTime, which compares snapshots against it.
 */
#include "race/validation/ValidationMode.h"

#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "profile/settings/SkiSettings.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ValidationMode, "ValidationMode", ValidationModeBase);
RO3_IMPLEMENT_RTTI(StateValidationValidate, "StateValidationValidate", StateValidate);

ValidationMode::ValidationMode(RaceModeBase* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId,
                               bool armed)
    : ValidationModeBase(raceMode, trackId, weatherId, tournamentId, armed)
{
}

StateMachineState* ValidationMode::CreateStateValidate() { return new StateValidationValidate(); }

StateValidate* ValidationMode::GetStateValidate()
{
    // The lookup uses the derived state's type because CreateStateValidate registers that one;
    // ValidateJob in the base mode reaches the state through this override.
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<StateValidate*>(manager->FindState(StateValidationValidate::TYPE))
                              : nullptr;
}

RaceMode* ValidationMode::GetGameRaceMode() const { return dynamic_cast<RaceMode*>(GetRaceMode()); }

namespace {

RaceMode* ValidatingRaceMode(const StateValidate& state)
{
    auto* mode = dynamic_cast<ValidationMode*>(state.GetMode());
    return mode != nullptr ? mode->GetGameRaceMode() : nullptr;
}

} // namespace

Ptr<RaceDataBase> StateValidationValidate::GetRaceDataFromStoppedEvent(Event* event)
{
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    return stopped != nullptr ? Ptr<RaceDataBase>(stopped->GetRaceData()) : Ptr<RaceDataBase>();
}

bool StateValidationValidate::CheckRaceData(RaceDataBase* raceData)
{
    // A refusal by the engine's checks ends the test without a report from here. The chain below
    // stops at its first mismatch, so a record with both a wrong track and a wrong weather is
    // reported as "invalid track".
    if (!StateValidate::CheckRaceData(raceData))
        return false;
    auto* record = dynamic_cast<RaceData*>(raceData);
    RaceMode* race = ValidatingRaceMode(*this);
    const wchar_t* failure = nullptr;
    if (record == nullptr || race == nullptr) {
        failure = L"invalid racedata";
    } else if (record->GetTrackId() != race->GetTrackId()) {
        // A run of another track would be replayed on this one: its time says nothing here.
        failure = L"invalid track";
    } else if (record->GetWeatherId() != race->GetWeatherId()) {
        failure = L"invalid weather";
    } else if (record->GetPhysicsVersion() != RaceDataBase::ENGINE_PHYSICS_VERSION) {
        failure = L"invalid physics version";
    } else {
        auto* ski = dynamic_cast<SkiSettings*>(record->GetSkiSettings());
        // GetTrackName serves only when the name text is empty; the ski settings are matched
        // against the chosen name together with the weather.
        const String trackName = race->GetTrackNameText().IsEmpty() ? race->GetTrackName() : race->GetTrackNameText();
        if (ski == nullptr || !ski->Matches(trackName, race->GetWeatherId()))
            failure = L"invalid ski props";
    }
    if (failure == nullptr)
        return true;
    Report(ValidationModeBase::RESULT_INVALID, failure);
    return false;
}

bool StateValidationValidate::CompareFinalTime(RaceDataBase* raceData)
{
    if (!StateValidate::CompareFinalTime(raceData))
        return false;
    auto* record = dynamic_cast<RaceData*>(raceData);
    if (record == nullptr || record->GetFinishState() != RaceData::FINISHED) {
        Report(ValidationModeBase::RESULT_INVALID, L"finishline not reached!");
        return false;
    }
    // Without a record kept by StartReplay the comparison fails, so the run is reported as
    // invalid.
    if (!HaveSameSnapshots(record, mSubmitted.Get())) {
        Report(ValidationModeBase::RESULT_INVALID, L"physics asynchronous");
        return false;
    }
    return true;
}

bool StateValidationValidate::HaveSameSnapshots(RaceDataBase* replayed, RaceDataBase* submitted)
{
    if (replayed == nullptr || submitted == nullptr)
        return false;
    const KeyEventStream* a = replayed->FindKeyEvents();
    const KeyEventStream* b = submitted->FindKeyEvents();
    // A missing stream counts as zero entries: null against an empty stream is equal, while 3
    // entries against null differ. Once the counts agree, one index is valid for both streams, and
    // the loop body runs only when neither pointer is null.
    const int32_t count = a != nullptr ? a->GetStateCount() : 0;
    if (count != (b != nullptr ? b->GetStateCount() : 0))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const KeyEventStream::StateEntry& x = a->GetState(i);
        const KeyEventStream::StateEntry& y = b->GetState(i);
        if (x.frame != y.frame || x.bytes != y.bytes)
            return false;
    }
    return true;
}

void StateValidationValidate::StartReplay(RaceDataBase* raceData)
{
    auto* record = dynamic_cast<RaceData*>(raceData);
    RaceMode* race = ValidatingRaceMode(*this);
    // Kept before the replay starts, because CompareFinalTime needs it once the run has stopped.
    mSubmitted = raceData;
    if (record == nullptr || race == nullptr)
        return;
    race->RemoveAvatars();
    // The replay is only checked, never shown: the skier leaves out what only shows.
    race->SetDrawn(false);
    Avatar* skier = race->CreateReplaySkier(record, false);
    if (skier == nullptr) {
        // Our own failure says nothing about the run: it stays unchecked.
        LogError("StateValidationValidate: the replay skier could not be made, run left unchecked");
        // Moves on without ReportResult, so no verdict is sent for this run.
        if (ValidationModeBase* mode = GetMode())
            mode->NextJob();
        return;
    }
    // The outcome comes later, as the stop event that GetRaceDataFromStoppedEvent reads.
    race->StartPhysics();
    race->Resume();
    race->SetFocusAvatar(skier);
    race->RestoreCameraChoice();
}

} // namespace Ro3
