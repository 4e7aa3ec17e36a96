#pragma once
// The counted references that one load's linking made between its objects: a
// graph over the loaded objects, with an edge from each object to every loaded
// object whose reference count its Link raised (by how much it rose while that
// Link ran). Stored formats never need a counted cycle: a link back (a child's
// parent, a controller's object) is not counted. A cycle therefore marks a
// crafted or broken file, and its objects would outlive every holder. The graph
// finds such a cycle, and the objects that only the load and each other keep
// alive, which no release can free.
#include "core/containers/IdIndex.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ro3 {

class Object;

class LinkGraph {
public:
    // Starts a graph over the objects (the loaded ones, in link order).
    void Begin(std::vector<Object*> objects);
    void Clear();
    int32_t GetNodeQuantity() const { return static_cast<int32_t>(mObjects.size()); }
    Object* GetObject(int32_t node) const { return mObjects[static_cast<size_t>(node)]; }
    // The node of an object; -1 for one the load did not make. The address
    // index it searches is made on the first call.
    int32_t FindNode(const Object* object) const;

    // A stream's links run over its objects in the order the graph holds
    // them, and a stream gives its loaded ids positions in the order of its
    // records: the nodes these give are tried first and checked against the
    // object (each loaded object is made by one record, so it holds one
    // node), and the address index is only made for an object they miss.
    // A stream's links start at the node after the last one linked.
    void BeginStream() { mStreamBase = mNextLink; }
    // The node of the object whose Link runs next: the node after the last
    // linked one when it holds the object, else found by address.
    int32_t FindNextLinked(const Object* object) const;

    // Around one object's Link: the loaded objects it resolves become its
    // edges, counted by how much their reference counts rose until EndLink.
    // A node of -1 (an object outside the graph) notes nothing.
    void BeginLink(int32_t node);
    void NoteResolved(const Object* target);
    // As NoteResolved, for a target that the stream linking now keeps at
    // position among its loaded ids.
    void NoteResolvedAt(const Object* target, uint32_t position);
    void EndLink();

    // A node on a cycle of edges (an object holding itself included), or -1.
    int32_t FindCycle() const;
    // The objects nothing outside keeps alive: heldByLoad gives, per node, the
    // references the load itself holds. An object whose count the load and
    // the edges do not explain whole has another holder; it, and all its
    // edges reach, stay out of the answer.
    std::vector<Object*> FindUnreachable(const std::vector<int32_t>& heldByLoad) const;

private:
    struct Edge {
        int32_t from;
        int32_t to;
        int32_t count;
    };
    // Each node's outgoing edges as one run of targets, from its offset on.
    void BuildAdjacency(std::vector<size_t>& offsets, std::vector<int32_t>& targets) const;
    // The node, or -1, when it holds object.
    int32_t NodeIfHolding(int64_t node, const Object* object) const
    {
        return node >= 0 && static_cast<size_t>(node) < mObjects.size() && mObjects[static_cast<size_t>(node)] == object
                   ? static_cast<int32_t>(node)
                   : -1;
    }
    void NoteNode(int32_t node, const Object* target);

    std::vector<Object*> mObjects;
    // Made by the first FindNode; the graph belongs to one linking thread.
    mutable IdIndex mNodes;
    mutable bool mIndexed = false;
    // The node after the last BeginLink's, and where the stream that links
    // now began.
    int32_t mNextLink = 0;
    int32_t mStreamBase = 0;
    std::vector<Edge> mEdges;
    // The Link that runs: its node, and each target it resolved (once) with
    // the target's reference count at that moment.
    int32_t mLinking = -1;
    std::vector<int32_t> mResolvedBy;
    std::vector<std::pair<int32_t, int32_t>> mResolved;
};

} // namespace Ro3
