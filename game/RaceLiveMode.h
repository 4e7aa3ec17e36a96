#pragma once
// The race mode the race starters make: the race framework's mode, holding the
// track, weather and start value it was started with. Its start refuses a
// track the application configuration does not know.
#include "race/base/RaceModeBase.h"

#include <cstdint>

namespace Ro3 {

class RaceLiveMode : public RaceModeBase {
    RO3_DECLARE_RTTI
public:
    RaceLiveMode();

    // Keeps the track, weather and start value; false for an unknown track.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue) override;
    int32_t GetTrackId() override { return mTrackId; }
    int32_t GetWeatherId() override { return mWeatherId; }

    virtual void SetTrackId(int32_t trackId) { mTrackId = trackId; }
    virtual void SetWeatherId(int32_t weatherId) { mWeatherId = weatherId; }
    virtual void SetStartValue(int32_t value) { mStartValue = value; }
    virtual int32_t GetStartValue() const { return mStartValue; }

private:
    int32_t mTrackId;
    int32_t mWeatherId;
    int32_t mStartValue;
};

} // namespace Ro3
