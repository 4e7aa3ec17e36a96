#pragma once
// Sends a finished run and, in the same batch, what the next run needs: a new
// server game, the friends list or the private tournament, the ranking and,
// with a ghost mode chosen, a ghost. The result state reads the answers. The
// run's own command comes from the online race mode's subclass; this state
// alone sends none.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/GhostRankInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class RaceModeBase;

class StateSendGame : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    StateSendGame();

    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void OnGuiEvent(GuiElement* element) override;
    // Notes whether the answer leaves the run safe to send again (see
    // ShowNetworkError) before the base hands it on.
    bool HandleEvent(Event* event) override;
    // A run that could not reach the server, or whose answer could not be
    // read, is not lost: the retry box offers to send it again ("retry" sends
    // the whole batch anew), where the error box would offer only to give it
    // up. The server keeps one run per game, so a run that did arrive is not
    // stored twice; the batch is sent again only while no answer after the
    // run's own was taken (a new game's id would change the run's).
    void ShowNetworkError(ProtocolCommand* command) override;
    String GetTransferKey() const override { return "transfer_sendgame"; }

    virtual RaceModeBase* GetMode() const;
    virtual const Array<Ptr<GhostRankInfo>>& GetRankingRows() const { return mRankingRows; }
    virtual const Array<Ptr<GhostRankInfo>>& GetRankingNeighbours() const { return mRankingNeighbours; }
    virtual const std::vector<std::wstring>& GetMessages() const { return mMessages; }
    virtual const std::wstring& GetBonusCode() const { return mBonusCode; }
    virtual int32_t GetPrivateTournamentTimeLeft() const { return mTimeLeft; }
    virtual int32_t GetMyPrivateTournamentTime();
    virtual ProtocolCommand* CreateCommandSendGame();
    virtual ProtocolCommand* CreateCommandSendPrivateGame();
    virtual ProtocolCommand* CreateCommandGetRanking(int32_t trackId, int32_t weatherId, int32_t count);
    virtual ProtocolCommand* CreateCommandGetRankingTournament(int32_t tournamentId, int32_t count);
    virtual ProtocolCommand* CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                             int32_t tournamentId, bool privateTournament);
    virtual ProtocolCommand* CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                   int32_t trackId, int32_t weatherId);
    virtual int32_t GetRankingSize() const { return 10; }

private:
    // The private tournament's rows; a full page without the player makes the
    // player its last row.
    void TakePrivateTournamentRows(const Array<Ptr<GhostRankInfo>>& rows);

    Array<Ptr<GhostRankInfo>> mRankingRows;
    Array<Ptr<GhostRankInfo>> mRankingNeighbours;
    std::vector<std::wstring> mMessages;
    std::wstring mBonusCode;
    // The retry box's message while an answer that allows sending the run
    // again is handled; empty otherwise.
    static String RetryMessageFor(Event* event);

    int32_t mTimeLeft;
    String mRetryMessage;
};

} // namespace Ro3
