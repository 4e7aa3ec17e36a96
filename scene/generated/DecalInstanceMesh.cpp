/*
 * Turns instances into camera-facing or motion-stretched quads, rewriting their vertices on each
 * update. UpdateInstances sorts, then WriteCorners places the quads and records in mDrawn which
 * instance went into which slot; the atlas and colour writers follow that list, so they must run
 * after it. Positions are in the mesh's vertex buffer, while colours and texture coordinates are
 * in the buffer of the attached effect. The index buffer is filled once by the sizing constructor,
 * and only the number of indices in use changes later. The streak modes also use mInverseFrameTime
 * and, for BM_STREAK_PREVIOUS, the camera kept from the last update.
 */
#include "scene/generated/DecalInstanceMesh.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "render/textures/LTexture.h"
#include "scene/Camera.h"
#include "scene/SphereBV.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DecalInstanceMesh, "Ro3.DecalInstanceMesh", InstanceMesh);
RO3_REGISTER_FACTORY(DecalInstanceMesh);

namespace {

using VD = VertexDeclaration;

// A missing array counts as empty, which lets the capacity checks below treat null and zero length
// alike.
template <class A> int32_t QuantityOf(const Ptr<A>& array) { return array ? array->GetQuantity() : 0; }

// Copies three floats starting at x, matching the FLOAT3 position element.
void WriteCorner(VertexAccess& access, int32_t vertex, const Vector3f& point)
{
    std::memcpy(access.GetElement(vertex), &point.x, sizeof(float) * 3);
}

// Eye-space point (x right, y up, z along the view) through the camera's
// perspective, divided by w.
Vector2f Project(const float (&m)[4], const Vector3f& eye)
{
    // The standard matrix looks down -z, so the depth enters negated; w is
    // the depth itself.
    const float depth = eye.z;
    // With a symmetric frustum m[1] is 0; for m[0] = 1, the eye-space point x = 2, z = 4 projects
    // to 2 / 4 = 0.5. Callers must keep the depth away from zero.
    const float x = m[0] * eye.x + m[1] * -depth;
    const float y = m[2] * eye.y + m[3] * -depth;
    return Vector2f(x / depth, y / depth);
}

} // namespace

// The defaults describe one cell covering the whole texture. An inverse frame time of 0 makes the
// streak length 0 until it is set.
DecalInstanceMesh::DecalInstanceMesh()
    : mSizeScale(1.0f), mBillboardMode(BM_SPRITE), mFrameCount(1), mFadeNear(false), mStreakFactor(0.1f),
      mMaxStreak(10.0f), mAtlasDivisions(1), mCellWidth(1.0f), mCellHeight(1.0f), mInverseFrameTime(0.0),
      mDrawnQuantity(0)
{
}

DecalInstanceMesh::DecalInstanceMesh(int32_t count, LTexture* texture, int32_t atlasDivisions)
    : InstanceMesh(count), mSizeScale(1.0f), mBillboardMode(BM_SPRITE), mFrameCount(1), mFadeNear(false),
      mStreakFactor(0.1f), mMaxStreak(10.0f), mAtlasDivisions(1), mCellWidth(1.0f), mCellHeight(1.0f),
      mInverseFrameTime(0.0), mDrawnQuantity(0)
{
    // The base class's capacity is used from here on, so the arrays and buffers all agree with it.
    count = mMaxQuantity;
    mSizes = FilledArray<FloatArray>(count, 1.0f);
    mFrames = FilledArray<IntArray>(count, int32_t(0));
    mMotionVectors = FilledArray<Vector3fArray>(count, Vector3f(0.0f, 0.0f, 0.0f));

    Ptr<VD> positions(new VD());
    positions->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    SetVertexInterface(new VertexInterface(positions.Get(), 4 * count));
    // The memory copy holds 32-bit indices; the hardware copy takes 16 bits
    // only while every vertex can be addressed with them.
    SetIndexInterface(new IndexInterface(IndexBuffer::HINT_STATIC, 6 * count));

    // An atlas is square with 1 to 4 cells a side: 3 divisions give 9 frames, each 1/3 of the
    // texture wide and high.
    mAtlasDivisions = std::clamp(atlasDivisions, 1, 4);
    mFrameCount = mAtlasDivisions * mAtlasDivisions;
    mCellWidth = 1.0f / static_cast<float>(mAtlasDivisions);
    mCellHeight = mCellWidth;
    Ptr<VD> own(new VD());
    own->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STREAMING);
    // With a single cell the coordinates written below stay valid, since UpdateInstances rewrites
    // them only for larger atlases.
    const int32_t uvHint = mAtlasDivisions == 1 ? VD::HINT_STATIC : VD::HINT_STREAMING;
    own->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, uvHint);
    Ptr<LockableEffect> effect(new LockableEffect(new VertexInterface(own.Get(), 4 * count), nullptr));
    if (texture != nullptr)
        effect->AppendTexture(texture);
    AttachEffect(effect.Get());

    IndexInterface* indices = GetIndices();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        // Two triangles share the diagonal from corner 0 to corner 2. Quad 2 gets indices 8, 9,
        // 10, 8, 10, 11.
        static const int32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t k = 0; k < count; ++k) {
            for (int32_t i = 0; i < 6; ++i)
                *access->Get<int32_t>(6 * k + i) = 4 * k + kQuad[i];
        }
        indices->ReleaseIndexAccess(access);
    }
    VertexInterface* ownVertices = effect->GetVertexData();
    if (VertexAccess* access = ownVertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false)) {
        const float w = mCellWidth;
        const float h = mCellHeight;
        // Each quad starts on the first cell, in the corner order that WriteAtlasCoordinates uses
        // for BM_SPRITE.
        const Vector2f corners[4] = {Vector2f(0, h), Vector2f(0, 0), Vector2f(w, 0), Vector2f(w, h)};
        for (int32_t k = 0; k < count; ++k) {
            for (int32_t c = 0; c < 4; ++c)
                std::memcpy(access->GetElement(4 * k + c), &corners[c], sizeof(Vector2f));
        }
        ownVertices->ReleaseVertexAccess(access);
    }
    // Both bounds start as spheres of radius 0, which say nothing about where the quads are, so
    // culling is switched off.
    SetModelBound(new SphereBV(Vector3f(0.0f, 0.0f, 0.0f), 0.0f));
    SetWorldBound(new SphereBV(Vector3f(0.0f, 0.0f, 0.0f), 0.0f));
    SetNoCull(true);
}

DecalInstanceMesh::~DecalInstanceMesh() = default;

// The shortest per-instance array sets the limit, and any missing one makes it 0. Instance numbers
// below this value can be read from all of the arrays.
int32_t DecalInstanceMesh::GetInstanceArrayQuantity() const
{
    int32_t quantity = InstanceMesh::GetInstanceArrayQuantity();
    quantity = std::min(quantity, QuantityOf(mSizes));
    quantity = std::min(quantity, QuantityOf(mFrames));
    return std::min(quantity, QuantityOf(mMotionVectors));
}

// Whole quads that fit every buffer: 400 vertices, 540 indices and 320 effect vertices allow 100,
// 90 and 80, so the result is 80. Without effect vertex data, only the mesh's own buffers count.
int32_t DecalInstanceMesh::GetQuadCapacity() const
{
    const int32_t byVertices = GetVertices() != nullptr ? GetVertices()->GetMaxVertexQuantity() / 4 : 0;
    const int32_t byIndices = GetIndices() != nullptr ? GetIndices()->GetMaxIndexQuantity() / 6 : 0;
    LockableEffect* effect = GetEffect(0);
    const int32_t byOwn = effect != nullptr && effect->GetVertexData() != nullptr
                              ? effect->GetVertexData()->GetMaxVertexQuantity() / 4
                              : byVertices;
    return std::min({byVertices, byIndices, byOwn});
}

void DecalInstanceMesh::UpdateInstances(Camera* camera)
{
    if (camera == nullptr || GetVertices() == nullptr || GetIndices() == nullptr)
        return;
    // Sorting comes first because the count and the corner writer below both read mSortedIndices.
    SortInstances(camera);
    if (GetInstanceArrayQuantity() == 0) {
        // A loaded mesh may lack its arrays: nothing to draw.
        mDrawn.clear();
        mDrawnQuantity = 0;
        GetIndices()->SetIndexQuantity(0);
        return;
    }
    // Limiting by quad capacity keeps the writers inside buffers that may be smaller than the
    // active count.
    const int32_t count = std::min({mActiveQuantity, GetQuadCapacity(), static_cast<int32_t>(mSortedIndices.size())});
    if (!WriteCorners(camera, count)) {
        // Without access to the vertices no corners were written, so the index count of 0 keeps
        // old ones from being drawn.
        GetIndices()->SetIndexQuantity(0);
        return;
    }
    if (mAtlasDivisions != 1)
        WriteAtlasCoordinates();
    WriteColors(camera);
    GetIndices()->SetIndexQuantity(6 * mDrawnQuantity);
    // Stored last, because WriteCorners needs the camera of the previous update for
    // BM_STREAK_PREVIOUS.
    mPreviousCamera = camera->GetWorld();
}

// Writes up to count quads and fills mDrawn with slot and instance pairs. The sprite and motion
// modes keep slot i for sorted entry i; the streak modes drop rejected instances and close the
// gaps. Returns false only when the vertices can't be accessed.
bool DecalInstanceMesh::WriteCorners(Camera* camera, int32_t count)
{
    VertexInterface* vertices = GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    if (access == nullptr)
        return false;
    mDrawn.clear();
    // Grows but never shrinks; the flags are indexed by instance, not by slot.
    mHidden.resize(std::max(mHidden.size(), mSortedIndices.size()), 0);
    const int32_t readable = GetInstanceArrayQuantity();
    const Vector3f* positions = GetPositions()->GetData();
    const float* sizes = mSizes->GetData();
    const Vector3f* motions = mMotionVectors->GetData();
    const Vector3f origin = GetWorld().GetTranslate();
    // For a rotation matrix the transpose is the inverse, so this turns the camera's axes into the
    // mesh's frame.
    const Matrix3f toModel = GetWorld().GetMatrix().Transpose();
    const Vector3f right = toModel.TimesVector(camera->GetWorldRight());
    const Vector3f up = toModel.TimesVector(camera->GetWorldUp());
    const Vector3f eye = camera->GetWorldLocation();

    if (mBillboardMode == BM_SPRITE || mBillboardMode == BM_MOTION_QUAD) {
        // The sums are the quad's diagonals: with size and scale 1, corner 0 is m + right - up and
        // corner 1 is m + right + up, giving a side of 2.
        const Vector3f a = (right + up) * mSizeScale;
        const Vector3f b = (up - right) * mSizeScale;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t j = mSortedIndices[static_cast<size_t>(i)];
            if (j >= readable) {
                // Nothing to show: the quad collapses to a point.
                for (int32_t c = 0; c < 4; ++c)
                    WriteCorner(*access, 4 * i + c, Vector3f(0.0f, 0.0f, 0.0f));
                // The slot stays occupied but isn't listed in mDrawn, so the later writers don't
                // read arrays at an instance number past their end.
                continue;
            }
            const Vector3f m = positions[j] - origin;
            Vector3f corners[4];
            if (mBillboardMode == BM_SPRITE) {
                corners[0] = m - b * sizes[j];
                corners[1] = m + a * sizes[j];
                corners[2] = m + b * sizes[j];
                corners[3] = m - a * sizes[j];
            } else {
                const float s = sizes[j] * mSizeScale;
                Vector3f e = eye - m;
                e.Normalize();
                Vector3f d = motions[j];
                // Normalize also returns the old length, so a motion of length 3 gives a
                // half-length of 4 before s is applied.
                const float length = d.Normalize();
                // This isn't normalised, so the quad narrows as the motion turns towards the eye.
                const Vector3f side = e.Cross(d);
                const Vector3f p = d * (length + 1.0f);
                corners[0] = m - (p + side) * s;
                corners[1] = m + (p - side) * s;
                corners[2] = m + (p + side) * s;
                corners[3] = m - (p - side) * s;
            }
            for (int32_t c = 0; c < 4; ++c)
                WriteCorner(*access, 4 * i + c, corners[c]);
            mHidden[static_cast<size_t>(j)] = 0;
            mDrawn.push_back(DrawnQuad{i, j});
        }
        mDrawnQuantity = count;
        vertices->ReleaseVertexAccess(access);
        return true;
    }

    float rl, rr, ub, ut, n, f;
    camera->GetFrustum(rl, rr, ub, ut, n, f);
    const float projection[4] = {2.0f * n / (rr - rl), (rr + rl) / (rr - rl), 2.0f * n / (ut - ub),
                                 (ut + ub) / (ut - ub)};
    // BM_STREAK_PREVIOUS measures movement against the last camera, so camera motion stretches the
    // quads too. The other streak mode uses the current camera at both ends, with half the streak
    // limit and a shorter fade range.
    const bool previous = mBillboardMode == BM_STREAK_PREVIOUS;
    const Transform& before = previous ? mPreviousCamera : camera->GetWorld();
    const float nearFade = previous ? 3.0f : 0.5f;
    const float limit = previous ? mMaxStreak : mMaxStreak * 0.5f;
    int32_t visible = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = mSortedIndices[static_cast<size_t>(i)];
        if (j >= readable)
            continue;
        // Marked hidden up front, so each rejection below can simply continue; the flag is cleared
        // once the quad is written.
        mHidden[static_cast<size_t>(j)] = 1;
        const Vector3f p = camera->GetWorld().ApplyInverse(positions[j]);
        // Written as a negated test so that NaN is rejected too. It also keeps Project from
        // dividing by a depth near zero.
        if (!(p.z >= 1.0f))
            continue;
        const Vector3f q = before.ApplyInverse(positions[j] - motions[j]);
        if (!(q.z >= 1.0f))
            continue;
        const Vector2f screenP = Project(projection, p);
        const Vector2f screenQ = Project(projection, q);
        const float dx = screenP.x - screenQ.x;
        const float dy = screenP.y - screenQ.y;
        // A screen distance of 0.02 with factor 0.1 at 60 frames a second gives 0.02 * 50 * 0.1 *
        // 60 = 6. With mMaxStreak 10, this is later cut to 5 unless the mode is
        // BM_STREAK_PREVIOUS.
        float stretch = std::sqrt(dx * dx + dy * dy) * 50.0f * mStreakFactor * static_cast<float>(mInverseFrameTime);
        const Vector3f m = positions[j] - origin;
        // With almost no movement there is no direction to normalise, so the quad keeps the
        // camera's axes like a plain sprite.
        Vector3f forward = up;
        Vector3f side = right;
        if (stretch > 0.001f) {
            forward = right * dx + up * dy;
            side = forward.Cross(eye - positions[j]);
            forward.Normalize();
            side.Normalize();
            stretch = std::min(stretch, limit);
        }
        // The streak shortens linearly towards the near plane: with n = 1 and a fade range of 3, a
        // depth of 2.5 halves it.
        if (p.z > n && p.z < n + nearFade)
            stretch = (p.z - n) * stretch / nearFade;
        const float s = sizes[j] * mSizeScale;
        // Only the length stretches; the half-width stays s, and a stretch of 0 leaves a square.
        const Vector3f f2 = forward * ((stretch + 1.0f) * s);
        const Vector3f s2 = side * s;
        WriteCorner(*access, 4 * visible + 0, m + f2 + s2);
        WriteCorner(*access, 4 * visible + 1, m + f2 - s2);
        WriteCorner(*access, 4 * visible + 2, m - f2 - s2);
        WriteCorner(*access, 4 * visible + 3, m - f2 + s2);
        mHidden[static_cast<size_t>(j)] = 0;
        // Slots follow the visible count: if the sorted instances are 5, 7, 9 and 7 is rejected, 5
        // and 9 take slots 0 and 1.
        mDrawn.push_back(DrawnQuad{visible, j});
        ++visible;
    }
    mDrawnQuantity = visible;
    vertices->ReleaseVertexAccess(access);
    return true;
}

void DecalInstanceMesh::WriteAtlasCoordinates()
{
    LockableEffect* effect = GetEffect(0);
    VertexInterface* own = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexAccess* access =
        own != nullptr ? own->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false) : nullptr;
    if (access == nullptr)
        return;
    const int32_t* frames = mFrames->GetData();
    const float w = mCellWidth;
    const float h = mCellHeight;
    for (const DrawnQuad& quad : mDrawn) {
        // A frame past the atlas wraps round it rather than reading off its edge.
        const int32_t frame = ((frames[quad.instance] % mFrameCount) + mFrameCount) % mFrameCount;
        const float ua = static_cast<float>(frame % mAtlasDivisions) * w;
        const float va = static_cast<float>(frame / mAtlasDivisions) * h;
        Vector2f corners[4];
        if (mBillboardMode == BM_SPRITE) {
            corners[0] = Vector2f(ua, va + h);
            corners[1] = Vector2f(ua, va);
            corners[2] = Vector2f(ua + w, va);
            corners[3] = Vector2f(ua + w, va + h);
        } else {
            // The other modes lay out their corners differently. In the streak modes, corners 0
            // and 1 are at the forward end and take the cell's va + h edge.
            corners[0] = Vector2f(ua + w, va + h);
            corners[1] = Vector2f(ua, va + h);
            corners[2] = Vector2f(ua, va);
            corners[3] = Vector2f(ua + w, va);
        }
        for (int32_t c = 0; c < 4; ++c)
            std::memcpy(access->GetElement(4 * quad.slot + c), &corners[c], sizeof(Vector2f));
    }
    own->ReleaseVertexAccess(access);
}

// Gives all four corners of a drawn quad one colour, computed from the instance and its distance
// to the camera. Instances in mDrawn have passed the array limit, so the position lookup stays in
// range.
void DecalInstanceMesh::WriteColors(Camera* camera)
{
    LockableEffect* effect = GetEffect(0);
    VertexInterface* own = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexAccess* access =
        own != nullptr ? own->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false) : nullptr;
    if (access == nullptr)
        return;
    const Vector3f eye = camera->GetWorldLocation();
    const Vector3f* positions = GetPositions()->GetData();
    for (const DrawnQuad& quad : mDrawn) {
        const float dist = (eye - positions[quad.instance]).Length();
        const uint32_t packed = Renderer::PackColorForRenderer(ComputeColor(quad.instance, dist, mFadeNear));
        for (int32_t c = 0; c < 4; ++c)
            *access->Get<uint32_t>(4 * quad.slot + c) = packed;
    }
    own->ReleaseVertexAccess(access);
}

void DecalInstanceMesh::Load(Stream& stream, StreamLink& link)
{
    InstanceMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The tail is read into a local record, so a failed read leaves the members set below
    // unchanged.
    RecordTail tail;
    LoadTail(stream, link, tail);
    if (stream.HasLoadFailed())
        return;
    mSizeScale = tail.sizeScale;
    mBillboardMode = tail.billboardMode;
    mFrameCount = tail.frameCount;
    mFadeNear = tail.fadeNear;
    // The tail's general fields carry this class's own values: word holds the divisions, first and
    // second the cell size. Save must fill them in the same way.
    mAtlasDivisions = tail.word;
    mCellWidth = tail.first;
    mCellHeight = tail.second;
    // A frame count of 0 would make the modulo in WriteAtlasCoordinates divide by zero. A pair
    // such as 2 divisions and 4 frames passes; 2 and 5 fails the load.
    if (mAtlasDivisions < 1 || mAtlasDivisions > 4 || mFrameCount != mAtlasDivisions * mAtlasDivisions) {
        LogError("DecalInstanceMesh::Load: '%s' has an atlas of %d divisions and %d frames", GetName().GetText(),
                 mAtlasDivisions, mFrameCount);
        stream.FailLoad();
    }
}

void DecalInstanceMesh::Link(Stream& stream, StreamLink& link)
{
    InstanceMesh::Link(stream, link);
    // Runs after the base class has taken its links, the same order in which Load reads the two
    // parts.
    LinkTail(stream, link);
}

bool DecalInstanceMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!InstanceMesh::Register(stream, owner, referenceText))
        return false;
    RegisterTail(stream, referenceText);
    return true;
}

void DecalInstanceMesh::Save(Stream& stream)
{
    InstanceMesh::Save(stream);
    RecordTail tail;
    tail.sizeScale = mSizeScale;
    tail.billboardMode = mBillboardMode;
    tail.frameCount = mFrameCount;
    tail.fadeNear = mFadeNear;
    tail.word = mAtlasDivisions;
    tail.first = mCellWidth;
    tail.second = mCellHeight;
    SaveTail(stream, tail);
}

int32_t DecalInstanceMesh::GetMemoryUsed() const { return InstanceMesh::GetMemoryUsed() + 128; }

int32_t DecalInstanceMesh::GetDiskUsed(const Stream& stream) const
{
    // Must cover exactly what SaveTail writes after the base record.
    return InstanceMesh::GetDiskUsed(stream) + TAIL_DISK_BYTES;
}

} // namespace Ro3
