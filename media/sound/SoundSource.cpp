/*
 * Holds the playback values of a sound, stores them in a stream record and ties the sound to its
 * renderer. Source and FileSource handle their base part first and then their own fields, so Load
 * and Save must keep the same order. CreateSample makes a sample and binds it, and the destructors
 * unbind through the renderer pointer.
 */
#include "media/sound/SoundSource.h"

#include "core/math/MathTypes.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "media/sound/SoundRenderer.h"

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(Source, "Sound.Source", SceneObject);
RO3_IMPLEMENT_RTTI(Sample, "Sound.Sample", Source);
RO3_IMPLEMENT_RTTI(StreamSource, "Sound.StreamSource", Source);
RO3_REGISTER_FACTORY(Sample);
RO3_REGISTER_FACTORY(StreamSource);

namespace {

constexpr int32_t kDefaultMaxChannels = 16;
// The maximum distance is made from the minimum one by this single-precision factor.
constexpr float kDistanceRatio = 0.001f;

} // namespace

Source::Source()
    : volume(1.0f), minDistance(1.0f), maxDistance(10.0f), innerAngle(Mathf::TWO_PI), outerAngle(Mathf::TWO_PI),
      outsideVolume(0.0f), is3d(false), flag3d(true), extraValue(0), maxChannels(kDefaultMaxChannels),
      paramsChanged(true), renderer(nullptr)
{
}

Source::~Source() = default;

void Source::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Nothing more is read when the stream's end is 0 or the base part failed, so the fields keep
    // their earlier values.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(minDistance);
    stream.Read4(maxDistance);
    stream.Read4(innerAngle);
    stream.Read4(outerAngle);
    stream.Read4(outsideVolume);
    stream.Read4(volume);
    stream.ReadBool(is3d);
    stream.ReadBool(flag3d);
    stream.Read4(extraValue);
    stream.Read4(maxChannels);
    if (stream.HasLoadFailed())
        return;
    if (maxChannels < 0) {
        LogError("Sound::Source::Load: negative channel limit %d", maxChannels);
        stream.FailLoad();
        return;
    }
    if (maxChannels == 0)
        maxChannels = kDefaultMaxChannels;
    flag3d = false;
    paramsChanged = true;
    innerAngle = Mathf::TWO_PI;
    // Dividing by 0.001 makes the maximum about 1000 times the minimum: a stored minimum of 2
    // gives about 2000, whatever maximum was just read.
    maxDistance = minDistance / kDistanceRatio;
}

void Source::Save(Stream& stream)
{
    SceneObject::Save(stream);
    // Six floats, two flags and two integers make 24 + 2 + 8 bytes with one-byte flags, the 34 of
    // RECORD_BYTES. A field added here must be added to Load and to that constant too.
    stream.Write4(minDistance);
    stream.Write4(maxDistance);
    stream.Write4(innerAngle);
    stream.Write4(outerAngle);
    stream.Write4(outsideVolume);
    stream.Write4(volume);
    stream.WriteBool(is3d);
    stream.WriteBool(flag3d);
    stream.Write4(extraValue);
    stream.Write4(maxChannels);
}

int32_t Source::GetMemoryUsed() const
{
    // Adds just the bytes this class has beyond SceneObject, so that the chain of calls counts no
    // base part twice.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Source) - sizeof(SceneObject));
}

int32_t Source::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

FileSource::FileSource() : loadFromDisk(false) {}

FileSource::~FileSource() = default;

void FileSource::Load(Stream& stream, StreamLink& link)
{
    Source::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // loadFromDisk is not in the record, so loading leaves it as it was.
    stream.ReadString(fileName);
}

void FileSource::Save(Stream& stream)
{
    Source::Save(stream);
    stream.WriteString(fileName);
}

int32_t FileSource::GetMemoryUsed() const
{
    return Source::GetMemoryUsed() + static_cast<int32_t>(sizeof(FileSource) - sizeof(Source)) +
           fileName.GetLength();
}

int32_t FileSource::GetDiskUsed(const Stream& stream) const
{
    // Four bytes are counted beside the characters: a name of 7 characters adds 11.
    return Source::GetDiskUsed(stream) + 4 + fileName.GetLength();
}

Sample::Sample() = default;

// Unbound while still a sample, so the renderer frees its sample data.
Sample::~Sample()
{
    if (renderer != nullptr)
        renderer->Unbind(this);
}

StreamSource::StreamSource() = default;

// Unbinding cannot wait for a base destructor, because by then the object is no longer a
// StreamSource to the renderer.
StreamSource::~StreamSource()
{
    if (renderer != nullptr)
        renderer->Unbind(this);
}

Sample* CreateSample(SoundRenderer* renderer, const String& fileName)
{
    if (fileName.IsEmpty())
        return nullptr;
    Sample* sample = new Sample();
    sample->fileName = fileName;
    // Without a renderer the sample is still returned, unbound.
    if (renderer != nullptr)
        renderer->Bind(sample);
    return sample;
}

} // namespace Sound
} // namespace Ro3
