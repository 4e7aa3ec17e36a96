#include "game/live/StateRaceLiveSendGame.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveRunStatistics.h"
#include "net/commands/GameCommands.h"
#include "net/commands/RaceCommands.h"
#include "profile/store/Profile.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveSendGame, "StateRaceLiveSendGame", StateSendGame);

namespace {

RunStatistics LiveSendGameStatistics(const LiveRunStatistics& s)
{
    RunStatistics out;
    out.fpsSum = s.fpsSum;
    out.fpsSum2 = s.fpsSum2;
    out.fpsCount = s.fpsCount;
    out.physSum = s.physSum;
    out.physSum2 = s.physSum2;
    out.physCount = s.physCount;
    return out;
}

std::wstring LiveSendGameNick()
{
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    return profile != nullptr ? profile->GetNickname() : std::wstring();
}

} // namespace

RaceLiveMode* StateRaceLiveSendGame::GetLiveMode() const { return dynamic_cast<RaceLiveMode*>(GetMode()); }

void StateRaceLiveSendGame::GetRunStatistics(LiveRunStatistics& statistics)
{
    if (RaceLiveMode* mode = GetLiveMode())
        mode->GetRunStatistics(statistics);
}

void StateRaceLiveSendGame::Send()
{
    RaceLiveMode* mode = GetLiveMode();
    Application* application = GetSystemApplication();
    if (mode != nullptr && application != nullptr && application->IsBroadcastClient() && mode->IsRaceType2()) {
        // The broadcast ends in front of the run, so that the TV side has the
        // whole run before the result.
        const std::wstring nick = LiveSendGameNick();
        String text;
        int32_t first = 0;
        int32_t count = 0;
        if (!mode->GetNextBroadcastData(text, first, count))
            LogError("StateRaceLiveSendGame::OnActivation() GetNextBroadcastData");
        AddCommand(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, first, count, text));
        Avatar* player = mode->GetPlayerAvatar();
        RaceData* own = player != nullptr ? player->GetRaceData() : nullptr;
        const int32_t state = own != nullptr ? own->GetFinishState() : RaceData::STOPPED;
        AddCommand(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, 0, 0,
                                                String(std::to_string(state).c_str())));
        AddCommand(new CommandBroadcastStop(this, mode->GetBroadcastId(), nick));
    }
    StateSendGame::Send();
}

ProtocolCommand* StateRaceLiveSendGame::CreateCommandSendGame()
{
    RaceLiveMode* mode = GetLiveMode();
    LiveRunStatistics statistics;
    GetRunStatistics(statistics);
    return new CommandSendGame(this, mode != nullptr ? mode->GetServerGameId() : 0, statistics.data, statistics.time,
                               LiveSendGameStatistics(statistics));
}

ProtocolCommand* StateRaceLiveSendGame::CreateCommandSendPrivateGame()
{
    RaceLiveMode* mode = GetLiveMode();
    LiveRunStatistics statistics;
    GetRunStatistics(statistics);
    return new CommandSendPrivateGame(this, mode != nullptr ? mode->GetRaceExtra() : -1,
                                      mode != nullptr ? mode->GetServerGameId() : 0, statistics.data,
                                      statistics.time, LiveSendGameStatistics(statistics));
}

int32_t StateRaceLiveSendGame::GetMyPrivateTournamentTime()
{
    RaceLiveMode* mode = GetLiveMode();
    Avatar* player = mode != nullptr ? mode->GetPlayerAvatar() : nullptr;
    return player != nullptr ? player->GetFinalTime() : 0;
}

} // namespace Ro3
