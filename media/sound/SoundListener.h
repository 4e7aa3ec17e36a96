#pragma once
// Where the sound is heard from: the renderer sends the position when its flag
// is set, and the factors when theirs is.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

namespace Ro3 {
namespace Sound {

class Listener : public Object {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 74;

    Listener();
    ~Listener() override;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    bool factorsChanged;
    bool positionChanged;
    float distanceFactor;
    float rolloffFactor;
    float dopplerFactor;
    Vector3f position;
    Matrix3f orientation;
    Vector3f velocity;
};

} // namespace Sound
} // namespace Ro3
