#pragma once
// The race commands: a new server game, sending a run, fetching a ghost,
// rankings, player statistics, a match replay and the friends' list.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/GhostRankInfo.h"
#include "net/records/MatchData.h"
#include "net/records/MatchReplayData.h"
#include "net/records/RankInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

// The run statistics sent with a run.
struct RunStatistics {
    int32_t fpsSum = 0;
    int32_t fpsSum2 = 0;
    int32_t fpsCount = 0;
    int32_t physSum = 0;
    int32_t physSum2 = 0;
    int32_t physCount = 0;
};

// Adds "credit", "data", "time" and the six statistics keys of a run.
void AddRunKeys(ProtocolCommand& command, int32_t credit, const String& data, int32_t time,
                const RunStatistics& statistics);

class CommandNewGame : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Track form: "track", "weather".
    CommandNewGame(StateMachineState* owner, int32_t track, int32_t weather);
    // Tournament form: "privatetournamentid" for a private one, else "tournamentid".
    CommandNewGame(StateMachineState* owner, int32_t tournamentId, bool privateTournament);
    // Needs two columns: the game id and the milliseconds until it expires.
    bool ParseResponse() override;
    virtual int32_t GetGameId() const { return mGameId; }
    virtual double GetTimeToExpiry() const { return mTimeToExpiry; }

private:
    int32_t mGameId;
    double mTimeToExpiry;
};

class CommandSendGame : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSendGame(StateMachineState* owner, int32_t credit, const String& data, int32_t time,
                    const RunStatistics& statistics);
    // Column 0 the message, column 1 skipped, further non-empty columns kept.
    bool ParseResponse() override;
    virtual const std::wstring& GetMessage() const { return mMessage; }
    virtual const std::vector<std::wstring>& GetTexts() const { return mTexts; }

private:
    std::wstring mMessage;
    std::vector<std::wstring> mTexts;
};

// "setprivatetournamentbesttime": the private tournament's id, then the keys of "sendgame".
class CommandSendPrivateGame : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSendPrivateGame(StateMachineState* owner, int32_t privateTournamentId, int32_t credit, const String& data,
                           int32_t time, const RunStatistics& statistics);
};

// Milliseconds of a time text "m:ss.fff": minutes before the first ':', whole
// seconds before the first '.', and the whole part of the rest; a total
// beyond the 32-bit range saturates at its end.
int32_t GhostTimeParameter(const std::wstring& text);

class CommandGetGhost : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Track form: "trackid", "weatherid" after the ghost selection.
    CommandGetGhost(StateMachineState* owner, int32_t mode, const std::wstring& parameter, int32_t trackId,
                    int32_t weatherId);
    // Tournament form: "privatetournamentid" for a private one, else "tournamentid".
    CommandGetGhost(StateMachineState* owner, int32_t mode, const std::wstring& parameter, int32_t tournamentId,
                    bool privateTournament);
    // Needs three columns: a text, the race text and the ranking rows.
    bool ParseResponse() override;
    // "mode", and above mode 2 "parameter" (mode 5: milliseconds of a time text).
    virtual void AddGhostSelection(int32_t mode, const std::wstring& parameter);
    virtual const String& GetFirstText() const { return mFirstText; }
    virtual const String& GetRaceText() const { return mRaceText; }
    virtual const Array<Ptr<GhostRankInfo>>& GetGhostRanks() const { return mRanks; }
    virtual GhostRankInfo* CreateGhostRankInfo();

private:
    String mFirstText;
    String mRaceText;
    Array<Ptr<GhostRankInfo>> mRanks;
};

// "getranking" of ghost rows.
class CommandGetGhostRanking : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetGhostRanking(StateMachineState* owner, int32_t track, int32_t weather, int32_t maxQuantity);
    CommandGetGhostRanking(StateMachineState* owner, int32_t tournamentId, int32_t maxQuantity);
    bool ParseResponse() override;
    virtual const Array<Ptr<GhostRankInfo>>& GetFirstRanking() const { return mFirst; }
    virtual const Array<Ptr<GhostRankInfo>>& GetSecondRanking() const { return mSecond; }
    virtual GhostRankInfo* CreateGhostRankInfo();

private:
    Array<Ptr<GhostRankInfo>> mFirst;
    Array<Ptr<GhostRankInfo>> mSecond;
};

// "getranking" of players; answered with named values "r0", "r1", ...
class CommandGetRanking : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetRanking(StateMachineState* owner, int32_t maxQuantity, int32_t tournamentId, bool global,
                      const std::wstring& nick);
    bool ParseResponse() override;
    virtual const Array<Ptr<RankInfo>>& GetRanks() const { return mRanks; }
    virtual RankInfo* CreateRankInfo();

private:
    Array<Ptr<RankInfo>> mRanks;
};

// Named values "lastchange", "sortmode", "r0"..., "matchinfo0"...
class CommandGetPlayerStats : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetPlayerStats(StateMachineState* owner, int32_t tournamentId, const std::wstring& nick,
                          const String& lastChange, int32_t sortMode, int32_t maxRanks);
    bool ParseResponse() override;
    virtual RankInfo* GetRankInfo() const { return mRank.Get(); }
    virtual const Array<Ptr<MatchData>>& GetMatches() const { return mMatches; }
    virtual const String& GetLastChange() const { return mLastChange; }
    virtual int32_t GetSortMode() const { return mSortMode; }
    virtual RankInfo* CreateRankInfo();
    virtual MatchData* CreateMatchData();

private:
    Ptr<RankInfo> mRank;
    Array<Ptr<MatchData>> mMatches;
    String mLastChange;
    int32_t mSortMode;
};

// Named value "replaydata".
class CommandGetReplayData : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetReplayData(StateMachineState* owner, int32_t matchId);
    bool ParseResponse() override;
    virtual MatchReplayData* GetMatchReplayData() const { return mReplay.Get(); }
    virtual MatchReplayData* CreateMatchReplayData();

private:
    Ptr<MatchReplayData> mReplay;
};

class CommandGetFriends : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetFriends(StateMachineState* owner, int32_t track, int32_t weather);
    CommandGetFriends(StateMachineState* owner, int32_t tournamentId);
    // Column 0 and, when there, column 1 (the friends' ranking rows as text).
    bool ParseResponse() override;
    virtual const std::wstring& GetFirstText() const { return mFirstText; }
    virtual const std::wstring& GetFriendList() const { return mFriendList; }

private:
    std::wstring mFirstText;
    std::wstring mFriendList;
};

} // namespace Ro3
