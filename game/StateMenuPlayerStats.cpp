/*
 * Writes cached matches into the text rows of the statistics page and starts their replays.
 * FillList blanks the rows of a kind before the engine page fills them, and ShowRow turns one
 * decoded match into three texts through FormatRow. Both build element ids from the same pieces:
 * base name, column suffix and row number. WatchReplay takes the first recorded run and hands it
 * to the game, and a failed step ends in the page's message for invalid match data.
 */
#include "game/StateMenuPlayerStats.h"

#include "app/system/System.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "menu/ranking/RankingSupport.h"
#include "menu/ranking/StartedTournament.h"
#include "net/records/MatchResultPlayer.h"
#include "net/records/PlayerInfo.h"
#include "race/base/RaceModeBase.h"

#include <cwchar>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuPlayerStats, "StateMenuPlayerStats", Menu::StatePlayerStats);

namespace {

// "history" for the history of matches, "bestgame" for the best game.
const char* PlayerStatsRowBase(int32_t kind)
{
    return kind == Menu::StatePlayerStats::kHistory ? "history" : "bestgame";
}

} // namespace

// Works in stages, so a match with no results still returns its date, with place and time left
// empty.
StateMenuPlayerStats::Row StateMenuPlayerStats::FormatRow(const MatchData& match, const std::wstring& nick)
{
    DateTime date;
    date.SetTime(match.GetTimestamp());
    wchar_t text[64];
    // Day, month, hour and minute are padded to two digits: day 5 of month 3 at 9:07 starts with
    // "05.03." and ends with "09:07".
    std::swprintf(text, 64, L"%02d.%02d.%04d %02d:%02d", date.GetDay(), date.GetMonth(), date.GetYear(),
                  date.GetHour(), date.GetMinute());
    Row row;
    row.date = text;
    const MatchResultPlayer* result = nullptr;
    for (int32_t i = 0; i < match.GetMatchResultPlayers().GetQuantity(); ++i) {
        const MatchResultPlayer* player = match.GetMatchResultPlayers()[i].Get();
        if (player == nullptr)
            continue;
        // The first result present is kept as a fallback and replaced only by one whose nick
        // matches. With results of A and B, the nick B picks B, while C picks A. Missing entries
        // are skipped, and a result without player info can serve only as the fallback.
        if (result == nullptr)
            result = player;
        if (player->GetPlayerInfo() != nullptr && player->GetPlayerInfo()->GetNick() == nick) {
            result = player;
            break;
        }
    }
    if (result == nullptr)
        return row;
    std::swprintf(text, 64, L"%d.", result->GetPosition());
    row.place = text;
    // A race's score is the run's time in milliseconds; the time's sign
    // place (a blank) goes, the column aligns the times.
    row.time = RaceModeBase::FormatTime(result->GetScore(), 2);
    const size_t first = row.time.find_first_not_of(L' ');
    // Only leading blanks go. A text made up of blanks alone has no first character to keep, so
    // its whole length is erased.
    row.time.erase(0, first == std::wstring::npos ? row.time.size() : first);
    return row;
}

// Missing players and empty recordings are passed over, so the run returned need not belong to the
// first player. An empty string means that there is nothing to play.
String StateMenuPlayerStats::FindRun(const MatchReplayData& replayData)
{
    for (int32_t i = 0; i < replayData.GetPlayers().GetQuantity(); ++i) {
        const MatchReplayPlayer* player = replayData.GetPlayers()[i].Get();
        if (player != nullptr && !player->GetInputData().IsEmpty())
            return player->GetInputData();
    }
    return String();
}

void StateMenuPlayerStats::FillList(int32_t kind)
{
    if (GuiDialog* dialog = GetMainDialog()) {
        // Has to run before the engine's FillList, as clearing afterwards would wipe the rows it
        // had written. The empty suffix is the date column: row 2 of the history has "history2",
        // "history_place2" and "history_time2".
        for (int32_t row = 0; row < GetPageSize(); ++row)
            for (const char* column : {"", "_place", "_time"}) {
                const std::string id = PlayerStatsRowBase(kind) + std::string(column) + std::to_string(row);
                dialog->SetElementText(String(id.c_str()), std::wstring(), GuiText::TYPE);
            }
    }
    Menu::StatePlayerStats::FillList(kind);
}

void StateMenuPlayerStats::ShowRow(int32_t kind, CachedMatch* match, int32_t row)
{
    GuiDialog* dialog = GetMainDialog();
    MatchData* data = match != nullptr ? match->GetMatchData() : nullptr;
    // Returning here leaves the row as FillList blanked it.
    if (dialog == nullptr || data == nullptr)
        return;
    const Row texts = FormatRow(*data, GetNick());
    // The table points into texts, which must stay alive until the loop ends. The suffixes must
    // match those FillList clears, or old text would remain.
    const std::pair<const char*, const std::wstring*> columns[] = {
        {"", &texts.date}, {"_place", &texts.place}, {"_time", &texts.time}};
    for (const auto& [column, text] : columns) {
        const std::string id = PlayerStatsRowBase(kind) + std::string(column) + std::to_string(row);
        dialog->SetElementText(String(id.c_str()), *text, GuiText::TYPE);
    }
}

void StateMenuPlayerStats::OnTournamentShown(StartedTournament* tournament)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    // The nickname stands alone when no tournament is given; otherwise the title reads "nick -
    // tournament".
    std::wstring title = GetNick();
    if (tournament != nullptr)
        title += L" - " + tournament->GetDisplayName();
    // The nickname and the tournament's name come from the server.
    dialog->SetElementPlainText(String("title"), title, GuiText::TYPE);
}

void StateMenuPlayerStats::WatchReplay(MatchReplayData* replayData)
{
    const String run = replayData != nullptr ? FindRun(*replayData) : String();
    StartedTournament* tournament = Menu::RankingStartedAt(GetMode(), GetTournamentIndex());
    // The order matters: the tournament is tested before its track number is read, and StartReplay
    // comes last, so the game is asked only once a run, a tournament and an available track are
    // there. A refusal by the game leads to the same message.
    if (run.IsEmpty() || tournament == nullptr || !IsTrackAvailable(nullptr) ||
        !StartReplay(tournament->GetTrackNumber(), GetTournamentId(), run)) {
        LogInfo("StateMenuPlayerStats: the replay of tournament %d cannot be shown", GetTournamentId());
        ShowInvalidMatchData();
    }
}

bool StateMenuPlayerStats::StartReplay(int32_t trackNumber, int32_t tournamentId, const String& run)
{
    System* system = GetSystem();
    auto* game = system != nullptr ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
    // The cast yields null when the running application is not a Game, and the call then reports
    // failure instead of starting anything.
    return game != nullptr && game->StartMatchReplay(trackNumber, tournamentId, run);
}

} // namespace Ro3
