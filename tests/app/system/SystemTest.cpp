/*
 * Exercises the platform-independent part of the system: start-up with an installation id, display
 * mode, shutdown, key names, input states and exit settings. TestSystem supplies the platform
 * operations from plain fields and records calls, so no window or device is needed. Initialize
 * registers the object as the one process-wide system and its destructor clears that pointer
 * again, which is why the systems here are locals with short scopes. Tests of input and display
 * skip Initialize and work on a bare system.
 */
#include "app/application/GuiSystemAccess.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/InstallationId.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "app/system/SystemTestDouble.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace SystemTestLocal {

using Ro3::DisplaySettings;
using Ro3::FrameBufferDescription;
using Ro3::String;
using Ro3::System;
using Ro3Test::TestKeyStateTable;
using Ro3Test::TestSystem;

namespace {

// A GUI system that only counts camera rebuilds.
class CameraCountingGui : public Ro3::GuiSystemAccess {
public:
    // The counter belongs to the test and is held by reference, so it has to be declared before
    // the system that receives this object. That way it is still there when the system goes away.
    explicit CameraCountingGui(int& cameraSetups) : mCameraSetups(cameraSetups) {}
    bool Initialize(TiXmlElement*, Ro3::AppConfig*) override { return true; }
    void LoadXml(TiXmlElement*) override {}
    void SetReplacements(Ro3::AppConfig*) override {}
    void Update() override {}
    void Draw() override {}
    void SetDebugFramesVisible(bool) override {}
    bool GetDrawingOff() const override { return false; }
    void SetDrawingOff(bool) override {}
    bool GetDeveloperFlag() const override { return false; }
    void SetDeveloperFlag(bool) override {}
    void SetupCamera() override { ++mCameraSetups; }

private:
    int& mCameraSetups;
};

using ExposedSystem = TestSystem;

// Builds the options from a whole command line, program name included. They are a local that ends
// with this call, so a test reads results from the system and not from the options.
bool InitializeWith(TestSystem& system, const std::string& commandLine)
{
    Ro3::CommandLineOptions options(commandLine.c_str());
    return system.Initialize(nullptr, &options, nullptr, nullptr, nullptr);
}

// The same 16 bytes in both accepted forms: 32 hexadecimal digits, or 24 base64 characters of
// which the last two are padding.
const char* const kHexId = "00112233445566778899aabbccddeeff";
const char* const kBase64Id = "ABEiM0RVZneImaq7zN3u/w==";

} // namespace

TEST(System, InstallationIdIsAcceptedOnlyInItsTwoForms)
{
    // The refused values each break one rule. For "/x==", the 22nd character carries only two bits
    // of the last byte, so its low four bits must be zero: 'w' is 110000, while 'x' is 110001. The
    // value ending in "/wAA" has the right length of 24 but no padding, so it decodes to 24 * 6 /
    // 8 = 18 bytes.
    struct Case {
        const char* value;
        bool accepted;
        const char* stored;
    } cases[] = {
        {kHexId, true, kBase64Id},
        {"00112233445566778899AABBCCDDEEFF", true, kBase64Id},
        {kBase64Id, true, kBase64Id},
        {"ABEiM0RVZneImaq7zN3u/w=", false, ""},          // 23 characters
        {"0011223344556677889 aabbccddeeff", false, ""}, // a blank among the digits
        {"00112233445566778899aabbccddeefg", false, ""}, // not a hexadecimal digit
        {"ABEiM0RVZneImaq7zN3u/w!=", false, ""},          // outside the base64 alphabet
        {"ABEiM0RVZneImaq7zN3u/x==", false, ""},          // bits that 16 bytes never set
        {"ABEiM0RVZneImaq7zN3u/wAA", false, ""},          // 18 bytes, not 16
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        String normalized;
        EXPECT_EQ(Ro3::InstallationId::Normalize(c.value, normalized), c.accepted);
        // The output is compared for accepted values only; what a refused one leaves in it is not
        // laid down here.
        if (c.accepted) {
            EXPECT_STREQ(normalized.GetText(), c.stored);
        }
    }
}

TEST(System, InitializeConvertsAHexadecimalInstallationIdAndLogsIt)
{
    LogCapture log;
    TestSystem system;
    ASSERT_TRUE(InitializeWith(system, std::string("game.exe -installation ") + kHexId + " -game Ski"));
    EXPECT_STREQ(system.GetInstallationId().GetText(), kBase64Id);
    // The logged id is the converted base64 form, not the digits given on the command line.
    EXPECT_TRUE(log.Contains(std::string("converting installationid: ") + kBase64Id));
    EXPECT_TRUE(log.Contains("game = Ski"));
    EXPECT_STREQ(system.GetGameName().GetText(), "Ski");
    EXPECT_EQ(Ro3::GetSystem(), &system);
}

TEST(System, InitializeKeepsTheBase64FormWithoutConverting)
{
    LogCapture log;
    TestSystem system;
    ASSERT_TRUE(InitializeWith(system, std::string("game.exe -installation ") + kBase64Id));
    EXPECT_STREQ(system.GetInstallationId().GetText(), kBase64Id);
    EXPECT_FALSE(log.Contains("converting installationid"));
}

TEST(System, InitializeRefusesAMissingOrMalformedInstallationId)
{
    // A missing parameter and a malformed value have separate messages, and the second quotes the
    // value as it was given.
    struct Case {
        const char* commandLine;
        const char* logged;
    } cases[] = {
        {"game.exe -game Ski", "Error: Parameter 'installation' missing"},
        {"game.exe -installation ABEiM0RVZneImaq7zN3u/w=", "Error: installationid 'ABEiM0RVZneImaq7zN3u/w=' invalid"},
        {"game.exe -installation 0000000000000000000000000000000z",
         "Error: installationid '0000000000000000000000000000000z' invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        LogCapture log;
        // A new system and log for each case, so that neither an id nor a message from one case
        // can satisfy the next.
        TestSystem system;
        EXPECT_FALSE(InitializeWith(system, c.commandLine));
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(system.GetInstallationId().IsEmpty());
    }
}

TEST(System, OnlyOneSystemMayBeInitialized)
{
    TestSystem first;
    ASSERT_TRUE(InitializeWith(first, std::string("game.exe -installation ") + kHexId));
    // Starts after the first system is up, as only the refusal of the second is of interest.
    LogCapture log;
    TestSystem second;
    EXPECT_FALSE(InitializeWith(second, std::string("game.exe -installation ") + kHexId));
    EXPECT_TRUE(log.Contains("Error: System already initialized, only one System allowed"));
    // The refused system must not replace the registered one.
    EXPECT_EQ(Ro3::GetSystem(), &first);
}

TEST(System, DestroyingTheSystemClearsTheProcessWidePointer)
{
    {
        TestSystem system;
        ASSERT_TRUE(InitializeWith(system, std::string("game.exe -installation ") + kHexId));
        EXPECT_EQ(Ro3::GetSystem(), &system);
    }
    // Later tests in the same process depend on this, since Initialize refuses while another
    // system is registered.
    EXPECT_EQ(Ro3::GetSystem(), nullptr);
}

TEST(System, DisplayModeChoosesFormatsByColourDepth)
{
    struct Case {
        int32_t bitsPerPixel;
        int32_t colorFormat;
        int32_t depthFormat;
    } cases[] = {{16, 1, 1}, {8, 1, 1}, {32, 0, 3}, {24, 0, 3}, {-1, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        int cameraSetups = 0;
        ExposedSystem system;
        system.SetGuiSystem(new CameraCountingGui(cameraSetups));
        DisplaySettings settings;
        settings.width = 1024;
        settings.height = 768;
        settings.fullScreen = true;
        settings.bitsPerPixel = c.bitsPerPixel;
        settings.refreshRate = 75;
        FrameBufferDescription description;
        description.stencil = 0;
        // The screen ratio was left at its default, so it is worked out from the size: 1024 / 768
        // is about 1.333. The size, refresh rate and full-screen flag are copied from the settings
        // into the description.
        system.SetDisplayMode(settings, description);

        DisplaySettings storedSettings;
        FrameBufferDescription stored;
        system.GetDisplayMode(storedSettings, stored);
        EXPECT_EQ(stored.colorFormat, c.colorFormat);
        EXPECT_EQ(stored.depthFormat, c.depthFormat);
        EXPECT_EQ(stored.stencil, 0); // the rest of the description is kept
        EXPECT_EQ(stored.fullScreen, 1);
        EXPECT_EQ(stored.refreshRate, 75);
        EXPECT_EQ(stored.width, 1024);
        EXPECT_EQ(stored.height, 768);
        EXPECT_FLOAT_EQ(storedSettings.screenRatio, 1024.0f / 768.0f);
        // One mode change rebuilds the camera exactly once.
        EXPECT_EQ(cameraSetups, 1);
    }
}

TEST(System, DisplayModeKeepsAGivenScreenRatioAndLogsTheMode)
{
    LogCapture log;
    TestSystem system;
    DisplaySettings settings;
    settings.width = 800;
    settings.height = 600;
    settings.bitsPerPixel = 16;
    settings.refreshRate = 60;
    // Differs from 800 / 600, about 1.333, so a ratio that was worked out again would show.
    settings.screenRatio = 1.5f;
    // No GUI system has been set here, so the mode change also has to work without a camera to
    // rebuild.
    system.SetDisplayMode(settings, FrameBufferDescription());
    DisplaySettings stored;
    FrameBufferDescription description;
    system.GetDisplayMode(stored, description);
    EXPECT_FLOAT_EQ(stored.screenRatio, 1.5f);
    EXPECT_TRUE(log.Contains("Setting display mode 800x600, 16bpp, 60Hz, fullscreen=0, screenratio=1.500000"));
}

TEST(System, ShutdownKeepsTheLastErrorMessageAndQuitsEachTime)
{
    LogCapture log;
    TestSystem system;
    system.Shutdown(5, "first %s", "failure");
    system.Shutdown(7, "second %d", 2);
    // Code 0 is a normal end: it is logged without the word Error and leaves the stored text
    // alone, yet it still quits. The text kept is therefore that of the second call, and the quit
    // count reaches 3.
    system.Shutdown(0, "normal end");
    EXPECT_STREQ(system.GetErrorText().GetText(), "second 2");
    EXPECT_EQ(system.quitCount, 3);
    EXPECT_TRUE(log.Contains("System::Shutdown() Error 5: first failure"));
    EXPECT_TRUE(log.Contains("System::Shutdown() Error 7: second 2"));
    EXPECT_TRUE(log.Contains("System::Shutdown() normal end"));
}

TEST(System, ShutdownCutsALongMessage)
{
    TestSystem system;
    const std::string longText(5000, 'x');
    system.Shutdown(1, "%s", longText.c_str());
    // The 5000 characters are cut to 2047, one short of 2048, instead of overrunning or being
    // dropped.
    EXPECT_EQ(system.GetErrorText().GetLength(), 2047);
}

TEST(System, KeyDisplayNames)
{
    TiXmlDocument document;
    // Holds a text for key_space only, so that a key with an entry and a key without one can both
    // be seen.
    document.Parse("<strings><group><s id=\"key_space\">Space bar</s></group></strings>", nullptr,
                   TIXML_ENCODING_UTF8);
    Ro3::StringTable* table = new Ro3::StringTable(document.RootElement());
    table->Build();
    TestSystem system;
    Ro3::CommandLineOptions options((std::string("game.exe -installation ") + kHexId).c_str());
    ASSERT_TRUE(system.Initialize(nullptr, &options, table, nullptr, nullptr));
    // Maps scan codes to engine key codes. Codes 0 to 11 name the function keys, so 9 gives F10.
    // Code 58 stands for a key known only by its character, which is looked up in scanChars.
    system.scanKeys = {{0x44, 9}, {0x3B, 0}, {0x58, 11}, {0x1E, 58}, {0x01, 58}, {0x39, 39},
                       {0x1C, 17}, {0x70, 22}, {0x71, 99}};
    // Both scan codes map to key 58, but only 'a' can be printed. The control character 7 is
    // rejected, and the name falls back to the scan code, "#1".
    system.scanChars = {{0x1E, L'a'}, {0x01, L'\x07'}};
    struct Case {
        int32_t scanCode;
        const wchar_t* expected;
    } cases[] = {
        {0x44, L"F10"},      {0x3B, L"F1"},         {0x58, L"F12"},  {0x1E, L"a"},
        {0x01, L"#1"},       {0x39, L"Space bar"},  {0x1C, L"key_return"},
        {0x70, L"#112"},     {0x71, L"#113"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCode);
        EXPECT_EQ(system.GetKeyDisplayName(c.scanCode), c.expected);
    }
}

TEST(System, KeyStatesComeFromTheKeyStateTable)
{
    TestSystem system;
    // Without a table every key reads as released, and asking is allowed.
    EXPECT_EQ(system.GetKeyState(0, 5), 0.0f);
    EXPECT_FALSE(system.IsShiftDown());
    auto* table = new TestKeyStateTable();
    system.SetKeyStateTable(table);
    // TestSystem turns an engine key into a device key by adding 100, so 134 is engine key 34. Had
    // the system skipped the conversion, it would look up 34 and find nothing.
    table->keys[{0, 134}] = 1.0f; // right Shift, as a device key
    table->keys[{1, 7}] = 0.5f;
    EXPECT_TRUE(system.IsShiftDown());
    EXPECT_FALSE(system.IsControlDown());
    // A combined key code carries the device above the low eight bits and the key within them: (1
    // << 8) | 7 is device 1, key 7. Its state of 0.5 already counts as down.
    EXPECT_TRUE(system.IsKeyDown((1 << 8) | 7));
    EXPECT_FALSE(system.IsKeyDown((1 << 8) | 8));
    EXPECT_FLOAT_EQ(system.GetKeyState(1, 7), 0.5f);
    table->keys[{0, 124}] = 1.0f; // left Control
    EXPECT_TRUE(system.IsControlDown());
}

TEST(System, MouseMovementIsHandedOutOnce)
{
    TestSystem system;
    // Start values other than zero show that the call writes zeros when there is no table.
    float dx = 1.0f;
    float dy = 1.0f;
    system.GetMouseMovement(dx, dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
    auto* table = new TestKeyStateTable();
    table->moveX = 0.25f;
    table->moveY = -0.5f;
    table->mouseX = 10.0f;
    table->mouseY = 20.0f;
    system.SetKeyStateTable(table);
    system.GetMouseMovement(dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.25f);
    EXPECT_FLOAT_EQ(dy, -0.5f);
    // The table clears its movement as it hands it over, so a second read before new movement
    // gives zero. The position below is only copied and is not used up.
    system.GetMouseMovement(dx, dy);
    EXPECT_EQ(dx, 0.0f);
    float x = 0.0f;
    float y = 0.0f;
    system.GetMousePosition(x, y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
}

TEST(System, TheExitLinkIsThePageOpenedAfterTheRunAndEmptyOpensNone)
{
    TestSystem system;
    // The link and the exit URL are one setting: what is set here is read back through GetExitUrl.
    system.SetExitLink("https://example.org/chat");
    EXPECT_STREQ(system.GetExitUrl().GetText(), "https://example.org/chat");
    system.SetExitLink("");
    EXPECT_TRUE(system.GetExitUrl().IsEmpty());
}

TEST(System, ExitTextsAndFlags)
{
    TestSystem system;
    EXPECT_TRUE(system.IsCursorShown());
    EXPECT_FALSE(system.GetSharedFlag());
    system.ShowCursor(false);
    system.SetSharedFlag(true);
    system.SetExitUrl("https://example.org/bye");
    system.SetExitProcess("updater -game ski");
    EXPECT_FALSE(system.IsCursorShown());
    EXPECT_TRUE(system.GetSharedFlag());
    EXPECT_STREQ(system.GetExitUrl().GetText(), "https://example.org/bye");
    EXPECT_STREQ(system.GetExitProcess().GetText(), "updater -game ski");
    // Slots are handed out in rising order from 0, a new one for each call.
    EXPECT_EQ(system.TakeTimerSlot(), 0);
    EXPECT_EQ(system.TakeTimerSlot(), 1);
}

} // namespace SystemTestLocal
