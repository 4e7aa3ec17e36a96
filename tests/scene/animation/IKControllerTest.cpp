#include "scene/animation/IKController.h"

#include "core/objects/Stream.h"
#include "scene/Node.h"
#include "scene/animation/IKGoal.h"
#include "scene/animation/IKJoint.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace IKControllerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A root holding an arm (turning about z at the origin) whose hand sits at
// (1, 0, 0), and a target at (0, 1, 0): a quarter turn away. The solver
// sits on the root; the hand is a joint without motion, so the solver
// keeps its world position current.
struct Arm {
    Ptr<Node> root{new Node()};
    Node* arm = new Node();
    Node* hand = new Node();
    Node* target = new Node();
    IKController* solver = new IKController();
    IKJoint* shoulder = new IKJoint();

    explicit Arm(float limit = Mathf::PI, int32_t iterations = 1)
    {
        root->SetName("root");
        arm->SetName("arm");
        hand->SetName("hand");
        target->SetName("target");
        root->AttachChild(arm);
        arm->AttachChild(hand);
        root->AttachChild(target);
        hand->GetLocal().SetTranslate(Vector3f(1, 0, 0));
        target->GetLocal().SetTranslate(Vector3f(0, 1, 0));
        root->UpdateGS(0.0);
        Ptr<IKGoal> goal(new IKGoal());
        goal->SetName("reach");
        goal->SetTarget(target);
        goal->SetEffector(hand);
        shoulder->SetName("shoulder");
        shoulder->SetObject(arm);
        shoulder->AllowRotation(2, true, -limit, limit);
        shoulder->AddGoal(goal);
        IKJoint* wrist = new IKJoint();
        wrist->SetObject(hand);
        solver->AddJoint(shoulder);
        solver->AddJoint(wrist);
        solver->AddGoal(goal);
        solver->SetIterationCount(iterations);
        root->AttachController(solver);
    }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

} // namespace

TEST(IKController, OneJointReachesAQuarterTurnInOnePass)
{
    Arm arm;
    EXPECT_TRUE(arm.solver->Update(1.0));
    ExpectNear(arm.hand->GetWorld().GetTranslate(), Vector3f(0, 1, 0));
    float angles[3];
    IKJoint::ToEulerZYX(arm.arm->GetLocal().GetMatrix(), angles);
    EXPECT_NEAR(angles[2], Mathf::HALF_PI, 1e-6f);
}

TEST(IKController, OneJointTurnsStraightToTargetsOnEitherSideOfAQuarterTurn)
{
    // Targets at less and at more than a quarter turn from the hand: the step's
    // denominator is positive for the first and negative for the second.
    for (float angle : {0.3f, 2.5f, -2.5f}) {
        SCOPED_TRACE(angle);
        Arm arm;
        arm.target->GetLocal().SetTranslate(Vector3f(std::cos(angle), std::sin(angle), 0));
        arm.root->UpdateGS(0.0);
        EXPECT_TRUE(arm.solver->Update(1.0));
        float angles[3];
        IKJoint::ToEulerZYX(arm.arm->GetLocal().GetMatrix(), angles);
        EXPECT_NEAR(angles[2], angle, 1e-5f);
        ExpectNear(arm.hand->GetWorld().GetTranslate(), Vector3f(std::cos(angle), std::sin(angle), 0));
    }
}

TEST(IKController, AStepThatLeavesTheGoalsFartherOffIsRefused)
{
    // A second goal of weight 0 does not steer the step, but counts for the
    // distance: it wants the hand where it is, far off the first goal's way.
    Arm arm;
    Node* anchor = new Node();
    anchor->GetLocal().SetTranslate(Vector3f(1, -5, 0));
    arm.root->AttachChild(anchor);
    arm.root->UpdateGS(0.0);
    Ptr<IKGoal> stay(new IKGoal());
    stay->SetTarget(anchor);
    stay->SetEffector(arm.hand);
    stay->SetWeight(0.0f);
    arm.shoulder->AddGoal(stay);
    // The quarter turn takes the hand to (0, 1, 0): 2 + 25 before, 0 + 37 after.
    EXPECT_FALSE(arm.shoulder->StepRotation(2));
    EXPECT_TRUE(arm.arm->GetLocal().GetMatrix() == Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, 1));
    // A shift along y by 1: 2 + 25 before, 1 + 36 after.
    arm.shoulder->AllowTranslation(1, true, -10, 10);
    EXPECT_FALSE(arm.shoulder->StepTranslation(1));
    EXPECT_EQ(arm.arm->GetLocal().GetTranslate(), Vector3f(0, 0, 0));
}

TEST(IKController, ARotationLimitStopsShortOfTheTarget)
{
    Arm arm(0.5f);
    arm.solver->Update(1.0);
    float angles[3];
    IKJoint::ToEulerZYX(arm.arm->GetLocal().GetMatrix(), angles);
    EXPECT_NEAR(angles[2], 0.5f, 1e-6f);
    ExpectNear(arm.hand->GetWorld().GetTranslate(), Vector3f(std::cos(0.5f), std::sin(0.5f), 0));
    // Further passes cannot go past the limit.
    arm.solver->SetIterationCount(5);
    arm.solver->Update(2.0);
    IKJoint::ToEulerZYX(arm.arm->GetLocal().GetMatrix(), angles);
    EXPECT_NEAR(angles[2], 0.5f, 1e-6f);
}

TEST(IKController, NoPassesOnlyRefreshTheWorldTransforms)
{
    Arm arm(Mathf::PI, 0);
    arm.arm->GetLocal().SetTranslate(Vector3f(0, 0, 2));
    arm.solver->Update(1.0);
    EXPECT_TRUE(arm.arm->GetLocal().GetMatrix() == Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(arm.arm->GetWorld().GetTranslate(), Vector3f(0, 0, 2));
    EXPECT_EQ(arm.hand->GetWorld().GetTranslate(), Vector3f(1, 0, 2));
}

TEST(IKController, ATranslationAcrossTheTargetDirectionIsRejected)
{
    Arm arm;
    arm.shoulder->AllowRotation(2, false, -1, 1);
    // Along z the target is not nearer: no step.
    arm.shoulder->AllowTranslation(2, true, -10, 10);
    EXPECT_FALSE(arm.shoulder->StepTranslation(2));
    // Along x and y it is.
    arm.shoulder->AllowTranslation(1, true, -10, 10);
    EXPECT_TRUE(arm.shoulder->StepTranslation(1));
    EXPECT_EQ(arm.arm->GetLocal().GetTranslate(), Vector3f(0, 1, 0));
    // A goal of weight 0 counts for the distance but not the step.
    arm.shoulder->GetGoal(0)->SetWeight(0.0f);
    EXPECT_FALSE(arm.shoulder->StepTranslation(0));
}

TEST(IKController, JointsAndGoalsWithoutTheirElementsArePassedOver)
{
    Arm arm;
    arm.shoulder->GetGoal(0)->SetEffector(nullptr);
    IKJoint* loose = new IKJoint();
    loose->AllowRotation(0, true, -1, 1);
    loose->AddGoal(new IKGoal());
    arm.solver->AddJoint(loose);
    EXPECT_TRUE(arm.solver->Update(1.0));
    EXPECT_TRUE(arm.arm->GetLocal().GetMatrix() == Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_FALSE(loose->StepRotation(0));
}

TEST(IKController, EulerAnglesRoundTrip)
{
    const float cases[][3] = {{0.1f, 0.2f, 0.3f}, {-1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, -3.0f}};
    for (const auto& angles : cases) {
        float back[3];
        IKJoint::ToEulerZYX(IKJoint::FromEulerZYX(angles), back);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], angles[i], 1e-5f);
    }
}

TEST(IKController, TheChainSavesLoadsAndSolves)
{
    Arm arm;
    const std::vector<uint8_t> bytes = SaveOne(arm.root);
    Ptr<Object> loaded = LoadOne(bytes);
    Node* root = As<Node>(loaded);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(SaveOne(root), bytes);
    auto* solver = static_cast<IKController*>(root->GetController(0));
    ASSERT_TRUE(solver->IsDerived(IKController::TYPE));
    ASSERT_EQ(solver->GetJointCount(), 2);
    EXPECT_EQ(solver->GetGoalCount(), 1);
    EXPECT_EQ(solver->GetIterationCount(), 1);
    EXPECT_EQ(solver->GetJoint(0)->GetObject(), root->GetChildByName("arm"));
    EXPECT_NE(root->GetObjectByName("reach"), nullptr);
    solver->Update(1.0);
    ExpectNear(static_cast<Node*>(root->GetChildByName("arm"))->GetChild(0)->GetWorld().GetTranslate(),
               Vector3f(0, 1, 0));
}

TEST(IKController, AFileAskingForEndlessPassesRunsABoundedNumber)
{
    Arm arm;
    arm.solver->SetIterationCount(2000000000);
    LogCapture log;
    arm.solver->Update(1.0);
    arm.solver->Update(2.0);
    EXPECT_EQ(log.Count("asks for 2000000000 passes"), 1);
    ExpectNear(arm.hand->GetWorld().GetTranslate(), Vector3f(0, 1, 0));
}

TEST(IKController, AChainTooCostlyForOneUpdateStopsSolvingLogged)
{
    // Each step sums over the joint's goals and each accepted one refreshes
    // the rest of the chain: long chains with many goals asking for many
    // passes would stall the frame.
    Ptr<Node> root(new Node());
    root->SetName("root");
    Ptr<Node> target(new Node());
    target->GetLocal().SetTranslate(Vector3f(0, 400, 0));
    root->AttachChild(target);
    IKController* solver = new IKController();
    solver->SetName("long");
    solver->SetIterationCount(IKController::MAX_ITERATIONS);
    Node* parent = root;
    std::vector<Node*> links;
    for (int32_t i = 0; i < 300; ++i) {
        Node* link = new Node();
        link->GetLocal().SetTranslate(Vector3f(i == 0 ? 0.0f : 1.0f, 0, 0));
        parent->AttachChild(link);
        links.push_back(link);
        parent = link;
    }
    Ptr<IKGoal> goal(new IKGoal());
    goal->SetTarget(target);
    goal->SetEffector(links.back());
    for (Node* link : links) {
        IKJoint* joint = new IKJoint();
        joint->SetObject(link);
        joint->AllowRotation(2, true, -0.01f, 0.01f);
        for (int32_t g = 0; g < 50; ++g)
            joint->AddGoal(goal);
        solver->AddJoint(joint);
    }
    root->AttachController(solver);
    root->UpdateGS(0.0);
    LogCapture log;
    EXPECT_TRUE(solver->Update(1.0));
    EXPECT_TRUE(solver->Update(2.0));
    EXPECT_EQ(log.Count("IKController::Update: 'long' stops solving after"), 1);
    // It still moved the chain towards the target.
    EXPECT_GT(links.back()->GetWorld().GetTranslate().y, 0.0f);
}

} // namespace IKControllerTestLocal
