/*
 * Shows the ranking of one started tournament and lets the player step through tournaments, search
 * for a nick, join or open a player's statistics. Fetched rankings return through OnStatePopped
 * and are kept in mCache by tournament id, while mShown is a copy of the lines on display. Reload
 * turns to the server just when the cache has no entry. A push of started tournaments can move the
 * page to another one, and its fetch waits in mReloadPending while another state is on top.
 */
#include "menu/ranking/StateRanking.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiInput.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "menu/ranking/RankingSupport.h"
#include "menu/ranking/StartedTournament.h"
#include "menu/ranking/StateGetRanking.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cwctype>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateRanking, "Ro3.Menu::StateRanking", ModeStateBase);

namespace {

// Used on both sides of the nick comparison, so a search ignores case.
std::wstring RankingLowerCase(std::wstring text)
{
    for (wchar_t& character : text)
        character = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(character)));
    return text;
}


} // namespace

StateRanking::StateRanking() : mTournamentId(0), mTournamentIndex(0), mSearchPending(false), mReloadPending(false) {}

MenuModeBase* StateRanking::GetMode() const { return OwningMenu(this); }

StartedTournament* StateRanking::TournamentAtIndex() const { return RankingStartedAt(GetMode(), mTournamentIndex); }

void StateRanking::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mSearchPending = false;
    mReloadPending = false;
    MenuModeBase* menu = GetMode();
    const std::vector<Ptr<StartedTournament>> list = RankingStartedList(menu);
    const int32_t count = static_cast<int32_t>(list.size());
    mTournamentIndex = 0;
    while (mTournamentIndex < count && list[mTournamentIndex]->GetId() != mTournamentId)
        ++mTournamentIndex;
    // A tournament that is no longer in the list gives way to the first one.
    if (mTournamentIndex >= count)
        mTournamentIndex = 0;
    // Without a started tournament the page shows tournament 0 with no name
    // rather than reading past an empty list.
    mTournamentId = count > 0 ? list[mTournamentIndex]->GetId() : 0;
    RemoveStaleRankings(list);

    Profile* profile = RankingActiveProfile();
    // Starts with the last search stored in the profile and falls back on the player's own
    // nickname.
    mSearchNick = profile != nullptr ? profile->GetRankingParam() : std::wstring();
    if (mSearchNick.empty() && profile != nullptr)
        mSearchNick = profile->GetNickname();
    SetPlainText("ranking_search", mSearchNick);
    if (!Open())
        return;
    EnablePaging(count);
    // An empty entry removes the lines of an earlier visit until the fetch below brings new ones.
    ShowRanking(Entry());
    ShowTournament(TournamentAtIndex());
    // Does not look in mCache, so activation asks for fresh lines even for a ranking already held.
    if (menu != nullptr)
        menu->GoToGetRanking(GetMaxQuantity(), mTournamentId, true, mSearchNick);
}

bool StateRanking::Open()
{
    if (OpenMainDialog("ranking", -1, -1, true) == nullptr) {
        LogInfo("Ro3StateRanking: dialog 'ranking' not found!");
        return false;
    }
    return true;
}

void StateRanking::OnStatePopped(StateMachineState* popped)
{
    ModeStateBase::OnStatePopped(popped);
    auto* fetch = dynamic_cast<StateGetRanking*>(popped);
    if (fetch == nullptr) {
        // If yet another state still covers the page, the flag stays set and the reload waits for
        // a later pop.
        if (mReloadPending && GetMode() != nullptr && GetMode()->GetTopState() == this) {
            mReloadPending = false;
            Reload();
        }
        return;
    }
    const Array<Ptr<RankInfo>> ranks = fetch->GetRanks();
    // Only the first answer after a search is checked for the nick; paging afterwards must not
    // bring up the message again.
    if (mSearchPending) {
        mSearchPending = false;
        const std::wstring wanted = RankingLowerCase(mSearchNick);
        bool found = false;
        for (int32_t i = ranks.GetQuantity() - 1; i >= 0 && !found; --i) {
            PlayerInfo* player = ranks[i] ? ranks[i]->GetPlayerInfo() : nullptr;
            found = player != nullptr && RankingLowerCase(player->GetNick()) == wanted;
        }
        if (!found)
            ShowNotFound();
    }
    // The lines belong to the tournament asked for, which the started
    // tournaments pushed with the answer may have moved the page away from.
    const int32_t id = fetch->GetTournamentId();
    Entry* stored = nullptr;
    for (Entry& entry : mCache)
        if (entry.tournamentId == id)
            stored = &entry;
    if (stored == nullptr) {
        mCache.push_back(Entry());
        stored = &mCache.back();
        stored->tournamentId = id;
    }
    // This pointer leads into mCache, so it must be done with before FollowStartedTournaments,
    // which can erase entries.
    stored->ranks = ranks;
    if (id == mTournamentId)
        ShowRanking(*stored);
    // A list that came with the answer and passed the page by moves it now.
    FollowStartedTournaments();
    if (mReloadPending) {
        mReloadPending = false;
        Reload();
    }
}

// Stepping needs at least two tournaments, playing at least one.
void StateRanking::EnablePaging(int32_t count)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    dialog->SetButtonDisabled("more", count <= 1);
    dialog->SetButtonDisabled("less", count <= 1);
    dialog->SetButtonDisabled("play", count == 0);
}

// Matches the page to the current list: it stays on its tournament, with a corrected index, if
// that is still listed and otherwise moves to the first. An empty list gives id 0.
void StateRanking::FollowStartedTournaments()
{
    MenuModeBase* menu = GetMode();
    if (menu == nullptr)
        return;
    const std::vector<Ptr<StartedTournament>>& list = menu->GetMatchTable();
    // Done before the dialog check, so the cache is cleaned even while the page is not open.
    RemoveStaleRankings(list);
    if (GetMainDialog() == nullptr)
        return;
    const int32_t count = static_cast<int32_t>(list.size());
    int32_t index = 0;
    while (index < count && !(list[index] && list[index]->GetId() == mTournamentId))
        ++index;
    if (index >= count)
        index = 0;
    const int32_t id = count > 0 && list[index] ? list[index]->GetId() : 0;
    const bool moved = id != mTournamentId;
    mTournamentIndex = index;
    mTournamentId = id;
    EnablePaging(count);
    ShowTournament(TournamentAtIndex());
    if (!moved)
        return;
    // Shows the cached lines of the new tournament or an empty entry with its id, so the old
    // tournament's lines do not stay under the new name.
    ShowRanking([this, id] {
        for (const Entry& entry : mCache)
            if (entry.tournamentId == id)
                return entry;
        Entry empty;
        empty.tournamentId = id;
        return empty;
    }());
    // A fetch on top of the page answers first; the page asks once it is back.
    if (menu->GetTopState() == this)
        Reload();
    else
        mReloadPending = true;
}

// Takes the id from mTournamentIndex, so callers must set the index first. A cached ranking is
// shown straight away without a request.
void StateRanking::Reload()
{
    StartedTournament* tournament = TournamentAtIndex();
    mTournamentId = tournament != nullptr ? tournament->GetId() : 0;
    for (const Entry& entry : mCache) {
        if (entry.tournamentId == mTournamentId) {
            ShowRanking(entry);
            return;
        }
    }
    if (MenuModeBase* menu = GetMode())
        menu->GoToGetRanking(GetMaxQuantity(), mTournamentId, true, mSearchNick);
}

// Copies the lines, so they stay usable for the "stats" buttons after mCache is cleared or
// trimmed.
void StateRanking::ShowRanking(const Entry& entry)
{
    mShown.tournamentId = entry.tournamentId;
    mShown.ranks = entry.ranks;
}

void StateRanking::ShowTournament(StartedTournament* tournament)
{
    // Without a tournament the text and the profile's track stay as they are.
    if (tournament == nullptr)
        return;
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetElementPlainText("tournament", tournament->GetDisplayName(), GuiText::TYPE);
    SelectTournamentTrack(tournament);
}

void StateRanking::SelectTournamentTrack(StartedTournament* tournament)
{
    Profile* profile = RankingActiveProfile();
    if (tournament == nullptr || profile == nullptr)
        return;
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // Showing a tournament also selects its track in the profile; without a config the track
    // becomes empty.
    profile->SetTrack(config != nullptr ? config->GetTrackName(tournament->GetTrackNumber()) : String());
    // Kinds other than 2 and 3 leave the selected race type alone.
    if (tournament->GetKind() == 2)
        profile->SetSelectedRaceType(3);
    else if (tournament->GetKind() == 3)
        profile->SetSelectedRaceType(4);
}

// An empty tournament list empties the whole cache.
void StateRanking::RemoveStaleRankings(const std::vector<Ptr<StartedTournament>>& tournaments)
{
    auto stale = [&tournaments](const Entry& entry) {
        return std::none_of(tournaments.begin(), tournaments.end(), [&entry](const Ptr<StartedTournament>& t) {
            return t && t->GetId() == entry.tournamentId;
        });
    };
    mCache.erase(std::remove_if(mCache.begin(), mCache.end(), stale), mCache.end());
}

void StateRanking::ShowNotFound()
{
    SetTextKey("messagebox_message", "message_ranking_notfound");
    OpenDialog("messagebox", 1, -1, true, true);
}

bool StateRanking::HandleEvent(Event* event)
{
    // The page adjusts itself first, then the base class gets the event as well.
    if (event != nullptr && event->IsDerived(PushEventStartedTournaments::TYPE))
        FollowStartedTournaments();
    return ModeStateBase::HandleEvent(event);
}

void StateRanking::StepTournament(int32_t step)
{
    const int32_t count = static_cast<int32_t>(RankingStartedList(GetMode()).size());
    if (count == 0)
        return;
    // Wraps at both ends: with four tournaments, 3 plus 1 gives 0, and 0 minus 1 gives (-1 + 4) %
    // 4 = 3.
    mTournamentIndex = ((mTournamentIndex + step) % count + count) % count;
    ShowTournament(TournamentAtIndex());
    // Sets mTournamentId from the new index, then shows or fetches the ranking.
    Reload();
}

void StateRanking::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr)
        return;
    GuiDialog* messageBox = FindDialog("messagebox");
    if (messageBox != nullptr && element->GetOwner() == messageBox) {
        if (RankingElementIs(element, "okay"))
            CloseDialogByName("messagebox", -1);
        return;
    }
    MenuModeBase* menu = GetMode();
    if (RankingElementIs(element, "back")) {
        if (menu != nullptr)
            menu->GoToTrackSelection();
        return;
    }
    // Only takes over the nick; the request follows with "find". An empty input means the player's
    // own nickname, and the result is remembered in the profile.
    if (RankingElementIs(element, "search")) {
        auto* input = dynamic_cast<GuiInput*>(element);
        mSearchNick = input != nullptr ? input->GetText() : std::wstring();
        Profile* profile = RankingActiveProfile();
        if (mSearchNick.empty() && profile != nullptr)
            mSearchNick = profile->GetNickname();
        if (profile != nullptr)
            profile->SetRankingParam(mSearchNick);
        // The held rankings were fetched for the previous nick. With the cache empty, the next
        // Reload has to ask the server.
        mCache.clear();
        mSearchPending = true;
        return;
    }
    if (RankingElementIs(element, "find")) {
        Reload();
        return;
    }
    if (RankingElementIs(element, "play")) {
        // The tournament may have left the list since it was shown, so it is looked up again
        // before joining.
        if (menu != nullptr && menu->FindStartedTournament(mTournamentId))
            menu->GoToTournament();
        return;
    }
    if (RankingElementIs(element, "more") || RankingElementIs(element, "less")) {
        StepTournament(RankingElementIs(element, "more") ? 1 : -1);
        return;
    }
    int32_t row = 0;
    if (RankingNumberedId(element->GetId(), "stats", row)) {
        const int32_t count = mShown.ranks.GetQuantity();
        if (count == 0 || menu == nullptr)
            return;
        const Ptr<RankInfo>& line = mShown.ranks[std::clamp(row, 0, count - 1)];
        PlayerInfo* player = line ? line->GetPlayerInfo() : nullptr;
        if (player != nullptr)
            menu->GoToPlayerStats(mShown.tournamentId, player->GetNick());
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
