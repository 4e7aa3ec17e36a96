#pragma once
// The benchmark run (the initial mode "benchmarkmode"): two racers stand at
// the track's benchmark position while the graphics levels of BenchmarkLevels
// are measured one after the other, each for just over 2 s of frames; the last
// level reached at the required frame rate is stored as the user's options and
// the program ends. It is the game's race mode with its own start: no menu,
// no countdown, no way back.
#include "core/math/MathTypes.h"
#include "game/RaceLiveMode.h"
#include "profile/store/Controls.h"
#include "race/benchmark/BenchmarkLevels.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class StateBenchmarkTesting;

class BenchmarkMode : public RaceLiveMode, public BenchmarkLevels::Host {
    RO3_DECLARE_RTTI
public:
    // The frame rate a level must beat when the option "fps" gives none.
    static constexpr int32_t DEFAULT_REQUIRED_FPS = 30;
    // How long the start waits for the textures before it measures anyway.
    static constexpr double TEXTURE_WAIT_SECONDS = 60.0;
    // A level's measuring time; the developer option "benchmarkseconds"
    // shortens it (for test runs) down to MIN_MEASURE_SECONDS, never longer.
    static constexpr double MEASURE_SECONDS = 2.0;
    static constexpr double MIN_MEASURE_SECONDS = 0.05;

    // Initialises the race for the track and weather (race type 0); IsReady
    // tells whether the track was known.
    BenchmarkMode(int32_t requiredFps, int32_t trackId, int32_t weatherId);
    ~BenchmarkMode() override;

    // The race mode's states, then the measuring state.
    void Initialize() override;
    // Level 0's settings (no shadow, scenery or particles, view distance 200)
    // before the race mode builds the scene.
    void SetupScene() override;
    // Cameras, the benchmark position, two racers, level 0, then the first measurement.
    void Start() override;
    // The race, then the measuring state's dialog.
    void Draw() override;

    // ---- BenchmarkLevels::Host
    void SetViewDistance(int32_t viewDistance) override;
    void ApplyShadow(const BenchmarkLevels::Row& row) override;
    void RebuildScenery(const BenchmarkLevels::Row& row) override;
    void RemoveGhost() override;
    bool AreShadersOn() override;
    void DisableShaders() override;
    void TestLevel(int32_t level) override;
    void Finish(const BenchmarkLevels::Row& row, int32_t level) override;
    // The row becomes the game's graphics settings (ghosts and lockable
    // geometry included) when the application is the game.
    void TakeGraphicSettings(const BenchmarkLevels::Row& row);

    // The measuring state's result.
    virtual void OnMeasured(double fps);
    StateBenchmarkTesting* GetStateBenchmarkTesting();
    // Told after the result was stored as options (the game reads them back).
    void SetOnOptionsStored(std::function<void()> hook) { mOnOptionsStored = std::move(hook); }

    bool IsReady() const { return mReady; }
    int32_t GetRequiredFps() const { return mRequiredFps; }
    double GetMeasureSeconds() const { return mMeasureSeconds; }
    // The option's text as a measuring time: MEASURE_SECONDS unless it is a
    // number from MIN_MEASURE_SECONDS up to MEASURE_SECONDS.
    static double ParseMeasureSeconds(const char* text);
    const BenchmarkLevels& GetLevels() const { return mLevels; }
    const Vector3f& GetBenchmarkPosition() const { return mPosition; }
    const Matrix3f& GetBenchmarkOrientation() const { return mOrientation; }
    // r = up x d, u = d x r, each normalised, as the columns r, u, d.
    static Matrix3f MakeBenchmarkOrientation(const Vector3f& direction);

private:
    // Writes a setting of the system configuration (not saved).
    static void SetOption(const char* name, int32_t value);
    // Sleeps in steps of 100 ms until the textures are in, at most TEXTURE_WAIT_SECONDS.
    void WaitForTextures();
    // The racers at the position, the second one step aside and behind.
    void PlaceRacers();

    int32_t mRequiredFps;
    double mMeasureSeconds;
    BenchmarkLevels mLevels;
    Vector3f mPosition;
    Matrix3f mOrientation;
    bool mReady;
    std::function<void()> mOnOptionsStored;
};

} // namespace Ro3
