// Compressed BSP trees: point queries on generated trees against a brute
// force answer, the stored record bit for bit, and refused records.
#include "scene/generated/CompressedSolidBspTree.h"

#include "core/math/MwcRandom.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace CompressedSolidBspTreeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using Trees = CompressedSolidBspTrees;

// A point p is in front of the plane when normal · p - constant is zero or more, and behind it
// when that is negative.
struct Plane {
    Vector3d normal;
    double constant;
};

// Planes around a centre, each at distance radius: a convex solid.
std::vector<Plane> ConvexSolid(uint32_t seed, const Vector3d& centre, double radius, int count)
{
    std::vector<Plane> planes;
    // The state wraps modulo 2^32 through unsigned overflow, so a given seed repeats the same
    // sequence of draws.
    uint32_t state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits become a fraction in [0, 1), then a value in [-1, 1). A shifted state
        // of 2^23 gives 0.5 · 2 - 1 = 0.
        return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
    };
    while (static_cast<int>(planes.size()) < count) {
        Vector3d n(next(), next(), next());
        // Normalising a very short vector would magnify its rounding error or divide by zero. A
        // rejected draw adds no plane, so the loop still ends with exactly count planes.
        if (n.Length() < 0.1)
            continue;
        n.Normalize();
        // With centre (2, 0, 0), radius 1.5 and normal (1, 0, 0) the constant is 3.5, which puts
        // the centre 1.5 behind the plane.
        planes.push_back(Plane{n, n.Dot(centre) + radius});
    }
    return planes;
}

// A chain of nodes: in front of any plane is outside, behind all is inside.
// Returns the index of its first node.
template <class Node> int32_t AppendChain(Array<Node>& nodes, const std::vector<Plane>& planes)
{
    // Child indices are positions in the whole array, so they are offset by the nodes already
    // there. After a root and a chain of 12, the next chain starts at 13 and its first node points
    // to 14.
    const int32_t first = nodes.GetQuantity();
    for (size_t i = 0; i < planes.size(); ++i) {
        Node node;
        // The casts follow the type of the node's own constant, so the same template fills float
        // and double trees.
        node.Normal = {static_cast<decltype(node.Constant)>(planes[i].normal.x),
                       static_cast<decltype(node.Constant)>(planes[i].normal.y),
                       static_cast<decltype(node.Constant)>(planes[i].normal.z)};
        node.Constant = static_cast<decltype(node.Constant)>(planes[i].constant);
        node.Children[0] = Trees::LEAF_OUTSIDE;
        node.Children[1] = i + 1 < planes.size() ? first + static_cast<int32_t>(i) + 1 : Trees::LEAF_INSIDE;
        nodes.Append(node);
    }
    return first;
}

// A point exactly on a plane counts as outside, the same side rule as the tree's front child. The
// two must agree, or points on a plane would be reported as mismatches.
bool InsideAll(const std::vector<Plane>& planes, const Vector3d& p)
{
    for (const Plane& plane : planes) {
        if (plane.normal.Dot(p) - plane.constant >= 0.0)
            return false;
    }
    return true;
}

// Root splits at x = 0: the solid A on the positive side, B on the other.
template <class Tree> void BuildTwoSolids(Tree& tree, const std::vector<Plane>& a, const std::vector<Plane>& b)
{
    // Expects an empty tree, since the root has to land at index 0. Its children are filled in
    // last, in the stored node, because the chains' first indices are known only after they are
    // appended.
    typename Tree::Node root;
    root.Normal = {1, 0, 0};
    root.Constant = 0;
    tree.Nodes.Append(root);
    const int32_t first = AppendChain(tree.Nodes, a);
    const int32_t second = AppendChain(tree.Nodes, b);
    tree.Nodes[0].Children[0] = first;
    tree.Nodes[0].Children[1] = second;
}

} // namespace

TEST(CompressedSolidBspTree, PointQueriesMatchABruteForceAnswer)
{
    const std::vector<Plane> a = ConvexSolid(7, Vector3d(2, 0, 0), 1.5, 12);
    const std::vector<Plane> b = ConvexSolid(11, Vector3d(-2, 1, 0), 1.0, 9);
    Ptr<CompressedSolidBspTreed> exact(new CompressedSolidBspTreed());
    BuildTwoSolids(*exact, a, b);
    Ptr<CompressedSolidBspTreef> single(new CompressedSolidBspTreef());
    BuildTwoSolids(*single, a, b);
    // Stops the test before any query walks a tree whose children are not valid.
    ASSERT_TRUE(Trees::IsWalkable(exact->Nodes, "test"));
    int inside = 0;
    int singleAgrees = 0;
    uint32_t state = 99;
    const int points = 4000;
    for (int i = 0; i < points; ++i) {
        double c[3];
        for (double& v : c) {
            state = state * 1664525u + 1013904223u;
            v = double(state >> 8) / double(1u << 24) * 8.0 - 4.0;
        }
        const Vector3d p(c[0], c[1], c[2]);
        // Chooses the solid by the sign of x just as the root node does, with x = 0 on the
        // positive side. A part of a solid that reached across x = 0 would be cut off in both
        // answers.
        const bool expected = p.x >= 0.0 ? InsideAll(a, p) : InsideAll(b, p);
        inside += expected ? 1 : 0;
        EXPECT_EQ(exact->Contains(p), expected) << p.x << " " << p.y << " " << p.z;
        // The planes and the point are both rounded to float here, so agreement is counted and not
        // demanded for each point.
        singleAgrees += single->Contains(Vector3f(float(p.x), float(p.y), float(p.z))) == expected ? 1 : 0;
    }
    // Both solids are hit and missed by the sample.
    EXPECT_GT(inside, 50);
    EXPECT_LT(inside, points - 50);
    // Rounding to floats may move a point lying on a plane, no more.
    EXPECT_GE(singleAgrees, points - 2);
    EXPECT_FALSE(Ptr<CompressedSolidBspTreef>(new CompressedSolidBspTreef())->Contains(Vector3f(0, 0, 0)));
}

TEST(CompressedSolidBspTree, RecordsRoundTripBitForBit)
{
    Ptr<CompressedSolidBspTreed> exact(new CompressedSolidBspTreed());
    // One root, five planes and four planes make the 10 nodes that the sizes below count on.
    BuildTwoSolids(*exact, ConvexSolid(3, Vector3d(1, 1, 1), 0.7, 5), ConvexSolid(5, Vector3d(-1, 0, 0), 2, 4));
    Ptr<CompressedSolidBspTreef> single(new CompressedSolidBspTreef());
    BuildTwoSolids(*single, ConvexSolid(3, Vector3d(1, 1, 1), 0.7, 5), ConvexSolid(5, Vector3d(-1, 0, 0), 2, 4));
    Ptr<CompressedSolidBspTreef> empty(new CompressedSolidBspTreef());

    Ptr<Object> loadedExact = LoadOne(SaveOne(exact.Get()));
    auto* exactCopy = As<CompressedSolidBspTreed>(loadedExact);
    ASSERT_NE(exactCopy, nullptr);
    ASSERT_EQ(exactCopy->Nodes.GetQuantity(), exact->Nodes.GetQuantity());
    // A byte comparison is valid because the nodes have no padding: four doubles and two 4-byte
    // children fill the 40 bytes, and four floats with two children fill 24.
    EXPECT_EQ(std::memcmp(exactCopy->Nodes.GetElements(), exact->Nodes.GetElements(),
                          sizeof(CompressedSolidBspTreed::Node) * size_t(exact->Nodes.GetQuantity())),
              0);
    Ptr<Object> loadedSingle = LoadOne(SaveOne(single.Get()));
    auto* singleCopy = As<CompressedSolidBspTreef>(loadedSingle);
    ASSERT_NE(singleCopy, nullptr);
    ASSERT_EQ(singleCopy->Nodes.GetQuantity(), 10);
    EXPECT_EQ(std::memcmp(singleCopy->Nodes.GetElements(), single->Nodes.GetElements(),
                          sizeof(CompressedSolidBspTreef::Node) * 10),
              0);
    Stream stream;
    // Subtracting the empty tree's size removes everything in the record that does not depend on
    // the node count.
    EXPECT_EQ(single->GetDiskUsed(stream) - empty->GetDiskUsed(stream), 24 * 10);
    EXPECT_EQ(exact->GetMemoryUsed(), 20 + 40 * 10);
    Ptr<Object> loadedEmpty = LoadOne(SaveOne(empty.Get()));
    ASSERT_NE(As<CompressedSolidBspTreef>(loadedEmpty), nullptr);
    EXPECT_EQ(As<CompressedSolidBspTreef>(loadedEmpty)->Nodes.GetQuantity(), 0);
}

TEST(CompressedSolidBspTree, BadChildrenCyclesAndCountsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> children;
        const char* logged;
    };
    // Index i in a list is node i, with its front and back child. Both -1 and -2 are valid leaves,
    // -3 is not. In the longer cycle node 0 leads to 1, 1 to 2 by its back child, and 2 to 0
    // again.
    const Case cases[] = {
        {"child past the nodes", {{1, -1}, {2, -2}}, "names child 2 of 2 nodes"},
        {"unknown leaf", {{-3, -1}}, "names child -3"},
        {"self loop", {{0, -1}}, "leads back to node 0"},
        {"longer cycle", {{1, -2}, {-1, 2}, {0, -1}}, "leads back to node 0"},
    };
    for (const Case& c : cases) {
        Ptr<CompressedSolidBspTreef> tree(new CompressedSolidBspTreef());
        for (const auto& [front, back] : c.children) {
            CompressedSolidBspTreef::Node node;
            node.Children[0] = front;
            node.Children[1] = back;
            tree->Nodes.Append(node);
        }
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(LoadOne(SaveOne(tree.Get()))) << c.name;
        EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.name;
    }
    // Shared subtrees are no cycle.
    Ptr<CompressedSolidBspTreef> shared(new CompressedSolidBspTreef());
    // Both children of node 0 are node 1, which is reached twice but does not lead back to itself.
    // A check that refused any node seen before would wrongly reject this.
    CompressedSolidBspTreef::Node node;
    node.Children[0] = 1;
    node.Children[1] = 1;
    shared->Nodes.Append(node);
    node.Children[0] = -2;
    node.Children[1] = -1;
    shared->Nodes.Append(node);
    EXPECT_TRUE(LoadOne(SaveOne(shared.Get())));

    // A count that the record cannot hold fails before anything is sized.
    Ptr<CompressedSolidBspTreed> tree(new CompressedSolidBspTreed());
    tree->Nodes.Append(CompressedSolidBspTreed::Node());
    std::vector<uint8_t> bytes = SaveOne(tree.Get());
    const uint8_t pattern[4] = {1, 0, 0, 0};
    // The count is the last 4-byte 1 before the node's 40 bytes and the
    // record's trailing words; patch every candidate in turn until one fails.
    bool refused = false;
    for (size_t at = 0; at + 4 <= bytes.size() && !refused; ++at) {
        if (std::memcmp(&bytes[at], pattern, 4) != 0)
            continue;
        std::vector<uint8_t> patched = bytes;
        // 50000000 nodes of 40 bytes are 2000000000 bytes, still within a signed 32-bit number, so
        // the refusal cannot come from an overflowing size.
        const int32_t huge = 50000000;
        std::memcpy(&patched[at], &huge, 4);
        LogCapture log;
        // Other words in the record may also hold 1 and fail to load for other reasons; the logged
        // count shows that the patch hit the node count.
        refused = !LoadOne(patched) && log.Contains(std::string("CompressedSolidBspTreed count 50000000"));
    }
    EXPECT_TRUE(refused);
}

} // namespace CompressedSolidBspTreeTestLocal
