/*
 * Runs a server as a child process for a test and clears it away again. The start methods make a
 * temporary folder, put a command line or configuration together and spawn the process; a Python
 * peer then tells its port on its output, while nginx is given one picked beforehand and is probed
 * until it accepts. The process id, the duplicated output descriptor and the folder are what they
 * leave for Stop, which the destructor also calls. An object holds one peer at a time, so Stop
 * comes before another start.
 */
#include "support/PeerProcess.h"

#include "platform/process/ChildProcess.h"
#include "support/StartChildRun.h"
#include "support/TestPaths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Ro3Test {

namespace PeerProcessLocal {

std::string ReplaceAll(std::string text, const std::string& find, const std::string& replacement)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" by "aa" turns "aba" into "aabaa". The searched text must not
    // be empty, as it would match at every position without end.
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
    return text;
}

} // namespace PeerProcessLocal


PeerProcess::PeerProcess() : mPid(-1), mOutput(-1), mPort(0) {}

PeerProcess::~PeerProcess() { Stop(); }

std::string PeerProcess::SourceRoot()
{
    return RO3_SOURCE_DIR;
}

std::string PeerProcess::ReadDataFile(const std::string& name)
{
    return ReadSourceFile("tests/net/data/" + name);
}

std::string PeerProcess::ReadSourceFile(const std::string& path)
{
    std::ifstream file(std::string(RO3_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int PeerProcess::FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the kernel pick a free one; getsockname then reads
    // the choice back in network byte order.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool PeerProcess::WaitForListener(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a new socket, since one whose connect failed cannot portably be used
        // again.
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

bool PeerProcess::MakeFolder()
{
    char pattern[] = "/tmp/ro3-net-peer-XXXXXX";
    // mkdtemp writes the name it made over the X characters, so the pattern has to be a writable
    // array.
    if (mkdtemp(pattern) == nullptr) {
        mError = std::string("no temporary folder: ") + std::strerror(errno);
        return false;
    }
    mFolder = pattern;
    return true;
}

bool PeerProcess::StartGameServer(const std::string& scenario)
{
    return StartGameServer(scenario, "", "");
}

bool PeerProcess::StartGameServer(const std::string& scenario, const std::string& database, const std::string& seed,
                                  const std::vector<std::string>& options)
{
    if (!MakeFolder())
        return false;
    std::vector<std::string> arguments = {"/usr/bin/python3", SourceRoot() + "/tools/gameserver.py", "--log",
                                          mFolder + "/requests.log", "--exit-with-stdin"};
    if (!scenario.empty()) {
        // The temporary stream closes at the end of this statement, so the scenario is written out
        // before the server starts.
        std::ofstream(mFolder + "/scenario.json") << scenario;
        arguments.push_back("--scenario");
        arguments.push_back(mFolder + "/scenario.json");
    }
    if (!database.empty()) {
        arguments.push_back("--database");
        arguments.push_back(database);
    }
    if (!seed.empty()) {
        arguments.push_back("--seed");
        arguments.push_back(seed);
    }
    // The tests' games race faster than real time: their runs take no longer
    // than that many times the time since their credit. The options given
    // come after it, and a later one wins.
    arguments.insert(arguments.end(), {"--race-time-scale", kRaceTimeScale});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return StartPythonPeer(arguments);
}

bool PeerProcess::StartHostileServer(const std::vector<std::string>& options)
{
    return StartToolServer("hostileserver.py", options);
}

bool PeerProcess::StartToolServer(const std::string& script, const std::vector<std::string>& options)
{
    if (!MakeFolder())
        return false;
    std::vector<std::string> arguments = {"/usr/bin/python3", SourceRoot() + "/tools/" + script, "--log",
                                          mFolder + "/requests.log", "--exit-with-stdin"};
    for (const std::string& option : options)
        arguments.push_back(PeerProcessLocal::ReplaceAll(option, "@DIR@", mFolder));
    return StartPythonPeer(arguments);
}

bool PeerProcess::StartPythonPeer(const std::vector<std::string>& arguments)
{
    mChild = std::make_unique<Ro3::ChildProcess>();
    if (mChild->Start(arguments, mError) != Ro3::ChildProcess::Started)
        return false;
    mPid = mChild->GetId();
    // An own duplicate of the descriptor, which Stop closes apart from the ChildProcess object.
    mOutput = dup(mChild->GetOutputFd());
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{mOutput, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at its deadline even when the peer prints
        // nothing. The port line may arrive in several pieces, so they are joined until a newline
        // is seen; a read of 0 bytes means the peer closed its output.
        if (poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t count = read(mOutput, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        line.append(buffer, static_cast<size_t>(count));
    }
    // atoi stops at the first character that is no digit, so "40123\nready" gives 40123. Text
    // without a leading number gives 0 and is reported as the error; the process id stays set, so
    // Stop still ends such a peer.
    mPort = std::atoi(line.c_str());
    if (mPort <= 0) {
        mError = "the peer printed no port: " + line;
        return false;
    }
    return true;
}

bool PeerProcess::StartNginx(const std::string& serverBlocks)
{
    if (access("/usr/sbin/nginx", X_OK) != 0) {
        mError = "nginx is missing (/usr/sbin/nginx); scripts/setup installs it";
        return false;
    }
    if (!MakeFolder())
        return false;
    mPort = FreePort();
    const std::string& dir = mFolder;
    std::ostringstream config;
    // Without daemon and master process nginx stays the one process started here, so mPid is the
    // process that serves: signals and memory readings reach the right one. The pid file, logs and
    // temporary paths all lie in the folder and go away with it.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
           << "error_log " << dir << "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
           << "  access_log " << dir << "/access.log;\n  client_body_temp_path " << dir << "/body;\n"
           << "  proxy_temp_path " << dir << "/proxy;\n  fastcgi_temp_path " << dir << "/fastcgi;\n"
           << "  uwsgi_temp_path " << dir << "/uwsgi;\n  scgi_temp_path " << dir << "/scgi;\n"
           << "  default_type text/plain;\n  keepalive_requests 1000000;\n"
           << PeerProcessLocal::ReplaceAll(PeerProcessLocal::ReplaceAll(serverBlocks, "@PORT@", std::to_string(mPort)), "@DIR@", dir) << "\n}\n";
    std::ofstream(dir + "/nginx.conf") << config.str();
    Ro3::ChildProcess child;
    if (child.Start({"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"}, mError) !=
        Ro3::ChildProcess::Started)
        return false;
    mPid = child.GetId();
    mOutput = dup(child.GetOutputFd());
    // The port was chosen above and is not announced by nginx, so a successful connection is the
    // sign that it is up. On failure the error log is copied into mError, because Stop deletes the
    // folder that holds it.
    if (!WaitForListener(mPort, 10000)) {
        std::ifstream errors(dir + "/error.log");
        std::stringstream text;
        text << errors.rdbuf();
        mError = "nginx did not listen: " + text.str();
        return false;
    }
    return true;
}

void PeerProcess::Stop()
{
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        int status = 0;
        // The peer gets about two seconds (100 waits of 20 ms) to end by itself before it is
        // killed.
        for (int i = 0; i < 100 && waitpid(mPid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A peer already reaped in the loop makes this call return -1, not 0, so no SIGKILL goes
        // to a process id that is no longer ours.
        if (waitpid(mPid, &status, WNOHANG) == 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
        // Resetting each member lets Stop run again, as it does when a test stops the peer before
        // the destructor.
        mPid = -1;
    }
    if (mOutput >= 0) {
        close(mOutput);
        mOutput = -1;
    }
    mChild.reset();
    // The folder is removed last, when the peer has ended and writes nothing more into it.
    if (!mFolder.empty()) {
        std::vector<std::string> arguments = {"/bin/rm", "-rf", mFolder};
        Ro3::ChildProcess remover;
        std::string error;
        if (remover.Start(arguments, error) == Ro3::ChildProcess::Started) {
            int status = 0;
            waitpid(remover.GetId(), &status, 0);
        }
        mFolder.clear();
    }
}

long PeerProcess::ReadMemoryKib(const std::string& field) const
{
    if (mPid <= 0)
        return -1;
    std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon is part of the comparison, so a field matches by its whole name. For "VmRSS"
        // the line "VmRSS:   5120 kB" matches in 6 characters, and atol skips the blanks and stops
        // before the unit, giving 5120.
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// To be called before Stop, which deletes the log with its folder and clears the path.
std::string PeerProcess::ReadRequestLog() const
{
    std::ifstream log(mFolder + "/requests.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

// Walks the log by the byte length in each header, so a request may itself contain newlines or
// header-like text. In "=== request 1 5\nhello\n" the header line ends at 15, the request is the 5
// bytes from 16, and the next header is expected at 22, behind the closing newline. A request cut
// short at the end of the log is returned as far as it goes; a line that is no header ends the
// walk.
std::vector<std::string> PeerProcess::SplitRequestLog(const std::string& log)
{
    std::vector<std::string> requests;
    size_t at = 0;
    while (at < log.size()) {
        const size_t lineEnd = log.find('\n', at);
        if (lineEnd == std::string::npos || log.compare(at, 12, "=== request ") != 0)
            break;
        std::istringstream header(log.substr(at + 12, lineEnd - at - 12));
        size_t number = 0;
        size_t length = 0;
        header >> number >> length;
        requests.push_back(log.substr(lineEnd + 1, length));
        at = lineEnd + 1 + length + 1;
    }
    return requests;
}

} // namespace Ro3Test
