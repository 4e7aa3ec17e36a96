/*
 * Stores the point of hearing and the factors that apply to it, and moves them to and from the
 * stream. There are no ids to link, so Load alone restores the object. The two change flags are
 * part of the record along with the values they belong to.
 */
#include "media/sound/SoundListener.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(Listener, "Sound.Listener", Object);
RO3_REGISTER_FACTORY(Listener);

// Both flags start true, so the defaults count as changes still to be sent.
Listener::Listener()
    : factorsChanged(true), positionChanged(true), distanceFactor(1.0f), rolloffFactor(1.0f), dopplerFactor(1.0f),
      position(Vector3f::ZERO), orientation(1, 0, 0, 0, 1, 0, 0, 0, 1), velocity(Vector3f::ZERO)
{
}

Listener::~Listener() = default;

void Listener::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    // A stream that has ended or failed leaves the defaults and both raised flags in place.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.ReadBool(factorsChanged);
    stream.ReadBool(positionChanged);
    stream.Read4(distanceFactor);
    stream.Read4(rolloffFactor);
    stream.Read4(dopplerFactor);
    ReadVector3fArray(stream, 1, &position);
    ReadMatrix3f(stream, orientation);
    ReadVector3fArray(stream, 1, &velocity);
}

// Must keep the order of Load: two flag bytes, three 4-byte factors, then 12, 36 and 12 bytes for
// position, orientation and velocity make 74.
void Listener::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteBool(factorsChanged);
    stream.WriteBool(positionChanged);
    stream.Write4(distanceFactor);
    stream.Write4(rolloffFactor);
    stream.Write4(dopplerFactor);
    WriteVector3f(stream, position);
    WriteMatrix3f(stream, orientation);
    WriteVector3f(stream, velocity);
}

int32_t Listener::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(Listener) - sizeof(Object));
}

int32_t Listener::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Sound
} // namespace Ro3
