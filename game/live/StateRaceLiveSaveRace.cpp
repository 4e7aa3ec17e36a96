#include "game/live/StateRaceLiveSaveRace.h"

#include "game/RaceLiveMode.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveSaveRace, "StateRaceLiveSaveRace", StateSaveRace);

bool StateRaceLiveSaveRace::GetPlayerRaceText(String& text)
{
    text = String();
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    Avatar* player = mode != nullptr ? mode->GetPlayerAvatar() : nullptr;
    RaceData* own = player != nullptr ? player->GetRaceData() : nullptr;
    if (own == nullptr || !mode->SerializeRaceData(Ptr<RaceDataBase>(own), text)) {
        text = String();
        return false;
    }
    return true;
}

void StateRaceLiveSaveRace::OnActivation(StateMachineState* previous)
{
    if (GetRaceText().IsEmpty()) {
        String text;
        if (GetPlayerRaceText(text))
            SetRaceText(text);
    }
    StateSaveRace::OnActivation(previous);
}

} // namespace Ro3
