#include "skier/trails/TrailGround.h"

#include "physics/RayQueryP2.h"

namespace Ro3 {

bool TrailGround::Pick(const RayQueryP2* ground, const Vector3f& contact, Vector3f& point, Vector3f& normal)
{
    if (ground == nullptr)
        return false;
    RayHitP2 hit{};
    const Vector3f origin(contact.x, contact.y + LIFT, contact.z);
    if (!ground->CastRay(hit, origin, Vector3f(0.0f, -1.0f, 0.0f), RAY_LENGTH, 0))
        return false;
    point = hit.point;
    normal = hit.normal;
    if (normal.Normalize() == 0.0f)
        normal = Vector3f(0.0f, 1.0f, 0.0f);
    return true;
}

} // namespace Ro3
