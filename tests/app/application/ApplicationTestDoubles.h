/*
 * Provides the objects a test puts in place of real modes, GUI, network, sound, ads, renderer and
 * profiles. The journal-writing ones hold a reference to a Journal owned by the test, which must
 * therefore be declared before them and outlive them. The others keep what they receive, or the
 * answers they should give, in public fields that the test reads or sets directly. TestApplication
 * ties them together by overriding the creation methods of the application.
 */
#pragma once
// Stand-ins for what the application drives in the layers above it: modes,
// the GUI system and its stacks, the protocol, the sound renderer, the ad
// manager, the renderer with its texture manager, profiles and key events.
// Each writes what reaches it into one shared journal, so a test sees the
// order of a whole frame.
#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/CommandBatchAccess.h"
#include "app/application/GuiDialogAccess.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/application/MenuModeAccess.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/application/SoundRendererAccess.h"
#include "app/modes/Mode.h"
#include "render/Renderer.h"
#include "support/StubTextureManager.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Ro3Test {

using Journal = std::vector<std::string>;

// A mode that records calls as a verb and its name, such as open:menu or draw:race. The name is
// what tells several modes apart in one journal, so tests should give them different ones.
class JournalMode : public Ro3::Mode {
    RO3_DECLARE_RTTI
public:
    JournalMode(Journal& journal, const std::string& name) : journal(journal), name(name) {}
    void Update(double frameTime) override;
    void Draw() override { journal.push_back("draw:" + name); }
    // The call is recorded whether or not the event is taken, so the journal shows how far an
    // event travelled through the modes.
    bool HandleEvent(Ro3::Event*) override
    {
        journal.push_back("event:" + name);
        return takesEvents;
    }
    void ReplaceTokens(std::wstring&) override { journal.push_back("tokens:" + name); }
    void OnActivation(Ro3::StateMachineState* initialState) override
    {
        // Written before the base class runs, so this entry comes ahead of anything journaled
        // during the base activation. OnDeactivation keeps the same order.
        journal.push_back("open:" + name);
        Mode::OnActivation(initialState);
    }
    void OnDeactivation() override
    {
        journal.push_back("close:" + name);
        Mode::OnDeactivation();
    }

    Journal& journal;
    std::string name;
    // The answer of HandleEvent. Set it to true to see whether modes further on are still asked.
    bool takesEvents = false;
};

// Adds the menu interface to a journal mode, so one object can be opened as a mode and also
// receive the menu calls. Those entries start with menu: instead of the name of the mode.
class MenuJournalMode : public JournalMode, public Ro3::MenuModeAccess {
public:
    MenuJournalMode(Journal& journal, const std::string& name) : JournalMode(journal, name) {}
    void ShowAccountBalance(Ro3::Event*) override { journal.push_back("menu:balance"); }
    void ShowTournamentInfo(Ro3::Event*) override { journal.push_back("menu:tournament"); }
    void ShowMatchMakingInfo(Ro3::Event*) override { journal.push_back("menu:matchmaking"); }
    // The code becomes part of the entry, so code 5 gives menu:bad5. The second argument is not
    // recorded.
    void GoToBadConnection(int32_t code, int32_t) override { journal.push_back("menu:bad" + std::to_string(code)); }
    // Answers from the (track id, kind) pairs.
    bool FindTournament(int32_t trackId, int32_t kind) override
    {
        // Both numbers must match: with {4, 1} in the set, track 4 with kind 2 is not found.
        return tournaments.count({trackId, kind}) != 0;
    }
    std::set<std::pair<int32_t, int32_t>> tournaments;
};

class JournalGui : public Ro3::GuiSystemAccess {
public:
    explicit JournalGui(Journal& journal) : journal(journal) {}
    // Returns what the test chose, so a failing GUI start can be played through by setting the
    // field to false beforehand.
    bool Initialize(TiXmlElement*, Ro3::AppConfig*) override { return initializes; }
    void LoadXml(TiXmlElement*) override { journal.push_back("gui:loadxml"); }
    void SetReplacements(Ro3::AppConfig*) override {}
    void Update() override { journal.push_back("guiupdate"); }
    void Draw() override { journal.push_back("guidraw"); }
    void SetDebugFramesVisible(bool) override {}
    // The drawing and developer switches are real state, not journal entries: what the application
    // sets can be read back by it and by the test.
    bool GetDrawingOff() const override { return drawingOff; }
    void SetDrawingOff(bool off) override { drawingOff = off; }
    bool GetDeveloperFlag() const override { return developerFlag; }
    void SetDeveloperFlag(bool on) override { developerFlag = on; }
    void SetupCamera() override {}

    Journal& journal;
    bool initializes = true;
    bool drawingOff = false;
    bool developerFlag = false;
};

// A stack that keeps the token texts it was given.
class TokenStack : public Ro3::GuiStackAccess {
public:
    void SetListener(Ro3::GuiListener*) override {}
    void Register() override {}
    void Destroy() override {}
    void Draw() override {}
    bool HandleInputEvent(Ro3::Event*) override { return false; }
    Ro3::GuiDialogAccess* OpenDialog(const Ro3::String&) override { return nullptr; }
    void CloseDialog(Ro3::GuiDialogAccess*) override {}
    // Appends to both lists in step, so entry i of one belongs to entry i of the other. Setting a
    // token twice gives two entries rather than replacing the first.
    void SetTokenText(const Ro3::String& tokenId, const std::wstring& text) override
    {
        tokenIds.push_back(tokenId.GetText());
        tokenTexts.push_back(text);
    }

    std::vector<std::string> tokenIds;
    std::vector<std::wstring> tokenTexts;
};

class JournalProtocol : public Ro3::ProtocolAccess {
public:
    explicit JournalProtocol(Journal& journal) : journal(journal) {}
    Ro3::Object* CreateRequest() override { return nullptr; }
    void Update(double) override { journal.push_back("network"); }
    // No code is known until the test puts it into the set.
    bool IsKnownErrorCode(int32_t code) const override { return knownCodes.count(code) != 0; }
    bool IsHttpProtocol() const override { return http; }

    Journal& journal;
    bool http = true;
    std::set<int32_t> knownCodes;
};

class JournalSoundRenderer : public Ro3::SoundRendererAccess {
public:
    explicit JournalSoundRenderer(Journal& journal) : journal(journal) {}
    void Update(double) override { journal.push_back("sound"); }
    bool IsSampleLoaded(int32_t) override { return false; }

    Journal& journal;
};

class JournalAdManager : public Ro3::AdManagerAccess {
public:
    explicit JournalAdManager(Journal& journal) : journal(journal) {}
    void SetRenderer(Ro3::Renderer*) override {}
    void LoadStatisticsData(Ro3::ProfileConfigAccess*) override {}
    // A fixed text, so a test can recognise it wherever the statistics are passed on.
    void GetStatisticsData(Ro3::String& out) override { out = "stored"; }
    void GetNetworkData(Ro3::String& out, bool force) override
    {
        // Tells a forced request from an ordinary one in the journal. The data returned is the
        // same for both and is empty unless the test fills networkData.
        journal.push_back(force ? "ads:forced" : "ads:due");
        out = networkData.c_str();
    }
    void SetDebugDisplay(bool) override {}
    void Update(double) override { journal.push_back("ads"); }
    void Destroy() override {}
    void DebugAction() override {}

    Journal& journal;
    std::string networkData;
};

class JournalTextureManager : public Ro3Test::StubTextureManager {
public:
    explicit JournalTextureManager(Journal& journal) : StubTextureManager(false), journal(journal) {}
    void PrepareTextures() override { journal.push_back("textureprepare"); }

    Journal& journal;
};

class JournalRenderer : public Ro3::Renderer {
public:
    // The texture manager gets the same journal, so its entries fall into the right place between
    // those of the renderer. It is a member, so the pointer GetTextureManager returns is valid
    // only as long as the renderer lives.
    explicit JournalRenderer(Journal& journal)
        : Renderer(FrameBufferDescription(), 64, 64), journal(journal), textures(journal)
    {
    }
    void SetFrameTime(double appTime, double frameTime) override
    {
        // Only the call goes into the journal. The two times are kept apart in fields, so the
        // order of a frame can be compared without regard to its timing.
        journal.push_back("frametime");
        lastAppTime = appTime;
        lastFrameTime = frameTime;
    }
    void ClearBuffers() override { journal.push_back("clear"); }
    void DisplayBackBuffer() override { journal.push_back("display"); }
    Ro3::TextureManager* GetTextureManager() override { return &textures; }

    Journal& journal;
    JournalTextureManager textures;
    // Stays at -1 until SetFrameTime has been called, which makes an omitted call differ from a
    // time of zero.
    double lastAppTime = -1.0;
    double lastFrameTime = -1.0;
};

class TestProfile : public Ro3::ProfileAccess {
public:
    void WritePlayerStatistics(Ro3::String& out) override { out = playerStatistics.c_str(); }
    double GetMusicVolume() override { return 0.8; }
    void SetSelectedMode(int32_t mode) override { selectedMode = mode; }
    int32_t GetSelectedRaceType() override { return selectedRaceType; }
    void SetSelectedRaceType(int32_t raceType) override { selectedRaceType = raceType; }
    Ro3::String GetSelectedTrack() override { return selectedTrack.c_str(); }
    int32_t GetSelectedWeather() override { return selectedWeather; }
    // Boxes are enabled unless listed, so a fresh profile has them all on.
    bool IsHelpBoxEnabled(const Ro3::String& name) override { return disabledHelpBoxes.count(name.GetText()) == 0; }

    std::string playerStatistics;
    // There is no getter for this value, so a test reads the field. It is -1 until SetSelectedMode
    // is called.
    int32_t selectedMode = -1;
    int32_t selectedRaceType = -1;
    std::string selectedTrack;
    int32_t selectedWeather = -1;
    std::set<std::string> disabledHelpBoxes;
};

class TestProfileConfig : public Ro3::ProfileConfigAccess {
public:
    ~TestProfileConfig() override;
    bool Load(TiXmlDocument* document) override;
    bool Save() override { return true; }
    Ro3::String GetActiveProfileId() override { return "Player"; }
    // The id is ignored: whatever is asked for, the one built-in profile comes back. It belongs to
    // this object and must not be deleted by the caller.
    Ro3::ProfileAccess* FindProfile(const Ro3::String&) override { return &profile; }
    void SetAdStatistics(const Ro3::String&) override {}

    TestProfile profile;
    // Owned by this object once passed to Load, and freed in the destructor. Null before the first
    // load, which delete accepts.
    TiXmlDocument* document = nullptr;
};

// What the statistics sending appended to a batch.
class TestBatch : public Ro3::CommandBatchAccess {
public:
    bool HasCommand(const Ro3::String& name) override
    {
        for (const std::string& command : commands) {
            // The colon is added so that only the whole command name matches: stats_player is
            // found in stats_player:x:gold:id, but stats alone is not. Starting rfind at 0 limits
            // the search to the beginning of the text.
            if (command.rfind(std::string(name.GetText()) + ":", 0) == 0)
                return true;
        }
        return false;
    }
    void AddStatsPlayer(const Ro3::String& statistics, const Ro3::String& edition,
                        const Ro3::String& installationId) override
    {
        // The fields are joined by colons with the command name in front, the form that HasCommand
        // relies on.
        commands.push_back(std::string("stats_player:") + statistics.GetText() + ":" + edition.GetText() + ":" +
                           installationId.GetText());
    }
    void AddStatsOmra(const Ro3::String& statistics, const Ro3::String& edition) override
    {
        commands.push_back(std::string("stats_omra:") + statistics.GetText() + ":" + edition.GetText());
    }

    std::vector<std::string> commands;
};

// An input key event as the input layer will deliver it.
class TestInputKeyEvent : public Ro3::Event {
    RO3_DECLARE_RTTI
public:
    TestInputKeyEvent(int32_t device, int32_t key, wchar_t value, uint8_t state = 0)
        : device(device), key(key), value(value), state(state)
    {
    }
    int32_t device;
    int32_t key;
    wchar_t value;
    uint8_t state;
};

// Installs the reader of TestInputKeyEvent for the life of the object, then
// puts back the reader that was there.
class KeyEventReaderScope {
public:
    KeyEventReaderScope();
    ~KeyEventReaderScope();

private:
    // Copied in the constructor and put back in the destructor, so scopes can be nested as long as
    // they end in reverse order.
    std::function<bool(const Ro3::Event& event, Ro3::KeyEventFields& fields)> mPrevious;
};

class TestApplication : public Ro3::Application {
public:
    explicit TestApplication(Journal& journal) : journal(journal) {}
    bool Startup(Ro3::CommandLineOptions* options) override
    {
        journal.push_back("startup");
        // The real start always runs first, and startupResult can only turn its success into a
        // failure. A test can thus have the start fail after the work was done.
        return Application::Startup(options) && startupResult;
    }
    // Creates a new mode at each call, under the fixed name loading that tests look for in the
    // journal.
    Ro3::Mode* CreateLoadingMode() override { return new JournalMode(journal, "loading"); }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument* document) override;
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return new TestProfileConfig(); }
    // Only records the call, and does not go on to the base class version.
    void OnShutdown() override { journal.push_back("onshutdown"); }


    Journal& journal;
    bool startupResult = true;
};

} // namespace Ro3Test
