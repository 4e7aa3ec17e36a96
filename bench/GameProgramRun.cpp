/*
 * Runs helper programs as child processes inside one temporary folder of their own. The
 * constructor makes the folder and the destructor deletes it; the content, the input scripts, the
 * game's settings and the log all live under it. GenerateContent and RunGame both go through
 * RunProgram, which blocks until the child ends, so the content must be generated before the game
 * runs and the log read after it.
 */
#include "GameProgramRun.h"

#include "app/startup/DeveloperSwitch.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Ro3Bench {

GameProgramRun::GameProgramRun(const std::string& folderPrefix)
{
    // mkdtemp replaces the six X characters in place, so it needs this writable copy; on failure
    // m_folder stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr)
        m_folder = pattern + "/";
}

GameProgramRun::~GameProgramRun()
{
    if (!m_folder.empty()) {
        // The error_code overload does not throw on a failed removal; an exception leaving the
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool GameProgramRun::GenerateContent() const
{
    // With no folder, ContentFolder() would be the relative path "content/", so the generator is
    // not started at all.
    return !m_folder.empty() &&
           RunProgram(RO3_CONTENT_GENERATOR, {std::string(RO3_SOURCE_DIR) + "/content", ContentFolder()}, m_folder,
                      {}) == 0;
}

int GameProgramRun::RunGame(const std::vector<std::string>& extraArguments) const
{
    std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(), "-game", "Ski",
        "-edition", "demo", "-language", "en", "-omrapath", "omra", "-installation",
        "00112233445566778899aabbccddeeff", "-skiplauncher", "-res", ContentFolder(), "-null", "1"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    const std::vector<std::string> settings = {"XDG_CONFIG_HOME=" + m_folder + "config", "SDL_VIDEODRIVER=offscreen",
                                               "ALSOFT_DRIVERS=null", "RO3_SETTINGS_FILE=" + m_folder + "registry.xml"};
    return RunProgram(RO3_GAME_PROGRAM, arguments, m_folder, settings);
}

std::string GameProgramRun::WriteInputScript(const std::string& name, const std::string& lines) const
{
    const std::string path = m_folder + name;
    // The unnamed stream closes at the end of this statement, so the script is written out before
    // its path is returned.
    std::ofstream(path) << lines;
    return path;
}

std::string GameProgramRun::ReadGameLog() const
{
    std::ifstream in(m_folder + "game.log", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // The low byte comes first: 41 00 gives 'A', while a unit with a non-zero high byte gives '?'.
    // An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

int GameProgramRun::RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& folder, const std::vector<std::string>& settings)
{
    // The settings go ahead of the inherited entries and duplicates stay, so a lookup taking the
    // first match, as glibc's getenv does, finds the setting.
    std::vector<std::string> environment(settings);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    std::vector<char*> envp;
    // These pointers reach into the strings, so the vector must not change from here until the
    // spawn.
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
    // The actions run in this order in the child: descriptor 2 copies the already redirected 1,
    // and a relative program path is resolved after the folder change.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, just like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Ro3Bench
