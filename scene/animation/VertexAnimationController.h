#pragma once
// Flip-book animation of a plain mesh: the mesh's vertex array holds the
// frames one after another, and the controller switches the mesh's index
// array among per-frame index arrays (built once by Prepare) as the clock
// runs through the frames, looping after the duration. Without a frame, or
// with a duration that is not positive, nothing moves (logged once).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "core/scene/SharedArray.h"

#include <cstdint>

namespace Ro3 {

class VertexAnimationController : public Controller {
    RO3_DECLARE_RTTI
public:
    VertexAnimationController();
    ~VertexAnimationController() override;

    int32_t GetFrameCount() const { return mFrameCount; }
    void SetFrameCount(int32_t count) { mFrameCount = count; }
    float GetAnimationDuration() const { return mAnimationDuration; }
    void SetAnimationDuration(float duration) { mAnimationDuration = duration; }
    bool IsPrepared() const { return mPrepared; }
    bool IsStarted() const { return mStarted; }
    float GetFrameDuration() const { return mFrameDuration; }
    int32_t GetFrameIndexArrayCount() const { return mFrameIndices.GetQuantity(); }
    IntArray* GetFrameIndices(int32_t frame) const;

    // Builds the per-frame index arrays from the controlled mesh; false
    // (logged) without a plain mesh with indices or without a frame.
    bool Prepare();
    // Started flag, start time (0: the next update), speed and offset; makes
    // the controller active.
    void SetPlayback(bool started, double startTime, float speed, float offset);

    bool Update(double appTime) override;

    // Record after the controller part: FrameCount, AnimationDuration,
    // Prepared (1 byte) and, when prepared, FrameCount references to the
    // frames' index arrays.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    void ReportOnce(const char* what);

    int32_t mFrameCount;
    float mAnimationDuration;
    double mAnimationStart;
    float mAnimationSpeed;
    float mAnimationOffset;
    bool mStarted;
    Array<Ptr<IntArray>> mFrameIndices;
    bool mPrepared;
    float mFrameDuration;
    bool mReported;
    int32_t mFramesToLink;
};

} // namespace Ro3
