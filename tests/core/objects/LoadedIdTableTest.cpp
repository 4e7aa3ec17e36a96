// The table of a load's stored ids: every id entered is found with its own
// position, whether ids are spread hashes or numbers counted from 1, before
// and after the table grows past what was reserved; an id entered twice keeps
// its first position; id 0 is never entered.
#include "core/objects/LoadedIdTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace LoadedIdTableTestLocal {

using Ro3::LoadedIdTable;

namespace {

std::vector<uint32_t> CountedIds(uint32_t count)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= count; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<uint32_t> HashedIds(uint32_t count)
{
    std::mt19937 random(11);
    std::vector<uint32_t> ids;
    while (ids.size() < count) {
        const uint32_t id = random();
        if (id != 0)
            ids.push_back(id);
    }
    return ids;
}

// Ids that all fall on the same slot of a small table before mixing.
std::vector<uint32_t> StridedIds(uint32_t count)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= count; ++i)
        ids.push_back(i << 16);
    return ids;
}

} // namespace

TEST(LoadedIdTable, EveryIdIsFoundAtItsPosition)
{
    const struct {
        const char* name;
        std::vector<uint32_t> ids;
        int32_t reserved;
    } cases[] = {
        {"counted", CountedIds(5000), 5000},
        {"hashed", HashedIds(5000), 5000},
        {"strided", StridedIds(5000), 5000},
        {"hashed, grown past the room reserved", HashedIds(20000), 100},
        {"counted, nothing reserved", CountedIds(3000), 0},
    };
    for (const auto& c : cases) {
        LoadedIdTable table;
        table.Reserve(c.reserved);
        uint32_t expected = 0;
        for (uint32_t id : c.ids) {
            uint32_t position = expected;
            // Hashed ids may repeat: the repeat keeps its first position.
            if (table.Insert(id, position))
                ++expected;
        }
        EXPECT_EQ(table.GetCount(), static_cast<int32_t>(expected)) << c.name;
        std::vector<bool> seen(expected, false);
        for (uint32_t id : c.ids) {
            const uint32_t* position = table.Find(id);
            ASSERT_NE(position, nullptr) << c.name << " id " << id;
            ASSERT_LT(*position, expected) << c.name;
            seen[*position] = true;
        }
        for (uint32_t i = 0; i < expected; ++i)
            EXPECT_TRUE(seen[i]) << c.name << " position " << i;
    }
}

TEST(LoadedIdTable, RepeatKeepsTheFirstPositionAndAbsentIdsAreNotFound)
{
    LoadedIdTable table;
    uint32_t position = 7;
    EXPECT_TRUE(table.Insert(42, position));
    position = 9;
    EXPECT_FALSE(table.Insert(42, position));
    EXPECT_EQ(position, 7u);
    ASSERT_NE(table.Find(42), nullptr);
    EXPECT_EQ(*table.Find(42), 7u);
    EXPECT_EQ(table.Find(43), nullptr);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(LoadedIdTable, ZeroIsNeverEnteredAndClearForgetsAll)
{
    LoadedIdTable table;
    uint32_t position = 1;
    EXPECT_FALSE(table.Insert(0, position));
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.GetCount(), 0);
    for (uint32_t id = 1; id <= 100; ++id) {
        position = id;
        table.Insert(id, position);
    }
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    for (uint32_t id = 1; id <= 100; ++id)
        EXPECT_EQ(table.Find(id), nullptr);
    position = 3;
    EXPECT_TRUE(table.Insert(5, position));
    EXPECT_EQ(*table.Find(5), 3u);
}

} // namespace LoadedIdTableTestLocal
