#pragma once
// The benchmark's walk through the nine graphics levels: which level is
// measured next, what changes between two levels, and what a failed
// measurement leads to (shaders off and again at level 0, the second racer
// removed and the level again, a repeat after a scenery change, or the end
// with the last good level). The race and the program are reached through
// the host, so the walk itself is plain logic.
#include <cstdint>

namespace Ro3 {

class BenchmarkLevels {
public:
    // One level's graphics settings.
    struct Row {
        int32_t viewDistance;
        int32_t ghost;
        int32_t shadow;
        int32_t scenery;
        int32_t particles;
        int32_t lockableGeometry;
    };
    static constexpr int32_t LEVEL_COUNT = 9;

    class Host {
    public:
        virtual ~Host() = default;
        virtual void SetViewDistance(int32_t viewDistance) = 0;
        // Every racer takes the row's shadow level.
        virtual void ApplyShadow(const Row& row) = 0;
        // The vegetation again at the row's scenery level and view distance.
        virtual void RebuildScenery(const Row& row) = 0;
        // The second racer leaves the race.
        virtual void RemoveGhost() = 0;
        virtual bool AreShadersOn() = 0;
        // The scene leaves the renderer, shaders go off, the scene comes back.
        virtual void DisableShaders() = 0;
        // Places the racers, applies the level (ApplyLevel) and measures it.
        virtual void TestLevel(int32_t level) = 0;
        // The row is stored as the user's options and the program ends with the level.
        virtual void Finish(const Row& row, int32_t level) = 0;
    };

    explicit BenchmarkLevels(Host& host) : mHost(host) {}

    // The row of a level; levels outside the table give the nearest row.
    static const Row& GetRow(int32_t level);

    // Between row L - 1 and row L (L the current level, at least 1): the view
    // distance, shadow and scenery that differ are applied; a scenery change
    // measures the same level once more after the rebuild.
    void ApplyLevel();
    // The next level, or the end with row 8 once all passed.
    void NextLevel();
    void TestFailed();
    // A measurement's result against the required frame rate.
    void OnMeasured(double fps, int32_t requiredFps);

    int32_t GetLevel() const { return mLevel; }
    bool IsEcoChangePending() const { return mEcoChangePending; }
    bool IsGhostRemoved() const { return mGhostRemoved; }
    bool IsFinished() const { return mFinished; }

private:
    void FinishAt(int32_t level);

    Host& mHost;
    int32_t mLevel = 0;
    bool mEcoChangePending = false;
    bool mGhostRemoved = false;
    bool mFinished = false;
};

} // namespace Ro3
