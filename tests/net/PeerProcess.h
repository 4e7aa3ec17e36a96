#pragma once
// Local peers for the network tests: our game server (tools/gameserver.py,
// started with python3; it prints its port on its first line) and nginx on a
// free loopback port with a generated configuration, every path in its own
// temporary folder. Each peer is stopped by its process id.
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
    // nginx with the server blocks given (each "server { ... }" text may use
    // "@PORT@" for its listening port, "@DIR@" for the temporary folder).
    bool StartNginx(const std::string& serverBlocks);
    void Stop();

    int GetPort() const { return mPort; }
    const std::string& GetFolder() const { return mFolder; }
    const std::string& GetError() const { return mError; }
    // The game server's request log: the requests' bytes, in order of arrival.
    std::string ReadRequestLog() const;
    // The requests of the log one by one.
    static std::vector<std::string> SplitRequestLog(const std::string& log);

    static std::string SourceRoot();
    // A file of tests/net/data/ (scenarios), empty when missing.
    static std::string ReadDataFile(const std::string& name);
    // A port nobody listens on right now.
    static int FreePort();
    static bool WaitForListener(int port, int timeoutMs);

private:
    bool MakeFolder();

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
