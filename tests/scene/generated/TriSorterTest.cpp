// Triangle sorting: key vertices and winding, the order for a table of
// triangle sets, plain and lockable geometry, and input orders that used to
// take one stack frame per triangle.
#include "scene/generated/TriSorter.h"

#include "scene/CameraProjections.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/TriMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace TriSorterTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// Triangle t's key depth after sorting.
std::vector<float> KeyDepths(const std::vector<int32_t>& indices, const std::vector<float>& depths)
{
    std::vector<float> keys;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        keys.push_back(depths[static_cast<size_t>(indices[t])]);
    return keys;
}

// One triangle per depth, each of three vertices at that depth (keys equal
// to the depth), in the given order.
void Fan(const std::vector<float>& keyDepths, std::vector<int32_t>& indices, std::vector<float>& depths)
{
    indices.clear();
    depths.clear();
    for (float depth : keyDepths) {
        const int32_t base = static_cast<int32_t>(depths.size());
        depths.insert(depths.end(), {depth, depth, depth});
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
}

// A plain mesh of triangles lying at the given z values (x, y spread).
Ptr<TriMesh> Layers(const std::vector<float>& zs)
{
    const int32_t n = static_cast<int32_t>(zs.size());
    Vector3f* points = new Vector3f[static_cast<size_t>(3 * n)];
    int32_t* indices = new int32_t[static_cast<size_t>(3 * n)];
    for (int32_t t = 0; t < n; ++t) {
        points[3 * t] = Vector3f(0, 0, zs[t]);
        points[3 * t + 1] = Vector3f(1, 0, zs[t] - 0.25f);
        points[3 * t + 2] = Vector3f(0, 1, zs[t] + 0.25f);
        for (int32_t k = 0; k < 3; ++k)
            indices[3 * t + k] = 3 * t + k;
    }
    return Ptr<TriMesh>(new TriMesh(new Vector3fArray(3 * n, points, 0), new IntArray(3 * n, indices, 0), nullptr));
}

// In a child process: sorts farthest first on a stack of 128 KiB and exits
// 0 when the keys come out in order.
[[noreturn]] void SortOnASmallStack(std::vector<int32_t>& indices, const std::vector<float>& depths)
{
    rlimit limit{128 * 1024, 128 * 1024};
    setrlimit(RLIMIT_STACK, &limit);
    TriSorter::SortTriangles(indices.data(), static_cast<int32_t>(indices.size() / 3), depths.data(), false);
    const std::vector<float> sorted = KeyDepths(indices, depths);
    std::exit(std::is_sorted(sorted.rbegin(), sorted.rend()) ? 0 : 1);
}

} // namespace

TEST(TriSorter, SortOrderForATableOfTriangleSets)
{
    struct Case {
        const char* name;
        std::vector<float> keys;
        bool ascending;
    };
    std::vector<float> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(float((i * 37) % 101));
    const Case cases[] = {
        {"already sorted, farthest first", {9, 7, 5, 3, 1}, false},
        {"reversed, farthest first", {1, 3, 5, 7, 9}, false},
        {"already sorted, nearest first", {1, 3, 5, 7, 9}, true},
        {"reversed, nearest first", {9, 7, 5, 3, 1}, true},
        {"equal keys", {4, 4, 4, 4}, false},
        {"some equal", {2, 8, 2, 5, 8, 1}, true},
        {"one triangle", {3}, true},
        {"mixed", many, false},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> indices;
        std::vector<float> depths;
        Fan(c.keys, indices, depths);
        TriSorter::SortTriangles(indices.data(), static_cast<int32_t>(c.keys.size()), depths.data(), c.ascending);
        std::vector<float> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        if (!c.ascending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(KeyDepths(indices, depths), expected) << c.name;
        // Every triangle is still whole: its three indices stay together.
        for (size_t t = 0; t < indices.size(); t += 3) {
            EXPECT_EQ(indices[t + 1], indices[t] + 1) << c.name;
            EXPECT_EQ(indices[t + 2], indices[t] + 2) << c.name;
        }
    }
}

TEST(TriSorter, EqualKeysComeOutInTheOrderThePartitionsLeave)
{
    // Keys 1, 1, 0 nearest first: the pivot (first) goes last, the 0 moves to
    // the front, the pivot lands after it, and the remaining 1 stays last.
    std::vector<int32_t> indices;
    std::vector<float> depths;
    Fan({1, 1, 0}, indices, depths);
    TriSorter::SortTriangles(indices.data(), 3, depths.data(), true);
    EXPECT_EQ(indices, (std::vector<int32_t>{6, 7, 8, 0, 1, 2, 3, 4, 5}));
}

TEST(TriSorter, LongSortedAndReversedInputsStayWithinASmallStack)
{
    // With a stack of 128 KiB, one frame per triangle for 10,000 triangles
    // would overflow; sorting the smaller part first keeps the depth to
    // about log2(n) frames.
    const int32_t count = 10000;
    for (bool reversed : {false, true}) {
        std::vector<float> keys(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            keys[static_cast<size_t>(i)] = float(reversed ? i : count - i);
        std::vector<int32_t> indices;
        std::vector<float> depths;
        Fan(keys, indices, depths);
        EXPECT_EXIT(SortOnASmallStack(indices, depths), ::testing::ExitedWithCode(0), "")
            << (reversed ? "reversed" : "sorted");
    }
}

TEST(TriSorter, KeyVertexComesFirstKeepingTheWinding)
{
    struct Case {
        float p, q, r;
        bool ascending;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {1, 2, 3, false, {2, 0, 1}}, {1, 2, 3, true, {0, 1, 2}}, {2, 3, 1, true, {2, 0, 1}},
        {2, 3, 1, false, {1, 2, 0}}, {5, 5, 5, false, {0, 1, 2}}, {4, 5, 5, false, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> indices{0, 1, 2};
        const float depths[3] = {c.p, c.q, c.r};
        TriSorter::RotateToKeys(indices.data(), 1, depths, c.ascending);
        EXPECT_EQ(indices, c.expected) << c.p << " " << c.q << " " << c.r << " " << c.ascending;
    }
}

TEST(TriSorter, SortsPlainGeometryInPlaceForTheCamera)
{
    Ptr<TriMesh> mesh = Layers({-5, -20, -10});
    Ptr<TriSorter> sorter(new TriSorter());
    mesh->AttachController(sorter.Get());
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    EXPECT_TRUE(sorter->OnVisible(camera.Get()));
    EXPECT_EQ(sorter->GetIndicesArray(), mesh->GetIndices()) << "plain geometry sorts its own array";
    const int32_t* indices = mesh->GetIndices()->GetData();
    // Farthest first: the layer at z = -20 (vertices 3..5), its farthest
    // vertex (z - 0.25, vertex 4) leading.
    EXPECT_EQ(std::vector<int32_t>(indices, indices + 9), (std::vector<int32_t>{4, 5, 3, 7, 8, 6, 1, 2, 0}));
    sorter->SetAscending(true);
    sorter->OnVisible(camera.Get());
    EXPECT_EQ(std::vector<int32_t>(indices, indices + 3), (std::vector<int32_t>{2, 0, 1}));
}

TEST(TriSorter, SortsLockableGeometryThroughItsIndexBuffer)
{
    Ptr<TriMesh> plain = Layers({-5, -20, -10});
    Ptr<LMesh> mesh(new LMesh(plain.Get(), VD::HINT_STATIC, IndexBuffer::HINT_STATIC));
    Ptr<TriSorter> sorter(new TriSorter());
    mesh->AttachController(sorter.Get());
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // The camera moves behind the layers looking back: nearest is now -20.
    camera->SetFrame(Vector3f(0, 0, -40), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    sorter->OnVisible(camera.Get());
    VertexAccess* access = mesh->GetIndices()->GetIndexAccess(IndexInterface::READ, false);
    std::vector<int32_t> written;
    for (int32_t i = 0; i < 9; ++i)
        written.push_back(*access->Get<int32_t>(i));
    mesh->GetIndices()->ReleaseIndexAccess(access);
    // Farthest first from behind: z = -5 first, led by its vertex at
    // z = -4.75 (vertex 2), then the layers at -10 and -20.
    EXPECT_EQ(written, (std::vector<int32_t>{2, 0, 1, 8, 6, 7, 5, 3, 4}));
}

TEST(TriSorter, OtherObjectsAndBadIndicesAreRefused)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    Ptr<PerspectiveCamera> notGeometry(new PerspectiveCamera());
    notGeometry->SetName("cam");
    Ptr<TriSorter> sorter(new TriSorter());
    notGeometry->AttachController(sorter.Get());
    {
        LogCapture log;
        EXPECT_FALSE(sorter->Prepare(camera.Get()));
        EXPECT_TRUE(log.Contains(std::string("TriSorter::Prepare(): 'cam' is not a Geometry.")));
    }
    Ptr<TriMesh> mesh = Layers({-5, -6});
    mesh->GetIndices()->GetData()[4] = 99;
    Ptr<TriSorter> second(new TriSorter());
    mesh->AttachController(second.Get());
    LogCapture log;
    EXPECT_FALSE(second->Prepare(camera.Get()));
    EXPECT_TRUE(second->OnVisible(camera.Get()));
    EXPECT_EQ(mesh->GetIndices()->GetData()[0], 0) << "nothing sorted";
}

} // namespace TriSorterTestLocal
