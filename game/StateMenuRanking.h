#pragma once
// The game's ranking page: the engine page with its rows written. Each of the
// dialog's five rows shows a line of the shown ranking in three columns, the
// place ("rank0".."rank4"), the nickname ("name0".."name4") and the time
// ("time0".."time4"), with its statistics button ("stats0".."stats4"), so a
// long nickname never pushes its time onto a line of its own; rows without a
// line are hidden with their buttons, and the text "empty" shows only while
// the ranking has no line at all. The page is reached from the play menu,
// so its "back" (and Escape) leads there.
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
    // "back" returns to the play menu; every other element is the engine page's.
    void OnGuiEvent(GuiElement* element) override;

    // The three columns of a line: "<rank>.", the nickname and "m:ss.cc";
    // the line's first number is the rank, its second the time in
    // milliseconds.
    struct Row {
        std::wstring rank;
        std::wstring name;
        std::wstring time;
    };
    static Row FormatRow(const RankInfo& line);
};

} // namespace Ro3
