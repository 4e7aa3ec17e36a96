#pragma once
// Blends keyframe clips onto a skeleton. The mixer knows one mixer controller
// per animated bone (its slots) and a list of clips; playing a clip adds a
// layer with its own clock, weight, speed and offset. Each update samples
// every layer of weight 0.02 or more at its clip time, sums the samples per
// bone with the layers' weights (rotations sign-aligned by the four-component
// dot product, so q and −q count as the same orientation), and writes the
// normalised result into each bone's controller and local transform.
//
// A clip binds its tracks to this mixer's slots by name (track name equal to
// the controller's name) when it is added, and again whenever the slots
// change; the bindings belong to the mixer, so one clip may serve several
// mixers. The per-bone sums are sized with the slots.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "core/text/String.h"
#include "scene/animation/Animation.h"
#include "scene/animation/MixerController.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

// One playing clip.
struct MixerLayer {
    Ptr<Animation> LayerAnimation;
    // The clip's index in the mixer's list, which names its bindings.
    int32_t AnimationIndex = 0;
    float Weight = 0.0f;
    // Application time at which the clip time is 0 (before the offset);
    // 0.0: start at the next update.
    double StartTime = 0.0;
    bool Loop = false;
    float Speed = 1.0f;
    float TimeOffset = 0.0f;
    // The clip time comes from NormalizedTime, set by the caller.
    bool Manual = false;
    float NormalizedTime = 0.0f;
    bool RemoveWhenDone = false;
};

// The blending sums of one slot.
struct MixerAccumulator {
    Quaternionf RotationSum{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f TranslationSum{0.0f, 0.0f, 0.0f};
    bool HasData = false;
    float WeightSum = 0.0f;
};

class Mixer : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // Layers below this weight are skipped entirely.
    static constexpr float MIN_WEIGHT = 0.02f;

    struct Binding {
        int32_t Slot;
        int32_t Track;
    };

    Mixer();
    ~Mixer() override;

    // Blends the layers for the application time; always true.
    virtual bool Update(double appTime);

    // ---- Slots (one mixer controller per animated bone)

    int32_t GetBoneControllerCount() const { return mBoneControllers.GetQuantity(); }
    MixerController* GetBoneController(int32_t slot) const;
    // Appends a slot; the slot index, or −1 for null.
    int32_t AddBoneController(MixerController* controller);
    void RemoveAllBoneControllers();

    // ---- Clips

    // Binds the clip's tracks to the slots by name and appends it; false for null.
    bool AddAnimation(Animation* animation);
    int32_t GetAnimationCount() const { return mAnimations.GetQuantity(); }
    // Null when index (taken as unsigned) is not below the count.
    Animation* GetAnimation(int32_t index) const;
    // The bindings of the clip at index (slot, track), in slot order.
    const std::vector<Binding>& GetBindings(int32_t index) const;

    // ---- Layers

    bool PlayAnimation(int32_t index, bool loop, float weight, float startTime, float speed, float timeOffset,
                       bool removeWhenDone);
    bool PlayAnimationManual(int32_t index, float weight, float normalizedTime);
    // The stop, weight and position operations act on the first layer (in
    // layer order) that plays the clip; an index outside the list is clamped
    // to the nearest clip, and with no clips at all they answer false.
    bool StopAnimation(int32_t index);
    bool StopAnimationByName(const String& name);
    bool SetAnimationWeight(int32_t index, float weight);
    bool SetAnimationPosition(int32_t index, float normalizedTime);
    bool IsAnimationPlaying(int32_t index) const;
    // Ends every layer at once.
    void StopAllAnimations();
    // Appends a copy of a layer as GetLayer gave it (clock, weight, position
    // and all), playing the clip at its AnimationIndex: a rewound skeleton
    // takes back the layers it had. False when the index names no clip.
    bool PlayLayer(const MixerLayer& layer);
    int32_t GetLayerCount() const { return static_cast<int32_t>(mLayers.size()); }
    const MixerLayer& GetLayer(int32_t index) const { return mLayers[static_cast<size_t>(index)]; }
    double GetLastUpdateTime() const { return mLastUpdateTime; }
    const MixerAccumulator& GetAccumulator(int32_t slot) const { return mAccumulators[static_cast<size_t>(slot)]; }
    int32_t GetAccumulatorCount() const { return static_cast<int32_t>(mAccumulators.size()); }

    // The process-wide switch; while off, Update does nothing.
    static bool IsEnabled() { return sEnabled; }
    static void SetEnabled(bool enabled) { sEnabled = enabled; }

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the scene-object part: BoneControllerCount,
    // AnimationCount, the controller references, the clip references.
    // Linking sizes the sums and binds the clips.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    // The first layer that plays the clip at index, or −1. The answer per
    // index is kept until the layers or the clips change: a skier sets the
    // weights of some sixty clips every step over a list of layers that
    // rarely changes.
    int32_t FindLayer(int32_t index) const;
    // Every change to the layers' list or the clips' list calls this.
    void ForgetLayerLookups() { mFirstLayers.clear(); }
    // The index clamped into the list; −1 without clips.
    int32_t ClampIndex(int32_t index) const;
    void Bind(int32_t index);
    // Binds every clip again and sizes the sums to the slots.
    void SlotsChanged();
    void Accumulate(MixerAccumulator& sum, float weight, const Vector3f& translation, const Quaternionf& rotation);

    // Counted, so that a controller a file names but no bone holds cannot
    // go while the mixer points at it.
    Array<Ptr<MixerController>> mBoneControllers;
    Array<Ptr<Animation>> mAnimations;
    std::vector<std::vector<Binding>> mBindings;
    std::vector<MixerLayer> mLayers;
    // FindLayer's answers by clip index: kUnknownLayer until asked; empty
    // when forgotten.
    static constexpr int32_t kUnknownLayer = -2;
    mutable std::vector<int32_t> mFirstLayers;
    double mLastUpdateTime;
    // Set by linking: the clips bind at the next update or addition.
    bool mBindingsStale;
    std::vector<MixerAccumulator> mAccumulators;
    // Indices of the layers that finished in this update; reused.
    std::vector<int32_t> mFinished;
    int32_t mControllersToLink;
    int32_t mAnimationsToLink;

    static bool sEnabled;
};

} // namespace Ro3
