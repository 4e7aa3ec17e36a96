#pragma once
// A group pauses, resumes, stops and scales the volume of many channels at once.
// It holds no count on its channels: a channel that goes empties its entries.
#include "core/containers/Array.h"
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {
namespace Sound {

class Channel;

class Group : public Object {
    RO3_DECLARE_RTTI
public:
    Group();
    ~Group() override;

    // Sets the channel's group to this one and lists the channel in the first
    // empty entry; nothing for a null channel or one already of this group.
    static void AddChannel(Channel* channel, Group* group);
    // Marks a fade on its own channels and passes the factor to its descendants.
    void SetVolume(float value);
    void PropagateVolume();
    void Pause();
    void Resume();
    void Stop();
    // The factor a channel of this group is played with.
    float GetFactor() const { return volume * parentFactor; }
    // Empties every entry naming the channel.
    void ForgetChannel(Channel* channel);
    // Lists a child group that pause, resume, stop and the volume reach.
    void AddChild(Group* child);

    // A stored count is checked against the bytes left before anything is made.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    Array<Channel*> channels;
    Array<Group*> children;
    float volume;
    float parentFactor;
    bool paused;

private:
    void SetEntry(int32_t index, Channel* channel);
};

} // namespace Sound
} // namespace Ro3
