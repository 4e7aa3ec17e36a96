#pragma once
// One line of a player ranking: the player, then two integers, two floating
// values and three integers in the order the server writes them.
#include "core/objects/Ptr.h"
#include "net/records/CsvReaderWObject.h"
#include "net/records/PlayerInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RankInfo : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kIntegerCount = 5;
    static constexpr int32_t kFloatCount = 2;

    RankInfo();

    // The player from the first token, then integer, integer, float, float,
    // integer, integer, integer.
    bool ReadLine(const std::wstring& text) override;

    virtual PlayerInfo* CreatePlayerInfo();
    virtual PlayerInfo* GetPlayerInfo() const { return mPlayer.Get(); }
    // The integers in answer order (0 and 1 before the floats, 2 to 4 after);
    // 0 outside the range.
    virtual int32_t GetInteger(int32_t index) const;
    virtual float GetFloat(int32_t index) const;

private:
    Ptr<PlayerInfo> mPlayer;
    int32_t mIntegers[kIntegerCount];
    float mFloats[kFloatCount];
};

} // namespace Ro3
