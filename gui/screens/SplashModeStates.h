#pragma once
// The splash mode's states: init hands over to loading; loading fetches the
// next picture and fades it, or closes the splash when none is left; fading
// shows the picture for fade + stay + fade seconds, then loads the next one.
#include "app/modes/ModeState.h"

namespace Ro3 {

class SplashMode;

class StateSplashMode : public ModeState {
    RO3_DECLARE_RTTI
public:
    ~StateSplashMode() override;

protected:
    StateSplashMode();
    SplashMode* GetSplashMode() const;
};

class StateSplashModeInit : public StateSplashMode {
    RO3_DECLARE_RTTI
public:
    StateSplashModeInit();
    void Update(double frameTime) override;
};

class StateSplashModeLoading : public StateSplashMode {
    RO3_DECLARE_RTTI
public:
    StateSplashModeLoading();
    void Update(double frameTime) override;
};

class StateSplashModeFading : public StateSplashMode {
    RO3_DECLARE_RTTI
public:
    static constexpr float kFadeTime = 0.7f;
    static constexpr float kStayTime = 1.6f;

    StateSplashModeFading();
    // Starts the picture's time at 0 with the configured fade and stay times
    // (the defaults unless both are configured).
    void OnActivation(StateMachineState* previous) override;
    // The first frame after loading shows alpha 0 however long it took, so a
    // slow load never skips the fade-in.
    void Update(double frameTime) override;

    float GetElapsed() const { return mElapsed; }
    float GetFadeTime() const { return mFadeTime; }
    float GetStayTime() const { return mStayTime; }

private:
    float mElapsed;
    bool mFirstFrame;
    float mFadeTime;
    float mStayTime;
};

} // namespace Ro3
