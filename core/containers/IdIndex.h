#pragma once
// A map from nonzero 64-bit keys (object ids, object addresses) to 64-bit values
// with open addressing: one flat array, no allocation per entry. The object file
// reader and writer keep one entry per object in such maps, so their speed sets
// the speed of loading and saving. Key 0 marks an empty slot and cannot be stored.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

class IdIndex {
public:
    IdIndex() = default;

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    // False, keeping the stored value, when the key is present (or 0).
    bool Insert(uint64_t key, uint64_t value)
    {
        if (key == 0)
            return false;
        if ((mCount + 1) * 2 > static_cast<int64_t>(mSlots.size()))
            Grow();
        Slot& slot = mSlots[Probe(key)];
        if (slot.key == key)
            return false;
        slot.key = key;
        slot.value = value;
        ++mCount;
        return true;
    }

    // The value's address, or null.
    uint64_t* Find(uint64_t key)
    {
        if (key == 0 || mCount == 0)
            return nullptr;
        Slot& slot = mSlots[Probe(key)];
        return slot.key == key ? &slot.value : nullptr;
    }
    const uint64_t* Find(uint64_t key) const { return const_cast<IdIndex*>(this)->Find(key); }
    bool Contains(uint64_t key) const { return Find(key) != nullptr; }

    void Clear()
    {
        mSlots.clear();
        mCount = 0;
    }
    // Makes room for the count of entries without growing on the way.
    void Reserve(int32_t count)
    {
        size_t size = 16;
        while (size < static_cast<size_t>(count) * 2)
            size *= 2;
        if (size > mSlots.size())
            Rehash(size);
    }

private:
    struct Slot {
        uint64_t key = 0;
        uint64_t value = 0;
    };

    static uint64_t Mix(uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return key;
    }

    size_t Probe(uint64_t key) const
    {
        const size_t mask = mSlots.size() - 1;
        size_t index = static_cast<size_t>(Mix(key)) & mask;
        while (mSlots[index].key != 0 && mSlots[index].key != key)
            index = (index + 1) & mask;
        return index;
    }

    void Grow() { Rehash(mSlots.empty() ? 16 : mSlots.size() * 2); }

    void Rehash(size_t size)
    {
        std::vector<Slot> old;
        old.swap(mSlots);
        mSlots.assign(size, Slot());
        for (const Slot& slot : old)
            if (slot.key != 0)
                mSlots[Probe(slot.key)] = slot;
    }

    std::vector<Slot> mSlots;
    int32_t mCount = 0;
};

// The key of an object address in an IdIndex.
inline uint64_t AddressKey(const void* address) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)); }

} // namespace Ro3
