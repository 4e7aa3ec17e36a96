#pragma once
// The game's ranking page: the engine page with its rows written. Each of the
// dialog's five rows ("row0".."row4") shows a line of the shown ranking as
// rank, nickname and time, with its statistics button ("stats0".."stats4");
// rows without a line are hidden with their buttons.
#include "menu/ranking/StateRanking.h"

#include <string>

namespace Ro3 {

class RankInfo;

class StateMenuRanking : public Menu::StateRanking {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kRows = 5;

    void ShowRanking(const Entry& entry) override;

    // "<rank>. <nick>  <m:ss.cc>" of a line: its first number is the rank,
    // its second the time in milliseconds.
    static std::wstring FormatRow(const RankInfo& line);
};

} // namespace Ro3
