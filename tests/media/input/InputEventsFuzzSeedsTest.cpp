// The seeds of the input events fuzz target are the input tests' scenarios
// written as event scripts: keys pressed and released, the pointer leaving
// and coming back with a button held, motion and the wheel, a lost focus, a
// joystick, and values no device should send. This test checks that the
// committed seeds are still what the scenarios make and that each plays as
// its test expects; RO3_WRITE_FUZZ_SEEDS rewrites them.
#include "fuzz/InputEventScript.h"

#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace InputEventsFuzzSeedsTestLocal {

using Ro3Fuzz::InputRecord;

enum Operation : uint8_t {
    KEYBOARD_ITEM = 0,
    MOUSE_ITEM = 1,
    JOYSTICK = 2,
    CURSOR = 3,
    PASS = 4,
    POST = 5,
    APPLY = 6,
    KEY_STATE = 7,
    INSERT = 8,
    FOCUS_LOST = 9,
    RESET = 10,
    MOUSE_READ = 11,
    CLOCK = 12,
};

uint32_t Size(int16_t width, int16_t height)
{
    return static_cast<uint16_t>(width) | static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16;
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct Seed {
    std::string name;
    std::vector<InputRecord> records;
    std::vector<std::string> journal;
};

std::vector<Seed> Seeds()
{
    const uint32_t press = 0x80;
    const uint32_t button0 = Ro3::kMouseOffsetButton0;
    return {
        {"keys.bin",
         {{KEYBOARD_ITEM, 30, press, 100}, {KEYBOARD_ITEM, 30, 0, 120}, {PASS}, {KEY_STATE, 0, 30, 0},
          {KEYBOARD_ITEM, 31, press, 130}, {PASS}, {APPLY, 0, 0, 0}, {KEY_STATE, 0, 31, 0}},
         {"0/30/1", "0/30/0", "state 0/30=0", "0/31/1", "state 0/31=1"}},
        {"mouse_leave.bin",
         {{CURSOR, 10, 12, Size(640, 480)}, {MOUSE_ITEM, static_cast<int32_t>(button0), press, 0}, {PASS},
          {CURSOR, -5, 12, Size(640, 480)}, {PASS}, {CURSOR, 20, 12, Size(640, 480)}, {PASS}, {POST}, {APPLY},
          {KEY_STATE, 1, 1000, 0}, {MOUSE_READ}},
         {"1/-1000/0.015625", "1/-1001/0.025", "1/1000/1", "1/1000/0", "1/-1000/0.03125", "1/1000/1",
          "state 1/1000=1"}},
        {"wheel_motion.bin",
         {{MOUSE_ITEM, static_cast<int32_t>(Ro3::kMouseOffsetX), 5, 0},
          {MOUSE_ITEM, static_cast<int32_t>(Ro3::kMouseOffsetY), static_cast<uint32_t>(-3), 0},
          {MOUSE_ITEM, static_cast<int32_t>(Ro3::kMouseOffsetWheel), static_cast<uint32_t>(-240), 0},
          {PASS}, {POST}, {MOUSE_READ}},
         {"1/-1003/5", "1/-1004/-3", "1/-1005/-2"}},
        {"focus.bin",
         {{KEYBOARD_ITEM, 30, press, 0}, {FOCUS_LOST, 0, 0, 1}, {PASS}, {PASS}, {FOCUS_LOST, 0, 0, 0}, {PASS},
          {KEYBOARD_ITEM, 31, press, 0}, {PASS}},
         {"0/-1/0", "0/31/1"}},
        {"joystick.bin",
         {{JOYSTICK, 0, 0, 1}, {PASS}, {JOYSTICK, 0, 32768, 1}, {PASS}, {JOYSTICK, 1, 32768 + 327, 0}, {PASS}},
         {"2/-2000/-1", "2/2000/1", "2/-2000/1.52588e-05", "2/2000/0"}},
        {"bad_values.bin",
         {{CURSOR, 0, 0, Size(0, 0)},
          {MOUSE_ITEM, static_cast<int32_t>(button0 + 2), press, 0},
          {MOUSE_ITEM, 99, 1, 0},
          {KEYBOARD_ITEM, -1, press, 0},
          {KEYBOARD_ITEM, std::numeric_limits<int32_t>::min(), press, 0},
          {INSERT, 7, 5, Bits(std::numeric_limits<float>::quiet_NaN())},
          {INSERT, -3, 4000000, Bits(1.0f)},
          {RESET, 99},
          {CLOCK, 0, 0, 0xFFFFFFFFu},
          {PASS},
          {POST},
          {APPLY, 0, 0, 0x7FFFFFFF},
          {KEY_STATE, std::numeric_limits<int32_t>::max(), 0x80000000u, 0},
          {KEY_STATE, 0, 0x80000000u, 0},
          {KEY_STATE, 2, 5000, 0},
          {JOYSTICK, -7, 0xFFFFFFFFu, 0xFFFFFFFFu},
          {PASS}},
         {}},
    };
}

std::vector<uint8_t> Bytes(const Seed& seed)
{
    std::vector<uint8_t> bytes;
    for (const InputRecord& record : seed.records)
        Ro3Fuzz::AppendInputRecord(bytes, record);
    return bytes;
}

TEST(InputEventsFuzzSeeds, SeedsAreTheTestsScenariosAndPlayAsTheyExpect)
{
    for (const Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> bytes = Bytes(seed);
        Ro3Test::CompareOrRewriteSeed("input_events_fuzz", seed.name, bytes);
        Ro3Fuzz::InputScriptPlayer player;
        EXPECT_TRUE(player.Play(bytes.data(), bytes.size()));
        if (!seed.journal.empty()) {
            EXPECT_EQ(player.GetJournal(), seed.journal);
        }
        EXPECT_LE(player.GetTable().GetDeviceCount(), 3);
    }
}

// What the seed of bad values does, spelled out: nothing leaves its table,
// kinds that do not exist get no table, a client area without size gives no
// positions.
TEST(InputEventsFuzzSeeds, BadValuesStayInsideTheTables)
{
    const std::vector<Seed> seeds = Seeds();
    const std::vector<uint8_t> bytes = Bytes(seeds.back());
    Ro3Fuzz::InputScriptPlayer player;
    ASSERT_TRUE(player.Play(bytes.data(), bytes.size()));
    const std::vector<std::string>& journal = player.GetJournal();
    for (const std::string& entry : journal)
        EXPECT_EQ(entry.find("/-100"), std::string::npos) << entry;
    // Device 0 reads its first entry for the lowest key; the keyboard's key
    // -1 item was a reset, and the huge kind reads 0 without a table.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "state 2147483647/-2147483648=0"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "state 0/-2147483648=0"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "1/1002/1"), journal.end());
    EXPECT_EQ(player.GetTable().GetDeviceCount(), 3);
}

} // namespace InputEventsFuzzSeedsTestLocal
