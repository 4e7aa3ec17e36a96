/*
 * Checks how NullSystem translates between scan codes, virtual keys, characters and key numbers,
 * and which key events it sends for window messages. KeyEventRecorder puts itself in place of the
 * shared key event factory, so it has to exist while messages are dispatched. Messages go in
 * through DispatchMessage, and the tests read the results from the recorder's list. The last test
 * separates handling a quit message from asking to quit.
 */
#include "app/system/NullSystem.h"
#include "app/system/PlatformFactories.h"

#include <gtest/gtest.h>

#include <vector>

namespace WinSystemKeysTestLocal {

using namespace Ro3;

namespace {
// Records the key events the window procedure sends.
class KeyEventRecorder {
public:
    KeyEventRecorder()
    {
        // Returning null means that no event object is made; the fields alone are kept.
        GetPlatformFactories().keyEvent = [this](const KeyEventFields& fields) -> Event* {
            sent.push_back(fields);
            return nullptr;
        };
    }
    // The installed function holds a pointer to this recorder, so it must be gone before the
    // recorder is.
    ~KeyEventRecorder() { GetPlatformFactories().Clear(); }
    std::vector<KeyEventFields> sent;
};

WindowMessage Key(WindowMessage::Kind kind, int32_t virtualKey)
{
    WindowMessage message;
    message.kind = kind;
    message.virtualKey = virtualKey;
    return message;
}

WindowMessage Character(wchar_t character)
{
    WindowMessage message;
    message.kind = WindowMessage::Character;
    message.character = character;
    return message;
}
} // namespace

TEST(WinSystemKeys, TranslationsGoThroughTheKeyTable)
{
    NullSystem system;
    EXPECT_EQ(system.ScanCodeToKey(0x44), 9);    // F10
    EXPECT_EQ(system.ScanCodeToKey(0x1E), 58);   // A
    EXPECT_EQ(system.ScanCodeToKey(0x27), 58);   // not in the table
    EXPECT_EQ(system.ScanCodeToChar(0x1E), L'a');
    EXPECT_EQ(system.ScanCodeToChar(0x39), L' ');
    EXPECT_EQ(system.CharToKey(L' '), 39);
    EXPECT_EQ(system.CharToKey(L'x'), 58);
    EXPECT_EQ(system.CharToKey(L'\r'), 17);
    EXPECT_EQ(system.CharToScanCode(L'q'), 0x10);
    EXPECT_EQ(system.CharToScanCode(L'Q'), 0x10);
    EXPECT_EQ(system.CharToScanCode(L'5'), 0x06);
    // The space works in one direction only: 0x39 gives a space above, but a space gives scan code
    // 0.
    EXPECT_EQ(system.CharToScanCode(L' '), 0);
    EXPECT_EQ(system.TranslateVirtualKey(0x25), 14);  // left arrow
    EXPECT_EQ(system.TranslateVirtualKey(0xBA), 58);
    struct Case {
        int32_t device, key, expected;
    };
    // For device 1, key 19 gives 0 and key 23 gives 4, while their outer neighbours 18 and 24 give
    // -1. Device 0 answers with scan codes, and with 0 for the unknown key 99.
    const Case devices[] = {{1, 19, 0},     {1, 23, 4},    {1, 24, -1}, {1, 18, -1},
                            {0, 17, 0x1C},  {0, 57, 0x53}, {0, 99, 0},  {2, 16, 0x01}};
    for (const Case& c : devices)
        EXPECT_EQ(system.KeyToDeviceKey(c.device, c.key), c.expected) << c.device << "/" << c.key;
}

TEST(WinSystemKeys, DisplayNamesOfStoredScanCodes)
{
    NullSystem system;
    EXPECT_EQ(system.GetKeyDisplayName(0x44), L"F10");
    EXPECT_EQ(system.GetKeyDisplayName(0x1E), L"a");
    EXPECT_EQ(system.GetKeyDisplayName(0xCB), L"key_left");
    // A code without a name is shown as its decimal number, so 0xFE becomes #254.
    EXPECT_EQ(system.GetKeyDisplayName(0xFE), L"#254");
}

TEST(WinSystemKeys, ALetterIsSentByItsCharacterAndReleaseAnArrowByItsKeys)
{
    KeyEventRecorder recorder;
    NullSystem system;
    ASSERT_TRUE(system.DispatchMessage(Key(WindowMessage::KeyDown, 'A')));
    // The key message of a letter sends nothing on its own; the press is sent with the character
    // message that follows.
    EXPECT_TRUE(recorder.sent.empty());
    system.DispatchMessage(Character(L'A'));
    system.DispatchMessage(Key(WindowMessage::KeyUp, 'A'));
    system.DispatchMessage(Key(WindowMessage::KeyDown, 0x25));
    system.DispatchMessage(Key(WindowMessage::KeyUp, 0x25));
    system.DispatchMessage(Key(WindowMessage::KeyDown, 0x20));
    ASSERT_EQ(recorder.sent.size(), 5u);
    struct Expected {
        int32_t key;
        wchar_t value;
        uint8_t state;
    };
    // State 0 is a press and 1 a release. The letter is pressed as A but released as a, because
    // the release carries the character of the key and not the one typed. The arrow has no
    // character, and the space is sent straight from its key message.
    const Expected expected[] = {{58, L'A', 0}, {58, L'a', 1}, {14, 0, 0}, {14, 0, 1}, {39, L' ', 0}};
    for (size_t i = 0; i < recorder.sent.size(); ++i) {
        EXPECT_EQ(recorder.sent[i].device, 0);
        EXPECT_EQ(recorder.sent[i].key, expected[i].key) << i;
        EXPECT_EQ(recorder.sent[i].value, expected[i].value) << i;
        EXPECT_EQ(recorder.sent[i].state, expected[i].state) << i;
    }
    // A character with a key of its own (return) comes from its key message only.
    system.DispatchMessage(Character(L'\r'));
    EXPECT_EQ(recorder.sent.size(), 5u);
}

TEST(WinSystemKeys, TheQuitMessageEndsDispatching)
{
    NullSystem system;
    WindowMessage quit;
    quit.kind = WindowMessage::Quit;
    // False tells the caller to stop dispatching. Handling the message does not mark a quit as
    // posted; only the call to Quit below does.
    EXPECT_FALSE(system.DispatchMessage(quit));
    EXPECT_FALSE(system.IsQuitPosted());
    system.Quit();
    EXPECT_TRUE(system.IsQuitPosted());
}

} // namespace WinSystemKeysTestLocal
