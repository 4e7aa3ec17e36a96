/*
 * Drives an Application through test doubles and checks how it routes events, sends statistics,
 * reports session errors, encrypts text and answers developer keys. Two fixtures build an
 * application adopted by a test system. The doubles append short strings such as "event:top" to
 * one shared Journal, and tests compare that journal to prove both who was called and in which
 * order. The service factories, the current console page, the default XML sources and the
 * encryption key override are shared by the whole process, so a test that changes one resets it
 * before the next test runs.
 */
#include "app/application/Application.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SessionErrors.h"
#include "app/application/TextEncryptionKey.h"
#include "app/config/XmlDocumentLoader.h"
#include "app/console/PropertyContainer.h"
#include "app/application/ApplicationTestDoubles.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"
#include "core/files/FileIO.h"
#include "core/objects/Rtti.h"
#include "core/system/LogCategories.h"
#include "app/console/ConsolePage.h"
#include "app/text/StringTable.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ServiceFactoriesScope.h"
#include "app/system/SystemTestDouble.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ApplicationEventsTestLocal {

using namespace Ro3Test;

namespace {

// Three modes are opened bottom first, so top is the first to be offered an event. The journal is
// declared before the application and the modes because they are built on it; members are
// destroyed in reverse order, so it also outlives them.
struct Events : public ::testing::Test {
    // First, so that it gives the table back after every other member is gone.
    ServiceFactoriesScope services;
    Events() : app(journal), bottom(journal, "bottom"), middle(journal, "middle"), top(journal, "top")
    {
        EXPECT_TRUE(system.Adopt(&app));
        app.OpenMode(&bottom, nullptr);
        app.OpenMode(&middle, nullptr);
        app.OpenMode(&top, nullptr);
        journal.clear();
    }
    ~Events() override
    {
        // The modes are declared after the application and are therefore destroyed before it.
        // Closing them here keeps the application from holding pointers to destroyed modes. The
        // factories are cleared as well because a test may have installed a lambda that captures
        // this fixture or one of its own locals.
        app.CloseAllModes();
        Ro3::GetServiceFactories().Clear();
    }

    Journal journal;
    TestSystem system;
    TestApplication app;
    JournalMode bottom;
    JournalMode middle;
    JournalMode top;
};

// Sends each character as a key press of the first keyboard.
void Type(Ro3::Application& app, const std::wstring& text)
{
    // Each character goes out under the same key number, 58, on device 0, so the hidden sequence
    // can only be recognised by the character. The tests that call this hold a
    // KeyEventReaderScope, which supplies the reader for these test events.
    for (wchar_t character : text) {
        Ro3::Ptr<TestInputKeyEvent> event = new TestInputKeyEvent(0, 58, character);
        app.HandleEvent(event);
    }
}

} // namespace

// The walk starts at the mode opened last and stops at the first one that takes the event. With
// bottom, middle and top at indices 0, 1 and 2, top declines, middle accepts, bottom is not asked,
// and the dispatch index stays at 1 after the call.
TEST_F(Events, AnEventWithoutTargetGoesDownTheModesUntilOneTakesIt)
{
    middle.takesEvents = true;
    Ro3::Ptr<Ro3::Event> event = new Ro3::Event();
    EXPECT_TRUE(app.HandleEvent(event));
    EXPECT_EQ(journal, (Journal{"event:top", "event:middle"}));
    EXPECT_EQ(app.GetDispatchIndex(), 1);

    // Token replacement now asks only the mode that took the event.
    journal.clear();
    std::wstring text = L"x";
    app.ReplaceTokensWide(text);
    EXPECT_EQ(journal, (Journal{"tokens:middle"}));
}

// When all modes decline, the dispatch index is -1 and token replacement asks the whole stack from
// the top down. A null event is answered with false.
TEST_F(Events, AnEventNoModeTakesIsNotHandled)
{
    Ro3::Ptr<Ro3::Event> event = new Ro3::Event();
    EXPECT_FALSE(app.HandleEvent(event));
    EXPECT_EQ(journal, (Journal{"event:top", "event:middle", "event:bottom"}));
    EXPECT_EQ(app.GetDispatchIndex(), -1);

    journal.clear();
    std::wstring text = L"x";
    app.ReplaceTokensWide(text);
    EXPECT_EQ(journal, (Journal{"tokens:top", "tokens:middle", "tokens:bottom"}));
    EXPECT_FALSE(app.HandleEvent(nullptr));
}

// The bottom mode does not take events here, yet HandleEvent returns true: an event with an open
// target counts as handled once that mode has received it, and the modes above are not asked.
TEST_F(Events, AnEventForAnOpenModeGoesOnlyToIt)
{
    Ro3::Ptr<Ro3::Event> event = new Ro3::Event(&bottom);
    EXPECT_TRUE(app.HandleEvent(event));
    EXPECT_EQ(journal, (Journal{"event:bottom"}));
}

// The target was never opened. The event is swallowed instead of being offered to the open modes,
// so the result is true, the journal stays empty and only the log tells what happened.
TEST_F(Events, AnEventForAClosedModeIsConsumedWithAWarning)
{
    JournalMode closed(journal, "closed");
    LogCapture log;
    Ro3::Ptr<Ro3::Event> event = new Ro3::Event(&closed);
    EXPECT_TRUE(app.HandleEvent(event));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.Contains("received networkevent for inactive mode"));
}

TEST_F(Events, PropertiesReplaceTheirTokens)
{
    app.GetProperties()->SetString("edition", "gold");
    app.GetProperties()->SetString("game", "ski");
    // A name that occurs twice is replaced in both places, and a name without a property keeps its
    // text and its brackets, as [other] does.
    std::wstring text = L"[game] in [edition], [edition]! [other]";
    app.ReplaceTokensWide(text);
    EXPECT_EQ(text, L"ski in gold, gold! [other]");
    Ro3::String narrow = "[game]";
    app.ReplaceTokens(narrow);
    EXPECT_STREQ(narrow.GetText(), "ski");
}

// The scope must put back whatever reader it found, not merely a default one. A counting reader is
// installed first, so its return can be seen by calling it.
TEST(KeyEventReader, TheTestReaderLeavesTheReaderItFoundInstalled)
{
    ServiceFactoriesScope services;
    const auto installed = Ro3::GetServiceFactories().keyEventReader;
    int calls = 0;
    Ro3::GetServiceFactories().keyEventReader = [&calls](const Ro3::Event&, Ro3::KeyEventFields&) {
        ++calls;
        return false;
    };
    Ro3::Ptr<TestInputKeyEvent> key(new TestInputKeyEvent(0, 17, L'q'));
    Ro3::KeyEventFields fields;
    {
        KeyEventReaderScope reader;
        EXPECT_TRUE(Ro3::GetServiceFactories().keyEventReader(*key, fields));
        EXPECT_EQ(fields.key, 17);
    }
    const auto after = Ro3::GetServiceFactories().keyEventReader;
    // The original reader goes back before the assertion below, which may leave the test early.
    // Otherwise the table could keep a lambda that refers to the local counter.
    Ro3::GetServiceFactories().keyEventReader = installed;
    ASSERT_TRUE(after);
    EXPECT_FALSE(after(*key, fields));
    // The call inside the scope went to the test reader, so only the call after it was counted.
    EXPECT_EQ(calls, 1);
}

// Progress through the sequence is kept by the application between events: four letters leave the
// mode off, and the fifth, sent by a separate call, completes it.
TEST_F(Events, TheHiddenSequenceSwitchesTheTvModeOn)
{
    KeyEventReaderScope reader;
    Type(app, L"PLWK");
    EXPECT_FALSE(app.IsTvModeOn());
    Type(app, L"X");
    EXPECT_TRUE(app.IsTvModeOn());
}

// P and L match, the second P breaks the sequence and is not counted as a new start, so the
// following L, W, K and X match nothing. In the second call A is a mismatch too, and the full
// sequence after it succeeds.
TEST_F(Events, AWrongLetterRestartsTheHiddenSequence)
{
    KeyEventReaderScope reader;
    // "P" after "PL" is a mismatch that is not itself a new first letter.
    Type(app, L"PLPLWKX");
    EXPECT_FALSE(app.IsTvModeOn());
    Type(app, L"APLWKX");
    EXPECT_TRUE(app.IsTvModeOn());
}

TEST_F(Events, TheHiddenSequenceIsIgnoredWhileShiftIsDown)
{
    KeyEventReaderScope reader;
    // Shift is read from the system's key state table and not from the event, so the table has to
    // be in place before the letters are sent. All five letters then arrive in the right order and
    // still have no effect.
    auto* table = new TestKeyStateTable();
    table->keys[{0, 133}] = 1.0f; // left Shift, as a device key of the test system
    system.SetKeyStateTable(table);
    Type(app, L"PLWKX");
    EXPECT_FALSE(app.IsTvModeOn());
}

TEST_F(Events, DeveloperKeysChangeTheTimeScaleAndStopThere)
{
    KeyEventReaderScope reader;
    // A second application is used because the fixture's own was not started with the developer
    // flag; that one serves at the end as the counterexample.
    TestApplication developer(journal);
    Ro3::CommandLineOptions options("game.exe -developer 1");
    developer.PreStartup(nullptr, &options); // fails later for want of -game, after the developer flag
    ASSERT_TRUE(developer.IsDeveloper());
    // Key 5 halves the scale, key 6 sets it back to 1 and key 7 doubles it. The cases build on
    // each other: 1 becomes 0.5, then 0.25, then 1, then 2, then 4, so their order matters.
    struct Case {
        int32_t key;
        double timeScale;
    } cases[] = {{5, 0.5}, {5, 0.25}, {6, 1.0}, {7, 2.0}, {7, 4.0}};
    for (const Case& c : cases) {
        Ro3::Ptr<TestInputKeyEvent> event = new TestInputKeyEvent(0, c.key, 0);
        EXPECT_TRUE(developer.HandleEvent(event));
        EXPECT_DOUBLE_EQ(developer.GetTimeScale(), c.timeScale);
    }
    // A release, another device or a non-developer application changes nothing.
    Ro3::Ptr<TestInputKeyEvent> release = new TestInputKeyEvent(0, 5, 0, 1);
    developer.HandleEvent(release);
    Ro3::Ptr<TestInputKeyEvent> mouse = new TestInputKeyEvent(1, 5, 0);
    developer.HandleEvent(mouse);
    Ro3::Ptr<TestInputKeyEvent> plain = new TestInputKeyEvent(0, 5, 0);
    app.HandleEvent(plain);
    EXPECT_DOUBLE_EQ(developer.GetTimeScale(), 4.0);
    EXPECT_DOUBLE_EQ(app.GetTimeScale(), 1.0);
}

TEST_F(Events, PushEventsReachTheMenuAndThenTheModes)
{
    // The push-event type records belong to the network layer; a test record
    // stands in when that layer has not registered its own.
    const Ro3::Rtti* record = Ro3::Rtti::Find("PushEvents.PushEventAccountBalance");
    // Static storage keeps the record alive after this test, since it was made under a name that
    // Rtti::Find looks up.
    static std::unique_ptr<Ro3::Rtti> ownRecord;
    if (record == nullptr) {
        ownRecord = std::make_unique<Ro3::Rtti>("PushEvents.PushEventAccountBalance", &Ro3::Event::TYPE);
        record = ownRecord.get();
    }
    // The class is local to the test, so the application can recognise the event only by the
    // record that GetType returns. The record is held by reference and must outlive the event.
    class PushEvent : public Ro3::Event {
    public:
        explicit PushEvent(const Ro3::Rtti& type) : type(type) {}
        const Ro3::Rtti& GetType() const override { return type; }
        const Ro3::Rtti& type;
    };
    // The factory has to be installed before Startup, after which GetMenuMode returns the menu
    // made here. It is then opened on top of the fixture's three modes.
    Ro3::GetServiceFactories().menuMode = [this] { return new MenuJournalMode(journal, "menu"); };
    app.Startup(nullptr);
    app.OpenMode(app.GetMenuMode(), nullptr);
    journal.clear();
    Ro3::Ptr<Ro3::Event> event = new PushEvent(*record);
    app.HandleEvent(event);
    ASSERT_FALSE(journal.empty());
    // The application first tells the menu about the balance and then sends the same event through
    // the modes, where the menu, being on top, is the first to be asked.
    EXPECT_EQ(journal.front(), "menu:balance");
    EXPECT_EQ(journal[1], "event:menu");
}

TEST_F(Events, StatisticsAreSentOnlyWhenDueOrForced)
{
    auto* ads = new JournalAdManager(journal);
    // The test keeps this pointer after the factory has handed the manager over, so that it can
    // empty the network data later on.
    ads->networkData = "adstats";
    Ro3::GetServiceFactories().adManager = [ads](Ro3::AppConfig*, Ro3::ProfileConfigAccess*) { return ads; };
    app.Startup(nullptr);
    app.GetProperties()->SetString("edition", "gold");
    TestProfile profile;
    profile.playerStatistics = "p1";
    LogCapture log(Ro3::gLogSendstatistics, Ro3::LOG_INFO);

    // The first sending is never held back.
    TestBatch first;
    // The result is the number of commands appended: one for the player's statistics and one for
    // the ad statistics. The last time starts at -3600, so at time 0 the difference is already a
    // full hour and the unforced call goes through.
    EXPECT_EQ(app.SendStatistics(&first, &profile, false), 2);
    EXPECT_EQ(first.commands, (std::vector<std::string>{"stats_player:p1:gold:ABEiM0RVZneImaq7zN3u/w==",
                                                        "stats_omra:adstats:gold"}));
    EXPECT_TRUE(log.Contains("Send playerstats"));
    EXPECT_TRUE(log.Contains("Send omra adstats"));
    EXPECT_TRUE(log.Contains("Send statistics: last=-3600.000000 diff=3600.000000"));
    EXPECT_DOUBLE_EQ(app.GetLastStatisticsTime(), -3600.0); // callers reset the time themselves

    // A batch that already carries statistics gets none.
    EXPECT_EQ(app.SendStatistics(&first, &profile, true), 0);
    EXPECT_TRUE(log.Contains("Don't re-append statistics."));
    EXPECT_EQ(app.SendStatistics(nullptr, &profile, true), 0);

    // After a reset, an hour must pass unless the sending is forced.
    app.ResetStatisticsTime();
    // The reset sets the last time to 0 and the update moves the clock to 60 seconds, well short
    // of the hour. The refused batch stays empty, which is why the forced call can fill the same
    // batch afterwards.
    app.Update(60.0);
    TestBatch early;
    EXPECT_EQ(app.SendStatistics(&early, &profile, false), 0);
    EXPECT_TRUE(early.commands.empty());
    EXPECT_TRUE(log.Contains("Don't send statistics: last=0.000000 diff=60.000000"));
    EXPECT_EQ(app.SendStatistics(&early, &profile, true), 2);
    EXPECT_EQ(journal.back(), "ads:forced");

    // Nothing to send.
    profile.playerStatistics.clear();
    ads->networkData.clear();
    TestBatch empty;
    EXPECT_EQ(app.SendStatistics(&empty, &profile, true), 0);
    EXPECT_TRUE(log.Contains("No statistics to send."));
}

// Both ends of the named range are checked: 0 and 16 have names, while -1 and 17 give nullptr, so
// a caller must test the result before using it.
TEST(SessionErrors, NamesOfTheCodes)
{
    EXPECT_STREQ(Ro3::GetSessionErrorName(0), L"ERROR_OK");
    EXPECT_STREQ(Ro3::GetSessionErrorName(3), L"ERROR_INVALIDVERSION");
    EXPECT_STREQ(Ro3::GetSessionErrorName(10), L"ERROR_MULTIPLEACCESS");
    EXPECT_STREQ(Ro3::GetSessionErrorName(16), L"ERROR_WRONGPACKETHASH");
    EXPECT_EQ(Ro3::GetSessionErrorName(17), nullptr);
    EXPECT_EQ(Ro3::GetSessionErrorName(-1), nullptr);
}

TEST(SessionErrors, TheNetworkBoxShowsTheMessageTheNameOrTheNumber)
{
    Journal journal;
    TestSystem system;
    auto* protocol = new JournalProtocol(journal);
    // A code's name is shown only if the protocol knows the code. Code 5 is known here; 6 and 42
    // are not and fall back to their numbers.
    protocol->knownCodes = {5, 3};
    system.SetProtocol(protocol);
    TestApplication app(journal);
    ASSERT_TRUE(system.Adopt(&app));

    // The first two rows differ only in the http flag: code 5 shows its name with it and "Error 5"
    // without it. In the last row the supplied message wins although code 6 is unknown. The result
    // is true for a name or a message and false for a bare number.
    struct Case {
        int32_t code;
        const wchar_t* message;
        bool http;
        bool result;
        const wchar_t* shown;
    } cases[] = {
        {5, L"", true, true, L"ERROR_WRONGPASSWORD"},
        {5, L"", false, false, L"Error 5"},
        {6, L"", true, false, L"Error 6"},
        {42, L"", true, false, L"Error 42"},
        {6, L"Server busy", true, true, L"Server busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        protocol->http = c.http;
        // A fresh stack for each row lets the assertion below demand exactly one token.
        TokenStack stack;
        Ro3::String dialog;
        EXPECT_EQ(Ro3::HandleSessionError(&stack, c.code, dialog, c.message), c.result);
        EXPECT_STREQ(dialog.GetText(), "networkbox");
        ASSERT_EQ(stack.tokenIds, (std::vector<std::string>{"networkbox_message"}));
        EXPECT_EQ(stack.tokenTexts[0], c.shown);
    }
}

// Without a GUI stack there is nowhere to put the message, so the call returns false and leaves a
// log line.
TEST(SessionErrors, WithoutAStackNothingIsShown)
{
    LogCapture log;
    Ro3::String dialog;
    EXPECT_FALSE(Ro3::HandleSessionError(nullptr, 1, dialog, L""));
    EXPECT_TRUE(log.Contains("HandleSessionError: GuiStack == NULL"));
}

TEST(EncryptText, DecryptsBackUnderTheKeyInForce)
{
    Journal journal;
    TestApplication app(journal);
    const std::wstring text = L"Grüße, 42";
    const Ro3::String encrypted = app.EncryptText(text);
    ASSERT_FALSE(encrypted.IsEmpty());
    const Ro3::Array<uint8_t> cipher = Ro3::Base64Decode(encrypted);
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> plain;
    // The text is encrypted as UTF-8 under the key in force and then Base64 encoded, so the test
    // undoes the steps in reverse. Its 9 characters take 11 bytes, because two of them need two
    // bytes each. That is no multiple of the 8-byte block, so the padding must be gone for the
    // comparison below to hold.
    ASSERT_EQ(Ro3::TripleDesCbcDecrypt(key.data(), iv, cipher.GetElements(), cipher.GetQuantity(), plain, true), 0);
    // The expected literal is split because a hexadecimal escape takes in all hex digits that
    // follow, and the letter e would otherwise become part of \x9F.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.GetElements()), plain.GetQuantity()),
              "Gr\xC3\xBC\xC3\x9F" "e, 42");

    // Another key gives another text.
    Ro3::TextEncryptionKey::Key other{};
    ASSERT_TRUE(Ro3::TextEncryptionKey::Parse("000102030405060708090a0b0c0d0e0f1011121314151617", other));
    // Two digits make one byte, so the pair at index 10, "0a", must give 10.
    EXPECT_EQ(other[10], 10);
    Ro3::TextEncryptionKey::SetOverride(&other);
    EXPECT_NE(app.EncryptText(text), encrypted);
    // The override applies to the whole process and was set from a local key, so it is withdrawn
    // before the test ends. The next line proves that the earlier key is back in force.
    Ro3::TextEncryptionKey::SetOverride(nullptr);
    EXPECT_EQ(app.EncryptText(text), encrypted);
}

TEST(EncryptText, APasswordIsEncodedAsTheServersExpectNeverInClear)
{
    Journal journal;
    TestApplication app(journal);
    const std::wstring password = L"sécret7";
    const Ro3::String encoded = app.EncodePassword(password);
    ASSERT_FALSE(encoded.IsEmpty());
    // Only the ASCII tail of the password is searched for, which avoids any question of how the
    // accented letter is encoded.
    EXPECT_EQ(std::string(encoded.GetText()).find("cret7"), std::string::npos);
    const Ro3::Array<uint8_t> cipher = Ro3::Base64Decode(encoded);
    // Triple DES works on blocks of 8 bytes, so any other length could not be decrypted.
    ASSERT_EQ(cipher.GetQuantity() % 8, 0);
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> plain;
    ASSERT_EQ(Ro3::TripleDesCbcDecrypt(key.data(), iv, cipher.GetElements(), cipher.GetQuantity(), plain, true), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.GetElements()), plain.GetQuantity()),
              "s\xC3\xA9" "cret7");
}

// The 48 digits give the 24 bytes of a Triple DES key. The samples fail by being empty, by having
// 2 or 47 digits, and by having the right length with two letters that are not hexadecimal. A
// failed Parse must leave the caller's key untouched.
TEST(EncryptText, OnlyFortyEightHexadecimalDigitsMakeAKey)
{
    Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::GetDefault();
    const Ro3::TextEncryptionKey::Key before = key;
    for (const char* text : {"", "00", "000102030405060708090a0b0c0d0e0f101112131415161", // 47
                             "000102030405060708090a0b0c0d0e0f10111213141516zz"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Ro3::TextEncryptionKey::Parse(text, key));
        EXPECT_EQ(key, before);
    }
    EXPECT_FALSE(Ro3::TextEncryptionKey::Parse(nullptr, key));
}

namespace {

// A developer application on a system with a GUI, a renderer and an ad
// manager, whose key presses the test sends.
struct DeveloperKeys : public ::testing::Test {
    // First, so that it gives the table back after every other member is gone.
    ServiceFactoriesScope services;
    DeveloperKeys() : renderer(journal), app(journal), mode(journal, "mode")
    {
        // The GUI, the renderer and the key table are given to the system before the application
        // is adopted and started, so they are in place from its first call on.
        gui = new JournalGui(journal);
        system.SetGuiSystem(gui);
        system.renderer = &renderer;
        table = new TestKeyStateTable();
        system.SetKeyStateTable(table);
        EXPECT_TRUE(system.Adopt(&app));
        // The lambda captures the fixture, so it must not stay in the table after the fixture is
        // gone; the destructor clears it.
        Ro3::GetServiceFactories().adManager = [this](Ro3::AppConfig*, Ro3::ProfileConfigAccess*) {
            ads = new DebugAdManager(journal);
            return ads;
        };
        Ro3::CommandLineOptions options("game.exe -developer 1");
        app.PreStartup(nullptr, &options); // stops for want of -game, after the developer flag
        app.Startup(nullptr);
        app.OpenMode(&mode, nullptr);
        journal.clear();
    }
    ~DeveloperKeys() override
    {
        app.CloseAllModes();
        Ro3::GetServiceFactories().Clear();
    }
    // Returns what HandleEvent returns: true if the application consumed the key itself, or if a
    // mode took it.
    bool Press(int32_t key)
    {
        Ro3::Ptr<TestInputKeyEvent> event = new TestInputKeyEvent(0, key, 0);
        return app.HandleEvent(event);
    }

    class DebugAdManager : public JournalAdManager {
    public:
        using JournalAdManager::JournalAdManager;
        void SetDebugDisplay(bool on) override { journal.push_back(on ? "ads:debug-on" : "ads:debug-off"); }
        void DebugAction() override { journal.push_back("ads:action"); }
    };
    class DeveloperRenderer : public JournalRenderer {
    public:
        using JournalRenderer::JournalRenderer;
        void ReleaseHardwareResources() override { journal.push_back("release"); }
    };

    KeyEventReaderScope reader;
    Journal journal;
    TestSystem system;
    DeveloperRenderer renderer;
    TestApplication app;
    JournalMode mode;
    JournalGui* gui = nullptr;
    TestKeyStateTable* table = nullptr;
    DebugAdManager* ads = nullptr;
};

} // namespace

// The empty journal proves that the application kept these keys to itself: the open mode would
// have recorded "event:mode" had it been offered one.
TEST_F(DeveloperKeys, GuiSwitchesToggleWithoutReachingTheModes)
{
    ASSERT_TRUE(app.IsDeveloper());
    EXPECT_TRUE(Press(1)); // F2
    EXPECT_TRUE(gui->drawingOff);
    EXPECT_TRUE(Press(1));
    EXPECT_FALSE(gui->drawingOff);
    EXPECT_TRUE(Press(2)); // F3
    EXPECT_TRUE(gui->developerFlag);
    EXPECT_TRUE(journal.empty());
}

// The press is not consumed: the ad manager acts first and the mode then receives the same event.
TEST_F(DeveloperKeys, TheAdDebugDisplayKeyGoesOnToTheModes)
{
    Press(3); // F4
    EXPECT_EQ(journal, (Journal{"ads:debug-on", "event:mode"}));
}

TEST_F(DeveloperKeys, ShiftKeysActAndGoOnToTheModes)
{
    // Either Shift key counts; the hidden sequence test uses the left one, 133.
    table->keys[{0, 134}] = 1.0f; // right Shift
    Press(30);                    // Insert
    Press(31);                    // Delete
    EXPECT_EQ(journal, (Journal{"ads:action", "event:mode", "release", "event:mode"}));
    // With Shift down the time-scale keys are ordinary keys.
    journal.clear();
    Press(5);
    EXPECT_EQ(journal, (Journal{"event:mode"}));
    EXPECT_DOUBLE_EQ(app.GetTimeScale(), 1.0);
}

TEST_F(DeveloperKeys, PageUpStepsTheConsoleAndTogglesTheObjectSnapshot)
{
    TempFolder folder;
    const std::filesystem::path old = std::filesystem::current_path();
    // Switching the snapshot off writes its file into the current folder, so the test moves to a
    // temporary one and returns before that folder is removed.
    std::filesystem::current_path(folder.Path());
    Ro3::GetConsolePage("First", 4, 1);
    // With no current page, the first step leads to page 0. Each press of key 28 also flips the
    // snapshot: the first turns it on, the second turns it off and writes the file.
    Ro3::SetCurrentConsolePage(nullptr);
    table->keys[{0, 128}] = 1.0f; // Page Up held
    EXPECT_TRUE(Press(28));
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), Ro3::GetConsolePageAt(0));
    EXPECT_TRUE(app.IsObjectSnapshotOn());
    EXPECT_TRUE(Press(28));
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), Ro3::GetConsolePageAt(1));
    EXPECT_FALSE(app.IsObjectSnapshotOn());
    EXPECT_TRUE(std::filesystem::exists("AppCheckPoint_objects.txt"));
    // Any other key while Page Up is held steps the page as well.
    Press(40);
    // Pages stay registered for the whole process, so the count depends on which tests ran before.
    // With just two pages the step after page 1 closes the console, and with more it reaches page
    // 2.
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), Ro3::GetConsolePageCount() > 2 ? Ro3::GetConsolePageAt(2) : nullptr);
    Ro3::SetCurrentConsolePage(nullptr);
    std::filesystem::current_path(old);
}

TEST(ApplicationFreeFunctions, AnswerFromTheApplicationOfTheSystem)
{
    ServiceFactoriesScope services;
    // Before a system with an application exists, these static functions answer with false or 0
    // instead of failing.
    EXPECT_FALSE(Ro3::Application::IsDeveloperMode());
    EXPECT_FALSE(Ro3::Application::IsStarted());
    EXPECT_EQ(Ro3::Application::GetTestServerIndex(), 0);
    Journal journal;
    Ro3::GetServiceFactories().menuMode = [&] { return new MenuJournalMode(journal, "menu"); };
    {
        TiXmlDocument document;
        // The button is hidden through the string table: the entry with this id holds "1".
        document.Parse("<strings><group><s id=\"hide_newregister_button\">1</s></group></strings>");
        auto* table = new Ro3::StringTable(document.RootElement());
        table->Build();
        TestSystem system;
        TestApplication app(journal);
        Ro3::CommandLineOptions options(
            "game.exe -installation 00112233445566778899aabbccddeeff -developer 1");
        ASSERT_TRUE(system.Initialize(nullptr, &options, table, nullptr, &app));
        app.PreStartup(nullptr, &options);
        app.Startup(nullptr);
        EXPECT_TRUE(Ro3::Application::IsDeveloperMode());
        EXPECT_TRUE(Ro3::Application::IsNewRegisterButtonHidden());
        Ro3::Application::ShowBadConnection(7);
        EXPECT_EQ(journal.back(), "menu:bad7");
    }
    // The menu factory refers to the local journal, so it is removed before the journal goes out
    // of scope.
    Ro3::GetServiceFactories().Clear();
}

TEST_F(DeveloperKeys, F9ReloadsTheGuiTheStringTableAndTheConfiguration)
{
    LogCapture log;
    EXPECT_EQ(system.GetStringTable(), nullptr);
    EXPECT_TRUE(Press(8)); // F9
    // Without content files every reload reports what it could not read.
    EXPECT_TRUE(log.Contains("could not load gui xml"));
    EXPECT_TRUE(log.Contains("Application::ReloadAppConfig(): could not load application configuration"));
    // A string table exists after the key even though no content could be read; before it there
    // was none.
    EXPECT_NE(system.GetStringTable(), nullptr);
    EXPECT_TRUE(journal.empty());
}

// A file holding only a comment loads without error but yields a document with no root. The merge
// with the chat file has to cope with that: the document stays rootless and the GUI system is
// still asked to load it.
TEST_F(DeveloperKeys, F9ReloadsAGuiFileWithoutARootElement)
{
    TempFolder folder;
    folder.Write("gui/gui.xml", "<!-- no elements -->");
    folder.Write("xmpp/xmppgui.xml", "<gui><dialog id=\"chat\"/></gui>");
    Ro3::Ptr<Ro3::FileIO> files = new Ro3::FileIO();
    files->AddSearchPath(Ro3::String(folder.Path().c_str()), false, false);
    Ro3::SetDefaultXmlSources(files.Get(), nullptr);
    LogCapture log;
    EXPECT_TRUE(Press(8)); // F9
    // The default sources are global and hold this test's file object, so they are reset before it
    // goes out of scope.
    Ro3::SetDefaultXmlSources(nullptr, nullptr);
    EXPECT_FALSE(log.Contains("could not load gui xml"));
    EXPECT_FALSE(log.Contains("could not load xmppgui.xml"));
    ASSERT_NE(app.GetGuiDocument(), nullptr);
    EXPECT_EQ(app.GetGuiDocument()->RootElement(), nullptr);
    EXPECT_EQ(journal, (Journal{"gui:loadxml"}));
}

} // namespace ApplicationEventsTestLocal
