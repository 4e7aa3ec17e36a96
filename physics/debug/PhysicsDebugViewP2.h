#pragma once
// Draws the state of a physics world as coloured wire geometry under a node of
// the scene: the probe meshes of the bodies near a focus point (red moving,
// blue sleeping, lime static), the world's debug contacts with their normals
// (yellow), and the terrain leaf under the focus point with its triangles,
// its square and its plane normal. Every Rebuild replaces what the previous
// one drew and empties the world's debug contact lists, which collect between
// two rebuilds.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"
#include "scene/geometry/Polyline.h"

namespace Ro3 {

class MaterialState;
class PhysicsWorldP2;

class PhysicsDebugViewP2 {
public:
    // Bodies farther from the focus point than this (squared) are not drawn.
    static constexpr float kMaxSquaredDistance = 2500.0f;

    // Attaches a root node of its own under the parent; the world is not owned.
    PhysicsDebugViewP2(Node* parent, PhysicsWorldP2* world);
    // Detaches the root from its parent and the geometry from the root.
    ~PhysicsDebugViewP2();
    PhysicsDebugViewP2(const PhysicsDebugViewP2&) = delete;
    PhysicsDebugViewP2& operator=(const PhysicsDebugViewP2&) = delete;

    // Detaches all drawn geometry and forgets it.
    void Clear();
    void Rebuild();

    Node* GetRoot() const { return mRoot.Get(); }
    const Array<Ptr<Polyline>>& GetGeometry() const { return mGeometry; }

    Vector3f mFocusPoint;
    bool mShowStatic;
    bool mShowSleeping;

private:
    Polyline* AddLines(Vector3fArray* points, bool closed, bool contiguous, MaterialState* colour,
                       bool worldSetDirectly);
    void AddBodies(MaterialState* red, MaterialState* blue, MaterialState* lime);
    void AddContacts(MaterialState* yellow);
    void AddTerrainLeaf(MaterialState* red, MaterialState* lime);

    PhysicsWorldP2* mWorld;
    Ptr<Node> mRoot;
    Array<Ptr<Polyline>> mGeometry;
};

} // namespace Ro3
