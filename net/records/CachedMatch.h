#pragma once
// A match the player has played and not yet looked at: its data and its replay,
// saved through the class attributes "MatchData" and "MatchReplayData".
#include "core/objects/Ptr.h"
#include "net/records/MatchData.h"
#include "net/records/MatchReplayData.h"

namespace Ro3 {

class CachedMatch : public Object {
    RO3_DECLARE_RTTI
public:
    CachedMatch() = default;

    virtual MatchData* GetMatchData() const { return mMatchData.Get(); }
    virtual void SetMatchData(MatchData* data) { mMatchData = data; }
    virtual MatchReplayData* GetMatchReplayData() const { return mMatchReplayData.Get(); }
    virtual void SetMatchReplayData(MatchReplayData* data) { mMatchReplayData = data; }

    static void DeclareAttributes();

private:
    Ptr<MatchData> mMatchData;
    Ptr<MatchReplayData> mMatchReplayData;
};

} // namespace Ro3
