/*
 * Keeps the id and expiry of the current server game and decides from them whether a race can
 * start at once or needs a new game. The expiry is a point on the application's clock, so the time
 * left shrinks without any update.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/modes/ModeState.h"
#include "app/system/SystemApplication.h"
#include "race/states/RaceStates.h"

namespace Ro3 {

// ---- Server game

void RaceModeBase::SetServerGame(int32_t gameId, double seconds)
{
    Application* application = GetSystemApplication();
    mServerGameId = gameId;
    // Turns a duration into a point in time; without an application the clock counts as 0.
    mServerGameExpiry = (application != nullptr ? application->GetTime() : 0.0) + seconds;
}

int32_t RaceModeBase::GetServerGameId() const { return mServerGameId; }

double RaceModeBase::GetServerGameTimeLeft() const
{
    Application* application = GetSystemApplication();
    return mServerGameExpiry - (application != nullptr ? application->GetTime() : 0.0);
}

double RaceModeBase::GetServerGameExpiry() const { return mServerGameExpiry; }
// Strictly more than the minimum must be left; exactly the minimum is not enough.
bool RaceModeBase::HasServerGameTime() const { return GetServerGameTimeLeft() > GetMinServerGameTime(); }
int32_t RaceModeBase::GetMinServerGameTime() const { return MIN_SERVER_GAME_SECONDS; }

int32_t RaceModeBase::ToWholeSeconds(double seconds)
{
    // Casting a double that does not fit is undefined, so both ends are clamped. The negated
    // comparison also catches NaN, which gives INT32_MIN. Other values lose their fraction: 9.7
    // becomes 9.
    if (!(seconds > static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (seconds >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

int32_t RaceModeBase::GetServerGameDeadline() const
{
    Application* application = GetSystemApplication();
    const int32_t expiry = ToWholeSeconds(mServerGameExpiry);
    // Added in 64 bits, since a clamped time plus the minimum could overflow 32. The result is the
    // earlier of this sum and the expiry, so it always fits the return type.
    const int64_t soonest = static_cast<int64_t>(ToWholeSeconds(application != nullptr ? application->GetTime() : 0.0)) +
                            GetMinServerGameTime();
    if (soonest < expiry)
        return static_cast<int32_t>(soonest);
    return expiry;
}

// ---- Start

void RaceModeBase::StartRace()
{
    bool ghostChanged = false;
    if (ModeState* ghostMenu = GetStateGhostStartMenu()) {
        if (ghostMenu->IsDerived(StateGhostStartMenu::TYPE))
            ghostChanged = static_cast<StateGhostStartMenu*>(ghostMenu)->GetGhostChanged();
    }
    // Training races start without looking at the server game.
    if (IsTrainingRace()) {
        ChangeToStarting();
        return;
    }
    Application* application = GetSystemApplication();
    const bool broadcastClient = application != nullptr && application->IsBroadcastClient();
    // The current game is used only if enough time is left, this is no broadcast client and the
    // ghost was not changed in the menu.
    if (HasServerGameTime() && !broadcastClient && !ghostChanged)
        ChangeToStarting();
    else
        ChangeToNewGame();
}

} // namespace Ro3
