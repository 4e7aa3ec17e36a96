// The game's cash starters and the cash session (declared in Game.h).
#include "game/Game.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "game/GameCashModes.h"
#include "net/app/ApplicationSession.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/Session.h"
#include "skier/cash/CashProtocol.h"

namespace Ro3 {

Mode* Game::CreateCashMode()
{
    auto* mode = new GameCashMode();
    mode->Initialize();
    return mode;
}

Mode* Game::CreateCashValidationMode()
{
    auto* mode = new GameCashValidationMode();
    mode->Initialize();
    return mode;
}

void Game::StartCashRace()
{
    LogInfo("Game: cash race asked");
    if (!OpenCashMode())
        EndWithoutMode("cash race (its track could not be set up)");
}

bool Game::OpenCashMode()
{
    // The old race mode goes before the new one is made, so a failed start leaves no race mode to
    // return to.
    DestroyRaceMode();
    Mode* fresh = CreateCashMode();
    auto* cash = dynamic_cast<CashMode*>(fresh);
    // Until HandOverRaceMode the new mode belongs to this function, so both failures, a wrong type
    // and a track that cannot be set up, must delete it here.
    if (cash == nullptr || !cash->StartDefaultRace()) {
        delete fresh;
        return false;
    }
    HandOverRaceMode(fresh);
    return true;
}

// Takes the same steps as OpenCashMode with the validation mode, but ends the run itself on
// failure instead of returning false.
void Game::StartCashValidation()
{
    LogInfo("Game: cash validation asked");
    DestroyRaceMode();
    Mode* fresh = CreateCashValidationMode();
    auto* cash = dynamic_cast<CashMode*>(fresh);
    if (cash == nullptr || !cash->StartDefaultRace()) {
        delete fresh;
        EndWithoutMode("cash validation (its track could not be set up)");
        return;
    }
    HandOverRaceMode(fresh);
}

void Game::AddCashSession()
{
    // Startup makes this connection; called before that, the function adds no session.
    HTTPConnection* game = mConnections[0];
    if (game == nullptr)
        return;
    auto* cash = new HTTPConnection(false, false);
    // Host and port are copied from the game's connection as they stand now, so a server set on it
    // later does not reach this one.
    cash->SetServer(game->GetHost(), game->GetPort(), String(CashProtocol::kPath));
    if (!game->GetProxyHost().IsEmpty())
        cash->SetProxy(game->GetProxyHost(), game->GetProxyPort());
    AddSession(new ApplicationSession(new Session(cash)));
}

} // namespace Ro3
