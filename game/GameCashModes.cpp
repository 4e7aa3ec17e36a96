/*
 * Both overrides choose by the running application: a Game only notes the menu request, so the
 * calling mode outlives its own call, while any other application gets the base class's direct
 * way.
 */
#include "game/GameCashModes.h"

#include "app/system/SystemApplication.h"
#include "game/Game.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GameCashMode, "GameCashMode", CashMode);
RO3_IMPLEMENT_RTTI(GameCashValidationMode, "GameCashValidationMode", CashValidationMode);

void GameCashMode::OpenMainMenu()
{
    if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
        game->RequestMenu();
    else
        CashMode::OpenMainMenu();
}

void GameCashValidationMode::OpenMainMenu()
{
    if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
        game->RequestMenu();
    else
        CashValidationMode::OpenMainMenu();
}

} // namespace Ro3
