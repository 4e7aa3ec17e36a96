// The game's race starters and the way back to the menu.
#include "game/Game.h"

#include "app/console/PropertyContainer.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "modestates/LoadingModeBase.h"
#include "modestates/LoadingStates.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

RaceLiveMode* Game::CreateRaceLiveMode()
{
    auto* mode = new RaceLiveMode();
    mode->Initialize();
    return mode;
}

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
    if (state != nullptr && state->GetLoadedMode() == current)
        state->SetMode(nullptr);
    mCurrentRaceMode = nullptr;
    delete current;
}

void Game::ReplaceRaceMode(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue)
{
    DestroyRaceMode();
    RaceLiveMode* fresh = CreateRaceLiveMode();
    if (fresh == nullptr)
        return;
    if (!fresh->Init(trackId, weatherId, raceType, startValue)) {
        LogWarning("Game: race of kind %d on track %d, weather %d could not be started", raceType, trackId,
                   weatherId);
        delete fresh;
        return;
    }
    mCurrentRaceMode = fresh;
    if (GetMenuMode() != nullptr && IsModeOpen(GetMenuMode()))
        CloseMode(GetMenuMode());
    if (auto* loading = dynamic_cast<LoadingModeBase*>(GetLoadingMode()))
        loading->LoadMode(fresh);
    else
        LogError("Game: no loading mode to load the race");
}

void Game::StartTrainingRace(int32_t trackId, int32_t weatherId)
{
    LogInfo("Game: training race on track %d, weather %d", trackId, weatherId);
    auto* open = dynamic_cast<RaceLiveMode*>(mCurrentRaceMode);
    if (open != nullptr && IsModeOpen(open)) {
        // A race on show (a training restarted on another track) is reused.
        open->SetTrackId(trackId);
        open->SetWeatherId(weatherId);
        open->SetStartValue(0);
        open->SetRaceType(0);
        open->ChangeToStartMenu();
        return;
    }
    ReplaceRaceMode(trackId, weatherId, 0, 0);
}

void Game::StartQualifyingRace(int32_t trackId, int32_t weatherId) { ReplaceRaceMode(trackId, weatherId, 2, 0); }

void Game::StartVideoRace(int32_t trackId, int32_t weatherId, int32_t startValue)
{
    ReplaceRaceMode(trackId, weatherId, 5, startValue);
}

void Game::StartTournamentRace(int32_t trackId, int32_t weatherId, int32_t startValue)
{
    ReplaceRaceMode(trackId, weatherId, 3, startValue);
}

void Game::OpenMenu(StateMachineState* initialState)
{
    if (mCurrentRaceMode != nullptr && IsModeOpen(mCurrentRaceMode))
        CloseMode(mCurrentRaceMode);
    GetProperties()->SetString("weather", "");
    GetProperties()->SetString("track", "");
    if (auto* achievements = dynamic_cast<AchievementManagerQV*>(GetAchievementManager()))
        achievements->ResetRaceCounters();
    Application::OpenMenu(initialState);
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
