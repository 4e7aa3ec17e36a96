// Scene trees in object files: a whole tree round trip, the layouts of old and
// new files, and the effect list's count.
#include "core/profiling/ProfileNode.h"
#include "core/objects/Stream.h"
#include "render/states/AlphaState.h"
#include "render/Effect.h"
#include "render/states/ZBufferState.h"
#include "scene/BoxBV.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace SceneFileTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A node record with one empty slot after the header's top-level mark.
void NodeRecord(ObjectFileBytes& file, int minor, const std::vector<uint32_t>& effects)
{
    WriteNodeRecord(file, minor, "old node", 100, effects, {0});
}

void EffectRecord(ObjectFileBytes& file)
{
    file.Str("Ro3.Effect");
    file.U32(200);
    file.Str("fx");
    file.I32(0);
    file.U32(0);
    file.U32(0);
    file.I32(0);
    file.I32(0);
    file.I32(0);
}

// The 4-byte id stored before an object's name in its record: the record
// reads type name, id, name.
std::vector<uint8_t> RecordIdBefore(const std::vector<uint8_t>& bytes, const std::string& type, const std::string& name)
{
    ObjectFileBytes pattern;
    pattern.Str(type);
    const size_t typeLength = pattern.data.size();
    pattern.I32(0);
    pattern.Str(name);
    for (size_t at = 0; at + pattern.data.size() <= bytes.size(); ++at) {
        if (!std::equal(pattern.data.begin(), pattern.data.begin() + static_cast<std::ptrdiff_t>(typeLength),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        if (std::equal(pattern.data.begin() + static_cast<std::ptrdiff_t>(typeLength + 4), pattern.data.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + typeLength + 4)))
            return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + typeLength),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + typeLength + 4));
    }
    return {};
}

} // namespace

TEST(SceneFile, RefusedRingIsReleasedWithoutTouchingFreedElements)
{
    // Two lights that light each other inside a node, their records before
    // the node's: the counted ring refuses the file, and its objects are
    // deleted in record order, the node after its children. A node that
    // detached its children while being deleted would reach freed lights.
    Ptr<Node> holder(new Node(2, 1));
    holder->SetName("holder");
    Ptr<Light> first(new Light());
    first->SetName("L1");
    Ptr<Light> second(new Light());
    second->SetName("L2");
    Ptr<Light> third(new Light());
    third->SetName("L3");
    holder->AttachChild(first);
    holder->AttachChild(second);
    first->AttachLight(second);
    second->AttachLight(third);
    Stream saving;
    std::vector<uint8_t> bytes = SaveObjects({first.Get(), holder.Get()}, saving);
    ASSERT_FALSE(bytes.empty());
    // The second light's list names the third light: make it name the first.
    const std::vector<uint8_t> firstId = RecordIdBefore(bytes, "Ro3.Light", "L1");
    const std::vector<uint8_t> thirdId = RecordIdBefore(bytes, "Ro3.Light", "L3");
    ASSERT_EQ(firstId.size(), 4u);
    ASSERT_EQ(thirdId.size(), 4u);
    // The first match is the reference in the second light's list, which is
    // saved before the third light's own record.
    auto reference = std::search(bytes.begin(), bytes.end(), thirdId.begin(), thirdId.end());
    ASSERT_NE(reference, bytes.end());
    std::copy(firstId.begin(), firstId.end(), reference);
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), thirdId.begin(), thirdId.end()), bytes.end())
        << "the third light's own record keeps its id";

    const int32_t live = Object::GetLiveObjectCount();
    LogCapture log;
    LoadedObjects loaded = LoadObjects(bytes);
    EXPECT_FALSE(loaded.linked);
    EXPECT_TRUE(log.Contains("holds itself through a cycle of counted pointers"));
    loaded.topLevel.clear();
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(SceneFile, VersionOnePointOneHasNoEffectList)
{
    ObjectFileBytes file;
    file.Header(1, 1);
    file.I32(0);
    NodeRecord(file, 1, {});
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    Node* node = As<Node>(loaded.topLevel[0]);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName().GetText(), "old node");
    EXPECT_EQ(node->GetEffectQuantity(), 0);
    EXPECT_EQ(node->GetCapacity(), 1);
    EXPECT_TRUE(node->GetLocal().IsIdentity());
}

TEST(SceneFile, VersionOnePointTenHasTheEffectList)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0); // size flag
    file.I32(0); // external references
    file.I32(0); // class definitions
    NodeRecord(file, 10, {200});
    EffectRecord(file);
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    Node* node = As<Node>(loaded.topLevel[0]);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetEffectQuantity(), 1);
    ASSERT_NE(node->GetEffect(0), nullptr);
    EXPECT_STREQ(node->GetEffect(0)->GetName().GetText(), "fx");
    EXPECT_EQ(node->GetCapacity(), 1);
}

TEST(SceneFile, EffectListCountsOnlyTheReferencesWritten)
{
    // An entry that does not link stays empty; saving again must write the
    // count of the references it writes, or every later field shifts.
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    file.I32(0);
    NodeRecord(file, 10, {200, 999});
    EffectRecord(file);
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    Node* node = As<Node>(loaded.topLevel[0]);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetEffectQuantity(), 2);
    EXPECT_EQ(node->GetEffect(1), nullptr);
    node->SetAttachedEffect(node->GetEffect(0));

    Stream sizing;
    const int32_t written = node->GetDiskUsed(sizing) - node->Spatial::GetDiskUsed(sizing);
    EXPECT_EQ(written, 12 + 4);
    const std::vector<uint8_t> again = SaveOne(node);
    ASSERT_FALSE(again.empty());
    Ptr<Object> reloaded = LoadOne(again);
    Node* copy = As<Node>(reloaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEffectQuantity(), 1);
    EXPECT_NE(copy->GetEffect(0), nullptr);
    EXPECT_EQ(copy->GetAttachedEffect(), copy->GetEffect(0));
    EXPECT_EQ(copy->GetCapacity(), 1);
}

TEST(SceneFile, TreeRoundTrips)
{
    Ptr<Node> root(new Node(3, 2));
    root->SetName("world");
    root->GetLocal().SetTranslate(Vector3f(1, 2, 3));
    root->GetLocal().SetUniformScale(2.0f);
    root->SetForceCull(true);
    Ptr<ZBufferState> depth(new ZBufferState(true, false, GlobalState::CF_LESS));
    depth->SetName("depth");
    Ptr<AlphaState> blend(new AlphaState(true, AlphaState::SBF_ONE, AlphaState::DBF_ONE, false, 7, 0.0f));
    root->SetGlobalState(depth);
    root->SetGlobalState(blend);
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    sun->SetName("sun");
    sun->SetDirection(Vector3f(0, -1, 0));
    root->AttachLight(sun);
    root->AttachChild(sun);
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetName("eye");
    camera->SetFrustumFov(60.0f, 1.5f, 0.5f, 500.0f);
    root->SetChild(2, camera);
    Ptr<Node> group(new Node());
    group->SetName("group");
    group->SetWorldBound(new BoxBV());
    group->AttachEffect(new Effect());
    group->AttachController(new RecordingController("spin"));
    root->SetChild(1, group);
    group->AttachChild(new TestLeaf("leaf"));
    root->UpdateGS(0.0);
    root->UpdateRS();

    Ptr<Object> loaded = LoadOne(SaveOne(root));
    Node* copy = As<Node>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->DumpTree(' ', 0).GetText(), root->DumpTree(' ', 0).GetText());
    EXPECT_EQ(copy->GetLocal(), root->GetLocal());
    EXPECT_EQ(copy->GetWorld(), root->GetWorld());
    EXPECT_TRUE(copy->GetForceCull());
    ASSERT_EQ(copy->GetGlobalStateQuantity(), 2);
    EXPECT_TRUE(copy->GetGlobalStateAt(0)->IsExactly(AlphaState::TYPE)) << "the list keeps its order";
    EXPECT_TRUE(copy->GetGlobalState(GlobalState::ZBUFFER)->IsEqual(depth));
    ASSERT_EQ(copy->GetLightQuantity(), 1);
    Light* light = copy->GetLight(0);
    EXPECT_EQ(light, copy->GetChild(0)) << "the light is one object, child and lit";
    EXPECT_TRUE(light->IsEqual(sun));
    auto* eye = static_cast<PerspectiveCamera*>(copy->GetChild(2));
    ASSERT_TRUE(eye->IsExactly(PerspectiveCamera::TYPE));
    EXPECT_FLOAT_EQ(eye->GetUMax(), camera->GetUMax());
    Node* loadedGroup = static_cast<Node*>(copy->GetChild(1));
    EXPECT_EQ(loadedGroup->GetWorldBound()->GetKind(), BoundingVolume::BV_BOX);
    EXPECT_EQ(loadedGroup->GetEffectQuantity(), 1);
    ASSERT_EQ(loadedGroup->GetControllerQuantity(), 1);
    EXPECT_EQ(loadedGroup->GetController(0)->GetObject(), loadedGroup);
    EXPECT_EQ(loadedGroup->GetParent(), copy);
    EXPECT_EQ(loadedGroup->GetProfilingNode()->GetParent(), copy->GetProfilingNode());

    // The loaded tree runs its passes.
    copy->UpdateGS(1.0);
    copy->UpdateRS();
    auto* leaf = static_cast<TestLeaf*>(loadedGroup->GetChild(0));
    EXPECT_EQ(leaf->states[GlobalState::ZBUFFER].Get(), copy->GetGlobalState(GlobalState::ZBUFFER));
    ASSERT_EQ(leaf->lights.GetQuantity(), 1);
    EXPECT_EQ(leaf->lights[0].Get(), light);
}

} // namespace SceneFileTestLocal
