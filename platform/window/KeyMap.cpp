/*
 * Translates key numbers between SDL, DirectInput, Windows and the engine by searching two
 * constant tables from the top. A key event's scancode is first made valid by ScancodeOf, then
 * SdlScancodeToScanCode gives its scan code, and TranslateKeyCode can turn that into an engine
 * code or character. The scan code is what joins the two tables, so a key's scan code must be the
 * same in both. Nothing here changes at run time, so the calls depend on no earlier call.
 */
#include "platform/window/KeyMap.h"

#include <cstring>
#include <type_traits>

namespace Ro3 {

namespace {

// One key of the engine's table. Row order matters, because a search stops at the first match and
// several rows share a value in some columns.
struct KeyRow {
    // Indexed by KeyColumn: scan code, engine code, virtual key, character. A 0 in the character
    // column marks a key without a character of its own.
    int32_t columns[4];
};

// Engine codes 0-11 are F1-F12, 58 stands for any printable character (so the
// letters and digits share it and are told apart by their character).
// Characters are given only where a key produces one of its own; the keypad's
// digits come as text and must not shadow the main digits in the character
// column.
constexpr KeyRow kKeyTable[kKeyTableRows] = {
    {{0x3B, 0, 0x70, 0}},   {{0x3C, 1, 0x71, 0}},   {{0x3D, 2, 0x72, 0}},   {{0x3E, 3, 0x73, 0}},
    {{0x3F, 4, 0x74, 0}},   {{0x40, 5, 0x75, 0}},   {{0x41, 6, 0x76, 0}},   {{0x42, 7, 0x77, 0}},
    {{0x43, 8, 0x78, 0}},   {{0x44, 9, 0x79, 0}},   {{0x57, 10, 0x7A, 0}},  {{0x58, 11, 0x7B, 0}},
    {{0xCD, 12, 0x27, 0}},  {{0xC8, 13, 0x26, 0}},  {{0xCB, 14, 0x25, 0}},  {{0xD0, 15, 0x28, 0}},
    {{0x01, 16, 0x1B, 27}}, {{0x1C, 17, 0x0D, 13}}, {{0x0F, 18, 0x09, 9}},  {{0x1D, 24, 0xA2, 0}},
    {{0x9D, 25, 0xA3, 0}},  {{0xC7, 26, 0x24, 0}},  {{0xCF, 27, 0x23, 0}},  {{0xC9, 28, 0x21, 0}},
    {{0xD1, 29, 0x22, 0}},  {{0xD2, 30, 0x2D, 0}},  {{0xD3, 31, 0x2E, 0}},  {{0x0E, 32, 0x08, 8}},
    {{0x2A, 33, 0xA0, 0}},  {{0x36, 34, 0xA1, 0}},  {{0x38, 35, 0xA4, 0}},  {{0xB8, 36, 0xA5, 0}},
    {{0xDB, 37, 0x5B, 0}},  {{0xDC, 38, 0x5C, 0}},  {{0x39, 39, 0x20, 32}}, {{0x3A, 40, 0x14, 0}},
    {{0x45, 41, 0x90, 0}},  {{0x52, 42, 0x60, 0}},  {{0x4F, 43, 0x61, 0}},  {{0x50, 44, 0x62, 0}},
    {{0x51, 45, 0x63, 0}},  {{0x4B, 46, 0x64, 0}},  {{0x4C, 47, 0x65, 0}},  {{0x4D, 48, 0x66, 0}},
    {{0x47, 49, 0x67, 0}},  {{0x48, 50, 0x68, 0}},  {{0x49, 51, 0x69, 0}},  {{0xB5, 52, 0x6F, 0}},
    {{0x37, 53, 0x6A, 0}},  {{0x4E, 54, 0x6B, 0}},  {{0x4A, 55, 0x6D, 0}},  {{0x9C, 56, 0x0D, 0}},
    {{0x53, 57, 0x6E, 0}},
    // Digits 0-9.
    {{0x0B, 58, '0', '0'}}, {{0x02, 58, '1', '1'}}, {{0x03, 58, '2', '2'}}, {{0x04, 58, '3', '3'}},
    {{0x05, 58, '4', '4'}}, {{0x06, 58, '5', '5'}}, {{0x07, 58, '6', '6'}}, {{0x08, 58, '7', '7'}},
    {{0x09, 58, '8', '8'}}, {{0x0A, 58, '9', '9'}},
    // Letters A-Z.
    {{0x1E, 58, 'A', 'a'}}, {{0x30, 58, 'B', 'b'}}, {{0x2E, 58, 'C', 'c'}}, {{0x20, 58, 'D', 'd'}},
    {{0x12, 58, 'E', 'e'}}, {{0x21, 58, 'F', 'f'}}, {{0x22, 58, 'G', 'g'}}, {{0x23, 58, 'H', 'h'}},
    {{0x17, 58, 'I', 'i'}}, {{0x24, 58, 'J', 'j'}}, {{0x25, 58, 'K', 'k'}}, {{0x26, 58, 'L', 'l'}},
    {{0x32, 58, 'M', 'm'}}, {{0x31, 58, 'N', 'n'}}, {{0x18, 58, 'O', 'o'}}, {{0x19, 58, 'P', 'p'}},
    {{0x10, 58, 'Q', 'q'}}, {{0x13, 58, 'R', 'r'}}, {{0x1F, 58, 'S', 's'}}, {{0x14, 58, 'T', 't'}},
    {{0x16, 58, 'U', 'u'}}, {{0x2F, 58, 'V', 'v'}}, {{0x11, 58, 'W', 'w'}}, {{0x2D, 58, 'X', 'x'}},
    {{0x15, 58, 'Y', 'y'}}, {{0x2C, 58, 'Z', 'z'}},
};

// Ties one SDL key to its scan code and virtual key. The scan codes in the table are all
// different, so going from SDL to a scan code and back gives the same key.
struct SdlKey {
    SDL_Scancode scancode;
    int32_t scanCode;
    int32_t virtualKey;
};

// The physical keys of a PC keyboard. Keys outside the engine table (the
// punctuation keys) still get their scan codes, so settings can store them.
constexpr SdlKey kSdlKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},     {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},           {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},           {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},           {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},           {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},           {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},     {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09},        {SDL_SCANCODE_Q, 0x10, 'Q'},
    {SDL_SCANCODE_W, 0x11, 'W'},           {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'},           {SDL_SCANCODE_T, 0x14, 'T'},
    {SDL_SCANCODE_Y, 0x15, 'Y'},           {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_I, 0x17, 'I'},           {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},           {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD}, {SDL_SCANCODE_RETURN, 0x1C, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0xA2},      {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_S, 0x1F, 'S'},           {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_F, 0x21, 'F'},           {SDL_SCANCODE_G, 0x22, 'G'},
    {SDL_SCANCODE_H, 0x23, 'H'},           {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},           {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},  {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0},      {SDL_SCANCODE_LSHIFT, 0x2A, 0xA0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},  {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'X'},           {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_V, 0x2F, 'V'},           {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_N, 0x31, 'N'},           {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC},      {SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, 0xBF},      {SDL_SCANCODE_RSHIFT, 0x36, 0xA1},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A}, {SDL_SCANCODE_LALT, 0x38, 0xA4},
    {SDL_SCANCODE_SPACE, 0x39, 0x20},      {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70},         {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},         {SDL_SCANCODE_F4, 0x3E, 0x73},
    {SDL_SCANCODE_F5, 0x3F, 0x74},         {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76},         {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},         {SDL_SCANCODE_F10, 0x44, 0x79},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    {SDL_SCANCODE_KP_7, 0x47, 0x67},       {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69},       {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64},       {SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66},       {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61},       {SDL_SCANCODE_KP_2, 0x50, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, 0x63},       {SDL_SCANCODE_KP_0, 0x52, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_F11, 0x57, 0x7A},        {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D},   {SDL_SCANCODE_RCTRL, 0x9D, 0xA3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},  {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C},
    {SDL_SCANCODE_RALT, 0xB8, 0xA5},       {SDL_SCANCODE_PAUSE, 0xC5, 0x13},
    {SDL_SCANCODE_HOME, 0xC7, 0x24},       {SDL_SCANCODE_UP, 0xC8, 0x26},
    {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},     {SDL_SCANCODE_LEFT, 0xCB, 0x25},
    {SDL_SCANCODE_RIGHT, 0xCD, 0x27},      {SDL_SCANCODE_END, 0xCF, 0x23},
    {SDL_SCANCODE_DOWN, 0xD0, 0x28},       {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},
    {SDL_SCANCODE_INSERT, 0xD2, 0x2D},     {SDL_SCANCODE_DELETE, 0xD3, 0x2E},
    {SDL_SCANCODE_LGUI, 0xDB, 0x5B},       {SDL_SCANCODE_RGUI, 0xDC, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
};

} // namespace

// Searching the virtual-key column for 0x0D and returning the scan code gives 0x1C, the main Enter
// key, because its row stands before the keypad's 0x9C. Searching the engine column for 58 stops
// at the digit 0 and gives 0x0B, whichever printable key was meant. Letters are stored in lower
// case in the character column, so 'a' is found there while 'A' yields the fallback.
int32_t TranslateKeyCode(int32_t value, int32_t columnSearched, int32_t columnReturned, int32_t fallback)
{
    // Columns are checked before the search, since they index a four-element array.
    if (columnSearched < 0 || columnSearched > 3 || columnReturned < 0 || columnReturned > 3)
        return fallback;
    for (const KeyRow& row : kKeyTable) {
        // Zeros are compared like other values: looking for character 0 matches the first row, F1.
        if (row.columns[columnSearched] == value)
            return row.columns[columnReturned];
    }
    return fallback;
}

// A 0 can also be a real entry: row 0, column 1 holds F1's engine code 0, the same answer as for a
// row out of range. Callers that must tell them apart have to check the row themselves. The last
// valid row, 88, is the letter Z.
int32_t GetKeyTableValue(int32_t row, int32_t column)
{
    if (row < 0 || row >= kKeyTableRows || column < 0 || column > 3)
        return 0;
    return kKeyTable[row].columns[column];
}

SDL_Scancode ScancodeOf(const SDL_Keysym& key)
{
    // The enumeration's underlying type may be signed or unsigned depending on the compiler, so it
    // is asked for here instead of being assumed.
    std::underlying_type_t<SDL_Scancode> number = 0;
    // The copy below fills number completely and reads no further than the field just when both
    // sizes agree.
    static_assert(sizeof number == sizeof key.scancode);
    // Copying the bytes avoids reading the field as an enumeration value, which it may not hold. A
    // stored -1 in a signed type becomes 18446744073709551615 in the comparison below and is
    // rejected by the single upper-bound test.
    std::memcpy(&number, &key.scancode, sizeof number);
    // A negative number of a signed type turns huge here as well.
    if (static_cast<uint64_t>(number) >= SDL_NUM_SCANCODES)
        return SDL_SCANCODE_UNKNOWN;
    // A number below the limit passes even if no key is named for it; the table searches then
    // simply find no row.
    return static_cast<SDL_Scancode>(number);
}

int32_t SdlScancodeToScanCode(SDL_Scancode scancode)
{
    for (const SdlKey& key : kSdlKeys) {
        if (key.scancode == scancode)
            return key.scanCode;
    }
    // No row has scan code 0, so this answer cannot be confused with a key.
    return 0;
}

// Different keys can share a virtual key: Return and keypad Enter both give 0x0D, though their
// scan codes are 0x1C and 0x9C. Use the scan code where the two must stay apart.
int32_t SdlScancodeToVirtualKey(SDL_Scancode scancode)
{
    for (const SdlKey& key : kSdlKeys) {
        if (key.scancode == scancode)
            return key.virtualKey;
    }
    return 0;
}

// The reverse of SdlScancodeToScanCode over the same table: 0x1E gives SDL_SCANCODE_A. It also
// covers keys the engine table lacks, such as 0x0C for the minus key, and a scan code of 0 ends as
// unknown.
SDL_Scancode ScanCodeToSdlScancode(int32_t scanCode)
{
    for (const SdlKey& key : kSdlKeys) {
        if (key.scanCode == scanCode)
            return key.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

} // namespace Ro3
