#pragma once
// The game's race cameras reading the race mode: its focus racer (a skier
// gives its main body, speed, finish, crash and ground contact, and the
// physics pose of its skeleton, whose root stands for the model's place and
// whose "hls_1_c" bone is the head), the track resource's terrains and
// feature map.
#include "race/cameras/GameCameraSource.h"

namespace Ro3 {

class Avatar;
class RaceMode;

class RaceModeCameraSource : public GameCameraSource {
public:
    // The mode is not owned and must outlive the cameras that read it.
    explicit RaceModeCameraSource(RaceMode* mode) : mMode(mode) {}

    bool GetFocusRacer(GameCameraRacer& racer) override;
    // Only a racer still in the mode's list is read, so a racer that was
    // removed since is never touched.
    bool GetRacer(const void* id, GameCameraRacer& racer) override;
    const RayQueryP2* GetTerrain(bool withOffroad) override;
    const FeatureSource* GetAreaMap() override;

    // The quantities of one racer.
    static void ReadRacer(Avatar* avatar, GameCameraRacer& racer);

private:
    RaceMode* mMode;
};

} // namespace Ro3
