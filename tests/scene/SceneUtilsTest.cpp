// Merging lockable meshes once: grouping by render state, offset indices,
// data moved by each entry's transform, the 16-bit report, and the copy of a
// single mesh.
#include "scene/SceneUtils.h"

#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "render/LockableEffect.h"
#include "render/states/AlphaState.h"
#include "scene/Node.h"
#include "scene/geometry/IndexValues.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace SceneUtilsTestLocal {

using namespace Ro3;
using VD = VertexDeclaration;

// A mesh of n vertices at (i, 2i, 0) with normals (0, 0, 1) and the indices
// 0, 1, 2 repeated over the vertices.
Ptr<LMesh> Mesh(int32_t vertexCount, int32_t indexCount, float base = 0.0f)
{
    Ptr<LMesh> mesh(new LMesh(indexCount, vertexCount, IndexBuffer::HINT_DYNAMIC_READ_WRITE, VD::HINT_DEFAULT,
                              VD::HINT_DYNAMIC_READ_WRITE));
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    VertexAccess* normals = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, true);
    for (int32_t i = 0; i < vertexCount; ++i) {
        float* p = positions->Get<float>(i);
        p[0] = base + static_cast<float>(i);
        p[1] = 2.0f * static_cast<float>(i);
        p[2] = 0.0f;
        float* n = normals->Get<float>(i);
        n[0] = 0.0f;
        n[1] = 0.0f;
        n[2] = 1.0f;
    }
    vertices.ReleaseVertexAccess(normals);
    vertices.ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    for (int32_t i = 0; i < indexCount; ++i)
        WriteIndexValue(*indices, i, static_cast<uint32_t>(i % std::max(1, std::min(3, vertexCount))));
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    return mesh;
}

std::vector<Vector3f> Read(LockableGeometry& mesh, int32_t usage)
{
    std::vector<Vector3f> values;
    VertexInterface& vertices = *mesh.GetVertices();
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, usage, 0, true);
    if (access == nullptr)
        return values;
    for (int32_t i = 0; i < vertices.GetVertexQuantity(); ++i) {
        const float* v = access->Get<float>(i);
        values.emplace_back(v[0], v[1], v[2]);
    }
    vertices.ReleaseVertexAccess(access);
    return values;
}

std::vector<uint32_t> Indices(LockableGeometry& mesh)
{
    std::vector<uint32_t> values;
    VertexAccess* access = mesh.GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; access != nullptr && i < mesh.GetIndices()->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    mesh.GetIndices()->ReleaseIndexAccess(access);
    return values;
}

SceneUtils::MergeEntry Entry(LMesh* mesh, const Transform& transform = Transform())
{
    return SceneUtils::MergeEntry{Ptr<LockableGeometry>(mesh), transform};
}

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(SceneUtils, MeshesSharingAStateMergeWithOffsetIndices)
{
    Ptr<LMesh> first = Mesh(4, 6);
    Ptr<LMesh> second = Mesh(3, 3);
    second->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    Ptr<LMesh> third = Mesh(5, 9, 100.0f);
    Array<SceneUtils::MergeEntry> entries;
    entries.Append(Entry(first.Get()));
    entries.Append(Entry(second.Get()));
    entries.Append(Entry(third.Get()));
    Ptr<Node> result(new Node());
    SceneUtils::MergeLGeometries(entries, result.Get(), VD::HINT_STATIC, VD::HINT_STATIC,
                                 IndexBuffer::HINT_STATIC);
    ASSERT_EQ(result->GetQuantity(), 2);
    auto* combined = static_cast<LMesh*>(result->GetChild(0));
    auto* alone = static_cast<LMesh*>(result->GetChild(1));
    EXPECT_EQ(combined->GetVertices()->GetVertexQuantity(), 9);
    EXPECT_EQ(combined->GetIndices()->GetIndexQuantity(), 15);
    const std::vector<uint32_t> indices = Indices(*combined);
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 1, 2, 4, 5, 6, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(indices, expected);
    const std::vector<Vector3f> positions = Read(*combined, VD::USAGE_POSITION);
    ASSERT_EQ(positions.size(), 9u);
    EXPECT_EQ(positions[3], Vector3f(3, 6, 0));
    EXPECT_EQ(positions[4], Vector3f(100, 0, 0));
    EXPECT_EQ(combined->GetVertices()->GetDeclaration()->GetElementHintOf(VD::USAGE_POSITION, 0), VD::HINT_STATIC);
    EXPECT_EQ(alone->GetVertices()->GetVertexQuantity(), 3);
    EXPECT_NE(alone->GetGlobalState(GlobalState::ALPHA), nullptr);
    EXPECT_EQ(combined->GetGlobalState(GlobalState::ALPHA), nullptr);
    // The bound holds every merged position.
    EXPECT_TRUE(combined->GetModelBound()->Contains(Vector3f(104, 8, 0)));
}

TEST(SceneUtils, TransformsMovePositionsAndTurnNormals)
{
    struct Case {
        const char* what;
        Transform transform;
        Vector3f position1; // where (1, 2, 0) goes
        Vector3f normal;    // where (0, 0, 1) goes
    };
    std::vector<Case> cases;
    cases.push_back({"identity", Transform(), Vector3f(1, 2, 0), Vector3f(0, 0, 1)});
    Transform moved;
    moved.SetTranslate(Vector3f(10, 0, -5));
    cases.push_back({"translation", moved, Vector3f(11, 2, -5), Vector3f(0, 0, 1)});
    // 90 degrees about y: x goes to -z, z goes to x.
    Transform turned;
    turned.SetRotate(Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    cases.push_back({"rotation", turned, Vector3f(0, 2, -1), Vector3f(1, 0, 0)});
    // Stretched along x by 4: a slope's normal leans away from the stretch.
    Transform stretched;
    stretched.SetScale(Vector3f(4, 1, 1));
    cases.push_back({"stretch", stretched, Vector3f(4, 2, 0), Vector3f(0, 0, 1)});
    for (const Case& c : cases) {
        Ptr<LMesh> mesh = Mesh(3, 3);
        Array<SceneUtils::MergeEntry> entries;
        entries.Append(Entry(mesh.Get(), c.transform));
        Ptr<Node> result(new Node());
        SceneUtils::MergeLGeometries(entries, result.Get(), 0, 0, 0);
        ASSERT_EQ(result->GetQuantity(), 1) << c.what;
        auto* merged = static_cast<LMesh*>(result->GetChild(0));
        ExpectNear(Read(*merged, VD::USAGE_POSITION)[1], c.position1, c.what);
        ExpectNear(Read(*merged, VD::USAGE_NORMAL)[1], c.normal, c.what);
    }
}

TEST(SceneUtils, NormalsUseTheInverseTransposeUnderNonUniformScale)
{
    // The normal of the plane x + y = 0 is (1, 1, 0)/√2; stretching x by 2
    // makes the plane x/2 + y = 0, whose normal is (1, 2, 0)/√5.
    Transform stretched;
    stretched.SetScale(Vector3f(2, 1, 1));
    Vector3f normal = SceneUtils::GetNormalMatrix(stretched).TimesVector(Vector3f(1, 1, 0));
    normal.Normalize();
    ExpectNear(normal, Vector3f(1, 2, 0) * (1.0f / std::sqrt(5.0f)), "stretch");
    // A general matrix (a shear) likewise.
    Transform sheared;
    sheared.SetMatrix(Matrix3f(1, 1, 0, 0, 1, 0, 0, 0, 1));
    // The plane y = 0 stays y = 0 under x += y: its normal stays (0, 1, 0)
    // only with the inverse transpose (the matrix itself would give (1, 1, 0)).
    normal = SceneUtils::GetNormalMatrix(sheared).TimesVector(Vector3f(0, 1, 0));
    normal.Normalize();
    ExpectNear(normal, Vector3f(0, 1, 0), "shear");
}

TEST(SceneUtils, SeventyThousandVerticesAreReportedAndStillBuilt)
{
    Ptr<LMesh> first = Mesh(35000, 3);
    Ptr<LMesh> second = Mesh(35000, 3);
    Array<SceneUtils::MergeEntry> entries;
    entries.Append(Entry(first.Get()));
    entries.Append(Entry(second.Get()));
    Ptr<Node> result(new Node());
    LogCapture log;
    SceneUtils::MergeLGeometries(entries, result.Get(), 0, 0, 0);
    EXPECT_TRUE(log.Contains("SceneUtils::MergeLGeometries: vertex count (= 70000) exceeds 16-bit index buffer limit"));
    ASSERT_EQ(result->GetQuantity(), 1);
    auto* merged = static_cast<LMesh*>(result->GetChild(0));
    EXPECT_EQ(merged->GetVertices()->GetVertexQuantity(), 70000);
    EXPECT_EQ(Indices(*merged), (std::vector<uint32_t>{0, 1, 2, 35000, 35001, 35002}));
    EXPECT_EQ(merged->GetHardwareIndexSize(), 4);
}

TEST(SceneUtils, NullReturnNodeIsReportedAndNothingBuilt)
{
    Ptr<LMesh> mesh = Mesh(3, 3);
    Array<SceneUtils::MergeEntry> entries;
    entries.Append(Entry(mesh.Get()));
    LogCapture log;
    SceneUtils::MergeLGeometries(entries, nullptr, 0, 0, 0);
    EXPECT_EQ(log.Count("SceneUtils::MergeLGeometries: return node is NULL"), 1);
    EXPECT_EQ(log.LineCount(), 1u);
    EXPECT_EQ(mesh->GetReferenceCount(), 2);
}

TEST(SceneUtils, UnsupportedElementTypesAreZeroed)
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 0);
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_SHORT2, 0, 0);
    Ptr<VertexInterface> vertices(new VertexInterface(declaration.Get(), 2));
    VertexAccess* shorts = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, true);
    for (int32_t i = 0; i < 2; ++i) {
        shorts->Get<int16_t>(i)[0] = 7;
        shorts->Get<int16_t>(i)[1] = 9;
    }
    vertices->ReleaseVertexAccess(shorts);

    // The combined buffer may hold old bytes: fill a target by hand first.
    Ptr<VertexInterface> target(new VertexInterface(declaration.Get(), 2));
    VertexAccess* dirty = target->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, true);
    VertexAccess* source = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    for (int32_t i = 0; i < 2; ++i)
        dirty->Get<int16_t>(i)[0] = dirty->Get<int16_t>(i)[1] = 0x5555;
    LogCapture log;
    SceneUtils::CopyData(*source, *dirty, 2, VD::USAGE_TEXCOORD, Transform());
    EXPECT_TRUE(log.Contains("SceneUtils::CopyData: unsupported VEType specified."));
    EXPECT_EQ(dirty->Get<int16_t>(1)[0], 0);
    EXPECT_EQ(dirty->Get<int16_t>(1)[1], 0);
    vertices->ReleaseVertexAccess(source);
    target->ReleaseVertexAccess(dirty);
}

TEST(SceneUtils, MergeToLMeshCopiesOneMeshInItsParentsSpace)
{
    Ptr<LMesh> mesh = Mesh(3, 3);
    mesh->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    Transform local;
    local.SetTranslate(Vector3f(0, 0, 3));
    mesh->SetLocal(local);
    Ptr<LMesh> copy = SceneUtils::MergeToLMesh(mesh.Get(), 1, 1, 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), mesh.Get());
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(Read(*copy, VD::USAGE_POSITION)[2], Vector3f(2, 4, 3));
    EXPECT_EQ(Indices(*copy), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_NE(copy->GetGlobalState(GlobalState::ALPHA), nullptr);
    EXPECT_FALSE(SceneUtils::MergeToLMesh(nullptr, 1, 1, 0));
}

} // namespace SceneUtilsTestLocal
