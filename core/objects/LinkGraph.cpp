/*
 * Records which loaded objects take counted references to one another while they link, then
 * answers questions about the resulting graph. Begin fixes the node numbers; each Link is
 * bracketed by BeginLink and EndLink, and the targets noted between them become edges if their
 * counts rose. FindCycle and FindUnreachable work on the finished edges, which BuildAdjacency
 * first groups by source node.
 */
#include "core/objects/LinkGraph.h"

#include "core/objects/Object.h"

namespace Ro3 {

void LinkGraph::Begin(std::vector<Object*> objects)
{
    Clear();
    mObjects = std::move(objects);
    // -1 matches no linking node, so the first note of each target gets through.
    mResolvedBy.assign(mObjects.size(), -1);
}

void LinkGraph::Clear()
{
    mObjects.clear();
    mNodes.Clear();
    mIndexed = false;
    mNextLink = 0;
    mStreamBase = 0;
    mEdges.clear();
    mLinking = -1;
    mResolvedBy.clear();
    mResolved.clear();
}

int32_t LinkGraph::FindNode(const Object* object) const
{
    if (object == nullptr)
        return -1;
    if (!mIndexed) {
        mNodes.Reserve(GetNodeQuantity());
        for (size_t i = 0; i < mObjects.size(); ++i)
            mNodes.Insert(AddressKey(mObjects[i]), i);
        mIndexed = true;
    }
    const uint64_t* node = mNodes.Find(AddressKey(object));
    return node != nullptr ? static_cast<int32_t>(*node) : -1;
}

int32_t LinkGraph::FindNextLinked(const Object* object) const
{
    const int32_t next = NodeIfHolding(mNextLink, object);
    return next >= 0 ? next : FindNode(object);
}

void LinkGraph::BeginLink(int32_t node)
{
    mLinking = node;
    // An object outside the graph leaves the expected next node where it was.
    if (node >= 0)
        mNextLink = node + 1;
    mResolved.clear();
}

void LinkGraph::NoteResolved(const Object* target)
{
    if (mLinking >= 0)
        NoteNode(FindNode(target), target);
}

void LinkGraph::NoteResolvedAt(const Object* target, uint32_t position)
{
    if (mLinking < 0)
        return;
    // With a stream base of 40, position 2 guesses node 42. The sum is made in 64 bits so that a
    // large position cannot wrap to a valid node.
    const int32_t guessed = NodeIfHolding(static_cast<int64_t>(mStreamBase) + position, target);
    NoteNode(guessed >= 0 ? guessed : FindNode(target), target);
}

void LinkGraph::NoteNode(int32_t node, const Object* target)
{
    // Only the first note of a target in a Link counts: a later one would add a second edge and
    // start from a count that may already have risen.
    if (node < 0 || mResolvedBy[static_cast<size_t>(node)] == mLinking)
        return;
    mResolvedBy[static_cast<size_t>(node)] = mLinking;
    mResolved.emplace_back(node, target->GetReferenceCount());
}

void LinkGraph::EndLink()
{
    for (const auto& [node, countBefore] : mResolved) {
        // A target noted at count 1 that now stands at 3 gives an edge of count 2; one that was
        // resolved but not counted gives no edge.
        const int32_t rise = GetObject(node)->GetReferenceCount() - countBefore;
        if (rise > 0)
            mEdges.push_back(Edge{mLinking, node, rise});
    }
    mResolved.clear();
    mLinking = -1;
}

void LinkGraph::BuildAdjacency(std::vector<size_t>& offsets, std::vector<int32_t>& targets) const
{
    // Counting sort by source. For three nodes and edges 0-2, 2-1, 0-1 the offsets become 0, 2, 2,
    // 3 and the targets 2, 1, 1. The extra last offset ends the last node's run.
    offsets.assign(mObjects.size() + 1, 0);
    for (const Edge& edge : mEdges)
        ++offsets[static_cast<size_t>(edge.from) + 1];
    for (size_t i = 1; i < offsets.size(); ++i)
        offsets[i] += offsets[i - 1];
    targets.assign(mEdges.size(), 0);
    // The write positions advance in a copy, so offsets still marks where each run starts.
    std::vector<size_t> filled(offsets.begin(), offsets.end() - 1);
    for (const Edge& edge : mEdges)
        targets[filled[static_cast<size_t>(edge.from)]++] = edge.to;
}

int32_t LinkGraph::FindCycle() const
{
    if (mEdges.empty())
        return -1;
    std::vector<size_t> offsets;
    std::vector<int32_t> targets;
    BuildAdjacency(offsets, targets);
    // Depth first with a stack of its own (chains of objects are long): a
    // target still on the stack closes a cycle.
    enum : uint8_t { UNSEEN, ON_STACK, DONE };
    std::vector<uint8_t> state(mObjects.size(), UNSEEN);
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t start = 0; start < mObjects.size(); ++start) {
        if (state[start] != UNSEEN)
            continue;
        state[start] = ON_STACK;
        stack.emplace_back(start, offsets[start]);
        while (!stack.empty()) {
            const size_t node = stack.back().first;
            const size_t edge = stack.back().second;
            if (edge == offsets[node + 1]) {
                state[node] = DONE;
                stack.pop_back();
                continue;
            }
            // Advanced before the push below, which may move the stack's storage; the node resumes
            // at its next edge.
            ++stack.back().second;
            const size_t target = static_cast<size_t>(targets[edge]);
            if (state[target] == ON_STACK)
                return static_cast<int32_t>(target);
            // A DONE target is skipped, as all it reaches was searched without meeting a cycle.
            if (state[target] == UNSEEN) {
                state[target] = ON_STACK;
                stack.emplace_back(target, offsets[target]);
            }
        }
    }
    return -1;
}

std::vector<Object*> LinkGraph::FindUnreachable(const std::vector<int32_t>& heldByLoad) const
{
    const size_t count = mObjects.size();
    std::vector<int64_t> fromEdges(count, 0);
    for (const Edge& edge : mEdges)
        fromEdges[static_cast<size_t>(edge.to)] += edge.count;
    std::vector<size_t> offsets;
    std::vector<int32_t> targets;
    BuildAdjacency(offsets, targets);
    std::vector<bool> kept(count, false);
    std::vector<size_t> reached;
    for (size_t node = 0; node < count; ++node) {
        const int64_t held = node < heldByLoad.size() ? heldByLoad[node] : 0;
        // A count of 3 with 1 held by the load and 2 from edges leaves 0, so the node is not kept
        // here; a count of 4 would leave 1 and keep it.
        if (mObjects[node]->GetReferenceCount() - held - fromEdges[node] != 0) {
            kept[node] = true;
            reached.push_back(node);
        }
    }
    while (!reached.empty()) {
        const size_t node = reached.back();
        reached.pop_back();
        for (size_t edge = offsets[node]; edge < offsets[node + 1]; ++edge) {
            const size_t target = static_cast<size_t>(targets[edge]);
            // Marking before pushing enters each node once, so cycles end the walk too.
            if (!kept[target]) {
                kept[target] = true;
                reached.push_back(target);
            }
        }
    }
    std::vector<Object*> unreachable;
    for (size_t node = 0; node < count; ++node)
        if (!kept[node])
            unreachable.push_back(mObjects[node]);
    return unreachable;
}

} // namespace Ro3
