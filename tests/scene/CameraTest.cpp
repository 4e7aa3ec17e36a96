/*
 * Checks cameras through what they cull and through the matrices they return. Frustum, frame and
 * parent transforms all end up in a set of world planes, and most tests probe these with small
 * spheres at known depths. A plane state mask, one bit per plane, says which planes still need
 * testing; a cull test narrows it, so its value matters from one call to the next. Further tests
 * cover viewports, extra planes and controller timing. The last two save a camera and load it
 * back, once intact and once with a damaged plane count.
 */
#include "scene/Camera.h"

#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "scene/SphereBV.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace CameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Culled clears the bit of each plane that has the sphere wholly inside. Without putting the mask
// back, a later probe would skip those planes and could pass as visible. A radius of 0 turns the
// probe into a point test.
bool IsCulled(Camera& camera, const Vector3f& center, float radius)
{
    Ptr<SphereBV> bound(new SphereBV(center, radius));
    const uint32_t state = camera.GetPlaneState();
    const bool culled = camera.Culled(*bound);
    camera.SetPlaneState(state);
    return culled;
}

// Column vector times a row-major matrix.
Vector4f Times(const Matrix4f& m, const Vector4f& v)
{
    Vector4f result;
    for (int row = 0; row < 4; ++row)
        result[row] = m(row, 0) * v.x + m(row, 1) * v.y + m(row, 2) * v.z + m(row, 3) * v.w;
    return result;
}

// Finds the first place where the marker float is directly followed by the expected integer, and
// overwrites that integer. Searching for the pair rather than the marker alone makes a chance
// match less likely. The pattern is in the machine's own byte order, so the stream must use the
// same. A failed ASSERT leaves only this helper: the caller goes on with unpatched bytes.
void PatchInt32After(std::vector<uint8_t>& bytes, float marker, int32_t expected, int32_t value)
{
    uint8_t pattern[8];
    std::memcpy(pattern, &marker, 4);
    std::memcpy(pattern + 4, &expected, 4);
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(found, bytes.end());
    std::memcpy(&*(found + 4), &value, 4);
}

} // namespace

TEST(Camera, FieldOfViewSetsASymmetricFrustum)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // Half of 90 degrees has tangent 1, so at near distance 1 the top lies at 1. The aspect ratio
    // widens the right side to 4/3.
    camera->SetFrustumFov(90.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_FLOAT_EQ(uMax, 1.0f);
    EXPECT_FLOAT_EQ(uMin, -1.0f);
    EXPECT_FLOAT_EQ(rMax, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(rMin, -4.0f / 3.0f);
    EXPECT_EQ(dMin, 1.0f);
    EXPECT_EQ(dMax, 100.0f);
    EXPECT_FLOAT_EQ(camera->GetFovScale(), 1.0f);

    // The first field of view stays the reference of the scale.
    camera->SetFrustumFov(45.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    // The scale is the ratio of the half angle tangents, tan(22.5°) / tan(45°) = 0.41421356. The
    // reference stays at 45 degrees although the frustum has changed.
    EXPECT_NEAR(camera->GetFovScale(), 0.41421356f, 1e-6f);
    EXPECT_FLOAT_EQ(camera->GetFirstHalfAngle(), Mathf::PI / 4.0f);
}

TEST(Camera, FovScaleTakesTheFirstFrustumWhenNoneWasGiven)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // -1 means that no reference angle is stored yet. This must be read before GetFovScale, which
    // fills in the reference from the current frustum as a side effect; the default frustum gives
    // atan(0.5).
    EXPECT_EQ(camera->GetFirstHalfAngle(), -1.0f);
    EXPECT_FLOAT_EQ(camera->GetFovScale(), 1.0f);
    EXPECT_FLOAT_EQ(camera->GetFirstHalfAngle(), std::atan(0.5f));
    Ptr<ParallelCamera> parallel(new ParallelCamera());
    EXPECT_EQ(parallel->GetFovScale(), 1.0f);
    EXPECT_STREQ(parallel->GetTypeName().GetText(), "parallel");
    EXPECT_STREQ(camera->GetTypeName().GetText(), "perspective");
}

TEST(Camera, DefaultCameraLooksDownNegativeZ)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    EXPECT_EQ(camera->GetWorldDirection(), Vector3f(0, 0, -1));
    // Probed before any UpdateGS: the planes must already be valid after construction. The same
    // probes after the update show that recomputing them changes nothing here.
    EXPECT_TRUE(IsCulled(*camera, Vector3f(0, 0, 5), 0.0f));
    EXPECT_FALSE(IsCulled(*camera, Vector3f(0, 0, -1.5f), 0.0f));
    EXPECT_TRUE(IsCulled(*camera, Vector3f(0, 0, -2.5f), 0.0f)) << "beyond the far plane";
    EXPECT_TRUE(IsCulled(*camera, Vector3f(3, 0, -1.5f), 0.0f)) << "right of the frustum";
    camera->UpdateGS(0.0);
    EXPECT_TRUE(IsCulled(*camera, Vector3f(0, 0, 5), 0.0f));
    EXPECT_FALSE(IsCulled(*camera, Vector3f(0, 0, -1.5f), 0.0f));

    Ptr<ParallelCamera> parallel(new ParallelCamera());
    // The side planes of a parallel camera do not spread with depth; their half width lies between
    // the probed 0.4 and 0.6.
    EXPECT_FALSE(IsCulled(*parallel, Vector3f(0.4f, -0.4f, -1.5f), 0.0f));
    EXPECT_TRUE(IsCulled(*parallel, Vector3f(0.6f, 0, -1.5f), 0.0f));
    EXPECT_TRUE(IsCulled(*parallel, Vector3f(0, 0, 5), 0.0f));
}

TEST(Camera, FrameSettersMoveThePlanesAtOnce)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // From z = 10 looking down -z, the probe at 8.5 is 1.5 ahead and visible. The one at -1.5 is
    // 11.5 ahead, past the far plane.
    camera->SetFrame(Vector3f(0, 0, 10), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    EXPECT_FALSE(IsCulled(*camera, Vector3f(0, 0, 8.5f), 0.0f));
    EXPECT_TRUE(IsCulled(*camera, Vector3f(0, 0, -1.5f), 0.0f));
    // Without the update flag only the local frame changes.
    camera->SetLocation(Vector3f(0, 0, 0), false);
    EXPECT_FALSE(IsCulled(*camera, Vector3f(0, 0, 8.5f), 0.0f));
    // The location is the same as in the call before; only the flag differs. It makes the camera
    // rebuild its world planes from the local frame, so the probe near the origin comes into view.
    camera->SetLocation(Vector3f(0, 0, 0), true);
    EXPECT_FALSE(IsCulled(*camera, Vector3f(0, 0, -1.5f), 0.0f));

    // Looking down +X from a parent moved to (100, 0, 0).
    Ptr<Node> parent(new Node());
    parent->GetLocal().SetTranslate(Vector3f(100, 0, 0));
    parent->AttachChild(camera);
    camera->SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    // The parent's translation reaches the camera's planes through this update. Afterwards x =
    // 101.5 is 1.5 ahead of the eye.
    parent->UpdateGS(0.0);
    EXPECT_EQ(camera->GetWorldLocation(), Vector3f(100, 0, 0));
    EXPECT_FALSE(IsCulled(*camera, Vector3f(101.5f, 0, 0), 0.0f));
    EXPECT_TRUE(IsCulled(*camera, Vector3f(0, 0, -1.5f), 0.0f));
}

TEST(Camera, SphereAcrossTheFarPlaneLeavesOnlyTheFarPlaneToTest)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    Ptr<SphereBV> bound(new SphereBV(Vector3f(0, 0, -2), 0.5f));
    EXPECT_FALSE(camera->Culled(*bound));
    // The sphere reaches from depth 1.5 to 2.5 and so crosses only the far plane at 2. The other
    // five planes have it wholly inside and lose their bits 0 to 4; the far plane keeps bit 5.
    // Bits above that belong to no plane yet and stay set.
    EXPECT_EQ(camera->GetPlaneState(), 0xFFFFFFFFu & ~0x1Fu);

    // In a draw pass the children of such a node see the same mask, and the
    // camera has all planes again afterwards.
    Ptr<Node> root(new Node());
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    // The leaf ends at depth 1.95, short of the far plane, so it clears all six bits. The edge
    // sphere spans 1.75 to 2.35 and keeps the far bit.
    leaf->GetLocal().SetTranslate(Vector3f(0, 0, -1.9f));
    leaf->modelBound->SetRadius(0.05f);
    Ptr<TestLeaf> edge(new TestLeaf("edge"));
    edge->GetLocal().SetTranslate(Vector3f(0, 0, -2.05f));
    edge->modelBound->SetRadius(0.3f);
    root->AttachChild(leaf);
    root->AttachChild(edge);
    root->UpdateGS(0.0);
    TestRenderer renderer;
    // The direct Culled call above has narrowed the mask. Starting the draw pass with it would
    // skip planes that the root has not been tested against.
    camera->SetPlaneState(0xFFFFFFFFu);
    renderer.BeginScene(camera);
    renderer.DrawScene(root);
    renderer.EndScene();
    ASSERT_EQ(leaf->draws, 1);
    ASSERT_EQ(edge->draws, 1);
    EXPECT_EQ(leaf->planeStateAtDraw, 0xFFFFFFFFu & ~0x3Fu);
    // The siblings do not share their results: the far bit that the leaf cleared for itself is set
    // again when the edge is tested.
    EXPECT_EQ(edge->planeStateAtDraw, 0xFFFFFFFFu & ~0x1Fu);
    EXPECT_EQ(camera->GetPlaneState(), 0xFFFFFFFFu);
}

TEST(Camera, ViewportsAndPlanes)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // Normalized viewport values are clamped to 0 to 1, so -0.5 becomes 0 and 2 becomes 1. The
    // pixel viewport below keeps -10 and 700 as given.
    camera->SetViewport(-0.5f, 2.0f, 1.0f, 0.0f);
    float left, right, top, bottom;
    camera->GetViewport(left, right, top, bottom);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 1.0f);
    EXPECT_EQ(top, 1.0f);
    EXPECT_EQ(bottom, 0.0f);
    EXPECT_FALSE(camera->UsesPixelViewport());
    camera->SetPixelViewport(-10, 700, 500, 20);
    camera->GetPixelViewport(left, right, top, bottom);
    EXPECT_EQ(left, -10.0f);
    EXPECT_EQ(right, 700.0f);
    EXPECT_TRUE(camera->UsesPixelViewport());

    // Returns the number of planes left. With only the six frustum planes there is nothing to pop,
    // so the count stays 6 and the two pushes below reach 8.
    EXPECT_EQ(camera->PopPlane(), 6);
    EXPECT_TRUE(camera->PushPlane(Plane3f(Vector3f(1, 0, 0), 0.0f)));
    // The probe below has y = 0.1, inside this plane, so that only the x plane can cull it.
    EXPECT_TRUE(camera->PushPlane(Plane3f(Vector3f(0, 1, 0), 0.0f)));
    EXPECT_EQ(camera->GetPlaneQuantity(), 8);
    // The extra plane x ≥ 0 culls what lies left of it.
    EXPECT_TRUE(IsCulled(*camera, Vector3f(-0.1f, 0.1f, -1.5f), 0.0f));
    EXPECT_EQ(camera->PopPlane(), 7);
    // The loop ends only because a push is refused once 32 planes are held, the number of bits in
    // the plane state.
    while (camera->PushPlane(Plane3f(Vector3f(0, 0, -1), 0.0f))) {
    }
    EXPECT_EQ(camera->GetPlaneQuantity(), 32);
}

TEST(Camera, UpdateHandsTheControllersTheElapsedTime)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    Ptr<RecordingController> controller(new RecordingController("c"));
    camera->AttachController(controller);
    camera->Update(5.0);
    EXPECT_EQ(controller->lastTime, 5.0);
    // Going back in time gives an elapsed time of 0 but still moves the stored time to 3. That is
    // why 4.5 then gives 1.5; with 5 still stored, it would count as earlier again.
    camera->Update(3.0);
    EXPECT_EQ(controller->lastTime, 0.0) << "an earlier time is no time at all";
    EXPECT_EQ(camera->GetLastUpdateTime(), 3.0);
    camera->Update(4.5);
    EXPECT_EQ(controller->lastTime, 1.5);
}

TEST(Camera, ProjectionAndViewMatrices)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustum(-2, 2, -1, 1, 0.5f, 10.0f);
    const Matrix4f negZ = camera->GetProjectionMatrixNegZ();
    EXPECT_FLOAT_EQ(negZ.m[0], 0.25f);
    EXPECT_FLOAT_EQ(negZ.m[5], 0.5f);
    // After the division by w, depth runs from 0 at the near plane to 1 at the far plane. This
    // matrix expects points in front of the eye at negative z.
    const Vector4f nearPoint = Times(negZ, Vector4f(0, 0, -0.5f, 1));
    const Vector4f farPoint = Times(negZ, Vector4f(0, 0, -10.0f, 1));
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
    const Matrix4f direct = camera->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(direct.m[10], 10.0f / 9.5f);
    EXPECT_EQ(direct.m[11], 1.0f);
    EXPECT_FLOAT_EQ(direct.m[14], 5.0f / 9.5f);
    EXPECT_EQ(direct.m[15], 0.0f);

    Ptr<ParallelCamera> parallel(new ParallelCamera());
    Matrix4f identity;
    identity.MakeIdentity();
    EXPECT_EQ(parallel->GetProjectionMatrix(), identity);
    EXPECT_EQ(parallel->GetProjectionMatrixNegZ(), identity);

    camera->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    const Matrix4f view = camera->GetViewMatrix();
    // The view matrix subtracts the camera location before projecting on the axes, so the eye
    // itself lands on the origin.
    const Vector4f eye = Times(view, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(eye, Vector4f(0, 0, 0, 1));
    // A point one step along the view direction lies on the camera's third axis.
    const Vector4f ahead = Times(view, Vector4f(2, 2, 3, 1));
    EXPECT_EQ(ahead, Vector4f(0, 0, 1, 1));
}

TEST(Camera, CulledPointsNeedsOnePlaneWithAllPointsOutside)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // Half a unit ahead, these points are in front of the near plane but between the side planes.
    // Only the near plane can cull them, and passing true as the last argument leaves that plane
    // out.
    const Vector3f beforeNear[2] = {Vector3f(0, 0, -0.5f), Vector3f(0.1f, 0, -0.5f)};
    const Vector3f spread[2] = {Vector3f(0, 0, -1.5f), Vector3f(0, 0, 5)};
    const Vector3f behind[2] = {Vector3f(0, 0, 5), Vector3f(1, 0, 5)};
    EXPECT_TRUE(camera->CulledPoints(beforeNear, 2, false));
    EXPECT_FALSE(camera->CulledPoints(beforeNear, 2, true));
    // The first point is inside every plane, so no single plane has both points outside, even
    // though the second lies behind the eye.
    EXPECT_FALSE(camera->CulledPoints(spread, 2, false));
    EXPECT_TRUE(camera->CulledPoints(behind, 2, true));
    // With no points, "all outside" would hold trivially; an empty set must count as not culled.
    EXPECT_FALSE(camera->CulledPoints(behind, 0, false));
    // Unlike Culled, the point test leaves the plane state untouched.
    EXPECT_EQ(camera->GetPlaneState(), 0xFFFFFFFFu);
    // Only active planes count.
    camera->SetPlaneState(~(1u << Camera::PLANE_NEAR));
    EXPECT_FALSE(camera->CulledPoints(beforeNear, 2, false));
}

TEST(Camera, BoundIsAPointAtTheWorldLocation)
{
    Ptr<Node> parent(new Node());
    parent->GetLocal().SetTranslate(Vector3f(10, 0, 0));
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetLocation(Vector3f(0, 0, 5));
    parent->AttachChild(camera);
    // The parent's update adds its translation to the camera's local location, (10, 0, 0) + (0, 0,
    // 5), and places the bound there.
    parent->UpdateGS(0.0);
    EXPECT_EQ(camera->GetWorldBound()->GetCenter(), Vector3f(10, 0, 5));
    EXPECT_EQ(camera->GetWorldBound()->GetRadius(), 0.0f);
}

TEST(Camera, LoadedPerspectiveCameraCullsWithItsOwnFrustum)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetName("eye");
    camera->SetFrustumFov(120.0f, 2.0f, 0.5f, 50.0f);
    camera->SetViewport(0.125f, 0.875f, 0.625f, 0.375f);
    camera->UpdateGS(0.0);
    Stream sizing;
    // Each of the six planes takes 16 bytes, four floats for its normal and constant.
    EXPECT_EQ(camera->GetDiskUsed(sizing) - camera->Spatial::GetDiskUsed(sizing), 44 + 16 * 6);

    Ptr<Object> loaded = LoadOne(SaveOne(camera));
    PerspectiveCamera* copy = As<PerspectiveCamera>(loaded);
    ASSERT_NE(copy, nullptr);
    // Compared before the copy is updated, so the load itself must bring the coefficients back;
    // the update below builds the planes from them.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(copy->GetCoeffL()[i], camera->GetCoeffL()[i]);
        EXPECT_FLOAT_EQ(copy->GetCoeffR()[i], camera->GetCoeffR()[i]);
        EXPECT_FLOAT_EQ(copy->GetCoeffB()[i], camera->GetCoeffB()[i]);
        EXPECT_FLOAT_EQ(copy->GetCoeffT()[i], camera->GetCoeffT()[i]);
    }
    float left, right, top, bottom;
    copy->GetViewport(left, right, top, bottom);
    EXPECT_EQ(right, 0.875f);
    // Wide enough to see a point far to the side, after the planes were
    // rebuilt by an update.
    copy->UpdateGS(0.0);
    // Half of 120 degrees has tangent 1.732, and aspect 2 doubles it: at depth 1 the frustum
    // reaches 3.46 to the side, past x = -3. A copy left with the default frustum would cull this
    // point.
    EXPECT_FALSE(IsCulled(*copy, Vector3f(-3, 0, -1), 0.0f));
    EXPECT_FALSE(IsCulled(*camera, Vector3f(-3, 0, -1), 0.0f));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(copy->GetPlane(i).constant, camera->GetPlane(i).constant, 1e-5f);
        EXPECT_NEAR(copy->GetPlane(i).normal.x, camera->GetPlane(i).normal.x, 1e-5f);
    }
}

TEST(Camera, PlaneQuantityOutsideTheRangeFailsTheLoad)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // The bottom value 0.375 is the marker: in the saved bytes the plane count 6 comes right after
    // it.
    camera->SetViewport(0.125f, 0.875f, 0.625f, 0.375f);
    const std::vector<uint8_t> bytes = SaveOne(camera);
    for (int32_t quantity : {33, -1}) {
        // Each round patches a fresh copy, since the search needs the original 6 behind the
        // marker. The values 33 and -1 lie just outside the allowed range.
        std::vector<uint8_t> patched = bytes;
        PatchInt32After(patched, 0.375f, 6, quantity);
        LogCapture log;
        Stream stream;
        EXPECT_FALSE(stream.Load(patched.data(), static_cast<int32_t>(patched.size())));
        EXPECT_TRUE(log.Contains("Camera::Load: plane quantity " + std::to_string(quantity) + " is outside 0 to 32"));
    }
    // More planes than the bytes hold.
    std::vector<uint8_t> patched = bytes;
    // 30 passes the range check, but the stream holds only six planes, so a second check against
    // the remaining bytes must reject it.
    PatchInt32After(patched, 0.375f, 6, 30);
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(patched.data(), static_cast<int32_t>(patched.size())));
    EXPECT_TRUE(log.Contains("Camera plane count 30 does not fit"));
}

} // namespace CameraTestLocal
