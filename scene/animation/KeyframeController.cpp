/*
 * Poses a scene element by interpolating translation, rotation and scale keys at the controller's
 * current time. For each channel, Update finds the two keys around that time and the fraction
 * between them, then blends the key values into the element's local transform; a channel without
 * times or keys leaves its part untouched. Channels that share one times array share one search.
 * The last index found is remembered per channel as the starting point of the next search, so
 * steadily advancing time needs few comparisons.
 */
#include "scene/animation/KeyframeController.h"

#include "core/objects/Stream.h"
#include "scene/Spatial.h"
#include "scene/animation/Slerp.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(KeyframeController, "Ro3.KeyframeController", Controller);
RO3_REGISTER_FACTORY(KeyframeController);

KeyframeController::KeyframeController()
    : mLastTranslationIndex(0), mLastRotationIndex(0), mLastScaleIndex(0)
{
}

KeyframeController::~KeyframeController() = default;

// Finds i0 and i1 with t between their times, and u, the fraction from i0 to i1. Before the first
// key or after the last, both indices name that end key and u is 0, so the pose is held.
void KeyframeController::FindKeys(float t, const float* times, int32_t count, int32_t& lastIndex, int32_t& i0,
                                  int32_t& i1, float& u)
{
    u = 0.0f;
    if (count <= 0) {
        i0 = i1 = lastIndex = 0;
        return;
    }
    if (t <= times[0]) {
        i0 = i1 = lastIndex = 0;
        return;
    }
    if (t >= times[count - 1]) {
        i0 = i1 = lastIndex = count - 1;
        return;
    }
    // The remembered index may stem from an array of another length, so it is brought into range
    // before use.
    int32_t last = std::clamp(lastIndex, 0, count - 1);
    // Times that are not ascending stop the scans at the ends, which the
    // tests above have ruled out as places t could reach.
    if (t > times[last]) {
        // Stops at count - 2 at the latest, which keeps i1 valid. For times 0, 1, 2, 3, t = 2.5
        // and a start at 0, last moves to 2, giving keys 2 and 3 with u = 0.5.
        while (last + 1 < count - 1 && t >= times[last + 1])
            ++last;
        i0 = last;
        i1 = last + 1;
    } else if (t < times[last]) {
        // Here last is the upper key and stops at 1 at the lowest, which keeps i0 valid. With
        // times 0, 1, 2, 3, t = 1 and a start at 2, it moves to 1, giving keys 0 and 1 with u = 1,
        // which is exactly key 1.
        while (last - 1 > 0 && t <= times[last - 1])
            --last;
        i0 = last - 1;
        i1 = last;
    } else {
        // t is exactly on the remembered key, or is not a number; either way that key is used
        // unblended.
        i0 = i1 = lastIndex = last;
        return;
    }
    lastIndex = last;
    const float span = times[i1] - times[i0];
    // The test keeps two equal times from causing a division by zero.
    u = span > 0.0f ? (t - times[i0]) / span : 0.0f;
}

KeyframeController::KeySpan KeyframeController::Search(float t, const FloatArray* times, int32_t& lastIndex)
{
    KeySpan span;
    // Returns before found is set, which tells Update to leave the channel alone; the remembered
    // index is not touched.
    if (times == nullptr || times->GetQuantity() == 0)
        return span;
    FindKeys(t, times->GetData(), times->GetQuantity(), lastIndex, span.i0, span.i1, span.u);
    span.found = true;
    return span;
}

namespace {

// The key pair of a channel whose data may hold fewer entries than its times.
template <class T> bool KeyPair(const SharedArray<T>* keys, const int32_t i0, const int32_t i1, const T*& a, const T*& b)
{
    if (keys == nullptr || keys->GetQuantity() == 0)
        return false;
    const int32_t last = keys->GetQuantity() - 1;
    // Indices beyond the data fall back to its last entry: with 5 times but 3 keys, the pair 3 and
    // 4 becomes 2 and 2, and the last key is held.
    a = &keys->GetData()[std::min(i0, last)];
    b = &keys->GetData()[std::min(i1, last)];
    return true;
}

} // namespace

void KeyframeController::SetObject(SceneObject* object)
{
    // The result is not used here: the object is attached either way, and Update makes the same
    // check before it casts.
    mObjectCheck.Accepts(object, Spatial::TYPE, *this,
                         "KeyframeController::SetObject: '%s' is attached to '%s', which is no scene element");
    Controller::SetObject(object);
}

bool KeyframeController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    if (object == nullptr ||
        !mObjectCheck.Accepts(object, Spatial::TYPE, *this,
                              "KeyframeController::Update: '%s' drives '%s', which is no scene element"))
        return false;
    // The cast relies on the type check just above.
    Transform& local = static_cast<Spatial*>(object)->GetLocal();
    const float t = static_cast<float>(GetControlTime(appTime));

    KeySpan translation;
    KeySpan rotation;
    KeySpan scale;
    const FloatArray* translationTimes = mTranslationKeyTimes.Get();
    const FloatArray* rotationTimes = mRotationKeyTimes.Get();
    const FloatArray* scaleTimes = mScaleKeyTimes.Get();
    // Sharing is recognized by the arrays being the same object, not by equal contents. When a
    // span is copied, only the index of the channel that was searched advances; the others go
    // stale, which costs at most a longer scan later because FindKeys treats them as hints.
    if (translationTimes != nullptr && translationTimes == rotationTimes) {
        translation = Search(t, translationTimes, mLastTranslationIndex);
        rotation = translation;
        scale = scaleTimes == translationTimes ? translation : Search(t, scaleTimes, mLastScaleIndex);
    } else if (translationTimes != nullptr && translationTimes == scaleTimes) {
        translation = Search(t, translationTimes, mLastTranslationIndex);
        scale = translation;
        rotation = Search(t, rotationTimes, mLastRotationIndex);
    } else if (rotationTimes != nullptr && rotationTimes == scaleTimes) {
        rotation = Search(t, rotationTimes, mLastRotationIndex);
        scale = rotation;
        translation = Search(t, translationTimes, mLastTranslationIndex);
    } else {
        translation = Search(t, translationTimes, mLastTranslationIndex);
        rotation = Search(t, rotationTimes, mLastRotationIndex);
        scale = Search(t, scaleTimes, mLastScaleIndex);
    }

    const Vector3f* a = nullptr;
    const Vector3f* b = nullptr;
    if (translation.found && KeyPair(mTranslationKeys.Get(), translation.i0, translation.i1, a, b))
        local.SetTranslate(*a + (*b - *a) * translation.u);
    const Quaternionf* p = nullptr;
    const Quaternionf* q = nullptr;
    if (rotation.found && KeyPair(mRotationKeys.Get(), rotation.i0, rotation.i1, p, q)) {
        Matrix3f matrix;
        // Rotations are blended as quaternions and turned into a matrix only for the result, as
        // blending matrix entries would not give a rotation in general.
        SlerpQuaternion(*p, *q, rotation.u).ToRotationMatrix(matrix);
        local.SetRotate(matrix);
    }
    if (scale.found) {
        const float* s0 = nullptr;
        const float* s1 = nullptr;
        // Uniform scale keys take precedence: if that array is set, even with no entries, the
        // per-axis keys are not consulted.
        if (mScaleKeys) {
            if (KeyPair(mScaleKeys.Get(), scale.i0, scale.i1, s0, s1))
                local.SetUniformScale(*s0 + scale.u * (*s1 - *s0));
        } else if (KeyPair(mVectorScaleKeys.Get(), scale.i0, scale.i1, a, b)) {
            local.SetScale(*a + (*b - *a) * scale.u);
        }
    }
    return true;
}

Object* KeyframeController::GetObjectByName(const String& name)
{
    Object* found = Controller::GetObjectByName(name);
    SceneObject* arrays[] = {mTranslationKeyTimes.Get(), mTranslationKeys.Get(), mRotationKeyTimes.Get(),
                             mRotationKeys.Get(),        mScaleKeyTimes.Get(),   mScaleKeys.Get()};
    for (SceneObject* array : arrays)
        if (found == nullptr && array != nullptr)
            found = array->GetObjectByName(name);
    return found;
}

void KeyframeController::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Controller::GetAllObjectsByName(name, objects);
    SceneObject* arrays[] = {mTranslationKeyTimes.Get(), mTranslationKeys.Get(), mRotationKeyTimes.Get(),
                             mRotationKeys.Get(),        mScaleKeyTimes.Get(),   mScaleKeys.Get()};
    for (SceneObject* array : arrays)
        if (array != nullptr)
            array->GetAllObjectsByName(name, objects);
}

void KeyframeController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Six ids, times before keys for translation, rotation and scale; Link and Save depend on this
    // order.
    for (int32_t i = 0; i < 6; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
}

void KeyframeController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    link.LinkNext(stream, mTranslationKeyTimes);
    link.LinkNext(stream, mTranslationKeys);
    link.LinkNext(stream, mRotationKeyTimes);
    link.LinkNext(stream, mRotationKeys);
    link.LinkNext(stream, mScaleKeyTimes);
    link.LinkNext(stream, mScaleKeys);
    // The record has no reference for per-axis scale keys, so any set earlier are dropped and
    // scale comes from the linked keys alone.
    mVectorScaleKeys = nullptr;
}

bool KeyframeController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    SceneObject* arrays[] = {mTranslationKeyTimes.Get(), mTranslationKeys.Get(), mRotationKeyTimes.Get(),
                             mRotationKeys.Get(),        mScaleKeyTimes.Get(),   mScaleKeys.Get()};
    for (SceneObject* array : arrays)
        if (array != nullptr)
            stream.RegisterReference(array, this, referenceText);
    return true;
}

void KeyframeController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WritePointer(mTranslationKeyTimes.Get());
    stream.WritePointer(mTranslationKeys.Get());
    stream.WritePointer(mRotationKeyTimes.Get());
    stream.WritePointer(mRotationKeys.Get());
    stream.WritePointer(mScaleKeyTimes.Get());
    stream.WritePointer(mScaleKeys.Get());
}

int32_t KeyframeController::GetMemoryUsed() const
{
    // Counts the six shared arrays' pointers but not their contents, as the arrays are objects of
    // their own.
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(KeyframeController) - sizeof(Controller));
}

// Six references of 4 bytes each.
int32_t KeyframeController::GetDiskUsed(const Stream& stream) const { return Controller::GetDiskUsed(stream) + 24; }

void KeyframeController::BreakLinks()
{
    Controller::BreakLinks();
    // With the times gone, each search reports nothing found, and a later Update leaves the
    // element's transform as it is.
    mTranslationKeyTimes = nullptr;
    mTranslationKeys = nullptr;
    mRotationKeyTimes = nullptr;
    mRotationKeys = nullptr;
    mScaleKeyTimes = nullptr;
    mScaleKeys = nullptr;
    mVectorScaleKeys = nullptr;
}

} // namespace Ro3
