#include "core/system/HeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using Ro3::HeapPolicy;

const size_t kMiB = size_t{1} << 20;

// The heap figures only describe glibc's own allocator, which the sanitizers replace.
bool HeapFiguresAreTheAllocators()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

#if defined(__GLIBC__)
// Writes every page, so that the block is really taken, and keeps the
// compiler from dropping the allocation.
void* TakeBlock(size_t size)
{
    void* block = std::malloc(size);
    if (block != nullptr)
        std::memset(block, 1, size);
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

// Blocks of size bytes totalling total, all held until the caller frees them.
std::vector<void*> TakeBlocks(size_t total, size_t size)
{
    std::vector<void*> blocks;
    for (size_t taken = 0; taken < total; taken += size)
        blocks.push_back(TakeBlock(size));
    return blocks;
}

void FreeNewestFirst(std::vector<void*>& blocks)
{
    for (size_t i = blocks.size(); i-- > 0;)
        std::free(blocks[i]);
    blocks.clear();
}

// A failed expectation of a scenario: the figures go to the error output,
// which the test shows, and the scenario's exit code becomes 1.
int Expect(bool holds, const char* what, size_t actual, size_t bound)
{
    if (holds)
        return 0;
    std::fprintf(stderr, "%s: %zu against %zu\n", what, actual, bound);
    return 1;
}

int LargeBlockScenario()
{
    if (!HeapPolicy::Apply())
        return Expect(false, "applied", 0, 1);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* table = TakeBlock(16 * kMiB);
    const size_t mappedWithTable = mallinfo2().hblkhd;
    std::free(table);
    int failures = Expect(mappedWithTable == mappedBefore, "mapped with a 16 MiB table", mappedWithTable, mappedBefore);
    void* huge = TakeBlock(HeapPolicy::LARGEST_HEAP_BLOCK + kMiB);
    const size_t mappedWithHuge = mallinfo2().hblkhd;
    std::free(huge);
    const size_t leastMapped = mappedBefore + HeapPolicy::LARGEST_HEAP_BLOCK + kMiB;
    failures += Expect(mappedWithHuge >= leastMapped, "mapped with a block above the largest", mappedWithHuge,
                       leastMapped);
    return failures;
}

int KeptScenario()
{
    if (!HeapPolicy::Apply())
        return Expect(false, "applied", 0, 1);
    const size_t inUseBefore = mallinfo2().uordblks;
    // Blocks of a quarter megabyte, as a load's object tables and records
    // come, 40 MiB in all: below the limit.
    std::vector<void*> blocks = TakeBlocks(40 * kMiB, kMiB / 4);
    const struct mallinfo2 peak = mallinfo2();
    int failures = Expect(peak.uordblks >= inUseBefore + 40 * kMiB, "heap bytes in use with the blocks",
                          peak.uordblks, inUseBefore + 40 * kMiB);
    FreeNewestFirst(blocks);
    const struct mallinfo2 after = mallinfo2();
    failures += Expect(after.arena == peak.arena, "heap size after freeing", after.arena, peak.arena);
    failures += Expect(after.fordblks >= 40 * kMiB, "free heap bytes after freeing", after.fordblks, 40 * kMiB);
    return failures;
}

int ReturnedScenario()
{
    if (!HeapPolicy::Apply())
        return Expect(false, "applied", 0, 1);
    std::vector<void*> blocks = TakeBlocks(HeapPolicy::KEPT_FREE_BYTES + 32 * kMiB, kMiB);
    const size_t peakArena = mallinfo2().arena;
    FreeNewestFirst(blocks);
    const struct mallinfo2 after = mallinfo2();
    int failures = Expect(after.arena < peakArena, "heap size after freeing", after.arena, peakArena);
    failures += Expect(after.fordblks <= HeapPolicy::KEPT_FREE_BYTES, "free heap bytes after freeing", after.fordblks,
                       HeapPolicy::KEPT_FREE_BYTES);
    return failures;
}

// Each scenario runs in a new process of this program: what earlier tests
// left in the heap decides where a block comes from and whether its top
// can shrink.
void RunInFreshProcess(int (*scenario)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(scenario()), testing::ExitedWithCode(0), "");
}
#endif

TEST(HeapPolicy, BlocksBelowTheLargestComeFromTheHeapAndLargerOnesAreMapped)
{
    if (!HeapFiguresAreTheAllocators())
        GTEST_SKIP() << "the heap figures are not the allocator's here";
#if defined(__GLIBC__)
    RunInFreshProcess(&LargeBlockScenario);
#endif
}

TEST(HeapPolicy, FreedMemoryUpToTheLimitStaysWithTheProcess)
{
    if (!HeapFiguresAreTheAllocators())
        GTEST_SKIP() << "the heap figures are not the allocator's here";
#if defined(__GLIBC__)
    RunInFreshProcess(&KeptScenario);
#endif
}

TEST(HeapPolicy, FreedMemoryBeyondTheLimitGoesBack)
{
    if (!HeapFiguresAreTheAllocators())
        GTEST_SKIP() << "the heap figures are not the allocator's here";
#if defined(__GLIBC__)
    RunInFreshProcess(&ReturnedScenario);
#endif
}

} // namespace
