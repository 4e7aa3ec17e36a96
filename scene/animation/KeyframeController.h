#pragma once
// Animates an element's local transform from translation, rotation and scale
// keys, each channel on its own time line (two or three channels may share
// one time array, searched once per update). Between two keys translations
// and scales are interpolated linearly and rotations spherically; before
// the first key and after the last the end key holds. Drives spatial
// elements only: attached to anything else it does nothing (logged once).
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "core/scene/SharedArray.h"
#include "scene/animation/ObjectKindCheck.h"

#include <cstdint>

namespace Ro3 {

class KeyframeController : public Controller {
    RO3_DECLARE_RTTI
public:
    KeyframeController();
    ~KeyframeController() override;

    // The keys around control time t among count ascending times, searching
    // from the last index found (updated): i0 and i1 and the fraction u.
    static void FindKeys(float t, const float* times, int32_t count, int32_t& lastIndex, int32_t& i0, int32_t& i1,
                         float& u);

    FloatArray* GetTranslationKeyTimes() const { return mTranslationKeyTimes.Get(); }
    void SetTranslationKeyTimes(FloatArray* times) { mTranslationKeyTimes = times; }
    Vector3fArray* GetTranslationKeys() const { return mTranslationKeys.Get(); }
    void SetTranslationKeys(Vector3fArray* keys) { mTranslationKeys = keys; }
    FloatArray* GetRotationKeyTimes() const { return mRotationKeyTimes.Get(); }
    void SetRotationKeyTimes(FloatArray* times) { mRotationKeyTimes = times; }
    QuaternionfArray* GetRotationKeys() const { return mRotationKeys.Get(); }
    void SetRotationKeys(QuaternionfArray* keys) { mRotationKeys = keys; }
    FloatArray* GetScaleKeyTimes() const { return mScaleKeyTimes.Get(); }
    void SetScaleKeyTimes(FloatArray* times) { mScaleKeyTimes = times; }
    FloatArray* GetScaleKeys() const { return mScaleKeys.Get(); }
    void SetScaleKeys(FloatArray* keys) { mScaleKeys = keys; }
    // Per-axis scales, used without uniform scale keys; never stored.
    Vector3fArray* GetVectorScaleKeys() const { return mVectorScaleKeys.Get(); }
    void SetVectorScaleKeys(Vector3fArray* keys) { mVectorScaleKeys = keys; }

    bool Update(double appTime) override;
    void SetObject(SceneObject* object) override;

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the controller part: references to the translation
    // times and keys, the rotation times and keys, the scale times and keys.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    struct KeySpan {
        bool found = false;
        int32_t i0 = 0;
        int32_t i1 = 0;
        float u = 0.0f;
    };
    static KeySpan Search(float t, const FloatArray* times, int32_t& lastIndex);

    Ptr<FloatArray> mTranslationKeyTimes;
    Ptr<Vector3fArray> mTranslationKeys;
    Ptr<FloatArray> mRotationKeyTimes;
    Ptr<QuaternionfArray> mRotationKeys;
    Ptr<FloatArray> mScaleKeyTimes;
    Ptr<FloatArray> mScaleKeys;
    Ptr<Vector3fArray> mVectorScaleKeys;
    int32_t mLastTranslationIndex;
    int32_t mLastRotationIndex;
    int32_t mLastScaleIndex;
    ObjectKindCheck mObjectCheck;
};

} // namespace Ro3
