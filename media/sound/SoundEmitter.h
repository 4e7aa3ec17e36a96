#pragma once
// A controller that plays a random sound node below its object at random
// intervals, when the camera is near enough.
#include "core/containers/Array.h"
#include "core/scene/Controller.h"

namespace Ro3 {
namespace Sound {

class SoundNode;

class SoundEmitter : public Controller {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 14;

    SoundEmitter();
    ~SoundEmitter() override;

    bool Update(double appTime) override;
    bool PreDraw(Camera* camera) override;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    float minInterval;
    float maxInterval;
    bool allowOverlap;
    bool useRadius;
    float radius;
    bool preferIdleNode;
    double currentTime;
    double nextTime;
    Array<SoundNode*> nodes;
};

} // namespace Sound
} // namespace Ro3
