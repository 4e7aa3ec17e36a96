/*
 * Aims the engine TV camera at the focus racer's model and keeps a flag for a crash before the
 * finish.
 */
#include "race/cameras/TvCameraQV.h"

#include "race/cameras/GameCameraSource.h"

#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TvCameraQV, "TvCameraQV", TvCamera);

TvCameraQV::TvCameraQV(std::shared_ptr<GameCameraSource> source, const Array<Ptr<ReplayCamera>>* spots, float fov,
                       float dMin, float dMax)
    : TvCamera(spots, fov, dMin, dMax), mSource(std::move(source)), mRacerCrashed(false)
{
}

TvCameraQV::~TvCameraQV() = default;

void TvCameraQV::Update(double appTime)
{
    GameCameraRacer racer;
    if (mSource && mSource->GetFocusRacer(racer)) {
        // Without a racer the flag keeps its last value.
        mRacerCrashed = racer.crashed && !racer.finished;
        prevTarget = target = racer.modelTranslation;
    }
    TvCamera::Update(appTime);
}

void TvCameraQV::Reset()
{
    TvCamera::Reset();
    GameCameraRacer racer;
    // Set after the engine reset, so that the racer's place replaces whatever target the reset
    // leaves.
    if (mSource && mSource->GetFocusRacer(racer))
        prevTarget = target = racer.modelTranslation;
}

} // namespace Ro3
