#include "game/StateMenuRanking.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/ranking/StartedTournament.h"
#include "net/records/PlayerInfo.h"
#include "net/records/RankInfo.h"
#include "race/base/RaceModeBase.h"

#include <cwchar>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuRanking, "StateMenuRanking", Menu::StateRanking);

std::wstring StateMenuRanking::FormatRow(const RankInfo& line)
{
    const PlayerInfo* player = line.GetPlayerInfo();
    wchar_t rank[16];
    std::swprintf(rank, 16, L"%d. ", line.GetInteger(0));
    std::wstring text = rank;
    if (player != nullptr)
        text += player->GetNick();
    // The time text starts with its sign's place, a blank for a time.
    text += L" " + RaceModeBase::FormatTime(line.GetInteger(1), 2);
    return text;
}

void StateMenuRanking::ShowRanking(const Entry& entry)
{
    Menu::StateRanking::ShowRanking(entry);
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    for (int32_t row = 0; row < kRows; ++row) {
        const std::string number = std::to_string(row);
        const String text(("row" + number).c_str());
        const String stats(("stats" + number).c_str());
        const RankInfo* line = row < entry.ranks.GetQuantity() ? entry.ranks[row].Get() : nullptr;
        dialog->SetElementHidden(text, line == nullptr, GuiText::TYPE);
        dialog->SetElementHidden(stats, line == nullptr, GuiButton::TYPE);
        // A row holds a player's nickname.
        dialog->SetElementPlainText(text, line != nullptr ? FormatRow(*line) : std::wstring(), GuiText::TYPE);
    }
    // A tournament nobody has raced yet says so instead of showing nothing.
    dialog->SetElementHidden("empty", entry.ranks.GetQuantity() > 0, GuiText::TYPE);
}

void StateMenuRanking::ShowTournament(StartedTournament* tournament)
{
    Menu::StateRanking::ShowTournament(tournament);
    // A qualifying's ranking has no tournament page to play it from: it is
    // raced from the play menu.
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetButtonDisabled("play", tournament != nullptr && tournament->GetKind() == kQualifyingKind);
}

} // namespace Ro3
