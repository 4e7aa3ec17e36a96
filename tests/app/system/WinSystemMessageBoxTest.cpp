// The developer's box at the end of a run ("Errors were logged, please fix")
// in a real program: start_child, in developer mode, logs an error and ends
// its run. No display is needed: the box's helper program ("zenity", which
// SDL starts when it has no display of its own to draw on) is a stand-in on
// the program's path that stays open, as a box does until someone closes it.
// A request to end the program must then end the program and every process
// of the box.
#include "support/StartChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace WinSystemMessageBoxTestLocal {

namespace {

// The parent's process id and the state letter of a process, from its stat
// line; false when there is no such process.
bool ReadStat(int pid, int& parent, char& state)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name stands in parentheses and may hold anything.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size())
        return false;
    state = line[close + 2];
    parent = std::atoi(line.c_str() + close + 4);
    return true;
}

// Every living process below the one given: children, their children...
std::vector<int> Descendants(int root)
{
    std::vector<std::pair<int, int>> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (ReadStat(std::atoi(name.c_str()), parent, state) && state != 'Z')
            all.emplace_back(std::atoi(name.c_str()), parent);
    }
    std::vector<int> found;
    std::vector<int> open = {root};
    while (!open.empty()) {
        const int parent = open.back();
        open.pop_back();
        for (const auto& [pid, itsParent] : all)
            if (itsParent == parent) {
                found.push_back(pid);
                open.push_back(pid);
            }
    }
    return found;
}

bool Alive(int pid)
{
    int parent = 0;
    char state = 0;
    return ReadStat(pid, parent, state) && state != 'Z' && state != 'X';
}

} // namespace

TEST(WinSystemMessageBox, AnEndRequestWhileTheErrorBoxIsOpenEndsTheProgramAndTheBox)
{
    TempFolder folder;
    TempFolder home;
    TempFolder tools;
    folder.Write("AppConfig.xml", std::string("<appconfig><editions><edition id='Gold'/></editions></appconfig>"));
    // A box that stays open until its process is ended.
    tools.Write("zenity", std::string("#!/bin/sh\nexec sleep 600\n"));
    ASSERT_EQ(chmod((tools.Path() + "zenity").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    const std::vector<std::string> arguments = {"-game", "Ski", "-edition", "Gold", "-language", "en", "-omrapath",
                                                "omra", "-installation", "00112233445566778899aabbccddeeff",
                                                "-null", "1", "-developer", "1", "-res", folder.Path()};
    // The program keeps SDL's events to its end, as the game's input does, so
    // a request to end it reaches SDL's handler, not the default one.
    const std::map<std::string, std::string> settings = {
        {"RO3_START_SCENARIO", "errorbox"}, {"RO3_START_HOLDEVENTS", "1"}, {"HOME", home.Path()},
        {"XDG_CONFIG_HOME", ""},
        {"PATH", tools.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};

    // Once the run has ended and the box is open, the program is asked to
    // end, as a desktop's log-out or a service manager asks it.
    std::vector<int> box;
    bool asked = false;
    const Ro3Test::StartChildOutcome outcome =
        Ro3Test::RunStartChild(folder.Path(), arguments, settings, [&](int program) {
            if (asked)
                return;
            const std::vector<int> below = Descendants(program);
            bool open = false;
            for (int pid : below) {
                std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
                std::string command;
                open = open || (std::getline(name, command) && command == "sleep");
            }
            if (!open)
                return;
            box = below;
            asked = true;
            kill(program, SIGTERM);
        });

    EXPECT_TRUE(asked) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: an error for the box")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("Application finished")) << outcome.log;
    // The request ends the run as a quit would: the program does not wait
    // for the box, and ends its run as it would have without it.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: application deleted")) << outcome.log;
    for (int pid : box) {
        // A process of the box still open after the program ended: left on
        // the desktop with no program behind it. One that was told to end
        // gets a moment to do so.
        for (int wait = 0; wait < 500 && Alive(pid); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Alive(pid)) << "box process " << pid;
        if (Alive(pid))
            kill(pid, SIGKILL);
    }
}

} // namespace WinSystemMessageBoxTestLocal
