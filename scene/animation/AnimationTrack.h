#pragma once
// The timed poses of one bone in one clip: keys of time, rotation and
// translation in ascending time order, sampled by the mixer with linear
// interpolation of translations and spherical interpolation of rotations.
// Files older than 1.5 store the keys as separate key-frame objects; such a
// track copies them into its keys when linked and is always written in the
// newer form, keys inline.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "scene/animation/KeyFrame.h"

#include <cstdint>

namespace Ro3 {

struct AnimationKey {
    double Time = 0.0;
    Quaternionf Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3f Translation{0.0f, 0.0f, 0.0f};
};

class AnimationTrack : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // Bytes of one key in the stored form: time, rotation, translation.
    static constexpr int32_t KEY_BYTES = 36;
    // The first stored form with keys inline (1.5).
    static constexpr int32_t INLINE_KEYS_VERSION = 105;

    AnimationTrack();
    ~AnimationTrack() override;

    int32_t GetKeyCount() const { return mKeys.GetQuantity(); }
    const AnimationKey& GetKey(int32_t index) const { return mKeys[index]; }
    // Appends a key; callers keep the times ascending.
    void AppendKey(double time, const Quaternionf& rotation, const Vector3f& translation);
    void RemoveAllKeys()
    {
        mKeys.SetQuantity(0);
        mKeysAscending = true;
    }
    int32_t GetLegacyKeyFrameCount() const { return mLegacyKeyFrames.GetQuantity(); }

    // The pose at clip time t: the first key's before the first key (and for
    // a single key), the last key's from the last key on, else interpolated
    // between the two keys around t. False, writing nothing, without keys.
    // Drops the key-frame objects of an old file on its first call.
    bool Evaluate(double clipTime, Vector3f& translation, Quaternionf& rotation);

    // Record after the scene-object part: KeyCount, then per key Time
    // (double), Rotation (w, x, y, z) and Translation; before 1.5 KeyCount
    // references to key frames instead.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Array<AnimationKey> mKeys;
    Array<Ptr<KeyFrame>> mLegacyKeyFrames;
    // Key-frame references read by Load and not yet linked.
    int32_t mKeyFramesToLink;
    // Whether no key's time is below the one before it (nor not a number):
    // long tracks in order are then searched by halving, with the result of
    // the forward scan.
    bool mKeysAscending;
};

} // namespace Ro3
