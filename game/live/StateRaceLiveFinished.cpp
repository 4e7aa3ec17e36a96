/*
 * Shows the result of a finished run and keeps its ranking up to date while it is open. The
 * previous state supplies the first rows: ShowRanking reads them from it and starts mRankingWait
 * with them. From then on Update sends the batches the wait hands out, and HandleEvent gives it
 * the session answers and redraws the box when one is accepted. Rows held by the wait take
 * precedence over those of the previous state. Training results take another path, comparing two
 * avatars directly without a ranking. Leaving the state resets the wait.
 */
#include "game/live/StateRaceLiveFinished.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveSessionRequest.h"
#include "game/live/StateRaceLiveFinishPt.h"
#include "game/live/StateRaceLiveSendGame.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <cstdio>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveFinished, "StateRaceLiveFinished", StateFinished);

namespace {

// The engine's code of Escape, which the result's own handling keeps.
constexpr int32_t kLiveFinishedEscape = 16;

// Gives an empty string when the avatar, its race data or a PlayerInfo in that data is missing, so
// callers can pass a null avatar.
std::wstring LiveFinishedNick(Avatar* avatar)
{
    RaceData* own = avatar != nullptr ? avatar->GetRaceData() : nullptr;
    auto* player = own != nullptr ? dynamic_cast<PlayerInfo*>(own->GetPlayerInfo()) : nullptr;
    return player != nullptr ? player->GetNick() : std::wstring();
}

// The time at checkpoint count - 1 when the record holds that many, else 0.
int32_t LiveFinishedCheckpointTime(RaceData* record, int32_t count)
{
    if (record == nullptr || count <= 0 || record->GetCheckpointCount() < count)
        return 0;
    return record->GetCheckpointTime(count - 1);
}

// Rank 3 becomes "3." and a negative rank an empty string. Sixteen characters hold the longest int
// with its dot and terminator, and the text is plain ASCII, so widening it character by character
// is correct.
std::wstring LiveFinishedRank(int32_t rank)
{
    if (rank < 0)
        return std::wstring();
    char text[16];
    std::snprintf(text, sizeof(text), "%d.", static_cast<int>(rank));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

} // namespace

RaceLiveMode* StateRaceLiveFinished::GetLiveMode() const { return dynamic_cast<RaceLiveMode*>(StateFinished::GetMode()); }

// With times 60500 and 61000 the player leads; with 61000 on both sides the strict comparison puts
// the ghost first. A ghost time of 0 means no time, so it must be tested before comparing, or it
// would beat every real time.
bool StateRaceLiveFinished::IsPlayerFirst(bool hasGhost, int32_t playerTime, int32_t ghostTime)
{
    if (!hasGhost || ghostTime == 0)
        return true;
    return playerTime < ghostTime;
}

double StateRaceLiveFinished::GetResultDelay() const
{
    StateMachineState* previous = GetPreviousState();
    return previous != nullptr && previous->IsDerived(StateRaceLiveFinishPt::TYPE) ? 0.0 : 5.0;
}

bool StateRaceLiveFinished::HasHelp() const
{
    RaceLiveMode* mode = GetLiveMode();
    return mode != nullptr && (mode->GetRaceType() == 2 || mode->GetRaceType() == 3);
}

bool StateRaceLiveFinished::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLiveFinished");
}

void StateRaceLiveFinished::Update(double frameTime)
{
    StateFinished::Update(frameTime);
    // A null result means nothing is due in this frame. Otherwise release hands the batch over to
    // SendBatch, which takes it whether or not sending works, so it must not be touched
    // afterwards.
    std::unique_ptr<CommandBatch> ask = mRankingWait.Update(frameTime, this);
    // An ask that could not go out ends the wait: there is no server to ask.
    if (ask && !SendBatch(ask.release()))
        mRankingWait.Stop();
}

bool StateRaceLiveFinished::HandleEvent(Event* event)
{
    if (auto* answer = dynamic_cast<SessionEvent*>(event)) {
        // Only an answer the wait accepts is consumed here. Other session events fall through to
        // the base class, which may be waiting for them itself.
        if (mRankingWait.HandleAnswer(answer->GetBatch(), answer->GetErrorCode())) {
            // The box may not be open when the answer arrives. The wait keeps the rows, so only
            // the redraw is skipped.
            if (GuiDialog* ranking = FindDialog(String("ad_ranking_top")))
                ShowRanking(ranking);
            return true;
        }
    }
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    RaceLiveMode* mode = GetLiveMode();
    System* system = GetSystem();
    // The order of these tests matters: keyEventReader fills in key and has to succeed before
    // device, state and key are read. Escape is left out so that it reaches the base class even if
    // the player has assigned it to the restart.
    if (mode != nullptr && system != nullptr && event != nullptr && factories.keyEventReader &&
        factories.keyEventReader(*event, key) && key.device == 0 && key.state == 0 &&
        key.key != kLiveFinishedEscape) {
        const int32_t restart = mode->GetControlKey(RaceLiveMode::kControlRestart);
        // The control holds a platform key, so the event's engine key is translated before
        // comparing. The test for a negative control keeps an unassigned restart from matching a
        // translation that is negative too.
        if (restart >= 0 && system->KeyToDeviceKey(0, key.key) == restart) {
            OnRestart();
            return true;
        }
    }
    return StateFinished::HandleEvent(event);
}

void StateRaceLiveFinished::ShowTrainingResult()
{
    // The base class goes first, since the rows, icons and colours written below are meant to
    // replace what it shows.
    StateFinished::ShowTrainingResult();
    RaceLiveMode* mode = GetLiveMode();
    GuiDialog* dialog = GetMainDialog();
    if (mode == nullptr || dialog == nullptr)
        return;
    // Avatar 0 is the player and avatar 1, if there is one, the ghost.
    Avatar* player = mode->GetAvatar(0);
    Avatar* ghost = mode->GetAvatarQuantity() > 1 ? mode->GetAvatar(1) : nullptr;
    const int32_t checkpoints = mode->GetCheckpointDistances().GetQuantity();
    // The player's time comes from the run just made, the ghost's from its recorded run. With five
    // checkpoints both are read at index 4; a record that holds only four counts as having no time
    // and gives 0.
    const int32_t playerTime =
        LiveFinishedCheckpointTime(player != nullptr ? player->GetRaceData() : nullptr, checkpoints);
    const int32_t ghostTime =
        LiveFinishedCheckpointTime(ghost != nullptr ? ghost->GetRecordedRaceData() : nullptr, checkpoints);
    const bool playerFirst = IsPlayerFirst(ghost != nullptr, playerTime, ghostTime);
    // Both arrays are ordered by the same flag and must stay in step. For a player at 61000 and a
    // ghost at 60500, rows is ghost, player and times is 60500, 61000. Without a ghost the player
    // comes first and rows[1] is null.
    Avatar* rows[2] = {playerFirst ? player : ghost, playerFirst ? ghost : player};
    const int32_t times[2] = {playerFirst ? playerTime : ghostTime, playerFirst ? ghostTime : playerTime};
    for (int32_t i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        // A row without an avatar is blanked completely, including its image, so that no text from
        // the dialog's layout or an earlier result remains.
        if (rows[i] == nullptr) {
            RaceMenuSetText(dialog, ("rank" + n).c_str(), std::wstring());
            RaceMenuSetText(dialog, ("name" + n).c_str(), std::wstring());
            RaceMenuSetText(dialog, ("time" + n).c_str(), std::wstring());
            RaceMenuSetHidden(dialog, ("image" + n).c_str(), true);
            continue;
        }
        RaceMenuSetText(dialog, ("rank" + n).c_str(), LiveFinishedRank(i + 1));
        RaceMenuSetText(dialog, ("name" + n).c_str(), LiveFinishedNick(rows[i]));
        RaceMenuSetText(dialog, ("time" + n).c_str(), RaceModeBase::FormatTime(times[i], 3));
        String icon;
        String key;
        mode->GetRaceDataIcon(Ptr<RaceDataBase>(rows[i]->GetRecordedRaceData()), icon, key);
        const String image(("image" + n).c_str());
        dialog->SetElementImage(image, icon);
        dialog->SetElementTooltip(image, key, GuiElement::TYPE);
    }
    // The player behind the ghost takes the second row's colours.
    GuiStack* stack = GetDialogStack();
    // With the player in front the dialog keeps its colours, so only the swapped order needs the
    // recolouring below.
    if (stack == nullptr || playerFirst || player == nullptr)
        return;
    ColorRGBA ghostColor;
    ColorRGBA playerColor;
    stack->GetColor(ghostColor, String("ghost"));
    stack->GetColor(playerColor, String("player"));
    for (int32_t i = 0; i < 6; ++i) {
        // The first row's six elements now belong to the ghost and the second row's to the player,
        // so each set takes the colour of the racer it shows.
        dialog->SetElementColor(String(("first" + std::to_string(i)).c_str()), ghostColor, GuiElement::TYPE);
        dialog->SetElementColor(String(("second" + std::to_string(i)).c_str()), playerColor, GuiElement::TYPE);
    }
}

void StateRaceLiveFinished::ShowResultDialog()
{
    StateFinished::ShowResultDialog();
    ShowRanking(OpenDialog(String("ad_ranking_top"), -1, -1, false, false));
}

// Runs when the box opens and again for each accepted answer, so it has to work on a box that is
// already filled. A null box is accepted, which lets ShowResultDialog pass on the result of
// OpenDialog directly.
void StateRaceLiveFinished::ShowRanking(GuiDialog* ranking)
{
    RaceLiveMode* mode = GetLiveMode();
    if (ranking == nullptr || mode == nullptr)
        return;
    // All ten rows are emptied first, because FillRankingRows writes only the rows it has entries
    // for. Four entries would otherwise leave older text in rows 4 to 9.
    for (int32_t i = 0; i < kRankingRows; ++i) {
        const std::string n = std::to_string(i);
        for (const char* id : {"rank", "name", "time", "percent"})
            RaceMenuSetText(ranking, (id + n).c_str(), std::wstring());
        RaceMenuSetHidden(ranking, ("flag" + n).c_str(), true);
    }
    Profile* profile = RaceMenuProfile();
    auto* sent = dynamic_cast<StateRaceLiveSendGame*>(GetPreviousState());
    auto* tournament = dynamic_cast<StateRaceLiveFinishPt*>(GetPreviousState());
    // With neither source state before this one there is no ranking: the box stays blank and no
    // wait is started.
    if (sent == nullptr && tournament == nullptr)
        return;
    const bool international = profile != nullptr && profile->GetRanking() == 1;
    // The wait's rows win, then the tournament's, then the sent game's. The last two branches use
    // sent without a test; the return above guarantees it is set once tournament is null. The
    // profile's ranking choice selects between neighbours and plain rows, but not for a
    // tournament, which has a single list.
    const Array<Ptr<GhostRankInfo>>& rows = mRankingWait.HasRows() ? (international ? mRankingWait.GetNeighbours()
                                                                                     : mRankingWait.GetRows())
                                            : tournament != nullptr ? tournament->GetTournament().entries
                                            : international        ? sent->GetRankingNeighbours()
                                                                   : sent->GetRankingRows();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    const std::wstring nick = profile != nullptr ? profile->GetNickname() : std::wstring();
    // The wait starts once, from the rows first shown. When an accepted answer leads back here the
    // wait already has rows, so the redraw does not begin a new one.
    if (!mRankingWait.HasRows() && !mRankingWait.IsWaiting())
        mRankingWait.Start(mode->GetRaceType(), mode->GetRaceExtra(), rows, nick);
    // The national flag is set only after a sent game; after a tournament ranking the element is
    // left alone.
    if (Avatar* player = sent != nullptr ? mode->GetAvatar(0) : nullptr) {
        RaceData* own = player->GetRaceData();
        auto* info = own != nullptr ? dynamic_cast<PlayerInfo*>(own->GetPlayerInfo()) : nullptr;
        String flag;
        if (info != nullptr && config != nullptr && config->GetEditionFlagSource(info->GetEdition(), flag))
            ranking->SetElementImage(String("national"), flag);
    }
    FillRankingRows(ranking, rows, nick, !mode->IsRaceType8(), config);
}

// Expects rows that ShowRanking has blanked: a null entry is skipped and its row stays empty, and
// a flag is unhidden only when the configuration has an image for the edition.
void StateRaceLiveFinished::FillRankingRows(GuiDialog* ranking, const Array<Ptr<GhostRankInfo>>& rows,
                                            const std::wstring& nick, bool ownPercent, AppConfig* config)
{
    if (ranking == nullptr)
        return;
    GuiStack* stack = ranking->GetStack();
    // Entries beyond the box's rows are not shown.
    for (int32_t i = 0; i < rows.GetQuantity() && i < kRankingRows; ++i) {
        GhostRankInfo* row = rows[i].Get();
        if (row == nullptr)
            continue;
        const std::string n = std::to_string(i);
        // An empty nick matches nothing, so without a profile no nameless entry is marked as the
        // player's.
        const bool own = !nick.empty() && row->GetPlayerName() == nick;
        RaceMenuSetText(ranking, ("rank" + n).c_str(), LiveFinishedRank(row->GetRank()));
        String flag;
        if (config != nullptr && config->GetEditionFlagSource(row->GetEdition(), flag)) {
            ranking->SetElementImage(String(("flag" + n).c_str()), flag);
            RaceMenuSetHidden(ranking, ("flag" + n).c_str(), false);
        }
        RaceMenuSetText(ranking, ("name" + n).c_str(), row->GetPlayerName());
        RaceMenuSetText(ranking, ("time" + n).c_str(), RaceModeBase::FormatTime(row->GetTime(), 3));
        // What the player is shown, for the log reader.
        LogInfoW(L"StateRaceLiveFinished: ranking row %d: %ls %ls", row->GetRank(), row->GetPlayerName().c_str(),
                 RaceModeBase::FormatTime(row->GetTime(), 3).c_str());
        std::wstring percent;
        if (own && ownPercent) {
            char text[24];
            // The server's value, truncated; one outside the int range shows 0.
            const float value = row->GetValue();
            // Converting a float outside the int range is undefined in C++, so the limits are
            // tested first. NaN fails both comparisons and also gives 0. A value of 87.9 is shown
            // as "87%".
            const int shown = value > -2147483520.0f && value < 2147483520.0f ? static_cast<int>(value) : 0;
            std::snprintf(text, sizeof(text), "%d%%", shown);
            percent.assign(text, text + std::char_traits<char>::length(text));
        }
        RaceMenuSetText(ranking, ("percent" + n).c_str(), percent);
        // The player finds the own row by its colour, the box's emphasis.
        ColorRGBA colour;
        // The name's present colour is the starting point, and the player's own row replaces it
        // with the emphasis colour. The four texts of a row then share one colour. A row that is
        // not the player's and has no name text is not recoloured.
        auto* name = dynamic_cast<GuiText*>(ranking->FindElementById(String(("name" + n).c_str()), false));
        if (name != nullptr)
            colour = name->GetColor();
        if (own && stack != nullptr)
            stack->GetColor(colour, ranking->GetEmphColor());
        if (own || name != nullptr) {
            for (const char* id : {"rank", "name", "time", "percent"})
                ranking->SetElementColor(String((id + n).c_str()), colour, GuiText::TYPE);
        }
    }
}

void StateRaceLiveFinished::OnDeactivation(StateMachineState* next)
{
    // The next result waits afresh; an answer still on its way is dropped.
    mRankingWait = LiveRankingWait();
    if (RaceLiveMode* mode = GetLiveMode())
        mode->CloseFinishLineAd();
    StateFinished::OnDeactivation(next);
}

} // namespace Ro3
