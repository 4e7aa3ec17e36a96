// The race's server states and result screens against a scripted server with
// mutated answers: the first byte picks the flow (a qualifying run sent, a
// private tournament's run sent, a new game, a ghost fetched for the ghost
// menu), the rest is the server's answer to the flow's batch. Whatever the
// answer, nothing may fault, and a result screen must reach its result dialog
// after its bonus-code and message boxes have each been closed once.
#include "race/menus/RaceMenusTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace RaceMenusFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int flow = data[0] % 4;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    Ro3RaceMenusTest::MenuRace race;
    race.mode.raceType = flow == 1 ? 8 : 2;
    race.Player()->SetNickname(L"me");
    race.Player()->SetGhostMode(1 + data[0] / 4 % 5);
    race.Open(race.mode.GetStateStartMenu());
    switch (flow) {
    case 0:
    case 1:
        race.mode.ChangeToSendGame();
        break;
    case 2:
        race.mode.ChangeToNewGame();
        break;
    default:
        race.mode.PushGetGhost(-1);
        break;
    }
    Ro3::StateMachineState* sender = race.mode.GetTopState();
    if (!race.scope.protocol->sent.empty())
        race.scope.Answer(race.mode, sender, answer);
    if (race.Top() == "Ro3::Race.StateFinished") {
        auto* sent = static_cast<Ro3::StateSendGame*>(race.mode.GetStateSendGame());
        race.mode.Update(3.5);
        const size_t boxes = sent->GetMessages().size() + 1;
        for (size_t i = 0; i < boxes && race.MainDialog() != "race_result"; ++i)
            race.Click("okay");
        if (race.MainDialog() != "race_result")
            std::abort();
        race.mode.Update(1.0);
    }
    // Whatever came back, the menus still answer their buttons.
    race.Click("okay");
    race.Click("close");
    race.mode.Update(0.5);
    return 0;
}

} // namespace RaceMenusFuzzLocal
