// Loopback round trips of the HTTP client a second: one POST and its answer,
// to nginx on a kept-alive connection (goal: 10,000/s) and with a connection
// each (goal: 3,000/s), and to our Python game server both ways for reference.
// The peers start as in the tests: nginx on a free port with a generated
// configuration in a temporary folder, the game server with python3.
//
// The side-by-side benchmarks run the same round trips to nginx through our
// client and through libcurl (loaded from the system at run time; skipped when
// it is not there), alternating request by request, with 0 or 12 spinning
// threads as extra load: our client waiting on its socket (WaitUntilDone with
// a frame's budget), our client spinning on IsDone (the old way), and libcurl.
// Goal: the waiting client at least 1.2 times libcurl's rate at any load.
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ro3Test::PeerProcess;

// One peer process of each kind for the whole run, stopped at exit.
PeerProcess* NginxPeer()
{
    static PeerProcess peer;
    static const bool started =
        peer.StartNginx("server { listen 127.0.0.1:@PORT@; location / { return 200 \"authorize;0;0;nick;user\\n\"; } }");
    return started ? &peer : nullptr;
}

PeerProcess* GamePeer()
{
    static PeerProcess peer;
    static const bool started = peer.StartGameServer("");
    return started ? &peer : nullptr;
}

// A request body the game server answers: a command line and its digest.
const Ro3::String kBody = "command=ping\nac035edc20f4bd668687dde708aa9aaf";

void RoundTrips(benchmark::State& state, PeerProcess* peer, bool persistent)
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

// The few libcurl calls used, resolved from its shared library. The option
// numbers are those of libcurl's stable interface.
struct Curl {
    using Handle = void;
    using WriteFunction = size_t (*)(char*, size_t, size_t, void*);
    Handle* (*easyInit)() = nullptr;
    int (*easySetopt)(Handle*, int, ...) = nullptr;
    int (*easyPerform)(Handle*) = nullptr;
    void (*easyCleanup)(Handle*) = nullptr;
    static constexpr int kWriteData = 10001;
    static constexpr int kUrl = 10002;
    static constexpr int kPostFields = 10015;
    static constexpr int kWriteFunction = 20011;
    static constexpr int kPostFieldSize = 60;
    static constexpr int kForbidReuse = 75;
    static constexpr int kHttpVersion = 84;
    static constexpr int kNoSignal = 99;
    static constexpr long kHttp10 = 1;
    static constexpr long kHttp11 = 2;

    bool Load()
    {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        easyInit = reinterpret_cast<Handle* (*)()>(dlsym(library, "curl_easy_init"));
        easySetopt = reinterpret_cast<int (*)(Handle*, int, ...)>(dlsym(library, "curl_easy_setopt"));
        easyPerform = reinterpret_cast<int (*)(Handle*)>(dlsym(library, "curl_easy_perform"));
        easyCleanup = reinterpret_cast<void (*)(Handle*)>(dlsym(library, "curl_easy_cleanup"));
        return easyInit != nullptr && easySetopt != nullptr && easyPerform != nullptr && easyCleanup != nullptr;
    }
};

const Curl* TheCurl()
{
    static Curl curl;
    static const bool loaded = curl.Load();
    return loaded ? &curl : nullptr;
}

size_t CollectAnswer(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Threads that only spin, for the runs under load.
class Load {
public:
    explicit Load(int threads)
    {
        for (int i = 0; i < threads; ++i)
            mThreads.emplace_back([this] {
                uint64_t x = 1;
                while (!mStop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005u + 1;
                benchmark::DoNotOptimize(x);
            });
    }
    ~Load()
    {
        mStop = true;
        for (std::thread& thread : mThreads)
            thread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// The budget a 60 Hz frame gives a wait.
constexpr int32_t kFrameBudgetMs = 16;

void SideBySide(benchmark::State& state, bool persistent)
{
    PeerProcess* peer = NginxPeer();
    const Curl* curl = TheCurl();
    if (peer == nullptr || curl == nullptr) {
        state.SkipWithError(peer == nullptr ? "nginx did not start" : "libcurl is not there");
        return;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(peer->GetPort()) + "/qv11/server";
    const std::string body(kBody.GetText(), kBody.GetLength());
    Ro3::HTTPConnection waiting(persistent, false);
    waiting.SetServer("127.0.0.1", peer->GetPort(), "/qv11/server");
    Ro3::HTTPConnection spinning(persistent, false);
    spinning.SetServer("127.0.0.1", peer->GetPort(), "/qv11/server");
    Curl::Handle* handle = curl->easyInit();
    std::string answer;
    curl->easySetopt(handle, Curl::kUrl, url.c_str());
    curl->easySetopt(handle, Curl::kPostFields, body.c_str());
    curl->easySetopt(handle, Curl::kPostFieldSize, static_cast<long>(body.size()));
    curl->easySetopt(handle, Curl::kWriteFunction, &CollectAnswer);
    curl->easySetopt(handle, Curl::kWriteData, &answer);
    curl->easySetopt(handle, Curl::kNoSignal, 1L);
    curl->easySetopt(handle, Curl::kHttpVersion, persistent ? Curl::kHttp11 : Curl::kHttp10);
    curl->easySetopt(handle, Curl::kForbidReuse, persistent ? 0L : 1L);
    Load load(static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration waitTime{}, spinTime{}, curlTime{};
    int64_t failures = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            const int which = static_cast<int>((rounds + turn) % 3);
            const auto start = Clock::now();
            if (which == 0) {
                Ro3::HttpTransfer transfer(&waiting, kBody);
                while (!transfer.WaitUntilDone(kFrameBudgetMs)) {
                }
                failures += transfer.GetData() == nullptr;
                waitTime += Clock::now() - start;
            } else if (which == 1) {
                Ro3::HttpTransfer transfer(&spinning, kBody);
                while (!transfer.IsDone()) {
                }
                failures += transfer.GetData() == nullptr;
                spinTime += Clock::now() - start;
            } else {
                answer.clear();
                failures += curl->easyPerform(handle) != 0 || answer.empty();
                curlTime += Clock::now() - start;
            }
        }
        ++rounds;
    }
    curl->easyCleanup(handle);
    const auto rate = [rounds](Clock::duration time) {
        return static_cast<double>(rounds) / std::max(std::chrono::duration<double>(time).count(), 1e-9);
    };
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["waiting_per_s"] = rate(waitTime);
    state.counters["spinning_per_s"] = rate(spinTime);
    state.counters["libcurl_per_s"] = rate(curlTime);
    state.counters["waiting_per_libcurl"] = rate(waitTime) / rate(curlTime);
    state.counters["spinning_per_libcurl"] = rate(spinTime) / rate(curlTime);
}

void BM_SideBySideKeptAlive(benchmark::State& state) { SideBySide(state, true); }
void BM_SideBySideConnectionEach(benchmark::State& state) { SideBySide(state, false); }

void BM_NginxKeptAlive(benchmark::State& state) { RoundTrips(state, NginxPeer(), true); }
void BM_NginxConnectionEach(benchmark::State& state) { RoundTrips(state, NginxPeer(), false); }
void BM_GameServerKeptAlive(benchmark::State& state) { RoundTrips(state, GamePeer(), true); }
void BM_GameServerConnectionEach(benchmark::State& state) { RoundTrips(state, GamePeer(), false); }

} // namespace

BENCHMARK(BM_NginxKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NginxConnectionEach)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerConnectionEach)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SideBySideKeptAlive)->UseRealTime()->MinTime(2.0)->Arg(0)->Arg(12);
BENCHMARK(BM_SideBySideConnectionEach)->UseRealTime()->MinTime(2.0)->Arg(0)->Arg(12);
