// The updater's packet download beside the tools that set its pace, from the
// same local nginx in the same run, interleaved: curl writing to /dev/null and
// a plain socket reader that throws the bytes away. The updater's side is its
// own transfer polled once every 100 ms, as the window's loop does. Targets:
// at most 1.5 times curl's time, and a peak memory of at most the packet's
// size plus 64 MB (the peak resident size over the download, measured from
// the size before it). RO3_DOWNLOAD_MB sets the packet's size (default 201),
// RO3_DOWNLOAD_POLL_MS the updater side's round (default 100).
#include "net/http/HTTPConnection.h"
#include "net/http/HttpResponseReader.h"
#include "net/http/HttpTransfer.h"
#include "support/PeerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace UpdaterDownloadBenchLocal {

using Clock = std::chrono::steady_clock;

size_t PacketSize()
{
    const char* text = std::getenv("RO3_DOWNLOAD_MB");
    const long megabytes = text != nullptr ? std::atol(text) : 201;
    return static_cast<size_t>(std::max(1L, megabytes)) * 1000 * 1000 + 600 * 1000;
}

// nginx over a folder holding the packet; both go when the program ends.
struct Server {
    Ro3Test::PeerProcess peer;
    bool started = false;
    size_t size = 0;

    Server()
    {
        size = PacketSize();
        started = peer.StartNginx("server { listen 127.0.0.1:@PORT@; location / { root @DIR@; } }");
        if (!started)
            return;
        std::ofstream out(peer.GetFolder() + "/packet.lum", std::ios::binary);
        std::vector<char> block(1 << 20);
        uint32_t state = 12345;
        for (size_t written = 0; written < size; written += block.size()) {
            for (char& byte : block) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
        }
    }
    ~Server() { std::remove((peer.GetFolder() + "/packet.lum").c_str()); }
};

Server& TheServer()
{
    static Server server;
    return server;
}

long StatusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::char_traits<char>::length(key), key) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(key));
    }
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark to the current size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The updater's way: the transfer polled every 100 ms until done. Answers the
// bytes received and the peak growth in bytes.
size_t UpdaterDownload(int port, size_t size, long& peakGrowth)
{
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    size_t received = 0;
    {
        Ro3::HttpTransfer transfer("127.0.0.1", port, "/packet.lum", "", "", 0);
        transfer.GetConnection()->SetCaps(Ro3::HttpResponseReader::kDefaultHeaderCap, size);
        const char* poll = std::getenv("RO3_DOWNLOAD_POLL_MS");
        const int pollMs = poll != nullptr ? std::atoi(poll) : 100;
        while (!transfer.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        std::vector<uint8_t> data = transfer.TakeData();
        received = data.size();
        peakGrowth = (StatusKilobytes("VmHWM:") - before) * 1024;
    }
    return received;
}

size_t PlainDownload(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t received = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = "GET /packet.lum HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) == ssize_t(request.size())) {
            std::vector<char> buffer(1 << 20);
            ssize_t got = 0;
            while ((got = read(fd, buffer.data(), buffer.size())) > 0)
                received += static_cast<size_t>(got);
        }
    }
    close(fd);
    return received;
}

bool CurlDownload(int port)
{
    const std::string command =
        "curl -s -f -o /dev/null http://127.0.0.1:" + std::to_string(port) + "/packet.lum";
    return std::system(command.c_str()) == 0;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void PacketDownloadSideBySide(benchmark::State& state)
{
    Server& server = TheServer();
    if (!server.started) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const bool haveCurl = std::system("curl --version > /dev/null 2>&1") == 0;
    const int port = server.peer.GetPort();
    std::vector<double> ours, curl, plain;
    long worstPeak = 0;
    int round = 0;
    for (auto _ : state) {
        // Rotating order, so that no side always runs on a warm or a cold cache.
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (round + turn) % 3;
            const auto start = Clock::now();
            if (which == 0) {
                long peak = 0;
                if (UpdaterDownload(port, server.size, peak) != server.size)
                    state.SkipWithError("the updater's download came short");
                ours.push_back(Seconds(start));
                worstPeak = std::max(worstPeak, peak);
            } else if (which == 1 && haveCurl) {
                if (!CurlDownload(port))
                    state.SkipWithError("curl failed");
                curl.push_back(Seconds(start));
            } else if (which == 2) {
                if (PlainDownload(port) < server.size)
                    state.SkipWithError("the plain reader came short");
                plain.push_back(Seconds(start));
            }
        }
        ++round;
    }
    const auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double mb = static_cast<double>(server.size) / 1e6;
    state.counters["packet_MB"] = mb;
    state.counters["updater_s"] = median(ours);
    state.counters["updater_MB_per_s"] = mb / std::max(median(ours), 1e-9);
    state.counters["plain_s"] = median(plain);
    state.counters["curl_s"] = median(curl);
    if (!curl.empty())
        state.counters["updater_per_curl"] = median(ours) / std::max(median(curl), 1e-9);
    state.counters["updater_per_plain"] = median(ours) / std::max(median(plain), 1e-9);
    state.counters["peak_growth_MB"] = static_cast<double>(worstPeak) / 1e6;
    state.counters["peak_over_packet_MB"] = static_cast<double>(worstPeak - static_cast<long>(server.size)) / 1e6;
}
BENCHMARK(PacketDownloadSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace UpdaterDownloadBenchLocal
