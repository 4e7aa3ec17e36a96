/*
 * Gives a test a complete game that it can start and throw away inside the test process. The
 * constructor writes the content's AppConfig.xml, parses a command line and initializes the test
 * system with both; Run then takes the game through its three start-up steps and stops at the
 * first that fails. Changed environment variables last as long as the object that set them.
 */
#pragma once
// A game started by hand on a test system over a content folder of its own,
// with its settings folder in a temporary XDG_CONFIG_HOME and no proxy.
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "app/text/StringTable.h"
#include "core/files/FileIO.h"
#include "game/Game.h"
#include "support/TempFolder.h"

#include <tinyxml.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace GameStartupSupport {

// An environment variable set for one test and restored after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : mName(name)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the text that
        // getenv points to. mHad tells a variable that was set but empty from one that was not
        // set, so the destructor can bring back either state.
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (mHad)
            mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

inline const char* const kAvatar = "<avatar dressCount='4' skiDesignCount='3' helmetDesignCount='2'/>";

// A game started by hand on a test system over a content folder of its own.
class Started {
public:
    Started(const std::string& options, const std::string& avatar = kAvatar, const std::string& strings = "",
            const std::string& tracks = "<tracks/>", Ro3::Game* game = nullptr)
        : mConfigHome("XDG_CONFIG_HOME", mHome.Path()), mNoProxy("http_proxy", ""),
          mNoProxyUpper("HTTP_PROXY", "")
    {
        // The exit code is static and outlives a game, so one left by an earlier test is cleared
        // here.
        Ro3::Game::ResetExitCode();
        mContent.Write("AppConfig.xml", "<appconfig><editions><edition id='demo'>" + avatar +
                                            "</edition></editions>" + tracks + "</appconfig>");
        mFiles = Ro3::Ptr<Ro3::FileIO>(new Ro3::FileIO());
        mFiles->AddSearchPath(mContent.Path().c_str(), false, false);
        const std::string line = "game.exe -game Ski -edition demo -language en -omrapath omra "
                                 "-installation 00112233445566778899aabbccddeeff " + options;
        mOptions = std::make_unique<Ro3::CommandLineOptions>(line.c_str());
        Ro3::StringTable* table = nullptr;
        if (!strings.empty()) {
            mStrings.Parse(("<strings><group>" + strings + "</group></strings>").c_str(), nullptr,
                           TIXML_ENCODING_UTF8);
            table = new Ro3::StringTable(mStrings.RootElement());
            table->Build();
        }
        // A game passed in belongs to this object from here on and is deleted with it.
        mGame.reset(game != nullptr ? game : new Ro3::Game());
        initialized = mSystem.Initialize(mFiles.Get(), mOptions.get(), table, nullptr, mGame.get());
        mSystem.options = mOptions.get();
    }
    // This body runs before the members are destroyed, so the system no longer points to the
    // options when its own destructor runs.
    ~Started() { mSystem.options = nullptr; }

    bool Run()
    {
        return initialized && mGame->PreStartup(mFiles.Get(), mOptions.get()) && mGame->Startup(mOptions.get()) &&
               (postStartup = mGame->PostStartup(mOptions.get()));
    }
    Ro3::Game& GetGame() { return *mGame; }
    Ro3Test::TestSystem& GetSystem() { return mSystem; }
    Ro3::ProfileConfig* Profiles() { return mGame->GetGameProfileConfig(); }

    bool initialized = false;
    bool postStartup = false;

private:
    // Members are built in this order and destroyed in reverse. mHome must exist before
    // mConfigHome takes its path, and the system and the game go before the options, the files and
    // the environment they were started with.
    TempFolder mHome;
    ScopedVariable mConfigHome;
    ScopedVariable mNoProxy;
    ScopedVariable mNoProxyUpper;
    TempFolder mContent;
    Ro3::Ptr<Ro3::FileIO> mFiles;
    std::unique_ptr<Ro3::CommandLineOptions> mOptions;
    TiXmlDocument mStrings;
    std::unique_ptr<Ro3::Game> mGame;
    Ro3Test::TestSystem mSystem;
};

} // namespace GameStartupSupport
