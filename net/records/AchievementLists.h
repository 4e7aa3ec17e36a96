#pragma once
// The achievement lists of the server's answers: pairs (achievement, value),
// tournament achievements of five integers and achievement records of six.
#include <array>
#include <cstdint>
#include <vector>

namespace Ro3 {

template <int N> class IntegerTupleList {
public:
    using Entry = std::array<int32_t, N>;

    void Append(const Entry& entry) { mEntries.push_back(entry); }
    // Ignores an index outside the list.
    void RemoveAt(int32_t index)
    {
        if (index >= 0 && index < GetQuantity())
            mEntries.erase(mEntries.begin() + index);
    }
    void Assign(const IntegerTupleList& other) { mEntries = other.mEntries; }
    void Clear() { mEntries.clear(); }
    int32_t GetQuantity() const { return static_cast<int32_t>(mEntries.size()); }
    const Entry& operator[](int32_t index) const { return mEntries[static_cast<size_t>(index)]; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    std::vector<Entry>& GetEntries() { return mEntries; }

private:
    std::vector<Entry> mEntries;
};

using AchievementPairList = IntegerTupleList<2>;
using TournamentAchievementList = IntegerTupleList<5>;
using AchievementRecordList = IntegerTupleList<6>;
using AchievementConfigList = IntegerTupleList<5>;

} // namespace Ro3
