/*
 * Skins plain and lockable meshes with a small two-bone skeleton and compares the vertices with
 * results worked out by hand. SkinFixture supplies the bones and influences, Attach puts a
 * SkinningController on the mesh, and skinning then runs from UpdateGS, OnVisible or a direct call
 * to Skin. Bones are updated before the mesh, since the mesh takes its pose and bound from them.
 * Further tests patch saved records to check the load limits. The final group uses a journal of
 * updates to check which children a SkinningDlodNode updates, and in what order.
 */
#include "scene/animation/SkinningController.h"

#include "core/objects/Stream.h"
#include "render/Effect.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/SceneTestSupport.h"
#include "scene/SphereBV.h"
#include "scene/animation/Bone.h"
#include "scene/animation/SkinningData.h"
#include "scene/animation/SkinningDlodNode.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/TriMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace SkinningTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Used as the matrix given with each bone, it leaves the vertex as it is, so a skinned position is
// simply the bone's own transform applied to the bind position.
Matrix4f Identity4()
{
    Matrix4f identity;
    identity.MakeIdentity();
    return identity;
}

// A quarter turn about z, exact in floats.
const Matrix3f kQuarterZ(0, -1, 0, 1, 0, 0, 0, 0, 1);
// A quarter turn about x.
const Matrix3f kQuarterX(1, 0, 0, 0, 0, -1, 0, 1, 0);

Ptr<Bone> PlacedBone(const char* name, const Matrix3f& rotation, const Vector3f& translation)
{
    Ptr<Bone> bone(new Bone());
    bone->SetName(name);
    bone->GetLocal().SetRotate(rotation);
    bone->GetLocal().SetTranslate(translation);
    // The bone has no parent yet, so this update makes its world transform equal to the local one
    // just set. Without it, skinning would not see the placement.
    bone->UpdateGS(0.0);
    return bone;
}

Ptr<Vector3fArray> Vectors(const std::vector<Vector3f>& values)
{
    auto* data = new Vector3f[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<Vector3fArray>(new Vector3fArray(static_cast<int32_t>(values.size()), data, 0));
}

// Two bones ("turned" about z with a shift, "rolled" about x) and data for
// three vertices: vertex 0 on "turned" alone, vertex 1 half on each (the
// list order given), vertex 2 without influences.
struct SkinFixture {
    Ptr<Bone> turned = PlacedBone("turned", kQuarterZ, Vector3f(1, 2, 3));
    Ptr<Bone> rolled = PlacedBone("rolled", kQuarterX, Vector3f(0, 0, 0));
    Ptr<SkinningData> data{new SkinningData()};

    // The flag swaps only the order of vertex 1's two influences. Both weigh 0.5, so the blended
    // position stays the same, while the bone that turns the normal changes.
    explicit SkinFixture(bool rolledFirst = false)
    {
        data->SetName("skin");
        data->AddBone(turned, Identity4());
        data->AddBone(rolled, Identity4());
        // The vertex count is set before any influence names a vertex. A test that adds a fourth
        // vertex later keeps the same order.
        data->SetVertexCount(3);
        data->AddInfluence(0, 0, 1.0);
        data->AddInfluence(1, rolledFirst ? 1 : 0, 0.5);
        data->AddInfluence(1, rolledFirst ? 0 : 1, 0.5);
        // The bound follows bone 0, "turned": its centre at the origin lands on that bone's
        // translation, and the rotation leaves the radius of 5 alone.
        data->SetBoundBoneIndex(0);
        data->SetSkinBound(new SphereBV(Vector3f(0, 0, 0), 5.0f));
    }
};

const std::vector<Vector3f> kPositions = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(7, 7, 7)};
const std::vector<Vector3f> kNormals = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};

Ptr<TriMesh> PlainMesh(bool normals = true)
{
    // The temporary Ptr around the normals lives until the end of the full expression, so the raw
    // pointer from Get() still refers to a live array while the TriMesh constructor runs.
    return Ptr<TriMesh>(new TriMesh(Vectors(kPositions), nullptr, normals ? Vectors(kNormals).Get() : nullptr));
}

Ptr<LMesh> LockableMesh(bool normals)
{
    MeshBuilder builder;
    builder.SetNormals(normals);
    Ptr<LMesh> mesh = builder.CreateMesh(3, 1);
    VertexInterface* vertices = mesh->GetVertices();
    // Positions are written in the first pass and normals in the second, which is run only if the
    // mesh was built with them. Each access is released before the next one is requested.
    for (int32_t pass = 0; pass < (normals ? 2 : 1); ++pass) {
        VertexAccess* access = vertices->GetVertexAccess(
            BufferPair<VertexBuffer>::WRITE, pass == 0 ? VertexDeclaration::USAGE_POSITION : VertexDeclaration::USAGE_NORMAL,
            0, false);
        const std::vector<Vector3f>& values = pass == 0 ? kPositions : kNormals;
        for (int32_t v = 0; v < 3; ++v) {
            float* element = access->Get<float>(v);
            element[0] = values[static_cast<size_t>(v)].x;
            element[1] = values[static_cast<size_t>(v)].y;
            element[2] = values[static_cast<size_t>(v)].z;
        }
        vertices->ReleaseVertexAccess(access);
    }
    return mesh;
}

// Copies one vertex element out as vectors. If no access is granted the result is empty, which
// callers can detect by checking the size before indexing.
std::vector<Vector3f> ReadElement(LMesh& mesh, int32_t usage)
{
    std::vector<Vector3f> values;
    VertexAccess* access = mesh.GetVertices()->GetVertexAccess(BufferPair<VertexBuffer>::READ, usage, 0, false);
    if (access == nullptr)
        return values;
    for (int32_t v = 0; v < access->GetQuantity(); ++v) {
        const float* element = access->Get<float>(v);
        values.emplace_back(element[0], element[1], element[2]);
    }
    mesh.GetVertices()->ReleaseVertexAccess(access);
    return values;
}

// The data and the mode are set before the controller is attached, so the first update already
// sees both. The returned raw pointer is used by the tests only while the mesh is alive.
SkinningController* Attach(Spatial& mesh, SkinningData* data, bool everyFrame)
{
    auto* controller = new SkinningController();
    controller->SetSkinData(data);
    controller->SetSkinEveryFrame(everyFrame);
    mesh.AttachController(controller);
    return controller;
}

} // namespace

TEST(Skinning, PositionsAreWeightedBoneMatricesAndNormalsFollowTheDominantBone)
{
    struct Case {
        bool rolledFirst;
        // Vertex 1 starts with the normal (0, 1, 0). "turned" takes it to (-1, 0, 0) and "rolled"
        // takes it to (0, 0, 1), so the value shows which bone was chosen; a blend of both would
        // match neither.
        Vector3f normal1;
    };
    // Equal weights: the first bone of the list turns the normal.
    const Case cases[] = {{false, Vector3f(-1, 0, 0)}, {true, Vector3f(0, 0, 1)}};
    for (const Case& c : cases) {
        SkinFixture fixture(c.rolledFirst);
        Ptr<TriMesh> mesh = PlainMesh();
        SkinningController* controller = Attach(*mesh, fixture.data, true);
        mesh->UpdateGS(1.0);
        EXPECT_EQ(controller->GetSkinCount(), 1);
        const Vector3f* positions = mesh->GetVertices()->GetData();
        const Vector3f* normals = mesh->GetNormals()->GetData();
        // One influence of weight 1: exactly the bone's matrix.
        EXPECT_EQ(positions[0], Vector3f(1, 3, 3));
        // A normal is only rotated. Had the bone's translation been added as well, this would be
        // (1, 3, 3).
        EXPECT_EQ(normals[0], Vector3f(0, 1, 0));
        // Half of (−1, 0, 0) + (1, 2, 3) and half of (0, 0, 1).
        EXPECT_EQ(positions[1], Vector3f(0.0f, 1.0f, 2.0f));
        EXPECT_EQ(normals[1], c.normal1);
        // No influences: untouched.
        EXPECT_EQ(positions[2], Vector3f(7, 7, 7));
        EXPECT_EQ(normals[2], Vector3f(0, 0, 1));
    }
}

TEST(Skinning, APlainMeshMarksItsArraysForTheConversionToALockableMesh)
{
    SkinFixture fixture;
    // Every array starts marked the other way round.
    Ptr<Vector3fArray> positions = Vectors(kPositions);
    Ptr<Vector3fArray> normals = Vectors(kNormals);
    // Starting from 1 makes the zeros expected below proof that the controller changed the marks,
    // not just left them as they were.
    positions->SetExternal(1);
    normals->SetExternal(1);
    Ptr<IntArray> indices(new IntArray(3, new int32_t[3]{0, 1, 2}, 0));
    Ptr<TriMesh> mesh(new TriMesh(positions, indices, normals));
    Ptr<Effect> effect(new Effect());
    // Only the mark on this array is examined, so the coordinates need no particular values.
    Ptr<Vector2fArray> uvs(new Vector2fArray(3, new Vector2f[3], 0));
    effect->AppendUVs(uvs.Get());
    mesh->AttachEffect(effect.Get());
    Attach(*mesh, fixture.data, true);
    mesh->UpdateGS(1.0);
    // The mark depends on the role of the array: skinned positions and normals get 0, indices 2
    // and texture coordinates 1.
    EXPECT_EQ(positions->GetExternal(), 0);
    EXPECT_EQ(normals->GetExternal(), 0);
    EXPECT_EQ(indices->GetExternal(), 2);
    EXPECT_EQ(uvs->GetExternal(), 1);
    // The skinned vertices stay the mesh's own; indices and coordinates are shared.
    Ptr<LMesh> lockable(new LMesh(mesh.Get(), 0, 0));
    EXPECT_FALSE(lockable->GetVertices()->IsShared());
    EXPECT_TRUE(lockable->GetIndices()->IsShared());
    Ptr<LockableEffect> lockableEffect(new LockableEffect(*effect, 0));
    ASSERT_NE(lockableEffect->GetVertexData(), nullptr);
    EXPECT_TRUE(lockableEffect->GetVertexData()->IsShared());
}

TEST(Skinning, ALockableMeshIsSkinnedThroughItsVertexInterface)
{
    // Runs with and without normals, since a lockable mesh without a normal element must still
    // have its positions skinned.
    for (bool normals : {true, false}) {
        SkinFixture fixture;
        Ptr<LMesh> mesh = LockableMesh(normals);
        Attach(*mesh, fixture.data, true);
        mesh->UpdateGS(1.0);
        const std::vector<Vector3f> positions = ReadElement(*mesh, VertexDeclaration::USAGE_POSITION);
        ASSERT_EQ(positions.size(), 3u);
        EXPECT_EQ(positions[0], Vector3f(1, 3, 3));
        EXPECT_EQ(positions[1], Vector3f(0.0f, 1.0f, 2.0f));
        EXPECT_EQ(positions[2], Vector3f(7, 7, 7));
        if (normals) {
            const std::vector<Vector3f> turned = ReadElement(*mesh, VertexDeclaration::USAGE_NORMAL);
            ASSERT_EQ(turned.size(), 3u);
            EXPECT_EQ(turned[0], Vector3f(0, 1, 0));
        }
        // Skinned again from the bind pose, not from the last result.
        mesh->UpdateGS(2.0);
        // Had the first result been used as input, (1, 3, 3) would turn to (-3, 1, 3) and, with
        // the shift (1, 2, 3), end at (-2, 3, 6).
        EXPECT_EQ(ReadElement(*mesh, VertexDeclaration::USAGE_POSITION)[0], Vector3f(1, 3, 3));
    }
}

TEST(Skinning, BindDataCountsAsCapturedOnlyAfterAGoodRead)
{
    // A failed read left zeros in the bind arrays for good.
    SkinFixture fixture;
    Ptr<LMesh> mesh = LockableMesh(true);
    // With every-frame skinning off and no update in this test, skinning happens only in the two
    // direct calls to Skin.
    SkinningController* controller = Attach(*mesh, fixture.data, false);
    // While the vertices are frozen the controller cannot read its bind pose, so Skin must report
    // failure and leave the captured flag unset.
    ASSERT_TRUE(mesh->GetVertices()->Freeze());
    EXPECT_FALSE(controller->Skin());
    EXPECT_FALSE(controller->IsBindCaptured());
    mesh->GetVertices()->Unfreeze();
    // The same controller recovers: because nothing was marked as captured, this call reads the
    // bind data again.
    EXPECT_TRUE(controller->Skin());
    EXPECT_TRUE(controller->IsBindCaptured());
    // A bind position left at zero would give just the bone's translation, (1, 2, 3), so the y
    // value of 3 shows that real data was read.
    EXPECT_EQ(ReadElement(*mesh, VertexDeclaration::USAGE_POSITION)[0], Vector3f(1, 3, 3));
}

TEST(Skinning, EveryFrameSkinsInTheUpdateAndOtherwiseOnVisibility)
{
    Ptr<ParallelCamera> camera(new ParallelCamera());
    {
        SkinFixture fixture;
        Ptr<TriMesh> mesh = PlainMesh();
        SkinningController* controller = Attach(*mesh, fixture.data, true);
        mesh->UpdateGS(1.0);
        EXPECT_EQ(controller->GetSkinCount(), 1);
        // The update has already skinned the mesh, so visibility adds no work: the call returns
        // false and the count stays at 1.
        EXPECT_FALSE(controller->OnVisible(camera));
        EXPECT_EQ(controller->GetSkinCount(), 1);
    }
    {
        SkinFixture fixture;
        Ptr<TriMesh> mesh = PlainMesh();
        SkinningController* controller = Attach(*mesh, fixture.data, false);
        mesh->UpdateGS(1.0);
        EXPECT_EQ(controller->GetSkinCount(), 0);
        // The update alone leaves the bind pose in place; the vertices change only once the mesh
        // is reported visible.
        EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(1, 0, 0));
        EXPECT_TRUE(controller->OnVisible(camera));
        EXPECT_EQ(controller->GetSkinCount(), 1);
        EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(1, 3, 3));
    }
}

TEST(Skinning, WithSkinningOnVisibilityOffTheMeshKeepsItsPoseButItsBoundFollows)
{
    SkinFixture fixture;
    Ptr<TriMesh> mesh = PlainMesh();
    SkinningController* controller = Attach(*mesh, fixture.data, false);
    Ptr<ParallelCamera> camera(new ParallelCamera());
    mesh->UpdateGS(1.0);
    // Skins once while the switch is still on, giving the mesh the pose that it must keep after
    // the bone has moved.
    controller->OnVisible(camera);
    // The switch is static and so shared by every controller. It is turned back on before the
    // remaining checks, and the check in between is an EXPECT, which does not leave the function
    // early and skip that.
    SkinningController::SetSkinOnVisibility(false);
    fixture.turned->GetLocal().SetTranslate(Vector3f(10, 0, 0));
    // The bone is not below the mesh in the scene, so it must be updated by itself before the
    // mesh's update can take the new position into the bound.
    fixture.turned->UpdateGS(0.0);
    mesh->UpdateGS(2.0);
    EXPECT_TRUE(controller->OnVisible(camera));
    SkinningController::SetSkinOnVisibility(true);
    EXPECT_EQ(controller->GetSkinCount(), 1);
    EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(1, 3, 3));
    // The bound's centre has moved with the bone to (10, 0, 0), although the vertex above still
    // shows the pose from the old translation (1, 2, 3).
    EXPECT_EQ(mesh->GetWorldBound()->GetCenter(), Vector3f(10, 0, 0));
    EXPECT_EQ(mesh->GetWorldBound()->GetRadius(), 5.0f);
}

TEST(Skinning, VerticesTheDataDoesNotDescribeAreLeftAlone)
{
    // The data describes three vertices; the mesh has four.
    SkinFixture fixture;
    std::vector<Vector3f> positions = kPositions;
    positions.emplace_back(5, 5, 5);
    Ptr<TriMesh> mesh(new TriMesh(Vectors(positions), nullptr, nullptr));
    Attach(*mesh, fixture.data, true);
    mesh->UpdateGS(1.0);
    EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(1, 3, 3));
    EXPECT_EQ(mesh->GetVertices()->GetData()[3], Vector3f(5, 5, 5));
    // Influences added later are used by the next skinning.
    fixture.data->SetVertexCount(4);
    // Bone 1 is "rolled", which takes the bind position (5, 5, 5) to (5, -5, 5). The vertex was in
    // the mesh from the start, so only the data had to grow.
    fixture.data->AddInfluence(3, 1, 1.0);
    mesh->UpdateGS(2.0);
    EXPECT_EQ(mesh->GetVertices()->GetData()[3], Vector3f(5, -5, 5));
}

TEST(Skinning, DataWithoutBonesOrBoundNeitherBoundsNorSkins)
{
    Ptr<TriMesh> mesh = PlainMesh();
    Ptr<SkinningData> empty(new SkinningData());
    // The data has a bound but no bones. The bound alone is not enough: there is no bone to carry
    // it, so the mesh's world bound must not become current.
    empty->SetSkinBound(new SphereBV(Vector3f(0, 0, 0), 5.0f));
    SkinningController* controller = Attach(*mesh, empty, true);
    mesh->UpdateGS(1.0);
    EXPECT_FALSE(controller->Skin());
    EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(1, 0, 0));
    EXPECT_FALSE(mesh->IsWorldBoundCurrent());
}

TEST(Skinning, MoreBonesThanThePaletteHoldsAreRefused)
{
    Ptr<SkinningData> data(new SkinningData());
    Ptr<Bone> bone(new Bone());
    // The same bone is added over and over, which is allowed: the limit counts entries, not
    // distinct bones. Entry 256 is the last accepted, and the next call returns false and logs.
    for (int32_t i = 0; i < SkinningData::MAX_BONES; ++i)
        ASSERT_TRUE(data->AddBone(bone, Identity4()));
    LogCapture log;
    EXPECT_FALSE(data->AddBone(bone, Identity4()));
    EXPECT_EQ(data->GetBoneCount(), 256);
    EXPECT_TRUE(log.Contains("SkinningData::AddBone"));
}

namespace {

// A skinning data record saved with a bone count or an influence patched.
std::vector<uint8_t> PatchedData(int32_t boneCount, int32_t influenceBone)
{
    SkinFixture fixture;
    // The bones are saved along with the data under one node, so the data's bone references have
    // objects to link to in the stream.
    Ptr<Node> skeleton(new Node());
    skeleton->AttachChild(fixture.turned);
    skeleton->AttachChild(fixture.rolled);
    std::vector<uint8_t> bytes = SaveObjects({skeleton.Get(), fixture.data.Get()});
    // The bone count 2 is followed by the first bone's reference and its
    // identity matrix; the influences of vertex 0 are (count 1, bone 0, 1.0).
    ObjectFileBytes identity;
    // In a 4 by 4 matrix the diagonal elements have the indices 0, 5, 10 and 15, the multiples of
    // 5.
    for (int i = 0; i < 16; ++i)
        identity.F32(i % 5 == 0 ? 1.0f : 0.0f);
    auto matrix = std::search(bytes.begin(), bytes.end(), identity.data.begin(), identity.data.end());
    EXPECT_NE(matrix, bytes.end());
    // Going back eight bytes from the matrix passes the four-byte bone reference and reaches the
    // four-byte count in front of it.
    const size_t countAt = static_cast<size_t>(matrix - bytes.begin()) - 8;
    std::memcpy(&bytes[countAt], &boneCount, 4);
    ObjectFileBytes influence;
    // The vertex count 3 leads the pattern, followed by vertex 0's influence count, bone and
    // weight. The bone index therefore lies 8 bytes in, after two four-byte integers.
    influence.I32(3);
    influence.I32(1);
    influence.I32(0);
    influence.F64(1.0);
    auto first = std::search(bytes.begin(), bytes.end(), influence.data.begin(), influence.data.end());
    EXPECT_NE(first, bytes.end());
    // Both patches overwrite four bytes in place, so the record keeps its length and whatever
    // follows stays where it was.
    std::memcpy(&bytes[static_cast<size_t>(first - bytes.begin()) + 8], &influenceBone, 4);
    return bytes;
}

} // namespace

TEST(Skinning, RecordsWithTooManyBonesOrForeignInfluencesFailTheLoad)
{
    struct Case {
        int32_t boneCount;
        int32_t influenceBone;
        bool loads;
        const char* line;
    };
    // The first case writes back the values already there, showing that patching as such does no
    // harm. A bone index must lie between 0 and the bone count less one, so with two bones 1 loads
    // while 2 and -1 fail. The count 257 is one above the palette's limit.
    const Case cases[] = {
        {2, 0, true, ""},
        {2, 1, true, ""},
        {2, 2, false, "names bone 2 of 2"},
        {2, -1, false, "names bone -1 of 2"},
        {257, 0, false, "SkinningData bone count 257"},
        {-3, 0, false, "SkinningData bone count -3"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = PatchedData(c.boneCount, c.influenceBone);
        LogCapture log;
        LoadedObjects loaded = LoadObjects(bytes);
        // A record can be rejected while it is read or while its references are linked, so both
        // flags must hold for a good load.
        EXPECT_EQ(loaded.loaded && loaded.linked, c.loads) << c.boneCount << " " << c.influenceBone;
        if (!c.loads) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
    }
}

TEST(Skinning, DataAndControllerSaveAndLoad)
{
    SkinFixture fixture;
    Ptr<Node> root(new Node());
    root->SetName("figure");
    root->AttachChild(fixture.turned);
    root->AttachChild(fixture.rolled);
    Ptr<TriMesh> mesh = PlainMesh();
    mesh->SetName("body");
    mesh->GetVertices()->SetExternal(0);
    mesh->GetNormals()->SetExternal(0);
    Attach(*mesh, fixture.data, true);
    root->AttachChild(mesh);
    const std::vector<uint8_t> bytes = SaveOne(root);
    Ptr<Object> loaded = LoadOne(bytes);
    Node* copy = As<Node>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SaveOne(copy), bytes);
    auto* body = static_cast<TriMesh*>(copy->GetChildByName("body"));
    ASSERT_NE(body, nullptr);
    auto* controller = static_cast<SkinningController*>(body->GetController(0));
    ASSERT_TRUE(controller->IsDerived(SkinningController::TYPE));
    SkinningData* data = controller->GetSkinData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetBoneCount(), 2);
    // Compares pointers: the loaded data must refer to the very bone in the loaded tree, or moving
    // that bone would not move the skin.
    EXPECT_EQ(data->GetBone(0), copy->GetChildByName("turned"));
    EXPECT_EQ(data->GetVertexInfluences(1).size(), 2u);
    ASSERT_NE(data->GetSkinBound(), nullptr);
    EXPECT_EQ(data->GetSkinBound()->GetRadius(), 5.0f);
    // Set explicitly, so that the update below skins the mesh whatever mode the loaded controller
    // has.
    controller->SetSkinEveryFrame(true);
    copy->UpdateGS(1.0);
    EXPECT_EQ(body->GetVertices()->GetData()[0], Vector3f(1, 3, 3));
}

namespace {

// A skinned level-of-detail node: two levels (leaves recording their
// updates) and the skeleton's root bone last.
struct LodFixture {
    // Declared before the node and the skeleton because members are destroyed in reverse order:
    // the journal outlives the leaves and the controller that hold its address.
    Journal journal;
    Ptr<SkinningDlodNode> node{new SkinningDlodNode()};
    Ptr<Bone> skeleton{new Bone()};

    LodFixture()
    {
        node->SetName("skier");
        for (const char* name : {"high", "low"}) {
            Ptr<TestLeaf> level(new TestLeaf(name, &journal));
            level->modelBound->SetRadius(2.0f);
            node->AttachChild(level);
        }
        skeleton->SetName("pelvis");
        skeleton->AttachController(new RecordingController("pose", &journal));
        // The skeleton must be the last child. Here it has index 2, after the levels 0 and 1.
        node->AttachChild(skeleton);
        // Level 0 serves distances from 0 to 10 and level 1 those from 10 to 100; the skeleton
        // gets no range.
        node->SetModelDistance(0, 0, 10);
        node->SetModelDistance(1, 10, 100);
    }
};

// The camera looks down the negative z axis, so a positive z has the model at the origin in view
// and a negative z puts it behind the camera. The final update brings the camera's world data in
// line with the new location.
Ptr<ParallelCamera> LookingFrom(float z)
{
    Ptr<ParallelCamera> camera(new ParallelCamera());
    camera->SetFrustum(-1, 1, -1, 1, 1, 1000);
    camera->SetLocation(Vector3f(0, 0, z));
    camera->UpdateGS(0.0);
    return camera;
}

} // namespace

TEST(SkinningDlodNode, InViewTheSkeletonIsUpdatedBeforeTheChosenLevel)
{
    LodFixture fixture;
    fixture.node->InitModelBound();
    // With the largest finite float as its minimum distance, the skeleton is never chosen as a
    // level by distance.
    EXPECT_EQ(fixture.node->GetModelMinDistance(2), 3.4028235e38f);
    fixture.node->SetLodCamera(LookingFrom(20));
    fixture.node->UpdateGS(1.0);
    EXPECT_EQ(fixture.node->GetActiveChild(), 1);
    // Distance 20 selects "low", so "high" does not appear. The pose comes first because a level
    // skinned before it would use bone positions from the previous update.
    EXPECT_EQ(fixture.journal, (Journal{"pose.update", "low.world"}));

    // Out of view nothing below the node runs.
    fixture.journal.clear();
    fixture.node->SetLodCamera(LookingFrom(-20));
    fixture.node->UpdateGS(2.0);
    EXPECT_EQ(fixture.node->GetActiveChild(), -1);
    EXPECT_TRUE(fixture.journal.empty());
}

TEST(SkinningDlodNode, TheLodCamerasFieldOfViewScalesTheDistance)
{
    LodFixture fixture;
    fixture.node->InitModelBound();
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // At 60 degrees the distance is unscaled, so 8 stays 8 and falls within level 0's range.
    camera->SetFrustumFov(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetLocation(Vector3f(0, 0, 8));
    camera->UpdateGS(0.0);
    fixture.node->SetLodCamera(camera);
    fixture.node->UpdateGS(1.0);
    EXPECT_NEAR(fixture.node->GetDistance(), 8.0f, 1e-4f);
    EXPECT_EQ(fixture.node->GetActiveChild(), 0);
    // Twice the half angle's tangent: the model looks three times as far.
    camera->SetFrustumFov(120.0f, 1.0f, 1.0f, 1000.0f);
    // The scale is the ratio of the half angles' tangents: tan 60° / tan 30° = 1.732 / 0.577 = 3.
    // The distance of 8 thus counts as 24, which belongs to level 1.
    EXPECT_NEAR(camera->GetFovScale(), 3.0f, 1e-4f);
    fixture.node->UpdateGS(2.0);
    EXPECT_NEAR(fixture.node->GetDistance(), 24.0f, 1e-3f);
    EXPECT_EQ(fixture.node->GetActiveChild(), 1);
}

TEST(SkinningDlodNode, TheBudgetNeverPicksTheSkeleton)
{
    LodFixture fixture;
    // Three children are attached, but the skeleton is not counted as a level.
    EXPECT_EQ(fixture.node->GetLevelCount(), 2);
}

TEST(SkinningDlodNode, WithOnlyOneChildItSaysWhatIsMissing)
{
    Ptr<SkinningDlodNode> node(new SkinningDlodNode());
    node->SetName("lonely");
    node->AttachChild(new TestLeaf("model"));
    LogCapture log;
    node->InitModelBound();
    EXPECT_TRUE(log.Contains("SkinningDlodNode 'lonely' has only 1 child. Either the model or the skeleton is missing."));
    // The lone child stays in place as a model; it is neither removed nor taken for the skeleton.
    EXPECT_EQ(node->GetUsedQuantity(), 1);
    EXPECT_STREQ(node->GetChild(0)->GetName().GetText(), "model");
}

TEST(SkinningDlodNode, WithoutAModelBoundNothingBelowIsUpdated)
{
    // The bound was transformed through a null model bound.
    LodFixture fixture;
    fixture.node->SetLodCamera(LookingFrom(20));
    LogCapture log;
    fixture.node->UpdateGS(1.0);
    // A second update shows that the message is logged once, not on every frame.
    fixture.node->UpdateGS(2.0);
    EXPECT_TRUE(fixture.journal.empty());
    EXPECT_EQ(fixture.node->GetActiveChild(), -1);
    EXPECT_EQ(log.Count("InitModelBound() must be called to initialize 'skier'."), 1);
}

TEST(SkinningDlodNode, WithoutACameraNothingRuns)
{
    LodFixture fixture;
    // The model bound is set up here, so the absent camera is the only thing that can keep the
    // children from being updated.
    fixture.node->InitModelBound();
    fixture.node->UpdateGS(1.0);
    EXPECT_TRUE(fixture.journal.empty());
}

} // namespace SkinningTestLocal
