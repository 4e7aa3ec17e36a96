/*
 * Collects shapes and terrain objects as raw pointers, prepares them all in one pass and deletes
 * them at the end. Each object must come from new and be added once, since a second entry would be
 * deleted twice. Anything added after Prepare stays unprepared until it is called again.
 */
#include "physics/CollisionSetP2.h"

#include "physics/GeometricSchapeP2.h"
#include "physics/HeightMapPolySoupP2.h"

namespace Ro3 {

CollisionSetP2::CollisionSetP2() : mShapes(0, 8), mTerrains(0, 2) {}

CollisionSetP2::~CollisionSetP2()
{
    for (GeometricSchapeP2* shape : mShapes)
        delete shape;
    for (HeightMapPolySoupP2* terrain : mTerrains)
        delete terrain;
}

void CollisionSetP2::AddShape(GeometricSchapeP2* shape)
{
    mShapes.Append(shape);
}

void CollisionSetP2::AddTerrain(HeightMapPolySoupP2* terrain)
{
    mTerrains.Append(terrain);
}

bool CollisionSetP2::Prepare()
{
    Matrix3f identity;
    identity.MakeIdentity();
    for (GeometricSchapeP2* shape : mShapes) {
        float bounds[6];
        shape->ComputeBounds(Vector3f(0, 0, 0), identity, bounds);
        // The differences are full widths: a box with hx = 0.4 is 0.8 wide and gets a margin of
        // 0.2.
        shape->Init((bounds[3] - bounds[0]) * 0.25f, (bounds[4] - bounds[1]) * 0.25f, (bounds[5] - bounds[2]) * 0.25f);
    }
    bool built = true;
    // A refusal does not end the loop, so the remaining terrain objects are still built.
    for (HeightMapPolySoupP2* terrain : mTerrains)
        if (!terrain->Build())
            built = false;
    return built;
}

} // namespace Ro3
