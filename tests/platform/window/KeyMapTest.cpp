#include "platform/window/KeyMap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace KeyMapTestLocal {

using namespace Ro3;

TEST(KeyMap, EveryEngineKeyOfTheKeyboardHasOneRowAndEveryScanCodeIsUnique)
{
    std::set<int32_t> scanCodes;
    std::set<int32_t> engineKeys;
    int32_t characterRows = 0;
    for (int32_t row = 0; row < kKeyTableRows; ++row) {
        const int32_t scanCode = GetKeyTableValue(row, KEY_COLUMN_SCAN_CODE);
        const int32_t key = GetKeyTableValue(row, KEY_COLUMN_KEY);
        EXPECT_TRUE(scanCodes.insert(scanCode).second) << "scan code " << scanCode << " twice";
        if (key == 58)
            ++characterRows;
        else
            EXPECT_TRUE(engineKeys.insert(key).second) << "engine key " << key << " twice";
    }
    // Letters and digits share the character code; the mouse codes 19-23 are not keyboard keys.
    EXPECT_EQ(characterRows, 36);
    for (int32_t key = 0; key <= 57; ++key) {
        const bool mouse = key >= 19 && key <= 23;
        EXPECT_EQ(engineKeys.count(key), mouse ? 0u : 1u) << "engine key " << key;
    }
    EXPECT_EQ(GetKeyTableValue(kKeyTableRows, KEY_COLUMN_KEY), 0);
    EXPECT_EQ(GetKeyTableValue(0, 4), 0);
}

TEST(KeyMap, TranslatesBetweenColumnsFirstRowFirst)
{
    struct Case {
        int32_t value, from, to, expected;
    };
    const Case cases[] = {
        {0x44, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, 9},         // F10
        {0x58, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, 11},        // F12
        {0x01, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, 16},        // escape
        {0x1E, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, 58},        // A is a character key
        {0x27, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, 1234},      // semicolon: not in the table
        {17, KEY_COLUMN_KEY, KEY_COLUMN_SCAN_CODE, 0x1C},        // return
        {56, KEY_COLUMN_KEY, KEY_COLUMN_SCAN_CODE, 0x9C},        // keypad enter
        {0x0D, KEY_COLUMN_VIRTUAL_KEY, KEY_COLUMN_KEY, 17},      // return's row comes before the keypad's
        {'A', KEY_COLUMN_VIRTUAL_KEY, KEY_COLUMN_SCAN_CODE, 0x1E},
        {'q', KEY_COLUMN_CHARACTER, KEY_COLUMN_SCAN_CODE, 0x10},
        {' ', KEY_COLUMN_CHARACTER, KEY_COLUMN_KEY, 39},         // space has a key of its own
        {'7', KEY_COLUMN_CHARACTER, KEY_COLUMN_KEY, 58},         // not the keypad's 7
        {'7', KEY_COLUMN_CHARACTER, KEY_COLUMN_SCAN_CODE, 0x08},
        {0x1E, 7, KEY_COLUMN_KEY, 1234},                         // no such column
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateKeyCode(c.value, c.from, c.to, 1234), c.expected)
            << c.value << " from column " << c.from << " to " << c.to;
}

TEST(KeyMap, SdlScancodesGiveTheScanCodesAndVirtualKeysOfTheTable)
{
    // Every keyboard row of the engine table is reachable from an SDL key, with
    // the same virtual key as the table's row.
    for (int32_t row = 0; row < kKeyTableRows; ++row) {
        const int32_t scanCode = GetKeyTableValue(row, KEY_COLUMN_SCAN_CODE);
        const SDL_Scancode scancode = ScanCodeToSdlScancode(scanCode);
        ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "scan code " << scanCode;
        EXPECT_EQ(SdlScancodeToScanCode(scancode), scanCode);
        EXPECT_EQ(SdlScancodeToVirtualKey(scancode), GetKeyTableValue(row, KEY_COLUMN_VIRTUAL_KEY))
            << "scan code " << scanCode;
    }
    struct Case {
        SDL_Scancode scancode;
        int32_t scanCode;
    };
    const Case cases[] = {
        {SDL_SCANCODE_W, 0x11},      {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_F10, 0x44},  {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_AUDIONEXT, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SdlScancodeToScanCode(c.scancode), c.scanCode) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(ScanCodeToSdlScancode(0xFF), SDL_SCANCODE_UNKNOWN);
}

TEST(KeyMap, AKeyEventsScancodeIsReadAsTheNumberItHolds)
{
    struct Case {
        int number;
        SDL_Scancode expected;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDL_SCANCODE_A},
        {SDL_NUM_SCANCODES - 1, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1)},
        // Numbers no scancode has, as anyone pushing events may send them.
        {SDL_NUM_SCANCODES, SDL_SCANCODE_UNKNOWN},
        {100000, SDL_SCANCODE_UNKNOWN},
        {-1, SDL_SCANCODE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SDL_Keysym key;
        SDL_zero(key);
        static_assert(sizeof c.number == sizeof key.scancode);
        std::memcpy(&key.scancode, &c.number, sizeof c.number);
        EXPECT_EQ(ScancodeOf(key), c.expected) << c.number;
    }
}

} // namespace KeyMapTestLocal
