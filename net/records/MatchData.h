#pragma once
// One played match as the player statistics list it: tournament, match id,
// time stamp, level, the players' results, the winner and the physics version.
// Saved through its class attributes, named as the fields.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/CsvReaderWObject.h"
#include "net/records/MatchResultPlayer.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MatchData : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    // The time stamp starts as the current time.
    MatchData();

    // TournamentId, MatchId, Timestamp (fourteen digits of local time), Level,
    // NumPlayers, that many bracketed player results, WinnerId, IsTournament
    // (1 is true) and PhysicVersion. Player results are read only from tokens
    // that are there: a count beyond them is logged and the rest stays unread.
    bool ReadLine(const std::wstring& text) override;

    virtual MatchResultPlayer* CreateMatchResultPlayer();
    virtual int32_t GetTournamentId() const { return mTournamentId; }
    virtual int32_t GetMatchId() const { return mMatchId; }
    virtual int32_t GetTimestamp() const { return mTimestamp; }
    virtual int32_t GetLevel() const { return mLevel; }
    virtual int32_t GetNumPlayers() const { return mNumPlayers; }
    virtual int32_t GetWinnerId() const { return mWinnerId; }
    virtual bool GetIsTournament() const { return mIsTournament; }
    virtual int32_t GetPhysicVersion() const { return mPhysicVersion; }
    virtual const Array<Ptr<MatchResultPlayer>>& GetMatchResultPlayers() const { return mMatchResultPlayers; }

    static void DeclareAttributes();

private:
    int32_t mTournamentId;
    int32_t mMatchId;
    int32_t mTimestamp;
    int32_t mLevel;
    int32_t mNumPlayers;
    int32_t mWinnerId;
    bool mIsTournament;
    int32_t mPhysicVersion;
    Array<Ptr<MatchResultPlayer>> mMatchResultPlayers;
};

} // namespace Ro3
