// The graph of counted references a load's linking made: cycles found, shared
// objects (one object held by two others, a diamond) accepted, and the objects
// that only the load and each other keep alive.
#include "core/objects/LinkGraph.h"

#include "support/LogCapture.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace LinkGraphTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Objects a0, a1, ... and a graph over them; Link(from, {to...}) runs one
// object's Link that takes one counted reference to each target.
class LinkedObjects {
public:
    explicit LinkedObjects(int count)
    {
        std::vector<Object*> objects;
        for (int i = 0; i < count; ++i) {
            nodes.emplace_back(new SampleNode());
            objects.push_back(nodes.back().Get());
        }
        graph.Begin(objects);
    }
    ~LinkedObjects()
    {
        // The references the links took, released before the objects.
        holds.clear();
    }

    void Link(int from, const std::vector<int>& targets)
    {
        graph.BeginLink(from);
        for (int target : targets) {
            graph.NoteResolved(nodes[static_cast<size_t>(target)].Get());
            holds.emplace_back(nodes[static_cast<size_t>(target)].Get());
        }
        graph.EndLink();
    }

    // As Link, with each target noted at the position the linking stream
    // gives it among its loaded ids, which need not be its node.
    void LinkAt(int from, const std::vector<std::pair<int, uint32_t>>& targets)
    {
        graph.BeginLink(from);
        for (const auto& [target, position] : targets) {
            graph.NoteResolvedAt(nodes[static_cast<size_t>(target)].Get(), position);
            holds.emplace_back(nodes[static_cast<size_t>(target)].Get());
        }
        graph.EndLink();
    }
    Object* At(int node) const { return nodes[static_cast<size_t>(node)].Get(); }

    std::vector<Ptr<SampleNode>> nodes;
    std::vector<Ptr<Object>> holds;
    LinkGraph graph;
};

} // namespace

TEST(LinkGraph, SharedTargetsAreNoCycle)
{
    struct Case {
        const char* what;
        int objects;
        std::vector<std::pair<int, std::vector<int>>> links;
    };
    const Case cases[] = {
        {"a diamond: one object under two", 4, {{0, {1, 2}}, {1, {3}}, {2, {3}}}},
        {"the shared object linked first", 4, {{3, {}}, {1, {3}}, {2, {3}}, {0, {1, 2}}}},
        {"two diamonds stacked", 6, {{0, {1, 2}}, {1, {3}}, {2, {3}}, {3, {4, 5}}, {4, {}}, {5, {}}}},
        {"one object under three, one of them its grandparent", 4, {{0, {1, 3}}, {1, {2, 3}}, {2, {3}}}},
        {"the same target twice in one link", 2, {{0, {1, 1}}}},
    };
    for (const Case& c : cases) {
        LinkedObjects graph(c.objects);
        for (const auto& [from, targets] : c.links)
            graph.Link(from, targets);
        EXPECT_EQ(graph.graph.FindCycle(), -1) << c.what;
    }
}

TEST(LinkGraph, CyclesAreFoundEvenBesideADiamond)
{
    struct Case {
        const char* what;
        int objects;
        std::vector<std::pair<int, std::vector<int>>> links;
        std::vector<int> onCycle;
    };
    const Case cases[] = {
        {"an object holding itself", 1, {{0, {0}}}, {0}},
        {"two objects holding each other", 3, {{0, {1}}, {1, {2}}, {2, {1}}}, {1, 2}},
        {"a diamond whose shared object holds the top", 4, {{0, {1, 2}}, {1, {3}}, {2, {3}}, {3, {0}}}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        LinkedObjects graph(c.objects);
        for (const auto& [from, targets] : c.links)
            graph.Link(from, targets);
        const int found = graph.graph.FindCycle();
        EXPECT_NE(std::find(c.onCycle.begin(), c.onCycle.end(), found), c.onCycle.end()) << c.what << ": " << found;
        // Break the cycle so the objects can go.
        graph.holds.clear();
    }
}

TEST(LinkGraph, NodesFromLinkOrderAndPositionsAreCheckedAgainstTheObject)
{
    LinkedObjects graph(3);
    graph.graph.BeginStream();
    // Linked out of order: the node after the last linked one holds another
    // object, and the address gives the right node.
    EXPECT_EQ(graph.graph.FindNextLinked(graph.At(1)), 1);
    EXPECT_EQ(graph.graph.FindNextLinked(graph.At(2)), 2);
    graph.graph.BeginLink(2);
    graph.graph.EndLink();
    EXPECT_EQ(graph.graph.FindNextLinked(graph.At(0)), 0);
    // 0 notes 1 at position 2, where node 2 holds another object: the edge
    // still goes to 1, and with 1 noting 0 at its own position the two hold
    // each other. Trusting the position would make the edge 0 -> 2 and miss
    // the cycle.
    graph.LinkAt(0, {{1, 2}});
    graph.LinkAt(1, {{0, 0}});
    const int32_t onCycle = graph.graph.FindCycle();
    EXPECT_TRUE(onCycle == 0 || onCycle == 1) << onCycle;
    // Positions past the graph and objects outside it note nothing.
    LinkedObjects other(1);
    graph.graph.BeginLink(2);
    graph.graph.NoteResolvedAt(other.At(0), 7);
    graph.graph.NoteResolvedAt(nullptr, 0);
    graph.graph.EndLink();
    EXPECT_EQ(graph.graph.FindNextLinked(other.At(0)), -1);
}

TEST(LinkGraph, EachStreamsPositionsCountFromItsFirstNode)
{
    // Two parts of two objects each in one graph, linked part after part.
    LinkedObjects graph(4);
    graph.graph.BeginStream();
    for (int node = 0; node < 2; ++node) {
        ASSERT_EQ(graph.graph.FindNextLinked(graph.At(node)), node);
        graph.LinkAt(node, {});
    }
    graph.graph.BeginStream();
    ASSERT_EQ(graph.graph.FindNextLinked(graph.At(2)), 2);
    // The second part's positions 1 and 0 are nodes 3 and 2.
    graph.LinkAt(2, {{3, 1}});
    ASSERT_EQ(graph.graph.FindNextLinked(graph.At(3)), 3);
    graph.LinkAt(3, {{2, 0}});
    const int32_t onCycle = graph.graph.FindCycle();
    EXPECT_TRUE(onCycle == 2 || onCycle == 3) << onCycle;
    // Only the second part's objects hold each other: with every test
    // reference counted as the load's, the first part is not held by links.
    std::vector<int32_t> heldByLoad(4, 1);
    const std::vector<Object*> unreachable = graph.graph.FindUnreachable(heldByLoad);
    EXPECT_EQ(unreachable.size(), 4u);
    heldByLoad[2] = 0;
    EXPECT_EQ(graph.graph.FindUnreachable(heldByLoad).size(), 2u);
}

TEST(LinkGraph, DiamondHeldFromOutsideIsReachedWhole)
{
    LinkedObjects graph(4);
    graph.Link(0, {1, 2});
    graph.Link(1, {3});
    graph.Link(2, {3});
    // The test's own reference to each object is a holder outside the load:
    // the top is kept, and the whole diamond is reached from it.
    std::vector<int32_t> heldByLoad(4, 0);
    EXPECT_TRUE(graph.graph.FindUnreachable(heldByLoad).empty());
    // Counted as the load's own, those references explain every count: only
    // the load and the links keep the diamond.
    heldByLoad.assign(4, 1);
    EXPECT_EQ(graph.graph.FindUnreachable(heldByLoad).size(), 4u);
    // Held from outside, the shared object alone is kept.
    heldByLoad[3] = 0;
    const std::vector<Object*> unreachable = graph.graph.FindUnreachable(heldByLoad);
    EXPECT_EQ(unreachable.size(), 3u);
    EXPECT_EQ(std::find(unreachable.begin(), unreachable.end(), graph.nodes[3].Get()), unreachable.end());
}

TEST(LinkGraph, FileWithOneObjectUnderTwoLinks)
{
    // top -> left, right; left -> shared; right -> shared.
    std::vector<uint8_t> saved;
    {
        Ptr<SampleEverything> top(new SampleEverything());
        top->SetName("top");
        Ptr<SampleNode> left(new SampleNode());
        Ptr<SampleNode> right(new SampleNode());
        Ptr<SampleNode> shared(new SampleNode());
        left->SetName("left");
        right->SetName("right");
        shared->SetName("shared");
        left->next = shared;
        right->next = shared;
        top->links.Append(Ptr<Object>(left.Get()));
        top->links.Append(Ptr<Object>(right.Get()));
        saved = SaveObjects({top.Get()});
    }
    ASSERT_FALSE(saved.empty());
    const int32_t live = Object::GetLiveObjectCount();
    {
        LogCapture log;
        LoadedObjects loaded = LoadObjects(saved);
        ASSERT_TRUE(loaded.loaded);
        EXPECT_TRUE(loaded.linked);
        EXPECT_FALSE(log.Contains(L"cycle"));
        ASSERT_EQ(loaded.topLevel.size(), 1u);
        SampleEverything* top = As<SampleEverything>(loaded.topLevel[0]);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->links.GetQuantity(), 2);
        SampleNode* left = static_cast<SampleNode*>(top->links[0].Get());
        SampleNode* right = static_cast<SampleNode*>(top->links[1].Get());
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        ASSERT_NE(left->next.Get(), nullptr);
        EXPECT_EQ(left->next.Get(), right->next.Get());
        EXPECT_EQ(left->next->GetName(), "shared");
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

} // namespace LinkGraphTestLocal
