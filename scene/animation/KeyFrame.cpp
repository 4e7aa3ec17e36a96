/*
 * Holds one time with its rotation and translation and carries them to and from a stream, with no
 * references of its own to link.
 */
#include "scene/animation/KeyFrame.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(KeyFrame, "Ro3.KeyFrame", SceneObject);
RO3_REGISTER_FACTORY(KeyFrame);

KeyFrame::KeyFrame() : mTime(0.0), mRotation(1.0f, 0.0f, 0.0f, 0.0f), mTranslation(0.0f, 0.0f, 0.0f) {}

KeyFrame::KeyFrame(double time, const Quaternionf& rotation, const Vector3f& translation)
    : mTime(time), mRotation(rotation), mTranslation(translation)
{
}

KeyFrame::~KeyFrame() = default;

void KeyFrame::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read8(mTime);
    // The record puts the translation before the rotation, the reverse of the member order; Save
    // has to keep the same sequence.
    ReadStreamElements(stream, 1, &mTranslation);
    ReadStreamElements(stream, 1, &mRotation);
}

void KeyFrame::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write8(mTime);
    WriteStreamElements(stream, 1, &mTranslation);
    WriteStreamElements(stream, 1, &mRotation);
}

// 36 bytes: 8 for the time, 12 for the translation and 16 for the rotation.
int32_t KeyFrame::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
