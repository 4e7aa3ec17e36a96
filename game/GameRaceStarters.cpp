// The game's race starters and the way back to the menu.
#include "game/Game.h"

#include "app/console/PropertyContainer.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "game/BenchmarkMode.h"
#include "game/RaceLiveMode.h"
#include "net/records/PrivateTournamentInfo.h"
#include "modestates/LoadingModeBase.h"
#include "modestates/LoadingStates.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "race/tv/RaceTvMode.h"
#include "race/validation/ValidationMode.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace Ro3 {

namespace {
// Sun in the numbering of the track selection's weather buttons.
constexpr int32_t kFriendMatchWeather = 3;
} // namespace

// Initialize runs here, ahead of the Init call with track, weather and kind in ReplaceRaceMode.
// The caller owns the mode until it is handed over.
RaceLiveMode* Game::CreateRaceLiveMode()
{
    auto* mode = new RaceLiveMode();
    mode->Initialize();
    return mode;
}

// Does nothing without a current race, so the starters call it unconditionally. The mode is closed
// while it still exists, then the loading state drops its pointer, and the delete comes last.
void Game::DestroyRaceMode()
{
    Mode* current = mCurrentRaceMode;
    if (current == nullptr)
        return;
    if (IsModeOpen(current))
        CloseMode(current);
    // A race still loading is forgotten by the loading state, which would
    // otherwise open it after it is gone.
    auto* loading = dynamic_cast<LoadingModeBase*>(GetLoadingMode());
    StateLoadingRace* state = loading != nullptr ? loading->GetLoadingRace() : nullptr;
    // Compared by pointer, so a different mode held by the loading state stays in place.
    if (state != nullptr && state->GetLoadedMode() == current)
        state->SetMode(nullptr);
    // Cleared ahead of the delete, so code reached from the destructor finds no race instead of a
    // half destroyed one.
    mCurrentRaceMode = nullptr;
    delete current;
}

// Takes ownership: from here on DestroyRaceMode deletes the mode. The old race must be gone before
// the call, because the pointer is overwritten without a delete. Without a loading mode the race
// still becomes the current one.
void Game::HandOverRaceMode(Mode* mode)
{
    mCurrentRaceMode = mode;
    if (GetMenuMode() != nullptr && IsModeOpen(GetMenuMode()))
        CloseMode(GetMenuMode());
    if (auto* loading = dynamic_cast<LoadingModeBase*>(GetLoadingMode()))
        loading->LoadMode(mode);
    else
        LogError("Game: no loading mode to load the race");
}

// The common path of the live race starters. The old race is destroyed before the new one is
// tried, so a null result means that no race is current any more. The returned pointer is
// borrowed, since the game owns the mode. The start value carries a tournament or match id, or 0
// for kinds without one.
RaceLiveMode* Game::ReplaceRaceMode(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue,
                                    const PrivateTournamentInfo* record)
{
    DestroyRaceMode();
    if (record != nullptr)
        SetPrivateTournamentName(record->name);
    RaceLiveMode* fresh = CreateRaceLiveMode();
    if (fresh == nullptr)
        return nullptr;
    if (!fresh->Init(trackId, weatherId, raceType, startValue)) {
        LogWarning("Game: race of kind %d on track %d, weather %d could not be started", raceType, trackId,
                   weatherId);
        // Not handed over yet, so nothing else would free it.
        delete fresh;
        return nullptr;
    }
    // The record's options go in after Init has accepted the race and before the loading mode
    // receives it.
    if (record != nullptr) {
        fresh->SetOptionFlag(record->optionFlag);
        fresh->SetOptionNumber(record->optionNumber);
        int32_t carve = 0;
        int32_t grip = 0;
        int32_t speed = 0;
        // A text that does not parse leaves the mode's own ski settings in place; the zeros above
        // are not passed on.
        if (ParseSkiSettingsOption(record->optionText, carve, grip, speed))
            fresh->SetSkiSettings(carve, grip, speed);
    }
    HandOverRaceMode(fresh);
    return fresh;
}

// Kind 0. A current mode of another class, or a live race that is not open, is replaced instead of
// reused.
void Game::StartTrainingRace(int32_t trackId, int32_t weatherId)
{
    LogInfo("Game: training race on track %d, weather %d", trackId, weatherId);
    auto* open = dynamic_cast<RaceLiveMode*>(mCurrentRaceMode);
    if (open != nullptr && IsModeOpen(open)) {
        // A race on show (a training restarted on another track) is reused.
        open->SetTrackId(trackId);
        open->SetWeatherId(weatherId);
        // The open race may have been of another kind, so the id it carried is cleared along with
        // its type before the start menu is entered.
        open->SetStartValue(0);
        open->SetRaceType(0);
        open->ChangeToStartMenu();
        return;
    }
    ReplaceRaceMode(trackId, weatherId, 0, 0);
}

// Kind 2, which needs no id and so starts with 0.
void Game::StartQualifyingRace(int32_t trackId, int32_t weatherId) { ReplaceRaceMode(trackId, weatherId, 2, 0); }

void Game::StartVideoRace(int32_t trackId, int32_t weatherId, int32_t startValue)
{
    ReplaceRaceMode(trackId, weatherId, 5, startValue);
}

// Kind 3, which like kind 2 gets the favourites hint in the start menu's help text.
void Game::StartTournamentRace(int32_t trackId, int32_t weatherId, int32_t startValue)
{
    ReplaceRaceMode(trackId, weatherId, 3, startValue);
}

// Kind 1, with the match id as start value. Match 12 on track 4 with weather 0 becomes
// ReplaceRaceMode(4, 3, 1, 12).
void Game::StartFriendMatchRace(int32_t trackId, int32_t weatherId, int32_t matchId)
{
    // A match that names no weather is raced in the game's own.
    if (weatherId <= 0)
        weatherId = kFriendMatchWeather;
    LogInfo("Game: friend match %d on track %d, weather %d", matchId, trackId, weatherId);
    ReplaceRaceMode(trackId, weatherId, 1, matchId);
}

// The run is read before the current race is touched, so a text that does not read returns false
// and leaves that race alone. When the new race cannot be started the result is false too, but by
// then the old one is gone.
bool Game::StartMatchReplay(int32_t trackId, int32_t tournamentId, const String& run)
{
    // The version the race modes write their runs in.
    constexpr int32_t kMatchRunVersion = 4;
    Ptr<RaceDataBase> record = RaceRecordText::Deserialize(run, kMatchRunVersion);
    // The cast gives null for an empty record as well as for one of another class, so one test
    // covers both.
    auto* data = dynamic_cast<RaceData*>(record.Get());
    if (data == nullptr) {
        LogWarning("Game: the match's run on track %d does not read", trackId);
        return false;
    }
    LogInfo("Game: replay of a run of tournament %d on track %d, weather %d", tournamentId, trackId,
            data->GetWeatherId());
    RaceLiveMode* mode = ReplaceRaceMode(trackId, data->GetWeatherId(), 5, tournamentId);
    if (mode == nullptr)
        return false;
    // The text itself is passed on; the record parsed above served for the check and the weather.
    // The loading mode has already been given the race at this point.
    mode->SetRunToWatch(run);
    return true;
}

// Reads three numbers separated by x: 40x30x30 gives carve 40, grip 30 and speed 30. The outputs
// are written after the last check, so a refused text leaves the caller's values unchanged.
bool Game::ParseSkiSettingsOption(const String& text, int32_t& carve, int32_t& grip, int32_t& speed)
{
    std::vector<std::string> parts;
    std::string part;
    // Quote marks are dropped and an x between them does not separate: "40x30"x30 yields two parts
    // and is refused.
    bool quoted = false;
    for (const char* c = text.GetText(); c != nullptr && *c != '\0'; ++c) {
        if (*c == '"') {
            quoted = !quoted;
        } else if (*c == 'x' && !quoted) {
            // Empty parts are skipped, so 40xx30x30 still yields three.
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    // The last number has no x behind it and is added here.
    if (!part.empty())
        parts.push_back(part);
    if (parts.size() != 3)
        return false;
    int32_t values[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        const std::string& digits = parts[i];
        // Whole numbers only, and short enough that the sum cannot overflow.
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        values[i] = static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
    }
    // 100 is a limit, not a required total: 0x0x0 and 50x50x0 pass, 50x50x1 does not.
    if (values[0] + values[1] + values[2] > 100)
        return false;
    carve = values[0];
    grip = values[1];
    speed = values[2];
    return true;
}

// The tournament id travels as the start value, which is how a repeated call recognises the race
// already open and leaves it running. The record's value1 is used as the track and value2 as the
// weather.
void Game::StartRaceKind8(int32_t tournamentId, const PrivateTournamentInfo& record)
{
    auto* open = dynamic_cast<RaceLiveMode*>(mCurrentRaceMode);
    if (open != nullptr && IsModeOpen(open) && open->GetStartValue() == tournamentId) {
        LogInfo("Game: private tournament %d already running", tournamentId);
        return;
    }
    LogInfo("Game: private tournament %d on track %d, weather %d", tournamentId, record.value1, record.value2);
    // Handing the record along makes ReplaceRaceMode set the tournament's name and apply its
    // options.
    ReplaceRaceMode(record.value1, record.value2, 8, tournamentId, &record);
}

// Returned as a plain Mode; StartTvRace casts it to RaceModeBase to call Init.
Mode* Game::CreateRaceTvMode()
{
    auto* mode = new RaceTvMode();
    mode->Initialize();
    return mode;
}

// The constructor takes the track and weather, and IsReady tells whether the mode can be used. One
// that is not ready is deleted before Initialize, and the caller gets null.
Mode* Game::CreateBenchmarkMode(int32_t fps, int32_t trackId, int32_t weatherId)
{
    auto* mode = new BenchmarkMode(fps, trackId, weatherId);
    if (!mode->IsReady()) {
        delete mode;
        return nullptr;
    }
    mode->Initialize();
    // The game keeps its own copy of the graphic options and writes it back at
    // the end of the run: it must hold the benchmark's result by then.
    mode->SetOnOptionsStored([this] { ReadGraphicOptions(); });
    return mode;
}

// Unlike CreateRaceLiveMode, this leaves Initialize to the caller.
Mode* Game::CreateRaceMode() { return new RaceLiveMode(); }

// A race mode that is not a RaceModeBase reaches the validation mode as null.
Mode* Game::CreateValidationMode(Mode* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed)
{
    return new ValidationMode(dynamic_cast<RaceModeBase*>(raceMode), trackId, weatherId, tournamentId, armed);
}

// Follows the order of ReplaceRaceMode, which makes live modes and so cannot serve here. Type 2
// and start value 0 match the qualifying race.
void Game::StartTvRace(int32_t trackId, int32_t weatherId)
{
    LogInfo("Game: TV race on track %d, weather %d asked", trackId, weatherId);
    DestroyRaceMode();
    Mode* fresh = CreateRaceTvMode();
    auto* race = dynamic_cast<RaceModeBase*>(fresh);
    if (race == nullptr) {
        // Either null, where delete does nothing, or a mode of another class that has to be freed.
        delete fresh;
        LogWarning("Game: no TV race mode in this build");
        return;
    }
    if (!race->Init(trackId, weatherId, 2, 0)) {
        LogWarning("Game: TV race on track %d, weather %d could not be started", trackId, weatherId);
        delete fresh;
        return;
    }
    HandOverRaceMode(fresh);
}

// The old race goes first, so a benchmark that cannot start leaves no current race.
void Game::StartBenchmark(int32_t fps, int32_t trackId, int32_t weatherId)
{
    LogInfo("Game: benchmark at %d fps on track %d, weather %d asked", fps, trackId, weatherId);
    DestroyRaceMode();
    Mode* fresh = CreateBenchmarkMode(fps, trackId, weatherId);
    if (fresh == nullptr) {
        LogWarning("Game: the benchmark could not be started on track %d", trackId);
        return;
    }
    // The benchmark mode counts as started when it is made.
    HandOverRaceMode(fresh);
}

// The race is closed before the engine's menu opens but deleted after it, so the object still
// exists during the switch.
void Game::OpenMenu(StateMachineState* initialState)
{
    if (mCurrentRaceMode != nullptr && IsModeOpen(mCurrentRaceMode))
        CloseMode(mCurrentRaceMode);
    GetProperties()->SetString("weather", "");
    GetProperties()->SetString("track", "");
    if (auto* achievements = dynamic_cast<AchievementManagerQV*>(GetAchievementManager()))
        achievements->ResetRaceCounters();
    Application::OpenMenu(initialState);
    // Without a race there is nothing to delete, and the texture step is skipped.
    if (mCurrentRaceMode == nullptr)
        return;
    DestroyRaceMode();
    // The menu shows the textures without the race's replacements.
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr) {
        textures->InitReplacements();
        textures->ReapplyReplacements();
    }
}

} // namespace Ro3
