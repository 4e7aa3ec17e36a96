/*
 * Checks the controllers that change scene objects over time: key-framed transforms,
 * level-of-detail switching, transform copying, flip-book meshes and shape morphing. A typical
 * test builds small key arrays with the local helpers, sets up a controller, attaches it to a node
 * or mesh, drives it through UpdateGS or Update and reads the result back from the object.
 * Attachment comes before the update because a controller works on the object it is attached to.
 * The save tests load the written bytes, check some fields and save again to compare bytes. Other
 * tests pin down wrong object kinds, short arrays and absent settings.
 */
#include "scene/animation/KeyframeController.h"

#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "scene/SphereBV.h"
#include "scene/SwitchNode.h"
#include "scene/animation/CopyController.h"
#include "scene/animation/LodController.h"
#include "scene/animation/MorphController.h"
#include "scene/animation/VertexAnimationController.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/TriMesh.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KeyframeControllersTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Arrays saved inside the file (external flag 0).
Ptr<FloatArray> Floats(const std::vector<float>& values)
{
    // An empty vector gives a zero-length allocation, which C++ allows, so Floats({}) yields an
    // array of size 0. The buffer is handed to the array object and is not freed here.
    auto* data = new float[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<FloatArray>(new FloatArray(static_cast<int32_t>(values.size()), data, 0));
}

// Copies into a fresh buffer as Floats does: the vector argument may die with the caller's
// expression, while the array object stays in use by a controller or mesh.
Ptr<Vector3fArray> Vectors(const std::vector<Vector3f>& values)
{
    auto* data = new Vector3f[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<Vector3fArray>(new Vector3fArray(static_cast<int32_t>(values.size()), data, 0));
}

// Builds w, x, y, z from half the angle, as a rotation quaternion needs: 1 rad about z gives (cos
// 0.5, 0, 0, sin 0.5), about (0.878, 0, 0, 0.479).
Ptr<QuaternionfArray> Rotations(const std::vector<float>& anglesAboutZ)
{
    auto* data = new Quaternionf[anglesAboutZ.size()];
    for (size_t i = 0; i < anglesAboutZ.size(); ++i)
        data[i] = Quaternionf(std::cos(anglesAboutZ[i] / 2), 0, 0, std::sin(anglesAboutZ[i] / 2));
    return Ptr<QuaternionfArray>(new QuaternionfArray(static_cast<int32_t>(anglesAboutZ.size()), data));
}

// A controller whose control time is the application time on [min, max].
template <class ControllerType> ControllerType* Timed(ControllerType* controller, double minTime, double maxTime)
{
    // Hands back the pointer with its own type, so that creating, timing and keeping a controller
    // fit in one statement. It takes no ownership; the caller still has to attach the controller
    // or wrap it in a Ptr.
    controller->SetMinTime(minTime);
    controller->SetMaxTime(maxTime);
    return controller;
}

} // namespace

// Calls the search directly and gives it a starting index that may be far from the answer. A
// result is a pair of key indices and the fraction u between them; outside the keys both indices
// are the same end key and u is 0.
TEST(KeyframeController, KeySearchBeforeBetweenAndAfterTheKeys)
{
    const float times[] = {0.0f, 1.0f, 2.0f, 4.0f};
    struct Case {
        float t;
        int32_t last;
        int32_t i0;
        int32_t i1;
        float u;
    };
    // 3.0 lies in the last gap, which is 2 s wide: u = (3 - 2) / (4 - 2) = 0.5. A time exactly on
    // a key has two valid forms: 2.0 searched from index 2 gives the pair 2, 2 with u 0, while 1.0
    // searched from index 3 gives 0, 1 with u 1. Both name the same key value.
    const Case cases[] = {
        {-1.0f, 2, 0, 0, 0.0f}, {0.0f, 2, 0, 0, 0.0f},  {0.5f, 0, 0, 1, 0.5f},  {3.0f, 0, 2, 3, 0.5f},
        {0.5f, 3, 0, 1, 0.5f},  {2.0f, 2, 2, 2, 0.0f},  {1.0f, 3, 0, 1, 1.0f},  {4.0f, 1, 3, 3, 0.0f},
        {9.0f, 0, 3, 3, 0.0f},
    };
    for (const Case& c : cases) {
        // A copy, because the table is const and the search takes the remembered index as a
        // variable that it may move.
        int32_t last = c.last;
        // Starting values that no expected answer has, so an output that was not written shows up
        // as a failure.
        int32_t i0 = -1;
        int32_t i1 = -1;
        float u = -1.0f;
        KeyframeController::FindKeys(c.t, times, 4, last, i0, i1, u);
        EXPECT_EQ(i0, c.i0) << "t " << c.t << " from " << c.last;
        EXPECT_EQ(i1, c.i1) << "t " << c.t << " from " << c.last;
        EXPECT_FLOAT_EQ(u, c.u) << "t " << c.t << " from " << c.last;
    }
}

TEST(KeyframeController, BeforeTheFirstKeyAndAfterTheLastTheEndKeysHold)
{
    Ptr<Node> node(new Node());
    // The controller's range is wider than the times tested, so the values held outside 1 to 2
    // come from the keys and not from a limit on the control time.
    auto* controller = Timed(new KeyframeController(), -10, 10);
    controller->SetTranslationKeyTimes(Floats({1, 2}));
    controller->SetTranslationKeys(Vectors({Vector3f(1, 0, 0), Vector3f(3, 0, 0)}));
    node->AttachController(controller);
    // One controller runs through the cases in this order, so the last step goes back from behind
    // the last key to before the first. At 1.5 x is 1 + 0.5 * (3 - 1) = 2.
    const struct {
        double time;
        float x;
    } cases[] = {{0.5, 1}, {1.5, 2}, {2.0, 3}, {5.0, 3}, {-3.0, 1}};
    for (const auto& c : cases) {
        node->UpdateGS(c.time);
        EXPECT_EQ(node->GetLocal().GetTranslate(), Vector3f(c.x, 0, 0)) << "time " << c.time;
    }
}

// Runs the same keys twice, with one time array per channel and with arrays shared as the layout
// says. Sharing an array may not change the resulting transform.
TEST(KeyframeController, SharedAndSeparateTimeArraysAgree)
{
    const std::vector<float> times = {0, 1, 3};
    struct Layout {
        const char* what;
        bool translationSharesRotation;
        bool scaleSharesTranslation;
        bool scaleSharesRotation;
    };
    const Layout layouts[] = {{"separate", false, false, false},
                              {"translation and rotation", true, false, false},
                              {"all three", true, true, true},
                              {"translation and scale", false, true, false},
                              {"rotation and scale", false, false, true}};
    for (const Layout& layout : layouts) {
        for (double time : {-1.0, 0.0, 0.5, 1.0, 2.5, 3.0, 4.0, 1.5, 0.25}) {
            // Builds a new node and controller on each call, so no remembered key index passes
            // from one run to the other. The return type is deduced, so the transform is returned
            // by value and outlives the node.
            auto run = [&](bool shared) {
                Ptr<Node> node(new Node());
                auto* controller = Timed(new KeyframeController(), -5, 5);
                Ptr<FloatArray> translationTimes = Floats(times);
                Ptr<FloatArray> rotationTimes =
                    shared && layout.translationSharesRotation ? translationTimes : Floats(times);
                // Scale keys run on the same times as their partner when shared.
                const bool scaleShared = shared && (layout.scaleSharesTranslation || layout.scaleSharesRotation);
                // In the layout where all three share, translationTimes and rotationTimes are
                // already one object, so it does not matter that translation is looked at first.
                Ptr<FloatArray> scaleTimeArray =
                    scaleShared ? (layout.scaleSharesTranslation ? translationTimes : rotationTimes) : Floats(times);
                controller->SetTranslationKeyTimes(translationTimes);
                controller->SetTranslationKeys(Vectors({Vector3f(0, 0, 0), Vector3f(1, 2, 0), Vector3f(5, 2, 1)}));
                controller->SetRotationKeyTimes(rotationTimes);
                controller->SetRotationKeys(Rotations({0.0f, 0.5f, 1.5f}));
                controller->SetScaleKeyTimes(scaleTimeArray);
                controller->SetScaleKeys(Floats({1, 2, 4}));
                node->AttachController(controller);
                // Walk through earlier times first so the cached indices move both ways.
                node->UpdateGS(2.9);
                // After 2.9, which lies between the keys at 1 and 3, a time such as 0.5 sends the
                // search back a gap and 4.0 sends it past the end. At 0.5 the translation is (0.5,
                // 1, 0) and the scale 1.5.
                node->UpdateGS(time);
                return node->GetLocal();
            };
            const Transform separate = run(false);
            const Transform shared = run(true);
            // Compared without a tolerance, so both ways must arrive at the same numbers and not
            // just at close ones.
            EXPECT_EQ(shared, separate) << layout.what << " at " << time;
        }
    }
}

// Uses a rotation and a vector scale channel but no translation channel, so the translation must
// stay at zero.
TEST(KeyframeController, ChannelsInterpolateTheirKeys)
{
    Ptr<Node> node(new Node());
    auto* controller = Timed(new KeyframeController(), 0, 10);
    controller->SetRotationKeyTimes(Floats({0, 2}));
    controller->SetRotationKeys(Rotations({0.0f, 1.0f}));
    controller->SetScaleKeyTimes(Floats({0, 2}));
    controller->SetVectorScaleKeys(Vectors({Vector3f(1, 1, 1), Vector3f(3, 5, 7)}));
    node->AttachController(controller);
    node->UpdateGS(1.0);
    // Time 1 is halfway between the keys at 0 and 2, so the angle is 0.5 rad. The tolerance is
    // there because the two sides reach the matrix by different floating-point routes.
    const Matrix3f expected = Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), 0.5f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(node->GetLocal().GetMatrix().m[i], expected.m[i], 1e-6f);
    // (1 + 3) / 2, (1 + 5) / 2 and (1 + 7) / 2; these are exact in floating point, so no tolerance
    // is needed.
    EXPECT_EQ(node->GetLocal().GetScale(), Vector3f(2, 3, 4));
    EXPECT_TRUE(node->GetLocal().GetTranslate() == Vector3f(0, 0, 0));
}

TEST(KeyframeController, SavesItsArraysAndDropsTheVectorScales)
{
    Ptr<Node> node(new Node());
    node->SetName("moved");
    auto* controller = Timed(new KeyframeController(), 0, 4);
    Ptr<FloatArray> times = Floats({0, 4});
    times->SetExternal(0);
    controller->SetTranslationKeyTimes(times);
    Ptr<Vector3fArray> keys = Vectors({Vector3f(0, 0, 0), Vector3f(8, 0, 0)});
    keys->SetExternal(0);
    controller->SetTranslationKeys(keys);
    // The same array object serves two channels. No rotation keys are set; the times are there so
    // that the sharing can be checked after loading.
    controller->SetRotationKeyTimes(times);
    controller->SetVectorScaleKeys(Vectors({Vector3f(1, 1, 1)}));
    node->AttachController(controller);
    const std::vector<uint8_t> bytes = SaveOne(node);
    Ptr<Object> loaded = LoadOne(bytes);
    Node* copy = As<Node>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetControllerQuantity(), 1);
    // The cast itself checks nothing; the IsDerived test that follows must pass before the result
    // is used as a keyframe controller.
    auto* loadedController = static_cast<KeyframeController*>(copy->GetController(0));
    ASSERT_TRUE(loadedController->IsDerived(KeyframeController::TYPE));
    // Compares pointers: the shared array must come back as one object referred to twice, not as
    // two equal copies.
    EXPECT_EQ(loadedController->GetTranslationKeyTimes(), loadedController->GetRotationKeyTimes());
    EXPECT_EQ(loadedController->GetVectorScaleKeys(), nullptr);
    // The second save catches differences in fields that have no check of their own here.
    EXPECT_EQ(SaveOne(copy), bytes);
    // Time 1 is a quarter of the way from 0 to 4, so x is 8 / 4 = 2 and the loaded keys are shown
    // to drive the loaded node.
    copy->UpdateGS(1.0);
    EXPECT_EQ(copy->GetLocal().GetTranslate(), Vector3f(2, 0, 0));
}

TEST(KeyframeController, OnAnObjectOfTheWrongKindItDoesNothing)
{
    // A controller from a file may name any scene object as the one it drives.
    Ptr<SphereBV> bound(new SphereBV());
    bound->SetName("bound");
    // Capturing starts before the controller is attached, so the single message expected below
    // covers the attachment and the update together.
    LogCapture log;
    auto* controller = Timed(new KeyframeController(), 0, 4);
    controller->SetTranslationKeyTimes(Floats({0}));
    // The controller has a usable key, so the refusal is due to the object and not to missing
    // data.
    controller->SetTranslationKeys(Vectors({Vector3f(1, 1, 1)}));
    bound->AttachController(controller);
    EXPECT_FALSE(controller->Update(1.0));
    EXPECT_EQ(bound->GetRadius(), 0.0f);
    EXPECT_EQ(log.Count("which is no scene element"), 1);
}

TEST(KeyframeControllers, ControllersOnObjectsOfTheWrongKindDoNothing)
{
    // A file may attach any controller to any scene object; one that took
    // the object for what it drives wrote into foreign memory.
    struct Case {
        const char* what;
        Ptr<Controller> controller;
        Ptr<SceneObject> object;
    };
    // The copy, flip-book and first morph controllers get a source, frames or a shape, so they
    // have something to do and the refusal must come from the object's kind. The last case covers
    // a morph controller with no shapes at all.
    auto copy = Ptr<CopyController>(new CopyController());
    copy->SetSource(new Node());
    auto flip = Ptr<VertexAnimationController>(new VertexAnimationController());
    flip->SetFrameCount(2);
    flip->SetAnimationDuration(1.0f);
    auto morph = Ptr<MorphController>(Timed(new MorphController(), 0, 1));
    morph->SetVertexCount(1);
    morph->AddTarget(Vectors({Vector3f(1, 1, 1)}));
    Case cases[] = {
        {"copy on a bound", copy, Ptr<SceneObject>(new SphereBV())},
        {"flip-book on a node", flip, Ptr<SceneObject>(new Node())},
        {"morph on a node", morph, Ptr<SceneObject>(new Node())},
        {"morph on a bound", Ptr<Controller>(Timed(new MorphController(), 0, 1)), Ptr<SceneObject>(new SphereBV())},
    };
    for (Case& c : cases) {
        c.object->AttachController(c.controller);
        EXPECT_FALSE(c.controller->Update(1.0)) << c.what;
        // A forced update must be refused as well; the special time may not bypass the check of
        // the object.
        EXPECT_FALSE(c.controller->Update(Controller::FORCE_UPDATE_TIME)) << c.what;
    }
    // Relies on the loop having attached flip to a plain node, which has no index array to make
    // frames from.
    EXPECT_FALSE(flip->Prepare());
}

// The distance is taken to the surface of the world bound, not to its centre: with radius 10, a
// camera at 59.9 is 49.9 away and shows child 0, and at 60 it is 50 away and shows child 1. A
// range thus holds its lower limit but not its upper one. At z 5 the camera is inside the sphere
// and the near child is shown.
TEST(LodController, TheDistanceToTheBoundPicksTheChild)
{
    struct Case {
        float cameraZ;
        float scale;
        int32_t active;
    };
    // With scale 2 the radius is 20 and the switch moves from 50 to 100: 119 - 20 = 99 is still
    // near, 120 - 20 = 100 is far.
    const Case cases[] = {
        {10 + 49.9f, 1, 0}, {10 + 50.0f, 1, 1}, {5.0f, 1, 0},
        // Scale 2 on one axis doubles the ranges (and the sphere's radius).
        {20 + 99.0f, 2, 0}, {20 + 100.0f, 2, 1},
    };
    for (const Case& c : cases) {
        Ptr<SwitchNode> node(new SwitchNode());
        node->AttachChild(new TestLeaf("near"));
        node->AttachChild(new TestLeaf("far"));
        // The bound is set by hand and flagged as current, since the test needs a known radius
        // rather than one worked out from the leaves.
        node->SetWorldBound(new SphereBV(Vector3f(0, 0, 0), 10.0f));
        node->SetWorldBoundIsCurrent(true);
        // The larger scale is on y alone, so a controller that looked at x or z would keep the
        // ranges unscaled and fail the last case.
        node->GetLocal().SetScale(Vector3f(1, c.scale, 1));
        node->UpdateGS(0.0);
        // Set after the node's update so that this is the radius the controller sees: 10 or 20.
        node->GetWorldBound()->SetRadius(10.0f * c.scale);
        auto* controller = new LodController();
        controller->SetModelDistance(0, 0, 50);
        // The two ranges meet at 50 without a gap, and the far end is large enough for all cameras
        // used here.
        controller->SetModelDistance(1, 50, 1e9f);
        node->AttachController(controller);
        Ptr<ParallelCamera> camera(new ParallelCamera());
        camera->SetLocation(Vector3f(0, 0, c.cameraZ));
        camera->UpdateGS(0.0);
        EXPECT_TRUE(controller->OnVisible(camera));
        EXPECT_EQ(node->GetActiveChild(), c.active) << "camera at " << c.cameraZ << " scale " << c.scale;
    }
}

TEST(LodController, OnlyASwitchNodeIsSwitched)
{
    Ptr<Node> node(new Node());
    auto* controller = new LodController();
    // A range is set, so the false result comes from the plain node, which has no active child to
    // choose.
    controller->SetModelDistance(0, 0, 50);
    node->AttachController(controller);
    Ptr<ParallelCamera> camera(new ParallelCamera());
    EXPECT_FALSE(controller->OnVisible(camera));
}

TEST(LodController, SavesItsRanges)
{
    Ptr<SwitchNode> node(new SwitchNode());
    auto* controller = new LodController();
    controller->SetDistanceOffset(2.5f);
    controller->SetModelDistance(0, 0, 50);
    controller->SetModelDistance(1, 50, 100);
    node->AttachController(controller);
    const std::vector<uint8_t> bytes = SaveOne(node);
    Ptr<Object> loaded = LoadOne(bytes);
    SwitchNode* copy = As<SwitchNode>(loaded);
    ASSERT_NE(copy, nullptr);
    auto* loadedController = static_cast<LodController*>(copy->GetController(0));
    ASSERT_TRUE(loadedController->IsDerived(LodController::TYPE));
    EXPECT_EQ(loadedController->GetDistanceOffset(), 2.5f);
    // The ranges are not read back one by one; they are covered by saving the loaded node again
    // and comparing the bytes.
    EXPECT_EQ(SaveOne(copy), bytes);
}

TEST(CopyController, CopiesRotationAndTranslationButNotScale)
{
    Ptr<Node> source(new Node());
    source->GetLocal().SetTranslate(Vector3f(1, 2, 3));
    source->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.3f));
    // A scale the element must not take over; left at 1, a copied scale would go unnoticed.
    source->GetLocal().SetUniformScale(4.0f);
    // The source is updated before the element, since its world transform is compared below too.
    // It has no parent, so its world translation and rotation equal its local ones.
    source->UpdateGS(0.0);
    Ptr<Node> element(new Node());
    element->SetWorldIsCurrent(true);
    auto* controller = new CopyController();
    controller->SetSource(source);
    element->AttachController(controller);
    element->UpdateGS(1.0);
    EXPECT_EQ(element->GetLocal().GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_EQ(element->GetLocal().GetMatrix(), source->GetLocal().GetMatrix());
    EXPECT_EQ(element->GetLocal().GetScale(), Vector3f(1, 1, 1));
    EXPECT_EQ(element->GetWorld().GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_EQ(element->GetWorld().GetMatrix(), source->GetWorld().GetMatrix());
}

namespace {

// A plain mesh of four frames of three vertices (plus one spare frame, as
// the flip-book layout has) and one triangle.
Ptr<TriMesh> FlipBook()
{
    // Vertex i has x = i. With four frames, frame f owns the vertices 3f to 3f + 2, so an index
    // value tells which frame it belongs to.
    std::vector<Vector3f> positions;
    for (int32_t i = 0; i < 15; ++i)
        positions.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    Ptr<Vector3fArray> vertices = Vectors(positions);
    Ptr<IntArray> indices(new IntArray(3, new int32_t[3]{0, 1, 2}));
    // The frame arrays made by Prepare derive their names from this one, such as tri_0 and tri_3.
    indices->SetName("tri");
    return Ptr<TriMesh>(new TriMesh(vertices, indices, nullptr));
}

} // namespace

TEST(VertexAnimationController, FramesFollowTheClockAndLoop)
{
    Ptr<TriMesh> mesh = FlipBook();
    auto* controller = new VertexAnimationController();
    controller->SetFrameCount(4);
    controller->SetAnimationDuration(2.0f);
    mesh->AttachController(controller);
    // Prepare runs after attaching and after the frame count is set, because it makes one index
    // array per frame out of the mesh's own. There are 15 / (4 + 1) = 3 vertices per frame, so the
    // first index of frame 3 is 0 + 3 * 3 = 9.
    ASSERT_TRUE(controller->Prepare());
    EXPECT_FLOAT_EQ(controller->GetFrameDuration(), 0.5f);
    EXPECT_STREQ(controller->GetFrameIndices(0)->GetName().GetText(), "tri_0");
    EXPECT_STREQ(controller->GetFrameIndices(3)->GetName().GetText(), "tri_3");
    EXPECT_EQ(controller->GetFrameIndices(3)->GetData()[0], 9);
    controller->SetPlayback(true, 10.0, 1.0f, 0.0f);
    // A frame lasts 2 / 4 = 0.5 s, counted from the start at 10. Exactly one duration after the
    // start, at 12.0, the last frame still shows; the wrap needs a time beyond it. At 13.1 the
    // clock is 3.1 - 2 = 1.1 s into the loop, which is frame 2.
    const struct {
        double time;
        int32_t frame;
    } cases[] = {{10.0, 0}, {10.49, 0}, {10.5, 1}, {11.5, 3}, {11.99, 3}, {12.0, 3}, {12.01, 0}, {13.1, 2}};
    for (const auto& c : cases) {
        mesh->UpdateGS(c.time);
        // A pointer comparison: the mesh must hold the controller's prepared array itself, not a
        // copy of it.
        EXPECT_EQ(mesh->GetIndices(), controller->GetFrameIndices(c.frame)) << "time " << c.time;
    }
    // Before its start nothing changes.
    controller->SetPlayback(true, 50.0, 1.0f, 0.0f);
    mesh->UpdateGS(20.0);
    // Frame 2 is left over from the last case above, at 13.1.
    EXPECT_EQ(mesh->GetIndices(), controller->GetFrameIndices(2));
}

TEST(VertexAnimationController, EveryFramesIndicesAreMarkedShareable)
{
    Ptr<TriMesh> mesh = FlipBook();
    // Indices the mesh's own: converted as they stand, they would not be shared.
    mesh->GetIndices()->SetExternal(0);
    auto* controller = new VertexAnimationController();
    controller->SetFrameCount(4);
    controller->SetAnimationDuration(2.0f);
    mesh->AttachController(controller);
    ASSERT_TRUE(controller->Prepare());
    controller->SetPlayback(true, 0.0, 1.0f, 0.0f);
    // The times 0.1, 0.6, 1.1 and 1.6 fall inside frames 0 to 3, away from the borders at
    // multiples of 0.5 s.
    for (int32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // Prepare sets the flag on its arrays even though the array they are made from has it
        // cleared.
        EXPECT_EQ(controller->GetFrameIndices(frame)->GetExternal(), 1);
        // The lockable form of the mesh showing that frame shares its indices.
        mesh->UpdateGS(0.5 * frame + 0.1);
        // Fatal on failure, as the check of the lockable mesh would otherwise be about the wrong
        // indices.
        ASSERT_EQ(mesh->GetIndices(), controller->GetFrameIndices(frame));
        Ptr<LMesh> lockable(new LMesh(mesh.Get(), 0, 0));
        EXPECT_TRUE(lockable->GetIndices()->IsShared());
    }
}

TEST(VertexAnimationController, WithoutFramesOrDurationNothingMoves)
{
    // A frame count of 0 divided by zero, and a duration of 0 kept
    // subtracting itself from the clock for ever.
    {
        // No frame count is set, so Prepare fails and logs it, and the update must leave the mesh
        // with its original indices, recognised by their name.
        Ptr<TriMesh> mesh = FlipBook();
        auto* controller = new VertexAnimationController();
        mesh->AttachController(controller);
        LogCapture log;
        EXPECT_FALSE(controller->Prepare());
        mesh->UpdateGS(1.0);
        EXPECT_STREQ(mesh->GetIndices()->GetName().GetText(), "tri");
        EXPECT_TRUE(log.Contains("VertexAnimationController::Prepare"));
    }
    {
        Ptr<TriMesh> mesh = FlipBook();
        auto* controller = new VertexAnimationController();
        // The duration is left unset. Prepare needs the frame count but not the duration, so it
        // succeeds and the case is met during playback.
        controller->SetFrameCount(4);
        mesh->AttachController(controller);
        ASSERT_TRUE(controller->Prepare());
        controller->SetPlayback(true, 1.0, 1.0f, 0.0f);
        // Capturing starts after Prepare, so the count covers the three updates: the complaint is
        // made once, not per update.
        LogCapture log;
        for (double time : {1.0, 5.0, 1e12})
            mesh->UpdateGS(time);
        EXPECT_EQ(mesh->GetIndices(), controller->GetFrameIndices(0));
        EXPECT_EQ(log.Count("has no positive duration"), 1);
    }
}

TEST(VertexAnimationController, APreparedControllerSavesItsFrames)
{
    Ptr<TriMesh> mesh = FlipBook();
    mesh->SetName("book");
    auto* controller = new VertexAnimationController();
    // Two frames split the 15 vertices into 15 / (2 + 1) = 5 per frame, unlike the 3 per frame
    // that four frames give.
    controller->SetFrameCount(2);
    controller->SetAnimationDuration(1.0f);
    mesh->AttachController(controller);
    ASSERT_TRUE(controller->Prepare());
    // Saved inside the file rather than as references to another.
    for (int32_t frame = 0; frame < 2; ++frame)
        controller->GetFrameIndices(frame)->SetExternal(0);
    mesh->GetVertices()->SetExternal(0);
    const std::vector<uint8_t> bytes = SaveOne(mesh);
    Ptr<Object> loaded = LoadOne(bytes);
    TriMesh* copy = As<TriMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    auto* loadedController = static_cast<VertexAnimationController*>(copy->GetController(0));
    ASSERT_TRUE(loadedController->IsDerived(VertexAnimationController::TYPE));
    // The loaded controller counts as prepared without a new call to Prepare, because its frame
    // arrays came from the file.
    EXPECT_TRUE(loadedController->IsPrepared());
    ASSERT_EQ(loadedController->GetFrameIndexArrayCount(), 2);
    ASSERT_NE(loadedController->GetFrameIndices(1), nullptr);
    // The triangle's last index is 2, moved on by one frame of 5 vertices: 2 + 5 = 7.
    EXPECT_EQ(loadedController->GetFrameIndices(1)->GetData()[2], 7);
    EXPECT_EQ(SaveOne(copy), bytes);
}

// The first target is the base shape and the second an offset, weighted by the keys. At 0.25 the
// weight is 0.25, so vertex 0 is (1, 0, 0) + 0.25 * (4, 4, 0) = (2, 1, 0) and vertex 1 is (0, 1,
// 0) + 0.25 * (0, 0, 8) = (0, 1, 2).
TEST(MorphController, OffsetShapesAreAddedWithInterpolatedWeights)
{
    Ptr<Vector3fArray> vertices = Vectors({Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    Ptr<TriMesh> mesh(new TriMesh(vertices, nullptr, nullptr));
    auto* controller = Timed(new MorphController(), 0, 1);
    controller->SetVertexCount(2);
    controller->AddTarget(Vectors({Vector3f(1, 0, 0), Vector3f(0, 1, 0)}));
    controller->AddTarget(Vectors({Vector3f(4, 4, 0), Vector3f(0, 0, 8)}));
    controller->SetKeyTimes(Floats({0, 1}));
    // One weight array per key, holding a weight per offset shape; the base shape has no weight.
    controller->AddKeyWeights(Floats({0}));
    controller->AddKeyWeights(Floats({1}));
    mesh->AttachController(controller);
    mesh->UpdateGS(0.25);
    // The mesh was built on this very array, so the controller's writes are visible through it.
    EXPECT_EQ(vertices->GetData()[0], Vector3f(2, 1, 0));
    EXPECT_EQ(vertices->GetData()[1], Vector3f(0, 1, 2));
    mesh->UpdateGS(1.0);
    // The result is worked out anew from the base shape: (1, 0, 0) + 1 * (4, 4, 0), with nothing
    // left of the pose at 0.25.
    EXPECT_EQ(vertices->GetData()[0], Vector3f(5, 4, 0));
}

TEST(MorphController, ShortShapesAndMissingKeysAreReadOnlyAsFarAsTheyReach)
{
    Ptr<Vector3fArray> vertices = Vectors({Vector3f(9, 9, 9), Vector3f(9, 9, 9), Vector3f(9, 9, 9)});
    Ptr<TriMesh> mesh(new TriMesh(vertices, nullptr, nullptr));
    auto* controller = Timed(new MorphController(), 0, 1);
    // More vertices than any array holds, and weights for shapes that are not there.
    controller->SetVertexCount(100);
    // The base shape reaches two vertices and the offset shape one. Vertex 0 therefore gets (1, 0,
    // 0) + (0, 1, 0), vertex 1 gets the base alone, and vertex 2 keeps the mesh's own 9s.
    controller->AddTarget(Vectors({Vector3f(1, 0, 0), Vector3f(2, 0, 0)}));
    controller->AddTarget(Vectors({Vector3f(0, 1, 0)}));
    // Three key times but two weight arrays, the first of them empty. Time 1.0 falls on the second
    // key, whose first weight is 1; its other two weights have no shape to act on.
    controller->SetKeyTimes(Floats({0, 1, 2}));
    controller->AddKeyWeights(Floats({}));
    controller->AddKeyWeights(Floats({1, 1, 1}));
    mesh->AttachController(controller);
    mesh->UpdateGS(1.0);
    EXPECT_EQ(vertices->GetData()[0], Vector3f(1, 1, 0));
    EXPECT_EQ(vertices->GetData()[1], Vector3f(2, 0, 0));
    EXPECT_EQ(vertices->GetData()[2], Vector3f(9, 9, 9));

    // Without keys only the base shape is copied.
    Ptr<TriMesh> bare(new TriMesh(Vectors({Vector3f(9, 9, 9)}), nullptr, nullptr));
    auto* keyless = Timed(new MorphController(), 0, 1);
    keyless->SetVertexCount(1);
    keyless->AddTarget(Vectors({Vector3f(3, 3, 3)}));
    // Added at full weight, this shape would give (4, 4, 4), so the check below shows that it is
    // left out.
    keyless->AddTarget(Vectors({Vector3f(1, 1, 1)}));
    bare->AttachController(keyless);
    bare->UpdateGS(0.5);
    EXPECT_EQ(bare->GetVertices()->GetData()[0], Vector3f(3, 3, 3));
}

TEST(MorphController, SavesItsShapesAndKeys)
{
    Ptr<TriMesh> mesh(new TriMesh(Vectors({Vector3f(0, 0, 0)}), nullptr, nullptr));
    mesh->SetName("face");
    auto* controller = Timed(new MorphController(), 0, 1);
    controller->SetVertexCount(1);
    controller->AddTarget(Vectors({Vector3f(1, 0, 0)}));
    controller->AddTarget(Vectors({Vector3f(0, 2, 0)}));
    controller->SetKeyTimes(Floats({0, 1}));
    controller->AddKeyWeights(Floats({0}));
    controller->AddKeyWeights(Floats({1}));
    mesh->AttachController(controller);
    const std::vector<uint8_t> bytes = SaveOne(mesh);
    Ptr<Object> loaded = LoadOne(bytes);
    TriMesh* copy = As<TriMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    auto* loadedController = static_cast<MorphController*>(copy->GetController(0));
    ASSERT_TRUE(loadedController->IsDerived(MorphController::TYPE));
    // The base shape counts as a target too, so the two calls to AddTarget give 2.
    EXPECT_EQ(loadedController->GetTargetCount(), 2);
    EXPECT_EQ(loadedController->GetKeyCount(), 2);
    EXPECT_EQ(SaveOne(copy), bytes);
    copy->UpdateGS(0.5);
    // Halfway between the keys the weight is 0.5, which gives (1, 0, 0) + 0.5 * (0, 2, 0) = (1, 1,
    // 0) in the loaded mesh's vertices.
    EXPECT_EQ(copy->GetVertices()->GetData()[0], Vector3f(1, 1, 0));
}

} // namespace KeyframeControllersTestLocal
