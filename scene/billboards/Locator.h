#pragma once
// A named point stored in scene files (where a track places things that are
// no scene elements).
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

namespace Ro3 {

class Locator : public Object {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 12;

    // At the origin.
    Locator();
    ~Locator() override;

    const Vector3f& GetPosition() const { return mPosition; }
    void SetPosition(const Vector3f& position) { mPosition = position; }

    // Record after the object part: x, y, z; a coordinate that is not finite
    // fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3f mPosition;
};

} // namespace Ro3
