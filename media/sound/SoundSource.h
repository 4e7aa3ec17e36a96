#pragma once
// Sound sources: what a channel plays. A sample is a sound file loaded whole, a
// stream source one meant to be streamed; both unbind themselves from their
// renderer when they go, so the renderer's pointers are valid while they live.
#include "core/scene/SceneObject.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class SoundRenderer;

namespace Sound {

class Source : public SceneObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 34;

    Source();
    ~Source() override;

    // Two hooks for the back ends; the second runs when they free the sample data.
    virtual void OnAllocated() {}
    virtual void OnFreed() {}

    // A stored limit of 0 becomes 16; the 3D flag, the inner angle and the
    // maximum distance are made again from the minimum distance whatever was
    // stored, and the renderer is asked to send the values again.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    float volume;
    float minDistance;
    float maxDistance;
    float innerAngle;
    float outerAngle;
    float outsideVolume;
    bool is3d;
    bool flag3d;
    int32_t extraValue;
    int32_t maxChannels;
    bool paramsChanged;
    SoundRenderer* renderer;
};

// The shared part of samples and stream sources: the file and where it is read.
class FileSource : public Source {
public:
    ~FileSource() override;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    String fileName;
    // Read from the disk instead of the archives; names stay relative.
    bool loadFromDisk;

protected:
    FileSource();
};

class Sample : public FileSource {
    RO3_DECLARE_RTTI
public:
    Sample();
    ~Sample() override;
};

class StreamSource : public FileSource {
    RO3_DECLARE_RTTI
public:
    StreamSource();
    ~StreamSource() override;
};

// A new sample of that file bound to the renderer; null for an empty name.
Sample* CreateSample(SoundRenderer* renderer, const String& fileName);

} // namespace Sound
} // namespace Ro3
