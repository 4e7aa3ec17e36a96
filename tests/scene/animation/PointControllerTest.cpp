/*
 * Checks how a PointController moves a point set, its single points and the set as a group.
 * PointFixture attaches the controller first, and the tests set speeds afterwards, because
 * attaching resets the motion to rest. UpdateGS then drives the controller with the application
 * time, and the results are read from the set's local transform and its vertex array. The last
 * tests cover saving and loading, a target that is no point set, and a patched byte stream whose
 * point count is too large.
 */
#include "scene/animation/PointController.h"

#include "core/objects/Stream.h"
#include "scene/Node.h"
#include "scene/geometry/Polypoint.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace PointControllerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The values are copied to a block of their own, so the array does not depend on the temporary
// vector that the callers pass in.
Ptr<Vector3fArray> Vectors(const std::vector<Vector3f>& values)
{
    auto* data = new Vector3f[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<Vector3fArray>(new Vector3fArray(static_cast<int32_t>(values.size()), data, 0));
}

// Three points on the x axis; the controller's time is the application time.
struct PointFixture {
    Ptr<Polypoint> points{new Polypoint(Vectors({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}))};
    PointController* controller = new PointController();

    PointFixture()
    {
        points->SetName("sparks");
        // The update times used below, 1 to 3, lie well inside this limit.
        controller->SetMaxTime(100.0);
        points->AttachController(controller);
    }
};

} // namespace

TEST(PointController, TheGroupMovesByItsSpeedTimesTheControlTimeEachUpdate)
{
    PointFixture fixture;
    fixture.controller->SetGroupLinearSpeed(1.0f);
    // Each update adds speed times the time itself, not the time since the last update: 1, then 1
    // + 2 = 3, then 3 + 3 = 6. The axis is the default one, z.
    const float expected[] = {1, 3, 6};
    for (int32_t step = 0; step < 3; ++step) {
        fixture.points->UpdateGS(step + 1.0);
        EXPECT_EQ(fixture.points->GetLocal().GetTranslate(), Vector3f(0, 0, expected[step])) << "time " << step + 1;
    }
}

TEST(PointController, PointsMoveAlongTheirOwnAxesAndTheGroupTurns)
{
    PointFixture fixture;
    ASSERT_EQ(fixture.controller->GetPointCount(), 3);
    fixture.controller->SetPointLinear(1, 2.0f, Vector3f(0, 1, 0));
    fixture.controller->SetPointLinear(2, 1.0f, Vector3f(1, 0, 0));
    // Point 2 has a speed but falls outside the two active points, so its vertex must stay at (2,
    // 0, 0).
    fixture.points->SetActiveQuantity(2);
    fixture.controller->SetGroupAngularSpeed(0.5f);
    fixture.points->UpdateGS(1.0);
    const Vector3f* vertices = fixture.points->GetVertices()->GetData();
    EXPECT_EQ(vertices[0], Vector3f(0, 0, 0));
    // Start (1, 0, 0) plus speed 2 times time 1 along y.
    EXPECT_EQ(vertices[1], Vector3f(1, 2, 0));
    // Only the points in use move.
    EXPECT_EQ(vertices[2], Vector3f(2, 0, 0));
    const Matrix3f turn = Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), 0.5f);
    EXPECT_EQ(fixture.points->GetLocal().GetMatrix(), turn);
}

TEST(PointController, AttachingDiscardsTheMotionAndALoadedControllerKeepsIt)
{
    PointFixture fixture;
    fixture.controller->SetGroupLinearSpeed(4.0f);
    fixture.controller->SetPointLinear(0, 1.0f, Vector3f(1, 0, 0));
    // Saved and loaded, the point set links its controller with its motion.
    const std::vector<uint8_t> bytes = SaveOne(fixture.points);
    Ptr<Object> loaded = LoadOne(bytes);
    Polypoint* copy = As<Polypoint>(loaded);
    ASSERT_NE(copy, nullptr);
    // Holding a reference here keeps the controller alive between its detachment from one set and
    // its attachment to the next.
    Ptr<PointController> controller(static_cast<PointController*>(copy->GetController(0)));
    ASSERT_TRUE(controller->IsDerived(PointController::TYPE));
    EXPECT_EQ(controller->GetGroupLinearSpeed(), 4.0f);
    EXPECT_EQ(controller->GetPointLinearSpeed(0), 1.0f);
    EXPECT_EQ(SaveOne(copy), bytes);

    // Attached in code to another set, it starts from rest.
    Ptr<Polypoint> other(new Polypoint(Vectors({Vector3f(0, 0, 0)})));
    copy->DetachController(controller);
    other->AttachController(controller);
    EXPECT_EQ(controller->GetGroupLinearSpeed(), 0.0f);
    // The count now follows the new set's single vertex, not the three points the loaded motion
    // had.
    EXPECT_EQ(controller->GetPointCount(), 1);
    EXPECT_EQ(controller->GetGroupLinearAxis(), Vector3f(0, 0, 1));
}

TEST(PointController, OnAnythingButAPointSetItDoesNothing)
{
    Ptr<Node> node(new Node());
    auto* controller = new PointController();
    controller->SetMaxTime(10.0);
    // Capturing starts before the attachment, so a message from either the attachment or the
    // update counts towards the one expected.
    LogCapture log;
    node->AttachController(controller);
    controller->SetGroupLinearSpeed(1.0f);
    node->UpdateGS(1.0);
    EXPECT_TRUE(node->GetLocal().IsIdentity());
    EXPECT_EQ(controller->GetPointCount(), 0);
    EXPECT_EQ(log.Count("which is no point set"), 1);
}

TEST(PointController, ARecordWithMorePointsThanBytesFailsTheLoad)
{
    PointFixture fixture;
    std::vector<uint8_t> bytes = SaveOne(fixture.points);
    // The point count 3 follows the two group axes (0, 0, 1).
    ObjectFileBytes pattern;
    for (float value : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f})
        pattern.F32(value);
    pattern.I32(3);
    auto at = std::search(bytes.begin(), bytes.end(), pattern.data.begin(), pattern.data.end());
    ASSERT_NE(at, bytes.end());
    const int32_t huge = 1 << 28;
    // Six floats of four bytes come before the count, hence offset 24. Only those four bytes
    // change, so the record claims 268435456 points without having the data for them.
    std::memcpy(&bytes[static_cast<size_t>(at - bytes.begin()) + 24], &huge, 4);
    LogCapture log;
    EXPECT_EQ(LoadOne(bytes), nullptr);
    EXPECT_TRUE(log.Contains("PointController point count"));
}

} // namespace PointControllerTestLocal
