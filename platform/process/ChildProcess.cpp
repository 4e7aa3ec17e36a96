/*
 * Starts a program with posix_spawn over two pipes, then tracks it through its process id, our two
 * pipe ends and a stored exit code. Start fills these members only on success; after that HasEnded
 * polls without blocking and remembers the result, because the system hands out an exit status
 * only once. The destructor closes our ends and makes one last poll. The static path functions
 * share no state with this: ResolvePath yields the absolute, link-free form that IsInside needs
 * for its plain text comparison.
 */
#include "platform/process/ChildProcess.h"

#include "platform/process/Pipe.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ro3 {

namespace {
// posix_spawn's dup2 onto the same number would keep close-on-exec set, so a
// pipe end that landed on 0, 1 or 2 is moved above them first.
bool MoveAboveStandardStreams(int& fd)
{
    if (fd > 2)
        return true;
    // F_DUPFD_CLOEXEC takes the lowest free number from 3 up and sets close-on-exec on the copy.
    // If it fails, fd is unchanged and still open, so the caller can close it.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return false;
    close(fd);
    fd = moved;
    return true;
}
} // namespace

ChildProcess::ChildProcess() : mId(-1), mInput(-1), mOutput(-1), mEnded(false), mExitCode(0) {}

ChildProcess::~ChildProcess()
{
    Pipe::Close(mInput);
    Pipe::Close(mOutput);
    // Collect an ended program, so that it does not linger as a zombie.
    int exitCode = 0;
    if (mId > 0 && !mEnded)
        HasEnded(exitCode);
}

namespace {
// Our environment with the settings added; an entry of ours with the name of
// a setting gives way to it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so a setting "PATH=/bin" replaces "PATH=..." but leaves
        // "PATHS=..." alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || setting.compare(0, name.size(), name) == 0;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), settings.begin(), settings.end());
    return entries;
}
} // namespace

ChildProcess::StartResult ChildProcess::Start(const std::vector<std::string>& arguments, std::string& error,
                                              const std::vector<std::string>& settings)
{
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program";
        return SpawnFailed;
    }
    Pipe::IgnoreBrokenPipeSignal();
    // All four start at -1 because the failure path closes all four, however far the setup got.
    int inputRead = -1, inputWrite = -1, outputRead = -1, outputWrite = -1;
    // Only the two ends given to the program are moved, as only they are sources of a dup2. With
    // outputWrite at 0, for example, the dup2 of inputRead onto 0 would overwrite it before it was
    // copied to 1 and 2.
    if (!Pipe::Create(inputRead, inputWrite) || !Pipe::Create(outputRead, outputWrite) ||
        !MoveAboveStandardStreams(inputRead) || !MoveAboveStandardStreams(outputWrite)) {
        // Read errno before the closes, which may change it.
        error = std::strerror(errno);
        Pipe::Close(inputRead);
        Pipe::Close(inputWrite);
        Pipe::Close(outputRead);
        Pipe::Close(outputWrite);
        return PipeFailed;
    }

    // These pointers borrow the text of `arguments`, which outlives the spawn call; the closing
    // null marks the end of the array.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead, 0);
    posix_spawn_file_actions_adddup2(&actions, outputWrite, 1);
    posix_spawn_file_actions_adddup2(&actions, outputWrite, 2);
    pid_t id = -1;
    // envp points into these strings, so this vector must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<std::string> environment = EnvironmentWith(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int result = posix_spawn(&id, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    // The program's ends belong to it alone now; we keep only ours.
    Pipe::Close(inputRead);
    // While a write end stayed open here, a reader of mOutput would never see the end of the
    // output.
    Pipe::Close(outputWrite);
    // posix_spawn returns the error number itself, so the message comes from result and not from
    // errno.
    if (result != 0) {
        error = std::strerror(result);
        Pipe::Close(inputWrite);
        Pipe::Close(outputRead);
        return SpawnFailed;
    }
    mId = id;
    mInput = inputWrite;
    mOutput = outputRead;
    mEnded = false;
    mExitCode = 0;
    return Started;
}

bool ChildProcess::HasEnded(int& exitCode)
{
    // A collected process must not be waited for again: its id may already belong to another one.
    if (mEnded) {
        exitCode = mExitCode;
        return true;
    }
    if (mId <= 0)
        return false;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(mId, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the program exists but has not changed state.
    if (result == 0)
        return false;
    if (result < 0) {
        // Someone else collected it: it has ended, with an unknown code.
        mExitCode = -1;
    } else if (WIFEXITED(status)) {
        mExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program ended by SIGKILL (9) gives 137, as a shell reports it.
        mExitCode = 128 + WTERMSIG(status);
    } else {
        return false;
    }
    // Set after a failed waitpid too, so later calls return the stored -1 without asking the
    // system again.
    mEnded = true;
    exitCode = mExitCode;
    return true;
}

void ChildProcess::CloseInput() { Pipe::Close(mInput); }

std::string ChildProcess::GetOwnFolder()
{
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so the returned length sets the end of the string.
    std::string executable(path, static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/tool/app" gives "/opt/tool"; "/app" gives "/", since cutting at the slash would leave
    // nothing.
    return slash == 0 ? std::string("/") : executable.substr(0, slash);
}

std::string ChildProcess::ResolvePath(const std::string& path)
{
    if (path.empty())
        return std::string();
    // Given a null buffer, realpath allocates the result with malloc, hence the free.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    const size_t slash = path.rfind('/');
    // The folder keeps its slash, so "/new" is looked up in "/" and not in an empty path; a bare
    // name belongs to the working directory.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Appended as text, "." or ".." would leave the result unresolved, and an empty name means
    // that the missing part was a folder.
    if (name.empty() || name == "." || name == "..")
        return std::string();
    char* resolvedFolder = realpath(folder.c_str(), nullptr);
    if (resolvedFolder == nullptr)
        return std::string();
    std::string result(resolvedFolder);
    std::free(resolvedFolder);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + name;
}

bool ChildProcess::IsInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.empty() || folder[0] != '/')
        return false;
    std::string prefix = folder;
    if (prefix.back() != '/')
        prefix += '/';
    // The closing slash keeps "/database/x" out of "/data". The longer size means that a folder is
    // not inside itself.
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace Ro3
