#include "core/text/TextPool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define RO3_TEXT_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO3_TEXT_POOL_OFF 1
#endif
#endif

namespace Ro3 {

#ifndef RO3_TEXT_POOL_OFF
namespace {
constexpr size_t kClassCount = (TextPool::SHORTEST_HEAP_TEXT - 1) / TextPool::GRANULE;
// A thread takes and gives back this many blocks at a time, and keeps at most
// twice as many of a class before it gives some back.
constexpr size_t kBatch = 256;
constexpr size_t kSlabBytes = size_t{16} << 10;

struct FreeBlock {
    FreeBlock* next;
};

size_t ClassOf(size_t bytes) { return (bytes - 1) / TextPool::GRANULE; }
size_t BlockBytes(size_t sizeClass) { return (sizeClass + 1) * TextPool::GRANULE; }

// The lists that threads share. Made once and never destroyed: texts are
// freed while the program's static objects are destroyed, after every
// thread's own lists are gone.
struct SharedLists {
    std::mutex lock;
    FreeBlock* free[kClassCount] = {};
};
std::atomic<size_t> gSlabBytes{0};

SharedLists& Shared()
{
    static SharedLists* shared = [] {
        // A child made by fork while another thread held the lock would
        // wait on it forever: the fork takes it first and both sides let go.
        pthread_atfork([] { Shared().lock.lock(); }, [] { Shared().lock.unlock(); },
                       [] { Shared().lock.unlock(); });
        return new SharedLists();
    }();
    return *shared;
}

// Plain data, so that it is usable in a thread from its start to its very end.
struct ThreadLists {
    FreeBlock* free[kClassCount];
    size_t count[kClassCount];
    // Set once the thread's end has given its lists back: later frees go to
    // the shared lists.
    bool ended;
    bool watched;
    // Block bytes this thread took less those it gave back.
    int64_t bytesInUse;
};
thread_local ThreadLists tLists;

// Gives a list back to the shared ones.
void GiveBack(size_t sizeClass, FreeBlock* first, FreeBlock* last)
{
    SharedLists& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    last->next = shared.free[sizeClass];
    shared.free[sizeClass] = first;
}

// Gives back everything the thread kept when it ends.
struct ThreadEnd {
    ThreadEnd() { tLists.watched = true; }
    ~ThreadEnd()
    {
        for (size_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
            FreeBlock* first = tLists.free[sizeClass];
            if (first == nullptr)
                continue;
            FreeBlock* last = first;
            while (last->next != nullptr)
                last = last->next;
            GiveBack(sizeClass, first, last);
            tLists.free[sizeClass] = nullptr;
            tLists.count[sizeClass] = 0;
        }
        tLists.ended = true;
    }
};
thread_local ThreadEnd tThreadEnd;

void Watch()
{
    if (!tLists.watched)
        (void)&tThreadEnd;
}

// Fills a thread's empty list: a batch of the shared list, else a new slab.
void Refill(size_t sizeClass)
{
    SharedLists& shared = Shared();
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        FreeBlock* first = shared.free[sizeClass];
        if (first != nullptr) {
            FreeBlock* last = first;
            size_t taken = 1;
            while (taken < kBatch && last->next != nullptr) {
                last = last->next;
                ++taken;
            }
            shared.free[sizeClass] = last->next;
            last->next = nullptr;
            tLists.free[sizeClass] = first;
            tLists.count[sizeClass] = taken;
            return;
        }
    }
    const size_t blockBytes = BlockBytes(sizeClass);
    char* slab = static_cast<char*>(::operator new(kSlabBytes));
    gSlabBytes.fetch_add(kSlabBytes, std::memory_order_relaxed);
    const size_t blocks = kSlabBytes / blockBytes;
    FreeBlock* first = nullptr;
    for (size_t i = blocks; i-- > 0;) {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(slab + i * blockBytes);
        block->next = first;
        first = block;
    }
    tLists.free[sizeClass] = first;
    tLists.count[sizeClass] = blocks;
}
} // namespace
#endif

char* TextPool::Allocate(size_t bytes)
{
#ifndef RO3_TEXT_POOL_OFF
    if (bytes > 0 && bytes <= SHORTEST_HEAP_TEXT - 1 && !tLists.ended) {
        const size_t sizeClass = ClassOf(bytes);
        if (tLists.free[sizeClass] == nullptr) {
            Watch();
            Refill(sizeClass);
        }
        FreeBlock* block = tLists.free[sizeClass];
        tLists.free[sizeClass] = block->next;
        --tLists.count[sizeClass];
        tLists.bytesInUse += static_cast<int64_t>(BlockBytes(sizeClass));
        return reinterpret_cast<char*>(block);
    }
    // A thread past its end takes whole blocks of the class, which its frees
    // give to the shared lists.
    if (bytes > 0 && bytes <= SHORTEST_HEAP_TEXT - 1)
        return static_cast<char*>(::operator new(BlockBytes(ClassOf(bytes))));
#endif
    return static_cast<char*>(::operator new(bytes));
}

size_t TextPool::GetSharedBlocks(size_t bytes)
{
#ifndef RO3_TEXT_POOL_OFF
    if (bytes == 0 || bytes > SHORTEST_HEAP_TEXT - 1)
        return 0;
    SharedLists& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    size_t count = 0;
    for (FreeBlock* block = shared.free[ClassOf(bytes)]; block != nullptr; block = block->next)
        ++count;
    return count;
#else
    (void)bytes;
    return 0;
#endif
}

size_t TextPool::GetBytesHeld()
{
#ifndef RO3_TEXT_POOL_OFF
    return gSlabBytes.load(std::memory_order_relaxed);
#else
    return 0;
#endif
}

int64_t TextPool::GetThreadBytesInUse()
{
#ifndef RO3_TEXT_POOL_OFF
    return tLists.bytesInUse;
#else
    return 0;
#endif
}

bool TextPool::IsPooling()
{
#ifndef RO3_TEXT_POOL_OFF
    return true;
#else
    return false;
#endif
}

void TextPool::Free(char* block, size_t bytes)
{
    if (block == nullptr)
        return;
#ifndef RO3_TEXT_POOL_OFF
    if (bytes > 0 && bytes <= SHORTEST_HEAP_TEXT - 1) {
        const size_t sizeClass = ClassOf(bytes);
        FreeBlock* freed = reinterpret_cast<FreeBlock*>(block);
        if (tLists.ended) {
            GiveBack(sizeClass, freed, freed);
            return;
        }
        Watch();
        tLists.bytesInUse -= static_cast<int64_t>(BlockBytes(sizeClass));
        freed->next = tLists.free[sizeClass];
        tLists.free[sizeClass] = freed;
        if (++tLists.count[sizeClass] < 2 * kBatch)
            return;
        // A thread that frees what others made gives the surplus back.
        FreeBlock* last = freed;
        for (size_t i = 1; i < kBatch; ++i)
            last = last->next;
        tLists.free[sizeClass] = last->next;
        last->next = nullptr;
        tLists.count[sizeClass] -= kBatch;
        GiveBack(sizeClass, freed, last);
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(block);
}

} // namespace Ro3
