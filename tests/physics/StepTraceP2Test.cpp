// A step watched through its trace: the phases in the fixed order with their
// pass counts and modes, the positional pass in every fourth step, and the
// terrain sampled at the probe vertices and a third along each probe edge.
#include "physics/StepTraceP2.h"

#include "physics/BoxShapeP2.h"
#include "physics/ConstraintP2.h"
#include "physics/PhysicsWorldP2.h"
#include "PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StepTraceP2TestLocal {

using namespace Ro3;
using Ro3Test::BuildFlatTerrain;
using Ro3Test::InitWithQuarterMargins;
using Ro3Test::NewBody;

namespace {

// The two solve phases are shortened to "contacts" and "constraints". TheStepsTable spells its
// entries the same way, so a name changed here has to change there too.
std::string PhaseName(StepTraceP2::Phase phase)
{
    switch (phase) {
    case StepTraceP2::PHASE_BEGIN_STEP:
        return "begin";
    case StepTraceP2::PHASE_SAVE_STATES:
        return "save";
    case StepTraceP2::PHASE_BODY_FORCES:
        return "body forces";
    case StepTraceP2::PHASE_CONSTRAINT_FORCES:
        return "constraint forces";
    case StepTraceP2::PHASE_STEP_COUNTED:
        return "count";
    case StepTraceP2::PHASE_MOMENTA:
        return "momenta";
    case StepTraceP2::PHASE_CLEAR_CONTACTS:
        return "clear contacts";
    case StepTraceP2::PHASE_INTEGRATE:
        return "integrate";
    case StepTraceP2::PHASE_COLLIDE:
        return "collide";
    case StepTraceP2::PHASE_SORT_CONTACTS:
        return "sort";
    case StepTraceP2::PHASE_RESTORE_STATES:
        return "restore";
    case StepTraceP2::PHASE_PREPARE_CONTACTS:
        return "prepare contacts";
    case StepTraceP2::PHASE_PREPARE_CONSTRAINTS:
        return "prepare constraints";
    case StepTraceP2::PHASE_SOLVE_CONTACTS:
        return "contacts";
    case StepTraceP2::PHASE_SOLVE_CONSTRAINTS:
        return "constraints";
    case StepTraceP2::PHASE_END_STEP:
        return "end";
    case StepTraceP2::PHASE_UPDATE_SLEEP:
        return "sleep";
    }
    // A phase without a case comes out as "?", which no entry of TheStepsTable contains, so the
    // comparison of phases fails instead of passing over it.
    return "?";
}

struct Sample {
    const RigidBodyP2* body;
    // Number of the probe edge the sample lies on, or -1 for a sample at a probe vertex.
    int32_t edge;
    Vector3f point;
};

// Turns the callbacks of a step into plain lists that a test can compare afterwards. The lists are
// never cleared, so a recorder kept over several steps holds them one after another.
class Recorder : public StepTraceP2 {
public:
    // A negative iteration or mode is left out of the text. Iteration 2 with mode 3 gives
    // "constraints 2,3", mode 0 alone gives "collide 0", and with neither only the name remains.
    void OnPhase(const PhysicsWorldP2& world, Phase phase, int32_t iteration, int32_t mode) override
    {
        std::string line = PhaseName(phase);
        if (iteration >= 0)
            line += " " + std::to_string(iteration) + ",";
        // The space is needed only when no iteration was written, since after "constraints 2," the
        // mode follows directly.
        if (mode >= 0)
            line += (iteration >= 0 ? "" : " ") + std::to_string(mode);
        phases.push_back(line);
        // Mode 1 marks the positional pass. The count is read while the step runs, after the count
        // phase, so a step begun at 3 is recorded as 4.
        if (phase == PHASE_COLLIDE && mode == 1)
            positionalCounts.push_back(world.GetStepCount());
        if (phase == PHASE_COLLIDE) {
            // Each collision pass opens its own list here, before its samples arrive, because
            // OnTerrainSample appends to the last list.
            samples.push_back({});
            if (watched != nullptr)
                poses.push_back({watched->mOrientation, watched->mPosition});
        }
    }
    void OnTerrainSample(const RigidBodyP2& body, int32_t edge, const Vector3f& point) override
    {
        // The assertion also returns from this function when it fails, so back() is not reached on
        // an empty vector.
        ASSERT_FALSE(samples.empty()) << "a terrain sample outside a collision pass";
        samples.back().push_back({&body, edge, point});
    }

    struct Pose {
        Matrix3f orientation;
        Vector3f position;
    };

    // The body whose pose each collision pass starts from is kept.
    const RigidBodyP2* watched = nullptr;
    // Filled only while a body is watched. When that is set before the first step, poses[i]
    // belongs to samples[i].
    std::vector<Pose> poses;
    std::vector<std::string> phases;
    std::vector<uint32_t> positionalCounts;
    // The samples of each collision pass.
    std::vector<std::vector<Sample>> samples;
};

// The step as the world's algorithm lists it: 22 items, with the three
// restitution passes, the two constraint-only passes, the forces entering the
// momenta a second time, the four sticking passes and the positional pass.
std::vector<std::string> TheStepsTable(bool reset, bool positional)
{
    // An ordinary step without the positional pass comes to 33 entries, one with it to 34. A reset
    // step has one fewer, as it lacks "count".
    std::vector<std::string> table = {"begin", "save", "body forces", "constraint forces"};
    if (!reset)
        table.push_back("count");
    for (const char* phase : {"momenta", "clear contacts", "integrate", "collide 0", "sort", "restore",
                              "prepare contacts", "prepare constraints"})
        table.push_back(phase);
    // The entries run "contacts 0", "constraints 0,3", "contacts 0", "constraints 1,3" and so on.
    // The contact passes carry only a mode, the constraint passes an iteration and a mode.
    for (int i = 0; i < 3; ++i) {
        table.push_back("contacts 0");
        table.push_back("constraints " + std::to_string(i) + ",3");
    }
    // Both passes report iteration 1 and mode 1, so the same entry stands twice and the iteration
    // does not count up here.
    table.push_back("constraints 1,1");
    table.push_back("constraints 1,1");
    table.push_back("momenta");
    // Same alternation as above, but with contact mode 1, constraint mode 15 and iterations 0 to
    // 3.
    for (int i = 0; i < 4; ++i) {
        table.push_back("contacts 1");
        table.push_back("constraints " + std::to_string(i) + ",15");
    }
    // The second integration comes before the positional pass, which therefore collides the bodies
    // at their new pose and not at the predicted one.
    table.push_back("integrate");
    if (positional)
        table.push_back("collide 1");
    table.push_back("end");
    table.push_back("sleep");
    return table;
}

// Gives the world a constraint to carry through the constraint phases while adding no force of its
// own, so the motion is that of the box on the ground alone.
class QuietConstraint : public ConstraintP2 {
public:
    void ApplyForces(PhysicsWorldP2&) override {}
    void PrepareSolve(PhysicsWorldP2&) override {}
    bool CanDeactivate() const override { return false; }
    bool CanActivate() const override { return true; }
};

// A box resting a few centimetres deep in flat ground, with a constraint.
struct Scene {
    // The box reaches 0.3 below its centre and the centre stands at 0.28, so when upright its
    // underside lies 0.02 under the ground at height 0. The world keeps calling the recorder by
    // its address, so a Scene has to stay where it was built.
    explicit Scene(const Matrix3f& orientation = Ro3Test::IdentityMatrix())
        : world(0.01f, 0.0f, -5.41f, 0.0f), shape(0.5f, 0.3f, 0.4f)
    {
        InitWithQuarterMargins(shape);
        BuildFlatTerrain(terrain, 0.0f, 20.0f);
        world.AddTerrain(&terrain);
        body = new RigidBodyP2(&shape, Ro3Test::IdentityMatrix(), 2.0f, Vector3f(1, 0.28f, -2), orientation, false,
                               1);
        world.AddBody(body);
        world.AddConstraint(new QuietConstraint());
        world.SetStepTrace(&recorder);
    }

    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    HeightMapPolySoupP2 terrain;
    RigidBodyP2* body;
    Recorder recorder;
};

} // namespace

TEST(StepTraceP2, AStepRunsThePhasesOfTheTableWithTheirPassCountsAndModes)
{
    struct Case {
        uint32_t count;
        bool reset;
        bool positional;
    };
    // The positional pass follows the count after the step: 3 -> 4 has it, and
    // a reset step at 4 keeps the count and so has it again.
    const Case cases[] = {{0, false, false}, {3, false, true}, {4, false, false},
                          {4, true, true},   {5, true, false}, {7, false, true}};
    // A fresh scene for each case keeps the recorded phases to a single step. Setting the count
    // puts the world just before the step of interest: 7 counts on to 8 and has the positional
    // pass, while a reset step stays at 5 and has none.
    for (const Case& c : cases) {
        Scene scene;
        scene.world.SetStepCount(c.count);
        scene.world.Step(c.reset);
        // Comparing the whole lists checks order, number of passes, iterations and modes at once.
        EXPECT_EQ(scene.recorder.phases, TheStepsTable(c.reset, c.positional)) << c.count << " " << c.reset;
        // The contacts found at the predicted pose are what the passes worked on.
        EXPECT_GT(scene.world.GetContacts().GetQuantity(), 0) << c.count;
    }
}

TEST(StepTraceP2, ThePositionalPassRunsInEveryFourthStepOnly)
{
    Scene scene;
    for (int i = 0; i < 17; ++i)
        scene.world.Step(false);
    // The seventeen steps count from 1 to 17. The last one goes past 16 to show that the pass does
    // not come again right after a multiple of four.
    EXPECT_EQ(scene.recorder.positionalCounts, (std::vector<uint32_t>{4, 8, 12, 16}));
}

TEST(StepTraceP2, TheTerrainIsAskedAtEveryProbeVertexAndAThirdAlongEveryProbeEdge)
{
    struct Case {
        const char* name;
        Matrix3f orientation;
        uint32_t count;
        // Collision passes in the step: the positional one follows at count 3.
        size_t passes;
    };
    Vector3f axis(0.3f, 1.0f, -0.5f);
    axis.Normalize();
    // Turning about a slanted axis makes each coordinate of a sample depend on the orientation, so
    // points taken without the rotation would not match.
    const Matrix3f tilted = Matrix3f::FromAxisAngle(axis, 0.7f);
    const Case cases[] = {{"upright", Ro3Test::IdentityMatrix(), 0, 1}, {"tilted", tilted, 0, 1},
                          {"tilted with the positional pass", tilted, 3, 2}};
    for (const Case& c : cases) {
        Scene scene(c.orientation);
        // No force and no motion: the predicted pose is the pose.
        scene.body->mNoGravity = true;
        // Has to be set before the step, otherwise no pose is recorded and the check on the number
        // of poses fails.
        scene.recorder.watched = scene.body;
        scene.world.SetStepCount(c.count);
        scene.world.Step(false);
        const Array<Vector3f>& vertices = scene.shape.GetProbeVertices();
        const Array<int32_t>& edges = scene.shape.GetProbeEdges();
        ASSERT_EQ(scene.recorder.samples.size(), c.passes) << c.name;
        ASSERT_EQ(scene.recorder.poses.size(), c.passes) << c.name;
        // Each pass is checked against the pose recorded at its own start, since solving the
        // contacts may have moved the box before the positional pass.
        for (size_t passIndex = 0; passIndex < c.passes; ++passIndex) {
            const std::vector<Sample>& pass = scene.recorder.samples[passIndex];
            const Recorder::Pose& pose = scene.recorder.poses[passIndex];
            // The edge array is a flat list of vertex index pairs, hence the half. With 8 vertices
            // and 24 indices there would be 8 + 12 = 20 samples.
            ASSERT_EQ(pass.size(), static_cast<size_t>(vertices.GetQuantity() + edges.GetQuantity() / 2)) << c.name;
            std::vector<Vector3f> points;
            // The vertices in world space serve twice: as the expected vertex samples and as the
            // ends of the edges.
            for (const Vector3f& vertex : vertices)
                points.push_back(pose.orientation * vertex + pose.position);
            for (size_t i = 0; i < pass.size(); ++i) {
                const Sample& sample = pass[i];
                EXPECT_EQ(sample.body, scene.body);
                Vector3f expected;
                // The samples must come in order, first all vertices and then all edges. With 8
                // vertices, sample 11 is edge 3, whose ends are named by indices 6 and 7 of the
                // edge array.
                if (i < points.size()) {
                    EXPECT_EQ(sample.edge, -1) << c.name << " " << i;
                    expected = points[i];
                } else {
                    const int32_t edge = static_cast<int32_t>(i - points.size());
                    EXPECT_EQ(sample.edge, edge) << c.name;
                    const Vector3f& p0 = points[edges[2 * edge]];
                    const Vector3f& p1 = points[edges[2 * edge + 1]];
                    // The third is measured from the first vertex of the pair, so the order within
                    // a pair matters.
                    expected = p0 + (p1 - p0) / 3.0f;
                }
                EXPECT_NEAR(sample.point.x, expected.x, 1e-5f) << c.name << " " << i;
                EXPECT_NEAR(sample.point.y, expected.y, 1e-5f) << c.name << " " << i;
                EXPECT_NEAR(sample.point.z, expected.z, 1e-5f) << c.name << " " << i;
            }
        }
    }
}

// Two equal scenes run side by side, and only the trace differs. Thirty steps take in seven
// positional passes, at counts 4 to 28.
TEST(StepTraceP2, TracingChangesNoResult)
{
    Scene traced;
    Scene plain;
    plain.world.SetStepTrace(nullptr);
    for (int i = 0; i < 30; ++i) {
        traced.world.Step(false);
        plain.world.Step(false);
    }
    // Shows that one world really ran untraced and the other traced; without that the equal
    // results below would prove nothing.
    EXPECT_TRUE(plain.recorder.phases.empty());
    EXPECT_FALSE(traced.recorder.phases.empty());
    EXPECT_EQ(traced.body->mPosition, plain.body->mPosition);
    EXPECT_EQ(traced.body->mLinearMomentum, plain.body->mLinearMomentum);
    EXPECT_EQ(traced.body->mAngularMomentum, plain.body->mAngularMomentum);
    EXPECT_EQ(traced.body->mOrientation, plain.body->mOrientation);
}

} // namespace StepTraceP2TestLocal
