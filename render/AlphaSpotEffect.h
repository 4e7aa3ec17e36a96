#pragma once
// A scene-file effect with two vectors of its own, a first one (default
// (0, 0, 0)) and a second one (default (1, 1, 1)). Nothing interprets them:
// they are stored, copied and streamed.
#include "core/math/MathTypes.h"
#include "render/Effect.h"

namespace Ro3 {

class AlphaSpotEffect : public Effect {
    RO3_DECLARE_RTTI
public:
    AlphaSpotEffect();
    ~AlphaSpotEffect() override;

    // An alpha-spot target also takes both vectors.
    void CopyTo(Effect& target) const override;

    const Vector3f& GetFirst() const { return mFirst; }
    void SetFirst(const Vector3f& first) { mFirst = first; }
    const Vector3f& GetSecond() const { return mSecond; }
    void SetSecond(const Vector3f& second) { mSecond = second; }

    // Record: the effect's, then the second vector and then the first, three
    // floats each.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3f mFirst;
    Vector3f mSecond;
};

} // namespace Ro3
