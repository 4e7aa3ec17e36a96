#pragma once
// Local peers for the tests that talk over the network: our servers under
// tools/ (the game server, the hostile server, the update server; each started
// with python3, prints its port on its first line and ends with its standard
// input) and nginx on a free loopback port with a generated configuration,
// every path in its own temporary folder. Each peer is stopped by its process id.
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace Ro3 {
class ChildProcess;
}

namespace Ro3Test {

class PeerProcess {
public:
    PeerProcess();
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The game server with the scenario (JSON text, may be empty); false with
    // the reason in GetError when it did not start.
    bool StartGameServer(const std::string& scenario);
    // The game server on a database file (kept where the caller puts it, so a
    // restarted server finds it) filled from the seed file when it is empty
    // (an empty seed path: none), with further options ("--any-login", ...).
    // Its runs may take as many times the time since their credit as the
    // tests' games race faster than real time (kRaceTimeScale).
    bool StartGameServer(const std::string& scenario, const std::string& database, const std::string& seed,
                         const std::vector<std::string>& options = {});
    // The hostile server (tools/hostileserver.py) with its options ("--mode",
    // "drip", ...); what it logs is read with ReadRequestLog.
    bool StartHostileServer(const std::vector<std::string>& options);
    // Any server script of tools/ ("updateserver.py", ...) with its options
    // after "--log <folder>/requests.log --exit-with-stdin"; the options may
    // use "@DIR@" for the temporary folder, which exists before it starts.
    bool StartToolServer(const std::string& script, const std::vector<std::string>& options);
    // nginx with the server blocks given (each "server { ... }" text may use
    // "@PORT@" for its listening port, "@DIR@" for the temporary folder).
    bool StartNginx(const std::string& serverBlocks);
    void Stop();

    int GetPort() const { return mPort; }
    // The peer's process id (its memory is read from /proc), -1 when none runs.
    pid_t GetProcessId() const { return mPid; }
    // A size line of the peer's /proc/<pid>/status ("VmRSS", "VmHWM") in KiB,
    // -1 when it cannot be read.
    long ReadMemoryKib(const std::string& field) const;
    const std::string& GetFolder() const { return mFolder; }
    const std::string& GetError() const { return mError; }
    // The game server's request log: the requests' bytes, in order of arrival.
    std::string ReadRequestLog() const;
    // The requests of the log one by one.
    static std::vector<std::string> SplitRequestLog(const std::string& log);

    static std::string SourceRoot();
    // A file of tests/net/data/ (scenarios), empty when missing.
    static std::string ReadDataFile(const std::string& name);
    // A file of the source tree by its path from the root, empty when missing.
    static std::string ReadSourceFile(const std::string& path);
    // A port nobody listens on right now.
    static int FreePort();
    static bool WaitForListener(int port, int timeoutMs);

private:
    bool MakeFolder();
    // Starts the script's arguments and reads the port from its first line.
    bool StartPythonPeer(const std::vector<std::string>& arguments);

    // Kept while the peer runs: the game server ends when its standard input
    // does, so a test that dies leaves no server behind.
    std::unique_ptr<Ro3::ChildProcess> mChild;
    pid_t mPid;
    int mOutput;
    int mPort;
    std::string mFolder;
    std::string mError;
};

} // namespace Ro3Test
