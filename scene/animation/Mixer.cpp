/*
 * Turns the playing layers into one pose per update. Update walks the layers in list order,
 * converts application time to clip time, samples the bound tracks and adds them to the slot sums;
 * a second pass normalises the sums and writes the bones, and finished layers are erased last.
 * mBindings runs parallel to mAnimations and mAccumulators to mBoneControllers, and SlotsChanged
 * brings both back in step. For a file, Load queues the references, Link takes them in the same
 * order, and binding waits for the next update or addition.
 */
#include "scene/animation/Mixer.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/Node.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Mixer, "Ro3.Mixer", SceneObject);
RO3_REGISTER_FACTORY(Mixer);

bool Mixer::sEnabled = true;

namespace {
const std::vector<Mixer::Binding> kNoBindings;
} // namespace

Mixer::Mixer()
    : mBoneControllers(0, 1), mAnimations(0, 1), mLastUpdateTime(-1.0), mBindingsStale(false), mControllersToLink(0),
      mAnimationsToLink(0)
{
}

Mixer::~Mixer() = default;

// ---- Slots

MixerController* Mixer::GetBoneController(int32_t slot) const
{
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(mBoneControllers.GetQuantity()))
        return nullptr;
    return mBoneControllers[slot].Get();
}

int32_t Mixer::AddBoneController(MixerController* controller)
{
    if (controller == nullptr) {
        LogError("Mixer::AddBoneController: controller is null");
        return -1;
    }
    mBoneControllers.Append(Ptr<MixerController>(controller));
    SlotsChanged();
    return mBoneControllers.GetQuantity() - 1;
}

// Clips and layers stay: the layers keep their clocks, but the clips have no bindings until slots
// are added again, so they move nothing meanwhile.
void Mixer::RemoveAllBoneControllers()
{
    mBoneControllers.Reserve(0, false);
    SlotsChanged();
}

// Resizing starts every sum afresh, so whatever a locked controller had carried over from earlier
// updates is dropped here. The bindings hold slot numbers, which is why every clip is bound again
// and not just the newest.
void Mixer::SlotsChanged()
{
    mBindingsStale = false;
    mAccumulators.assign(static_cast<size_t>(mBoneControllers.GetQuantity()), MixerAccumulator());
    mBindings.resize(static_cast<size_t>(mAnimations.GetQuantity()));
    for (int32_t i = 0; i < mAnimations.GetQuantity(); ++i)
        Bind(i);
}

// Rebuilds one clip's list from nothing. A slot without a controller or without a matching track
// gets no entry, and two slots with the same name both bind to the same track.
void Mixer::Bind(int32_t index)
{
    std::vector<Binding>& bindings = mBindings[static_cast<size_t>(index)];
    bindings.clear();
    Animation* animation = mAnimations[index].Get();
    if (animation == nullptr)
        return;
    // Many slots and tracks: the first track of each name from a table, as
    // the track search would find it.
    const bool byTable = mBoneControllers.GetQuantity() > 16 && animation->GetTrackCount() > 16;
    std::unordered_map<std::string_view, int32_t> firstTrack;
    if (byTable) {
        // Runs backwards so that the lowest index is written last and wins: if tracks 3 and 9
        // share a name, 9 is stored first and then replaced by 3.
        for (int32_t i = animation->GetTrackCount() - 1; i >= 0; --i) {
            const String& name = animation->GetTrackName(i);
            firstTrack[std::string_view(name.GetText(), static_cast<size_t>(name.GetLength()))] = i;
        }
    }
    for (int32_t slot = 0; slot < mBoneControllers.GetQuantity(); ++slot) {
        const MixerController* controller = mBoneControllers[slot].Get();
        if (controller == nullptr)
            continue;
        // The track count is one past the last valid index and stands for not found. The range
        // test below rejects it, along with any negative or too large answer from FindTrack.
        int32_t track = animation->GetTrackCount();
        if (byTable) {
            const String& name = controller->GetName();
            const auto found = firstTrack.find(std::string_view(name.GetText(), static_cast<size_t>(name.GetLength())));
            if (found != firstTrack.end())
                track = found->second;
        } else {
            track = animation->FindTrack(controller->GetName());
        }
        if (track >= 0 && track < animation->GetTrackCount())
            bindings.push_back(Binding{slot, track});
    }
    animation->SetBound();
}

// ---- Clips

bool Mixer::AddAnimation(Animation* animation)
{
    if (animation == nullptr) {
        LogError("Mixer::AddAnimation: animation is null");
        return false;
    }
    mAnimations.Append(Ptr<Animation>(animation));
    // The lookup table has one entry per clip, so a longer clip list makes it the wrong size.
    ForgetLayerLookups();
    // With current bindings only the new clip has to be bound. After linking, none of the clips
    // are bound yet, so all of them are done together.
    if (mBindingsStale || mAccumulators.size() != static_cast<size_t>(mBoneControllers.GetQuantity())) {
        SlotsChanged();
        return true;
    }
    mBindings.resize(static_cast<size_t>(mAnimations.GetQuantity()));
    Bind(mAnimations.GetQuantity() - 1);
    return true;
}

Animation* Mixer::GetAnimation(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(mAnimations.GetQuantity()))
        return nullptr;
    return mAnimations[index].Get();
}

const std::vector<Mixer::Binding>& Mixer::GetBindings(int32_t index) const
{
    // Between linking and the first update or addition the list is empty, so every index gives the
    // empty bindings. The returned reference does not outlive a change to the clips or slots.
    if (index < 0 || static_cast<size_t>(index) >= mBindings.size())
        return kNoBindings;
    return mBindings[static_cast<size_t>(index)];
}

// ---- Layers

bool Mixer::PlayAnimation(int32_t index, bool loop, float weight, float startTime, float speed, float timeOffset,
                          bool removeWhenDone)
{
    // The index is not clamped here, unlike in the stop and weight operations: one outside the
    // list plays nothing. A clip that already plays gets a further layer of its own with a
    // separate clock.
    Animation* animation = GetAnimation(index);
    if (animation == nullptr)
        return false;
    MixerLayer layer;
    layer.LayerAnimation = animation;
    layer.AnimationIndex = index;
    layer.Weight = weight;
    layer.StartTime = startTime;
    layer.Loop = loop;
    layer.Speed = speed;
    layer.TimeOffset = timeOffset;
    layer.Manual = false;
    layer.NormalizedTime = 0.0f;
    layer.RemoveWhenDone = removeWhenDone;
    mLayers.push_back(layer);
    ForgetLayerLookups();
    return true;
}

bool Mixer::PlayAnimationManual(int32_t index, float weight, float normalizedTime)
{
    Animation* animation = GetAnimation(index);
    if (animation == nullptr)
        return false;
    MixerLayer layer;
    layer.LayerAnimation = animation;
    layer.AnimationIndex = index;
    layer.Weight = weight;
    layer.StartTime = 0.0;
    layer.Loop = false;
    layer.Speed = 1.0f;
    // Only a record of the starting position: for a manual layer Update derives the clip time from
    // NormalizedTime alone. RemoveWhenDone has no effect either, since the end test belongs to the
    // clocked branch, so such a layer stays until it is stopped.
    layer.TimeOffset = static_cast<float>(normalizedTime * animation->GetDuration());
    layer.Manual = true;
    layer.NormalizedTime = normalizedTime;
    layer.RemoveWhenDone = true;
    mLayers.push_back(layer);
    ForgetLayerLookups();
    return true;
}

// With three clips, -5 becomes 0 and 7 becomes 2. The -1 for an empty list passes through
// FindLayer, where GetAnimation rejects it, so callers need no test of their own.
int32_t Mixer::ClampIndex(int32_t index) const
{
    const int32_t count = mAnimations.GetQuantity();
    if (count == 0)
        return -1;
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

int32_t Mixer::FindLayer(int32_t index) const
{
    const Animation* animation = GetAnimation(index);
    if (animation == nullptr)
        return -1;
    const size_t slot = static_cast<size_t>(index);
    // Sized on first use after being forgotten. A search that finds nothing is stored as -1,
    // distinct from kUnknownLayer, so a clip that is not playing is not searched for again.
    if (mFirstLayers.size() != static_cast<size_t>(mAnimations.GetQuantity()))
        mFirstLayers.assign(static_cast<size_t>(mAnimations.GetQuantity()), kUnknownLayer);
    if (mFirstLayers[slot] != kUnknownLayer)
        return mFirstLayers[slot];
    int32_t found = -1;
    for (size_t i = 0; i < mLayers.size(); ++i) {
        // Compares the clip itself and not AnimationIndex, so a clip added twice is found through
        // either index.
        if (mLayers[i].LayerAnimation.Get() == animation) {
            found = static_cast<int32_t>(i);
            break;
        }
    }
    mFirstLayers[slot] = found;
    return found;
}

bool Mixer::StopAnimation(int32_t index)
{
    const int32_t layer = FindLayer(ClampIndex(index));
    if (layer < 0)
        return false;
    mLayers.erase(mLayers.begin() + layer);
    ForgetLayerLookups();
    return true;
}

bool Mixer::StopAnimationByName(const String& name)
{
    // Goes by the clip's name without using the lookup table, and ends only the first match;
    // further layers of that clip play on.
    for (size_t i = 0; i < mLayers.size(); ++i) {
        const Animation* animation = mLayers[i].LayerAnimation.Get();
        if (animation != nullptr && animation->GetName() == name) {
            mLayers.erase(mLayers.begin() + static_cast<std::ptrdiff_t>(i));
            ForgetLayerLookups();
            return true;
        }
    }
    return false;
}

bool Mixer::SetAnimationWeight(int32_t index, float weight)
{
    const int32_t layer = FindLayer(ClampIndex(index));
    if (layer < 0)
        return false;
    mLayers[static_cast<size_t>(layer)].Weight = weight;
    return true;
}

bool Mixer::SetAnimationPosition(int32_t index, float normalizedTime)
{
    const int32_t layer = FindLayer(ClampIndex(index));
    if (layer < 0)
        return false;
    // Lasts only for a manual layer. On a running clocked layer the next sampled update overwrites
    // it with the position from the clock.
    mLayers[static_cast<size_t>(layer)].NormalizedTime = normalizedTime;
    return true;
}

bool Mixer::IsAnimationPlaying(int32_t index) const { return FindLayer(index) >= 0; }

void Mixer::StopAllAnimations()
{
    mLayers.clear();
    ForgetLayerLookups();
}

bool Mixer::PlayLayer(const MixerLayer& layer)
{
    Animation* animation = GetAnimation(layer.AnimationIndex);
    if (animation == nullptr)
        return false;
    mLayers.push_back(layer);
    ForgetLayerLookups();
    // The copy may carry a pointer to another clip. Taking the one from this mixer's list keeps
    // the pointer and AnimationIndex in agreement, as sampling uses the first and the bindings use
    // the second.
    mLayers.back().LayerAnimation = animation;
    return true;
}

// ---- Blending

void Mixer::Accumulate(MixerAccumulator& sum, float weight, const Vector3f& translation, const Quaternionf& rotation)
{
    // The first sample overwrites all the sums, so clearing HasData is enough to reset a slot; the
    // old numbers can stay.
    if (!sum.HasData) {
        sum.WeightSum = weight;
        sum.TranslationSum = translation * weight;
        sum.RotationSum = rotation * weight;
        sum.HasData = true;
        return;
    }
    // Example for the sign test below: with a sum of (0.5, 0, 0, 0), the sample (-1, 0, 0, 0) at
    // weight 0.5 has a dot product of -0.5 and is subtracted, giving (1, 0, 0, 0). Adding it would
    // cancel the rotation to zero.
    sum.TranslationSum += translation * weight;
    // q and −q are the same orientation: add each sample on the side of the sum.
    if (sum.RotationSum.Dot(rotation) > 0.0f)
        sum.RotationSum = sum.RotationSum + rotation * weight;
    else
        sum.RotationSum = sum.RotationSum - rotation * weight;
    sum.WeightSum += weight;
}

bool Mixer::Update(double appTime)
{
    if (!sEnabled)
        return true;
    mLastUpdateTime = appTime;
    if (mBindingsStale || mAccumulators.size() != static_cast<size_t>(mBoneControllers.GetQuantity()) ||
        mBindings.size() != static_cast<size_t>(mAnimations.GetQuantity()))
        SlotsChanged();

    mFinished.clear();
    const size_t layerCount = mLayers.size();
    for (size_t i = 0; i < layerCount; ++i) {
        MixerLayer& layer = mLayers[i];
        // The skip comes before the clock code, so a layer waiting with StartTime 0 starts only
        // once its weight is high enough. One already started keeps its start time and returns
        // further along; it cannot finish while skipped.
        if (layer.Weight < MIN_WEIGHT)
            continue;
        Animation* animation = layer.LayerAnimation.Get();
        if (animation == nullptr)
            continue;
        const double duration = animation->GetDuration();
        // A clip without a positive duration has no clock to run: it shows
        // its start and never ends.
        const bool runs = duration > 0.0;
        if (!runs && animation->TakeDurationReport())
            LogError("Mixer::Update: animation '%s' has duration %g; it stays at its start",
                     animation->GetName().GetText(), duration);
        double clipTime = 0.0;
        if (layer.Manual) {
            clipTime = runs ? duration * layer.NormalizedTime : 0.0;
        } else {
            if (layer.StartTime == 0.0)
                layer.StartTime = appTime;
            else if (appTime < layer.StartTime)
                continue;
            if (runs) {
                // With a start of 10, speed 2, offset 0.5 and application time 11, the clip time
                // is 2.5. The offset is in clip seconds and is not multiplied by the speed.
                clipTime = (appTime - layer.StartTime) * layer.Speed + layer.TimeOffset;
                layer.NormalizedTime = static_cast<float>(clipTime / duration);
                if (clipTime > duration) {
                    // This update still samples at the time past the end. A loop then restarts its
                    // clock at the next update, from TimeOffset and without carrying the excess
                    // over. A layer that neither loops nor is removed stays in the list and is
                    // sampled past the end each time.
                    if (layer.Loop)
                        layer.StartTime = 0.0;
                    else if (layer.RemoveWhenDone)
                        mFinished.push_back(static_cast<int32_t>(i));
                }
            } else {
                layer.NormalizedTime = 0.0f;
            }
        }
        const std::vector<Binding>& bindings = mBindings[static_cast<size_t>(layer.AnimationIndex)];
        for (const Binding& binding : bindings) {
            AnimationTrack* track = animation->GetTrack(binding.Track);
            Vector3f translation;
            Quaternionf rotation;
            // A track without keys contributes nothing.
            if (track == nullptr || !track->Evaluate(clipTime, translation, rotation))
                continue;
            Accumulate(mAccumulators[static_cast<size_t>(binding.Slot)], layer.Weight, translation, rotation);
        }
    }

    for (size_t slot = 0; slot < mAccumulators.size(); ++slot) {
        // A slot that received no sample is left alone, so its bone keeps the transform it had.
        MixerAccumulator& sum = mAccumulators[slot];
        if (!sum.HasData)
            continue;
        MixerController* controller = mBoneControllers[static_cast<int32_t>(slot)].Get();
        if (controller == nullptr) {
            sum.HasData = false;
            continue;
        }
        // Weights need not add up to 1: x values 2 and 8 at weights 0.5 and 0.25 sum to 3, and 3 /
        // 0.75 gives 4. Layers under MIN_WEIGHT never reach the sums, which keeps the divisor away
        // from zero.
        const Vector3f translation = sum.TranslationSum / sum.WeightSum;
        controller->SetActive(true);
        // A locked controller keeps its sums for the next update.
        if (controller->IsLocked())
            continue;
        controller->SetTranslation(translation);
        Quaternionf rotation = sum.RotationSum;
        // Dividing by the length replaces dividing by the weight sum, since only the direction of
        // the summed quaternion matters. Opposing samples can nearly cancel, and the threshold
        // avoids dividing by almost nothing.
        const float length = rotation.Length();
        if (length > 1e-6f)
            rotation = Quaternionf(rotation.w / length, rotation.x / length, rotation.y / length, rotation.z / length);
        else
            rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
        Matrix3f matrix;
        rotation.ToRotationMatrix(matrix);
        controller->SetRotation(matrix);
        SceneObject* object = controller->GetObject();
        // The type test must come before the cast. For any other kind of object the result goes to
        // the controller alone.
        if (object != nullptr && object->IsDerived(Node::TYPE)) {
            Node* node = static_cast<Node*>(object);
            node->GetLocal().SetRotate(matrix);
            node->GetLocal().SetTranslate(translation);
        }
        sum.HasData = false;
    }

    // The indices were gathered in ascending order, so erasing from the back keeps the remaining
    // ones valid: with layers 1 and 3 finished, removing 1 first would shift 3 to 2.
    for (size_t i = mFinished.size(); i-- > 0;)
        mLayers.erase(mLayers.begin() + mFinished[i]);
    if (!mFinished.empty())
        ForgetLayerLookups();
    return true;
}

// ---- Object

Object* Mixer::GetObjectByName(const String& name)
{
    Object* found = SceneObject::GetObjectByName(name);
    // The clips are asked in list order, and the search ends at the first hit.
    for (int32_t i = 0; found == nullptr && i < mAnimations.GetQuantity(); ++i)
        if (mAnimations[i])
            found = mAnimations[i]->GetObjectByName(name);
    return found;
}

void Mixer::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    SceneObject::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mAnimations.GetQuantity(); ++i)
        if (mAnimations[i])
            mAnimations[i]->GetAllObjectsByName(name, objects);
}

void Mixer::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    mLastUpdateTime = -1.0;
    // Zeroed before anything can fail, so that after an early return Link takes no references that
    // were never queued.
    mControllersToLink = 0;
    mAnimationsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t controllers = 0;
    int32_t animations = 0;
    stream.Read4(controllers);
    stream.Read4(animations);
    // Each count can pass alone while both together exceed what the stream holds, so the sum is
    // checked too. The present contents are dropped only after all three tests.
    if (stream.HasLoadFailed() || !stream.CheckCount(controllers, 4, "Mixer controller") ||
        !stream.CheckCount(animations, 4, "Mixer animation") ||
        !stream.CheckCount(controllers + animations, 4, "Mixer reference"))
        return;
    mLayers.clear();
    ForgetLayerLookups();
    mBoneControllers.Reserve(0, false);
    mAnimations.Reserve(0, false);
    mBindings.clear();
    mAccumulators.clear();
    for (int32_t i = 0; i < controllers + animations; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mControllersToLink = controllers;
    mAnimationsToLink = animations;
}

void Mixer::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    mBoneControllers.Reserve(mControllersToLink, false);
    for (int32_t i = 0; i < mControllersToLink; ++i) {
        Ptr<MixerController> controller;
        link.LinkNext(stream, controller);
        // Appended even when null, because a slot's index is its position in the list.
        mBoneControllers.Append(controller);
    }
    mAnimations.Reserve(mAnimationsToLink, false);
    for (int32_t i = 0; i < mAnimationsToLink; ++i) {
        Ptr<Animation> animation;
        link.LinkNext(stream, animation);
        mAnimations.Append(animation);
        ForgetLayerLookups();
    }
    mControllersToLink = 0;
    mAnimationsToLink = 0;
    // The clips' tracks may link after this mixer: the sums are sized now and
    // the bindings made at the first update.
    mAccumulators.assign(static_cast<size_t>(mBoneControllers.GetQuantity()), MixerAccumulator());
    mBindings.clear();
    mBindingsStale = true;
}

bool Mixer::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // When the base refuses, the references below must not be registered either.
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    // The bones register their controllers before their mixer; a controller
    // no bone holds is saved with the mixer, so the reference still resolves.
    for (int32_t i = 0; i < mBoneControllers.GetQuantity(); ++i)
        if (mBoneControllers[i])
            stream.RegisterReference(mBoneControllers[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mAnimations.GetQuantity(); ++i)
        if (mAnimations[i])
            stream.RegisterReference(mAnimations[i].Get(), this, referenceText);
    return true;
}

void Mixer::Save(Stream& stream)
{
    SceneObject::Save(stream);
    // Both counts come before the references because Load needs them to split the single run of
    // ids. Layers are not written, so a loaded mixer plays nothing until told to.
    stream.Write4(mBoneControllers.GetQuantity());
    stream.Write4(mAnimations.GetQuantity());
    for (int32_t i = 0; i < mBoneControllers.GetQuantity(); ++i)
        stream.WritePointer(mBoneControllers[i].Get());
    for (int32_t i = 0; i < mAnimations.GetQuantity(); ++i)
        stream.WritePointer(mAnimations[i].Get());
}

int32_t Mixer::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Mixer) - sizeof(SceneObject)) +
           4 * (mBoneControllers.GetCapacity() + mAnimations.GetCapacity()) +
           static_cast<int32_t>(mAccumulators.size() * sizeof(MixerAccumulator) +
                                mLayers.size() * sizeof(MixerLayer));
}

int32_t Mixer::GetDiskUsed(const Stream& stream) const
{
    // Two counts of 4 bytes, then 4 for each reference: 30 controllers and 5 clips add 8 + 140 =
    // 148 bytes to the base part.
    return SceneObject::GetDiskUsed(stream) + 8 + 4 * (mBoneControllers.GetQuantity() + mAnimations.GetQuantity());
}

void Mixer::BreakLinks()
{
    SceneObject::BreakLinks();
    // The layers hold counted references to clips as well, so emptying the clip list alone would
    // not release them.
    mLayers.clear();
    ForgetLayerLookups();
    mBoneControllers.Reserve(0, false);
    mAnimations.Reserve(0, false);
    mBindings.clear();
    mAccumulators.clear();
}

} // namespace Ro3
