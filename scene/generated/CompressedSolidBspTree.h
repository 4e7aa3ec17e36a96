#pragma once
// A solid's binary space partitioning tree in compact form, read from and
// saved back to scene files: a flat array of nodes, each a splitting plane
// with two child references, in single (f) and double (d) precision.
// A child reference of 0 or more names a node of the array; LEAF_OUTSIDE and
// LEAF_INSIDE end a path. Node 0 is the root; a point on the positive side
// of a plane (N . p - Constant >= 0) goes to the first child. Loading checks
// every reference and refuses a tree whose references come back round.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

template <class Real> struct CompressedBspNode {
    Vector3<Real> Normal{0, 0, 0};
    Real Constant = 0;
    int32_t Children[2] = {-1, -1};
};

class CompressedSolidBspTrees {
public:
    static constexpr int32_t LEAF_OUTSIDE = -1;
    static constexpr int32_t LEAF_INSIDE = -2;
    // Whether the nodes form a tree the queries can walk: references inside
    // the array or leaves, and no path that comes back to a node. Logs why
    // not under the type name.
    template <class Real> static bool IsWalkable(const Array<CompressedBspNode<Real>>& nodes, const char* typeName);
    // Inside the solid: the leaf the point reaches from the root (outside
    // for an empty tree). The tree must be walkable.
    template <class Real> static bool Contains(const Array<CompressedBspNode<Real>>& nodes, const Vector3<Real>& point);
};

class CompressedSolidBspTreef : public Object {
    RO3_DECLARE_RTTI
public:
    using Node = CompressedBspNode<float>;
    CompressedSolidBspTreef();
    ~CompressedSolidBspTreef() override;

    Array<Node> Nodes;
    bool Contains(const Vector3f& point) const { return CompressedSolidBspTrees::Contains(Nodes, point); }

    // Record after the object part: node count, then per node the normal,
    // the constant and the two child references (24 bytes a node).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
};

class CompressedSolidBspTreed : public Object {
    RO3_DECLARE_RTTI
public:
    using Node = CompressedBspNode<double>;
    CompressedSolidBspTreed();
    ~CompressedSolidBspTreed() override;

    Array<Node> Nodes;
    bool Contains(const Vector3d& point) const { return CompressedSolidBspTrees::Contains(Nodes, point); }

    // As the single-precision tree, with 8-byte numbers (40 bytes a node).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
};

} // namespace Ro3
