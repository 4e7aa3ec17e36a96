#pragma once
// A tournament of the live match-making as the tournament pushes announce it:
// its id, track, class (2 or 3), the player's strength in it and, for each of
// the three opponent intervals, the most the player can lose and win in a
// match; beside them the match-making figures the menu keeps for it. Read
// from one row "(id,track,class,strength,loss0,win0,loss1,win1,loss2,win2)",
// every field a decimal number.
#include "core/objects/Ptr.h"
#include "net/records/CsvReaderWObject.h"
#include "net/records/MatchMakingInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class TournamentInfo : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kIntervals = 3;
    struct Limits {
        int32_t maxLoss = 0;
        int32_t maxWin = 0;
    };

    TournamentInfo();
    ~TournamentInfo() override;

    // Every field or none: a row with a missing, extra or non-numeric field
    // leaves the record as it was and answers false. Pushed rows come from the
    // server, where a stray text must not read as a tournament 0.
    bool ReadLine(const std::wstring& text) override;

    virtual int32_t GetId() const { return mId; }
    virtual void SetId(int32_t id) { mId = id; }
    virtual int32_t GetTrackId() const { return mTrackId; }
    virtual void SetTrackId(int32_t id) { mTrackId = id; }
    virtual int32_t GetTournamentClass() const { return mClass; }
    virtual void SetTournamentClass(int32_t value) { mClass = value; }
    virtual int32_t GetStrength() const { return mStrength; }
    virtual void SetStrength(int32_t value) { mStrength = value; }
    // The interval's limits; null outside 0 to 2.
    virtual const Limits* GetLimits(int32_t interval) const;
    virtual void SetLimits(int32_t interval, const Limits& limits);
    virtual MatchMakingInfo* GetMatchMakingInfo() const { return mMatchMakingInfo.Get(); }
    virtual void SetMatchMakingInfo(MatchMakingInfo* info) { mMatchMakingInfo = info; }

private:
    int32_t mId;
    int32_t mTrackId;
    int32_t mClass;
    int32_t mStrength;
    Limits mLimits[kIntervals];
    Ptr<MatchMakingInfo> mMatchMakingInfo;
};

} // namespace Ro3
