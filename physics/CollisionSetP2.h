#pragma once
// A skier's course collision geometry: the shapes of its bodies and its terrain
// objects, both owned.
#include "core/containers/Array.h"

namespace Ro3 {

class GeometricSchapeP2;
class HeightMapPolySoupP2;

class CollisionSetP2 {
public:
    CollisionSetP2();
    // Deletes every shape and terrain object.
    ~CollisionSetP2();
    CollisionSetP2(const CollisionSetP2&) = delete;
    CollisionSetP2& operator=(const CollisionSetP2&) = delete;

    // Takes ownership.
    void AddShape(GeometricSchapeP2* shape);
    void AddTerrain(HeightMapPolySoupP2* terrain);
    // Each shape's contact table with margins of a quarter of its extent per axis
    // (from its box at the origin), and each terrain object's tree. False when a
    // terrain's build was refused (it then answers no surface).
    bool Prepare();

    const Array<GeometricSchapeP2*>& GetShapes() const { return mShapes; }
    const Array<HeightMapPolySoupP2*>& GetTerrains() const { return mTerrains; }

private:
    Array<GeometricSchapeP2*> mShapes;
    Array<HeightMapPolySoupP2*> mTerrains;
};

} // namespace Ro3
