#include "game/StateMenuRanking.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/ranking/StartedTournament.h"
#include "net/records/PlayerInfo.h"
#include "net/records/RankInfo.h"
#include "race/base/RaceModeBase.h"

#include <cwchar>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuRanking, "StateMenuRanking", Menu::StateRanking);

StateMenuRanking::Row StateMenuRanking::FormatRow(const RankInfo& line)
{
    Row row;
    wchar_t rank[16];
    std::swprintf(rank, 16, L"%d.", line.GetInteger(0));
    row.rank = rank;
    if (const PlayerInfo* player = line.GetPlayerInfo())
        row.name = player->GetNick();
    // The time text starts with its sign's place, a blank for a time; the
    // column aligns it, so the blank goes.
    row.time = RaceModeBase::FormatTime(line.GetInteger(1), 2);
    const size_t first = row.time.find_first_not_of(L' ');
    row.time.erase(0, first == std::wstring::npos ? row.time.size() : first);
    return row;
}

void StateMenuRanking::ShowRanking(const Entry& entry)
{
    Menu::StateRanking::ShowRanking(entry);
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    for (int32_t row = 0; row < kRows; ++row) {
        const std::string number = std::to_string(row);
        const RankInfo* line = row < entry.ranks.GetQuantity() ? entry.ranks[row].Get() : nullptr;
        const Row texts = line != nullptr ? FormatRow(*line) : Row();
        // A row holds a player's nickname: plain text, never markup.
        const std::pair<const char*, const std::wstring*> columns[] = {
            {"rank", &texts.rank}, {"name", &texts.name}, {"time", &texts.time}};
        for (const auto& [column, text] : columns) {
            const String id((column + number).c_str());
            dialog->SetElementHidden(id, line == nullptr, GuiText::TYPE);
            dialog->SetElementPlainText(id, *text, GuiText::TYPE);
        }
        dialog->SetElementHidden(String(("stats" + number).c_str()), line == nullptr, GuiButton::TYPE);
    }
    // A tournament nobody has raced yet says so instead of showing nothing.
    dialog->SetElementHidden("empty", entry.ranks.GetQuantity() > 0, GuiText::TYPE);
}

void StateMenuRanking::OnGuiEvent(GuiElement* element)
{
    // The ranking dialog's own "back" only: a box over the page keeps its buttons.
    MenuModeBase* menu = GetMode();
    if (element != nullptr && menu != nullptr && element->GetId() == String("back") &&
        element->GetOwner() == GetMainDialog()) {
        menu->GoToPlay();
        return;
    }
    Menu::StateRanking::OnGuiEvent(element);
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
