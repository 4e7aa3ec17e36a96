// The game program with the local chat peer in the desktop chat program's
// place: the generated content with the chat overlay's files, the game connects to
// the peer, asks for its version, takes its logged-in user, its roster (put in
// order) and a message, whose popup opens in the collapsed overlay and closes
// four seconds later. The run waits for the overlay's state, not for a time.
#include "support/PeerProcess.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "app/startup/DeveloperSwitch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace ChatGameTestLocal {

// Runs the program in the folder with the settings on top of this environment; -1 past five minutes.
int RunChatProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   const std::map<std::string, std::string>& settings)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (settings.find(name) == settings.end() && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
            name.rfind("RO3_", 0) != 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : settings)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = folder + "program.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(child, &status, WNOHANG);
        if (result == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        if (result < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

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
    ASSERT_EQ(RunChatProgram(Ro3Test::ProgramPath("content_generator"),
                             {std::string(RO3_SOURCE_DIR) + "/content", content.Path()}, content.Path(), {}),
              0)
        << ReadChatFile(content.Path() + "program.out");
    // The overlay's files wait one folder down; the game reads them from xmpp/.
    std::filesystem::copy(content.Path() + "chat/xmpp", content.Path() + "xmpp");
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
        script << "0 until Ro3.Xmpp::StateButton\n6 quit\n";
    }
    const std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
        "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
        "-installation", "00112233445566778899aabbccddeeff", "-skiplauncher", "-res", content.Path(),
        "-null", "1", "-xmppport", std::to_string(peer.GetPort()), "-logcategory", "xmpp",
        "-inputscript", work.Path() + "input.txt"};
    const std::map<std::string, std::string> settings = {{"HOME", home.Path()},
                                                         {"XDG_CONFIG_HOME", home.Path() + "config"},
                                                         {"XDG_RUNTIME_DIR", work.Path()},
                                                         {"RO3_SETTINGS_FILE", work.Path() + "registry.xml"},
                                                         {"SDL_VIDEODRIVER", "offscreen"},
                                                         {"ALSOFT_DRIVERS", "null"}};
    const int exitCode = RunChatProgram(Ro3Test::ProgramPath("game_program"), arguments, work.Path(), settings);
    const std::string log = Ro3Test::ReadStartChildLog(work.Path() + "game.log");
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
