#pragma once
// A started program whose standard input is a pipe from us and whose standard
// output and standard error go into one pipe to us. The program starts from an
// argument array (no shell); our ends of the pipes are never inherited.
#include <string>
#include <sys/types.h>
#include <vector>

namespace Ro3 {

class ChildProcess {
public:
    enum StartResult { Started, PipeFailed, SpawnFailed };

    ChildProcess();
    // Closes our pipe ends; a program still running keeps running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // arguments[0] is the program's path, taken as it is (no search). The
    // program inherits our environment, with the "NAME=value" entries of
    // `settings` added or replaced, and our working directory. On failure
    // `error` holds the system's reason.
    StartResult Start(const std::vector<std::string>& arguments, std::string& error,
                      const std::vector<std::string>& settings = {});

    // Our end of the program's standard input, and of its output.
    int GetInputFd() const { return mInput; }
    int GetOutputFd() const { return mOutput; }
    pid_t GetId() const { return mId; }

    // Without waiting: true once the program has ended, with its exit code
    // (128 + the signal number when a signal ended it; -1 when it cannot be
    // known any more). False while it runs.
    bool HasEnded(int& exitCode);
    // Closes our end of the program's standard input, so it reads the end.
    void CloseInput();

    // The absolute folder of the running executable, without a trailing '/';
    // empty when it cannot be found.
    static std::string GetOwnFolder();
    // The absolute path with links resolved; a missing last component is
    // appended to its resolved folder. Empty when the folder does not exist.
    static std::string ResolvePath(const std::string& path);
    // True when path lies inside folder (both absolute and resolved).
    static bool IsInside(const std::string& folder, const std::string& path);

private:
    pid_t mId;
    int mInput;
    int mOutput;
    bool mEnded;
    int mExitCode;
};

} // namespace Ro3
