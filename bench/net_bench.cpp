// Loopback round trips of the HTTP client a second: one POST and its answer,
// to nginx on a kept-alive connection (goal: 10,000/s) and with a connection
// each (goal: 3,000/s), and to our Python game server both ways for reference.
// The peers start as in the tests: nginx on a free port with a generated
// configuration in a temporary folder, the game server with python3.
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "platform/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string SourceRoot()
{
    const std::string file = __FILE__;
    return file.substr(0, file.rfind("/bench/"));
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool WaitForListener(int port)
{
    for (int i = 0; i < 500; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One peer process for the whole run, stopped by its id at exit.
class Peer {
public:
    ~Peer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (!mFolder.empty())
            std::system(("rm -rf '" + mFolder + "'").c_str());
    }

    bool StartNginx()
    {
        char pattern[] = "/tmp/ro3-net-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        mFolder = pattern;
        mPort = FreePort();
        const std::string& d = mFolder;
        std::ofstream(d + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d
            << "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
            << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
            << "  scgi_temp_path " << d << "/scgi;\n  keepalive_requests 100000000;\n  default_type text/plain;\n"
            << "  server { listen 127.0.0.1:" << mPort << "; location / { return 200 \"authorize;0;0;nick;user\\n\"; } }\n}\n";
        Ro3::ChildProcess child;
        std::string error;
        if (child.Start({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, error) !=
            Ro3::ChildProcess::Started)
            return false;
        mPid = child.GetId();
        return WaitForListener(mPort);
    }

    bool StartGameServer()
    {
        Ro3::ChildProcess child;
        std::string error;
        if (child.Start({"/usr/bin/python3", SourceRoot() + "/tools/gameserver.py"}, error) != Ro3::ChildProcess::Started)
            return false;
        mPid = child.GetId();
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd entry{child.GetOutputFd(), POLLIN, 0};
            if (poll(&entry, 1, 20000) <= 0)
                return false;
            char buffer[64];
            const ssize_t count = read(child.GetOutputFd(), buffer, sizeof(buffer));
            if (count <= 0)
                return false;
            line.append(buffer, static_cast<size_t>(count));
        }
        mPort = std::atoi(line.c_str());
        return mPort > 0;
    }

    int GetPort() const { return mPort; }

private:
    pid_t mPid = -1;
    int mPort = 0;
    std::string mFolder;
};

Peer* NginxPeer()
{
    static Peer peer;
    static const bool started = peer.StartNginx();
    return started ? &peer : nullptr;
}

Peer* GamePeer()
{
    static Peer peer;
    static const bool started = peer.StartGameServer();
    return started ? &peer : nullptr;
}

// A request body the game server answers: a command line and its digest.
const Ro3::String kBody = "command=ping\nac035edc20f4bd668687dde708aa9aaf";

void RoundTrips(benchmark::State& state, Peer* peer, bool persistent)
{
    if (peer == nullptr) {
        state.SkipWithError("the peer did not start");
        return;
    }
    Ro3::HTTPConnection connection(persistent, false);
    connection.SetServer("127.0.0.1", peer->GetPort(), "/qv11/server");
    int64_t failures = 0;
    for (auto _ : state) {
        Ro3::HttpTransfer transfer(&connection, kBody);
        while (!transfer.IsDone()) {
        }
        if (transfer.GetData() == nullptr)
            ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_NginxKeptAlive(benchmark::State& state) { RoundTrips(state, NginxPeer(), true); }
void BM_NginxConnectionEach(benchmark::State& state) { RoundTrips(state, NginxPeer(), false); }
void BM_GameServerKeptAlive(benchmark::State& state) { RoundTrips(state, GamePeer(), true); }
void BM_GameServerConnectionEach(benchmark::State& state) { RoundTrips(state, GamePeer(), false); }

} // namespace

BENCHMARK(BM_NginxKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NginxConnectionEach)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerConnectionEach)->UseRealTime()->MinTime(1.0);
