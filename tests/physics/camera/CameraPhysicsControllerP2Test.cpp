/*
 * Drives a camera through its physics controller by calling Update with chosen times, then reads
 * the result back from the camera. The first update fixes the start of the flight, and later times
 * move position and field of view from their start to their end values. Jolts run on a schedule of
 * their own and roll the camera by a random value. The tests follow those values with a second
 * generator of the same seed, which must be drawn from exactly as often as the controller's.
 */
#include "core/math/MwcRandom.h"
#include "core/objects/Ptr.h"
#include "physics/camera/CameraPhysicsControllerP2.h"
#include "scene/CameraProjections.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CameraPhysicsControllerP2TestLocal {

using namespace Ro3;

// A camera with the controller attached, which is how an update of the controller reaches the
// camera. Both are held by Ptr for the length of a test.
struct Flight {
    Ptr<PerspectiveCamera> camera{new PerspectiveCamera()};
    Ptr<CameraPhysicsControllerP2> controller{new CameraPhysicsControllerP2()};
    Flight() { camera->AttachController(controller.Get()); }
};

TEST(CameraPhysicsControllerP2, ScenesMakeItByItsTypeNameUnderTheControllerRecord)
{
    const Rtti* type = Rtti::Find("CameraPhysicsControllerP2");
    ASSERT_NE(nullptr, type);
    ASSERT_NE(nullptr, type->GetBase());
    EXPECT_STREQ("Ro3.Controller", type->GetBase()->GetName());
    // The factory is found through the type record alone, so this fails if the class is known by
    // name but cannot be made from it.
    Object::FactoryFunction factory = Object::FindFactory(*type);
    ASSERT_NE(nullptr, factory);
    Ptr<Object> made(factory());
    EXPECT_TRUE(made->IsExactly(CameraPhysicsControllerP2::TYPE));
}

// Nothing stores the controller's fields, so a freshly made one must already
// give a usable camera: 60 degrees, near 0.1, far 1000, at the origin looking
// down -z, with no roll, and never a NaN.
TEST(CameraPhysicsControllerP2, AFreshControllerGivesAUsableCameraAtOnce)
{
    Flight flight;
    ASSERT_TRUE(flight.controller->Update(10.0));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    flight.camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // The 60 degrees span the width: tan(30) * 0.1 is about 0.0577 for half the width at the near
    // plane, and three quarters of that, about 0.0433, is half the height.
    const float up = std::tan(30.0f * 3.14159265358979f / 180.0f) * 0.1f * 0.75f;
    EXPECT_FLOAT_EQ(up, uMax);
    EXPECT_FLOAT_EQ(-up, uMin);
    EXPECT_FLOAT_EQ(up / 0.75f, rMax);
    EXPECT_FLOAT_EQ(0.1f, dMin);
    EXPECT_FLOAT_EQ(1000.0f, dMax);
    const Vector3f location = flight.camera->GetLocation();
    EXPECT_EQ(0.0f, location.x);
    EXPECT_EQ(0.0f, location.y);
    EXPECT_EQ(0.0f, location.z);
    EXPECT_FLOAT_EQ(-1.0f, flight.camera->GetWorldDirection().z);
    EXPECT_FLOAT_EQ(1.0f, flight.camera->GetWorldUp().y);
}

TEST(CameraPhysicsControllerP2, TheFlightRunsFromStartToEndAndStaysThere)
{
    Flight flight;
    flight.controller->SetPositions(Vector3f(0, 0, 0), Vector3f(10, 20, 0));
    flight.controller->SetFieldsOfView(60.0f, 90.0f);
    flight.controller->SetDuration(2.0);
    struct Row {
        double time;
        float x;
        float fieldOfView;
    };
    // The first update at 5.0 starts the flight of 2 seconds. At 6.0 half of it is done, giving x
    // = 5 and 75 degrees, and from 7.0 on the end values hold, even at 12.0.
    const Row rows[] = {{5.0, 0.0f, 60.0f}, {6.0, 5.0f, 75.0f}, {7.0, 10.0f, 90.0f}, {12.0, 10.0f, 90.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        ASSERT_TRUE(flight.controller->Update(row.time));
        EXPECT_FLOAT_EQ(row.x, flight.camera->GetLocation().x);
        EXPECT_FLOAT_EQ(row.x * 2.0f, flight.camera->GetLocation().y);
        // Dividing by 360 instead of 180 turns the full angle into radians and halves it in one
        // go.
        const float up = std::tan(row.fieldOfView * 3.14159265358979f / 360.0f) * 0.1f * 0.75f;
        EXPECT_FLOAT_EQ(up, flight.camera->GetUMax());
    }
    // The later updates must not have moved the start.
    EXPECT_EQ(5.0, flight.controller->GetStartTime());
}

TEST(CameraPhysicsControllerP2, AFlightOfNoDurationEndsAtOnceWithoutNaN)
{
    Flight flight;
    flight.controller->SetPositions(Vector3f(0, 0, 0), Vector3f(4, 0, 0));
    flight.controller->SetDuration(0.0);
    // On the first update both the elapsed time and the duration are 0, so a plain quotient would
    // be 0 / 0. The camera is expected at the end position instead.
    ASSERT_TRUE(flight.controller->Update(3.0));
    EXPECT_FLOAT_EQ(4.0f, flight.camera->GetLocation().x);
}

TEST(CameraPhysicsControllerP2, JoltsComeOnTheirScheduleAndRollAboutTheViewingAxis)
{
    Flight flight;
    flight.controller->SetJolt(90.0f, 1.0f);
    // Seeded like the controller's generator. It may be drawn from only in rows that jolt, or the
    // two sequences run apart.
    MwcRandom expected(0);
    struct Row {
        double time;
        bool jolts;
    };
    // The last jolt time starts at 0: the first update jolts when its time is
    // an interval past 0, later ones an interval after the last jolt.
    const Row rows[] = {{10.0, true}, {10.5, false}, {10.99, false}, {11.0, true}, {11.2, false}, {13.0, true}};
    // With an interval of 1, the jolt at 10.0 rules out 10.5 and 10.99, and 11.0 is just far
    // enough. At 13.0 two intervals have passed, yet only one value is drawn.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        ASSERT_TRUE(flight.controller->Update(row.time));
        if (row.jolts) {
            const float value = static_cast<float>(expected.NextUnit() - 0.5);
            EXPECT_EQ(value, flight.controller->GetJoltValue());
            // The roll turns the up vector about the viewing axis (-z) by
            // 90 degrees times the jolt value.
            const float angle = 90.0f * 3.14159265358979f / 180.0f * value;
            EXPECT_NEAR(std::cos(angle), flight.camera->GetWorldUp().y, 1e-5f);
            EXPECT_NEAR(0.0f, flight.camera->GetWorldUp().z, 1e-5f);
            EXPECT_NEAR(-1.0f, flight.camera->GetWorldDirection().z, 1e-5f);
        } else {
            // A jolt lasts for one update: the next one off schedule sets the value back to 0 and
            // the camera upright.
            EXPECT_EQ(0.0f, flight.controller->GetJoltValue());
            EXPECT_FLOAT_EQ(1.0f, flight.camera->GetWorldUp().y);
        }
    }
}

TEST(CameraPhysicsControllerP2, WithoutAmplitudeTheGeneratorStillAdvancesOnScheduleButNothingRolls)
{
    Flight flight;
    flight.controller->SetJolt(0.0f, 0.0f);
    MwcRandom expected(0);
    for (int i = 1; i <= 4; ++i) {
        // The times are 2, 3, 4 and 5. With an interval of 0 each update is due, so each draws one
        // value.
        ASSERT_TRUE(flight.controller->Update(1.0 + i));
        expected.NextUnit();
        EXPECT_FLOAT_EQ(1.0f, flight.camera->GetWorldUp().y);
    }
    // With no amplitude the draws cannot be seen in the camera, so the states of both generators
    // are compared word by word.
    uint32_t got[MwcRandom::kStateWords];
    uint32_t want[MwcRandom::kStateWords];
    flight.controller->GetRandom().GetState(got);
    expected.GetState(want);
    for (int i = 0; i < MwcRandom::kStateWords; ++i)
        EXPECT_EQ(want[i], got[i]);
}

} // namespace CameraPhysicsControllerP2TestLocal
