#pragma once
// The game's ranking page: the engine page with its rows written. Each of the
// dialog's five rows ("row0".."row4") shows a line of the shown ranking as
// rank, nickname and time, with its statistics button ("stats0".."stats4");
// rows without a line are hidden with their buttons, and the text "empty"
// shows only while the ranking has no line at all.
#include "menu/ranking/StateRanking.h"

#include <string>

namespace Ro3 {

class RankInfo;

class StateMenuRanking : public Menu::StateRanking {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kRows = 5;
    // The kind the server gives a qualifying's ranking among the started
    // tournaments (the tournament classes are 2 and 3).
    static constexpr int32_t kQualifyingKind = 1;

    void ShowRanking(const Entry& entry) override;
    // The engine's, and "play" is off for a qualifying.
    void ShowTournament(StartedTournament* tournament) override;

    // "<rank>. <nick>  <m:ss.cc>" of a line: its first number is the rank,
    // its second the time in milliseconds.
    static std::wstring FormatRow(const RankInfo& line);
};

} // namespace Ro3
