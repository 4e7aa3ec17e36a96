/*
 * Keeps a camera's frame, frustum, viewport and culling planes, and culls bounds and point sets
 * against those planes. Frame setters write the local transform, then FrameChanged composes the
 * world transform and calls OnFrameChange, where a derived camera recomputes its planes. World
 * updates reach the same hook through UpdateWorldData. Culling shares mPlaneState, whose set bits
 * name the planes still to be tested, and mPlaneQuantity, which limits how many entries of the
 * plane array count. Save and Load must agree field by field.
 */
#include "scene/Camera.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/BoundingVolume.h"
#include "scene/SphereBV.h"

#include <algorithm>
#include <bit>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Camera, "Ro3.Camera", Spatial);

namespace {
// The ten frustum and viewport floats and the plane quantity.
const int32_t kFixedRecordBytes = 44;
// Four 4-byte floats: the three components of the normal and the constant.
const int32_t kPlaneBytes = 16;
} // namespace

// ComposeWorld is called directly instead of FrameChanged, because OnFrameChange is pure virtual
// at this level and must not be called while this constructor runs. The planes are zeroed here and
// left for a derived constructor to compute.
Camera::Camera()
    : mPortL(0.0f), mPortR(1.0f), mPortT(1.0f), mPortB(0.0f), mPixelPortL(0.0f), mPixelPortR(1.0f), mPixelPortT(1.0f),
      mPixelPortB(0.0f), mUsePixelViewport(false), mPlaneState(0xFFFFFFFFu), mPlaneQuantity(FRUSTUM_PLANES),
      mRMin(-0.5f), mRMax(0.5f), mUMin(-0.5f), mUMax(0.5f), mDMin(1.0f), mDMax(2.0f), mTypeName("camera"),
      mActive(false), mLastUpdateTime(0.0)
{
    for (Plane3f& plane : mWorldPlanes)
        plane = Plane3f(Vector3f::ZERO, 0.0f);
    GetLocal().SetTranslate(Vector3f::ZERO);
    GetLocal().SetRotate(Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)));
    ComposeWorld();
}

Camera::~Camera() = default;

// ---- Frame

void Camera::FrameChanged()
{
    // The planes follow the world frame, which would otherwise stay as it was
    // until the next update.
    ComposeWorld();
    OnFrameChange();
}

void Camera::SetFrame(const Vector3f& location, const Vector3f& right, const Vector3f& up, const Vector3f& direction)
{
    GetLocal().SetTranslate(location);
    GetLocal().SetRotate(Matrix3f::FromColumns(right, up, direction));
    FrameChanged();
}

void Camera::SetFrame(const Vector3f& location, const Matrix3f& axes)
{
    GetLocal().SetTranslate(location);
    GetLocal().SetRotate(axes);
    FrameChanged();
}

// With update false only the local translation changes; the world frame and the planes keep their
// old values until a later update. This lets a caller change location and axes and pay for one
// recomputation.
void Camera::SetLocation(const Vector3f& location, bool update)
{
    GetLocal().SetTranslate(location);
    if (update)
        FrameChanged();
}

void Camera::SetAxes(const Vector3f& right, const Vector3f& up, const Vector3f& direction, bool update)
{
    GetLocal().SetRotate(Matrix3f::FromColumns(right, up, direction));
    if (update)
        FrameChanged();
}

void Camera::SetAxesMatrix(const Matrix3f& axes)
{
    GetLocal().SetRotate(axes);
    FrameChanged();
}

// World values are stored as the local frame, so for a camera with a parent the parent's transform
// is still applied on top. A null element is logged and leaves the frame unchanged.
void Camera::SetFrameFromSpatial(Spatial* element)
{
    if (element == nullptr) {
        LogError("Camera::SetFrameFromSpatial: element is null");
        return;
    }
    GetLocal().SetTranslate(element->GetWorld().GetTranslate());
    GetLocal().SetRotate(element->GetWorld().GetMatrix());
    FrameChanged();
}

Matrix4f Camera::GetViewMatrix() const
{
    // For perpendicular unit axes the transpose is the inverse rotation, so a world point p maps
    // to its distances from the camera along right, up and direction. With the default axes and
    // the camera at (0, 0, 5), the translation is (0, 0, 5): the world origin lies 5 units ahead.
    const Matrix3f transpose = GetWorld().GetMatrix().Transpose();
    const Vector3f translation = transpose.TimesVector(-GetWorld().GetTranslate());
    Matrix4f view;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            view(row, column) = transpose(row, column);
        view(row, 3) = translation[row];
    }
    // The other three entries of the bottom row are not written, so they rely on a new Matrix4f
    // starting at zero.
    view(3, 3) = 1.0f;
    return view;
}

// ---- Frustum and viewport

void Camera::SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax)
{
    mRMin = rMin;
    mRMax = rMax;
    mUMin = uMin;
    mUMax = uMax;
    mDMin = dMin;
    mDMax = dMax;
    // Called once all six values are stored, because an override reads them back through the
    // getters.
    OnFrustumChange();
}

void Camera::SetFrustumArray(const float frustum[6])
{
    SetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
}

void Camera::GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const
{
    rMin = mRMin;
    rMax = mRMax;
    uMin = mUMin;
    uMax = mUMax;
    dMin = mDMin;
    dMax = mDMax;
}

// Whichever viewport setter ran last decides which rectangle is in use. The pixel values are kept,
// only the flag is cleared.
void Camera::SetViewport(float left, float right, float top, float bottom)
{
    mPortL = std::clamp(left, 0.0f, 1.0f);
    mPortR = std::clamp(right, 0.0f, 1.0f);
    mPortT = std::clamp(top, 0.0f, 1.0f);
    mPortB = std::clamp(bottom, 0.0f, 1.0f);
    mUsePixelViewport = false;
}

void Camera::GetViewport(float& left, float& right, float& top, float& bottom) const
{
    left = mPortL;
    right = mPortR;
    top = mPortT;
    bottom = mPortB;
}

void Camera::SetPixelViewport(float left, float right, float top, float bottom)
{
    mPixelPortL = left;
    mPixelPortR = right;
    mPixelPortT = top;
    mPixelPortB = bottom;
    mUsePixelViewport = true;
}

void Camera::GetPixelViewport(float& left, float& right, float& top, float& bottom) const
{
    left = mPixelPortL;
    right = mPixelPortR;
    top = mPixelPortT;
    bottom = mPixelPortB;
}

// ---- Culling

bool Camera::CulledByPlanes(const BoundingVolume& bound, uint32_t active)
{
    // Sphere bounds, nearly all of them, answer without a virtual call.
    const bool sphere = bound.GetKind() == BoundingVolume::BV_SPHERE;
    // Each pass removes one bit, so there are at most as many tests as bits set. For 0x3F
    // countl_zero gives 26 and i is 5, the far plane.
    while (active != 0) {
        // The highest active plane first: extra planes, then far to left.
        const int32_t i = 31 - std::countl_zero(active);
        const uint32_t mask = 1u << i;
        active &= ~mask;
        const int32_t side = sphere ? static_cast<const SphereBV&>(bound).WhichSide(mWorldPlanes[i])
                                    : bound.WhichSide(mWorldPlanes[i]);
        if (side < 0)
            return true;
        // A result of 0 means the bound straddles the plane, so the bit stays set and children are
        // tested against it again. Bits cleared here stay cleared even if a later plane culls the
        // bound, so the caller has to restore the state.
        if (side > 0)
            mPlaneState &= ~mask;
    }
    return false;
}

// Each plane is judged alone: points that lie outside, but not all outside the same plane, are not
// culled. A null or empty set is never culled.
bool Camera::CulledPoints(const Vector3f* points, int32_t count, bool skipNear) const
{
    if (points == nullptr || count <= 0)
        return false;
    for (int32_t i = mPlaneQuantity - 1; i >= 0; --i) {
        if ((mPlaneState & (1u << i)) == 0 || (skipNear && i == PLANE_NEAR))
            continue;
        bool allOutside = true;
        // Stops at the first point that is not outside; a point exactly on the plane, at distance
        // 0, counts as inside.
        for (int32_t j = 0; j < count && allOutside; ++j)
            allOutside = mWorldPlanes[i].DistanceTo(points[j]) < 0.0f;
        if (allOutside)
            return true;
    }
    return false;
}

// The new plane is tested only while its bit in mPlaneState is set, which holds for all 32 bits in
// the initial state.
bool Camera::PushPlane(const Plane3f& plane)
{
    if (mPlaneQuantity >= MAX_PLANES)
        return false;
    mWorldPlanes[mPlaneQuantity++] = plane;
    return true;
}

// Only the count drops. The plane's values stay in the array, but the mask and the loops no longer
// reach them.
int32_t Camera::PopPlane()
{
    if (mPlaneQuantity > FRUSTUM_PLANES)
        --mPlaneQuantity;
    return mPlaneQuantity;
}

// ---- Update and the camera's own operations

void Camera::Update(double appTime)
{
    double elapsed = appTime - mLastUpdateTime;
    // Written as a negated comparison so that a NaN difference also becomes 0.
    if (!(elapsed > 0.0))
        elapsed = 0.0;
    UpdateGS(elapsed, true);
    // Stored even when time ran backwards: after 5.0, a call with 3.0 passes 0 elapsed, and a
    // following 3.5 passes 0.5.
    mLastUpdateTime = appTime;
}

void Camera::UpdateTarget(double /*time*/) {}

void Camera::Reset() {}

float Camera::GetFovScale() { return 1.0f; }

void Camera::SetTypeName(const String& typeName) { mTypeName = typeName; }

String Camera::GetTypeName() const { return mTypeName; }

void Camera::SetActive(bool active) { mActive = active; }

bool Camera::IsActive() const { return mActive; }

void Camera::UpdateWorldData(double appTime)
{
    // The base class must run first, since OnFrameChange reads the world transform it produces.
    Spatial::UpdateWorldData(appTime);
    OnFrameChange();
}

void Camera::UpdateWorldBound()
{
    // The world location: the world transform has placed the local
    // translation there already.
    BoundingVolume& bound = *GetWorldBound();
    bound.SetCenter(GetWorldLocation());
    bound.SetRadius(0.0f);
}

void Camera::UpdateState(GlobalStateStack* /*stacks*/, LightStack* /*lights*/) {}

void Camera::Draw(Renderer* /*renderer*/, bool /*noCull*/) {}

// ---- Object

void Camera::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The order is D, U, R, as in Save, not the R, U, D order of SetFrustum's parameters.
    stream.Read4(mDMin);
    stream.Read4(mDMax);
    stream.Read4(mUMin);
    stream.Read4(mUMax);
    stream.Read4(mRMin);
    stream.Read4(mRMax);
    stream.Read4(mPortL);
    stream.Read4(mPortR);
    stream.Read4(mPortT);
    stream.Read4(mPortB);
    int32_t quantity = 0;
    stream.Read4(quantity);
    if (stream.HasLoadFailed())
        return;
    // The count comes from the stream and indexes a fixed array of 32 planes, so it is checked
    // before any plane is read.
    if (quantity < 0 || quantity > MAX_PLANES) {
        LogError("Camera::Load: plane quantity %d is outside 0 to %d", quantity, MAX_PLANES);
        stream.FailLoad();
        return;
    }
    if (!stream.CheckCount(quantity, kPlaneBytes, "Camera plane"))
        return;
    for (int32_t i = 0; i < quantity; ++i) {
        stream.Read4(mWorldPlanes[i].normal.x);
        stream.Read4(mWorldPlanes[i].normal.y);
        stream.Read4(mWorldPlanes[i].normal.z);
        stream.Read4(mWorldPlanes[i].constant);
    }
    // Set last, so each early return above leaves the previous plane count in place.
    mPlaneQuantity = quantity;
}

void Camera::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.Write4(mDMin);
    stream.Write4(mDMax);
    stream.Write4(mUMin);
    stream.Write4(mUMax);
    stream.Write4(mRMin);
    stream.Write4(mRMax);
    stream.Write4(mPortL);
    stream.Write4(mPortR);
    stream.Write4(mPortT);
    stream.Write4(mPortB);
    stream.Write4(mPlaneQuantity);
    for (int32_t i = 0; i < mPlaneQuantity; ++i) {
        stream.Write4(mWorldPlanes[i].normal.x);
        stream.Write4(mWorldPlanes[i].normal.y);
        stream.Write4(mWorldPlanes[i].normal.z);
        stream.Write4(mWorldPlanes[i].constant);
    }
}

int32_t Camera::GetMemoryUsed() const
{
    // Only the bytes Camera adds to Spatial are counted here, plus the length of the type name's
    // text.
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(Camera) - sizeof(Spatial)) + mTypeName.GetLength();
}

int32_t Camera::GetDiskUsed(const Stream& stream) const
{
    // With the six frustum planes this adds 44 + 16 · 6 = 140 bytes to the Spatial part.
    return Spatial::GetDiskUsed(stream) + kFixedRecordBytes + kPlaneBytes * mPlaneQuantity;
}

} // namespace Ro3
