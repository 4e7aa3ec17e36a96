#pragma once
// The tournament phase of a two-player evening at home, as input-script
// steps: from the play menu of a logged-in game, a private tournament raced
// from the list of private tournaments ("Private tournament", its first
// row), its result with the tournament's ranking; then the quick tournament
// from the rankings (the Cup, "Play" on its page, "Play" on the tournament
// page), the wait for an opponent, the match raced and its result. Each
// player's shots go to the folder given, named with his nick.
#include "game/evening/RaceSteps.h"

#include <string>

namespace Ro3Test {

// The Cup's line in the rankings: the qualifying of its track and weather
// comes first, the Cup after it.
inline constexpr int kTournamentRankingSteps = 1;

// The private tournament from the play menu to its result; the player starts
// only once the file exists (empty: at once), so that a second player's
// result ranks the first one's run too. Ends at the play or main menu.
inline std::string PrivateTournamentSteps(const std::string& shots, const std::string& nick,
                                          const std::string& startFile = "", const std::string& other = "")
{
    std::string steps = "0 until StateMenuPlay/playmenu/privatetournament\n";
    if (!startFile.empty())
        steps += "0 until file:" + startFile + " 300\n";
    steps += "0.3 click playmenu/privatetournament\n"
             "0 until StateMenuPtSelection/ptselection/race0 120\n"
             "0.5 click ptselection/race0\n" +
             RaceToResultSteps("race_result", shots + "private_racing_" + nick + ".png") +
             "0.8 shot " + shots + "private_result_" + nick + ".png\n" +
             RankedAgainSteps(shots, "private", nick, other) +
             "0.2 key Escape\n"
             "0 until StateMenuMain/mainmenu/play|StateMenuPlay/playmenu/back 120\n";
    return steps;
}

// The quick tournament from the main or play menu: the rankings' Cup, its
// page, the wait for an opponent, the match and its result.
inline std::string QuickTournamentSteps(const std::string& shots, const std::string& nick,
                                        const std::string& other = "")
{
    std::string steps = "0 until StateMenuMain/mainmenu/play|StateMenuPlay/playmenu/ranking 120\n"
                        "0 if StateMenuMain/mainmenu/play\n"
                        "0.3 click mainmenu/play\n"
                        "0 end\n"
                        "0 until StateMenuPlay/playmenu/ranking 120\n"
                        "0.3 click playmenu/ranking\n"
                        "0 until StateMenuRanking/ranking/more 120\n";
    for (int i = 0; i < kTournamentRankingSteps; ++i)
        steps += "0.5 click ranking/more\n";
    steps += "0 until StateMenuRanking/ranking/play 120\n"
             "0.5 click ranking/play\n"
             "0 until Ro3::Menu.StateTournament/tournament/play 120\n"
             "0.5 click tournament/play\n"
             "0 until Ro3.StateAcquire/acquire 120\n"
             "0.5 shot " + shots + "quick_wait_" + nick + ".png\n" +
             RaceToResultSteps("race_result_friendmatch", shots + "quick_racing_" + nick + ".png") +
             "0.8 shot " + shots + "quick_result_" + nick + ".png\n" + RankedAgainSteps(shots, "quick", nick, other);
    return steps;
}

// The whole tournament phase of the evening, from the main menu back to it,
// of a player online since the chat's phase: "Play", the private tournament
// (without waiting for the other player: of the two results, the later one
// ranks both runs), then the quick tournament. Everything is clicked: the
// pointer rests where the last click left it, and a key would act on the
// button it lies over.
inline std::string EveningTournamentSteps(const std::string& shots, const std::string& nick,
                                          const std::string& other = "")
{
    return "0 until StateMenuMain/mainmenu/play 120\n"
           "0.3 click mainmenu/play\n"
           "0 until StateMenuPlay/playmenu/friendmatch 120\n" +
           PrivateTournamentSteps(shots, nick, "", other) + QuickTournamentSteps(shots, nick, other) +
           "0.2 key Escape\n"
           "0 until StateMenuMain/mainmenu/play|StateMenuPlay/playmenu/back 120\n"
           "0 if StateMenuPlay/playmenu/back\n"
           "0.3 click playmenu/back\n"
           "0 end\n"
           "0 until StateMenuMain/mainmenu/play 120\n";
}

} // namespace Ro3Test
