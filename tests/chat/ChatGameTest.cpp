// The game program with the local chat peer in the desktop chat program's
// place: the generated content with the chat overlay's files, the game connects to
// the peer, asks for its version, takes its logged-in user, its roster (put in
// order) and a message, whose popup opens in the collapsed overlay and closes
// four seconds later. The run waits for the overlay's state, not for a time.
#include "support/GameProgramRun.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "app/startup/DeveloperSwitch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ChatGameTestLocal {

std::string ReadChatFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChatGame, TheGameTakesTheChatUserRosterAndAMessageWhosePopupClosesAfterFourSeconds)
{
    TempFolder content;
    TempFolder work;
    TempFolder home;
    ASSERT_EQ(Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("content_generator"),
                             {std::string(RO3_SOURCE_DIR) + "/content", content.Path()}, content.Path(), {}),
              0)
        << ReadChatFile(content.Path() + "program.out");
    // The overlay's files lie where the game reads them.
    for (const char* file : {"xmpp/xmppgui.xml", "xmpp/xmppstrings.xml", "xmpp/xmppconfig.xml", "xmpp/_skin.wmof"})
        ASSERT_TRUE(std::filesystem::exists(content.Path() + file)) << file;
    std::filesystem::copy_file(content.Path() + "SystemConfig.xml", work.Path() + "SystemConfig.xml");

    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0", "--user", "me", "--contacts",
                                                     "zoe:4:1,Bob:0:0,ann:4:1,Cy:5:1", "--say", "ann:hello",
                                                     "--roster-at-login"}))
        << peer.GetError();
    {
        std::ofstream script(work.Path() + "input.txt");
        // The popup closes four seconds after it opens; the quit leaves it room
        // on a slow (instrumented, loaded) machine as well.
        script << "0 until Ro3.Xmpp::StateButton\n10 quit\n";
    }
    const std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
        "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
        "-installation", "00112233445566778899aabbccddeeff",
        "-lookseed", Ro3Test::kLookSeed, "-skiplauncher", "-res", content.Path(),
        "-null", "1", "-xmppport", std::to_string(peer.GetPort()), "-logcategory", "xmpp",
        "-inputscript", work.Path() + "input.txt"};
    const std::map<std::string, std::string> settings = {{"HOME", home.Path()},
                                                         {"XDG_CONFIG_HOME", home.Path() + "config"},
                                                         {"XDG_RUNTIME_DIR", work.Path()},
                                                         {"RO3_SETTINGS_FILE", work.Path() + "registry.xml"},
                                                         {"SDL_VIDEODRIVER", "offscreen"},
                                                         {"ALSOFT_DRIVERS", "null"}};
    const int exitCode =
        Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, work.Path(), settings);
    const std::string log = Ro3Test::ReadStartChildLog(work.Path() + "game.log");
    Ro3Test::ExpectNoScreenFindings(log);
    ASSERT_EQ(exitCode, 0) << log << ReadChatFile(work.Path() + "program.out");
    const std::string peerLog = ReadChatFile(peer.GetFolder() + "/requests.log");
    EXPECT_NE(peerLog.find("in: getVersion"), std::string::npos) << peerLog;

    EXPECT_EQ(log.find("Streamloader xmpp/_skin failed"), std::string::npos) << log;
    const char* const order[] = {"until Ro3.Xmpp::StateButton reached",
                                 "in: userLoggedIn 1",
                                 "XmppManager::SortRoster: 4 contacts: ann, zoe, Bob, Cy",
                                 "StatePopup::ShowPopup: ann",
                                 "StatePopup::Update: popup closed",
                                 "GameInputScript: quit"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

} // namespace ChatGameTestLocal
