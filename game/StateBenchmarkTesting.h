#pragma once
// The benchmark's measuring state: each level runs 5 unmeasured frames, then
// counts frames until more than 2 s of frame time have passed (the mode's
// measuring time), pauses the race and hands the frame rate to the benchmark
// mode. Its "benchmark" dialog shows how many levels were started.
#include "modestates/ModeStateBase.h"

#include <cstdint>

namespace Ro3 {

class GuiDialog;

class StateBenchmarkTesting : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t UNMEASURED_FRAMES = 5;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;

    // A new measurement: one more level started, nothing counted yet.
    virtual void StartLevel();

    double GetElapsed() const { return mElapsed; }
    int32_t GetFrameCounter() const { return mFrames; }
    int32_t GetLevelsStarted() const { return mLevelsStarted; }

private:
    double mElapsed = 0.0;
    int32_t mFrames = 0;
    GuiDialog* mDialog = nullptr;
    int32_t mLevelsStarted = 0;
};

} // namespace Ro3
