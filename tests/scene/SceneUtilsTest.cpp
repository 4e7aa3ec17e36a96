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
#include <cstring>
#include <utility>
#include <vector>

namespace SceneUtilsTestLocal {

using namespace Ro3;
using VD = VertexDeclaration;

// A mesh of n vertices at (i, 2i, 0) with normals (0, 0, 1) and the indices
// 0, 1, 2 repeated over the vertices.
Ptr<LMesh> Mesh(int32_t vertexCount, int32_t indexCount, float base = 0.0f)
{
    // The index count comes before the vertex count in this constructor, the reverse of this
    // helper's own parameters.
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
    // The modulus is held between 1 and 3, so an index stays below the vertex count for small
    // meshes too: two vertices give 0, 1, 0, and a count of zero still divides by 1.
    for (int32_t i = 0; i < indexCount; ++i)
        WriteIndexValue(*indices, i, static_cast<uint32_t>(i % std::max(1, std::min(3, vertexCount))));
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    return mesh;
}

// Copies the first three floats of one usage, index 0, out of each vertex. A mesh without that
// element gives an empty vector, so a caller that indexes the result relies on the element being
// there.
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

// Goes through ReadIndexValue instead of a fixed integer type, so the same helper serves the small
// meshes and the merged one with 4-byte indices. Without an access the result is empty.
std::vector<uint32_t> Indices(LockableGeometry& mesh)
{
    std::vector<uint32_t> values;
    VertexAccess* access = mesh.GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; access != nullptr && i < mesh.GetIndices()->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    mesh.GetIndices()->ReleaseIndexAccess(access);
    return values;
}

// The item holds the bare mesh pointer, so the caller's Ptr has to outlive the list the item goes
// into.
SceneUtils::MergeItem Entry(LMesh* mesh, const Transform& transform = Transform())
{
    return SceneUtils::MergeItem{mesh, transform};
}

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Three meshes go in and two come out. The first (4 vertices, 6 indices) and third (5 and 9) have
// no state and combine into 9 vertices and 15 indices, while the second keeps to itself because of
// its alpha state.
TEST(SceneUtils, MeshesSharingAStateMergeWithOffsetIndices)
{
    Ptr<LMesh> first = Mesh(4, 6);
    Ptr<LMesh> second = Mesh(3, 3);
    // The odd one out sits between the two that match, so grouping has to look past neighbours in
    // the list.
    second->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    // The base of 100 sets this mesh's x values apart, which shows below where its vertices
    // landed.
    Ptr<LMesh> third = Mesh(5, 9, 100.0f);
    SceneUtils::MergeList entries;
    entries.Append(Entry(first.Get()));
    entries.Append(Entry(second.Get()));
    entries.Append(Entry(third.Get()));
    Ptr<Node> result(new Node());
    SceneUtils::MergeLGeometries(entries, result.Get(), VD::HINT_STATIC, VD::HINT_STATIC,
                                 IndexBuffer::HINT_STATIC);
    ASSERT_EQ(result->GetQuantity(), 2);
    // Groups appear in the order their first member had in the list, so the combined mesh is child
    // 0.
    auto* combined = static_cast<LMesh*>(result->GetChild(0));
    auto* alone = static_cast<LMesh*>(result->GetChild(1));
    EXPECT_EQ(combined->GetVertices()->GetVertexQuantity(), 9);
    EXPECT_EQ(combined->GetIndices()->GetIndexQuantity(), 15);
    const std::vector<uint32_t> indices = Indices(*combined);
    // The first mesh keeps its indices. The third's are raised by the 4 vertices before it, so its
    // 0, 1, 2 becomes 4, 5, 6, three times over.
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 1, 2, 4, 5, 6, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(indices, expected);
    const std::vector<Vector3f> positions = Read(*combined, VD::USAGE_POSITION);
    ASSERT_EQ(positions.size(), 9u);
    // Vertex 3 is the last of the first mesh, at (3, 2 * 3, 0), and vertex 4 is the first of the
    // third mesh.
    EXPECT_EQ(positions[3], Vector3f(3, 6, 0));
    EXPECT_EQ(positions[4], Vector3f(100, 0, 0));
    // The sources were made with HINT_DEFAULT, so a static hint here has to come from the merge
    // arguments.
    EXPECT_EQ(combined->GetVertices()->GetDeclaration()->GetElementHintOf(VD::USAGE_POSITION, 0), VD::HINT_STATIC);
    EXPECT_EQ(alone->GetVertices()->GetVertexQuantity(), 3);
    EXPECT_NE(alone->GetGlobalState(GlobalState::ALPHA), nullptr);
    EXPECT_EQ(combined->GetGlobalState(GlobalState::ALPHA), nullptr);
    // The bound holds every merged position.
    EXPECT_TRUE(combined->GetModelBound()->Contains(Vector3f(104, 8, 0)));
}

// Each case merges a single mesh, so the result differs from the source by the entry's transform
// alone. Vertex 1 is the one compared because it lies at (1, 2, 0), away from the origin, where a
// rotation or stretch would not show.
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
    // 90 degrees about y: x goes to -z, z goes to x. Normals are taken as
    // rows times the matrix, so they turn the other way.
    Transform turned;
    // The rows times (1, 2, 0) give (0, 2, -1). The normal (0, 0, 1) taken as a row picks out the
    // third row, (-1, 0, 0); as a column it would give (1, 0, 0).
    turned.SetRotate(Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    cases.push_back({"rotation", turned, Vector3f(0, 2, -1), Vector3f(-1, 0, 0)});
    // Stretched along x by 4: the scale does not reach normals.
    Transform stretched;
    stretched.SetScale(Vector3f(4, 1, 1));
    cases.push_back({"stretch", stretched, Vector3f(4, 2, 0), Vector3f(0, 0, 1)});
    for (const Case& c : cases) {
        Ptr<LMesh> mesh = Mesh(3, 3);
        SceneUtils::MergeList entries;
        entries.Append(Entry(mesh.Get(), c.transform));
        Ptr<Node> result(new Node());
        SceneUtils::MergeLGeometries(entries, result.Get(), 0, 0, 0);
        // Stops the test before GetChild(0) is used on an empty node.
        ASSERT_EQ(result->GetQuantity(), 1) << c.what;
        auto* merged = static_cast<LMesh*>(result->GetChild(0));
        ExpectNear(Read(*merged, VD::USAGE_POSITION)[1], c.position1, c.what);
        ExpectNear(Read(*merged, VD::USAGE_NORMAL)[1], c.normal, c.what);
    }
}

// GetNormalMatrix is checked by itself here, since the merge does not apply scale to normals.
TEST(SceneUtils, NormalsUseTheInverseTransposeUnderNonUniformScale)
{
    // The normal of the plane x + y = 0 is (1, 1, 0)/√2; stretching x by 2
    // makes the plane x/2 + y = 0, whose normal is (1, 2, 0)/√5.
    Transform stretched;
    stretched.SetScale(Vector3f(2, 1, 1));
    // The inverse transpose of the stretch is diag(1/2, 1, 1), which takes (1, 1, 0) to (0.5, 1,
    // 0), the direction of (1, 2, 0). The result is normalised before comparing, so the test fixes
    // the direction and leaves the length open.
    Vector3f normal = SceneUtils::GetNormalMatrix(stretched).TimesVector(Vector3f(1, 1, 0));
    normal.Normalize();
    ExpectNear(normal, Vector3f(1, 2, 0) * (1.0f / std::sqrt(5.0f)), "stretch");
    // A general matrix (a shear) likewise.
    Transform sheared;
    // The inverse transpose of this matrix has the rows (1, 0, 0), (-1, 1, 0), (0, 0, 1), and its
    // second column is (0, 1, 0), the normal expected below.
    sheared.SetMatrix(Matrix3f(1, 1, 0, 0, 1, 0, 0, 0, 1));
    // The plane y = 0 stays y = 0 under x += y: its normal stays (0, 1, 0)
    // only with the inverse transpose (the matrix itself would give (1, 1, 0)).
    normal = SceneUtils::GetNormalMatrix(sheared).TimesVector(Vector3f(0, 1, 0));
    normal.Normalize();
    ExpectNear(normal, Vector3f(0, 1, 0), "shear");
}

// Sixteen bits can number 65536 vertices, so 35000 + 35000 goes past them while either mesh alone
// would fit. The message is a report and not a refusal: the merge still goes through, with wider
// indices.
TEST(SceneUtils, SeventyThousandVerticesAreReportedAndStillBuilt)
{
    Ptr<LMesh> first = Mesh(35000, 3);
    Ptr<LMesh> second = Mesh(35000, 3);
    SceneUtils::MergeList entries;
    entries.Append(Entry(first.Get()));
    entries.Append(Entry(second.Get()));
    Ptr<Node> result(new Node());
    LogCapture log;
    SceneUtils::MergeLGeometries(entries, result.Get(), 0, 0, 0);
    EXPECT_TRUE(log.Contains("SceneUtils::MergeLGeometries: vertex count (= 70000) exceeds 16-bit index buffer limit"));
    ASSERT_EQ(result->GetQuantity(), 1);
    auto* merged = static_cast<LMesh*>(result->GetChild(0));
    EXPECT_EQ(merged->GetVertices()->GetVertexQuantity(), 70000);
    // The second mesh's indices start at 35000, the vertex count of the first. These values would
    // still fit 16 bits, so the 4-byte size checked next follows from the vertex count and not
    // from the largest index in use.
    EXPECT_EQ(Indices(*merged), (std::vector<uint32_t>{0, 1, 2, 35000, 35001, 35002}));
    EXPECT_EQ(merged->GetHardwareIndexSize(), 4);
}

TEST(SceneUtils, NullReturnNodeIsReportedAndNothingBuilt)
{
    Ptr<LMesh> mesh = Mesh(3, 3);
    SceneUtils::MergeList entries;
    entries.Append(Entry(mesh.Get()));
    LogCapture log;
    SceneUtils::MergeLGeometries(entries, nullptr, 0, 0, 0);
    EXPECT_EQ(log.Count("SceneUtils::MergeLGeometries: return node is NULL"), 1);
    // One line in total means the null node is noticed once and no later step adds a message of
    // its own.
    EXPECT_EQ(log.LineCount(), 1u);
    // The item took no reference of its own.
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
}

// Two vertex interfaces of one float4 element each, the source counting
// 1, 2, 3... and the destination filled with 0.5.
struct Buffers {
    // The interfaces own the storage, and the two accesses below point into it for as long as the
    // fixture lives.
    Ptr<VertexInterface> source;
    Ptr<VertexInterface> destination;
    VertexAccess* from = nullptr;
    VertexAccess* to = nullptr;

    // Each vertex has four floats, 16 bytes, enough for the largest type copied in these tests and
    // leaving spare bytes after the smaller ones. Both accesses stay open, so a test can set the
    // source and read the destination without locking again.
    explicit Buffers(int32_t count)
    {
        Ptr<VertexDeclaration> declaration(new VertexDeclaration());
        declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT4, 0, 0);
        source = new VertexInterface(declaration.Get(), count);
        destination = new VertexInterface(declaration.Get(), count);
        from = source->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
        to = destination->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
        for (int32_t i = 0; i < count; ++i)
            for (int32_t k = 0; k < 4; ++k) {
                // Vertex 0 holds 1 to 4 and vertex 1 holds 5 to 8. No value repeats and none is
                // 0.5, so a copied float can be told from an untouched one and from one taken from
                // the wrong place.
                from->Get<float>(i)[k] = static_cast<float>(4 * i + k + 1);
                to->Get<float>(i)[k] = 0.5f;
            }
    }
    // The body runs before the Ptr members are destroyed, so both interfaces still exist when
    // their accesses are given back.
    ~Buffers()
    {
        destination->ReleaseVertexAccess(to);
        source->ReleaseVertexAccess(from);
    }
    Vector3f Destination(int32_t i) const
    {
        const float* v = to->Get<float>(i);
        return Vector3f(v[0], v[1], v[2]);
    }
    // Sets three floats and leaves the fourth at its counted value, which is 4 for vertex 0.
    void SetSource(int32_t i, const Vector3f& value) const
    {
        float* v = from->Get<float>(i);
        v[0] = value.x;
        v[1] = value.y;
        v[2] = value.z;
    }
};

// The source is (1, 0, 0). Times the matrix it gives the first column, (0, 0, -1); times the
// transpose it gives the first row, (0, 0, 1). The opposite signs tell the two paths apart.
TEST(SceneUtils, CopyDataTurnsPositionsByTheMatrixAndNormalsByItsTranspose)
{
    Transform turned;
    turned.SetRotate(Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    // Checked first because a transform that still counted as identity, or not as rotation and
    // scale, would make the cases below test something else.
    ASSERT_FALSE(turned.IsIdentity());
    ASSERT_TRUE(turned.IsRSMatrix());
    struct Case {
        int32_t usage;
        Vector3f expected;
    };
    const Case cases[] = {{VD::USAGE_POSITION, Vector3f(0, 0, -1)},
                          {VD::USAGE_NORMAL, Vector3f(0, 0, 1)},
                          {VD::USAGE_BINORMAL, Vector3f(0, 0, 1)},
                          {VD::USAGE_TANGENT, Vector3f(0, 0, 1)},
                          // Colours and texture coordinates of three floats stay.
                          {VD::USAGE_COLOR, Vector3f(1, 0, 0)},
                          {VD::USAGE_TEXCOORD, Vector3f(1, 0, 0)}};
    for (const Case& c : cases) {
        Buffers buffers(3);
        buffers.SetSource(0, Vector3f(1, 0, 0));
        std::vector<Vector3f> positions(3, Vector3f(9, 9, 9));
        // One element is copied to start 2: source vertex 0 goes to destination vertex 2, and for
        // positions to entry 2 of the position buffer as well. The start applies to the
        // destination and not to the source.
        SceneUtils::CopyData(buffers.from, buffers.to, positions.data(), VD::TYPE_FLOAT3, c.usage, 1, 2, turned);
        ExpectNear(buffers.Destination(2), c.expected, "copied");
        // Only the destination's elements from the start on were written.
        EXPECT_EQ(buffers.Destination(0), Vector3f(0.5f, 0.5f, 0.5f));
        // The type has three floats, so the fourth keeps its fill; a copy of the whole element
        // would have left 4 here.
        EXPECT_EQ(buffers.to->Get<float>(2)[3], 0.5f);
        // The buffer is passed for each usage, but positions alone are written to it; otherwise
        // the 9s remain.
        const Vector3f expectedPosition = c.usage == VD::USAGE_POSITION ? c.expected : Vector3f(9, 9, 9);
        ExpectNear(positions[2], expectedPosition, "position buffer");
        EXPECT_EQ(positions[0], Vector3f(9, 9, 9));
    }
}

// The normal keeps its length of 2: it is neither tripled by the scale nor brought to length 1,
// and the translation leaves it alone. The same source taken as a position gives 3 * (0, 2, 0) +
// (5, 0, 0) = (5, 6, 0). Both calls pass a null position buffer, so that argument is optional.
TEST(SceneUtils, CopyDataLeavesNormalsUnscaledAndUnnormalised)
{
    Transform scaled;
    scaled.SetScale(Vector3f(3, 3, 3));
    scaled.SetTranslate(Vector3f(5, 0, 0));
    Buffers buffers(1);
    buffers.SetSource(0, Vector3f(0, 2, 0));
    SceneUtils::CopyData(buffers.from, buffers.to, nullptr, VD::TYPE_FLOAT3, VD::USAGE_NORMAL, 1, 0, scaled);
    EXPECT_EQ(buffers.Destination(0), Vector3f(0, 2, 0));
    SceneUtils::CopyData(buffers.from, buffers.to, nullptr, VD::TYPE_FLOAT3, VD::USAGE_POSITION, 1, 0, scaled);
    EXPECT_EQ(buffers.Destination(0), Vector3f(5, 6, 0));
}

// The byte count for each type is checked from both sides: that many bytes match the source, and
// the rest of the 16 still match a snapshot taken before the copy. For TYPE_FLOAT4 the rest is
// zero bytes long, so that second comparison holds trivially.
TEST(SceneUtils, CopyDataCopiesEachTypesBytes)
{
    struct Case {
        int32_t type;
        int32_t bytes;
    };
    const Case cases[] = {{VD::TYPE_FLOAT1, 4}, {VD::TYPE_FLOAT2, 8}, {VD::TYPE_FLOAT3, 12}, {VD::TYPE_FLOAT4, 16},
                          {VD::TYPE_PACKED_COLOR, 4}, {VD::TYPE_SHORT1, 2}, {VD::TYPE_UBYTE4, 4},
                          {VD::TYPE_RESERVED11, 4}, {VD::TYPE_RESERVED12, 4}};
    for (const Case& c : cases) {
        Buffers buffers(2);
        // Taken from the destination before the copy, one 16-byte row for each vertex.
        uint8_t before[2][16];
        for (int32_t i = 0; i < 2; ++i)
            std::memcpy(before[i], buffers.to->GetElement(i), 16);
        LogCapture log;
        SceneUtils::CopyData(buffers.from, buffers.to, nullptr, c.type, VD::USAGE_TEXCOORD, 2, 0, Transform());
        // The two reserved types are expected to copy four bytes without a message, unlike the
        // types in the next test.
        EXPECT_EQ(log.LineCount(), 0u) << c.type;
        for (int32_t i = 0; i < 2; ++i) {
            const auto* copied = reinterpret_cast<const uint8_t*>(buffers.to->GetElement(i));
            const auto* original = reinterpret_cast<const uint8_t*>(buffers.from->GetElement(i));
            EXPECT_EQ(std::memcmp(copied, original, static_cast<size_t>(c.bytes)), 0) << c.type;
            // The bytes past the element's size are the destination's own.
            EXPECT_EQ(std::memcmp(copied + c.bytes, before[i] + c.bytes, static_cast<size_t>(16 - c.bytes)), 0)
                << c.type;
        }
    }
}

// The request is for three vertices, yet a single message is expected, so the type is reported per
// call and not per vertex. Neither the destination nor the position buffer may change.
TEST(SceneUtils, UnsupportedElementTypesAreReportedOnceAndCopyNothing)
{
    for (const int32_t type : {0, 7, 8, 9, 13, -1}) {
        Buffers buffers(3);
        std::vector<Vector3f> positions(3, Vector3f(9, 9, 9));
        LogCapture log;
        SceneUtils::CopyData(buffers.from, buffers.to, positions.data(), type, VD::USAGE_POSITION, 3, 0,
                             Transform());
        EXPECT_EQ(log.Count("SceneUtils::CopyData: unsupported VEType specified."), 1) << type;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(buffers.Destination(i), Vector3f(0.5f, 0.5f, 0.5f)) << type;
        EXPECT_EQ(positions[0], Vector3f(9, 9, 9));
    }
}

// A null source, a null destination and a count of zero each end the call silently. The position
// buffer is given in all three calls, to show that it is not filled when the vertex copy does not
// take place.
TEST(SceneUtils, NothingIsCopiedWithoutAnAccessOrACount)
{
    Buffers buffers(2);
    std::vector<Vector3f> positions(2, Vector3f(9, 9, 9));
    LogCapture log;
    SceneUtils::CopyData(nullptr, buffers.to, positions.data(), VD::TYPE_FLOAT3, VD::USAGE_POSITION, 2, 0,
                         Transform());
    SceneUtils::CopyData(buffers.from, nullptr, positions.data(), VD::TYPE_FLOAT3, VD::USAGE_POSITION, 2, 0,
                         Transform());
    SceneUtils::CopyData(buffers.from, buffers.to, positions.data(), VD::TYPE_FLOAT3, VD::USAGE_POSITION, 0, 0,
                         Transform());
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(buffers.Destination(0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(positions[0], Vector3f(9, 9, 9));
    EXPECT_EQ(positions[1], Vector3f(9, 9, 9));
}

// A null declaration gives a null result. The two elements start with different hints, neither of
// them static, so each has to be replaced while usage, type, usage index and name carry over.
TEST(SceneUtils, CopyDeclarationWithHintKeepsElementsAndSetsTheHint)
{
    EXPECT_FALSE(SceneUtils::CopyDeclarationWithHint(nullptr, 4));
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DYNAMIC_WRITE, "positions");
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 1, VD::HINT_STREAMING, "uv1");
    Ptr<VertexDeclaration> copy = SceneUtils::CopyDeclarationWithHint(declaration.Get(), VD::HINT_STATIC);
    // The copy is dereferenced from here on, so a null result has to stop the test.
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), declaration.Get());
    ASSERT_EQ(copy->GetElementQuantity(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->GetElementUsage(i), declaration->GetElementUsage(i));
        EXPECT_EQ(copy->GetElementType(i), declaration->GetElementType(i));
        EXPECT_EQ(copy->GetElementUsageIndex(i), declaration->GetElementUsageIndex(i));
        EXPECT_EQ(copy->GetElementName(i), declaration->GetElementName(i));
        EXPECT_EQ(copy->GetElementHint(i), VD::HINT_STATIC);
    }
}

// The growth figures fit a rise of a tenth of the capacity, but at least the step of 1: 0 becomes
// 1, 10 becomes 11 and 20 becomes 22.
TEST(SceneUtils, MergeListsAndGroupsGrowAndCopyByTheArrayRules)
{
    SceneUtils::MergeItem item;
    EXPECT_EQ(item.Geometry, nullptr);
    EXPECT_TRUE(item.Transform.IsIdentity());
    EXPECT_TRUE(item.Transform.IsRSMatrix());
    EXPECT_TRUE(item.Transform.IsUniformScale());

    for (const auto& [capacity, grown] : {std::pair{0, 1}, std::pair{10, 11}, std::pair{20, 22}}) {
        SceneUtils::MergeGroups groups(capacity, 1);
        // Fills the array to its capacity, so the Append that follows has to grow it.
        groups.SetQuantity(capacity);
        SceneUtils::MergeList* last = groups.Append(SceneUtils::MergeList());
        EXPECT_EQ(groups.GetCapacity(), grown) << capacity;
        // Append returns the new element's address, which must lie in the storage held after
        // growing and not in the old block.
        EXPECT_EQ(last, &groups[capacity]);
    }

    Ptr<LMesh> mesh = Mesh(3, 3);
    // Room for five with two used leaves three spare slots, which the copy below is expected to
    // carry over.
    SceneUtils::MergeList list(5, 1);
    Transform moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    list.Append(SceneUtils::MergeItem{mesh.Get(), moved});
    list.Append(SceneUtils::MergeItem{mesh.Get(), Transform()});
    SceneUtils::MergeList copy;
    copy = list;
    EXPECT_EQ(copy.GetQuantity(), 2);
    EXPECT_EQ(copy.GetCapacity(), 5);
    // Runs over the capacity and not the quantity, through GetElements(), so the spare slots are
    // compared too.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(copy.GetElements()[i].Geometry, list.GetElements()[i].Geometry) << i;
        EXPECT_EQ(copy.GetElements()[i].Transform.GetTranslate(), list.GetElements()[i].Transform.GetTranslate());
    }
    // Two lists with two items each name this mesh, and still the test's Ptr holds the one
    // reference.
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
}

// The mesh's local transform is worked into the vertices: vertex 2 at (2, 4, 0) moves by (0, 0, 3)
// to (2, 4, 3). The copy is a separate mesh without a parent but with the same alpha state, and a
// null mesh gives a null result.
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
