#pragma once

// A whole `game` program run for the benchmarks that time processes: a
// temporary folder with freshly generated demo content, the program's usual
// developer arguments, an environment that keeps its files inside the folder,
// and the log read back. The folder goes when the run does.
#include <string>
#include <vector>

namespace Ro3Bench {

class GameProgramRun {
public:
    // Makes a folder under the temporary folder named after the prefix.
    explicit GameProgramRun(const std::string& folderPrefix);
    ~GameProgramRun();
    GameProgramRun(const GameProgramRun&) = delete;
    GameProgramRun& operator=(const GameProgramRun&) = delete;

    // "" when no folder could be made; else it ends with '/'.
    const std::string& Folder() const { return m_folder; }
    std::string ContentFolder() const { return m_folder + "content/"; }

    // The content generator writing the demo content into ContentFolder(); false when it failed.
    bool GenerateContent() const;
    // The game program with the developer arguments, the demo edition and
    // the generated content, the null renderer, and the extra arguments; its
    // exit code (-1 when it could not start or did not exit).
    int RunGame(const std::vector<std::string>& extraArguments) const;
    // A script for `-inputscript`, written into the folder; returns its path.
    std::string WriteInputScript(const std::string& name, const std::string& lines) const;
    // The game's log (UTF-16LE, ASCII text here) as narrow text.
    std::string ReadGameLog() const;

    // Any program, its output thrown away, in the folder, with the settings
    // on top of this process's environment.
    static int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, const std::vector<std::string>& settings);

private:
    std::string m_folder;
};

} // namespace Ro3Bench
