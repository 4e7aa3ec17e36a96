/*
 * Turns a camera's world frame and frustum extents into the six planes of a box, their normals
 * pointing inwards; the constructor does this once and OnFrameChange repeats it.
 */
#include "scene/ParallelCamera.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParallelCamera, "Ro3.ParallelCamera", Camera);
RO3_REGISTER_FACTORY(ParallelCamera);

ParallelCamera::ParallelCamera()
{
    SetTypeName("parallel");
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

// The constants measure along the world axes from the origin: with r·e = 10, RMin = -2 and RMax =
// 3 the side planes get 8 and -13, so r·x runs from 8 to 13 inside.
void ParallelCamera::OnFrameChange()
{
    const Vector3f e = GetWorldLocation();
    const Vector3f r = GetWorldRight();
    const Vector3f u = GetWorldUp();
    const Vector3f d = GetWorldDirection();
    SetWorldPlane(PLANE_LEFT, Plane3f(r, r.Dot(e) + GetRMin()));
    SetWorldPlane(PLANE_RIGHT, Plane3f(-r, -(r.Dot(e) + GetRMax())));
    SetWorldPlane(PLANE_BOTTOM, Plane3f(u, u.Dot(e) + GetUMin()));
    SetWorldPlane(PLANE_TOP, Plane3f(-u, -(u.Dot(e) + GetUMax())));
    SetWorldPlane(PLANE_NEAR, Plane3f(d, d.Dot(e) + GetDMin()));
    SetWorldPlane(PLANE_FAR, Plane3f(-d, -(d.Dot(e) + GetDMax())));
}

} // namespace Ro3
