// Lock routing between the memory and the hardware copy, the dirty flags,
// freezing, lock records, names, loading, and index accesses.
#include "scene/geometry/VertexInterface.h"

#include "render/buffers/MemoryIndexBuffer.h"
#include "render/RecordingRenderer.h"
#include "scene/geometry/IndexInterface.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace VertexInterfaceTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;
using VI = VertexInterface;

// Both elements have usage index 0, which is what the locks in this file ask for. The position
// hint is the one that the tests vary.
Ptr<VD> Declaration(int32_t positionHint, int32_t normalHint = VD::HINT_DEFAULT)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, positionHint);
    declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, normalHint);
    return declaration;
}

// An interface of ten vertices with a fake hardware copy attached.
struct Bound {
    // The second argument of SetHardwareBuffer says whether the hardware copy is already up to
    // date. Passing false leaves the memory copy marked dirty, which gives a test its starting
    // state without a write.
    explicit Bound(int32_t hint, bool memoryDirty = false)
        : vertices(new VI(Declaration(hint), 10)), hardware(new FakeHardwareVertexBuffer(vertices->GetDeclaration(), 10))
    {
        vertices->SetHardwareBuffer(hardware, !memoryDirty);
    }
    // Must stay declared before hardware. Members are initialized in the order of their
    // declaration, and the hardware buffer is built from the declaration held by vertices.
    Ptr<VI> vertices;
    Ptr<FakeHardwareVertexBuffer> hardware;
};

} // namespace

// Each row gives a hint and a lock mode, then the copy that must be locked and both dirty flags,
// first while the access is open and then after its release. The hint is that of the position
// element, which is the one locked.
TEST(VertexInterface, LocksGoToTheCopyTheHintAndModeChoose)
{
    struct Case {
        int32_t hint;
        int32_t mode;
        // Sends the lock to the memory copy even where the hint and mode would choose the
        // hardware.
        bool forceMemory;
        bool memoryDirty;
        bool onHardware;
        // State while the access is open. A memory lock for writing sets the memory flag at once,
        // and a hardware lock for writing sets the hardware flag.
        bool memoryDirtyLocked, hardwareDirtyLocked;
        // State after the release. Releasing a memory lock clears the memory flag because the
        // contents are uploaded, even after a mere read of a dirty copy. A hardware write leaves
        // the hardware flag set, since nothing is read back at that point.
        bool memoryDirtyReleased, hardwareDirtyReleased;
    };
    const bool T = true, F = false;
    // With HINT_DYNAMIC_READ_WRITE all modes go to the hardware unless memory is forced, and a
    // dirty memory copy is settled before the lock is granted. HINT_STREAMING sends plain writes
    // there and keeps READ and READ_WRITE in memory. The other hints stay in memory in the rows
    // listed.
    const Case cases[] = {
        {VD::HINT_DEFAULT, VI::READ, F, F, F, F, F, F, F},
        {VD::HINT_DEFAULT, VI::WRITE, F, F, F, T, F, F, F},
        {VD::HINT_DEFAULT, VI::READ_WRITE, F, F, F, T, F, F, F},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::READ, F, F, T, F, F, F, F},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::READ, F, T, T, F, F, F, F},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::READ_WRITE, F, F, T, F, T, F, T},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::WRITE, F, T, T, F, T, F, T},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::WRITE, T, F, F, T, F, F, F},
        {VD::HINT_DYNAMIC_READ_WRITE, VI::READ, T, T, F, T, F, F, F},
        {VD::HINT_DYNAMIC_WRITE, VI::WRITE, F, F, F, T, F, F, F},
        {VD::HINT_STREAMING, VI::WRITE, F, F, T, F, T, F, T},
        {VD::HINT_STREAMING, VI::READ, F, F, F, F, F, F, F},
        {VD::HINT_STREAMING, VI::READ_WRITE, F, T, F, T, F, F, F},
        {VD::HINT_STATIC, VI::WRITE, F, F, F, T, F, F, F},
        {VD::HINT_STATIC, VI::READ, F, T, F, T, F, F, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " mode " << c.mode << " force " << c.forceMemory
                                        << " dirty " << c.memoryDirty);
        // A new pair of buffers for each row, so that flags and lock counts do not carry over.
        Bound bound(c.hint, c.memoryDirty);
        ASSERT_EQ(bound.vertices->IsMemoryDirty(), c.memoryDirty);
        VertexAccess* access = bound.vertices->GetVertexAccess(c.mode, VD::USAGE_POSITION, 0, c.forceMemory);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->IsMemory(), !c.onHardware);
        // Read before the release, so it counts the locks made to grant this access. It stays at 1
        // even where a dirty memory copy had to be settled first.
        EXPECT_EQ(bound.hardware->locks, c.onHardware ? 1 : 0);
        EXPECT_EQ(bound.vertices->IsMemoryDirty(), c.memoryDirtyLocked);
        EXPECT_EQ(bound.vertices->IsHardwareDirty(), c.hardwareDirtyLocked);
        bound.vertices->ReleaseVertexAccess(access);
        EXPECT_EQ(bound.vertices->IsMemoryDirty(), c.memoryDirtyReleased);
        EXPECT_EQ(bound.vertices->IsHardwareDirty(), c.hardwareDirtyReleased);
        EXPECT_EQ(bound.vertices->GetOpenAccessCount(), 0);
    }
}

TEST(VertexInterface, ReleasingAMemoryWriteUploadsIt)
{
    Bound bound(VD::HINT_STATIC);
    VertexAccess* access = bound.vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, false);
    ASSERT_NE(access, nullptr);
    // Writes the y component of all ten vertices, so vertex 9 gets 9.5. Checking the last vertex
    // in the hardware copy shows that the upload reached the end of the buffer.
    for (int32_t i = 0; i < 10; ++i)
        access->Get<float>(i)[1] = static_cast<float>(i) + 0.5f;
    bound.vertices->ReleaseVertexAccess(access);
    EXPECT_FALSE(bound.vertices->IsMemoryDirty());
    const float* uploaded = reinterpret_cast<const float*>(bound.hardware->GetPointer(VD::USAGE_POSITION, 0, 9));
    EXPECT_EQ(uploaded[1], 9.5f);
}

TEST(VertexInterface, FreezeRefusesLocksAndWaitsForOpenAccesses)
{
    Bound bound(VD::HINT_DEFAULT);
    VertexAccess* open = bound.vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, false);
    ASSERT_NE(open, nullptr);
    // Returns false at once instead of blocking: the release that would allow the freeze comes
    // later on this same thread. The caller has to try again after the release.
    EXPECT_FALSE(bound.vertices->Freeze());
    bound.vertices->ReleaseVertexAccess(open);
    EXPECT_TRUE(bound.vertices->Freeze());
    // Forcing the memory copy does not get round the freeze; the next line shows the same for a
    // write without force.
    EXPECT_EQ(bound.vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, true), nullptr);
    EXPECT_EQ(bound.vertices->GetVertexAccess(VI::WRITE, VD::USAGE_NORMAL, 0, false), nullptr);
    bound.vertices->Unfreeze();
    VertexAccess* again = bound.vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, false);
    EXPECT_NE(again, nullptr);
    bound.vertices->ReleaseVertexAccess(again);
}

TEST(VertexInterface, TwoElementsLockedAtOnceReuseTheirRecords)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_DEFAULT), 4));
    // Two elements of one buffer may be open for writing together. They get separate lock ids and
    // different pointers, because each access starts at its own element.
    VertexAccess* positions = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, false);
    VertexAccess* normals = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_NORMAL, 0, false);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(normals, nullptr);
    EXPECT_NE(positions->GetLockId(), normals->GetLockId());
    EXPECT_NE(positions->GetPointer(), normals->GetPointer());
    EXPECT_EQ(vertices->GetOpenAccessCount(), 2);
    vertices->ReleaseVertexAccess(positions);
    vertices->ReleaseVertexAccess(normals);
    VertexAccess* first = vertices->GetVertexAccess(VI::READ, VD::USAGE_NORMAL, 0, false);
    VertexAccess* second = vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, false);
    // Still two records after four locks. Released records are taken up again, so the list grows
    // with the number of accesses open at one time and not with the number of locks.
    EXPECT_EQ(vertices->GetLockRecordQuantity(), 2);
    vertices->ReleaseVertexAccess(first);
    vertices->ReleaseVertexAccess(second);
}

TEST(VertexInterface, FailedLocksGiveTheirRecordBack)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_DEFAULT), 10));
    // The declaration has no texture coordinate. The record is created before the lock fails and
    // then goes back to the free ones, which is why the quantity is 1 although no access was
    // granted.
    EXPECT_EQ(vertices->GetVertexAccess(VI::READ, VD::USAGE_TEXCOORD, 0, false), nullptr);
    EXPECT_EQ(vertices->GetLockRecordQuantity(), 1);
    // The five further failures reuse that one record; a failure that kept it would raise the
    // quantity with every pass.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(vertices->GetVertexAccess(VI::READ, VD::USAGE_COLOR, 0, false), nullptr);
    EXPECT_EQ(vertices->GetLockRecordQuantity(), 1);
    EXPECT_EQ(vertices->GetOpenAccessCount(), 0);
}

TEST(VertexInterface, RangesOutsideTheCapacityFailAndAccessesReachTheRest)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_DEFAULT), 10));
    struct Case {
        int32_t start, count;
        bool granted;
        int32_t reachable;
    };
    // The count is checked against the capacity of 10 but does not limit the access: 4+2 is
    // granted and reaches 10 - 4 = 6 vertices. 8+5 ends at 13 and fails. An empty range may start
    // at 10, exactly the end, but not at 11.
    const Case cases[] = {{0, 10, true, 10}, {4, 2, true, 6}, {9, 1, true, 1}, {10, 0, true, 0},
                          {8, 5, false, 0},  {-1, 2, false, 0}, {2, -1, false, 0}, {11, 0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        VertexAccess* access = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, c.start, c.count, false);
        EXPECT_EQ(access != nullptr, c.granted);
        if (access == nullptr)
            continue;
        EXPECT_EQ(access->GetQuantity(), c.reachable);
        // The quantity is also the first index that is out of reach, and asking for it gives null.
        EXPECT_EQ(access->GetElement(c.reachable), nullptr);
        vertices->ReleaseVertexAccess(access);
    }
    EXPECT_EQ(vertices->GetOpenAccessCount(), 0);
}

TEST(VertexInterface, ReleasingTwiceLogsOnceAndKeepsTheCount)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_DEFAULT), 3));
    VertexAccess* access = vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, false);
    // A second access stays open so that a wrong decrement would show. The first release takes the
    // count from 2 to 1, and the repeated one must leave it at 1.
    VertexAccess* other = vertices->GetVertexAccess(VI::READ, VD::USAGE_NORMAL, 0, false);
    LogCapture log;
    vertices->ReleaseVertexAccess(access);
    vertices->ReleaseVertexAccess(access);
    EXPECT_EQ(log.Count("VertexAccess::ReleaseVertexAccess: ERROR, vertexaccess not in used list"), 1);
    EXPECT_EQ(vertices->GetOpenAccessCount(), 1);
    vertices->ReleaseVertexAccess(other);
    EXPECT_EQ(vertices->GetOpenAccessCount(), 0);
}

TEST(VertexInterface, NamesItsBuffersAndDeclaration)
{
    Bound bound(VD::HINT_DEFAULT);
    // Set after the buffers are attached. The name is passed on with a suffix: VBM for the memory
    // copy, VBH for the hardware copy and VD for the declaration.
    bound.vertices->SetName("Road");
    EXPECT_EQ(bound.vertices->GetMemoryBuffer()->GetName(), String("Road-VBM"));
    EXPECT_EQ(bound.vertices->GetHardwareBuffer()->GetName(), String("Road-VBH"));
    EXPECT_EQ(bound.vertices->GetDeclaration()->GetName(), String("Road-VD"));
}

TEST(VertexInterface, LoadingMarksTheMemoryCopyDirty)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_STATIC), 3));
    VertexAccess* access = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, false);
    access->Get<float>(2)[0] = 42.0f;
    vertices->ReleaseVertexAccess(access);
    Ptr<Object> loaded = LoadOne(SaveOne(vertices));
    VI* copy = As<VI>(loaded);
    ASSERT_NE(copy, nullptr);
    // A loaded interface has contents that no hardware buffer has received yet, so its memory copy
    // starts out dirty.
    EXPECT_TRUE(copy->IsMemoryDirty());
    EXPECT_EQ(copy->GetMaxVertexQuantity(), 3);
    VertexAccess* read = copy->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Get<float>(2)[0], 42.0f);
    EXPECT_EQ(read->GetType(), VD::TYPE_FLOAT3);
    copy->ReleaseVertexAccess(read);
}

// Locking and releasing has to work from two threads at once on the same interface. Each thread
// keeps to its own element, so the float additions do not touch the same memory and only the
// shared lock records are contended.
TEST(VertexInterface, AccessCacheServesSeveralThreads)
{
    Ptr<VI> vertices(new VI(Declaration(VD::HINT_DEFAULT), 16));
    // Both threads may count a failure, hence the atomic. The result is compared after both have
    // been joined.
    std::atomic<int> failures{0};
    auto work = [&](int32_t usage) {
        for (int i = 0; i < 2000; ++i) {
            VertexAccess* access = vertices->GetVertexAccess(VI::READ_WRITE, usage, 0, false);
            if (access == nullptr) {
                ++failures;
                continue;
            }
            access->Get<float>(0)[0] += 1.0f;
            vertices->ReleaseVertexAccess(access);
        }
    };
    std::thread first(work, VD::USAGE_POSITION);
    std::thread second(work, VD::USAGE_NORMAL);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(vertices->GetOpenAccessCount(), 0);
    VertexAccess* check = vertices->GetVertexAccess(VI::READ, VD::USAGE_NORMAL, 0, false);
    // One thread adds 1 in each of 2000 passes, and floats hold these whole numbers exactly, so
    // the comparison needs no tolerance. It also relies on a new buffer starting at zero.
    EXPECT_EQ(check->Get<float>(0)[0], 2000.0f);
    vertices->ReleaseVertexAccess(check);
}

TEST(IndexInterface, AccessTypeFollowsTheLockedBuffersIndexSize)
{
    // The memory copy holds 32-bit indices and the fake hardware copy 16-bit ones. An index access
    // borrows vertex element types to state the size: TYPE_PACKED_COLOR for four bytes and
    // TYPE_SHORT1 for two.
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_DYNAMIC_READ_WRITE, 6));
    VertexAccess* memory = indices->GetIndexAccess(IndexInterface::WRITE, false);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetType(), VD::TYPE_PACKED_COLOR);
    EXPECT_EQ(memory->GetStride(), 4);
    // The values start at 0x10000 and so do not fit in 16 bits, which makes the narrowing during
    // the upload visible.
    for (int32_t i = 0; i < 6; ++i)
        *memory->Get<int32_t>(i) = 0x10000 + i;
    indices->ReleaseIndexAccess(memory);

    Ptr<FakeHardwareIndexBuffer> hardware(new FakeHardwareIndexBuffer(IndexBuffer::HINT_DYNAMIC_READ_WRITE, 6));
    // False marks the hardware copy as out of date, so the read lock below has to upload the
    // memory copy first.
    indices->SetHardwareBuffer(hardware, false);
    // Starts at index 2, so four of the six indices can be reached although three were asked for.
    // Element 0 of the access is index 2, written as 0x10002 and read back as 2.
    VertexAccess* onHardware = indices->GetIndexAccess(IndexInterface::READ, 2, 3, false);
    ASSERT_NE(onHardware, nullptr);
    EXPECT_FALSE(onHardware->IsMemory());
    EXPECT_EQ(onHardware->GetType(), VD::TYPE_SHORT1);
    EXPECT_EQ(onHardware->GetStride(), 2);
    EXPECT_EQ(onHardware->GetQuantity(), 4);
    // The upload kept the low half of each 32-bit index.
    EXPECT_EQ(*onHardware->Get<uint16_t>(0), 2);
    indices->ReleaseIndexAccess(onHardware);
}

TEST(IndexInterface, MemoryWritesAndReadWritesMarkTheMemoryCopyDirty)
{
    struct Case {
        int32_t mode;
        bool dirty;
    };
    for (const Case& c : {Case{IndexInterface::READ, false}, Case{IndexInterface::WRITE, true},
                          Case{IndexInterface::READ_WRITE, true}}) {
        Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_STATIC, 3));
        VertexAccess* access = indices->GetIndexAccess(c.mode, false);
        ASSERT_NE(access, nullptr);
        // Checked while the access is open. READ_WRITE counts as a write, whether or not anything
        // is changed through it.
        EXPECT_EQ(indices->IsMemoryDirty(), c.dirty) << c.mode;
        indices->ReleaseIndexAccess(access);
    }
}

TEST(IndexInterface, ReadWriteOnTheMemoryCopyReachesTheHardware)
{
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_STATIC, 3));
    Ptr<FakeHardwareIndexBuffer> hardware(new FakeHardwareIndexBuffer(IndexBuffer::HINT_STATIC, 3));
    // True starts both copies off as equal, so the 7 can reach the hardware only through the
    // upload made when the access is released.
    indices->SetHardwareBuffer(hardware, true);
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ_WRITE, false);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->IsMemory());
    *access->Get<int32_t>(1) = 7;
    indices->ReleaseIndexAccess(access);
    EXPECT_EQ(hardware->indices[1], 7);
    EXPECT_FALSE(indices->IsMemoryDirty());
}

TEST(IndexInterface, FrozenAndOutOfRangeLocksFail)
{
    Ptr<IndexInterface> indices(new IndexInterface(9));
    // 5 + 5 = 10 runs past the nine indices.
    EXPECT_EQ(indices->GetIndexAccess(IndexInterface::READ, 5, 5, false), nullptr);
    EXPECT_EQ(indices->GetIndexAccess(IndexInterface::READ, -1, 1, false), nullptr);
    EXPECT_TRUE(indices->Freeze());
    EXPECT_EQ(indices->GetIndexAccess(IndexInterface::READ, false), nullptr);
    indices->Unfreeze();
    indices->SetName("Road");
    EXPECT_EQ(indices->GetMemoryBuffer()->GetName(), String("Road-IBM"));
    // None of the refused locks above may leave an access counted as open.
    EXPECT_EQ(indices->GetOpenAccessCount(), 0);
}

TEST(VertexInterface, ChangeDeclarationMapsElementsByUsageAndName)
{
    Ptr<VD> before(new VD());
    before->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    // The element reappears in the new declaration with usage index 0 instead of 2, so it is the
    // name that ties the two together. The position has no name and is matched by its usage.
    before->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 2, VD::HINT_STATIC, "detail");
    Ptr<VI> vertices(new VI(before, 4));
    vertices->SetShared(true);
    // The quantity is 3 but the capacity is 4. The write to vertex 3 below lies past the quantity
    // and must still survive, so the change has to copy the whole capacity.
    vertices->SetVertexQuantity(3);
    VertexAccess* positions = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, false);
    positions->Get<float>(3)[2] = 7.0f;
    vertices->ReleaseVertexAccess(positions);
    VertexAccess* uvs = vertices->GetVertexAccess(VI::WRITE, VD::USAGE_TEXCOORD, 2, false);
    uvs->Get<float>(1)[0] = 0.5f;
    vertices->ReleaseVertexAccess(uvs);
    // Leaves a hardware copy attached and the memory copy dirty, so that the change has both to
    // clear away: the old buffer no longer fits the new layout.
    vertices->SetHardwareBuffer(new FakeHardwareVertexBuffer(before, 4), false);

    Ptr<VD> after(new VD());
    after->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DEFAULT, "detail");
    after->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DEFAULT);
    // Has no counterpart in the old declaration. It is there to change the stride, so that the
    // other elements move to new places in each vertex.
    after->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_DEFAULT);
    vertices->ChangeDeclaration(after);
    EXPECT_EQ(vertices->GetHardwareBuffer(), nullptr);
    EXPECT_FALSE(vertices->IsMemoryDirty());
    EXPECT_TRUE(vertices->IsShared());
    EXPECT_EQ(vertices->GetVertexQuantity(), 3);
    EXPECT_EQ(vertices->GetDeclaration(), after.Get());
    VertexAccess* moved = vertices->GetVertexAccess(VI::READ, VD::USAGE_TEXCOORD, 0, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Get<float>(1)[0], 0.5f);
    vertices->ReleaseVertexAccess(moved);
    // Asks for all four vertices explicitly in order to reach the one past the quantity.
    VertexAccess* kept = vertices->GetVertexAccess(VI::READ, VD::USAGE_POSITION, 0, 0, 4, false);
    EXPECT_EQ(kept->Get<float>(3)[2], 7.0f);
    vertices->ReleaseVertexAccess(kept);
}

TEST(VertexInterface, BothCopiesDirtyIsReported)
{
    Bound bound(VD::HINT_DYNAMIC_READ_WRITE, true);
    // The write goes to the hardware. The lock clears the memory flag that Bound set, and the
    // release leaves the hardware flag set.
    VertexAccess* onHardware = bound.vertices->GetVertexAccess(VI::WRITE, VD::USAGE_POSITION, 0, false);
    bound.vertices->ReleaseVertexAccess(onHardware);
    // The forced memory write sets the memory flag as well. The access must stay open until the
    // check is done, because its release would deal with the flags itself.
    VertexAccess* onMemory = bound.vertices->GetVertexAccess(VI::WRITE, VD::USAGE_NORMAL, 0, true);
    LogCapture log;
    // With both copies changed neither one is the newer, so the call reports the conflict instead
    // of picking a direction.
    bound.vertices->SynchronizeBuffers(true, false);
    EXPECT_EQ(log.Count("VertexInterface::SynchronizeBuffers: cannot syncronize, mem=dirty, hw=dirty"), 1);
    bound.vertices->ReleaseVertexAccess(onMemory);
}

} // namespace VertexInterfaceTestLocal
