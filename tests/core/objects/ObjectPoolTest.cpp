// The object pool: objects made with new take blocks of their size class from
// it and give them back when deleted; a freed block is the next one its class
// hands out, so a load after a load takes no new memory; blocks too large for
// a class come from the heap and go back to it.
#include "core/objects/ObjectPool.h"

#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace ObjectPoolTestLocal {

using namespace Ro3;

namespace {

class Small : public Object {
public:
    int32_t value = 7;
};

class Large : public Object {
public:
    char bytes[ObjectPool::LARGEST_BLOCK] = {};
};

size_t BlockOf(size_t size) { return (size + ObjectPool::GRANULE - 1) / ObjectPool::GRANULE * ObjectPool::GRANULE; }

// The pool's counts, read inside the reference lock like its other users.
struct Counts {
    size_t inUse;
    size_t held;
};
Counts Read()
{
    Object::EnterReferenceLock();
    const Counts counts{ObjectPool::GetBytesInUse(), ObjectPool::GetBytesHeld()};
    Object::LeaveReferenceLock();
    return counts;
}

} // namespace

TEST(ObjectPool, ObjectsTakeAndGiveBackBlocksOfTheirClass)
{
    if (!ObjectPool::IsPooling())
        GTEST_SKIP() << "objects come from the general heap in this build";
    const Counts before = Read();
    std::vector<Ptr<Small>> made;
    for (int i = 0; i < 100; ++i)
        made.emplace_back(new Small());
    EXPECT_EQ(Read().inUse, before.inUse + 100 * BlockOf(sizeof(Small)));
    for (const Ptr<Small>& small : made)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(small.Get()) % ObjectPool::GRANULE, 0u);
    made.clear();
    EXPECT_EQ(Read().inUse, before.inUse);
}

TEST(ObjectPool, FreedBlocksAreHandedOutAgainBeforeNewMemory)
{
    if (!ObjectPool::IsPooling())
        GTEST_SKIP() << "objects come from the general heap in this build";
    // Enough objects to take several slabs the first time.
    const int count = static_cast<int>(3 * ObjectPool::SLAB_BYTES / BlockOf(sizeof(Small)));
    std::vector<Ptr<Small>> made;
    for (int i = 0; i < count; ++i)
        made.emplace_back(new Small());
    std::set<const void*> first;
    for (const Ptr<Small>& small : made)
        first.insert(small.Get());
    made.clear();
    const Counts afterFirst = Read();
    for (int i = 0; i < count; ++i)
        made.emplace_back(new Small());
    // The second round lives in the memory of the first.
    EXPECT_EQ(Read().held, afterFirst.held);
    for (const Ptr<Small>& small : made)
        EXPECT_EQ(first.count(small.Get()), 1u);
    EXPECT_EQ(made.back()->value, 7);
}

TEST(ObjectPool, LargeObjectsComeFromTheHeapAndGoBack)
{
    if (!ObjectPool::IsPooling())
        GTEST_SKIP() << "objects come from the general heap in this build";
    const Counts before = Read();
    {
        Ptr<Large> large(new Large());
        const Counts during = Read();
        EXPECT_EQ(during.inUse, before.inUse + sizeof(Large));
        EXPECT_EQ(during.held, before.held + sizeof(Large));
        EXPECT_EQ(large->bytes[ObjectPool::LARGEST_BLOCK - 1], 0);
    }
    const Counts after = Read();
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.held, before.held);
}

} // namespace ObjectPoolTestLocal
