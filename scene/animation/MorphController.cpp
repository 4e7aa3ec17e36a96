/*
 * Deforms a mesh by rewriting its vertices on each update as a base shape plus weighted offset
 * shapes. Update looks up the two keys around the control time, mixes their weight arrays and adds
 * each offset shape in turn, limiting every loop to the shortest array involved. Loading takes two
 * steps: Load queues reference ids and remembers how many belong to shapes and keys, then Link
 * fills the arrays in that same order. Save, Load and Link therefore have to agree on the order of
 * the references.
 */
#include "scene/animation/MorphController.h"

#include "core/objects/Stream.h"
#include "scene/animation/KeyframeController.h"
#include "scene/geometry/Geometry.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MorphController, "Ro3.MorphController", Controller);
RO3_REGISTER_FACTORY(MorphController);

namespace {

// A missing or short weight array counts as weight 0, so its shape adds nothing. The index is not
// tested against negatives: callers pass k - 1 with k starting at 1.
float WeightOf(const FloatArray* weights, int32_t index)
{
    return weights != nullptr && index < weights->GetQuantity() ? weights->GetData()[index] : 0.0f;
}

} // namespace

MorphController::MorphController()
    : mVertexCount(0), mTargets(0, 1), mKeyWeights(0, 1), mLastKeyIndex(0), mTargetsToLink(0), mKeysToLink(0)
{
}

MorphController::~MorphController() = default;

bool MorphController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    // Null is tested separately because Accepts lets null through, and the cast below needs a real
    // Geometry.
    if (object == nullptr || !mObjectCheck.Accepts(object, Geometry::TYPE, *this,
                                                   "MorphController::Update: '%s' drives '%s', which is no plain mesh"))
        return false;
    auto& mesh = *static_cast<Geometry*>(object);
    Vector3fArray* vertices = mesh.GetVertices();
    const Vector3fArray* base = mTargets.GetQuantity() > 0 ? mTargets[0].Get() : nullptr;
    if (vertices == nullptr || base == nullptr)
        return false;
    // With a vertex count of 100, a base of 80 and a mesh of 90, 80 vertices are morphed and the
    // last 10 keep their positions. The stored count may be negative, which the copy below turns
    // into an empty range.
    const int32_t count = std::min({mVertexCount, base->GetQuantity(), vertices->GetQuantity()});
    Vector3f* positions = vertices->GetData();
    // Starting again from the base shape each time keeps the offsets added below from piling up
    // between updates.
    std::copy(base->GetData(), base->GetData() + std::max(count, 0), positions);

    // A key needs both a time and a weight array: 5 times with 3 weight arrays give 3 keys. With
    // none, the mesh shows the bare base shape.
    const int32_t keys =
        mKeyTimes ? std::min(mKeyTimes->GetQuantity(), mKeyWeights.GetQuantity()) : 0;
    if (keys > 0) {
        int32_t i0 = 0;
        int32_t i1 = 0;
        float u = 0.0f;
        KeyframeController::FindKeys(static_cast<float>(GetControlTime(appTime)), mKeyTimes->GetData(), keys,
                                     mLastKeyIndex, i0, i1, u);
        for (int32_t k = 1; k < mTargets.GetQuantity(); ++k) {
            const Vector3fArray* shape = mTargets[k].Get();
            if (shape == nullptr)
                continue;
            // The base shape has no weight, so shape k uses entry k - 1. With u = 0.25 and weights
            // 0.2 at i0 and 0.6 at i1, the result is 0.15 + 0.15 = 0.3.
            const float weight = u * WeightOf(mKeyWeights[i1].Get(), k - 1) +
                                 (1.0f - u) * WeightOf(mKeyWeights[i0].Get(), k - 1);
            const int32_t reach = std::min(count, shape->GetQuantity());
            const Vector3f* offsets = shape->GetData();
            for (int32_t j = 0; j < reach; ++j)
                positions[j] += offsets[j] * weight;
        }
    }
    // Needed even without keys, since the positions have been overwritten with the base shape by
    // now.
    mesh.UpdateMS(true);
    return true;
}

// Searches the base class, the shapes, the key times and the weight arrays in that order and stops
// at the first match.
Object* MorphController::GetObjectByName(const String& name)
{
    Object* found = Controller::GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mTargets.GetQuantity(); ++i)
        if (mTargets[i])
            found = mTargets[i]->GetObjectByName(name);
    if (found == nullptr && mKeyTimes)
        found = mKeyTimes->GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mKeyWeights.GetQuantity(); ++i)
        if (mKeyWeights[i])
            found = mKeyWeights[i]->GetObjectByName(name);
    return found;
}

void MorphController::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Controller::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mTargets.GetQuantity(); ++i)
        if (mTargets[i])
            mTargets[i]->GetAllObjectsByName(name, objects);
    if (mKeyTimes)
        mKeyTimes->GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mKeyWeights.GetQuantity(); ++i)
        if (mKeyWeights[i])
            mKeyWeights[i]->GetAllObjectsByName(name, objects);
}

void MorphController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    // Both counts are cleared before any early return, so a load that stops leaves Link no shape
    // or weight slots to fill from older counts.
    mTargetsToLink = 0;
    mKeysToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t targets = 0;
    int32_t keys = 0;
    stream.Read4(mVertexCount);
    stream.Read4(targets);
    stream.Read4(keys);
    // Each count is checked alone before their sum is formed; the extra one is the reference to
    // the key times.
    if (stream.HasLoadFailed() || !stream.CheckCount(targets, 4, "MorphController shape") ||
        !stream.CheckCount(keys, 4, "MorphController key") ||
        !stream.CheckCount(targets + keys + 1, 4, "MorphController reference"))
        return;
    mTargets.Reserve(0, false);
    mKeyWeights.Reserve(0, false);
    // Ids are queued as shapes, key times, weights. With 3 shapes and 2 keys, ids 0 to 2 are
    // shapes, 3 is the key times, and 4 and 5 are weight arrays.
    for (int32_t i = 0; i < targets + 1 + keys; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mTargetsToLink = targets;
    mKeysToLink = keys;
}

void MorphController::Link(Stream& stream, StreamLink& link)
{
    // The base class goes first because its Load also ran before this class queued its own ids.
    Controller::Link(stream, link);
    mTargets.Reserve(mTargetsToLink, false);
    for (int32_t i = 0; i < mTargetsToLink; ++i) {
        Ptr<Vector3fArray> shape;
        link.LinkNext(stream, shape);
        // Appended even when null, so that entry 0 stays the base shape and shape k keeps matching
        // weight k - 1.
        mTargets.Append(shape);
    }
    link.LinkNext(stream, mKeyTimes);
    mKeyWeights.Reserve(mKeysToLink, false);
    for (int32_t i = 0; i < mKeysToLink; ++i) {
        Ptr<FloatArray> weights;
        link.LinkNext(stream, weights);
        mKeyWeights.Append(weights);
    }
    mTargetsToLink = 0;
    mKeysToLink = 0;
}

bool MorphController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mTargets.GetQuantity(); ++i)
        if (mTargets[i])
            stream.RegisterReference(mTargets[i].Get(), this, referenceText);
    if (mKeyTimes)
        stream.RegisterReference(mKeyTimes.Get(), this, referenceText);
    for (int32_t i = 0; i < mKeyWeights.GetQuantity(); ++i)
        if (mKeyWeights[i])
            stream.RegisterReference(mKeyWeights[i].Get(), this, referenceText);
    return true;
}

void MorphController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mVertexCount);
    stream.Write4(mTargets.GetQuantity());
    stream.Write4(mKeyWeights.GetQuantity());
    // Null entries are written as well, so the number of references matches the counts written
    // above.
    for (int32_t i = 0; i < mTargets.GetQuantity(); ++i)
        stream.WritePointer(mTargets[i].Get());
    stream.WritePointer(mKeyTimes.Get());
    for (int32_t i = 0; i < mKeyWeights.GetQuantity(); ++i)
        stream.WritePointer(mKeyWeights[i].Get());
}

int32_t MorphController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(MorphController) - sizeof(Controller)) +
           4 * (mTargets.GetCapacity() + mKeyWeights.GetCapacity());
}

int32_t MorphController::GetDiskUsed(const Stream& stream) const
{
    // 12 bytes hold the three counts, then 4 for each reference: 3 shapes and 2 keys give 12 + 4 *
    // 6 = 36.
    return Controller::GetDiskUsed(stream) + 12 + 4 * (mTargets.GetQuantity() + 1 + mKeyWeights.GetQuantity());
}

// With the shapes gone, Update finds no base shape and returns false.
void MorphController::BreakLinks()
{
    Controller::BreakLinks();
    mTargets.Reserve(0, false);
    mKeyTimes = nullptr;
    mKeyWeights.Reserve(0, false);
}

} // namespace Ro3
