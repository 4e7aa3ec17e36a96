#pragma once
// The stored ids of a file being loaded, each with the position of its record
// in the stream's tables. A file holds one id for every object it loads, and
// the table stays while the stream lives (lookups by id after linking), so its
// slots are as small as an id and a position: 32 bits each, open addressing,
// at most three quarters full. Id 0 stands for "no object" and is never
// entered.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

class LoadedIdTable {
public:
    int32_t GetCount() const { return mCount; }

    // Makes room for count ids without growing on the way.
    void Reserve(int32_t count);
    // Enters id at position; false, keeping the position stored before, when
    // the id is there already (or 0). position receives the stored position.
    bool Insert(uint32_t id, uint32_t& position);
    // The position stored for id, or null.
    const uint32_t* Find(uint32_t id) const;
    void Clear();

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t position = 0;
    };

    size_t Probe(uint32_t id) const;
    void Rehash(size_t size);
    static size_t SizeFor(int32_t count);

    std::vector<Slot> mSlots;
    int32_t mCount = 0;
};

} // namespace Ro3
