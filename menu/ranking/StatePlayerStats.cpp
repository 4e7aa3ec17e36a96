/*
 * Keeps two lists of matches per tournament, shows a page of them and starts replays. Activation
 * loads the lists from the profile, then either opens the dialog or first pushes a fetch whose
 * answer is merged before the dialog opens. Button events change the offset, the tournament or the
 * watched match and redraw from the same lists. Both tables are keyed by tournament id, so
 * mTournamentId decides which list the methods work on. Deactivation writes the tables back to the
 * profile and empties them.
 */
#include "menu/ranking/StatePlayerStats.h"

#include "app/application/Application.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "menu/ranking/RankingSupport.h"
#include "menu/ranking/StartedTournament.h"
#include "menu/ranking/StateGetPlayerStats.h"
#include "menu/ranking/StateGetReplayData.h"
#include "net/records/MatchReplayPlayer.h"
#include "net/records/MatchResultPlayer.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cstdio>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StatePlayerStats, "Ro3.Menu::StatePlayerStats", ModeStateBase);

namespace {

// The types a cached match's stored text may make: the profile file is
// outside input, and nothing else belongs in a cached match.
const std::vector<const Rtti*>& CachedMatchTypes()
{
    static const std::vector<const Rtti*> types = {&CachedMatch::TYPE,       &MatchData::TYPE,
                                                   &MatchReplayData::TYPE,   &MatchResultPlayer::TYPE,
                                                   &MatchReplayPlayer::TYPE, &PlayerInfo::TYPE};
    return types;
}

// The decimal number at the end of the id; -1 without one.
int32_t PlayerStatsTrailingNumber(const String& id)
{
    // Walks back over the digits at the end: "watch_history12" stops after the "y" and gives 12.
    int32_t start = id.GetLength();
    while (start > 0 && id.GetText()[start - 1] >= '0' && id.GetText()[start - 1] <= '9')
        --start;
    if (start == id.GetLength())
        return -1;
    int64_t value = 0;
    // The loop ends once the value passes INT32_MAX, so a long run of digits cannot overflow the
    // 64-bit value; the result is then capped at INT32_MAX.
    for (int32_t i = start; i < id.GetLength() && value <= INT32_MAX; ++i)
        value = value * 10 + (id.GetText()[i] - '0');
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace

StatePlayerStats::StatePlayerStats()
    : mTournamentId(0), mWatchTarget(nullptr), mTournamentIndex(-1), mHistoryOffset(0)
{
}

StatePlayerStats::~StatePlayerStats() = default;

MenuModeBase* StatePlayerStats::GetMode() const { return OwningMenu(this); }

StartedTournament* StatePlayerStats::TournamentAtIndex() const { return RankingStartedAt(GetMode(), mTournamentIndex); }

void StatePlayerStats::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mHistoryOffset = 0;
    mWatchTarget = nullptr;
    // FindTournamentIndex returns early for an index of 0 or more, so -1 is what makes it search
    // again.
    mTournamentIndex = -1;
    FindTournamentIndex();
    LoadAllFromCache();
    // When logged in the dialog is not opened here: OnStatsReceived opens it after merging the
    // answer.
    if (RankingProtocolLoggedIn())
        RequestUpdates();
    else
        Open();
}

void StatePlayerStats::FindTournamentIndex()
{
    if (mTournamentIndex >= 0)
        return;
    const std::vector<Ptr<StartedTournament>>& list = RankingStartedList(GetMode());
    const int32_t count = static_cast<int32_t>(list.size());
    // An id that is not in the list leaves the index equal to the count, one past the end. Code
    // that uses the index must therefore clamp it first, as TournamentAtIndex and the stepping in
    // OnGuiEvent do.
    mTournamentIndex = 0;
    while (mTournamentIndex < count && list[mTournamentIndex]->GetId() != mTournamentId)
        ++mTournamentIndex;
}

void StatePlayerStats::RequestUpdates()
{
    Profile* profile = RankingActiveProfile();
    // Asks for up to ten history matches and one best game. Each request carries the last-change
    // text stored for the same nick, tournament and sort mode.
    std::vector<PlayerStatsRequest> requests(2);
    requests[0].sortMode = kHistory;
    requests[0].maxRanks = 10;
    requests[1].sortMode = kBestGame;
    requests[1].maxRanks = 1;
    for (PlayerStatsRequest& request : requests)
        if (profile != nullptr)
            request.lastChange = profile->GetCachedMatchesLastChange(mNick, mTournamentId, request.sortMode);
    if (MenuModeBase* menu = GetMode())
        menu->GoToGetPlayerStats(mTournamentId, mNick, requests);
}

void StatePlayerStats::OnStatePopped(StateMachineState* popped)
{
    ModeStateBase::OnStatePopped(popped);
    // The type of the popped state tells which fetch has ended; other states need nothing beyond
    // the base handling.
    if (auto* stats = dynamic_cast<StateGetPlayerStats*>(popped))
        OnStatsReceived(stats);
    else if (auto* replay = dynamic_cast<StateGetReplayData*>(popped))
        OnReplayDataReceived(replay);
}

void StatePlayerStats::OnStatsReceived(StateGetPlayerStats* state)
{
    Profile* profile = RankingActiveProfile();
    for (const int32_t kind : {kHistory, kBestGame}) {
        const auto found = state->GetResults().find(kind);
        // A sort mode without an answer keeps its cached list and its stored last-change text.
        if (found == state->GetResults().end())
            continue;
        MergeMatches(kind, found->second.records);
        // This text belongs to the records just merged and goes out again with the next
        // RequestUpdates for this list.
        if (profile != nullptr)
            profile->SetCachedMatchesLastChange(mNick, mTournamentId, kind, found->second.lastChange);
    }
    // Runs even when no answer came, so a cancelled fetch still shows the cached lists.
    Open();
}

// Walks the answer from oldest to newest. With a list of 5, 4 and an answer of 7, 6, 5, match 5 is
// updated in place, then 6 and 7 are put in front, giving 7, 6, 5, 4. The first unknown id ends
// the lookup, because the records after it are newer still. This relies on the answer being sorted
// newest first.
void StatePlayerStats::MergeMatches(int32_t kind, const Array<Ptr<MatchData>>& records)
{
    ItemList& list = GetList(kind);
    bool lookingUp = true;
    for (int32_t i = records.GetQuantity() - 1; i >= 0; --i) {
        MatchData* record = records[i].Get();
        if (record == nullptr)
            continue;
        const int32_t id = record->GetMatchId();
        if (lookingUp) {
            if (NamedObjectItem* item = FindEntry(kind, id)) {
                auto* match = dynamic_cast<CachedMatch*>(item->GetObject());
                // An entry loaded from the profile carries just its stored text until FillList
                // decodes it, so there may be no CachedMatch to update yet.
                if (match == nullptr) {
                    Ptr<CachedMatch> fresh(new CachedMatch());
                    item->SetObject(fresh.Get());
                    match = fresh.Get();
                }
                match->SetMatchData(record);
                continue;
            }
            lookingUp = false;
        }
        auto item = std::make_unique<NamedObjectItem>(id);
        Ptr<CachedMatch> match(new CachedMatch());
        match->SetMatchData(record);
        item->SetObject(match.Get());
        // The list holds pointers to the items, so shifting it does not move the items themselves
        // and mWatchTarget stays valid.
        list.insert(list.begin(), std::move(item));
    }
}

bool StatePlayerStats::Open()
{
    // The main dialog has to exist first, since the rows and arrows below are set on it.
    if (OpenMainDialog("playerstats", 1, -1, true) == nullptr) {
        LogError("StatePlayerStats::Open(): dialog 'playerstats' not found");
        return false;
    }
    FillLists();
    UpdateHistoryArrows();
    OnTournamentShown(TournamentAtIndex());
    return true;
}

void StatePlayerStats::FillLists()
{
    FillList(kHistory);
    FillList(kBestGame);
}

// Rows beyond the end of the list are hidden, the others are unhidden and passed to ShowRow.
// Entries are decoded the first time they are shown, so matches on pages nobody opens stay as
// text.
void StatePlayerStats::FillList(int32_t kind)
{
    GuiDialog* dialog = GetMainDialog();
    const int32_t rows = GetPageSize();
    ItemList& list = GetList(kind);
    const char* base = kind == kHistory ? "historyline" : "bestgameline";
    for (int32_t i = 0; i < rows; ++i) {
        // With an offset of 5, rows 0 to 4 stand for entries 5 to 9; if the list has 7 entries,
        // rows 2 to 4 are hidden. The 64-bit sum cannot overflow.
        const int64_t entry = static_cast<int64_t>(mHistoryOffset) + i;
        const bool shown = entry >= 0 && entry < static_cast<int64_t>(list.size());
        char id[32];
        std::snprintf(id, sizeof(id), "%s%d", base, i);
        if (dialog != nullptr)
            dialog->SetElementHidden(id, !shown, GuiElement::TYPE);
        if (!shown)
            continue;
        NamedObjectItem* item = list[static_cast<size_t>(entry)].get();
        if (auto* match = dynamic_cast<CachedMatch*>(item->GetObject())) {
            ShowRow(kind, match, i);
            continue;
        }
        // The item's name holds the stored text. The decoded match is kept in the item, so the
        // next redraw takes the short path above; text that yields no CachedMatch leaves the item
        // as it is.
        Ptr<Object> decoded = Object::LoadFromString(item->GetName(), GetCacheTag(), CachedMatchTypes());
        if (auto* match = dynamic_cast<CachedMatch*>(decoded.Get())) {
            item->SetObject(match);
            ShowRow(kind, match, i);
        }
    }
}

void StatePlayerStats::UpdateHistoryArrows()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    const int64_t count = static_cast<int64_t>(GetList(kHistory).size());
    dialog->SetButtonDisabled("history_up", mHistoryOffset == 0);
    // Disabled once the current page reaches the end: at offset 5 with five rows, 10 entries
    // disable the button and 11 enable it.
    dialog->SetButtonDisabled("history_down", static_cast<int64_t>(mHistoryOffset) + GetPageSize() >= count);
}

// Called after the dialog opens and after stepping to another tournament; the argument is null
// when no tournament has started.
void StatePlayerStats::OnTournamentShown(StartedTournament*) {}

// The row number counts from the top of the page, not from the start of the list.
void StatePlayerStats::ShowRow(int32_t, CachedMatch*, int32_t) {}

// Receives a replay kept with its match as well as one that has just been fetched.
void StatePlayerStats::WatchReplay(MatchReplayData*) {}

// The answer comes from the tournament at the current index: its track needs a name in the config
// and a scene file under that name. A missing tournament, application or config gives false.
bool StatePlayerStats::IsTrackAvailable(CachedMatch*)
{
    StartedTournament* tournament = TournamentAtIndex();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (tournament == nullptr || config == nullptr)
        return false;
    const String name = config->GetTrackName(tournament->GetTrackNumber());
    return !name.IsEmpty() && application->SceneFileExists(name);
}

// OnGuiEvent closes this box again on its "okay" button.
void StatePlayerStats::ShowInvalidMatchData()
{
    SetTextKey("messagebox_message", "message_invalidmatchdata");
    OpenDialog("messagebox", 1, -1, true, true);
}

// A derived page has to override this, since FillList passes the tag on when it decodes stored
// matches. The version here just logs an error and returns -1.
int32_t StatePlayerStats::GetCacheTag()
{
    LogError("StatePlayerStats::StatePlayerStats(): overwrite this function");
    return -1;
}

// A kind other than kHistory selects the best-game table.
StatePlayerStats::Table& StatePlayerStats::GetTable(int32_t kind) { return kind == kHistory ? mHistory : mBestGame; }

// Looking up a tournament without a list creates an empty one, after which HasList reports true.
// Code that must tell the two apart has to call HasList first.
StatePlayerStats::ItemList& StatePlayerStats::GetList(int32_t kind) { return GetTable(kind)[mTournamentId]; }

bool StatePlayerStats::HasList(int32_t kind) { return GetTable(kind).count(mTournamentId) != 0; }

NamedObjectItem* StatePlayerStats::FindEntry(int32_t kind, int32_t matchId)
{
    for (const std::unique_ptr<NamedObjectItem>& item : GetList(kind))
        if (item->GetValue() == matchId)
            return item.get();
    return nullptr;
}

// Returns true when the list was created by this call and false when it was already in memory. The
// entries get their match id and stored text but no object yet.
bool StatePlayerStats::LoadFromCache(int32_t kind)
{
    if (HasList(kind))
        return false;
    std::vector<CachedMatchEntry> entries;
    if (Profile* profile = RankingActiveProfile())
        profile->GetCachedMatches(mNick, mTournamentId, kind, entries);
    // Creates the list even without a profile or entries, so the next call for this tournament
    // returns false.
    ItemList& list = GetList(kind);
    for (const CachedMatchEntry& entry : entries) {
        auto item = std::make_unique<NamedObjectItem>(entry.id);
        item->SetName(entry.data);
        list.push_back(std::move(item));
    }
    return true;
}

bool StatePlayerStats::LoadAllFromCache()
{
    // Both results go into locals first, so the second list is loaded even when the first returns
    // false.
    const bool history = LoadFromCache(kHistory);
    const bool best = LoadFromCache(kBestGame);
    return history && best;
}

void StatePlayerStats::ClearTable(int32_t kind)
{
    Table& table = GetTable(kind);
    // The watch target lives in a table: it must not outlive it.
    for (const auto& [id, list] : table)
        for (const std::unique_ptr<NamedObjectItem>& item : list)
            if (item.get() == mWatchTarget)
                mWatchTarget = nullptr;
    table.clear();
}

void StatePlayerStats::ClearTables()
{
    ClearTable(kHistory);
    ClearTable(kBestGame);
}

// Writes back the lists of all tournaments in the table, not just the current one. They are stored
// under mNick, so the nick must not change between loading and saving.
void StatePlayerStats::SaveToCache(int32_t kind)
{
    Profile* profile = RankingActiveProfile();
    if (profile == nullptr)
        return;
    for (const auto& [tournamentId, list] : GetTable(kind)) {
        // These pointers are borrowed for the call below; the table keeps ownership of the items.
        std::vector<NamedObjectItem*> items;
        for (const std::unique_ptr<NamedObjectItem>& item : list)
            items.push_back(item.get());
        profile->SetCachedMatches(mNick, tournamentId, kind, items, kind == kBestGame);
    }
    Application* application = GetSystemApplication();
    if (ProfileConfigAccess* store = application != nullptr ? application->GetProfileConfig() : nullptr)
        store->Save();
}

void StatePlayerStats::SaveAllToCache()
{
    SaveToCache(kHistory);
    SaveToCache(kBestGame);
}

void StatePlayerStats::OnDeactivation(StateMachineState* next)
{
    // Saving has to come before clearing, because the tables own the entries that are written.
    SaveAllToCache();
    ClearTables();
    ModeStateBase::OnDeactivation(next);
}

void StatePlayerStats::OnReplayDataReceived(StateGetReplayData* state)
{
    MatchReplayData* replay = state != nullptr ? state->GetReplayData() : nullptr;
    if (replay == nullptr)
        return;
    // A reference of its own keeps the replay alive until WatchReplay has been called.
    Ptr<MatchReplayData> kept(replay);
    // Without a watch target the replay is still played, just not kept with a match. The target is
    // dropped once served, so a later answer cannot be stored with this match again.
    if (mWatchTarget != nullptr) {
        if (auto* match = dynamic_cast<CachedMatch*>(mWatchTarget->GetObject())) {
            match->SetMatchReplayData(replay);
            mWatchTarget = nullptr;
        }
    }
    WatchReplay(replay);
}

void StatePlayerStats::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr)
        return;
    GuiDialog* messageBox = FindDialog("messagebox");
    // Elements of the message box are handled here and go no further, so they cannot trigger the
    // page's own buttons.
    if (messageBox != nullptr && element->GetOwner() == messageBox) {
        if (RankingElementIs(element, "okay"))
            CloseDialogByName("messagebox", -1);
        else
            ModeStateBase::OnGuiEvent(element);
        return;
    }
    MenuModeBase* menu = GetMode();
    const int32_t page = GetPageSize();
    if (RankingElementIs(element, "history_up")) {
        mHistoryOffset = std::max(0, mHistoryOffset - page);
        FillList(kHistory);
        UpdateHistoryArrows();
        return;
    }
    if (RankingElementIs(element, "history_down")) {
        const int32_t count = static_cast<int32_t>(GetList(kHistory).size());
        // Never past the start of the last page, so a page always shows
        // entries and stays on the five-row grid.
        const int32_t lastPage = count > 0 ? (count - 1) / page * page : 0;
        // With 12 entries and five rows the last page starts at 11 / 5 * 5 = 10, so an offset of 5
        // moves to 10 and 10 stays there.
        mHistoryOffset = std::min(mHistoryOffset + page, lastPage);
        FillList(kHistory);
        UpdateHistoryArrows();
        return;
    }
    if (RankingElementIs(element, "stats_more") || RankingElementIs(element, "stats_less")) {
        const std::vector<Ptr<StartedTournament>>& list = RankingStartedList(menu);
        const int32_t count = static_cast<int32_t>(list.size());
        if (count == 0)
            return;
        const int32_t step = RankingElementIs(element, "stats_more") ? 1 : -1;
        // Steps round the ends: with three tournaments, going back from 0 gives (-1 % 3 + 3) % 3 =
        // 2. The min brings an index left one past the end back to the last entry before stepping.
        mTournamentIndex = ((std::min(mTournamentIndex, count - 1) + step) % count + count) % count;
        mTournamentId = list[mTournamentIndex]->GetId();
        // The id must be set by now, because it picks the lists. Lists new to memory are brought
        // up to date from the server and shown when the answer arrives; lists seen earlier in this
        // visit are redrawn at once.
        if (LoadAllFromCache() && RankingProtocolLoggedIn()) {
            RequestUpdates();
        } else {
            OnTournamentShown(list[mTournamentIndex].Get());
            FillLists();
            UpdateHistoryArrows();
        }
        return;
    }
    if (element->GetId().BeginsWithNoCase(String("watch_"))) {
        // Forgets the previous choice, so a replay that arrives later is not stored with the wrong
        // match.
        mWatchTarget = nullptr;
        const int32_t number = PlayerStatsTrailingNumber(element->GetId());
        int32_t historyRow = 0;
        // Ids that do not match the history pattern count as best-game buttons. The entry is
        // worked out from number; historyRow is there for the helper to fill.
        const int32_t kind = RankingNumberedId(element->GetId(), "watch_history", historyRow) ? kHistory : kBestGame;
        if (number < 0)
            return;
        // Turns the row on screen into a list entry: "watch_history2" at offset 5 means entry 7.
        // The sum is 64-bit because number can be as large as INT32_MAX.
        const int64_t row = static_cast<int64_t>(number) + mHistoryOffset;
        ItemList& list = GetList(kind);
        if (row < 0 || row >= static_cast<int64_t>(list.size()))
            return;
        NamedObjectItem* item = list[static_cast<size_t>(row)].get();
        auto* match = dynamic_cast<CachedMatch*>(item->GetObject());
        // A replay fetched earlier is played without asking the server again.
        if (match != nullptr && match->GetMatchReplayData() != nullptr) {
            WatchReplay(match->GetMatchReplayData());
            return;
        }
        // Set before the fetch is pushed, because OnReplayDataReceived uses it to find the match
        // the replay belongs to.
        mWatchTarget = item;
        if (menu != nullptr)
            menu->GoToGetReplayData(item->GetValue());
        return;
    }
    if (RankingElementIs(element, "close")) {
        if (menu != nullptr)
            menu->PopState();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
