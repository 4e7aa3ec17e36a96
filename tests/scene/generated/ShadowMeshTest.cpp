// Shadow meshes: projection of a known box onto flat and sloped ground, a
// light along the ground, released sources and ground, and the plain twin.
#include "scene/generated/LShadowMesh.h"

#include "render/states/StencilBufferState.h"
#include "scene/generated/ShadowMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ShadowMeshTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// The plane n . p + d = 0 (n unit); every ray that meets it hits.
class PlaneGround : public ShadowGround {
public:
    // The constant is minus the height for level ground: a normal of (0, 1, 0) with -100 is the
    // plane y = 100.
    PlaneGround(const Vector3f& normal, float constant) : n(normal), d(constant) {}
    bool RayQuery(ShadowGroundHit& hit, const Vector3f& start, const Vector3f& direction, float maxDistance,
                  int32_t group) override
    {
        // Misses are counted too, so the tests can tell from this number whether an update cast
        // any rays at all.
        ++queries;
        lastGroup = group;
        if (straightDown) {
            // The point of the plane under the start, whatever the direction.
            hit.point = Vector3f(start.x, -(n.x * start.x + n.z * start.z + d) / n.y, start.z);
            hit.normal = n;
            return true;
        }
        const float along = n.Dot(direction);
        // A ray parallel to the plane has no single meeting point, and dividing by this value
        // would give a huge or undefined distance.
        if (std::fabs(along) < 1e-12f)
            return false;
        // From (0, 2, 0) straight down to the plane y = 0, along is -1 and t is -2 / -1 = 2. A
        // negative t means the plane lies behind the start; on a miss the hit is left as it was.
        const float t = -(n.Dot(start) + d) / along;
        if (t < 0.0f || t > maxDistance)
            return false;
        hit.point = start + direction * t;
        hit.normal = n;
        return true;
    }
    Vector3f n;
    float d;
    int queries = 0;
    int32_t lastGroup = 0;
    // Tests switch this on between two updates to change how the same ground answers.
    bool straightDown = false;
};

// The unit box [0, 1]^3 lifted by height, as a lockable mesh (12 triangles).
Ptr<LMesh> Box(float height)
{
    Ptr<LMesh> mesh(new LMesh(36, 8, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, 0));
    VertexAccess* positions =
        mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    // The bits of the vertex number choose the corner: bit 0 is x, bit 1 is y and bit 2 is z, so
    // vertex 5 is (1, height, 1). The projection test rebuilds the corners with the same formula,
    // so the two must change together.
    for (int32_t i = 0; i < 8; ++i)
        *positions->Get<Vector3f>(i) = Vector3f(float(i & 1), float((i >> 1) & 1) + height, float((i >> 2) & 1));
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    // Two triangles a side, in the order z = 0, z = 1, bottom, top, x = 0, x = 1, wound
    // counter-clockwise seen from outside.
    static const int32_t kFaces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, false);
    for (int32_t i = 0; i < 36; ++i)
        *indices->Get<int32_t>(i) = kFaces[i];
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    mesh->UpdateMS(false);
    mesh->UpdateGS(0.0);
    return mesh;
}

// Normalises the direction, so callers can pass handy numbers such as (1, -2, 0.5); a zero vector
// has no direction and must not be passed.
Ptr<Light> Sun(const Vector3f& direction)
{
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    Vector3f unit = direction;
    unit.Normalize();
    light->SetDirection(unit);
    return light;
}

// Returns copies, so a test can keep one shape and compare it with the vertices after a later
// update.
std::vector<Vector3f> ShadowVertices(LShadowMesh& mesh)
{
    std::vector<Vector3f> points;
    VertexInterface* vertices = mesh.GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false);
    for (int32_t i = 0; i < vertices->GetVertexQuantity(); ++i)
        points.push_back(*access->Get<Vector3f>(i));
    vertices->ReleaseVertexAccess(access);
    return points;
}

// The cast is not checked at run time: it holds for shadows made by Create, whose first controller
// is of this type.
LShadowMeshController& ControllerOf(LShadowMesh& mesh)
{
    return *static_cast<LShadowMeshController*>(mesh.GetController(0));
}

} // namespace

TEST(LShadowMesh, CreateWithoutSourcesGivesNull)
{
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    // Light and ground are valid here, so the empty source list alone must cause the null result.
    EXPECT_FALSE(LShadowMesh::Create({}, light.Get(), ground.Get(), -1, nullptr));
}

TEST(LShadowMesh, CreateCombinesTheSourcesAndCarriesItsStencil)
{
    Ptr<LMesh> first = Box(2);
    Ptr<LMesh> second = Box(5);
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({first.Get(), second.Get()}, light.Get(), ground.Get(), -1, nullptr);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->GetCasterGeometry(), first.Get());
    // Two boxes of 8 vertices and 36 indices are joined into one mesh, giving 16 and 72.
    EXPECT_EQ(shadow->GetVertices()->GetMaxVertexQuantity(), 16);
    EXPECT_EQ(shadow->GetIndices()->GetIndexQuantity(), 72);
    VertexAccess* indices = shadow->GetIndices()->GetIndexAccess(IndexInterface::READ, false);
    // Entry 36 is the first index of the second box, 0 in its own numbering, moved past the 8
    // vertices of the first.
    EXPECT_EQ(*indices->Get<int32_t>(36), 8) << "the second source's indices follow its vertices";
    shadow->GetIndices()->ReleaseIndexAccess(indices);
    auto* stencil = static_cast<StencilBufferState*>(shadow->GetGlobalState(GlobalState::STENCILBUFFER));
    ASSERT_NE(stencil, nullptr);
    EXPECT_TRUE(stencil->Enabled);
    // Equal combined with increment lets the shadow draw a pixel once: the first triangle raises
    // the stencil value, so a second one over the same pixel no longer matches. Without it,
    // overlapping triangles would darken the ground twice.
    EXPECT_EQ(stencil->Compare, GlobalState::CF_EQUAL);
    EXPECT_EQ(stencil->Mask, 15u);
    EXPECT_EQ(stencil->OnZPass, StencilBufferState::OT_INCREMENT);
    EXPECT_TRUE(shadow->IsWorldCurrent());
    // Naming the shadow must rename its controller as well.
    shadow->SetName("shadowMesh_0");
    EXPECT_EQ(std::string(shadow->GetController(0)->GetName().GetText()), "shadowMesh_0_controller");
}

TEST(LShadowMesh, ShadowOfABoxOnFlatGroundFollowsTheLight)
{
    Ptr<LMesh> box = Box(2);
    const Vector3f direction(1, -2, 0.5f);
    Ptr<Light> light = Sun(direction);
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get()}, light.Get(), ground.Get(), -1, nullptr);
    ASSERT_TRUE(shadow);
    ASSERT_TRUE(ControllerOf(*shadow).Update());
    EXPECT_EQ(ground->lastGroup, -1);
    Vector3f l = direction;
    l.Normalize();
    const std::vector<Vector3f> points = ShadowVertices(*shadow);
    ASSERT_EQ(points.size(), 8u);
    for (int32_t i = 0; i < 8; ++i) {
        const Vector3f v(float(i & 1), float((i >> 1) & 1) + 2.0f, float((i >> 2) & 1));
        // Moves the corner along the light until y is 0; the length of l cancels out. Corner 7 is
        // (1, 3, 1), and one and a half times (1, -2, 0.5) takes it to (2.5, 0, 1.75).
        const Vector3f expected = v - l * (v.y / l.y);
        EXPECT_NEAR(points[i].x, expected.x, 1e-5f) << i;
        // The shadow is lifted 0.05 above the ground, which keeps it from sharing the ground's
        // depth; x and z are not affected by the lift.
        EXPECT_NEAR(points[i].y, 0.05f, 1e-5f) << i;
        EXPECT_NEAR(points[i].z, expected.z, 1e-5f) << i;
    }
    // The bound has to be recomputed from the projected vertices, or the shadow could be culled
    // while in view.
    EXPECT_TRUE(shadow->GetModelBound()->Contains(points[7]));
}

TEST(LShadowMesh, ShadowOnASlopeLiesOnTheSlope)
{
    Ptr<LMesh> box = Box(3);
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    // y = 0.5 x: normal (-0.5, 1, 0) normalised.
    Vector3f normal(-0.5f, 1.0f, 0.0f);
    normal.Normalize();
    Ptr<PlaneGround> ground(new PlaneGround(normal, 0));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get()}, light.Get(), ground.Get(), -1, nullptr);
    ASSERT_TRUE(ControllerOf(*shadow).Update());
    // With the light straight down, x and z keep their values and only y follows the slope: at x =
    // 1 it is 0.5 + 0.05. The lift is thus measured along y, not along the slope's normal.
    for (const Vector3f& p : ShadowVertices(*shadow))
        EXPECT_NEAR(p.y, 0.5f * p.x + 0.05f, 1e-5f) << p.x << " " << p.z;
}

TEST(LShadowMesh, LightAlongTheGroundKeepsTheLastShape)
{
    Ptr<LMesh> box = Box(2);
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get()}, light.Get(), ground.Get(), -1, nullptr);
    // This update must succeed first, so that there is a real shape to be kept.
    ASSERT_TRUE(ControllerOf(*shadow).Update());
    const std::vector<Vector3f> before = ShadowVertices(*shadow);
    // The ground still answers under the caster, but the light now runs
    // along it: N . L is 0.
    ground->straightDown = true;
    light->SetDirection(Vector3f(1, 0, 0));
    EXPECT_FALSE(ControllerOf(*shadow).Update());
    EXPECT_EQ(ControllerOf(*shadow).GetLastOutcome(), ShadowProjector::PARALLEL);
    const std::vector<Vector3f> after = ShadowVertices(*shadow);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << i;
        // Projecting along such a light would divide by zero, so the coordinates are also checked
        // for infinities and NaN.
        EXPECT_TRUE(std::isfinite(after[i].x) && std::isfinite(after[i].z)) << i;
    }
}

TEST(LShadowMesh, NoGroundUnderTheCasterIsLoggedAndChangesNothing)
{
    Ptr<LMesh> box = Box(2);
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    // The ground lies above the box: rays going down never meet it.
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), -100));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get()}, light.Get(), ground.Get(), -1, nullptr);
    shadow->SetName("shadowMesh_1");
    // The capture has to exist before the update that writes the messages.
    LogCapture log;
    EXPECT_FALSE(ControllerOf(*shadow).Update());
    EXPECT_TRUE(log.Contains(std::string("shadowMesh_1: no ground collision")));
    // The logged point equals the box's first vertex, (0, 2, 0).
    EXPECT_TRUE(log.Contains(std::string("  ref 0.000000 2.000000 0.000000")));
}

TEST(LShadowMesh, ReleasedSourceOrGroundEndsTheShadow)
{
    for (int which = 0; which < 2; ++which) {
        Ptr<LMesh> box = Box(2);
        Ptr<LMesh> other = Box(4);
        Ptr<Light> light = Sun(Vector3f(0, -1, 0));
        Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
        // The first source is the caster as well.
        Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get(), other.Get()}, light.Get(), ground.Get(), -1, nullptr);
        ASSERT_TRUE(ControllerOf(*shadow).Update());
        // The shadow must not keep its source or ground alive: dropping the test's pointer is what
        // ends it. The first pass drops the source that is also the caster, the second the ground.
        if (which == 0)
            box = nullptr;
        else
            ground = nullptr;
        EXPECT_FALSE(ControllerOf(*shadow).Update()) << which;
        EXPECT_TRUE(ControllerOf(*shadow).HasEnded()) << which;
        // The other box still exists, yet the controller lets go of all its sources once it ends,
        // and the emptied, culled mesh leaves no stale shadow behind.
        EXPECT_EQ(ControllerOf(*shadow).GetSourceQuantity(), 0) << which;
        EXPECT_EQ(ControllerOf(*shadow).GetGround(), nullptr) << which;
        EXPECT_EQ(shadow->GetIndices()->GetIndexQuantity(), 0) << which;
        EXPECT_TRUE(shadow->GetForceCull()) << which;
    }
}

TEST(LShadowMesh, UpdateRunsOncePerNewTimeWithoutFade)
{
    Ptr<LMesh> box = Box(2);
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    Ptr<LShadowMesh> shadow = LShadowMesh::Create({box.Get()}, light.Get(), ground.Get(), -1, nullptr);
    // The time overload rebuilds only when the time differs from the last one, so the second call
    // with 1.0 returns false and casts no rays.
    EXPECT_TRUE(ControllerOf(*shadow).Update(1.0));
    const int queries = ground->queries;
    EXPECT_EQ(queries, 5 + 16);
    EXPECT_FALSE(ControllerOf(*shadow).Update(1.0));
    EXPECT_EQ(ground->queries, queries);
    ControllerOf(*shadow).SetFade(10.0f, 20.0f);
    // Returns true although nothing was projected: the unchanged query count is what shows that
    // the rebuild was put off.
    EXPECT_TRUE(ControllerOf(*shadow).Update(2.0));
    EXPECT_EQ(ground->queries, queries) << "with a fade the rebuild waits for the visibility hook";
}

TEST(ShadowMesh, PlainTwinProjectsItsTriangleMeshes)
{
    Vector3f* points = new Vector3f[3]{Vector3f(0, 2, 0), Vector3f(1, 2, 0), Vector3f(0, 3, 1)};
    Ptr<TriMesh> source(new TriMesh(new Vector3fArray(3, points, 0), new IntArray(3, new int32_t[3]{0, 1, 2}, 0),
                                    nullptr));
    Ptr<ShadowMesh> shadow(new ShadowMesh());
    // The first vertex starts away from zero so that the clearing done by attaching can be seen.
    // The array has three entries, one for each source vertex.
    shadow->SetVertices(new Vector3fArray(3, new Vector3f[3]{Vector3f(5, 5, 5), Vector3f(), Vector3f()}, 0));
    shadow->SetCaster(source.Get());
    Ptr<Light> light = Sun(Vector3f(0, -1, 0));
    Ptr<PlaneGround> ground(new PlaneGround(Vector3f(0, 1, 0), 0));
    Ptr<ShadowMeshController> controller(new ShadowMeshController({source.Get()}, light.Get(), ground.Get()));
    shadow->AttachController(controller.Get());
    EXPECT_EQ(shadow->GetVertices()->GetData()[0], Vector3f(0, 0, 0)) << "attaching clears the vertices";
    EXPECT_TRUE(controller->Update(1.0));
    // The third source point (0, 3, 1) falls straight down to (0, 0.05, 1).
    EXPECT_NEAR(shadow->GetVertices()->GetData()[2].z, 1.0f, 1e-6f);
    EXPECT_NEAR(shadow->GetVertices()->GetData()[2].y, 0.05f, 1e-6f);
    source = nullptr;
    // Unlike the controller of LShadowMesh, this one returns true from the update in which it
    // finds its source gone, so HasEnded is what tells that the shadow is over.
    EXPECT_TRUE(controller->Update(2.0));
    EXPECT_TRUE(controller->HasEnded());
}

} // namespace ShadowMeshTestLocal
