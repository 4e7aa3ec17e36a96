#pragma once
// Playback channels: the wishes game code leaves for the sound renderer (a
// pending command, fades, slides, a timeout), which the renderer carries out in
// its update. A 2D channel adds a pan, a 3D channel a place in space.
#include "app/application/SoundChannelAccess.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class SoundRenderer;

namespace Sound {

class Group;
class Source;

class Channel : public SceneObject, public SoundChannelAccess {
    RO3_DECLARE_RTTI
public:
    enum : int32_t { STATE_PLAYING = 1, STATE_PAUSED = 3, STATE_STOPPED = 4 };
    enum : int32_t { CMD_NONE = 0, CMD_PLAY = 1, CMD_PLAY_RANDOM = 2, CMD_PAUSE = 3, CMD_STOP = 4 };
    static constexpr int32_t RECORD_BYTES = 18;

    explicit Channel(bool quiet = false);
    ~Channel() override;

    void Play() { command = CMD_PLAY; }
    void Stop() { command = CMD_STOP; }
    void SetLoop(bool value) { loop = value; }
    // Slides to the target over the duration; with stopAfterwards the renderer
    // stops the channel a little after the fade. A duration of 0 sets it at once.
    void FadeTo(float target, float duration, bool stopAfterwards);
    // Keeps the time between updates; a 3D channel derives its velocity.
    virtual void Update(double appTime);
    // Puts the channel into the group (see Group::AddChannel).
    void SetGroup(Group* listing);

    // The application's view: the play flag is the loop flag.
    void SetPlayFlag(bool play) override { SetLoop(play); }
    void SetVolume(float value) override { volume = value; }
    void SendCommand(int32_t value) override { command = value; }

    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    // The groups whose lists name this channel; a channel that goes empties
    // those entries, since groups hold no count on their channels.
    void NoteListedIn(Group* listing);
    void ForgetListedIn(Group* listing);

    Ptr<Source> source;
    Ptr<Group> group;
    bool hasGroup;
    bool ownSettings;
    int32_t frequency;
    float volume;
    float pitch;
    bool loop;
    bool quiet;
    double timeout;
    double lastTime;
    double deltaTime;
    int32_t state;
    int32_t command;
    double fadeTime;
    double frequencySlideTime;
    double pitchSlideTime;
    double fadeStartVolume;
    double targetVolume;
    int32_t frequencyStart;
    int32_t frequencyTarget;
    float pitchStart;
    float pitchTarget;
    bool fadePending;
    bool frequencyPending;
    bool pitchPending;
    bool unbindWhenFinished;
    SoundRenderer* renderer;

private:
    std::vector<Group*> mListedIn;
};

class Channel2d : public Channel {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 33;

    explicit Channel2d(bool quiet = false);
    ~Channel2d() override;

    void Load(Stream& stream, StreamLink& link) override;
    // Without own settings the pan starts centred and slides at once.
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    double pan;
    double panSlideTime;
    double panStart;
    double panTarget;
    bool panPending;
};

class Channel3d : public Channel {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 81;

    explicit Channel3d(bool quiet = false);
    ~Channel3d() override;

    void Update(double appTime) override;
    // When set, the velocity follows the movement of the position.
    void UpdateVelocity();

    // The inner angle is made the outer one on load; without own settings the
    // 3D values come from the source at link time.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    Vector3f position;
    Matrix3f orientation;
    Vector3f velocity;
    bool params3dChanged;
    float minDistance;
    float maxDistance;
    float innerAngle;
    float outerAngle;
    float outsideVolume;
    bool flag3d;
    Vector3f lastPosition;
    bool autoVelocity;
};

// A new 2D channel playing the source, bound to the renderer.
Channel2d* CreateChannel2d(SoundRenderer* renderer, Source* source, bool quiet);

} // namespace Sound
} // namespace Ro3
