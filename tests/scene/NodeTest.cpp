/*
 * Checks a node's child slots: how children enter, leave and move, how names are looked up, how
 * bounds are merged, and how the slots survive a save and load. One rule runs through it: a child
 * sits in at most one slot, its parent link names the node that holds it, and no node may come
 * under itself or a descendant. Live operations refuse a breach with a result and a log line.
 * Linking a loaded file leaves the offending slot empty and still succeeds. Many tests compare
 * slots as text through Layout, and the loading tests use either saved bytes, some patched by
 * hand, or records written one by one.
 */
#include "scene/Node.h"

#include "core/objects/Stream.h"
#include "scene/BoxBV.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace NodeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The slots of a node as text: child names, "-" for an empty slot.
std::string Layout(const Node& node)
{
    // Empty slots at the end are printed too, so "A,-" and "A" are different layouts. A node
    // without slots gives the empty text.
    std::string text;
    for (int32_t i = 0; i < node.GetQuantity(); ++i) {
        if (i > 0)
            text += ",";
        const Spatial* child = node.GetChild(i);
        text += child != nullptr ? child->GetName().GetText() : "-";
    }
    return text;
}

// A node under a grandparent, with children A and B, and spare elements C, D
// and X; `other` is a second node that holds X.
struct SlotFixture {
    Ptr<Node> grand{new Node()};
    Ptr<Node> node{new Node()};
    Ptr<Node> other{new Node()};
    Ptr<TestLeaf> a{new TestLeaf("A")};
    Ptr<TestLeaf> b{new TestLeaf("B")};
    Ptr<TestLeaf> c{new TestLeaf("C")};
    Ptr<TestLeaf> d{new TestLeaf("D")};
    Ptr<TestLeaf> x{new TestLeaf("X")};

    // C and D stay without a parent, while A, B and X have one. The cases can therefore bring in a
    // free child, a sibling or a child of another node.
    SlotFixture()
    {
        grand->SetName("grand");
        node->SetName("node");
        other->SetName("other");
        grand->AttachChild(node);
        node->AttachChild(a);
        node->AttachChild(b);
        other->AttachChild(x);
    }
};

// Turns the child that SetChild and DetachChildAt answer into 1 or 0, so their cases fit the same
// integer result as the calls that answer a slot index.
int32_t Held(const Ptr<Spatial>& element) { return element ? 1 : 0; }

// A chain of nodes, each the only child of the one before; names prefix0,
// prefix1...
std::vector<Ptr<Node>> MakeChain(const std::string& prefix, int32_t length)
{
    std::vector<Ptr<Node>> chain;
    // The chain grows at its bottom: each new node is childless when it is attached.
    for (int32_t i = 0; i < length; ++i) {
        chain.emplace_back(new Node());
        chain.back()->SetName((prefix + std::to_string(i)).c_str());
        if (i > 0)
            chain[static_cast<size_t>(i - 1)]->AttachChild(chain.back());
    }
    return chain;
}

// A version 1.10 node record with its own id and the ids of its slots.
void NodeRecord(ObjectFileBytes& file, const std::string& name, uint32_t id, const std::vector<uint32_t>& slots)
{
    // The 10 is the minor version and must agree with the one FileHeader writes.
    WriteNodeRecord(file, 10, name, id, {}, slots);
}

// Writes what stands before the records: version 1.10 and three fields of zero. It has to be
// called before the first NodeRecord.
void FileHeader(ObjectFileBytes& file)
{
    file.Header(1, 10);
    file.I32(0); // size flag
    file.I32(0); // external references
    file.I32(0); // class definitions
}

} // namespace

TEST(Node, ChildSlotOperations)
{
    // One operation and the state it must leave: run gives the call's own answer, layout the slots
    // as text, used the number of filled slots, and logs whether anything was logged.
    struct Case {
        const char* name;
        std::function<int32_t(SlotFixture&)> run;
        int32_t result;
        const char* layout;
        int32_t used;
        bool logs;
    };
    const Case cases[] = {
        {"detached slot is reused",
         [](SlotFixture& f) {
             // C takes slot 2, detaching B opens slot 1, and D goes there instead of to the end:
             // "A,D,C".
             f.node->AttachChild(f.c);
             f.node->DetachChild(f.b);
             return f.node->AttachChild(f.d);
         },
         1, "A,D,C", 3, false},
        {"insert at an occupied slot shifts the rest", [](SlotFixture& f) { return f.node->InsertChild(0, f.d); }, 0,
         "D,A,B", 3, false},
        {"insert past the end appends", [](SlotFixture& f) { return f.node->InsertChild(7, f.d); }, 2, "A,B,D", 3,
         false},
        {"insert into an empty slot",
         [](SlotFixture& f) {
             // With slot 0 empty the insert simply fills it, and B does not shift.
             f.node->DetachChild(f.a);
             return f.node->InsertChild(0, f.d);
         },
         0, "D,B", 2, false},
        {"compact keeps the order",
         [](SlotFixture& f) {
             // The slots run from "A,B,C,-,D" to "A,-,C,-,-" after the two detachments. Compacting
             // closes the gap and drops the empty end, which leaves a quantity of 2.
             f.node->AttachChild(f.c);
             f.node->SetChild(4, f.d);
             f.node->DetachChild(f.b);
             f.node->DetachChild(f.d);
             f.node->CompactChildren();
             return f.node->GetQuantity();
         },
         2, "A,C", 2, false},
        {"set beyond the count grows the slots", [](SlotFixture& f) { return Held(f.node->SetChild(5, f.d)); }, 0,
         "A,B,-,-,-,D", 3, false},
        {"set answers the previous occupant", [](SlotFixture& f) { return Held(f.node->SetChild(1, f.d)); }, 1, "A,D",
         2, false},
        {"set null empties the slot", [](SlotFixture& f) { return Held(f.node->SetChild(0, nullptr)); }, 1, "-,B", 1,
         false},
        {"detach at an index keeps the slot", [](SlotFixture& f) { return Held(f.node->DetachChildAt(1)); }, 1, "A,-",
         1, false},
        {"detach at an empty or outside index", [](SlotFixture& f) { return Held(f.node->DetachChildAt(9)); }, 0, "A,B",
         2, false},
        {"detach a stranger", [](SlotFixture& f) { return f.node->DetachChild(f.c); }, -1, "A,B", 2, false},
        {"replace keeps the count", [](SlotFixture& f) { return f.node->ReplaceChild(f.a, f.d); }, 0, "D,B", 2, false},
        {"replace a stranger", [](SlotFixture& f) { return f.node->ReplaceChild(f.c, f.d); }, -1, "A,B", 2, false},
        {"detach all frees the slots",
         [](SlotFixture& f) {
             // The capacity, and not just the count, goes down to 0.
             f.node->DetachAllChildren();
             return f.node->GetCapacity();
         },
         0, "", 0, false},
        // Mended: null, the node itself and its ancestors are refused; a
        // child with a parent leaves it first.
        {"attach null", [](SlotFixture& f) { return f.node->AttachChild(nullptr); }, -1, "A,B", 2, true},
        {"attach itself", [](SlotFixture& f) { return f.node->AttachChild(f.node); }, -1, "A,B", 2, true},
        {"attach an ancestor", [](SlotFixture& f) { return f.node->AttachChild(f.grand); }, -1, "A,B", 2, true},
        {"insert an ancestor", [](SlotFixture& f) { return f.node->InsertChild(0, f.grand); }, -1, "A,B", 2, true},
        {"set an ancestor", [](SlotFixture& f) { return Held(f.node->SetChild(0, f.grand)); }, 0, "A,B", 2, true},
        {"set a negative index", [](SlotFixture& f) { return Held(f.node->SetChild(-1, f.d)); }, 0, "A,B", 2, true},
        {"insert at a negative index", [](SlotFixture& f) { return f.node->InsertChild(-2, f.d); }, -1, "A,B", 2, true},
        {"replace with null", [](SlotFixture& f) { return f.node->ReplaceChild(f.a, nullptr); }, -1, "A,B", 2, true},
        {"replace with an ancestor", [](SlotFixture& f) { return f.node->ReplaceChild(f.a, f.grand); }, -1, "A,B", 2,
         true},
        {"attach takes a child from its parent", [](SlotFixture& f) { return f.node->AttachChild(f.x); }, 2, "A,B,X", 3,
         false},
        {"set takes a child from its parent", [](SlotFixture& f) { return Held(f.node->SetChild(0, f.x)); }, 1, "X,B",
         2, false},
        {"insert takes a child from its parent", [](SlotFixture& f) { return f.node->InsertChild(1, f.x); }, 1, "A,X,B",
         3, false},
        {"attach a child again moves it to the first empty slot",
         [](SlotFixture& f) {
             // The slots are "-,B" before the call. B leaves slot 1 first and then takes the first
             // empty slot, which gives "B,-" with one slot used.
             f.node->DetachChild(f.a);
             return f.node->AttachChild(f.b);
         },
         0, "B,-", 1, false},
        {"replace with a sibling takes it from its slot", [](SlotFixture& f) { return f.node->ReplaceChild(f.a, f.b); },
         0, "B,-", 1, false},
        {"replace with a child of another node", [](SlotFixture& f) { return f.node->ReplaceChild(f.b, f.x); }, 1,
         "A,X", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture, and the log capture starts after it, so building the
        // tree cannot count as a logged message.
        SlotFixture f;
        LogCapture log;
        // The arguments of run are used before anything else is read, since the checks below look
        // at the state it leaves.
        EXPECT_EQ(c.run(f), c.result);
        EXPECT_EQ(Layout(*f.node), c.layout);
        EXPECT_EQ(f.node->GetUsedQuantity(), c.used);
        EXPECT_EQ(log.LineCount() > 0, c.logs);
        // The parent links, the slots and the used count agree.
        int32_t occupied = 0;
        for (int32_t i = 0; i < f.node->GetQuantity(); ++i) {
            if (Spatial* child = f.node->GetChild(i)) {
                ++occupied;
                EXPECT_EQ(child->GetParent(), f.node.Get());
            }
        }
        EXPECT_EQ(occupied, f.node->GetUsedQuantity());
        for (TestLeaf* element : {f.a.Get(), f.b.Get(), f.c.Get(), f.d.Get(), f.x.Get()}) {
            const std::string layout = Layout(*f.node);
            // Searching the text works because each name is a single letter that no other element
            // shares.
            const bool inNode = layout.find(element->GetName().GetText()) != std::string::npos;
            if (!inNode) {
                EXPECT_NE(element->GetParent(), f.node.Get()) << element->GetName().GetText();
            }
        }
        // The link to the grandparent must hold in every case, above all where the grandparent
        // itself was offered as a child.
        EXPECT_EQ(f.grand->GetChild(0), f.node.Get());
        EXPECT_EQ(f.node->GetParent(), f.grand.Get());
        // X is in one place or the other: the second node keeps one child exactly when X does not
        // show up in this node's layout.
        EXPECT_EQ(f.other->GetUsedQuantity(), Layout(*f.node).find('X') == std::string::npos ? 1 : 0);
    }
}

TEST(Node, GrowStepZeroStillAppends)
{
    // There is room for one child and a grow step of 0, so the second attach has to grow the slots
    // although the step would add nothing.
    Ptr<Node> node(new Node(1, 0));
    Ptr<TestLeaf> a(new TestLeaf("A"));
    Ptr<TestLeaf> b(new TestLeaf("B"));
    EXPECT_EQ(node->AttachChild(a), 0);
    EXPECT_EQ(node->AttachChild(b), 1);
    EXPECT_EQ(Layout(*node), "A,B");
    EXPECT_EQ(a->GetParent(), node.Get());
}

TEST(Node, DestroyingANodeLeavesHeldChildrenAsRoots)
{
    Ptr<TestLeaf> kept(new TestLeaf("kept"));
    // Counted after the kept leaf was made, so the node and the owned leaf must both be gone for
    // the number to match again.
    const int32_t live = Object::GetLiveObjectCount();
    {
        Ptr<Node> node(new Node());
        node->AttachChild(kept);
        node->AttachChild(new TestLeaf("owned"));
        // One reference is the local pointer and the other is the node's slot; only the first is
        // left after the node is destroyed.
        EXPECT_EQ(kept->GetReferenceCount(), 2);
    }
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(Node, PathLookupFollowsTheFirstChildOfEachName)
{
    Ptr<Node> root(new Node());
    Ptr<Node> firstA(new Node());
    firstA->SetName("a");
    Ptr<Node> secondA(new Node());
    secondA->SetName("a");
    Ptr<TestLeaf> b(new TestLeaf("b"));
    root->AttachChild(firstA);
    root->AttachChild(secondA);
    secondA->AttachChild(b);
    // No backtracking to the second "a".
    EXPECT_EQ(root->GetChildByPath("a", "b"), nullptr);
    // The first "a" now has a "b" of its own, so the path resolves there and never reaches the
    // child of the second.
    firstA->AttachChild(new TestLeaf("b"));
    EXPECT_EQ(root->GetChildByPath("a", "b"), firstA->GetChild(0));
    EXPECT_EQ(root->GetChildByName("a"), firstA.Get());
    EXPECT_EQ(root->GetChildByName("missing"), nullptr);

    Array<String> names(0, 1);
    // The index says where in the path to begin. With no name left to follow, the answer is the
    // node itself.
    EXPECT_EQ(root->GetChildByPathRecursive(names, 0), root.Get());
    names.Append(String("a"));
    names.Append(String("b"));
    names.Append(String("c"));
    // A leaf in the middle of the path ends it with nothing.
    EXPECT_EQ(root->GetChildByPathRecursive(names, 0), nullptr);
    // An index equal to the number of names is a finished path and answers the node. A negative
    // index answers nothing.
    EXPECT_EQ(root->GetChildByPathRecursive(names, 3), root.Get());
    EXPECT_EQ(root->GetChildByPathRecursive(names, -1), nullptr);
}

TEST(Node, NameSearchVisitsTheNodeThenItsChildren)
{
    Ptr<Node> root(new Node());
    root->SetName("root");
    Ptr<TestLeaf> leaf(new TestLeaf("target"));
    Ptr<Node> inner(new Node());
    inner->SetName("target");
    root->AttachChild(leaf);
    root->AttachChild(inner);
    // The leaf comes first because it was attached first; the search goes through the children in
    // slot order.
    EXPECT_EQ(root->GetObjectByName("target"), leaf.Get());
    Array<Object*> all(0, 1);
    // The array gathers each match in the order of the visit, and here that is the order of the
    // slots.
    root->GetAllObjectsByName("target", all);
    ASSERT_EQ(all.GetQuantity(), 2);
    EXPECT_EQ(all[0], leaf.Get());
    EXPECT_EQ(all[1], inner.Get());
}

TEST(Node, DumpTreeIndentsChildren)
{
    Ptr<Node> root(new Node());
    root->SetName("root");
    Ptr<Node> inner(new Node());
    inner->SetName("inner");
    root->AttachChild(inner);
    // Slots 1 and 2 stay empty, and the dump passes over them without a line.
    root->SetChild(3, new TestLeaf("leaf"));
    inner->AttachChild(new TestLeaf("deep"));
    // The indent character is repeated once for each level: none for the root, two for "deep".
    EXPECT_STREQ(root->DumpTree('.', 0).GetText(),
                 "root (Ro3.Node)\n.inner (Ro3.Node)\n..deep (Test.Leaf)\n.leaf (Test.Leaf)\n");
}

TEST(Node, SlotsRoundTripWithTheirCapacity)
{
    // Capacity 4 and grow step 2; only three slots come into use, so the capacity must be saved in
    // its own right.
    Ptr<Node> node(new Node(4, 2));
    node->SetName("slots");
    node->AttachChild(new TestLeaf("A"));
    node->SetChild(2, new TestLeaf("B"));
    ASSERT_EQ(Layout(*node), "A,-,B");
    Stream sizing;
    // The node's own part is three integers of 4 bytes, capacity, grow step and count, followed by
    // one 4-byte id for each slot of the capacity, filled or not: 12 + 16 = 28.
    EXPECT_EQ(node->GetDiskUsed(sizing) - node->Spatial::GetDiskUsed(sizing), 12 + 4 * 4);

    Ptr<Object> loaded = LoadOne(SaveOne(node));
    Node* copy = As<Node>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Layout(*copy), "A,-,B");
    EXPECT_EQ(copy->GetCapacity(), 4);
    EXPECT_EQ(copy->GetGrowStep(), 2);
    EXPECT_EQ(copy->GetUsedQuantity(), 2);
    // The parent link is set again on loading, also for a child that comes after an empty slot.
    EXPECT_EQ(copy->GetChild(2)->GetParent(), copy);
}

TEST(Node, SlotCapacityBeyondTheDataFailsTheLoad)
{
    // The grow step of 77 makes the pair of integers easy to find in the saved bytes.
    Ptr<Node> node(new Node(3, 77));
    node->SetName("big");
    std::vector<uint8_t> bytes = SaveOne(node);
    const uint8_t pattern[] = {3, 0, 0, 0, 77, 0, 0, 0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(found, bytes.end());
    // The integers are stored with the low byte first, so the fourth byte is the highest: 3 +
    // 0x10000000 = 268435459, the number in the expected message.
    found[3] = 0x10; // 268 million slots
    LogCapture log;
    Stream stream;
    // The load must fail on the count itself, because the file has far too few bytes for that many
    // slots.
    EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(log.Contains("Node child slot count 268435459 does not fit"));
}

TEST(Node, LoadedSlotsThatNameAnAncestorAreRefused)
{
    // A child that lists its parent among its own children: refused at the
    // link, so no pass can run forever.
    Ptr<Node> root(new Node(2, 1));
    root->SetName("loop");
    // This child has no children, so its saved slots are all zero and can be patched below.
    root->AttachChild(new Node(2, 1));
    std::vector<uint8_t> bytes = SaveOne(root);
    // The root's id follows its type name, which comes first.
    const std::string type = "Ro3.Node";
    auto first = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
    ASSERT_NE(first, bytes.end());
    uint8_t rootId[4];
    // "Ro3.Node" is eight characters long, so the four bytes of the id begin at offset 8.
    std::copy(first + 8, first + 12, rootId);
    // The child's slots: capacity 2, grow step 1, count 0, two empty slots
    // (the root's own run has count 1).
    const uint8_t slots[] = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto slotRun = std::search(bytes.begin(), bytes.end(), std::begin(slots), std::end(slots));
    ASSERT_NE(slotRun, bytes.end());
    // Skips the 12 bytes of capacity, grow step and count, and writes the root's id into the
    // child's first slot.
    std::copy(std::begin(rootId), std::end(rootId), slotRun + 12);

    LogCapture log;
    LoadedObjects loaded = LoadObjects(bytes);
    // Linking still succeeds; only the one slot that would close the loop is left empty.
    ASSERT_TRUE(loaded.linked);
    Node* top = As<Node>(loaded.topLevel[0]);
    ASSERT_NE(top, nullptr);
    Node* inner = static_cast<Node*>(top->GetChild(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetChild(0), nullptr);
    EXPECT_EQ(inner->GetUsedQuantity(), 0);
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_TRUE(log.Contains("is the node itself or one of its ancestors"));
    top->UpdateGS(0.0);
}

TEST(Node, NodeWithoutChildrenKeepsItsPreviousBound)
{
    // Both kinds of world bound: the update leaves the bound of an empty node
    // as it was, whether it was set by hand or merged from children since gone.
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "box" : "sphere");
        Ptr<Node> node(new Node());
        if (box)
            node->SetWorldBound(new BoxBV());
        // A centre and radius that no child will produce later, so a bound left alone is easy to
        // recognise.
        node->GetWorldBound()->SetCenter(Vector3f(1, 2, 3));
        node->GetWorldBound()->SetRadius(4.0f);
        // Read back instead of compared with 4, since a box answers the distance to its corner:
        // half extents of 4 give about 6.93.
        const float radius = node->GetWorldBound()->GetRadius();
        node->UpdateGS(0.0);
        EXPECT_EQ(node->GetWorldBound()->GetCenter(), Vector3f(1, 2, 3));
        EXPECT_EQ(node->GetWorldBound()->GetRadius(), radius);

        Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
        leaf->modelBound->SetCenter(Vector3f(0, 0, 0));
        leaf->modelBound->SetRadius(2.0f);
        leaf->GetLocal().SetTranslate(Vector3f(-5, 0, 0));
        node->AttachChild(leaf);
        // The time moves on with each update, from 0 to 1 to 2.
        node->UpdateGS(1.0);
        const Vector3f mergedCenter = node->GetWorldBound()->GetCenter();
        const float mergedRadius = node->GetWorldBound()->GetRadius();
        EXPECT_NE(mergedCenter, Vector3f(1, 2, 3)) << "the child's bound replaced it";
        node->DetachChild(leaf);
        // The child is gone, and the bound merged from it must stay; it must not fall back to the
        // values set by hand.
        node->UpdateGS(2.0);
        EXPECT_EQ(node->GetWorldBound()->GetCenter(), mergedCenter);
        EXPECT_EQ(node->GetWorldBound()->GetRadius(), mergedRadius);
    }
}

TEST(Node, AncestorsAreRefusedHoweverLongEitherWalk)
{
    // The check walks up from the node and down through the child's subtree
    // in turns: each case makes one of the walks long and the other short or
    // long, and the answer must not depend on which ends first.
    struct Case {
        const char* name;
        // Node, child: indices into the chains "a" (a0 at the top) and "b".
        char nodeChain;
        int32_t nodeIndex;
        char childChain;
        int32_t childIndex;
        bool refused;
    };
    // Index 59 is the bottom of its chain. For a2 and a0 the walk up takes two steps while the
    // subtree of a0 holds all 60 nodes; for a59 and a0 both walks are long. Moving a40 under a10
    // is allowed, because a40 lies below a10 already and closes no loop.
    const Case cases[] = {
        {"the top of a long chain under its bottom", 'a', 59, 'a', 0, true},
        {"a middle ancestor under a deep node", 'a', 59, 'a', 30, true},
        {"the parent under its child", 'a', 31, 'a', 30, true},
        {"the node under itself", 'a', 30, 'a', 30, true},
        {"a deep node's ancestor near the top under it", 'a', 2, 'a', 0, true},
        {"another long chain under a deep node", 'a', 59, 'b', 0, false},
        {"another chain's middle under the top", 'a', 0, 'b', 30, false},
        {"a descendant under a node above it", 'a', 10, 'a', 40, false},
        {"the bottom under the top", 'a', 0, 'a', 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted attach takes the child out of its old place, so each case builds both chains
        // anew.
        std::vector<Ptr<Node>> a = MakeChain("a", 60);
        std::vector<Ptr<Node>> b = MakeChain("b", 60);
        auto pick = [&](char chain, int32_t index) {
            return (chain == 'a' ? a : b)[static_cast<size_t>(index)];
        };
        const Ptr<Node> node = pick(c.nodeChain, c.nodeIndex);
        const Ptr<Node> child = pick(c.childChain, c.childIndex);
        // Kept from before the call: a refused child must stay with its old parent, and the node
        // must not gain a slot.
        Node* const parentBefore = child->GetParent();
        const int32_t slotsBefore = node->GetQuantity();
        LogCapture log;
        const int32_t slot = node->AttachChild(child);
        if (c.refused) {
            EXPECT_EQ(slot, -1);
            EXPECT_EQ(child->GetParent(), parentBefore);
            EXPECT_EQ(node->GetQuantity(), slotsBefore);
            EXPECT_TRUE(log.Contains("is the node itself or one of its ancestors"));
        } else {
            EXPECT_GE(slot, 0);
            EXPECT_EQ(child->GetParent(), node.Get());
            EXPECT_FALSE(log.Contains("ancestors"));
        }
        // However it went, walking up from the child ends at a root.
        int32_t steps = 0;
        // The limit of 200 ends the loop even if the links formed a cycle. Both chains together
        // hold 120 nodes, so more steps than that would mean a node was met twice.
        for (const Spatial* element = child; element != nullptr && steps <= 200; element = element->GetParent())
            ++steps;
        EXPECT_LE(steps, 120);
    }
}

TEST(Node, ChainOfAHundredThousandNodesLinks)
{
    // Saved from the top, the chain links from the top: each link puts a
    // childless node under the deepest one so far.
    const int32_t length = 100000;
    std::vector<uint8_t> bytes;
    {
        // The inner block lets the built chain go before the loading starts, so only the bytes
        // remain.
        std::vector<Ptr<Node>> chain = MakeChain("n", length);
        bytes = SaveOne(chain.front());
    }
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    Node* node = As<Node>(loaded);
    ASSERT_NE(node, nullptr);
    int32_t depth = 1;
    // The bottom node has no slot 0 to answer, and the null child ends the loop. Depth starts at 1
    // to count the top node.
    while (Node* next = static_cast<Node*>(node->GetChild(0))) {
        EXPECT_EQ(next->GetParent(), node);
        node = next;
        ++depth;
    }
    EXPECT_EQ(depth, length);
    // The names count from 0, so the deepest node is "n99999"; this shows that the order was kept
    // as well as the length.
    EXPECT_STREQ(node->GetName().GetText(), ("n" + std::to_string(length - 1)).c_str());
}

TEST(Node, LinkedChildNamedInTwoSlotsStaysInTheFirst)
{
    // Node 1 names node 3 twice, node 2 names it once more: the first slot
    // keeps it, the others stay empty (unused capacity), and the file links.
    ObjectFileBytes file;
    // The records are written by hand because a node never holds a child twice, so no saved tree
    // could contain these slots.
    FileHeader(file);
    NodeRecord(file, "first", 1, {3, 3});
    NodeRecord(file, "second", 2, {3});
    // The child's record follows those that name it; the ids are resolved when the file is linked.
    NodeRecord(file, "child", 3, {});
    LogCapture log;
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    ASSERT_EQ(loaded.topLevel.size(), 3u);
    Node* first = As<Node>(loaded.topLevel[0]);
    Node* second = As<Node>(loaded.topLevel[1]);
    Node* child = As<Node>(loaded.topLevel[2]);
    ASSERT_TRUE(first != nullptr && second != nullptr && child != nullptr);
    // The slot that was refused does not show in the layout, but the capacity of 2 from the record
    // remains.
    EXPECT_EQ(Layout(*first), "child");
    EXPECT_EQ(Layout(*second), "");
    EXPECT_EQ(first->GetCapacity(), 2);
    EXPECT_EQ(second->GetCapacity(), 1);
    EXPECT_EQ(first->GetUsedQuantity(), 1);
    EXPECT_EQ(second->GetUsedQuantity(), 0);
    // The parent link agrees with the slot that won, although the second node names the child as
    // well.
    EXPECT_EQ(child->GetParent(), first);
    EXPECT_TRUE(log.Contains("Node::Link: 'child' sits in node 'first' already"));
}

TEST(Node, LinkedNodesThatNameEachOtherInARingLeaveNoCycle)
{
    // Three nodes whose slots name each other round a ring, in every order
    // of their records: one slot of the ring is refused, the file links and
    // its objects go with their holders.
    const uint32_t ids[3] = {11, 12, 13};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // The order of the records decides which link comes last and would close the ring, so all six
    // orders are tried.
    for (const auto& order : orders) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        // Taken outside the inner block, so that the file's objects must all be gone when it ends.
        // A ring of references would keep them alive.
        const int32_t live = Object::GetLiveObjectCount();
        {
            ObjectFileBytes file;
            FileHeader(file);
            // Each node names the next one, and the remainder leads the last back to the first: 11
            // names 12, 12 names 13, 13 names 11.
            for (int k : order)
                NodeRecord(file, "ring" + std::to_string(k), ids[k], {ids[(k + 1) % 3]});
            LogCapture log;
            LoadedObjects loaded = LoadObjects(file.data);
            ASSERT_TRUE(loaded.linked);
            int32_t held = 0;
            for (const Ptr<Object>& object : loaded.topLevel)
                held += As<Node>(object)->GetUsedQuantity();
            // Of the three links two hold and the closing one is refused, whichever record comes
            // first.
            EXPECT_EQ(held, 2);
            EXPECT_TRUE(log.Contains("is the node itself or one of its ancestors"));
        }
        EXPECT_EQ(Object::GetLiveObjectCount(), live);
    }
}

} // namespace NodeTestLocal
