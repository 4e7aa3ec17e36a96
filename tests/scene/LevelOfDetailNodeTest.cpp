/*
 * Tests the nodes that pick which of their children is shown: by a set index, by the distance to a
 * camera, by distance only while in view, and by a triangle budget shared among several such
 * nodes. Most tests build a node with MakeLod or MeshLevels, give it a camera on the z axis, call
 * UpdateGS, which makes the choice, and then read GetActiveChild. With the node at the origin, the
 * camera's distance is simply the size of its z. The saving tests write a node and load it back,
 * and some save the copy again to compare the bytes.
 */
#include "scene/DlodNode.h"

#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/PolyBudgetNode.h"
#include "scene/SceneTestSupport.h"
#include "scene/SelectiveUpdateDlodNode.h"
#include "scene/SphereBV.h"
#include "scene/SwitchNode.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace LevelOfDetailNodeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A camera at (0, 0, z) looking along −z, field-of-view scale 1.
Ptr<ParallelCamera> CameraAt(float z)
{
    Ptr<ParallelCamera> camera(new ParallelCamera());
    camera->SetFrustum(-1, 1, -1, 1, 1, 1000);
    camera->SetLocation(Vector3f(0, 0, z));
    // The camera is mostly used without being attached to a tree that gets updated, so its world
    // data is brought up to date here.
    camera->UpdateGS(0.0);
    return camera;
}

// A level-of-detail node at the origin with leaves "level0"... and ranges.
template <class NodeType> Ptr<NodeType> MakeLod(const std::vector<std::pair<float, float>>& ranges, int32_t children,
                                                Journal* journal = nullptr)
{
    // There may be fewer ranges than children; the children past the last range then have none.
    // The journal is shared by all leaves and controllers, and the controller of "level0" is named
    // "level0c", so its updates show up as "level0c.update".
    Ptr<NodeType> node(new NodeType());
    node->SetName("lod");
    for (int32_t i = 0; i < children; ++i) {
        const std::string name = "level" + std::to_string(i);
        Ptr<TestLeaf> leaf(new TestLeaf(name.c_str(), journal));
        leaf->modelBound->SetRadius(1.0f);
        leaf->AttachController(new RecordingController((name + "c").c_str(), journal));
        node->AttachChild(leaf);
    }
    for (size_t i = 0; i < ranges.size(); ++i)
        node->SetModelDistance(static_cast<int32_t>(i), ranges[i].first, ranges[i].second);
    return node;
}

int32_t CountEntries(const Journal& journal, const std::string& entry)
{
    // Compares whole entries, so "level0c.update" does not count entries that merely contain it.
    return static_cast<int32_t>(std::count(journal.begin(), journal.end(), entry));
}

} // namespace

TEST(SwitchNode, DrawsOnlyItsActiveChild)
{
    struct Case {
        int32_t active;
        const char* drawn;
    };
    // Past the slots the last one is drawn.
    const Case cases[] = {{-1, ""}, {0, "a"}, {1, "b"}, {7, "c"}};
    for (const Case& c : cases) {
        Ptr<SwitchNode> node(new SwitchNode());
        for (const char* name : {"a", "b", "c"})
            node->AttachChild(new TestLeaf(name));
        node->SetActiveChild(c.active);
        node->UpdateGS(0.0);
        Ptr<ParallelCamera> camera = CameraAt(10);
        TestRenderer renderer;
        renderer.BeginScene(camera);
        renderer.DrawScene(node);
        renderer.EndScene();
        // Joining the names checks at once which children were drawn and how many: a second drawn
        // child would lengthen the string, and an empty one means nothing was drawn.
        std::string drawn;
        for (Spatial* element : renderer.drawn)
            drawn += element->GetName().GetText();
        EXPECT_EQ(drawn, c.drawn) << "active " << c.active;
    }
}

TEST(SwitchNode, SavesItsActiveChild)
{
    Ptr<SwitchNode> node(new SwitchNode(2, 1));
    node->AttachChild(new TestLeaf("a"));
    node->AttachChild(new TestLeaf("b"));
    // Slot 1 rather than 0, so an index that came back as zero would be noticed.
    node->SetActiveChild(1);
    Ptr<Object> loaded = LoadOne(SaveOne(node));
    SwitchNode* copy = As<SwitchNode>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetActiveChild(), 1);
    EXPECT_EQ(copy->GetUsedQuantity(), 2);
}

TEST(DlodNode, TheFirstRangeHoldingTheDistanceIsActive)
{
    struct Case {
        float distance;
        float scale;
        float offset;
        int32_t active;
    };
    // Ranges include their minimum and exclude their maximum: at 10 the second level takes over,
    // and at 100 none is left. With scale 2 they become 0..20 and 20..200, so 15 still picks level
    // 0. An offset of 5 turns distance 5 into 10, which is level 1, while −50 gives −45, counted
    // as 0, which is level 0.
    const Case cases[] = {
        {5, 1, 0, 0},    {9.99f, 1, 0, 0},  {10, 1, 0, 1},  {99.9f, 1, 0, 1}, {100, 1, 0, -1},
        // Uniform scale 2 doubles the ranges.
        {15, 2, 0, 0},   {25, 2, 0, 1},     {199, 2, 0, 1}, {200, 2, 0, -1},
        // The offset is added; a negative value counts as 0.
        {5, 1, 5, 1},    {5, 1, -50, 0},
    };
    for (const Case& c : cases) {
        Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}, {10, 100}}, 2);
        node->GetLocal().SetUniformScale(c.scale);
        node->SetDistanceOffset(c.offset);
        node->SetLodCamera(CameraAt(c.distance));
        node->UpdateGS(1.0);
        EXPECT_EQ(node->GetActiveChild(), c.active) << "distance " << c.distance << " scale " << c.scale;
        EXPECT_FLOAT_EQ(node->GetWorldMaxDistance(1), 100 * c.scale);
        // The reported distance includes the offset and the clamp to 0 but not the scale, which
        // acts on the ranges alone.
        EXPECT_FLOAT_EQ(node->GetDistance(), std::max(0.0f, c.distance + c.offset));
    }
}

TEST(DlodNode, TheLargestSignedScaleComponentScalesTheRanges)
{
    Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}, {10, 100}}, 2);
    // By size −3 would win, but the signed maximum is 2, so 10 becomes 20. The check of the world
    // distance matters here: a factor of 3 would also select child 0 at distance 15.
    node->GetLocal().SetScale(Vector3f(-3, 1, 2));
    node->SetLodCamera(CameraAt(15));
    node->UpdateGS(1.0);
    EXPECT_FLOAT_EQ(node->GetWorldMaxDistance(0), 20.0f);
    EXPECT_EQ(node->GetActiveChild(), 0);
}

TEST(DlodNode, WithoutACameraNothingIsSelected)
{
    // The selection read the camera's location through a null pointer.
    Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}, {10, 100}}, 2);
    // Starts from a valid child, so the −1 below must come from the update.
    node->SetActiveChild(0);
    LogCapture log;
    node->UpdateGS(1.0);
    node->UpdateGS(2.0);
    EXPECT_EQ(node->GetActiveChild(), -1);
    // Two updates but one line: the missing camera is reported once, not every frame.
    EXPECT_EQ(log.Count("'lod' has no camera"), 1);
}

TEST(DlodNode, ChildrenWithoutARangeAreNeverSelected)
{
    // Children 2 and 3 have no range. Their world distances read 0 to 0, an interval that holds no
    // distance at all.
    Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}, {10, 20}}, 4);
    for (float distance : {25.0f, 1000.0f}) {
        node->SetLodCamera(CameraAt(distance));
        node->UpdateGS(distance);
        EXPECT_EQ(node->GetActiveChild(), -1);
        EXPECT_EQ(node->GetWorldMinDistance(3), 0.0f);
        EXPECT_EQ(node->GetWorldMaxDistance(3), 0.0f);
    }
    node->SetLodCamera(CameraAt(15));
    // The time drops back from 1000 to 3, and the selection still follows the camera.
    node->UpdateGS(3.0);
    EXPECT_EQ(node->GetActiveChild(), 1);
}

TEST(DlodNode, SavesItsRangesAndCamera)
{
    Ptr<Node> root(new Node());
    Ptr<ParallelCamera> camera = CameraAt(15);
    camera->SetName("eye");
    // The camera is both a child of the root and the target of the node's link. After loading, the
    // link must lead to a camera of the same name.
    root->AttachChild(camera);
    Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}, {10, 100}}, 2);
    node->SetModelCenter(Vector3f(1, 2, 3));
    node->SetDistanceOffset(0.5f);
    node->SetLodCamera(camera);
    root->AttachChild(node);
    const std::vector<uint8_t> bytes = SaveOne(root);
    Ptr<Object> loaded = LoadOne(bytes);
    Node* copy = As<Node>(loaded);
    ASSERT_NE(copy, nullptr);
    auto* lod = static_cast<DlodNode*>(copy->GetChildByName("lod"));
    ASSERT_NE(lod, nullptr);
    ASSERT_TRUE(lod->IsDerived(DlodNode::TYPE));
    EXPECT_EQ(lod->GetModelCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(lod->GetDistanceOffset(), 0.5f);
    ASSERT_EQ(lod->GetRangeCount(), 2);
    EXPECT_EQ(lod->GetModelMaxDistance(1), 100.0f);
    ASSERT_NE(lod->GetLodCamera(), nullptr);
    EXPECT_STREQ(lod->GetLodCamera()->GetName().GetText(), "eye");
    // Saving the copy must give the same bytes, which also covers stored values the checks above
    // do not read.
    EXPECT_EQ(SaveOne(copy), bytes);
}

TEST(DlodNode, ARecordWithAnImpossibleRangeCountFailsTheLoad)
{
    // One child with one range makes every count in the record 1, which is what the search pattern
    // below relies on.
    Ptr<DlodNode> node = MakeLod<DlodNode>({{0, 10}}, 1);
    std::vector<uint8_t> bytes = SaveOne(node);
    // The model minima's count follows the two world counts (1 each).
    ObjectFileBytes pattern;
    pattern.I32(1);
    pattern.I32(1);
    pattern.I32(1);
    // The first model minimum, 0, follows its count. Adding it makes the pattern 16 bytes long and
    // less likely to match other ones in the file.
    pattern.F32(0.0f);
    auto at = std::search(bytes.begin(), bytes.end(), pattern.data.begin(), pattern.data.end());
    ASSERT_NE(at, bytes.end());
    // One count far larger than the file could hold, and one negative.
    for (int32_t count : {0x7fffffff, -1}) {
        std::vector<uint8_t> broken = bytes;
        // The match begins at the first world count; skipping two counts of 4 bytes lands on the
        // model minimum count. Each round changes a fresh copy, so the cases do not mix.
        std::memcpy(&broken[static_cast<size_t>(at - bytes.begin()) + 8], &count, 4);
        LogCapture log;
        EXPECT_EQ(LoadOne(broken), nullptr);
        EXPECT_TRUE(log.Contains("DlodNode model minimum count")) << count;
    }
}

TEST(SelectiveUpdateDlodNode, OutsideTheViewNothingBelowIsUpdated)
{
    Journal journal;
    Ptr<SelectiveUpdateDlodNode> node = MakeLod<SelectiveUpdateDlodNode>({{0, 1000}, {1000, 2000}}, 2, &journal);
    // Has to come before UpdateGS: the node tests this bound against the view, and without it
    // would only log a request for one.
    node->InitModelBound();
    // Looking along −z from z = 50 sees the node; from z = −50 it does not.
    node->SetLodCamera(CameraAt(-50));
    node->UpdateGS(1.0);
    EXPECT_EQ(node->GetActiveChild(), -1);
    EXPECT_TRUE(journal.empty());

    node->SetLodCamera(CameraAt(50));
    node->UpdateGS(2.0);
    EXPECT_EQ(node->GetActiveChild(), 0);
    // In view, the update goes down to the selected child alone; the other level's controller is
    // not run.
    EXPECT_EQ(CountEntries(journal, "level0c.update"), 1);
    EXPECT_EQ(CountEntries(journal, "level1c.update"), 0);
}

TEST(SelectiveUpdateDlodNode, InitModelBoundMergesTheChildrenInModelSpace)
{
    Ptr<SelectiveUpdateDlodNode> node = MakeLod<SelectiveUpdateDlodNode>({{0, 10}}, 3);
    const float offsets[] = {0, 4, 8};
    for (int32_t i = 0; i < 3; ++i)
        static_cast<TestLeaf*>(node->GetChild(i))->modelBound->SetCenter(Vector3f(offsets[i], 0, 0));
    // Moves the node and updates it before the merge, so the children's world data lies around x =
    // 100 and would show if it were used by mistake.
    node->GetLocal().SetTranslate(Vector3f(100, 0, 0));
    node->UpdateGS(0.0);
    node->InitModelBound();
    ASSERT_NE(node->GetModelBound(), nullptr);
    // The leaves have radius 1 and centers from 0 to 8, so the merged bound must reach from −1 to
    // 9. Bounds merged in world space would hold x = 100 instead.
    EXPECT_TRUE(node->GetModelBound()->Contains(Vector3f(-1, 0, 0)));
    EXPECT_TRUE(node->GetModelBound()->Contains(Vector3f(9, 0, 0)));
    EXPECT_FALSE(node->GetModelBound()->Contains(Vector3f(100, 0, 0)));
    // A running pairwise average: ((0 + 4) / 2 + 8) / 2.
    EXPECT_EQ(node->GetModelCenter(), Vector3f(5, 0, 0));
}

TEST(SelectiveUpdateDlodNode, WithoutAModelBoundItAsksForOneAndKeepsItsBound)
{
    Ptr<SelectiveUpdateDlodNode> node = MakeLod<SelectiveUpdateDlodNode>({{0, 1000}}, 1);
    node->SetLodCamera(CameraAt(50));
    LogCapture log;
    node->UpdateGS(1.0);
    node->UpdateGS(2.0);
    // Logged on each update, unlike the missing camera, which DlodNode reports once.
    EXPECT_EQ(log.Count("InitModelBound() must be called to initialize 'lod'."), 2);
}

TEST(SelectiveUpdateDlodNode, SavesItsModelBound)
{
    Ptr<SelectiveUpdateDlodNode> node = MakeLod<SelectiveUpdateDlodNode>({{0, 10}}, 2);
    node->InitModelBound();
    const std::vector<uint8_t> bytes = SaveOne(node);
    Ptr<Object> loaded = LoadOne(bytes);
    SelectiveUpdateDlodNode* copy = As<SelectiveUpdateDlodNode>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetModelBound(), nullptr);
    EXPECT_EQ(copy->GetModelBound()->GetRadius(), node->GetModelBound()->GetRadius());
    // The second save is compared byte by byte, since the radius alone would not reveal a shifted
    // center.
    EXPECT_EQ(SaveOne(copy), bytes);
}

namespace {

// A level-of-detail node whose levels are meshes of the given triangle counts.
Ptr<DlodNode> MeshLevels(const char* name, const std::vector<int32_t>& triangles, Camera* camera)
{
    Ptr<DlodNode> node(new DlodNode());
    node->SetName(name);
    MeshBuilder builder;
    for (size_t i = 0; i < triangles.size(); ++i) {
        // The second argument is the triangle count that the budget adds up. Level i covers 100·i
        // to 100·(i + 1), so a camera 5 away starts every node at its finest level.
        node->AttachChild(builder.CreateMesh(3, triangles[i]));
        node->SetModelDistance(static_cast<int32_t>(i), 100.0f * static_cast<float>(i), 100.0f * static_cast<float>(i + 1));
    }
    node->SetLodCamera(camera);
    return node;
}

} // namespace

TEST(PolyBudgetNode, LevelsAreLoweredEvenlyUntilTheBudgetHolds)
{
    struct Case {
        int32_t budget;
        int32_t first;
        int32_t second;
    };
    // Both nodes start at 800, 1600 in total. For 1000, the second drops to 400 (1200), then the
    // first does (800). A budget of 1200 stops after the first step, since a total equal to the
    // budget is accepted. For 300 the rounds go on through 500 to 200.
    const Case cases[] = {
        // After the last slot's change 1200, after the first slot's 800.
        {1000, 1, 1},
        {1200, 0, 1},
        {300, 2, 2},
        // Nothing reaches 100: both at their coarsest.
        {50, 2, 2},
        {2147483647, 0, 0},
    };
    for (const Case& c : cases) {
        Ptr<ParallelCamera> camera = CameraAt(5);
        Ptr<PolyBudgetNode> budget(new PolyBudgetNode());
        budget->SetTriangleBudget(c.budget);
        Ptr<DlodNode> first = MeshLevels("first", {800, 400, 100}, camera);
        Ptr<DlodNode> second = MeshLevels("second", {800, 400, 100}, camera);
        budget->AttachChild(first);
        budget->AttachChild(second);
        budget->UpdateGS(1.0);
        EXPECT_EQ(first->GetActiveChild(), c.first) << "budget " << c.budget;
        EXPECT_EQ(second->GetActiveChild(), c.second) << "budget " << c.budget;
    }
    Ptr<PolyBudgetNode> budget(new PolyBudgetNode());
    // The default is the largest 32-bit integer, in effect no limit.
    EXPECT_EQ(budget->GetTriangleBudget(), 2147483647);
}

TEST(PolyBudgetNode, SortingPutsTheNearestFirst)
{
    Ptr<PolyBudgetNode> budget(new PolyBudgetNode());
    budget->SetTriangleBudget(1000);
    budget->SetSortByDistance(1);
    Ptr<ParallelCamera> camera = CameraAt(5);
    Ptr<DlodNode> near = MeshLevels("near", {800, 400, 100}, camera);
    Ptr<DlodNode> far = MeshLevels("far", {800, 400, 100}, camera);
    // Puts this node 55 from the camera and the other 5. Both are still in the first range, so
    // each starts at 800 triangles.
    far->GetLocal().SetTranslate(Vector3f(0, 0, -50));
    budget->AttachChild(far);
    // A plain node between the two: sorting has to cope with a child that has no levels, and must
    // not leave it ahead of either one.
    budget->AttachChild(new Node());
    budget->AttachChild(near);
    budget->UpdateGS(1.0);
    EXPECT_EQ(budget->GetChild(0), near.Get());
    EXPECT_EQ(budget->GetChild(1), far.Get());
    // The farthest object is coarsened first.
    EXPECT_EQ(far->GetActiveChild(), 1);
    EXPECT_EQ(near->GetActiveChild(), 1);
}

TEST(PolyBudgetNode, CountsTrianglesOfNodesAndMeshes)
{
    MeshBuilder builder;
    Ptr<Node> group(new Node());
    group->AttachChild(builder.CreateMesh(3, 7));
    group->AttachChild(builder.Box(1, 1, 1));
    group->AttachChild(new TestLeaf("x"));
    // 7 from the mesh, 12 from the box (two for each of six faces) and none from the leaf make 19.
    EXPECT_EQ(PolyBudgetNode::GetTriangleCount(group), 19);
    EXPECT_EQ(PolyBudgetNode::GetTriangleCount(nullptr), 0);
}

TEST(PolyBudgetNode, SavesItsBudget)
{
    Ptr<PolyBudgetNode> budget(new PolyBudgetNode());
    // Differs from the default, so a budget that was not stored would show up.
    budget->SetTriangleBudget(4321);
    Ptr<Object> loaded = LoadOne(SaveOne(budget));
    PolyBudgetNode* copy = As<PolyBudgetNode>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTriangleBudget(), 4321);
}

} // namespace LevelOfDetailNodeTestLocal
