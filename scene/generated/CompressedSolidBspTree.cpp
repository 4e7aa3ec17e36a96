/*
 * Loads, checks, saves and queries solid BSP trees held as flat node arrays, with the float and
 * double classes sharing one set of templates. Load reads the object part first, then LoadNodes
 * fills Nodes and hands them to IsWalkable, which rejects bad references and cycles; a rejected
 * tree is emptied and the stream is marked as failed. Contains depends on that check and follows
 * one path from node 0 down to a leaf. LoadNodes and SaveNodes handle the same fields in the same
 * order, so they have to change together.
 */
#include "scene/generated/CompressedSolidBspTree.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CompressedSolidBspTreef, "Ro3.CompressedSolidBspTreef", Object);
RO3_REGISTER_FACTORY(CompressedSolidBspTreef);
RO3_IMPLEMENT_RTTI(CompressedSolidBspTreed, "Ro3.CompressedSolidBspTreed", Object);
RO3_REGISTER_FACTORY(CompressedSolidBspTreed);

namespace {

// Overloading on the value type lets the node templates choose 4-byte or 8-byte stream access at
// compile time.
void ReadReal(Stream& stream, float& value) { stream.Read4(value); }
void ReadReal(Stream& stream, double& value) { stream.Read8(value); }
void WriteReal(Stream& stream, float value) { stream.Write4(value); }
void WriteReal(Stream& stream, double value) { stream.Write8(value); }

// Four reals and two 4-byte child references: 4 * 4 + 8 = 24 bytes for float, 4 * 8 + 8 = 40 for
// double. GetDiskUsed repeats these results as literals.
template <class Real> constexpr int32_t NodeDiskBytes() { return 4 * static_cast<int32_t>(sizeof(Real)) + 8; }

template <class Real> void LoadNodes(Stream& stream, Array<CompressedBspNode<Real>>& nodes, const char* typeName)
{
    // Emptied first, so a refused count leaves no nodes from an earlier load behind.
    nodes.SetQuantity(0);
    int32_t count = 0;
    // The count is checked against the bytes left before anything is sized.
    if (!stream.ReadCount(count, NodeDiskBytes<Real>(), typeName))
        return;
    nodes.SetQuantity(count);
    for (int32_t i = 0; i < count; ++i) {
        CompressedBspNode<Real>& node = nodes[i];
        ReadReal(stream, node.Normal.x);
        ReadReal(stream, node.Normal.y);
        ReadReal(stream, node.Normal.z);
        ReadReal(stream, node.Constant);
        stream.Read4(node.Children[0]);
        stream.Read4(node.Children[1]);
    }
    // Checked only once every node has been read, since a child may name a node later in the
    // array.
    if (!stream.HasLoadFailed() && !CompressedSolidBspTrees::IsWalkable(nodes, typeName)) {
        nodes.SetQuantity(0);
        stream.FailLoad();
    }
}

template <class Real> void SaveNodes(Stream& stream, const Array<CompressedBspNode<Real>>& nodes)
{
    stream.Write4(nodes.GetQuantity());
    for (int32_t i = 0; i < nodes.GetQuantity(); ++i) {
        const CompressedBspNode<Real>& node = nodes[i];
        WriteReal(stream, node.Normal.x);
        WriteReal(stream, node.Normal.y);
        WriteReal(stream, node.Normal.z);
        WriteReal(stream, node.Constant);
        stream.Write4(node.Children[0]);
        stream.Write4(node.Children[1]);
    }
}

} // namespace

template <class Real>
bool CompressedSolidBspTrees::IsWalkable(const Array<CompressedBspNode<Real>>& nodes, const char* typeName)
{
    const int32_t count = nodes.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t child : nodes[i].Children) {
            // With 3 nodes, children 0 to 2 and the leaves -1 and -2 pass, while 3 and -3 are
            // refused. This pass must come first because the walk below indexes with child
            // unchecked.
            if (child >= count || (child < 0 && child != LEAF_OUTSIDE && child != LEAF_INSIDE)) {
                LogError("%s::Load: node %d names child %d of %d nodes", typeName, i, child, count);
                return false;
            }
        }
    }
    // Depth-first from every node not yet finished, without recursion: a
    // node met again while still on the path closes a cycle.
    enum : uint8_t { UNSEEN = 0, ON_PATH = 1, DONE = 2 };
    std::vector<uint8_t> state(static_cast<size_t>(count), UNSEEN);
    std::vector<std::pair<int32_t, int32_t>> path;
    // Starting from each node, not just the root, also finds cycles that the root can't reach.
    for (int32_t start = 0; start < count; ++start) {
        if (state[static_cast<size_t>(start)] != UNSEEN)
            continue;
        state[static_cast<size_t>(start)] = ON_PATH;
        path.emplace_back(start, 0);
        while (!path.empty()) {
            // The second value is the next child slot to visit, and 2 means both are finished.
            // Both names refer into path, so they must not be used after emplace_back, which may
            // move its storage.
            auto& [node, next] = path.back();
            if (next == 2) {
                state[static_cast<size_t>(node)] = DONE;
                path.pop_back();
                continue;
            }
            const int32_t child = nodes[node].Children[next++];
            // Skipping finished nodes lets two parents share a subtree without it counting as a
            // cycle, and means each node is entered just once.
            if (child < 0 || state[static_cast<size_t>(child)] == DONE)
                continue;
            if (state[static_cast<size_t>(child)] == ON_PATH) {
                LogError("%s::Load: node %d leads back to node %d", typeName, path.back().first, child);
                return false;
            }
            state[static_cast<size_t>(child)] = ON_PATH;
            path.emplace_back(child, 0);
        }
    }
    return true;
}

template <class Real>
bool CompressedSolidBspTrees::Contains(const Array<CompressedBspNode<Real>>& nodes, const Vector3<Real>& point)
{
    const int32_t count = nodes.GetQuantity();
    // An empty tree starts at the outside leaf, so the loop doesn't run and the answer is false.
    int32_t at = count > 0 ? 0 : LEAF_OUTSIDE;
    // A walkable tree reaches a leaf within count steps.
    for (int32_t steps = 0; at >= 0 && at < count && steps <= count; ++steps) {
        const CompressedBspNode<Real>& node = nodes[at];
        // With normal (0, 0, 1) and Constant 5, a point at z = 5 gives 0 and takes the first
        // child; z = 4 gives -1 and takes the second.
        at = node.Normal.Dot(point) - node.Constant >= Real(0) ? node.Children[0] : node.Children[1];
    }
    return at == LEAF_INSIDE;
}

// The template bodies are in this source file, so users of the header link against these
// instantiations; another Real type would need its own pair.
template bool CompressedSolidBspTrees::IsWalkable(const Array<CompressedBspNode<float>>&, const char*);
template bool CompressedSolidBspTrees::IsWalkable(const Array<CompressedBspNode<double>>&, const char*);
template bool CompressedSolidBspTrees::Contains(const Array<CompressedBspNode<float>>&, const Vector3<float>&);
template bool CompressedSolidBspTrees::Contains(const Array<CompressedBspNode<double>>&, const Vector3<double>&);

CompressedSolidBspTreef::CompressedSolidBspTreef() : Nodes(0, 1) {}

CompressedSolidBspTreef::~CompressedSolidBspTreef() = default;

void CompressedSolidBspTreef::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    LoadNodes(stream, Nodes, "CompressedSolidBspTreef");
}

void CompressedSolidBspTreef::Save(Stream& stream)
{
    Object::Save(stream);
    SaveNodes(stream, Nodes);
}

int32_t CompressedSolidBspTreef::GetMemoryUsed() const { return 20 + 24 * Nodes.GetQuantity(); }

int32_t CompressedSolidBspTreef::GetDiskUsed(const Stream& stream) const
{
    // The 4 is the node count: 3 nodes add 4 + 72 = 76 bytes to the object part.
    return Object::GetDiskUsed(stream) + 4 + 24 * Nodes.GetQuantity();
}

CompressedSolidBspTreed::CompressedSolidBspTreed() : Nodes(0, 1) {}

CompressedSolidBspTreed::~CompressedSolidBspTreed() = default;

void CompressedSolidBspTreed::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    LoadNodes(stream, Nodes, "CompressedSolidBspTreed");
}

void CompressedSolidBspTreed::Save(Stream& stream)
{
    Object::Save(stream);
    SaveNodes(stream, Nodes);
}

int32_t CompressedSolidBspTreed::GetMemoryUsed() const { return 20 + 40 * Nodes.GetQuantity(); }

int32_t CompressedSolidBspTreed::GetDiskUsed(const Stream& stream) const
{
    // Here 3 nodes add 4 + 120 = 124 bytes.
    return Object::GetDiskUsed(stream) + 4 + 40 * Nodes.GetQuantity();
}

} // namespace Ro3
