#pragma once
// The replay of a match: the number of players and each one's recording.
// Saved through its class attributes "NumPlayers" and "Players".
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/CsvReaderWObject.h"
#include "net/records/MatchReplayPlayer.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MatchReplayData : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    MatchReplayData();

    // NumPlayers, then that many bracketed recordings, read only from tokens
    // that are there: a count beyond them is logged and the rest stays unread.
    bool ReadLine(const std::wstring& text) override;

    virtual MatchReplayPlayer* CreateMatchReplayPlayer();
    virtual int32_t GetNumPlayers() const { return mNumPlayers; }
    virtual const Array<Ptr<MatchReplayPlayer>>& GetPlayers() const { return mPlayers; }

    static void DeclareAttributes();

private:
    int32_t mNumPlayers;
    Array<Ptr<MatchReplayPlayer>> mPlayers;
};

} // namespace Ro3
