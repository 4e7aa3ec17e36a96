/*
 * Copies, streams and sizes an effect that adds two three-float vectors to the base effect; each
 * of these steps runs the base part first and then handles the vectors.
 */
#include "render/AlphaSpotEffect.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AlphaSpotEffect, "Ro3.AlphaSpotEffect", Effect);
RO3_REGISTER_FACTORY(AlphaSpotEffect);

namespace {

void ReadVector(Stream& stream, Vector3f& vector)
{
    stream.Read4(vector.x);
    stream.Read4(vector.y);
    stream.Read4(vector.z);
}

void WriteVector(Stream& stream, const Vector3f& vector)
{
    stream.Write4(vector.x);
    stream.Write4(vector.y);
    stream.Write4(vector.z);
}

} // namespace

AlphaSpotEffect::AlphaSpotEffect() : mFirst(0.0f, 0.0f, 0.0f), mSecond(1.0f, 1.0f, 1.0f) {}

AlphaSpotEffect::~AlphaSpotEffect() = default;

void AlphaSpotEffect::CopyTo(Effect& target) const
{
    if (&target == this)
        return;
    Effect::CopyTo(target);
    // The target may be of another effect class, so the cast waits for the type check; a plain
    // effect gets the base contents alone.
    if (target.IsDerived(AlphaSpotEffect::TYPE)) {
        auto& spotTarget = static_cast<AlphaSpotEffect&>(target);
        spotTarget.mFirst = mFirst;
        spotTarget.mSecond = mSecond;
    }
}

void AlphaSpotEffect::Load(Stream& stream, StreamLink& link)
{
    Effect::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Save writes the vectors in this same order; changing one side without the other would swap
    // them on reload.
    ReadVector(stream, mSecond);
    ReadVector(stream, mFirst);
}

void AlphaSpotEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    WriteVector(stream, mSecond);
    WriteVector(stream, mFirst);
}

int32_t AlphaSpotEffect::GetMemoryUsed() const
{
    return Effect::GetMemoryUsed() + static_cast<int32_t>(sizeof(AlphaSpotEffect) - sizeof(Effect));
}

// Two vectors of three 4-byte floats: 2 x 3 x 4 = 24 bytes.
int32_t AlphaSpotEffect::GetDiskUsed(const Stream& stream) const { return Effect::GetDiskUsed(stream) + 24; }

} // namespace Ro3
