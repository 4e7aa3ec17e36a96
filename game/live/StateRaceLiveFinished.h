#pragma once
// The online race's result: the race menus' result screen, 5 s after the
// run, with the restart key (control 8) of the player's own key assignment.
// A training race shows the duel of the player and the ghost, the faster at
// the last checkpoint first (the ghost on a tie, the player first while the
// ghost has no time); every other race shows the ranking the send-game state
// or the private tournament's ranking state brought back beside the result
// ("ad_ranking_top", ten rows; the player's
// own row in the box's emphasis colour, with its percentage outside private
// tournaments). While a match's or private tournament's ranking holds the
// player's run alone, the result asks for it again every 2 s and fills the
// box in once the other's run is there.
// Help boxes show in qualifying and tournament races only.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "game/live/LiveRankingWait.h"
#include "net/records/GhostRankInfo.h"
#include "race/menus/StateFinished.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class AppConfig;
class CommandBatch;
class GuiDialog;
class RaceLiveMode;

class StateRaceLiveFinished : public StateFinished {
    RO3_DECLARE_RTTI
public:
    // Rows of the ranking box.
    static constexpr int32_t kRankingRows = 10;

    RaceLiveMode* GetLiveMode() const;

    // The restart key compares the event's key as the platform names it with
    // the player's control 8, then the result's handling.
    bool HandleEvent(Event* event) override;
    // The wait for the other's run asks again while the result is open.
    void Update(double frameTime) override;
    // The finish-line ad of the run goes with the result.
    void OnDeactivation(StateMachineState* next) override;
    bool HasHelp() const override;
    // At once after the private tournament's ranking, else after 5 s.
    double GetResultDelay() const override;
    // The restart goes through HandleEvent (the controls hold platform keys,
    // which an event's engine key never equals).
    int32_t GetRestartKey() const override { return -1; }
    void ShowTrainingResult() override;
    void ShowResultDialog() override;

    // Whether the player's row comes first in the duel: ahead at the last
    // checkpoint, or the ghost has no time there; the ghost first on a tie.
    static bool IsPlayerFirst(bool hasGhost, int32_t playerTime, int32_t ghostTime);

    // The ranking box's rows from the list (at most ten): rank ("%d.", none
    // for a negative rank), flag, name, time; the row of the nick in the box's
    // emphasis colour ("emphColor"), with its percentage when ownPercent.
    static void FillRankingRows(GuiDialog* ranking, const Array<Ptr<GhostRankInfo>>& rows, const std::wstring& nick,
                                bool ownPercent, AppConfig* config);

    const LiveRankingWait& GetRankingWait() const { return mRankingWait; }

protected:
    // Sends the wait's batch (taken) on the server session; false when it could not go.
    virtual bool SendBatch(CommandBatch* batch);

private:
    void ShowRanking(GuiDialog* ranking);

    LiveRankingWait mRankingWait;
};

} // namespace Ro3
