// Plain triangle meshes: normals joined over split vertices, picking, the
// stored record and meshes whose arrays do not fit together.
#include "scene/geometry/TriMesh.h"

#include "core/objects/Stream.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace TriMeshTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Copies the points into a new array and hands that array to the returned object; nothing in this
// file deletes it. The length is taken from the vector, so the number of vertices a mesh sees is
// exactly the number of points listed in a test.
Ptr<Vector3fArray> Points(const std::vector<Vector3f>& points)
{
    auto* data = new Vector3f[points.size()];
    for (size_t i = 0; i < points.size(); ++i)
        data[i] = points[i];
    // Not marked shared, so that a save holds the array itself.
    return Ptr<Vector3fArray>(new Vector3fArray(static_cast<int32_t>(points.size()), data, 0));
}

// Performs no range check on purpose of the tests below: negative indices, indices past the
// vertices and counts that are not a multiple of three reach the mesh unchanged.
Ptr<IntArray> Indices(const std::vector<int32_t>& indices)
{
    auto* data = new int32_t[indices.size()];
    for (size_t i = 0; i < indices.size(); ++i)
        data[i] = indices[i];
    return Ptr<IntArray>(new IntArray(static_cast<int32_t>(indices.size()), data, 0));
}

// Fills the normals with (9, 9, 9), which no computed normal can equal because those are of length
// one or zero. A test can therefore tell a normal that was written from one that was left alone.
// With normals set to false the mesh gets a null normal array.
Ptr<TriMesh> Mesh(const std::vector<Vector3f>& points, const std::vector<int32_t>& indices, bool normals = true,
                  const char* name = "mesh")
{
    Ptr<Vector3fArray> normalArray;
    if (normals)
        normalArray = Points(std::vector<Vector3f>(points.size(), Vector3f(9.0f, 9.0f, 9.0f)));
    // The temporary Ptr objects end with this statement and normalArray ends with the function, so
    // the mesh has to take its own references while it is constructed.
    Ptr<TriMesh> mesh(new TriMesh(Points(points).Get(), Indices(indices).Get(), normalArray.Get()));
    mesh->SetName(name);
    return mesh;
}

// Works on a copy, so the face vectors in the tests can be used again after the call.
Vector3f Normalized(Vector3f v)
{
    v.Normalize();
    return v;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Returns the first entry of that name, or null when there is none. A timer that has not run shows
// up as null and not as a count of zero, so callers check the pointer before reading the count.
const ProfileEntry* FindEntry(const ProfileNode* node, const char* name)
{
    for (int32_t i = 0; i < node->GetEntryCount(); ++i)
        if (node->GetEntry(i)->name == String(name))
            return node->GetEntry(i);
    return nullptr;
}

} // namespace

// The offsets 0.009 and 0.011 bracket the join distance from both sides. Copies that join get the
// normalized sum of both face normals, and copies that do not join keep the normal of their own
// triangle.
TEST(TriMesh, SplitVerticesWithinTheJoinDistanceShareOneSmoothedNormal)
{
    // Triangle A lies in z = 0; triangle B is tilted and has its own copies of
    // the shared edge's corners, moved by the offset along x.
    struct Case {
        float offset;
        bool joined;
    };
    const Case cases[] = {{0.0f, true}, {0.009f, true}, {0.011f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        // b0 is the copy of vertex 1 at (1, 0, 0) and b1 the copy of vertex 2 at (0, 1, 0). The
        // offset moves all of B, so its shape and face normal are the same in each case.
        const Vector3f b0(1.0f + c.offset, 0.0f, 0.0f);
        const Vector3f b1(0.0f + c.offset, 1.0f, 0.0f);
        const Vector3f b2(1.0f + c.offset, 1.0f, 1.0f);
        // B is stored as b0, b2, b1, so vertex 3 is the copy of vertex 1, vertex 5 is the copy of
        // vertex 2, and vertex 4 is the corner without a partner.
        Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, b0, b2, b1}, {0, 1, 2, 3, 4, 5});
        mesh->UpdateMS(true);
        const Vector3f* normals = mesh->GetNormals()->GetData();
        const Vector3f faceA(0.0f, 0.0f, 1.0f);
        // The cross product follows the stored winding b0, b2, b1: (0, 1, 1) x (-1, 1, 0) gives
        // (-1, -1, 1), about (-0.577, -0.577, 0.577) once normalized.
        const Vector3f faceB = Normalized((b2 - b0).Cross(b1 - b0));
        const std::string what = "offset " + std::to_string(c.offset);
        ExpectNear(normals[0], faceA, what + ", lone corner of A");
        ExpectNear(normals[4], faceB, what + ", lone corner of B");
        if (c.joined) {
            // Both face normals have length one and so weigh the same. Their sum is about (-0.577,
            // -0.577, 1.577), which normalizes to (-0.325, -0.325, 0.888).
            ExpectNear(normals[1], Normalized(faceA + faceB), what + ", joined corner");
            ExpectNear(normals[3], normals[1], what + ", its copy");
            ExpectNear(normals[5], normals[2], what + ", the other copy");
        } else {
            ExpectNear(normals[1], faceA, what + ", corner of A");
            ExpectNear(normals[3], faceB, what + ", corner of B");
        }
    }
}

// Sharing a vertex through the index array behaves differently from sharing a position through
// split vertices, where the normals are summed. A sum here would give (0, 0.707, 0.707) at
// vertices 0 and 1. The result depends on the order of the triangles in the index array.
TEST(TriMesh, AVertexOfSeveralTrianglesKeepsTheLastTrianglesNormal)
{
    // Vertex 0 and 1 are in both triangles: the face normal is overwritten,
    // not summed, so they get the second triangle's (0, 1, 0).
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1});
    mesh->UpdateModelNormals();
    const Vector3f* normals = mesh->GetNormals()->GetData();
    ExpectNear(normals[0], Vector3f(0, 1, 0), "vertex 0");
    ExpectNear(normals[1], Vector3f(0, 1, 0), "vertex 1");
    // Vertex 2 belongs to the first triangle alone, so it shows that this triangle was walked and
    // had the normal (0, 0, 1).
    ExpectNear(normals[2], Vector3f(0, 0, 1), "vertex 2");
    ExpectNear(normals[3], Vector3f(0, 1, 0), "vertex 3");
}

// Each corner of the cube is stored three times, once per adjoining face. The three copies
// coincide and join, so the sum of three axis normals points along the diagonal: the corner (1, 1,
// 1) gets (0.577, 0.577, 0.577). Both triangles of a face have the same normal, so it does not
// matter which of them writes last.
TEST(TriMesh, ACubeOf24VerticesGetsCornerNormalsAlongItsDiagonals)
{
    std::vector<Vector3f> points;
    std::vector<int32_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            // u and v are the two axes that span the face, in cyclic order: axis 1 gives u = 2 and
            // v = 0.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            // Must be read before the four corners are added, since the face indices below count
            // from the first of them.
            const int32_t first = static_cast<int32_t>(points.size());
            for (float a : {-1.0f, 1.0f}) {
                for (float b : {-1.0f, 1.0f}) {
                    Vector3f corner;
                    corner[axis] = sign;
                    corner[u] = a;
                    corner[v] = b;
                    points.push_back(corner);
                }
            }
            // Corners 0 (-,-), 1 (-,+), 2 (+,-), 3 (+,+) of the face; wound so
            // that the face normal points out of the cube.
            std::vector<int32_t> face = {0, 2, 3, 0, 3, 1};
            // With u and v in cyclic order this vector points along the positive axis: for axis 0
            // it is (0, 2, 0) x (0, 2, 2) = (4, 0, 0). The faces with sign -1 therefore fail the
            // test below and take the reversed winding.
            const Vector3f n = (points[first + 2] - points[first]).Cross(points[first + 3] - points[first]);
            if (n[axis] * sign < 0.0f)
                face = {0, 3, 2, 0, 1, 3};
            for (int32_t index : face)
                indices.push_back(first + index);
        }
    }
    ASSERT_EQ(points.size(), 24u);
    Ptr<TriMesh> mesh = Mesh(points, indices);
    mesh->UpdateMS(true);
    const float third = 1.0f / std::sqrt(3.0f);
    // The coordinates are all -1 or 1, so scaling a position by 1 / sqrt(3) gives the expected
    // normal of length one directly.
    for (int32_t i = 0; i < 24; ++i) {
        const Vector3f p = points[i];
        ExpectNear(mesh->GetNormals()->GetData()[i], Vector3f(p.x * third, p.y * third, p.z * third),
                   "vertex " + std::to_string(i));
    }
    EXPECT_NEAR(mesh->GetModelBound()->GetRadius(), std::sqrt(3.0f), 1e-3f);
}

TEST(TriMesh, ALoneVertexGetsAZeroNormalAndNoIndicesLeaveAllNormalsZero)
{
    // Vertex 3 is named by no index. Its (9, 9, 9) has to become zero, so the update must write
    // the whole normal array and not just the vertices its triangles reach.
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2});
    mesh->UpdateModelNormals();
    ExpectNear(mesh->GetNormals()->GetData()[3], Vector3f(0, 0, 0), "unused vertex");
    ExpectNear(mesh->GetNormals()->GetData()[0], Vector3f(0, 0, 1), "used vertex");

    // A null index array is accepted and means no triangles. The (7, 7, 7) shows that the normal
    // was really cleared.
    Ptr<TriMesh> single(new TriMesh(Points({{1, 2, 3}}).Get(), nullptr, Points({{7, 7, 7}}).Get()));
    single->UpdateMS(true);
    ExpectNear(single->GetNormals()->GetData()[0], Vector3f(0, 0, 0), "single vertex");
    EXPECT_EQ(single->GetModelBound()->GetCenter(), Vector3f(1, 2, 3));

    // Without a normal array there is nothing to do, and no timer runs.
    Ptr<TriMesh> bare = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, false);
    bare->UpdateModelNormals();
    EXPECT_EQ(bare->GetNormals(), nullptr);
    EXPECT_EQ(FindEntry(bare->GetProfilingNode(), "TriMesh::UpdateModelNormals"), nullptr);
}

// For the bound that makes 1 + 2 = 3 runs, while the normals are computed by the two updates
// alone, hence 2.
TEST(TriMesh, NormalsAndBoundsAreTimedOnTheElementsProfilingNode)
{
    // The constructor fits the bound once; each UpdateMS fits it again.
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    mesh->UpdateMS(true);
    mesh->UpdateMS(true);
    const ProfileEntry* bound = FindEntry(mesh->GetProfilingNode(), "Geometry::UpdateModelBound");
    const ProfileEntry* normals = FindEntry(mesh->GetProfilingNode(), "TriMesh::UpdateModelNormals");
    ASSERT_NE(bound, nullptr);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(bound->count, 3);
    EXPECT_EQ(normals->count, 2);

    // A lockable mesh times its bound under the same name.
    Ptr<LMesh> lockable(new LMesh(3, 3, 2, 0, 0));
    // Constructing an LMesh times nothing, unlike constructing a TriMesh, so the count of 1 below
    // comes from the single explicit call.
    EXPECT_FALSE(lockable->GetProfilingNode()->HasTables());
    lockable->UpdateModelBound();
    const ProfileEntry* lockableBound = FindEntry(lockable->GetProfilingNode(), "Geometry::UpdateModelBound");
    ASSERT_NE(lockableBound, nullptr);
    EXPECT_EQ(lockableBound->count, 1);
}

// UpdateModelNormals and DoPick both check the arrays before walking them and log the same reason
// under their own name. A refused mesh keeps its old normals and yields no pick record.
TEST(TriMesh, MeshesWhoseArraysDoNotFitAreLeftAloneAndLogged)
{
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        int32_t normals;
        const char* line;
    };
    // Each row breaks one rule and keeps the others. The index 3 is the first value past the valid
    // range 0 to 2, and four indices leave one over after the first triangle.
    const Case cases[] = {
        {"index past the vertices", {0, 1, 3}, 3, "index 2 is 3, outside the 3 vertices"},
        {"negative index", {0, -1, 2}, 3, "index 1 is -1, outside the 3 vertices"},
        {"indices not in threes", {0, 1, 2, 0}, 3, "has 4 indices, not a whole number of primitives"},
        {"too few normals", {0, 1, 2}, 2, "has 2 normals for 3 vertices"},
        {"too many normals", {0, 1, 2}, 4, "has 4 normals for 3 vertices"},
    };
    for (const Case& c : cases) {
        Ptr<TriMesh> mesh(new TriMesh(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Get(), Indices(c.indices).Get(),
                                      Points(std::vector<Vector3f>(c.normals, Vector3f(9, 9, 9))).Get()));
        // The log lines quote this name, so it has to be set before the update.
        mesh->SetName("damaged");
        LogCapture log;
        mesh->UpdateModelNormals();
        EXPECT_TRUE(log.Contains(std::string("TriMesh::UpdateModelNormals: 'damaged' ") + c.line)) << c.what;
        for (int32_t i = 0; i < c.normals; ++i)
            EXPECT_EQ(mesh->GetNormals()->GetData()[i], Vector3f(9, 9, 9)) << c.what;

        // The world bound has to be current before the pick. The ray passes through (0.2, 0.2),
        // inside the triangle, so an empty result comes from the refusal and not from a miss.
        mesh->UpdateGS(0.0);
        Spatial::PickArray picks;
        mesh->DoPick(Ray3f{Vector3f(0.2f, 0.2f, 5.0f), Vector3f(0, 0, -1)}, picks);
        EXPECT_TRUE(picks.empty()) << c.what;
        EXPECT_TRUE(log.Contains(std::string("TriMesh::DoPick: 'damaged' ") + c.line)) << c.what;
    }
    // A default mesh has no vertices. It needs a normal array to get as far as the complaint,
    // because without one the update returns silently.
    Ptr<TriMesh> empty(new TriMesh());
    empty->SetNormals(Points({{1, 1, 1}}).Get());
    LogCapture log;
    empty->UpdateMS(true);
    EXPECT_TRUE(log.Contains("TriMesh::UpdateModelNormals: '' has no vertex array"));
}

TEST(TriMesh, PickingReportsEachHitTriangleWithItsWeights)
{
    // Two triangles side by side in z = 0 of model space, the mesh moved to x = 10.
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 0, 0}, {6, 0, 0}, {4, 2, 0}}, {0, 1, 2, 3, 4, 5});
    mesh->GetLocal().SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    // Carries the translation into the world transform; the rays below are given in world space.
    mesh->UpdateGS(0.0);

    Spatial::PickArray hits;
    // The ray meets the mesh at (0.5, 0.5, 0) in model space. The weight of vertex 1 is 0.5 / 2 =
    // 0.25, that of vertex 2 is the same, and vertex 0 keeps the remaining 0.5. From z = 5 with a
    // direction of length one the ray parameter is 5.
    mesh->DoPick(Ray3f{Vector3f(10.5f, 0.5f, 5.0f), Vector3f(0, 0, -1)}, hits);
    ASSERT_EQ(hits.size(), 1u);
    auto* record = dynamic_cast<TriMesh::PickRecord*>(hits[0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Element.Get(), mesh.Get());
    EXPECT_NEAR(record->RayParameter, 5.0f, 1e-5f);
    EXPECT_EQ(record->Triangle, 0);
    EXPECT_NEAR(record->Bary0, 0.5f, 1e-5f);
    EXPECT_NEAR(record->Bary1, 0.25f, 1e-5f);
    EXPECT_NEAR(record->Bary2, 0.25f, 1e-5f);

    hits.clear();
    // World x = 14.5 is 4.5 in model space, inside the second triangle, so the record has to carry
    // the number 1.
    mesh->DoPick(Ray3f{Vector3f(14.5f, 0.5f, 5.0f), Vector3f(0, 0, -1)}, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(static_cast<TriMesh::PickRecord*>(hits[0].get())->Triangle, 1);

    // Between the triangles, and pointing away: no record.
    hits.clear();
    mesh->DoPick(Ray3f{Vector3f(13.0f, 1.5f, 5.0f), Vector3f(0, 0, -1)}, hits);
    mesh->DoPick(Ray3f{Vector3f(10.5f, 0.5f, 5.0f), Vector3f(0, 0, 1)}, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(TriMesh, APickWhoseRayMissesTheWorldBoundFindsNothingEvenOverATriangle)
{
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    mesh->UpdateGS(0.0);
    Spatial::PickArray hits;
    const Ray3f ray{Vector3f(0.5f, 0.5f, 5.0f), Vector3f(0, 0, -1)};
    // Proves that the ray hits the triangle, so that the empty result further down can be put down
    // to the moved bound alone.
    mesh->DoPick(ray, hits);
    ASSERT_EQ(hits.size(), 1u);

    // A world bound kept elsewhere by its owner: the triangle is not tested.
    hits.clear();
    mesh->SetWorldBoundIsCurrent(true);
    mesh->GetWorldBound()->SetCenter(Vector3f(100.0f, 100.0f, 100.0f));
    mesh->GetWorldBound()->SetRadius(1.0f);
    mesh->DoPick(ray, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(TriMesh, TheRecordRoundTripsAndEveryLoadAsksForALockableExport)
{
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    mesh->GetVertices()->SetName("positions");
    mesh->GetLocal().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Stream saving;
    const std::vector<uint8_t> bytes = SaveObjects({mesh.Get()}, saving);
    ASSERT_FALSE(bytes.empty());
    // The qualified call asks the base class for its share, and the mesh adds 16 bytes to it. A
    // change to the stored fields has to change this number as well.
    EXPECT_EQ(mesh->GetDiskUsed(saving), mesh->Spatial::GetDiskUsed(saving) + 16);

    LogCapture log;
    Ptr<Object> loaded = LoadOne(bytes);
    // A plain pointer into the object that loaded keeps alive, so loaded has to outlive its use.
    auto* copy = As<TriMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(log.Count("WARNING: loaded Ro3::Geometry 'mesh', please export as lockable"), 1);
    EXPECT_EQ(copy->GetPrimitiveType(), Geometry::PRIMITIVE_TRIANGLES);
    ASSERT_NE(copy->GetVertices(), nullptr);
    ASSERT_NE(copy->GetNormals(), nullptr);
    ASSERT_NE(copy->GetIndices(), nullptr);
    EXPECT_EQ(copy->GetVertices()->GetName(), String("positions"));
    ASSERT_EQ(copy->GetVertices()->GetQuantity(), 3);
    EXPECT_EQ(copy->GetVertices()->GetData()[1], Vector3f(2, 0, 0));
    ASSERT_EQ(copy->GetIndices()->GetQuantity(), 3);
    EXPECT_EQ(copy->GetIndices()->GetData()[2], 2);
    EXPECT_EQ(copy->GetLocal().GetTranslate(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(copy->GetModelBound()->GetRadius(), mesh->GetModelBound()->GetRadius(), 1e-6f);
    // The search by name also reaches the arrays that hang on the mesh, not just scene objects.
    EXPECT_EQ(copy->GetObjectByName("positions"), copy->GetVertices());

    // Saving the copy gives the same bytes again.
    EXPECT_EQ(SaveObjects({copy}), bytes);

    // A mesh without normals or indices keeps them absent.
    Ptr<TriMesh> bare(new TriMesh(Points({{1, 1, 1}}).Get(), nullptr, nullptr));
    Ptr<Object> bareCopy = LoadOne(SaveOne(bare.Get()));
    ASSERT_NE(As<TriMesh>(bareCopy), nullptr);
    EXPECT_EQ(As<TriMesh>(bareCopy)->GetNormals(), nullptr);
    EXPECT_EQ(As<TriMesh>(bareCopy)->GetIndices(), nullptr);
}

// Walks what a damaged file left: a mesh whose arrays do not fit is refused by
// the walks, logged, instead of being read past its arrays.
void WalkLoaded(const std::vector<uint8_t>& bytes)
{
    LoadedObjects loaded = LoadObjects(bytes);
    for (const Ptr<Object>& object : loaded.topLevel) {
        // Damaged bytes can yield null entries or objects of another type, so the cast below is
        // valid only after both checks.
        if (object && object->IsDerived(TriMesh::TYPE)) {
            auto* copy = static_cast<TriMesh*>(object.Get());
            copy->UpdateMS(true);
            copy->UpdateGS(0.0);
            Spatial::PickArray hits;
            copy->DoPick(Ray3f{Vector3f(0.5f, 0.5f, 5.0f), Vector3f(0, 0, -1)}, hits);
            for (const auto& hit : hits)
                EXPECT_LT(static_cast<TriMesh::PickRecord*>(hit.get())->Triangle, copy->GetTriangleQuantity());
        }
    }
}

TEST(TriMesh, CutOrFlippedRecordsLoadOnlyAsMeshesTheWalksCanTake)
{
    Ptr<TriMesh> mesh = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    const std::vector<uint8_t> bytes = SaveOne(mesh.Get());
    ASSERT_FALSE(bytes.empty());
    LogCapture quiet;
    int failedCuts = 0;
    // Starts with an empty file and stops one byte short of the complete one.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        Stream stream;
        // A cut counts as failed when either reading or linking fails. The cut bytes are still
        // walked afterwards, whatever the outcome was.
        if (!(stream.Load(cut.data(), static_cast<int32_t>(cut.size())) && stream.LinkOnly()))
            ++failedCuts;
        WalkLoaded(cut);
    }
    EXPECT_GT(failedCuts, static_cast<int>(bytes.size()) / 2);
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        // The mask is not zero, so the byte at this position is certain to change. Nothing is
        // asserted about whether the load succeeds, since some flips merely alter a coordinate or
        // a name.
        flipped[at] ^= 0x5a;
        WalkLoaded(flipped);
    }
    // An index past the vertices, written by our own writer, loads and is refused by the walks.
    Ptr<TriMesh> bad = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 7}, true, "bad");
    LogCapture log;
    WalkLoaded(SaveOne(bad.Get()));
    EXPECT_TRUE(log.Contains("TriMesh::UpdateModelNormals: 'bad' index 2 is 7, outside the 3 vertices"));
    EXPECT_TRUE(log.Contains("TriMesh::DoPick: 'bad' index 2 is 7, outside the 3 vertices"));
}

} // namespace TriMeshTestLocal
