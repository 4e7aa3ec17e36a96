#pragma once
// One player's result in a played match: the player, position, the reason of a
// disqualification, score and strength figures. Saved through its class
// attributes, named as the fields.
#include "core/objects/Ptr.h"
#include "net/records/CsvReaderWObject.h"
#include "net/records/PlayerInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MatchResultPlayer : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    MatchResultPlayer();

    // The player from the first token, then Position, DiscReason, Score,
    // ActionPoints, NewStrength, StrengthChange, Modifier, PlayerId and
    // PercentageBadLatency. A DiscReason of 0 is logged and kept.
    bool ReadLine(const std::wstring& text) override;

    virtual PlayerInfo* GetPlayerInfo() const { return mPlayerInfo.Get(); }
    virtual int32_t GetPosition() const { return mPosition; }
    virtual int32_t GetDiscReason() const { return mDiscReason; }
    virtual int32_t GetScore() const { return mScore; }
    virtual int32_t GetActionPoints() const { return mActionPoints; }
    virtual int32_t GetNewStrength() const { return mNewStrength; }
    virtual int32_t GetStrengthChange() const { return mStrengthChange; }
    virtual int32_t GetModifier() const { return mModifier; }
    virtual int32_t GetPlayerId() const { return mPlayerId; }
    virtual int32_t GetPercentageBadLatency() const { return mPercentageBadLatency; }

    static void DeclareAttributes();

private:
    Ptr<PlayerInfo> mPlayerInfo;
    int32_t mPosition;
    int32_t mDiscReason;
    int32_t mScore;
    int32_t mActionPoints;
    int32_t mNewStrength;
    int32_t mStrengthChange;
    int32_t mModifier;
    int32_t mPlayerId;
    int32_t mPercentageBadLatency;
};

} // namespace Ro3
