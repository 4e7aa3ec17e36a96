// The updater's packet download beside the tools that set its pace, from the
// same local nginx in the same run, interleaved (the order rotating from round
// to round): curl writing to /dev/null, a plain socket reader that throws the
// bytes away, and the same reader keeping the body in a fresh buffer of the
// packet's size, as the updater keeps a packet in memory until it unpacks it.
// The updater's side is its own transfer, polled every millisecond until done
// (RO3_DOWNLOAD_POLL_MS sets the round; the window's loop polls far less
// often, which only delays the moment the finished transfer is seen).
// Each side is timed on the wall clock and in processor time (this process's
// for the updater and the readers, worker thread included; curl's own from
// its exit status), and the counters are medians over the rounds: "_s" wall
// seconds, "_cpu_s" processor seconds, "updater_per_curl" and
// "updater_per_curl_cpu" the ratios the target is read from (at most 1.5),
// "updater_per_memory_reader" the updater beside the reader that keeps the
// bytes too. Memory: a peak of at most the packet's size plus 64 MB (the peak
// resident size over the download, measured from the size before it).
// RO3_DOWNLOAD_MB sets the packet's size (default 201).
#include "bench/MedianOf.h"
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
#include <memory>
#include <ctime>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// The updater's way: the transfer polled every round until done. Answers the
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
        const int pollMs = poll != nullptr ? std::max(0, std::atoi(poll)) : 1;
        while (!transfer.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        std::vector<uint8_t> data = transfer.TakeData();
        received = data.size();
        peakGrowth = (StatusKilobytes("VmHWM:") - before) * 1024;
    }
    return received;
}

// Reads the whole answer (header and body) from a plain socket: into a reused
// 1 MiB buffer that throws the bytes away, or, with keep, the body into a fresh
// buffer of the packet's size, read into directly.
size_t PlainDownload(int port, size_t size, bool keep)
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
            std::unique_ptr<char[]> body(keep ? new char[size + 4096] : nullptr);
            ssize_t got = 0;
            for (;;) {
                // The header is short and comes first: kept bytes go on where
                // the last read ended, so the body lands once, in place.
                char* target = keep ? body.get() + received : buffer.data();
                const size_t room = keep ? std::min<size_t>(size + 4096 - received, 1 << 20) : buffer.size();
                if (room == 0 || (got = read(fd, target, room)) <= 0)
                    break;
                received += static_cast<size_t>(got);
            }
            if (keep)
                benchmark::DoNotOptimize(body.get());
        }
    }
    close(fd);
    return received;
}

// curl started without a shell, its output thrown away; answers its processor
// time (user and system) in seconds, or -1 when it failed.
double CurlDownload(int port)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/packet.lum";
    std::vector<std::string> words = {"curl", "-s", "-f", "-o", "/dev/null", url};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(const std::vector<double>& values) { return Ro3Bench::MedianOf(values); }

void PacketDownloadSideBySide(benchmark::State& state)
{
    Server& server = TheServer();
    if (!server.started) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const bool haveCurl = CurlDownload(server.peer.GetPort()) >= 0.0;
    const int port = server.peer.GetPort();
    enum { kUpdater, kCurl, kPlain, kMemory, kSides };
    std::vector<double> wall[kSides], cpu[kSides];
    long worstPeak = 0;
    int round = 0;
    for (auto _ : state) {
        // Rotating order, so that no side always runs on a warm or a cold cache.
        for (int turn = 0; turn < kSides; ++turn) {
            const int which = (round + turn) % kSides;
            if (which == kCurl && !haveCurl)
                continue;
            const auto start = Clock::now();
            const double cpuStart = ProcessSeconds();
            double childCpu = 0.0;
            if (which == kUpdater) {
                long peak = 0;
                if (UpdaterDownload(port, server.size, peak) != server.size)
                    state.SkipWithError("the updater's download came short");
                worstPeak = std::max(worstPeak, peak);
            } else if (which == kCurl) {
                childCpu = CurlDownload(port);
                if (childCpu < 0.0)
                    state.SkipWithError("curl failed");
            } else if (PlainDownload(port, server.size, which == kMemory) < server.size) {
                state.SkipWithError("the plain reader came short");
            }
            wall[which].push_back(Seconds(start));
            cpu[which].push_back(which == kCurl ? childCpu : ProcessSeconds() - cpuStart);
        }
        ++round;
    }
    const double mb = static_cast<double>(server.size) / 1e6;
    const double updater = Median(wall[kUpdater]);
    state.counters["packet_MB"] = mb;
    state.counters["updater_s"] = updater;
    state.counters["updater_cpu_s"] = Median(cpu[kUpdater]);
    state.counters["updater_MB_per_s"] = mb / std::max(updater, 1e-9);
    state.counters["plain_s"] = Median(wall[kPlain]);
    state.counters["memory_reader_s"] = Median(wall[kMemory]);
    state.counters["memory_reader_cpu_s"] = Median(cpu[kMemory]);
    state.counters["updater_per_memory_reader"] = updater / std::max(Median(wall[kMemory]), 1e-9);
    if (haveCurl) {
        state.counters["curl_s"] = Median(wall[kCurl]);
        state.counters["curl_cpu_s"] = Median(cpu[kCurl]);
        state.counters["updater_per_curl"] = updater / std::max(Median(wall[kCurl]), 1e-9);
        state.counters["updater_per_curl_cpu"] = Median(cpu[kUpdater]) / std::max(Median(cpu[kCurl]), 1e-9);
    }
    state.counters["peak_growth_MB"] = static_cast<double>(worstPeak) / 1e6;
    state.counters["peak_over_packet_MB"] = static_cast<double>(worstPeak - static_cast<long>(server.size)) / 1e6;
}
BENCHMARK(PacketDownloadSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace UpdaterDownloadBenchLocal
