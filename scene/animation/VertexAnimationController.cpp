/*
 * Animates a mesh by exchanging its index array while the vertices stay as they are. The vertex
 * array holds the poses one after another, and Prepare builds one index array per frame, each
 * pointing into its own block of vertices. Update turns the application time into a frame number
 * and gives that frame's array to the mesh. It does nothing until Prepare has succeeded or a
 * prepared record has been loaded and linked.
 */
#include "scene/animation/VertexAnimationController.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/geometry/Geometry.h"

#include <cmath>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VertexAnimationController, "Ro3.VertexAnimationController", Controller);
RO3_REGISTER_FACTORY(VertexAnimationController);

VertexAnimationController::VertexAnimationController()
    : mFrameCount(0), mAnimationDuration(0.0f), mAnimationStart(0.0), mAnimationSpeed(1.0f), mAnimationOffset(0.0f),
      mStarted(false), mFrameIndices(0, 1), mPrepared(false), mFrameDuration(0.0f), mReported(false),
      mFramesToLink(0)
{
}

VertexAnimationController::~VertexAnimationController() = default;

// One flag serves every message, so after the first report a different problem stays silent too.
void VertexAnimationController::ReportOnce(const char* what)
{
    if (mReported)
        return;
    mReported = true;
    LogError("VertexAnimationController::Update: '%s' %s; nothing moves", GetName().GetText(), what);
}

IntArray* VertexAnimationController::GetFrameIndices(int32_t frame) const
{
    if (frame < 0 || frame >= mFrameIndices.GetQuantity())
        return nullptr;
    return mFrameIndices[frame].Get();
}

// Takes the mesh's current indices as those of frame 0, so it must run while the mesh still
// carries them. If it fails, the frame arrays and the mesh are left untouched.
bool VertexAnimationController::Prepare()
{
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(Geometry::TYPE)) {
        LogError("VertexAnimationController::Prepare: '%s' drives no plain mesh", GetName().GetText());
        return false;
    }
    auto& mesh = *static_cast<Geometry*>(object);
    IntArray* indices = mesh.GetIndices();
    const Vector3fArray* vertices = mesh.GetVertices();
    if (indices == nullptr || vertices == nullptr || mFrameCount < 1) {
        LogError("VertexAnimationController::Prepare: '%s' has %d frames over a mesh %s", GetName().GetText(),
                 mFrameCount, indices == nullptr || vertices == nullptr ? "without indices" : "with indices");
        return false;
    }
    // The vertices are divided into one block more than there are frames. With 400 vertices and 3
    // frames a block has 100, and index 5 becomes 105 in frame 1 and 205 in frame 2.
    const int32_t perFrame = vertices->GetQuantity() / (mFrameCount + 1);
    mFrameIndices.Reserve(mFrameCount, false);
    // Copied before the rename, so that later frames are called base_1 and base_2 rather than
    // base_0_1.
    const std::string base = indices->GetName().GetText();
    indices->SetName((base + "_0").c_str());
    // Frame 0 is shared like every other frame's indices.
    indices->SetExternal(1);
    mFrameIndices.Append(Ptr<IntArray>(indices));
    const int32_t count = indices->GetQuantity();
    for (int32_t frame = 1; frame < mFrameCount; ++frame) {
        auto* values = new int32_t[static_cast<size_t>(count > 0 ? count : 1)];
        for (int32_t j = 0; j < count; ++j)
            values[j] = indices->GetData()[j] + frame * perFrame;
        Ptr<IntArray> frameIndices(new IntArray(count, values, 1));
        frameIndices->SetName((base + "_" + std::to_string(frame)).c_str());
        mFrameIndices.Append(frameIndices);
    }
    mFrameIndices.SetGrowStep(0);
    mPrepared = true;
    mFrameDuration = mAnimationDuration / static_cast<float>(mFrameCount);
    return true;
}

// A start time of 0 means that the first update to run sets the start. A later time holds the
// animation back until then. Speed scales the time since the start, and the offset is added
// afterwards, unscaled.
void VertexAnimationController::SetPlayback(bool started, double startTime, float speed, float offset)
{
    mStarted = started;
    mAnimationStart = startTime;
    mAnimationSpeed = speed;
    mAnimationOffset = offset;
    SetActive(true);
}

bool VertexAnimationController::Update(double appTime)
{
    if (!Controller::Update(appTime) || !mPrepared)
        return false;
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(Geometry::TYPE)) {
        ReportOnce("drives no plain mesh");
        return false;
    }
    // Waiting for the start counts as a successful update; the mesh keeps the indices it has.
    if (appTime < mAnimationStart)
        return true;
    if (mAnimationStart == 0.0)
        mAnimationStart = appTime;
    mStarted = true;
    // Guards the array access further down: the frame number is limited by mFrameCount, so there
    // must be at least that many slots.
    if (mFrameCount < 1 || mFrameIndices.GetQuantity() < mFrameCount) {
        ReportOnce("has fewer index arrays than frames");
        return false;
    }
    double t = 0.0;
    const double duration = mAnimationDuration;
    if (duration > 0.0) {
        // With start 10, time 13, speed 2, offset 0.5 and duration 4, t is 6.5 and wraps to 2.5.
        // Of 8 frames that selects floor(2.5 / 4 * 8) = 5.
        t = (appTime - mAnimationStart) * mAnimationSpeed + mAnimationOffset;
        // The remainder is what subtracting the duration until below it leaves.
        if (t > duration)
            t = std::fmod(t, duration);
    } else {
        // Playback goes on with frame 0, which also avoids a division by zero below.
        ReportOnce("has no positive duration");
    }
    double frame = duration > 0.0 ? std::floor(t / duration * mFrameCount) : 0.0;
    // Written as a negated comparison so that NaN ends up at frame 0 as well. A negative t, as a
    // negative speed gives, is not wrapped and stays at frame 0.
    if (!(frame >= 0.0))
        frame = 0.0;
    // A t equal to the duration is not wrapped above and yields mFrameCount, one past the end;
    // this makes it the last frame.
    if (frame > mFrameCount - 1)
        frame = mFrameCount - 1;
    IntArray* indices = mFrameIndices[static_cast<int32_t>(frame)].Get();
    // A linked slot can be null; the mesh then keeps its current indices.
    if (indices != nullptr)
        static_cast<Geometry*>(object)->SetIndices(indices);
    return true;
}

// Start time, speed and offset are not in the record, so playback has to be set again by whoever
// needs other values than the object already has.
void VertexAnimationController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    mFramesToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mFrameCount);
    stream.Read4(mAnimationDuration);
    stream.ReadBool(mPrepared);
    if (stream.HasLoadFailed())
        return;
    if (mFrameCount < 0) {
        LogError("VertexAnimationController::Load: '%s' has %d frames", GetName().GetText(), mFrameCount);
        stream.FailLoad();
        return;
    }
    mFrameIndices.Reserve(0, false);
    // An unprepared record ends here, without ids. mFramesToLink is still 0, so Link adds no
    // frames.
    if (!mPrepared)
        return;
    if (!stream.CheckCount(mFrameCount, 4, "VertexAnimationController frame"))
        return;
    for (int32_t i = 0; i < mFrameCount; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    // Set after all ids are queued, so that Link asks for exactly as many references as Load
    // added.
    mFramesToLink = mFrameCount;
    mFrameDuration = mFrameCount > 0 ? mAnimationDuration / static_cast<float>(mFrameCount) : 0.0f;
}

void VertexAnimationController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    mFrameIndices.Reserve(mFramesToLink, false);
    for (int32_t i = 0; i < mFramesToLink; ++i) {
        Ptr<IntArray> indices;
        link.LinkNext(stream, indices);
        // Null references keep their slot, because a slot's position is its frame number.
        mFrameIndices.Append(indices);
    }
    mFramesToLink = 0;
}

bool VertexAnimationController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mFrameIndices.GetQuantity(); ++i)
        if (mFrameIndices[i])
            stream.RegisterReference(mFrameIndices[i].Get(), this, referenceText);
    return true;
}

void VertexAnimationController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mFrameCount);
    stream.Write4(mAnimationDuration);
    stream.WriteBool(mPrepared);
    if (!mPrepared)
        return;
    // Load reads exactly mFrameCount ids from a prepared record, so missing arrays are written as
    // null to keep what follows in the stream aligned.
    for (int32_t i = 0; i < mFrameCount; ++i)
        stream.WritePointer(i < mFrameIndices.GetQuantity() ? mFrameIndices[i].Get() : nullptr);
}

int32_t VertexAnimationController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() +
           static_cast<int32_t>(sizeof(VertexAnimationController) - sizeof(Controller)) +
           4 * mFrameIndices.GetCapacity();
}

int32_t VertexAnimationController::GetDiskUsed(const Stream& stream) const
{
    // The 9 bytes are the frame count (4), the duration (4) and the prepared flag (1). A prepared
    // controller with 8 frames adds 32, for 41 in all.
    return Controller::GetDiskUsed(stream) + 9 + (mPrepared ? 4 * (mFrameCount > 0 ? mFrameCount : 0) : 0);
}

// Once the arrays are gone, Update stops at its check of the array count and the mesh keeps the
// indices last set.
void VertexAnimationController::BreakLinks()
{
    Controller::BreakLinks();
    mFrameIndices.Reserve(0, false);
}

} // namespace Ro3
