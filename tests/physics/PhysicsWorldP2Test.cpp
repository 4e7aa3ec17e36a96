/*
 * Steps small physics worlds and checks what a step does to the clock, the bodies, the constraints
 * and the listeners. Bodies and constraints are created with new and handed to the world, while
 * shapes, terrain and listeners stay on the stack of the test. The recording listener and
 * constraint write into one shared list of strings, so a test can compare the order of calls
 * across objects. Other tests follow bodies between the active groups, the sleeping grid and the
 * static grid, and check that the lists and stored indices still agree after each move.
 */
#include "physics/PhysicsWorldP2.h"

#include "core/scene/PolySoup.h"
#include "physics/BoxShapeP2.h"
#include "physics/CollisionTriggerP2.h"
#include "physics/ConstraintP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/StepListenerP2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace PhysicsWorldP2TestLocal {

using namespace Ro3;

namespace {

// A default Matrix3f is the zero matrix, so the identity has to be filled in explicitly.
Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// The body is given the shape by address, so the callers declare the shape before the world and it
// outlives the bodies in it. The inertia is the identity, which makes angular momentum and angular
// velocity the same numbers.
RigidBodyP2* MakeBody(GeometricSchapeP2& shape, const Vector3f& position, int32_t group, float mass = 1.0f)
{
    return new RigidBodyP2(&shape, Identity(), mass, position, Identity(), false, group);
}

// Measures the shape unrotated at the origin, where the bounds hold the three minima followed by
// the three maxima, and gives a quarter of each extent to Init. A box of half extent 0.5 spans 1
// m, so it gets 0.25 on each axis.
void InitShape(GeometricSchapeP2& shape)
{
    float bounds[6];
    shape.ComputeBounds(Vector3f(0, 0, 0), Identity(), bounds);
    shape.Init((bounds[3] - bounds[0]) * 0.25f, (bounds[4] - bounds[1]) * 0.25f, (bounds[5] - bounds[2]) * 0.25f);
}

// A flat square of terrain at height y over [-size, size] in x and z.
void BuildFlatTerrain(HeightMapPolySoupP2& terrain, float y, float size)
{
    // The four corners make two triangles that share the diagonal from corner 1 to corner 2.
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physTrack"));
    const Vector3f corners[4] = {Vector3f(-size, y, -size), Vector3f(-size, y, size), Vector3f(size, y, -size),
                                 Vector3f(size, y, size)};
    for (const Vector3f& corner : corners)
        soup->GetVertices().Append(corner);
    // Both index orders wind the same way: the cross product of the first two edges points to +y
    // in each. Swapping two indices in one of them would turn that half of the square over.
    soup->GetTriangles().Append(PolySoupTriangle{{0, 1, 2}});
    soup->GetTriangles().Append(PolySoupTriangle{{3, 2, 1}});
    // One material index per triangle, both naming the single entry appended above, so this list
    // has to grow together with the triangles.
    soup->GetTriangleMaterials().Append(0);
    soup->GetTriangleMaterials().Append(0);
    terrain.AddTriangles(*soup, 0);
    // Build comes after the triangles are added and before the terrain is handed to a world.
    terrain.Build();
}

// A step listener that notes its calls under its own name and then runs an optional hook, with
// which a test changes the world in the middle of a step. The note is written before the hook, so
// a call shows up even when the hook removes the listener. Release merely counts, since the object
// lives on the stack and must not delete itself.
class RecordingListener : public StepListenerP2 {
public:
    RecordingListener(std::vector<std::string>& calls, const char* name) : mCalls(calls), mName(name) {}
    void PreStep(double time) override
    {
        mCalls.push_back(mName + ".pre");
        preTimes.push_back(time);
        if (onPre)
            onPre();
    }
    void PostStep(double time) override
    {
        mCalls.push_back(mName + ".post");
        postTimes.push_back(time);
        if (onPost)
            onPost();
    }
    void Release() override
    {
        ++releases;
        if (onRelease)
            onRelease();
    }

    // The hooks start empty and are skipped then; setting one to nullptr switches it off again.
    std::function<void()> onPre;
    std::function<void()> onRelease;
    std::function<void()> onPost;
    std::vector<double> preTimes;
    std::vector<double> postTimes;
    int releases = 0;

private:
    // Held by reference so that several recorders share one list and their calls interleave in the
    // order they happened; the list must outlive the recorder.
    std::vector<std::string>& mCalls;
    std::string mName;
};

// Notes the passes of a step. The force and prepare entries carry the world's step count at that
// moment, which shows where in the step the count moves on, and the solve entries carry the
// iteration and mode they were given.
class RecordingConstraint : public ConstraintP2 {
public:
    explicit RecordingConstraint(std::vector<std::string>& calls) : mCalls(calls) {}
    void BeginStep() override { mCalls.push_back("begin"); }
    void ApplyForces(PhysicsWorldP2& world) override
    {
        mCalls.push_back("forces@" + std::to_string(world.GetStepCount()));
    }
    void PrepareSolve(PhysicsWorldP2& world) override
    {
        mCalls.push_back("prepare@" + std::to_string(world.GetStepCount()));
    }
    void Solve(PhysicsWorldP2&, int32_t iteration, int32_t mode) override
    {
        mCalls.push_back("solve" + std::to_string(iteration) + "," + std::to_string(mode));
    }
    void EndStep() override { mCalls.push_back("end"); }
    // This answer lets the constraint go inactive when a body it is attached to falls asleep.
    bool CanDeactivate() const override { return deactivatable; }
    bool CanActivate() const override { return true; }
    bool deactivatable = true;

private:
    std::vector<std::string>& mCalls;
};

} // namespace

// The expected number is the elapsed time in steps, rounded up, less the steps already counted.
// For 0.015 s that is 1.5, so 2 are due at count 0; with a start time of 5.0 and one step counted,
// 5.015 leaves 1.
TEST(PhysicsWorldP2, StepsDueFollowTheClock)
{
    struct Case {
        double start;
        double time;
        uint32_t count;
        uint32_t due;
    };
    // Time that is not a number or lies before the start gives no steps, and so does a count that
    // is already ahead, as an unsigned difference would wrap to a huge value. A time far in the
    // future is held at the largest 32-bit number before the count is taken off.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The step is the float 0.01, a little below 0.01: 0.01 s is already past one step.
    const Case cases[] = {{0.0, 0.015, 0, 2},  {0.0, 0.015, 3, 0},  {0.0, 0.015, 2, 0}, {0.0, 0.0, 0, 0},
                          {0.0, 0.01, 0, 2},   {0.0, -1.0, 0, 0},   {5.0, 5.015, 1, 1}, {0.0, 1.0, 100, 1},
                          {0.0, nan, 0, 0},    {0.0, 1.0e30, 7, 4294967295u - 7}};
    for (const Case& c : cases) {
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        world.SetStartTime(c.start);
        world.SetStepCount(c.count);
        EXPECT_EQ(world.GetStepsDue(c.time), c.due) << c.start << " " << c.time << " " << c.count;
    }
}

TEST(PhysicsWorldP2, FreeFallGainsTwiceTheGravityImpulsePerStep)
{
    struct Case {
        int32_t steps;
    };
    const Case cases[] = {{1}, {100}};
    for (const Case& c : cases) {
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        InitShape(shape);
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        // A mass of 2 shows that the fall does not depend on it: the momentum doubles and the
        // inverse mass takes that out again.
        RigidBodyP2* body = MakeBody(shape, Vector3f(0, 0, 0), 0, 2.0f);
        world.AddBody(body);
        for (int32_t i = 0; i < c.steps; ++i)
            world.Step(false);
        const double n = c.steps;
        // The tolerances grow with the number of steps because float rounding adds up.
        EXPECT_NEAR(body->mLinearMomentum.y * body->mInverseMass, -0.1082 * n, 1e-5 * n) << c.steps;
        EXPECT_NEAR(body->mPosition.y, -0.000541 * n * (n + 1), 1e-6 * n * n) << c.steps;
        EXPECT_EQ(body->mPosition.x, 0.0f);
        EXPECT_EQ(world.GetStepCount(), static_cast<uint32_t>(c.steps));
    }
}

// One step gives nine solver calls in three groups: iterations 0 to 2 with mode 3, iteration 1
// twice with mode 1, then iterations 0 to 3 with mode 15. The step count rises between the forces
// and the prepare pass, hence forces@0 but prepare@1.
TEST(PhysicsWorldP2, StepCallsConstraintsInTheFixedPassOrder)
{
    std::vector<std::string> calls;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    world.AddConstraint(new RecordingConstraint(calls));
    world.Step(false);
    const std::vector<std::string> expected = {"begin",    "forces@0", "prepare@1", "solve0,3", "solve1,3",
                                               "solve2,3", "solve1,1", "solve1,1",  "solve0,15", "solve1,15",
                                               "solve2,15", "solve3,15", "end"};
    EXPECT_EQ(calls, expected);
    calls.clear();
    // A disabled constraint gets none of the calls, not even those that open and close a step.
    world.GetActiveConstraints()[0]->SetEnabled(false);
    world.Step(false);
    EXPECT_TRUE(calls.empty());
}

// The order is that of adding, not of creation. The second attempt to add the first listener has
// no effect, as its single entry per pass shows.
TEST(PhysicsWorldP2, ListenersRunInTheOrderAddedWithTheStepTimes)
{
    std::vector<std::string> calls;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    world.SetStartTime(2.0);
    RecordingListener first(calls, "first");
    RecordingListener second(calls, "second");
    RecordingListener third(calls, "third");
    world.AddStepListener(&second);
    world.AddStepListener(&first);
    world.AddStepListener(&third);
    world.AddStepListener(&first);
    world.Step(false);
    const std::vector<std::string> expected = {"second.pre",  "first.pre",  "third.pre",
                                               "second.post", "first.post", "third.post"};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(first.preTimes.size(), 1u);
    // The call before the step gets the time at which the step starts, here the start time itself
    // because no step is counted yet.
    EXPECT_EQ(first.preTimes[0], 2.0);
    // The time after the step is the start time plus the count times the step. The cast widens the
    // float 0.01 as it is; the double 0.01 would fail this exact comparison.
    EXPECT_EQ(first.postTimes[0], 2.0 + 1.0 * static_cast<double>(0.01f));
}

TEST(PhysicsWorldP2, ListenerRemovedDuringTheCallsIsNotCalledAndNewOnesWaitForTheNextStep)
{
    std::vector<std::string> calls;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RecordingListener remover(calls, "remover");
    RecordingListener removed(calls, "removed");
    RecordingListener late(calls, "late");
    // Runs while the world is still going through its listeners. The removed one has had its first
    // call but not its second, and the late one joins when the calls before the step are already
    // over.
    remover.onPost = [&] {
        world.RemoveStepListener(&removed);
        world.AddStepListener(&late);
    };
    world.AddStepListener(&remover);
    world.AddStepListener(&removed);
    world.Step(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover.pre", "removed.pre", "remover.post"}));
    EXPECT_EQ(removed.releases, 1);
    calls.clear();
    // Without this the hook would act again in the second step.
    remover.onPost = nullptr;
    world.Step(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover.pre", "late.pre", "remover.post", "late.post"}));

    // The same holds for the calls at the start of a step.
    calls.clear();
    remover.onPre = [&] { world.RemoveStepListener(&late); };
    // Here the late listener is removed before its turn in the first pass, so it gets neither call
    // of this step.
    world.Step(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover.pre", "remover.post"}));
    EXPECT_EQ(late.releases, 1);
    // Removing a listener that is not held calls nothing.
    world.RemoveStepListener(&late);
    EXPECT_EQ(late.releases, 1);
}

// A listener may leave from its own call; it is out of the set before it is
// released, so a release that removes it again ends at once and is not repeated.
TEST(PhysicsWorldP2, AListenerLeavingFromItsOwnCallIsReleasedOnceAndTheOthersGoOn)
{
    std::vector<std::string> calls;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RecordingListener leaving(calls, "leaving");
    RecordingListener after(calls, "after");
    // Starts true so that the false expected at the end can come only from the release hook having
    // run.
    bool heldWhileReleased = true;
    leaving.onPre = [&] { world.RemoveStepListener(&leaving); };
    // Tries to remove the listener a second time from within its release. Were it still in the
    // set, this would release it again and recurse.
    leaving.onRelease = [&] {
        heldWhileReleased = world.HasStepListener(&leaving);
        world.RemoveStepListener(&leaving);
    };
    world.AddStepListener(&leaving);
    world.AddStepListener(&after);
    world.Step(false);
    // The removal happens while the list is being walked, and the listener behind the leaving one
    // must still get its turn.
    EXPECT_EQ(calls, (std::vector<std::string>{"leaving.pre", "after.pre", "after.post"}));
    EXPECT_EQ(leaving.releases, 1);
    EXPECT_FALSE(heldWhileReleased);
    EXPECT_EQ(after.releases, 0);
}

// The box of half height 0.5 sits at 0.45 above terrain at 0, so it is 0.05 m deep. In these four
// cases the position is corrected where the count after the step is even (0 and 4) and left alone
// where it is odd (1 and 5). A reset step leaves the count as it was, so its own count decides.
TEST(PhysicsWorldP2, ResetStepNeitherCountsNorCallsListenersButStillCorrectsPositions)
{
    struct Case {
        uint32_t count;
        bool reset;
        uint32_t countAfter;
        bool corrected;
    };
    const Case cases[] = {{0, true, 0, true}, {1, true, 1, false}, {3, false, 4, true}, {4, false, 5, false}};
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        InitShape(shape);
        HeightMapPolySoupP2 terrain;
        BuildFlatTerrain(terrain, 0.0f, 10.0f);
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        world.AddTerrain(&terrain);
        RigidBodyP2* body = MakeBody(shape, Vector3f(0, 0.45f, 0), 1);
        // Without gravity the correction is the one thing that can move the box, and its momentum
        // stays zero.
        body->mNoGravity = true;
        world.AddBody(body);
        RecordingListener listener(calls, "listener");
        world.AddStepListener(&listener);
        world.SetStepCount(c.count);
        world.Step(c.reset);
        EXPECT_EQ(world.GetStepCount(), c.countAfter) << c.count;
        EXPECT_EQ(calls.empty(), c.reset) << c.count;
        // One correction lifts the box by 0.008 m, not by the full depth of 0.05 m.
        if (c.corrected)
            EXPECT_FLOAT_EQ(body->mPosition.y, 0.45f + 0.008f) << c.count;
        else
            EXPECT_EQ(body->mPosition.y, 0.45f) << c.count;
        // The correction shifts the position directly and adds no momentum, so lifting a box out
        // of the ground does not throw it upwards.
        EXPECT_EQ(body->mLinearMomentum, Vector3f(0, 0, 0));
    }
}

// The limit applies to the squared speed and includes its own value; the next float above 0.08 is
// enough to keep the body awake. Unit mass and inertia make the momenta equal to the velocities,
// so the spin cases have squares of 0.005, which sleeps, and 0.04, which does not.
TEST(PhysicsWorldP2, BodiesFallAsleepAfterHalfASecondAtOrBelowTheSpeedLimit)
{
    struct Case {
        Vector3f velocity;
        Vector3f spin;
        bool sleeps;
    };
    // 0.06² + 0.08² is exactly the float 0.01.
    const Case cases[] = {{Vector3f(0.06f, 0.08f, 0), Vector3f(0, 0, 0), true},
                          {Vector3f(0.06f, std::nextafter(0.08f, 1.0f), 0), Vector3f(0, 0, 0), false},
                          {Vector3f(0, 0, 0), Vector3f(0.05f, 0, 0.05f), true},
                          {Vector3f(0, 0, 0), Vector3f(0.2f, 0, 0), false}};
    for (const Case& c : cases) {
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        // Steps of 0.25 s: the timer reaches 0.5 exactly after two.
        PhysicsWorldP2 world(0.25f, 0.0f, 0.0f, 0.0f);
        RigidBodyP2* body = MakeBody(shape, Vector3f(0, 0, 0), 2);
        body->mLinearMomentum = c.velocity;
        body->mAngularMomentum = c.spin;
        world.AddBody(body);
        world.Step(false);
        world.Step(false);
        // The timer stands at exactly 0.5 and the body is still awake: it has to go beyond half a
        // second, which happens in the third step.
        EXPECT_FALSE(body->mSleeping);
        // A body that is too fast has its timer at 0, so slow time is counted only while it lasts.
        EXPECT_EQ(body->mSleepTimer, c.sleeps ? 0.5f : 0.0f);
        world.Step(false);
        EXPECT_EQ(body->mSleeping, c.sleeps);
        // A sleeping body leaves its group, while one that stays awake keeps its place there.
        EXPECT_EQ(world.GetGroup(2).GetQuantity(), c.sleeps ? 0 : 1);
        if (c.sleeps) {
            EXPECT_EQ(body->mLinearMomentum, Vector3f(0, 0, 0));
            EXPECT_EQ(body->mAngularMomentum, Vector3f(0, 0, 0));
            // Sleeping bodies are not integrated.
            const Vector3f position = body->mPosition;
            // Momentum written into a sleeping body does not wake it; that takes a call to WakeUp.
            body->mLinearMomentum = Vector3f(1, 0, 0);
            world.Step(false);
            EXPECT_EQ(body->mPosition, position);
        }
    }
}

TEST(PhysicsWorldP2, WakingUpRestartsTheSleepTimer)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    // Steps of 0.25 s: asleep after the third slow step (0.75 > 0.5).
    PhysicsWorldP2 world(0.25f, 0.0f, 0.0f, 0.0f);
    RigidBodyP2* body = MakeBody(shape, Vector3f(0, 0, 0), 2);
    world.AddBody(body);
    for (int i = 0; i < 3; ++i)
        world.Step(false);
    ASSERT_TRUE(body->mSleeping);
    EXPECT_EQ(body->mSleepTimer, 0.75f);
    // The timer must go back to 0 here. Left at 0.75, it would still be beyond the limit and the
    // next slow step would put the body to sleep again.
    world.WakeUp(body);
    EXPECT_FALSE(body->mSleeping);
    EXPECT_EQ(body->mSleepTimer, 0.0f);
    // A fresh half second of slowness before it sleeps again.
    world.Step(false);
    world.Step(false);
    EXPECT_FALSE(body->mSleeping);
    EXPECT_EQ(body->mSleepTimer, 0.5f);
    world.Step(false);
    EXPECT_TRUE(body->mSleeping);
}

// The box from −31.75 to 31.75 touches cells −32 to 31, which is 64 on each axis and 64³ = 262144
// in total. From −32 to 32 it touches 65, and 65³ = 274625 is over the limit. The slab is thin but
// covers 2001 × 2 × 2001 cells, about eight million.
TEST(PhysicsWorldP2, StaticBoxesTheStaticGridCannotFileAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3f halfExtents;
        Vector3f position;
        bool added;
    };
    // The static grid files a box under at most 2^18 cells of 1 m: 64 cells on
    // each axis fit, 65 do not.
    const Case cases[] = {{"64 cells a side", Vector3f(31.75f, 31.75f, 31.75f), Vector3f(0, 0, 0), true},
                          {"65 cells a side", Vector3f(32, 32, 32), Vector3f(0, 0, 0), false},
                          {"a ground slab of 2 km", Vector3f(1000, 0.5f, 1000), Vector3f(0, -0.5f, 0), false},
                          {"a position that is not a number", Vector3f(1, 1, 1), Vector3f(nan, 0, 0), false},
                          {"an ordinary box", Vector3f(2, 1, 2), Vector3f(0, -1, 0), true}};
    for (const Case& c : cases) {
        BoxShapeP2 shape(c.halfExtents.x, c.halfExtents.y, c.halfExtents.z);
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        // The static flag, not the group, sends this body to the static grid.
        RigidBodyP2* fixed = new RigidBodyP2(&shape, Identity(), 1.0f, c.position, Identity(), true, 1);
        LogCapture log;
        EXPECT_EQ(world.AddBody(fixed), c.added) << c.name;
        EXPECT_EQ(log.Contains("PhysicsWorldP2::AddBody: the static body's box"), !c.added) << c.name;
        EXPECT_EQ(log.Contains("cannot be filed in the static grid of 262144 buckets"), !c.added) << c.name;
        // Owned all the same, and deleted with the world.
        ASSERT_EQ(world.GetBodies().GetQuantity(), 1) << c.name;
        // A refused box leaves the grid untouched instead of being filed in part.
        EXPECT_EQ(world.GetStaticGrid().GetOccupiedQuantity() > 0, c.added) << c.name;
        // The grid itself has nothing to say about a refused box.
        EXPECT_EQ(log.Count("HashGridP2::"), 0) << c.name;
    }
}

// The entry's box obeys the same limit as a static body: an edge from −2.5 to 2.5 touches 6 cells,
// 216 in total, while −100 to 100 touches 201 on each axis, over eight million.
TEST(PhysicsWorldP2, TriggerEntriesTheStaticGridCannotFileAreRefused)
{
    struct Case {
        float halfEdge;
        bool added;
    };
    const Case cases[] = {{2.5f, true}, {100.0f, false}};
    for (const Case& c : cases) {
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        // Three minima followed by three maxima, the same layout as the bounds of a shape.
        const float box[6] = {-c.halfEdge, -c.halfEdge, -c.halfEdge, c.halfEdge, c.halfEdge, c.halfEdge};
        LogCapture log;
        EXPECT_EQ(world.AddStaticBody(new CollisionTriggerP2(box, nullptr)), c.added) << c.halfEdge;
        EXPECT_EQ(log.Contains("PhysicsWorldP2::AddStaticBody: the entry's box"), !c.added) << c.halfEdge;
        // As with bodies, a refused entry is still in the world's list.
        EXPECT_EQ(world.GetBodies().GetQuantity(), 1);
        EXPECT_EQ(world.GetStaticGrid().GetOccupiedQuantity() > 0, c.added) << c.halfEdge;
    }
}

// Five steps of 0.25 s make 1.25 s, well beyond the half second after which a body at rest would
// sleep.
TEST(PhysicsWorldP2, NeverSleepingAndDisabledBodiesAreNotPutToSleep)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.25f, 0.0f, 0.0f, 0.0f);
    RigidBodyP2* awake = MakeBody(shape, Vector3f(0, 0, 0), 0);
    awake->mNeverSleeps = true;
    RigidBodyP2* disabled = MakeBody(shape, Vector3f(5, 0, 0), 0);
    disabled->mDisabled = true;
    // If it were integrated, this momentum would carry the body 0.25 m along x in each step.
    disabled->mLinearMomentum = Vector3f(1, 0, 0);
    world.AddBody(awake);
    world.AddBody(disabled);
    for (int i = 0; i < 5; ++i)
        world.Step(false);
    EXPECT_FALSE(awake->mSleeping);
    EXPECT_FALSE(disabled->mSleeping);
    EXPECT_EQ(disabled->mPosition, Vector3f(5, 0, 0));
    // The timer of a body that never sleeps does not even start to run.
    EXPECT_EQ(awake->mSleepTimer, 0.0f);
}

TEST(PhysicsWorldP2, SleepAndWakeMoveBodiesAndTheirConstraints)
{
    std::vector<std::string> calls;
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* a = MakeBody(shape, Vector3f(0, 0, 0), 1);
    RigidBodyP2* b = MakeBody(shape, Vector3f(3, 0, 0), 1);
    RigidBodyP2* c = MakeBody(shape, Vector3f(6, 0, 0), 1);
    world.AddBody(a);
    world.AddBody(b);
    world.AddBody(c);
    RecordingConstraint* constraint = new RecordingConstraint(calls);
    world.AddConstraint(constraint);
    // AddConstraint alone does not tie the constraint to a body; attaching it is what makes it
    // follow this body into sleep and back.
    a->AttachConstraint(constraint);
    a->mLinearMomentum = Vector3f(1, 2, 3);

    // The second argument is the body's index in its group, which saves a search when it is right.
    world.PutToSleep(a, 0);
    EXPECT_TRUE(a->mSleeping);
    EXPECT_EQ(a->mLinearMomentum, Vector3f(0, 0, 0));
    // The last body takes the sleeper's place.
    ASSERT_EQ(world.GetGroup(1).GetQuantity(), 2);
    EXPECT_EQ(world.GetGroup(1)[0], c);
    // Its box of 1 m around the origin covers 2 × 2 × 2 cells of 2 m.
    EXPECT_EQ(world.GetSleepingGrid().GetOccupiedQuantity(), 8);
    EXPECT_FALSE(constraint->IsActive());
    EXPECT_EQ(world.GetActiveConstraints().GetQuantity(), 0);

    calls.clear();
    world.WakeUp(a);
    EXPECT_FALSE(a->mSleeping);
    // A woken body goes to the end of its group and does not get its old place back, so the order
    // is now c, b, a.
    EXPECT_EQ(world.GetGroup(1)[2], a);
    EXPECT_EQ(world.GetSleepingGrid().GetOccupiedQuantity(), 0);
    EXPECT_TRUE(constraint->IsActive());
    // Activation applies the forces and prepares at once.
    EXPECT_EQ(calls, (std::vector<std::string>{"forces@0", "prepare@0"}));
    // Waking a body that is awake changes nothing; a second entry in the group would let it be
    // stepped twice.
    world.WakeUp(a);
    EXPECT_EQ(world.GetGroup(1).GetQuantity(), 3);

    // A wrong index is looked up rather than trusted.
    world.PutToSleep(b, 2);
    EXPECT_TRUE(b->mSleeping);
    EXPECT_EQ(world.GetGroup(1).GetQuantity(), 2);
    EXPECT_EQ(world.GetGroup(1)[0], c);
    EXPECT_EQ(world.GetGroup(1)[1], a);
}

// The four bodies go to four different places: static grid, sleeping grid, group 3, and for the
// group that does not exist just the list of bodies.
TEST(PhysicsWorldP2, AddingPlacesBodiesByTheirFlagsAndGroup)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* fixed = new RigidBodyP2(&shape, Identity(), 1.0f, Vector3f(0, 0, 0), Identity(), true, 1);
    RigidBodyP2* asleep = MakeBody(shape, Vector3f(5, 0, 0), 2);
    // Set before the body is added, because AddBody reads the flag to choose between the sleeping
    // grid and the group.
    asleep->mSleeping = true;
    RigidBodyP2* moving = MakeBody(shape, Vector3f(9, 0, 0), 3);
    RigidBodyP2* stray = MakeBody(shape, Vector3f(20, 0, 0), 7);
    EXPECT_TRUE(world.AddBody(fixed));
    EXPECT_TRUE(world.AddBody(asleep));
    EXPECT_TRUE(world.AddBody(moving));
    LogCapture log;
    EXPECT_FALSE(world.AddBody(stray));
    EXPECT_TRUE(log.Contains("PhysicsWorldP2::AddBody: group 7 is not 0 to 3"));
    // The refused body counts too: it is held by the world but takes no part in the steps, which
    // is why its position is unchanged below.
    EXPECT_EQ(world.GetBodies().GetQuantity(), 4);
    EXPECT_EQ(world.GetStaticGrid().GetOccupiedQuantity(), 8);
    EXPECT_GT(world.GetSleepingGrid().GetOccupiedQuantity(), 0);
    EXPECT_EQ(world.GetGroup(3).GetQuantity(), 1);
    // The static body was created with group 1 but is not entered there.
    EXPECT_EQ(world.GetGroup(1).GetQuantity(), 0);
    world.Step(false);
    EXPECT_EQ(fixed->mPosition, Vector3f(0, 0, 0));
    EXPECT_EQ(stray->mPosition, Vector3f(20, 0, 0));
    EXPECT_LT(moving->mPosition.y, 0.0f);
}

TEST(PhysicsWorldP2, RemovingABodyClearsItsPlacesAndItsPartnersExclusions)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* a = MakeBody(shape, Vector3f(0, 0, 0), 1);
    RigidBodyP2* b = MakeBody(shape, Vector3f(0, 0, 0), 1);
    RigidBodyP2* fixed = new RigidBodyP2(&shape, Identity(), 1.0f, Vector3f(0, 0, 0), Identity(), true, 1);
    world.AddBody(a);
    world.AddBody(b);
    world.AddBody(fixed);
    // An exclusion is recorded in both bodies, so either one can be asked.
    world.ExcludeCollisionPair(a, b);
    world.ExcludeCollisionPair(fixed, b);
    EXPECT_TRUE(a->Excludes(b));
    EXPECT_TRUE(b->Excludes(a));
    // The partners must drop their entries, or they would hold a pointer to a body that has left
    // the world. From here on b is used only as a value to compare with.
    world.RemoveBody(b);
    EXPECT_FALSE(a->Excludes(b));
    EXPECT_FALSE(fixed->Excludes(b));
    EXPECT_EQ(world.GetGroup(1).GetQuantity(), 1);
    EXPECT_EQ(world.GetBodies().GetQuantity(), 2);
    world.RemoveBody(fixed);
    EXPECT_EQ(world.GetStaticGrid().GetOccupiedQuantity(), 0);
    EXPECT_EQ(world.GetBodies().GetQuantity(), 1);
}

// A constraint stores its place in the full list and another in the active list. Leaving a list
// moves its last entry into the gap, so the stored index of the moved one has to be rewritten: the
// third goes from active index 2 to 0.
TEST(PhysicsWorldP2, ConstraintListsKeepTheirIndicesAndRemovalDetachesFromBodies)
{
    std::vector<std::string> calls;
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* body = MakeBody(shape, Vector3f(0, 0, 0), 1);
    world.AddBody(body);
    RecordingConstraint* first = new RecordingConstraint(calls);
    RecordingConstraint* second = new RecordingConstraint(calls);
    RecordingConstraint* third = new RecordingConstraint(calls);
    world.AddConstraint(first);
    world.AddConstraint(second);
    world.AddConstraint(third);
    body->AttachConstraint(first);
    body->AttachConstraint(second);
    EXPECT_EQ(third->GetIndex(), 2);
    EXPECT_EQ(third->GetActiveIndex(), 2);
    world.DeactivateConstraint(first);
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(world.GetActiveConstraints()[0], third);
    EXPECT_EQ(third->GetActiveIndex(), 0);
    // Deactivating an inactive constraint must do nothing; a stale active index could otherwise
    // take out the third, which now stands at 0.
    world.DeactivateConstraint(first);
    EXPECT_EQ(world.GetActiveConstraints().GetQuantity(), 2);

    // The constraint leaves the body's attached list as well as the world's, and the last entry
    // again fills the gap.
    world.RemoveConstraint(first);
    EXPECT_EQ(world.GetConstraints()[0], third);
    EXPECT_EQ(third->GetIndex(), 0);
    ASSERT_EQ(body->GetAttachedConstraints()->GetQuantity(), 1);
    EXPECT_EQ((*body->GetAttachedConstraints())[0], second);
    // Sleeping asks only the constraints still attached.
    world.PutToSleep(body, 0);
    EXPECT_FALSE(second->IsActive());
    EXPECT_TRUE(third->IsActive());
}

// The given indices refer to the full list of constraints. The call replaces the whole active
// list, so constraints that are not named become inactive.
TEST(PhysicsWorldP2, SettingTheActiveConstraintsTakesTheListedOnesInTheirOrderWithoutTheirForces)
{
    std::vector<std::string> calls;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RecordingConstraint* constraints[4];
    for (RecordingConstraint*& constraint : constraints) {
        constraint = new RecordingConstraint(calls);
        world.AddConstraint(constraint);
    }
    // One constraint starts out inactive to show that being listed is enough to activate it.
    world.DeactivateConstraint(constraints[0]);
    calls.clear();
    // The third, the first, again the third (skipped), then indices that name none.
    const int32_t order[] = {2, 0, 2, 4, -1};
    // Four constraints have the indices 0 to 3, so 4 lies just past the end. Of the five entries
    // two remain, the third constraint and then the first.
    world.SetActiveConstraints(order, 5);
    // Unlike waking a body, this runs neither the force nor the prepare pass.
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(world.GetActiveConstraints().GetQuantity(), 2);
    EXPECT_EQ(world.GetActiveConstraints()[0], constraints[2]);
    EXPECT_EQ(world.GetActiveConstraints()[1], constraints[0]);
    EXPECT_EQ(constraints[2]->GetActiveIndex(), 0);
    EXPECT_EQ(constraints[0]->GetActiveIndex(), 1);
    EXPECT_TRUE(constraints[0]->IsActive());
    EXPECT_FALSE(constraints[1]->IsActive());
    EXPECT_FALSE(constraints[3]->IsActive());
    // The lists stay sound: deactivating and activating work as before.
    world.DeactivateConstraint(constraints[2]);
    ASSERT_EQ(world.GetActiveConstraints().GetQuantity(), 1);
    EXPECT_EQ(constraints[0]->GetActiveIndex(), 0);
    world.ActivateConstraint(constraints[3]);
    EXPECT_EQ(world.GetActiveConstraints()[1], constraints[3]);
    world.Step(false);
    // Activating the fourth constraint may add entries of its own, so the test counts the calls
    // that open the step, one for each of the two active constraints.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 2);
}

} // namespace PhysicsWorldP2TestLocal
