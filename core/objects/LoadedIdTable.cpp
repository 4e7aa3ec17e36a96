#include "core/objects/LoadedIdTable.h"

namespace Ro3 {

namespace {
// Stored ids are hashes of the records, but files made by hand or by other
// tools may number them 1, 2, 3...: the id is mixed before it picks a slot.
uint32_t Mix(uint32_t id)
{
    id ^= id >> 16;
    id *= 0x7feb352du;
    id ^= id >> 15;
    id *= 0x846ca68bu;
    id ^= id >> 16;
    return id;
}
} // namespace

size_t LoadedIdTable::SizeFor(int32_t count)
{
    size_t size = 16;
    while (size * 3 < static_cast<size_t>(count > 0 ? count : 0) * 4)
        size *= 2;
    return size;
}

void LoadedIdTable::Reserve(int32_t count)
{
    const size_t size = SizeFor(count);
    if (size > mSlots.size())
        Rehash(size);
}

bool LoadedIdTable::Insert(uint32_t id, uint32_t& position)
{
    if (id == 0)
        return false;
    if (static_cast<size_t>(mCount + 1) * 4 > mSlots.size() * 3)
        Rehash(mSlots.empty() ? 16 : mSlots.size() * 2);
    Slot& slot = mSlots[Probe(id)];
    if (slot.id == id) {
        position = slot.position;
        return false;
    }
    slot.id = id;
    slot.position = position;
    ++mCount;
    return true;
}

const uint32_t* LoadedIdTable::Find(uint32_t id) const
{
    if (id == 0 || mCount == 0)
        return nullptr;
    const Slot& slot = mSlots[Probe(id)];
    return slot.id == id ? &slot.position : nullptr;
}

void LoadedIdTable::Clear()
{
    // The slots go with the entries: a stream keeps no room for a load to come.
    std::vector<Slot>().swap(mSlots);
    mCount = 0;
}

size_t LoadedIdTable::Probe(uint32_t id) const
{
    const size_t mask = mSlots.size() - 1;
    size_t index = Mix(id) & mask;
    while (mSlots[index].id != 0 && mSlots[index].id != id)
        index = (index + 1) & mask;
    return index;
}

void LoadedIdTable::Rehash(size_t size)
{
    std::vector<Slot> old;
    old.swap(mSlots);
    mSlots.assign(size, Slot());
    for (const Slot& slot : old)
        if (slot.id != 0)
            mSlots[Probe(slot.id)] = slot;
}

} // namespace Ro3
