#pragma once
// Steps a four-vertex billboard through the frames of a texture atlas: the
// frames lie in rows of "frames per column" cells, and an optional pause
// holds the last frame for a while before the cycle starts again (or runs
// back, ping-pong).
#include "core/scene/Controller.h"

#include <cstdint>

namespace Ro3 {

class EcoAnimatedBillboardsController : public Controller {
    RO3_DECLARE_RTTI
public:
    // For the factory: one frame of one second, wrapping.
    EcoAnimatedBillboardsController();
    EcoAnimatedBillboardsController(double duration, int32_t framesPerColumn, int32_t framesPerRow,
                                    int32_t totalFrames, bool pingPong, float pause);
    ~EcoAnimatedBillboardsController() override;

    // Writes the texture coordinates of the current frame into the
    // controlled mesh's first effect; false (logged) when the object is not
    // a lockable mesh whose first effect holds exactly four vertices.
    bool Update(double appTime) override;

    // The frame shown at the control time t, held to the last frame during
    // the pause.
    int32_t GetFrame(double controlTime) const;

    double GetDuration() const { return mDuration; }
    int32_t GetFramesPerColumn() const { return mFramesPerColumn; }
    int32_t GetFramesPerRow() const { return mFramesPerRow; }
    int32_t GetTotalFrames() const { return mTotalFrames; }
    int32_t GetPauseFrames() const { return mPauseFrames; }
    float GetPause() const { return mPause; }
    bool IsPingPongLoop() const { return mIsPingPongLoop; }

    static void DeclareAttributes();

    // The most frames in either direction of an atlas read from content.
    static constexpr int32_t MAX_FRAMES_PER_SIDE = 1024;

private:
    double mDuration;
    int32_t mFramesPerColumn;
    int32_t mFramesPerRow;
    int32_t mTotalFrames;
    int32_t mPauseFrames;
    float mPause;
    bool mIsPingPongLoop;
};

} // namespace Ro3
