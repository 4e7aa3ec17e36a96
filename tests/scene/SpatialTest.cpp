/*
 * Checks how a scene element behaves in a tree: geometric updates, render states and lights,
 * culling and drawing, reparenting, profiling nodes and name search. The drawing tests share a
 * fixture that updates the tree and then draws it between BeginScene and EndScene, because culling
 * needs current world bounds and a camera. Order is checked through journals that controllers and
 * leaves append to, and counts through the leaves, the renderer and a few globals. Those globals
 * outlast a test, so a test that uses them has to reset them first.
 */
#include "scene/Spatial.h"

#include "core/profiling/ProfileNode.h"
#include "render/states/AlphaState.h"
#include "render/Effect.h"
#include "render/states/FogState.h"
#include "render/states/ZBufferState.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace SpatialTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A root node with a camera at the origin looking down −Z (near 1, far 100).
struct DrawFixture {
    Ptr<Node> root{new Node()};
    Ptr<PerspectiveCamera> camera{new PerspectiveCamera()};
    TestRenderer renderer;

    DrawFixture()
    {
        root->SetName("root");
        // With 90 degrees and an aspect of 1 the view reaches 10 units to each side at z = -10, so
        // leaves placed there at x = 0 or 1 are well inside.
        camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 100.0f);
    }

    TestLeaf* AddLeaf(const char* name, const Vector3f& at, Node* parent = nullptr)
    {
        // Nothing owns the new leaf until AttachChild takes a reference. The bare pointer returned
        // is good for as long as the parent keeps the leaf.
        TestLeaf* leaf = new TestLeaf(name);
        leaf->GetLocal().SetTranslate(at);
        // The radius gives the leaf an extent for culling; the tests keep their leaves further
        // than this from the frustum's planes.
        leaf->modelBound->SetRadius(0.5f);
        (parent != nullptr ? parent : root.Get())->AttachChild(leaf);
        return leaf;
    }

    void Draw()
    {
        // Has to come first: it carries the local translations into the world transforms and
        // bounds that culling reads. Render states are not updated here, so a drawn leaf's states
        // array stays unset.
        root->UpdateGS(0.0);
        renderer.BeginScene(camera);
        renderer.DrawScene(root);
        renderer.EndScene();
    }
};

// Global because the callback receives the renderer and nothing else, so it has no other place to
// leave its results.
int gDeferredCalls = 0;
std::vector<Node*> gDeferredSeen;

// Adds the whole deferred list at each call, so an entry left over from an earlier pass would show
// up as an extra one.
void RecordDeferred(Renderer* renderer)
{
    ++gDeferredCalls;
    for (int32_t i = 0; i < renderer->GetDeferredQuantity(); ++i) {
        gDeferredSeen.push_back(renderer->GetDeferred(i));
        renderer->SetDeferredDrawn(i, true);
    }
}

// Elements that count how often the pre-draw pass reaches them.
int gPreDrawVisits = 0;

// Counts the visit and then runs the usual pre-draw work, so counting does not change which hooks
// run.
class CountingLeaf : public TestLeaf {
public:
    explicit CountingLeaf(const char* name) : TestLeaf(name) {}
    void PreDraw(Camera* camera) override
    {
        ++gPreDrawVisits;
        TestLeaf::PreDraw(camera);
    }
};

// Shares the counter with the leaf class, so a pass gives one total for nodes and leaves together.
class CountingNode : public Node {
public:
    explicit CountingNode(const char* name) { SetName(name); }
    void PreDraw(Camera* camera) override
    {
        ++gPreDrawVisits;
        Node::PreDraw(camera);
    }
};

// A controller whose pre-draw hook attaches another controller to an element
// and then leaves its own element.
class AttachingController : public RecordingController {
public:
    // The target is a bare pointer and has to outlive this controller. The controller to attach is
    // held by a Ptr, which keeps it alive until the hook hands it over.
    AttachingController(const char* name, Journal* journal_, SceneObject* target_, Controller* attached_)
        : RecordingController(name, journal_), target(target_), attached(attached_)
    {
    }
    bool PreDraw(Camera* camera) override
    {
        // The base runs first, so this controller's own entry is in the journal before the tree
        // changes. Its result is kept in a local because detaching may drop the last reference to
        // this object; no member is touched after that.
        const bool ran = RecordingController::PreDraw(camera);
        target->AttachController(attached);
        GetObject()->DetachController(this);
        return ran;
    }
    SceneObject* target;
    Ptr<Controller> attached;
};

// The pre-draw hooks a walk over every element would run: each element's
// controllers in list order, then its children's in slot order.
void AppendPreDrawHooks(const Spatial* element, Journal& hooks)
{
    // Builds its list from the tree alone, without the shortcuts of the real pass, so it can serve
    // as the expected result.
    for (int32_t i = 0; i < element->GetControllerQuantity(); ++i)
        hooks.push_back(std::string(element->GetController(i)->GetName().GetText()) + ".predraw");
    // The type test also guards the cast below, because a leaf has no child slots.
    if (!element->IsDerived(Node::TYPE))
        return;
    const Node* node = static_cast<const Node*>(element);
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        if (const Spatial* child = node->GetChild(i))
            AppendPreDrawHooks(child, hooks);
}

// Keeps the entries that end in ".predraw", 8 characters, and their order. Asking for more than 8
// stops size() - 8 from wrapping round on shorter entries. Update and visibility hooks write to
// the same journal during a draw and are dropped here.
Journal PreDrawEntries(const Journal& journal)
{
    Journal entries;
    for (const std::string& entry : journal)
        if (entry.size() > 8 && entry.compare(entry.size() - 8, 8, ".predraw") == 0)
            entries.push_back(entry);
    return entries;
}

} // namespace

// The tree has ten elements: a root, three groups and two leaves in each. The pass must run the
// same hooks as a full walk while visiting few of them, and it may learn late that a branch has
// lost its controllers.
TEST(Spatial, PreDrawPassSkipsSubtreesWithoutControllers)
{
    DrawFixture f;
    // Replaces the fixture's plain root so that the visit to the root is counted as well.
    f.root = new CountingNode("root");
    Journal journal;
    Ptr<CountingNode> groups[3] = {Ptr<CountingNode>(new CountingNode("g1")), Ptr<CountingNode>(new CountingNode("g2")),
                                   Ptr<CountingNode>(new CountingNode("g3"))};
    Ptr<CountingLeaf> leaves[3][2];
    for (int g = 0; g < 3; ++g) {
        f.root->AttachChild(groups[g]);
        for (int l = 0; l < 2; ++l) {
            const std::string name = "leaf" + std::to_string(g + 1) + std::to_string(l + 1);
            leaves[g][l] = new CountingLeaf(name.c_str());
            leaves[g][l]->modelBound->SetRadius(0.5f);
            leaves[g][l]->GetLocal().SetTranslate(Vector3f(static_cast<float>(l), 0, -10));
            groups[g]->AttachChild(leaves[g][l]);
        }
    }
    Ptr<RecordingController> first(new RecordingController("first", &journal));
    leaves[0][0]->AttachController(first);

    // Each step changes the tree, then one pass runs: its hooks must be those
    // of a walk over everything, and it reaches only the elements listed.
    struct Step {
        const char* name;
        std::function<void()> change;
        int visits;
    };
    Ptr<RecordingController> second(new RecordingController("second", &journal));
    // The steps build on each other and must run in this order. Adding a controller opens the path
    // to it at once: root, g1 and leaf11 make 3, and g2 with leaf22 make 5. Removing one closes
    // the path a pass later, so the count stays at 5 and then drops to 3. Moving leaf22 to g3
    // costs one more look at g2: root, g2, g3 and leaf22 make 4, then 3. A controller on g1 itself
    // adds g1 but not its leaves.
    const Step steps[] = {
        {"one controlled leaf: the root, its group and the leaf", [] {}, 3},
        {"a controller in the second group", [&] { leaves[1][1]->AttachController(second); }, 5},
        {"the first controller gone: its branch is looked at once more", [&] { leaves[0][0]->DetachController(first); },
         5},
        {"then passed over", [] {}, 3},
        {"the controlled leaf moved to the third group", [&] { groups[2]->AttachChild(leaves[1][1]); }, 4},
        {"the new place only", [] {}, 3},
        {"a controller on a group itself", [&] { groups[0]->AttachController(first); }, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Journal expected;
        // Worked out after the change and before the draw, so it describes the tree that the pass
        // is about to walk.
        AppendPreDrawHooks(f.root, expected);
        journal.clear();
        gPreDrawVisits = 0;
        f.Draw();
        EXPECT_EQ(PreDrawEntries(journal), expected);
        EXPECT_EQ(gPreDrawVisits, step.visits);
    }
}

TEST(Spatial, PreDrawHookThatAttachesAControllerBehindItIsReachedNextPass)
{
    // A hook on the second leaf gives the first leaf, passed over already in
    // this pass, a controller and leaves: the next pass runs the new one,
    // though the group's walk saw no controller left.
    DrawFixture f;
    Journal journal;
    Ptr<Node> group(new Node());
    f.root->AttachChild(group);
    TestLeaf* early = f.AddLeaf("early", Vector3f(0, 0, -10), group);
    TestLeaf* hooked = f.AddLeaf("hooked", Vector3f(1, 0, -10), group);
    // The leaf takes the reference to the new hook, so when the hook detaches itself nothing in
    // the test still holds it. AddLeaf fills slots in call order, which puts "early" before
    // "hooked" in the walk.
    hooked->AttachController(new AttachingController("hook", &journal, early, new RecordingController("late", &journal)));
    f.Draw();
    EXPECT_EQ(PreDrawEntries(journal), (Journal{"hook.predraw"}));
    journal.clear();
    f.Draw();
    // The hook removed itself in the first pass, so the new controller's entry stands alone.
    EXPECT_EQ(PreDrawEntries(journal), (Journal{"late.predraw"}));
}

// One journal serves the leaf and the four controllers, so its order is the order of the update.
// The root is a plain Node and writes no ".world" entry of its own.
TEST(Spatial, ControllersRunBeforeTheirElementsWorldAndParentsFirst)
{
    Journal journal;
    Ptr<Node> root(new Node());
    root->SetName("root");
    root->AttachController(new RecordingController("rootController", &journal));
    Ptr<TestLeaf> leaf(new TestLeaf("leaf", &journal));
    leaf->AttachController(new RecordingController("leafController", &journal));
    // States and lights carry controllers of their own, run after the element's.
    Ptr<ZBufferState> state(new ZBufferState());
    state->AttachController(new RecordingController("stateController", &journal));
    leaf->SetGlobalState(state);
    Ptr<Light> light(new Light());
    light->AttachController(new RecordingController("lightController", &journal));
    leaf->AttachLight(light);
    root->AttachChild(leaf);
    // Drops whatever building the tree may have written, so the comparison covers the update
    // alone.
    journal.clear();

    root->UpdateGS(1.0);
    const Journal expected = {"rootController.update", "leaf.world", "leafController.update", "stateController.update",
                              "lightController.update"};
    EXPECT_EQ(journal, expected);
    // The leaf's world was composed after the root's was final.
    root->GetLocal().SetTranslate(Vector3f(1, 0, 0));
    root->UpdateGS(2.0);
    // The leaf's local transform is still the identity, so its world equals the root's new one. It
    // would lag an update behind if children were composed before their parent.
    EXPECT_EQ(leaf->GetWorld().GetTranslate(), Vector3f(1, 0, 0));
}

// The flag stops the world from being composed out of the local transform, and nothing more: the
// controller still runs once and the bound still follows the world that was set.
TEST(Spatial, WorldIsCurrentKeepsTheWorldWhileControllersRun)
{
    Ptr<TestLeaf> leaf(new TestLeaf("owned"));
    Ptr<RecordingController> controller(new RecordingController("c"));
    leaf->AttachController(controller);
    Transform world;
    world.SetTranslate(Vector3f(7, 8, 9));
    leaf->SetWorld(world);
    leaf->SetWorldIsCurrent(true);
    leaf->GetLocal().SetTranslate(Vector3f(1, 1, 1));
    leaf->UpdateGS(3.0);
    EXPECT_EQ(leaf->GetWorld().GetTranslate(), Vector3f(7, 8, 9));
    EXPECT_EQ(controller->updates, 1);
    // TestLeaf maps its model bound by the world transform, so the centre shows that the bound was
    // updated from (7, 8, 9) and not from the local (1, 1, 1).
    EXPECT_EQ(leaf->GetWorldBound()->GetCenter(), Vector3f(7, 8, 9));
}

// The second argument of UpdateGS says whether this call started the update. With false the leaf's
// own data is refreshed and its ancestors are left for the caller. Each node here has one child,
// so its bound's centre is simply the leaf's position.
TEST(Spatial, OnlyTheInitiatorUpdatesTheAncestorsBounds)
{
    Ptr<Node> root(new Node());
    Ptr<Node> middle(new Node());
    root->AttachChild(middle);
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    middle->AttachChild(leaf);
    root->UpdateGS(0.0);
    leaf->GetLocal().SetTranslate(Vector3f(10, 0, 0));
    leaf->UpdateGS(1.0, false);
    EXPECT_EQ(middle->GetWorldBound()->GetCenter(), Vector3f(0, 0, 0));
    leaf->UpdateGS(1.0, true);
    EXPECT_EQ(middle->GetWorldBound()->GetCenter(), Vector3f(10, 0, 0));
    EXPECT_EQ(root->GetWorldBound()->GetCenter(), Vector3f(10, 0, 0));

    // An ancestor whose owner keeps its bound keeps it.
    root->SetWorldBoundIsCurrent(true);
    leaf->GetLocal().SetTranslate(Vector3f(20, 0, 0));
    // The argument is left out here and the middle node still follows, so a call counts as the
    // initiator by default.
    leaf->UpdateGS(2.0);
    EXPECT_EQ(middle->GetWorldBound()->GetCenter(), Vector3f(20, 0, 0));
    // The root still has the centre from x = 10, while the middle node has moved on to 20.
    EXPECT_EQ(root->GetWorldBound()->GetCenter(), Vector3f(10, 0, 0));
    leaf->GetLocal().SetTranslate(Vector3f(30, 0, 0));
    leaf->UpdateGS(3.0, false);
    // Passes the leaf's bound up to its parent without another geometric update, making up for the
    // false just before.
    leaf->UpdateBS();
    EXPECT_EQ(middle->GetWorldBound()->GetCenter(), Vector3f(30, 0, 0));
}

// Attaching a state pushes out the one of the same type, and attaching a light again moves it
// instead of adding it twice. The second half covers lights that light other lights, where a cycle
// has to be refused.
TEST(Spatial, StatesOfOneTypeReplaceEachOther)
{
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    Ptr<ZBufferState> first(new ZBufferState());
    Ptr<ZBufferState> second(new ZBufferState());
    Ptr<AlphaState> alpha(new AlphaState());
    leaf->SetGlobalState(first);
    leaf->SetGlobalState(alpha);
    leaf->SetGlobalState(second);
    EXPECT_EQ(leaf->GetGlobalStateQuantity(), 2);
    EXPECT_EQ(leaf->GetGlobalState(GlobalState::ZBUFFER), second.Get());
    // The alpha state was second in the list and is now first, so the replaced state was taken out
    // and the new one added at the end.
    EXPECT_EQ(leaf->GetGlobalStateAt(0), alpha.Get());
    // The test's own Ptr is the one reference left, so the leaf has let go of the replaced state.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    leaf->DetachGlobalState(GlobalState::ALPHA);
    EXPECT_EQ(leaf->GetGlobalState(GlobalState::ALPHA), nullptr);
    LogCapture log;
    leaf->SetGlobalState(nullptr);
    EXPECT_TRUE(log.Contains("Spatial::SetGlobalState: state is null"));
    leaf->DetachAllGlobalStates();
    EXPECT_EQ(leaf->GetGlobalStateQuantity(), 0);

    Ptr<Light> a(new Light());
    Ptr<Light> b(new Light());
    leaf->AttachLight(a);
    leaf->AttachLight(b);
    leaf->AttachLight(a);
    // Attaching a, b and a again leaves b, a: the repeat goes to the end, which makes b the first
    // light. An index past the end gives null.
    EXPECT_EQ(leaf->GetLightQuantity(), 2);
    EXPECT_EQ(leaf->GetLight(0), b.Get());
    EXPECT_EQ(leaf->GetLight(2), nullptr);
    LogCapture lightLog;
    a->AttachLight(a);
    EXPECT_EQ(a->GetLightQuantity(), 0) << "a light does not light itself";
    // Nor can two lights light each other, directly or round a ring.
    Ptr<Light> c(new Light());
    a->AttachLight(b);
    b->AttachLight(c);
    c->AttachLight(a);
    // a is lit by b and b by c, so lighting c by a would close the ring a, b, c. The attach is
    // refused and c stays without lights.
    EXPECT_EQ(c->GetLightQuantity(), 0);
    b->AttachLight(a);
    // The one light left is c from before; the direct pair of a and b was refused.
    EXPECT_EQ(b->GetLightQuantity(), 1);
    // The three refusals are a by itself, c by a, and b by a.
    EXPECT_EQ(lightLog.Count("is this element or lit by it"), 3);
    EXPECT_EQ(a->GetObjectByName("nothing"), nullptr);
    a->DetachAllLights();
    b->DetachAllLights();
}

// One child node has a depth state and its sibling leaf has none, while the light hangs on the
// root. Both leaves should get the light, and the depth state should reach the leaf below it and
// no further.
TEST(Spatial, RenderStateUpdateGivesEveryLeafDefaultsAttachedStatesAndLights)
{
    Ptr<Node> root(new Node());
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    root->AttachLight(sun);
    Ptr<Node> withDepth(new Node());
    Ptr<ZBufferState> depth(new ZBufferState(true, false, GlobalState::CF_LESS));
    withDepth->SetGlobalState(depth);
    Ptr<TestLeaf> under(new TestLeaf("under"));
    withDepth->AttachChild(under);
    Ptr<TestLeaf> beside(new TestLeaf("beside"));
    root->AttachChild(withDepth);
    root->AttachChild(beside);
    // Starts at the root, so there are no ancestors to collect from and the remaining types fall
    // back to the defaults.
    root->UpdateRS();

    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        ASSERT_NE(GlobalState::GetDefault(type), nullptr);
        EXPECT_EQ(beside->states[type].Get(), GlobalState::GetDefault(type)) << type;
        if (type != GlobalState::ZBUFFER) {
            EXPECT_EQ(under->states[type].Get(), GlobalState::GetDefault(type)) << type;
        }
    }
    // The index is written as a number on purpose of comparison: the loop above found the default
    // in each slot but the ZBUFFER one, so this passes only while ZBUFFER is 7.
    EXPECT_EQ(under->states[7].Get(), depth.Get());
    // Nothing of a sibling's states is left for the next one.
    EXPECT_EQ(beside->states[7].Get(), GlobalState::GetDefault(7));
    for (TestLeaf* leaf : {under.Get(), beside.Get()}) {
        ASSERT_EQ(leaf->lights.GetQuantity(), 1);
        EXPECT_EQ(leaf->lights[0].Get(), sun.Get());
    }
}

// Starting in the middle of a tree must give the leaves what an update from the root would have
// given them. Depth is set on two ancestors, alpha on the root and fog on the starting node, so
// each leaf draws on several levels.
TEST(Spatial, RenderStateUpdateFromADeepElementUsesItsAncestors)
{
    Ptr<Node> root(new Node());
    Ptr<ZBufferState> rootDepth(new ZBufferState());
    Ptr<AlphaState> rootAlpha(new AlphaState());
    root->SetGlobalState(rootDepth);
    root->SetGlobalState(rootAlpha);
    Ptr<Light> rootLight(new Light());
    root->AttachLight(rootLight);
    Ptr<Node> middle(new Node());
    Ptr<ZBufferState> middleDepth(new ZBufferState());
    middle->SetGlobalState(middleDepth);
    Ptr<Light> middleLight(new Light());
    middle->AttachLight(middleLight);
    root->AttachChild(middle);
    Ptr<Node> deep(new Node());
    Ptr<FogState> deepFog(new FogState());
    deep->SetGlobalState(deepFog);
    middle->AttachChild(deep);
    Ptr<TestLeaf> first(new TestLeaf("first"));
    Ptr<TestLeaf> second(new TestLeaf("second"));
    Ptr<FogState> secondFog(new FogState());
    second->SetGlobalState(secondFog);
    deep->AttachChild(first);
    deep->AttachChild(second);
    Ptr<TestLeaf> outside(new TestLeaf("outside"));
    root->AttachChild(outside);

    // Collects states and lights from the ancestors first and then goes down, so the root and the
    // middle node contribute although neither is updated itself.
    deep->UpdateRS();
    EXPECT_EQ(first->states[GlobalState::ZBUFFER].Get(), middleDepth.Get()) << "the nearest ancestor wins";
    EXPECT_EQ(first->states[GlobalState::ALPHA].Get(), rootAlpha.Get());
    EXPECT_EQ(first->states[GlobalState::FOG].Get(), deepFog.Get());
    EXPECT_EQ(second->states[GlobalState::FOG].Get(), secondFog.Get());
    ASSERT_EQ(first->lights.GetQuantity(), 2);
    EXPECT_EQ(first->lights[0].Get(), rootLight.Get()) << "lights from the root down";
    EXPECT_EQ(first->lights[1].Get(), middleLight.Get());
    // This leaf hangs on the root beside the path, so an update that begins at the deep node must
    // not reach it.
    EXPECT_EQ(outside->stateUpdates, 0);

    // A second run from the same element gives the same, and one from a leaf
    // with its own state as well.
    deep->UpdateRS();
    EXPECT_EQ(first->states[GlobalState::FOG].Get(), deepFog.Get());
    EXPECT_EQ(first->lights.GetQuantity(), 2);
    second->UpdateRS();
    // The leaf is now the starting element, and its own fog state still wins over the one on its
    // parent.
    EXPECT_EQ(second->states[GlobalState::FOG].Get(), secondFog.Get());
    EXPECT_EQ(second->states[GlobalState::ZBUFFER].Get(), middleDepth.Get());
}

// The path carries one light more than the limit. The surplus light is dropped and reported, and
// the leaves still get a full set of 64.
TEST(Spatial, MoreThanSixtyFourLightsOnAPathKeepTheFirstSixtyFour)
{
    Ptr<Node> root(new Node());
    std::vector<Ptr<Light>> lights;
    // A bare pointer is enough, because each new node is attached before it becomes the next
    // parent.
    Node* parent = root.Get();
    // 65 lights on one path: five on each of 13 nested nodes.
    for (int level = 0; level < 13; ++level) {
        Node* node = new Node();
        parent->AttachChild(node);
        for (int i = 0; i < 5; ++i) {
            lights.emplace_back(new Light());
            node->AttachLight(lights.back());
        }
        parent = node;
    }
    Ptr<TestLeaf> first(new TestLeaf("first"));
    Ptr<TestLeaf> second(new TestLeaf("second"));
    parent->AttachChild(first);
    parent->AttachChild(second);
    LogCapture log;
    root->UpdateRS();
    EXPECT_EQ(first->lights.GetQuantity(), 64);
    // The second leaf gets the same number, so going over the limit does not upset the light stack
    // between siblings.
    EXPECT_EQ(second->lights.GetQuantity(), 64);
    // Each node pushed its five newest first: the bottom entry is the fifth
    // light attached to the top node.
    EXPECT_EQ(first->lights[0].Get(), lights[4].Get());
    // Both leaves lie below the overfull path, yet a single message is expected for the update.
    EXPECT_EQ(log.Count("Spatial::UpdateRS: 65 lights on one path, only the first 64 are used"), 1);
}

// Five leaves separate the cases: in view and force-culled, behind the camera and force-culled,
// behind it with NoCull, in view, and behind it. Force cull stops the draw but not the hooks, so
// the first one still gets its visibility hook; the second fails ordinary culling and gets none.
TEST(Spatial, ForceCullRunsTheHooksButDoesNotDraw)
{
    DrawFixture f;
    Journal journal;
    TestLeaf* hidden = f.AddLeaf("hidden", Vector3f(0, 0, -10));
    hidden->SetForceCull(true);
    hidden->AttachController(new RecordingController("hiddenController", &journal));
    TestLeaf* away = f.AddLeaf("away", Vector3f(0, 0, 10));
    away->SetForceCull(true);
    away->AttachController(new RecordingController("awayController", &journal));
    // Not only beyond the far distance of 100 but also on the +z side, behind the camera, so
    // ordinary culling would drop it twice over.
    TestLeaf* far = f.AddLeaf("far", Vector3f(0, 0, 500));
    far->SetNoCull(true);
    TestLeaf* seen = f.AddLeaf("seen", Vector3f(1, 0, -10));
    TestLeaf* behind = f.AddLeaf("behind", Vector3f(1, 0, 10));
    f.Draw();
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(away->draws, 0);
    EXPECT_EQ(far->draws, 1) << "NoCull is drawn however far away";
    EXPECT_EQ(seen->draws, 1);
    EXPECT_EQ(behind->draws, 0);
    // Pre-draw hooks reach everything; visibility hooks only what passed culling.
    const Journal expected = {"hiddenController.predraw", "awayController.predraw", "hiddenController.visible"};
    // The whole journal is compared, so the update at time 0.0 inside Draw is expected to leave no
    // ".update" entry.
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(f.renderer.preDraws, 1);
    EXPECT_EQ(f.renderer.postDraws, 1);
}

// A missing camera or root skips the drawing, but the renderer's PreDraw and PostDraw still run as
// a pair, which gives two of each for the two calls.
TEST(Spatial, DrawSceneWithoutARootOrACameraDrawsNothing)
{
    DrawFixture f;
    TestLeaf* leaf = f.AddLeaf("leaf", Vector3f(0, 0, -10));
    // Brings the bounds up to date, so the missing camera is what keeps the leaf from being drawn.
    f.root->UpdateGS(0.0);
    f.renderer.DrawScene(f.root);
    EXPECT_EQ(leaf->draws, 0) << "no camera";
    f.renderer.BeginScene(f.camera);
    f.renderer.DrawScene(nullptr);
    f.renderer.EndScene();
    EXPECT_EQ(f.renderer.preDraws, 2);
    EXPECT_EQ(f.renderer.postDraws, 2);
    // Both early ways out have to give back the lock, or later scenes would start with it still
    // held.
    EXPECT_EQ(f.renderer.GetLock().GetCount(), 0);
    const int32_t references = f.camera->GetReferenceCount();
    f.Draw();
    EXPECT_EQ(leaf->draws, 1);
    // Any reference taken to the camera for the scene has been given back by the time it ends.
    EXPECT_EQ(f.camera->GetReferenceCount(), references);
}

// A node with an attached effect hands its subtree to the deferred list instead of drawing it.
// Both leaves stand at the same place, so the effect alone accounts for the difference between
// them.
TEST(Spatial, NodeWithAnEffectIsDeferred)
{
    DrawFixture f;
    Ptr<Node> decorated(new Node());
    decorated->SetName("decorated");
    decorated->SetAttachedEffect(new Effect());
    f.root->AttachChild(decorated);
    TestLeaf* inside = f.AddLeaf("inside", Vector3f(0, 0, -10), decorated);
    TestLeaf* plain = f.AddLeaf("plain", Vector3f(0, 0, -10));

    // Without a callback the subtree is not drawn at all.
    f.Draw();
    EXPECT_EQ(inside->draws, 0);
    EXPECT_EQ(plain->draws, 1);
    EXPECT_EQ(f.renderer.GetDeferredQuantity(), 0);

    // The globals keep their values between tests, so they are cleared before the callback is set.
    gDeferredCalls = 0;
    gDeferredSeen.clear();
    f.renderer.SetDeferredDrawCallback(&RecordDeferred);
    f.Draw();
    f.Draw();
    EXPECT_EQ(inside->draws, 0);
    EXPECT_EQ(gDeferredCalls, 2);
    // Had the first pass's entry stayed in the list, the callback would have seen 1 and then 2
    // entries, 3 in all.
    ASSERT_EQ(gDeferredSeen.size(), 2u) << "once per pass";
    EXPECT_EQ(gDeferredSeen[0], decorated.Get());
    EXPECT_EQ(f.renderer.GetDeferredQuantity(), 0);
}

// The flag allows an element to leave a parent it already has. A leaf without a parent can be
// placed without it, and a null parent is refused even with it.
TEST(Spatial, ReparentMovesOnlyWhenAllowed)
{
    Ptr<Node> first(new Node());
    Ptr<Node> second(new Node());
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    EXPECT_FALSE(leaf->Reparent(nullptr, true));
    EXPECT_TRUE(leaf->Reparent(first, false));
    EXPECT_EQ(leaf->GetParent(), first.Get());
    EXPECT_FALSE(leaf->Reparent(second, false));
    EXPECT_EQ(leaf->GetParent(), first.Get());
    EXPECT_EQ(first->GetUsedQuantity(), 1);
    EXPECT_TRUE(leaf->Reparent(second, true));
    EXPECT_EQ(leaf->GetParent(), second.Get());
    // The old parent has given up its slot, so the leaf is not listed under two nodes.
    EXPECT_EQ(first->GetUsedQuantity(), 0);
    // A node cannot move below itself.
    second->AttachChild(first);
    LogCapture log;
    // The flag does not override the rule against cycles, and a refused move leaves both parent
    // links as they were.
    EXPECT_FALSE(second->Reparent(first, true));
    EXPECT_EQ(first->GetParent(), second.Get());
    EXPECT_EQ(second->GetParent(), nullptr);
    leaf->DetachFromParent();
    EXPECT_EQ(leaf->GetParent(), nullptr);
    // After the detach neither former parent holds a reference, and the test's Ptr is the last.
    EXPECT_EQ(leaf->GetReferenceCount(), 1);
}

// An element without a name reports its address in decimal digits, and setting an empty name
// brings that back. The profiling tree mirrors the scene tree through attaching, renaming and
// detaching.
TEST(Spatial, ProfilingNodeFollowsNameAndParent)
{
    Ptr<Node> root(new Node());
    Ptr<TestLeaf> leaf(new TestLeaf());
    char address[32];
    // The buffer of 32 holds the 20 digits a 64-bit address can need, and the terminator.
    std::snprintf(address, sizeof(address), "%" PRIuPTR, reinterpret_cast<uintptr_t>(leaf.Get()));
    EXPECT_STREQ(leaf->GetProfilingNode()->GetName().GetText(), address);
    leaf->SetName("skier");
    EXPECT_STREQ(leaf->GetProfilingNode()->GetName().GetText(), "skier");
    root->AttachChild(leaf);
    EXPECT_EQ(leaf->GetProfilingNode()->GetParent(), root->GetProfilingNode());
    root->SetName("world");
    // Checked after the root was renamed: the new name must not cost its profiling node the
    // children it had.
    ASSERT_EQ(root->GetProfilingNode()->GetChildCount(), 1);
    EXPECT_EQ(root->GetProfilingNode()->GetChild(0), leaf->GetProfilingNode());
    EXPECT_EQ(leaf->GetProfilingNode()->GetParent(), root->GetProfilingNode());
    leaf->SetName("");
    EXPECT_STREQ(leaf->GetProfilingNode()->GetName().GetText(), address);
    root->DetachChild(leaf);
    EXPECT_EQ(leaf->GetProfilingNode()->GetParent(), nullptr);
    EXPECT_EQ(root->GetProfilingNode()->GetChildCount(), 0);
}

// The renamed leaf is the middle one of three. If renaming took its profiling node out and added
// it again, the node would end up at index 2 instead of 1.
TEST(Spatial, RenamingKeepsTheProfilingNodeItsPlaceAndItsEntries)
{
    Ptr<Node> root(new Node());
    Ptr<TestLeaf> first(new TestLeaf("first"));
    Ptr<TestLeaf> second(new TestLeaf("second"));
    Ptr<TestLeaf> third(new TestLeaf("third"));
    root->AttachChild(first);
    root->AttachChild(second);
    root->AttachChild(third);
    ProfileNode* node = second->GetProfilingNode();
    // A single sample of 0.25 makes the three time figures in the report equal and the count 1, so
    // a lost or doubled entry would change the text.
    node->AddEntry("update")->Add(0.25);

    // Covers a new name, the fallback for an empty one, and the return to the first name.
    const char* names[] = {"renamed", "", "second"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        second->SetName(name);
        // The pointer itself must stay the same, since code may hold on to it, as this test does.
        EXPECT_EQ(second->GetProfilingNode(), node);
        ASSERT_EQ(root->GetProfilingNode()->GetChildCount(), 3);
        EXPECT_EQ(root->GetProfilingNode()->GetChild(1), node);
        EXPECT_STREQ(node->GetReport().GetText(), "update,0.250,0.250,0.250,1\n");
    }
}

// Node and Spatial each report a null renderer under their own name, so both versions are called:
// one through a node with a child, the other through a leaf by itself.
TEST(Spatial, BindNeedsARenderer)
{
    Ptr<Node> root(new Node());
    root->AttachChild(new TestLeaf("leaf"));
    LogCapture log;
    root->Bind(nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Node::Bind: pRenderer==NULL"));
    Ptr<TestLeaf> leaf(new TestLeaf("alone"));
    leaf->Bind(nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Spatial::Bind: pRenderer==NULL"));
}

// The objects an element refers to are searched along with it. A single search must find each of
// the four by its own name, and a collecting search must return both matches when two share one.
TEST(Spatial, NameSearchCoversBoundStatesLightsAndEffect)
{
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    leaf->GetWorldBound()->SetName("bound");
    Ptr<AlphaState> state(new AlphaState());
    state->SetName("state");
    leaf->SetGlobalState(state);
    Ptr<Light> light(new Light());
    light->SetName("light");
    leaf->AttachLight(light);
    Ptr<Effect> effect(new Effect());
    effect->SetName("effect");
    leaf->SetAttachedEffect(effect);
    EXPECT_EQ(leaf->GetObjectByName("bound"), leaf->GetWorldBound());
    EXPECT_EQ(leaf->GetObjectByName("state"), state.Get());
    EXPECT_EQ(leaf->GetObjectByName("light"), light.Get());
    EXPECT_EQ(leaf->GetObjectByName("effect"), effect.Get());
    state->SetName("same");
    effect->SetName("same");
    Array<Object*> found(0, 1);
    leaf->GetAllObjectsByName("same", found);
    // The sizes are asserted before indexing. The state comes before the effect, so the order in
    // which the parts are searched is part of what is checked.
    ASSERT_EQ(found.GetQuantity(), 2);
    EXPECT_EQ(found[0], state.Get());
    EXPECT_EQ(found[1], effect.Get());
}

} // namespace SpatialTestLocal
