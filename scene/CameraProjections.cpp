/*
 * Supplies the parallel and perspective cameras, which differ in how they turn the frustum into
 * world culling planes and projection matrices. Both build the planes in OnFrameChange from the
 * world location and axes, with normals pointing into the visible volume. The perspective camera
 * first reduces the frustum to one unit pair per side plane, so a frame change only has to combine
 * those pairs with the current axes. It also tracks its field of view relative to the first one it
 * recorded.
 */
#include "scene/CameraProjections.h"

#include "core/objects/Stream.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParallelCamera, "Ro3.ParallelCamera", Camera);
RO3_REGISTER_FACTORY(ParallelCamera);

ParallelCamera::ParallelCamera()
{
    SetTypeName("parallel");
    // The base constructor leaves the planes at zero, so they are computed here from the default
    // frame and frustum.
    OnFrameChange();
}

ParallelCamera::~ParallelCamera() = default;

Matrix4f ParallelCamera::GetProjectionMatrix() const
{
    Matrix4f identity;
    identity.MakeIdentity();
    return identity;
}

Matrix4f ParallelCamera::GetProjectionMatrixNegZ() const { return GetProjectionMatrix(); }

void ParallelCamera::OnFrustumChange() {}

void ParallelCamera::OnFrameChange()
{
    const Vector3f e = GetWorldLocation();
    const Vector3f r = GetWorldRight();
    const Vector3f u = GetWorldUp();
    const Vector3f d = GetWorldDirection();
    // Opposite planes negate both normal and constant, which keeps the inside on the positive
    // side. With the camera at the origin and RMin -0.5, a point at -0.4 along r has distance -0.4
    // + 0.5 = 0.1 from the left plane and is inside.
    SetWorldPlane(PLANE_LEFT, Plane3f(r, r.Dot(e) + GetRMin()));
    SetWorldPlane(PLANE_RIGHT, Plane3f(-r, -(r.Dot(e) + GetRMax())));
    SetWorldPlane(PLANE_BOTTOM, Plane3f(u, u.Dot(e) + GetUMin()));
    SetWorldPlane(PLANE_TOP, Plane3f(-u, -(u.Dot(e) + GetUMax())));
    SetWorldPlane(PLANE_NEAR, Plane3f(d, d.Dot(e) + GetDMin()));
    SetWorldPlane(PLANE_FAR, Plane3f(-d, -(d.Dot(e) + GetDMax())));
}

RO3_IMPLEMENT_RTTI(PerspectiveCamera, "Ro3.PerspectiveCamera", Camera);
RO3_REGISTER_FACTORY(PerspectiveCamera);

namespace {

// The pair divided by its length; a zero pair (a degenerate frustum) stays zero.
void NormalizePair(float first, float second, float pair[2])
{
    const float length = std::sqrt(first * first + second * second);
    if (length > 0.0f) {
        pair[0] = first / length;
        pair[1] = second / length;
    } else {
        pair[0] = 0.0f;
        pair[1] = 0.0f;
    }
}

float TangentOf(float angle) { return std::sin(angle) / std::cos(angle); }

} // namespace

// The value -1 marks the first half angle and the scale as not yet set. Both must hold it before
// OnFrustumChange runs, because UpdateFovScale tests it.
PerspectiveCamera::PerspectiveCamera()
    : mCoeffL{0.0f, 0.0f}, mCoeffR{0.0f, 0.0f}, mCoeffB{0.0f, 0.0f}, mCoeffT{0.0f, 0.0f}, mFirstHalfAngle(-1.0f),
      mFovScale(-1.0f)
{
    SetTypeName("perspective");
    OnFrustumChange();
}

PerspectiveCamera::~PerspectiveCamera() = default;

// The angle is the full vertical one: 90 degrees with aspect ratio 2 and dMin 1 gives uMax 1 and
// rMax 2.
void PerspectiveCamera::SetFrustumFov(float fovDegrees, float aspectRatio, float dMin, float dMax)
{
    const float halfAngle = fovDegrees * 0.5f * Mathf::DEG_TO_RAD;
    const float uMax = TangentOf(halfAngle) * dMin;
    const float rMax = aspectRatio * uMax;
    // Recorded before SetFrustum, whose OnFrustumChange call computes the scale against this
    // angle. Later calls keep the first value.
    if (mFirstHalfAngle == -1.0f)
        mFirstHalfAngle = halfAngle;
    SetFrustum(-rMax, rMax, -uMax, uMax, dMin, dMax);
}

float PerspectiveCamera::GetFovScale()
{
    if (mFovScale == -1.0f)
        UpdateFovScale(true);
    return mFovScale;
}

// With firstUse, a missing reference angle is taken from the current frustum, giving a scale of 1.
// Without it, a missing reference leaves the scale unset until GetFovScale asks.
void PerspectiveCamera::UpdateFovScale(bool firstUse)
{
    if (firstUse && mFirstHalfAngle == -1.0f)
        mFirstHalfAngle = std::atan(GetUMax() / GetDMin());
    if (mFirstHalfAngle == -1.0f)
        return;
    const float angle = std::atan(GetUMax() / GetDMin());
    // The ratio of half-angle tangents: a first field of view of 90 degrees followed by 60 gives
    // tan 30 / tan 45, about 0.58.
    mFovScale = angle == mFirstHalfAngle ? 1.0f : TangentOf(angle) / TangentOf(mFirstHalfAngle);
}

Matrix4f PerspectiveCamera::GetProjectionMatrix() const
{
    const float n = GetDMin();
    const float f = GetDMax();
    Matrix4f projection;
    projection.m[0] = 2.0f * n / (GetRMax() - GetRMin());
    projection.m[5] = 2.0f * n / (GetUMax() - GetUMin());
    projection.m[10] = f / (f - n);
    projection.m[11] = 1.0f;
    projection.m[14] = n * f / (f - n);
    return projection;
}

Matrix4f PerspectiveCamera::GetProjectionMatrixNegZ() const
{
    const float n = GetDMin();
    const float f = GetDMax();
    Matrix4f projection;
    projection.m[0] = 2.0f * n / (GetRMax() - GetRMin());
    projection.m[5] = 2.0f * n / (GetUMax() - GetUMin());
    // For points with negative z in front of the camera; depth after division runs from 0 to 1.
    // With n = 1 and f = 2, m[10] and m[11] are both -2: z = -1 gives 0 / 1 = 0, and z = -2 gives
    // 2 / 2 = 1.
    projection.m[10] = f / (n - f);
    projection.m[11] = n * f / (n - f);
    projection.m[14] = -1.0f;
    return projection;
}

// Each pair holds the weights of the view direction and of the right or up axis in an inward unit
// normal. RMin -0.5 and dMin 1 give about (0.447, 0.894) for the left plane.
void PerspectiveCamera::ComputeSideCoefficients()
{
    const float dMin = GetDMin();
    NormalizePair(-GetRMin(), dMin, mCoeffL);
    NormalizePair(GetRMax(), -dMin, mCoeffR);
    NormalizePair(-GetUMin(), dMin, mCoeffB);
    NormalizePair(GetUMax(), -dMin, mCoeffT);
}

void PerspectiveCamera::OnFrustumChange()
{
    // Must precede OnFrameChange, which builds the side planes from these pairs.
    ComputeSideCoefficients();
    UpdateFovScale(false);
    OnFrameChange();
}

void PerspectiveCamera::OnFrameChange()
{
    const Vector3f e = GetWorldLocation();
    const Vector3f r = GetWorldRight();
    const Vector3f u = GetWorldUp();
    const Vector3f d = GetWorldDirection();
    const float directionDotE = d.Dot(e);

    Vector3f normal = mCoeffL[0] * d + mCoeffL[1] * r;
    // The four side planes pass through the camera location, so their constant is simply normal ·
    // e; only near and far are offset by a distance.
    SetWorldPlane(PLANE_LEFT, Plane3f(normal, normal.Dot(e)));
    normal = mCoeffR[0] * d + mCoeffR[1] * r;
    SetWorldPlane(PLANE_RIGHT, Plane3f(normal, normal.Dot(e)));
    normal = mCoeffB[0] * d + mCoeffB[1] * u;
    SetWorldPlane(PLANE_BOTTOM, Plane3f(normal, normal.Dot(e)));
    normal = mCoeffT[0] * d + mCoeffT[1] * u;
    SetWorldPlane(PLANE_TOP, Plane3f(normal, normal.Dot(e)));
    SetWorldPlane(PLANE_NEAR, Plane3f(d, directionDotE + GetDMin()));
    SetWorldPlane(PLANE_FAR, Plane3f(-d, -(directionDotE + GetDMax())));
}

void PerspectiveCamera::Load(Stream& stream, StreamLink& link)
{
    Camera::Load(stream, link);
    // Camera::Load fills the frustum members without SetFrustum, and the pairs are not in the
    // record, so they are rebuilt for the next OnFrameChange. The planes themselves come from the
    // stream.
    ComputeSideCoefficients();
}

int32_t PerspectiveCamera::GetMemoryUsed() const
{
    return Camera::GetMemoryUsed() + static_cast<int32_t>(sizeof(PerspectiveCamera) - sizeof(Camera));
}

} // namespace Ro3
