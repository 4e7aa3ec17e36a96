/*
 * Starts sounds from the draw pass: Update only records the time, and PreDraw decides whether one
 * is due, which node gets it and when the next may follow. A sound is started by leaving CMD_PLAY
 * in the node's channel. PreDraw returns false only for an inactive controller; a sound that is
 * not due or not possible still gives true.
 */
#include "media/sound/SoundEmitter.h"

#include "core/math/MathHelpers.h"
#include "core/objects/Stream.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundNode.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(SoundEmitter, "Sound.SoundEmitter", Controller);
RO3_REGISTER_FACTORY(SoundEmitter);

namespace {

constexpr double kEmitterRandomRange = 32767.0;

bool IsPlaying(const SoundNode* node)
{
    // Looks at the state, not the command, so a play that is still pending does not count as
    // playing.
    return node->channel && node->channel->state == Channel::STATE_PLAYING;
}

} // namespace

SoundEmitter::SoundEmitter()
    : minInterval(1.0f), maxInterval(1.0f), allowOverlap(true), useRadius(false), radius(0.0f),
      preferIdleNode(true), currentTime(0.0), nextTime(1.0), nodes(0, 1)
{
}

SoundEmitter::~SoundEmitter() = default;

bool SoundEmitter::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    currentTime = appTime;
    return true;
}

bool SoundEmitter::PreDraw(Camera* camera)
{
    if (!IsActive())
        return false;
    SceneObject* object = GetObject();
    Spatial* element = object != nullptr && object->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(object) : nullptr;
    if (useRadius && camera != nullptr && element != nullptr) {
        const Vector3f offset = camera->GetWorldLocation() - element->GetWorld().GetTranslate();
        // Written as a negation so that a distance equal to the radius, or one that is not a
        // number, counts as out of range.
        if (!(offset.Length() < radius))
            return true;
    }
    if (nextTime > currentTime)
        return true;
    nodes.SetQuantity(0);
    CollectSoundNodes(element, nodes);
    const int32_t count = nodes.GetQuantity();
    // The 0.01 keeps the index below count: with 3 nodes the highest draw gives 2.99, cut to 2.
    // With no nodes the result is 0 and is not used, as the count is tested before the play.
    int32_t index = static_cast<int32_t>((count - 0.01) * SimpleRandom() / kEmitterRandomRange);

    // With overlap allowed, busy starts true and one idle channel clears it; without overlap it
    // starts false and one playing channel sets it. With one of two channels playing, the first
    // case may play and the second may not.
    bool busy = allowOverlap;
    for (int32_t i = 0; i < count; ++i) {
        if (!nodes[i]->channel)
            continue;
        if (allowOverlap && !IsPlaying(nodes[i]))
            busy = false;
        if (!allowOverlap && IsPlaying(nodes[i]))
            busy = true;
    }
    // Walks on from the random node, wrapping at the end, to the first idle channel: from 2 of 3
    // nodes the order is 2, 0, 1.
    if (preferIdleNode && count > 1) {
        for (int32_t steps = 0; steps < count; ++steps) {
            if (nodes[index]->channel && !IsPlaying(nodes[index]))
                break;
            if (steps + 1 < count)
                index = (index + 1) % count;
        }
    }
    // Leaves nextTime alone, so the next draw tries again at once.
    if (busy || count < 1)
        return true;
    if (nodes[index]->channel)
        nodes[index]->channel->command = Channel::CMD_PLAY;
    // With intervals of 2 and 6, a draw at half the range puts the next sound 4 seconds ahead.
    nextTime = currentTime + minInterval + (maxInterval - minInterval) * SimpleRandom() / kEmitterRandomRange;
    return true;
}

// The preference for idle nodes and both times are not in the record and keep their constructor
// values.
void SoundEmitter::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(minInterval);
    stream.Read4(maxInterval);
    stream.ReadBool(allowOverlap);
    stream.ReadBool(useRadius);
    stream.Read4(radius);
}

void SoundEmitter::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(minInterval);
    stream.Write4(maxInterval);
    stream.WriteBool(allowOverlap);
    stream.WriteBool(useRadius);
    stream.Write4(radius);
}

int32_t SoundEmitter::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(SoundEmitter) - sizeof(Controller)) +
           4 * nodes.GetQuantity();
}

int32_t SoundEmitter::GetDiskUsed(const Stream& stream) const
{
    return Controller::GetDiskUsed(stream) + RECORD_BYTES;
}

} // namespace Sound
} // namespace Ro3
