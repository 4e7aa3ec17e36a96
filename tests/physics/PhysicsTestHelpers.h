#pragma once
// Small builders shared by the physics tests: unit matrices, bodies on a box
// shape, shapes with the course set's margins and flat terrain.
#include "core/objects/Ptr.h"
#include "core/scene/PolySoup.h"
#include "physics/GeometricSchapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/RigidBodyP2.h"

namespace Ro3Test {

inline Ro3::Matrix3f IdentityMatrix()
{
    Ro3::Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// The margins the course collision set gives: a quarter of each extent.
inline void InitWithQuarterMargins(Ro3::GeometricSchapeP2& shape)
{
    float bounds[6];
    shape.ComputeBounds(Ro3::Vector3f(0, 0, 0), IdentityMatrix(), bounds);
    shape.Init((bounds[3] - bounds[0]) * 0.25f, (bounds[4] - bounds[1]) * 0.25f, (bounds[5] - bounds[2]) * 0.25f);
}

// A dynamic body of unit inertia.
inline Ro3::RigidBodyP2* NewBody(Ro3::GeometricSchapeP2& shape, const Ro3::Vector3f& position, int32_t group,
                                 float mass = 1.0f)
{
    return new Ro3::RigidBodyP2(&shape, IdentityMatrix(), mass, position, IdentityMatrix(), false, group);
}

// A flat square of terrain at height y over [-size, size] in x and z, built.
inline void BuildFlatTerrain(Ro3::HeightMapPolySoupP2& terrain, float y, float size)
{
    Ro3::Ptr<Ro3::PolySoup> soup(new Ro3::PolySoup());
    soup->GetMaterialNames().Append(Ro3::String("physTrack"));
    const Ro3::Vector3f corners[4] = {Ro3::Vector3f(-size, y, -size), Ro3::Vector3f(-size, y, size),
                                      Ro3::Vector3f(size, y, -size), Ro3::Vector3f(size, y, size)};
    for (const Ro3::Vector3f& corner : corners)
        soup->GetVertices().Append(corner);
    soup->GetTriangles().Append(Ro3::PolySoupTriangle{{0, 1, 2}});
    soup->GetTriangles().Append(Ro3::PolySoupTriangle{{3, 2, 1}});
    soup->GetTriangleMaterials().Append(0);
    soup->GetTriangleMaterials().Append(0);
    terrain.AddTriangles(*soup, 0);
    terrain.Build();
}

} // namespace Ro3Test
