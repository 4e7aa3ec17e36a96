#include "physics/debug/PhysicsDebugViewP2.h"

#include "core/scene/Controller.h"
#include "physics/GeometricSchapeP2.h"
#include "physics/HeightMapNodesP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "render/states/MaterialState.h"

namespace Ro3 {

namespace {

MaterialState* MakeColour(float r, float g, float b)
{
    MaterialState::Description description;
    description.emissive = ColorRGBA(r, g, b, 1.0f);
    description.ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    description.diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    description.specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.shininess = 1.0f;
    return new MaterialState(description);
}

Vector3fArray* MakePoints(int32_t count)
{
    return new Vector3fArray(count, new Vector3f[static_cast<size_t>(count)]);
}

} // namespace

PhysicsDebugViewP2::PhysicsDebugViewP2(Node* parent, PhysicsWorldP2* world)
    : mFocusPoint(0.0f, 0.0f, -5.0f), mShowStatic(false), mShowSleeping(false), mWorld(world),
      mRoot(new Node(1, 1))
{
    if (parent != nullptr)
        parent->AttachChild(mRoot.Get());
}

PhysicsDebugViewP2::~PhysicsDebugViewP2()
{
    mRoot->DetachFromParent();
    Clear();
}

void PhysicsDebugViewP2::Clear()
{
    for (int32_t i = 0; i < mGeometry.GetQuantity(); ++i)
        mRoot->DetachChild(mGeometry[i].Get());
    mGeometry.SetQuantity(0);
}

Polyline* PhysicsDebugViewP2::AddLines(Vector3fArray* points, bool closed, bool contiguous, MaterialState* colour,
                                       bool worldSetDirectly)
{
    auto* lines = new Polyline(points, closed, contiguous);
    lines->SetGlobalState(colour);
    if (worldSetDirectly)
        lines->SetWorldIsCurrent(true);
    mRoot->AttachChild(lines);
    mGeometry.Append(Ptr<Polyline>(lines));
    return lines;
}

void PhysicsDebugViewP2::Rebuild()
{
    Clear();
    Ptr<MaterialState> red(MakeColour(1.0f, 0.0f, 0.0f));
    Ptr<MaterialState> blue(MakeColour(0.0f, 0.0f, 1.0f));
    Ptr<MaterialState> lime(MakeColour(0.0f, 1.0f, 0.0f));
    Ptr<MaterialState> yellow(MakeColour(1.0f, 1.0f, 0.0f));
    if (mWorld != nullptr) {
        AddBodies(red.Get(), blue.Get(), lime.Get());
        AddContacts(yellow.Get());
        AddTerrainLeaf(red.Get(), lime.Get());
    }
    mRoot->UpdateRS();
    mRoot->UpdateGS(Controller::FORCE_UPDATE_TIME, true);
    if (mWorld != nullptr) {
        mWorld->GetDebugContactPoints().SetQuantity(0);
        mWorld->GetDebugContactNormals().SetQuantity(0);
    }
}

void PhysicsDebugViewP2::AddBodies(MaterialState* red, MaterialState* blue, MaterialState* lime)
{
    const Array<CollisionEntryP2*>& entries = mWorld->GetBodies();
    for (int32_t i = 0; i < entries.GetQuantity(); ++i) {
        if (entries[i] == nullptr || entries[i]->GetKind() != CollisionEntryP2::KIND_BODY)
            continue;
        auto* body = static_cast<RigidBodyP2*>(entries[i]);
        if ((body->mStatic && !mShowStatic) || (body->mSleeping && !mShowSleeping))
            continue;
        const Vector3f offset = body->mPosition - mFocusPoint;
        if (offset.Dot(offset) > kMaxSquaredDistance || body->mShape == nullptr)
            continue;
        const Array<Vector3f>& vertices = body->mShape->GetProbeVertices();
        const Array<int32_t>& edges = body->mShape->GetProbeEdges();
        // Pairs of entries make the segments; a lone last entry has no partner.
        const int32_t count = edges.GetQuantity() & ~1;
        if (count == 0)
            continue;
        Vector3fArray* points = MakePoints(count);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t vertex = edges[k];
            points->GetData()[k] =
                vertex >= 0 && vertex < vertices.GetQuantity() ? vertices[vertex] : Vector3f(0.0f, 0.0f, 0.0f);
        }
        MaterialState* colour = body->mStatic ? lime : (body->mSleeping ? blue : red);
        Polyline* lines = AddLines(points, false, false, colour, true);
        lines->GetWorld().SetRotate(body->mOrientation);
        lines->GetWorld().SetTranslate(body->mPosition);
    }
}

void PhysicsDebugViewP2::AddContacts(MaterialState* yellow)
{
    const Array<Vector3f>& points = mWorld->GetDebugContactPoints();
    const Array<Vector3f>& normals = mWorld->GetDebugContactNormals();
    const int32_t count = points.GetQuantity() < normals.GetQuantity() ? points.GetQuantity() : normals.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        Vector3fArray* segment = MakePoints(2);
        segment->GetData()[0] = points[i];
        segment->GetData()[1] = points[i] + normals[i];
        AddLines(segment, false, false, yellow, true);
    }
}

void PhysicsDebugViewP2::AddTerrainLeaf(MaterialState* red, MaterialState* lime)
{
    // A world without terrain (a test world, a menu scene) simply has no leaf to show.
    const Array<HeightMapPolySoupP2*>& terrains = mWorld->GetTerrains();
    if (terrains.GetQuantity() == 0 || terrains[0] == nullptr)
        return;
    const HeightMapPolySoupP2& terrain = *terrains[0];
    Vector3f minimum;
    Vector3f maximum;
    const HeightMapLeafP2* leaf = terrain.GetLeafBounds(mFocusPoint, minimum, maximum);
    if (leaf == nullptr)
        return;
    const Array<Vector3f>& vertices = terrain.GetVertices();
    for (int32_t i = 0; i < leaf->triangles.GetQuantity(); ++i) {
        const HeightMapTriangleP2* triangle = leaf->triangles[i];
        Vector3fArray* corners = MakePoints(3);
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t vertex = triangle->vertex[k];
            Vector3f corner =
                vertex >= 0 && vertex < vertices.GetQuantity() ? vertices[vertex] : Vector3f(0.0f, 0.0f, 0.0f);
            corner.y += 0.01f;
            corners->GetData()[k] = corner;
        }
        AddLines(corners, true, true, red, false);
    }
    const float h = minimum.y;
    Vector3fArray* square = MakePoints(4);
    square->GetData()[0] = Vector3f(minimum.x, h + 1.0f, minimum.z);
    square->GetData()[1] = Vector3f(maximum.x, h + 1.0f, minimum.z);
    square->GetData()[2] = Vector3f(maximum.x, h + 1.0f, maximum.z);
    square->GetData()[3] = Vector3f(minimum.x, h + 1.0f, maximum.z);
    AddLines(square, true, true, lime, true);

    const Vector3f centre((minimum.x + maximum.x) * 0.5f, h, (minimum.z + maximum.z) * 0.5f);
    Vector3fArray* normal = MakePoints(2);
    normal->GetData()[0] = centre;
    normal->GetData()[1] = centre + leaf->planeNormal;
    AddLines(normal, false, false, lime, true);
}

} // namespace Ro3
