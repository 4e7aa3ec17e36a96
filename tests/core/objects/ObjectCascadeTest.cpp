// Releasing and saving long pointer chains: a crafted object file can link any
// number of objects one behind the other, so neither the deletion cascade nor
// the registration for saving may use the stack once per object.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <vector>

namespace ObjectCascadeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Far deeper than any stack allows one frame per object.
const int32_t kChainLength = 300000;

// head -> ... -> tail; node i (from the head, 1-based) has count i.
Ptr<SampleNode> MakeChain(int32_t length)
{
    Ptr<SampleNode> head;
    for (int32_t i = length; i >= 1; --i) {
        Ptr<SampleNode> node(new SampleNode());
        node->count = i;
        node->next = head;
        head = node;
    }
    return head;
}

// Notes the start of its destruction and whether the objects it holds are
// still alive then.
class Recorder : public Object {
public:
    explicit Recorder(int32_t id, std::vector<int32_t>& log) : mId(id), mLog(log) {}
    ~Recorder() override
    {
        mLog.push_back(mId);
        if ((first && first->GetReferenceCount() < 1) || (second && second->GetReferenceCount() < 1))
            mLog.push_back(-mId);
    }

    Ptr<Object> first;
    Ptr<Object> second;

private:
    int32_t mId;
    std::vector<int32_t>& mLog;
};

TEST(ObjectCascade, DeletionRunsDepthFirstInReleaseOrder)
{
    // 1 holds 2 and 3; 2 holds 4 and 5; 3 holds 6; 7 is shared by 5 and 6.
    // Members go in reverse order of declaration: second, then first.
    std::vector<int32_t> log;
    const int32_t before = Object::GetLiveObjectCount();
    {
        std::vector<Ptr<Recorder>> nodes;
        for (int32_t id = 1; id <= 7; ++id)
            nodes.push_back(Ptr<Recorder>(new Recorder(id, log)));
        nodes[0]->first = nodes[1].Get();
        nodes[0]->second = nodes[2].Get();
        nodes[1]->first = nodes[3].Get();
        nodes[1]->second = nodes[4].Get();
        nodes[2]->first = nodes[5].Get();
        nodes[4]->first = nodes[6].Get();
        nodes[5]->first = nodes[6].Get();
        Ptr<Recorder> root = nodes[0];
        nodes.clear();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(Object::GetLiveObjectCount(), before + 7);
    }
    // The whole cascade is done when the last release returns; 7 goes with
    // the second of its holders. No destructor saw a held object deleted.
    EXPECT_EQ(log, (std::vector<int32_t>{1, 3, 6, 2, 5, 7, 4}));
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST(ObjectCascade, LongChainIsReleasedInOneGo)
{
    const int32_t before = Object::GetLiveObjectCount();
    Ptr<SampleNode> head = MakeChain(kChainLength);
    ASSERT_EQ(Object::GetLiveObjectCount(), before + kChainLength);
    head = nullptr;
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST(ObjectCascade, RegistrationKeepsTheNestedOrder)
{
    // The holder registers what it holds after its own append; each node is
    // appended after what it points to; a cycle and a shared node are walked
    // once.
    Ptr<SampleHolder> holder(new SampleHolder());
    Ptr<SampleNode> n1(new SampleNode());
    Ptr<SampleNode> n2(new SampleNode());
    Ptr<SampleNode> n3(new SampleNode());
    holder->held = n1;
    n1->next = n2;
    n2->next = n1;
    n3->next = n2;
    Stream stream;
    ASSERT_TRUE(stream.Insert(holder.Get()));
    ASSERT_TRUE(stream.Insert(n3.Get()));
    stream.RemoveAll();
    const std::vector<Object*> expected{holder.Get(), n2.Get(), n1.Get(), n3.Get()};
    std::vector<Object*> ordered;
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i)
        ordered.push_back(stream.GetOrdered(i));
    EXPECT_EQ(ordered, expected);
    n2->next = nullptr;
}

TEST(ObjectCascade, LongChainSavesLoadsLinksAndReleases)
{
    const int32_t before = Object::GetLiveObjectCount();
    std::vector<uint8_t> bytes;
    {
        Ptr<SampleNode> head = MakeChain(kChainLength);
        bytes = SaveOne(head.Get());
    }
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(Object::GetLiveObjectCount(), before);

    Ptr<SampleNode> head(As<SampleNode>(LoadOne(bytes)));
    ASSERT_TRUE(head);
    int32_t expected = 1;
    bool inOrder = true;
    for (SampleNode* node = head.Get(); node != nullptr; node = node->next.Get(), ++expected)
        inOrder = inOrder && node->count == expected;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kChainLength + 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), before + kChainLength);
    head = nullptr;
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

} // namespace

} // namespace ObjectCascadeTestLocal
