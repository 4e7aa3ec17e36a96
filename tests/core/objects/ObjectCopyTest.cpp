/*
 * Checks that copying an object graph, directly or through tagged text, yields new objects with
 * the same values and the same sharing, while the originals stay as they were. The sample scene
 * supplies the graph, and ExpectCopyOfEverything compares a result with it both after Copy and
 * after SaveToString followed by LoadFromString. Several tests take Object::GetLiveObjectCount as
 * a baseline and compare it again once the pointers of an inner block are gone or a load has been
 * refused, so a leaked object shows as a higher count. NodeCycle provides a graph that copying
 * must refuse.
 */
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ObjectCopyTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// What a copy of the sample scene's everything-object must hold: its values,
// and its own copies of the node chain in place of the originals.
void ExpectCopyOfEverything(Object* copied, SampleEverything& original)
{
    // The temporary Ptr takes a reference and drops it at the end of this statement, so the caller
    // must hold one of its own. Without it the drop would delete the object and leave copy
    // dangling.
    SampleEverything* copy = As<SampleEverything>(Ptr<Object>(copied));
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &original);
    EXPECT_EQ(copy->GetName(), "everything");
    EXPECT_EQ(copy->number, -7);
    EXPECT_EQ(copy->width, 1.25f);
    EXPECT_EQ(copy->time, 1234.5);
    EXPECT_TRUE(copy->open);
    EXPECT_EQ(copy->label, "gate");
    EXPECT_EQ(copy->title, L"Caf\u00e9");
    EXPECT_EQ(copy->position, Vector3f(3, 4, 5));
    ASSERT_EQ(copy->times.GetQuantity(), 3);
    EXPECT_EQ(copy->times[2], 7);
    ASSERT_EQ(copy->links.GetQuantity(), 2);
    // An unset link is kept as a null entry, so the quantity stays 2 and later positions would not
    // shift.
    EXPECT_EQ(copy->links[1].Get(), nullptr);

    // The chain first -> second -> leaf is copied, each object once.
    SampleNode* first = As<SampleNode>(copy->links[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, original.links[0].Get());
    EXPECT_EQ(first->GetName(), "first");
    ASSERT_NE(first->next.Get(), nullptr);
    SampleNode* second = first->next.Get();
    EXPECT_NE(second, static_cast<SampleNode*>(original.links[0].Get())->next.Get());
    ASSERT_NE(second->next.Get(), nullptr);
    SampleLeaf* leaf = As<SampleLeaf>(Ptr<Object>(second->next.Get()));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->weight, 0.5f);
    EXPECT_NE(leaf, original.target.Get());
    // Every reference to a shared object points at the same copy.
    EXPECT_EQ(copy->target.Get(), leaf);
    // Key 4 must survive the copy; its entry is a second route to the node already reached through
    // first->next.
    Ptr<Object>* owner = copy->owners.Find(4);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Get(), second);
}

// Two nodes that hold each other: no object file may store that.
struct NodeCycle {
    Ptr<SampleNode> a{new SampleNode()};
    Ptr<SampleNode> b{new SampleNode()};
    NodeCycle()
    {
        a->SetName("a");
        b->SetName("b");
        a->next = b;
        b->next = a;
    }
    // Cutting one link is enough. Each node starts with two references, its member and the other's
    // next; clearing a->next leaves b with one. Members go in reverse order, so b is deleted first
    // and releases a, which then goes with its own member. Without the cut both counts would stop
    // at 1 and the nodes would outlive the test.
    ~NodeCycle() { a->next = nullptr; }
};

} // namespace

TEST(ObjectCopy, CopyIsDeepAndSharedObjectsAreCopiedOnce)
{
    const int32_t live = Object::GetLiveObjectCount();
    {
        std::vector<Ptr<Object>> scene = MakeSampleScene();
        SampleEverything& original = *As<SampleEverything>(scene[0]);
        // A second baseline, taken with the scene alive, lets the copy's release be checked apart
        // from the scene's.
        const int32_t withScene = Object::GetLiveObjectCount();
        Ptr<Object> copy = original.Copy();
        ExpectCopyOfEverything(copy.Get(), original);
        // The original and its chain are untouched.
        EXPECT_EQ(original.target.Get(), static_cast<SampleNode*>(scene[1].Get())->next->next.Get());
        // The one reference is the scene vector's; original is a plain C++ reference and counts
        // nothing. A higher number would mean that copying kept a hold on its source.
        EXPECT_EQ(original.GetReferenceCount(), 1);
        copy = nullptr;
        EXPECT_EQ(Object::GetLiveObjectCount(), withScene);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(ObjectCopy, CopyOfAnUnheldObjectKeepsItAliveUntilTheCaller)
{
    const int32_t live = Object::GetLiveObjectCount();
    {
        Ptr<SampleNode> original(new SampleNode());
        original->SetName("lonely");
        original->count = 4;
        Ptr<Object> copy = original->Copy();
        SampleNode* node = As<SampleNode>(copy);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node, original.Get());
        EXPECT_EQ(node->count, 4);
        EXPECT_EQ(original->GetReferenceCount(), 1);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

// With heldPart set, Copy makes a new holder but keeps its pointer to the same held node, so both
// holders share it. CopyList, tested next on the same arrangement, duplicates that node as well.
TEST(ObjectCopy, CopySharesTheObjectsOfOtherParts)
{
    Ptr<SampleHolder> holder(new SampleHolder());
    holder->SetName("holder");
    holder->held = new SampleNode();
    holder->held->SetName("shared");
    holder->heldPart = "library";
    Ptr<Object> copy = holder->Copy();
    SampleHolder* copied = As<SampleHolder>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, holder.Get());
    EXPECT_EQ(copied->GetName(), "holder");
    EXPECT_EQ(copied->held.Get(), holder->held.Get());
}

// With marking on, CopyList appends '#' to names that are not empty: "holder" becomes "holder#",
// while the unnamed third node stays empty. The values 12 and 13 tell the two copied nodes apart.
TEST(ObjectCopy, CopyListCopiesTheObjectsOfOtherPartsAndMarksNames)
{
    struct Case {
        bool markNames;
        const char* holderName;
        const char* heldName;
    };
    const Case cases[] = {{false, "holder", "shared"}, {true, "holder#", "shared#"}};
    const int32_t live = Object::GetLiveObjectCount();
    for (const Case& c : cases) {
        {
            Ptr<SampleHolder> holder(new SampleHolder());
            holder->SetName("holder");
            holder->held = new SampleNode();
            holder->held->SetName("shared");
            holder->held->count = 12;
            // An unnamed node behind the shared one stays unnamed.
            holder->held->next = new SampleNode();
            holder->held->next->count = 13;
            holder->heldPart = "library";
            Ptr<Object> copy = holder->CopyList(c.markNames);
            SampleHolder* copied = As<SampleHolder>(copy);
            ASSERT_NE(copied, nullptr) << c.markNames;
            EXPECT_NE(copied, holder.Get());
            EXPECT_EQ(copied->GetName(), c.holderName);
            ASSERT_NE(copied->held.Get(), nullptr);
            EXPECT_NE(copied->held.Get(), holder->held.Get());
            EXPECT_EQ(copied->held->GetName(), c.heldName);
            EXPECT_EQ(copied->held->count, 12);
            ASSERT_NE(copied->held->next.Get(), nullptr);
            EXPECT_NE(copied->held->next.Get(), holder->held->next.Get());
            EXPECT_TRUE(copied->held->next->GetName().IsEmpty());
            EXPECT_EQ(copied->held->next->count, 13);
            // The originals keep their names.
            EXPECT_EQ(holder->GetName(), "holder");
            EXPECT_EQ(holder->held->GetName(), "shared");
        }
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.markNames;
    }
}

TEST(ObjectCopy, CopiesOfCountedCyclesFailAndLeaveNothing)
{
    NodeCycle cycle;
    // Taken after the cycle is built, so the baseline includes its two nodes and anything above it
    // is left over from a failed copy.
    const int32_t live = Object::GetLiveObjectCount();
    LogCapture log;
    EXPECT_EQ(cycle.a->Copy().Get(), nullptr);
    EXPECT_EQ(cycle.a->CopyList(true).Get(), nullptr);
    // Only the load's result is checked here, so the test does not say whether saving a cycle
    // gives an empty text or one that loading refuses.
    EXPECT_EQ(Object::LoadFromString(cycle.a->SaveToString(1), 1).Get(), nullptr);
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
    // The CopyList call above asked for marked names; a failure must not leave "a#" or "b#" on the
    // originals.
    EXPECT_EQ(cycle.a->GetName(), "a");
    EXPECT_EQ(cycle.b->GetName(), "b");
}

TEST(ObjectText, RoundTripKeepsTheObjectAndChecksTheTag)
{
    const int32_t live = Object::GetLiveObjectCount();
    {
        std::vector<Ptr<Object>> scene = MakeSampleScene();
        SampleEverything& original = *As<SampleEverything>(scene[0]);
        const String text = original.SaveToString(3);
        ASSERT_FALSE(text.IsEmpty());
        // Base64 of a compressed blob whose data starts with the tag.
        const Array<uint8_t> data = UnpackBlob(Base64Decode(text));
        // The reads below depend on this length: four bytes of tag, then the header.
        ASSERT_GE(data.GetQuantity(), 4 + Stream::kHeaderSize);
        // The tag is stored low byte first, so 3 becomes 3, 0, 0, 0.
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), (std::vector<uint8_t>{3, 0, 0, 0}));
        // Building the string from a bare pointer stops at the first zero byte, so this also
        // requires a zero directly after the header text.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.begin() + 4)), Stream::kHeaderText);

        Ptr<Object> loaded = Object::LoadFromString(text, 3);
        ExpectCopyOfEverything(loaded.Get(), original);
        EXPECT_EQ(Object::LoadFromString(text, 4).Get(), nullptr);
        // The tag must match with its sign; equal magnitude is not enough.
        EXPECT_EQ(Object::LoadFromString(text, -3).Get(), nullptr);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(ObjectText, NegativeTagsRoundTrip)
{
    Ptr<SampleNode> node(new SampleNode());
    node->SetName("n");
    node->count = 77;
    const String text = node->SaveToString(-2);
    // Held by a counted pointer: the loaded object lives only as long as a reference does.
    Ptr<Object> loadedObject = Object::LoadFromString(text, -2);
    SampleNode* loaded = As<SampleNode>(loadedObject);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->count, 77);
}

TEST(ObjectText, BadTextIsRefusedAndLeavesNoObject)
{
    Ptr<SampleNode> node(new SampleNode());
    node->SetName("n");
    node->next = new SampleNode();
    const String good = node->SaveToString(1);
    ASSERT_FALSE(good.IsEmpty());
    const Array<uint8_t> data = UnpackBlob(Base64Decode(good));
    ASSERT_GT(data.GetQuantity(), 40);
    // Rewraps altered bytes in a valid blob and valid base64, so that the load gets through both
    // outer layers and meets the damage inside.
    auto pack = [](const std::vector<uint8_t>& bytes) {
        return Base64EncodeArray(PackBlobBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    };
    // Still begins with the tag 1 the text was saved under, so the cases cut or altered from it
    // pass the tag check and must be refused for what follows.
    const std::vector<uint8_t> whole(data.begin(), data.end());
    std::vector<uint8_t> notAnObjectFile = {1, 0, 0, 0};
    notAnObjectFile.insert(notAnObjectFile.end(), 60, 'x');
    std::vector<uint8_t> corrupt = whole;
    // The last record's instance attribute count claims far more than remains.
    corrupt[corrupt.size() - 1] = 0x7f;
    struct Case {
        const char* what;
        String text;
    };
    // The cases fail at successive layers: the text, the blob, the tag's four bytes, the file
    // header, then the records. The third is valid base64 of the unpacked data, so only the blob
    // wrapping is absent.
    const Case cases[] = {
        {"empty text", String()},
        {"no base64", String("!!!! ???? ****")},
        {"base64 of no blob", Base64Encode(whole.data(), static_cast<int32_t>(whole.size()))},
        {"text cut short", good.Mid(0, good.GetLength() / 2)},
        {"fewer than four bytes", pack({1, 0, 0})},
        {"only the tag", pack({1, 0, 0, 0})},
        {"no object file behind the tag", pack(notAnObjectFile)},
        {"a truncated object file", pack(std::vector<uint8_t>(whole.begin(), whole.end() - 5))},
        {"a corrupt object file", pack(corrupt)},
    };
    // Includes the two nodes built above, which stay alive throughout the loop.
    const int32_t live = Object::GetLiveObjectCount();
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Object::LoadFromString(c.text, 1).Get(), nullptr) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
    // The control: the unaltered text loads with the same tag, so the refusals above come from the
    // damage.
    EXPECT_NE(Object::LoadFromString(good, 1).Get(), nullptr);
}

// A value never stored (an empty text) gives no object and no complaint in
// the log; a text that is not a blob is still logged.
TEST(ObjectText, AnEmptyTextIsNothingStoredAndLogsNothing)
{
    {
        // Confined to its own block, so the zero line count covers the empty text's load alone and
        // not the complaint provoked below.
        LogCapture log;
        EXPECT_EQ(Object::LoadFromString(String(), 1).Get(), nullptr);
        EXPECT_EQ(log.LineCount(), 0u);
    }
    LogCapture log;
    EXPECT_EQ(Object::LoadFromString(String("QUJD"), 1).Get(), nullptr);
    EXPECT_TRUE(log.Contains("UnpackBlob: not a compressed blob"));
}

} // namespace ObjectCopyTestLocal
