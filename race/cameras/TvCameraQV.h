#pragma once
// The broadcast-style race camera: the engine TV camera over the track's
// stored placements, aimed at the followed racer's model.
#include "scene/cameras/TvCamera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;

class TvCameraQV : public TvCamera {
    RO3_DECLARE_RTTI
public:
    TvCameraQV(std::shared_ptr<GameCameraSource> source, const Array<Ptr<ReplayCamera>>* spots, float fov,
               float dMin, float dMax);
    ~TvCameraQV() override;

    // With a racer: the crash flag (crashed and not finished) and the target
    // point (both samples) at its model; then the engine update.
    void Update(double appTime) override;
    // The engine reset, then the target point at the racer's model.
    void Reset() override;

    // The followed racer lies crashed before the finish.
    bool IsRacerCrashed() const { return mRacerCrashed; }

private:
    std::shared_ptr<GameCameraSource> mSource;
    bool mRacerCrashed;
};

} // namespace Ro3
