/*
 * Keeps the state shared by the instance forms: which instances are active, the order to draw them
 * in, how colour and opacity follow from distance, and the stored record. Draw has the derived
 * class rebuild its vertices through UpdateInstances and then draws them as an ordinary mesh; that
 * rebuild is expected to call SortInstances and ComputeColor. The loading code works in two steps,
 * with Load queuing reference ids and Link taking them in the same order. The tail functions
 * extend this scheme for the derived forms, which call them after the base's own step.
 */
#include "scene/generated/InstanceMesh.h"

#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(InstanceMesh, "Ro3.InstanceMesh", LMesh);

namespace {

constexpr int32_t kBuckets = 1000;

// A missing array counts as empty, which lets callers take the smallest quantity without testing
// for null.
template <class A> int32_t InstanceQuantityOf(const Ptr<A>& array) { return array ? array->GetQuantity() : 0; }

} // namespace

InstanceMesh::InstanceMesh()
    : mActiveQuantity(0), mMaxQuantity(0), mNearFadeStart(1.0f), mNearFadeEnd(2.0f), mFarFadeStart(1000.0f),
      mFarFadeEnd(1001.0f), mEndColor(1.0f, 1.0f, 1.0f), mStartColor(0.0f, 0.0f, 0.0f), mTime(0.0), mSortMode(0),
      mBoundRenderer(nullptr)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

// Starts with an active quantity of 0, so nothing is drawn until SetActiveQuantity is called. The
// equal fade pairs are hard steps in FadeStep: near 0 to 0 is fully visible from distance 0 on,
// far 1000 to 1000 cuts off at 1000.
InstanceMesh::InstanceMesh(int32_t count) : InstanceMesh()
{
    count = std::clamp(count, 0, MAX_INSTANCES);
    Matrix3f identity;
    identity.MakeIdentity();
    mPositions = FilledArray<Vector3fArray>(count, Vector3f(0.0f, 0.0f, 0.0f));
    mRotations = FilledArray<Matrix3fArray>(count, identity);
    mColorParameters = FilledArray<FloatArray>(count, 1.0f);
    mAlphas = FilledArray<FloatArray>(count, 1.0f);
    mMaxQuantity = count;
    mNearFadeStart = 0.0f;
    mNearFadeEnd = 0.0f;
    mFarFadeStart = 1000.0f;
    mFarFadeEnd = 1000.0f;
    mHidden.assign(static_cast<size_t>(count), 0);
}

InstanceMesh::~InstanceMesh() = default;

void InstanceMesh::SetActiveQuantity(int32_t quantity)
{
    // A bad count is refused, not clamped: with room for 100, asking for 101 leaves the previous
    // count in force.
    if (quantity > mMaxQuantity || quantity < 0)
        return;
    mActiveQuantity = quantity;
}

// Mode 1 is a bucket sort, which costs one pass over the instances and one over the buckets, with
// no comparisons between instances.
void InstanceMesh::SortInstances(Camera* camera)
{
    // The arrays keep their full size; only the active entries take part.
    const int32_t count = std::min(mActiveQuantity, InstanceQuantityOf(mPositions));
    mSortedIndices.resize(static_cast<size_t>(count));
    if (mSortMode == 0) {
        for (int32_t i = 0; i < count; ++i)
            mSortedIndices[static_cast<size_t>(i)] = i;
    } else if (mSortMode == 1 && camera != nullptr && count > 0) {
        std::vector<std::vector<int32_t>> buckets(kBuckets);
        const Vector3f eye = camera->GetWorldLocation();
        const Vector3f* positions = mPositions->GetData();
        for (int32_t i = 0; i < count; ++i) {
            // Ten buckets per unit of distance: 12.34 gives 123.4 and bucket 123. From 99.9 on,
            // everything shares bucket 999, so far instances are not ordered among themselves.
            const float scaled = (positions[i] - eye).Length() / 100.0f * 1000.0f;
            // A distance that is no number goes to the nearest bucket.
            const int32_t bucket = scaled >= 0.0f ? static_cast<int32_t>(std::min(scaled, 999.0f)) : 0;
            // Instances within one bucket stay in index order, so near-equal distances do not make
            // them swap places from frame to frame.
            buckets[static_cast<size_t>(bucket)].push_back(i);
        }
        size_t next = 0;
        // Farthest bucket first, as blending needs what lies behind to be drawn already. Each
        // instance sits in exactly one bucket, so next ends at count.
        for (int32_t b = kBuckets - 1; b >= 0; --b) {
            for (int32_t index : buckets[static_cast<size_t>(b)])
                mSortedIndices[next++] = index;
        }
    }
}

void InstanceMesh::PreDraw(Camera* camera)
{
    LMesh::PreDraw(camera);
    if (GetControllerQuantity() == 0)
        return;
    // Only the first controller is asked, so an owner that wants the camera has to be attached
    // before any other.
    if (auto* hook = dynamic_cast<InstanceCameraHook*>(GetController(0)))
        hook->OnInstanceCamera(camera);
}

void InstanceMesh::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    LMesh::Bind(renderer, soundRenderer);
    // A plain pointer that does not keep the renderer alive.
    mBoundRenderer = renderer;
}

void InstanceMesh::Draw(Renderer* renderer, bool noCull)
{
    // The rebuild has to come before the base draws. Without a renderer or camera the vertices of
    // the last rebuild are used again.
    if (renderer != nullptr && renderer->GetCamera() != nullptr)
        UpdateInstances(renderer->GetCamera());
    LMesh::Draw(renderer, noCull);
}

void InstanceMesh::UpdateModelBound()
{
    if (!mPositions || GetModelBound() == nullptr)
        return;
    // A loaded file may hold fewer positions than its active count.
    const int32_t count = std::min(mActiveQuantity, mPositions->GetQuantity());
    GetModelBound()->ComputeFromData(mPositions->GetData(), count);
}

float InstanceMesh::FadeStep(float start, float value, float end)
{
    // Equal ends would divide by zero below, so they act as a hard step.
    if (start == end)
        return value >= end ? 1.0f : 0.0f;
    // From 1 to 2, a value of 1.25 gives 0.25. Reversed ends work too: from 10 to 5, a value of 6
    // gives 0.8. A result that is no number fails the first test and becomes 0.
    const float t = (value - start) / (end - start);
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

ColorRGBA InstanceMesh::ComputeColor(int32_t j, float dist, bool fadeNear) const
{
    // Turned round so that 1 is fully visible: with the far fade 1000 to 1001, distance 1000.25
    // leaves 0.75.
    const float far = 1.0f - FadeStep(mFarFadeStart, dist, mFarFadeEnd);
    const float t = mColorParameters && j < mColorParameters->GetQuantity() ? mColorParameters->GetData()[j] : 1.0f;
    const float alpha = mAlphas && j < mAlphas->GetQuantity() ? mAlphas->GetData()[j] : 1.0f;
    // The parameter blends from StartColor at 0 to EndColor at 1. An instance without one counts
    // as 1 and gets EndColor.
    const Vector3f rgb = mStartColor + (mEndColor - mStartColor) * t;
    if (fadeNear) {
        // The lower of the two fades wins; they are not multiplied. The colour is then scaled by
        // the final opacity: opacity 0.5 and fade 0.5 turn a channel of 1.0 into 0.25.
        const float fade = std::min(FadeStep(mNearFadeStart, dist, mNearFadeEnd), far);
        const Vector3f faded = rgb * (alpha * fade);
        return ColorRGBA(faded.x, faded.y, faded.z, alpha * fade);
    }
    const float fade = std::min(far, 1.0f);
    return ColorRGBA(rgb.x, rgb.y, rgb.z, alpha * fade);
}

// Positions 10, colour parameters 10 and opacities 8 give 8; a missing array gives 0. Rotations
// are not counted.
int32_t InstanceMesh::GetInstanceArrayQuantity() const
{
    int32_t capacity = InstanceQuantityOf(mPositions);
    capacity = std::min(capacity, InstanceQuantityOf(mColorParameters));
    return std::min(capacity, InstanceQuantityOf(mAlphas));
}

void InstanceMesh::Load(Stream& stream, StreamLink& link)
{
    LMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mActiveQuantity);
    stream.Read4(mMaxQuantity);
    stream.Read4(mNearFadeStart);
    stream.Read4(mNearFadeEnd);
    stream.Read4(mFarFadeStart);
    stream.Read4(mFarFadeEnd);
    stream.Read4Array(3, &mEndColor.x);
    stream.Read4Array(3, &mStartColor.x);
    uint32_t id = 0;
    // Queued as positions, rotations, colour parameters, opacities; Link takes them in that order,
    // and Save writes them so.
    for (int32_t i = 0; i < 4; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    if (stream.HasLoadFailed())
        return;
    // Checked before any array or buffer is sized from these counts; a bad pair fails the whole
    // load.
    if (mMaxQuantity < 0 || mMaxQuantity > MAX_INSTANCES || mActiveQuantity < 0 || mActiveQuantity > mMaxQuantity) {
        LogError("InstanceMesh::Load: '%s' has %d of %d instances in use", GetName().GetText(), mActiveQuantity,
                 mMaxQuantity);
        stream.FailLoad();
    }
}

void InstanceMesh::Link(Stream& stream, StreamLink& link)
{
    LMesh::Link(stream, link);
    link.LinkNext(stream, mPositions);
    link.LinkNext(stream, mRotations);
    link.LinkNext(stream, mColorParameters);
    link.LinkNext(stream, mAlphas);
    // The loading constructor leaves the flags empty, so they get their size here, once the
    // positions are known.
    mHidden.assign(static_cast<size_t>(mPositions ? mPositions->GetMaxQuantity() : 0), 0);
}

bool InstanceMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!LMesh::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mPositions.Get(), this, referenceText);
    stream.RegisterReference(mRotations.Get(), this, referenceText);
    stream.RegisterReference(mColorParameters.Get(), this, referenceText);
    stream.RegisterReference(mAlphas.Get(), this, referenceText);
    return true;
}

void InstanceMesh::Save(Stream& stream)
{
    LMesh::Save(stream);
    stream.Write4(mActiveQuantity);
    stream.Write4(mMaxQuantity);
    stream.Write4(mNearFadeStart);
    stream.Write4(mNearFadeEnd);
    stream.Write4(mFarFadeStart);
    stream.Write4(mFarFadeEnd);
    stream.Write4Array(3, &mEndColor.x);
    stream.Write4Array(3, &mStartColor.x);
    stream.WritePointer(mPositions.Get());
    stream.WritePointer(mRotations.Get());
    stream.WritePointer(mColorParameters.Get());
    stream.WritePointer(mAlphas.Get());
}

// Has to run after the base's Load, because the three ids join the queue behind the base's four.
void InstanceMesh::LoadTail(Stream& stream, StreamLink& link, RecordTail& tail)
{
    stream.Read4(tail.sizeScale);
    stream.Read4(tail.billboardMode);
    stream.Read4(tail.frameCount);
    stream.ReadBool(tail.fadeNear);
    stream.Read4(tail.word);
    stream.Read4(tail.first);
    stream.Read4(tail.second);
    uint32_t id = 0;
    for (int32_t i = 0; i < 3; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
}

// Field order and widths must match LoadTail, or the rest of the stream is read out of step.
void InstanceMesh::SaveTail(Stream& stream, const RecordTail& tail)
{
    stream.Write4(tail.sizeScale);
    stream.Write4(tail.billboardMode);
    stream.Write4(tail.frameCount);
    stream.WriteBool(tail.fadeNear);
    stream.Write4(tail.word);
    stream.Write4(tail.first);
    stream.Write4(tail.second);
    stream.WritePointer(mSizes.Get());
    stream.WritePointer(mFrames.Get());
    stream.WritePointer(mMotionVectors.Get());
}

void InstanceMesh::LinkTail(Stream& stream, StreamLink& link)
{
    link.LinkNext(stream, mSizes);
    link.LinkNext(stream, mFrames);
    link.LinkNext(stream, mMotionVectors);
}

void InstanceMesh::RegisterTail(Stream& stream, const char* referenceText)
{
    stream.RegisterReference(mSizes.Get(), this, referenceText);
    stream.RegisterReference(mFrames.Get(), this, referenceText);
    stream.RegisterReference(mMotionVectors.Get(), this, referenceText);
}

int32_t InstanceMesh::GetMemoryUsed() const { return LMesh::GetMemoryUsed() + 120; }

// The 64 bytes are two counts (8), four fade distances (16), two colours (24) and four references
// (16).
int32_t InstanceMesh::GetDiskUsed(const Stream& stream) const { return LMesh::GetDiskUsed(stream) + 64; }

} // namespace Ro3
