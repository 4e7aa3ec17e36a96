// Loopback round trips of the HTTP client a second: one POST and its answer,
// to nginx on a kept-alive connection (goal: 10,000/s) and with a connection
// each (goal: 3,000/s), and to our Python game server both ways for reference.
// The peers start as in the tests: nginx on a free port with a generated
// configuration in a temporary folder, the game server with python3.
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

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

void BM_NginxKeptAlive(benchmark::State& state) { RoundTrips(state, NginxPeer(), true); }
void BM_NginxConnectionEach(benchmark::State& state) { RoundTrips(state, NginxPeer(), false); }
void BM_GameServerKeptAlive(benchmark::State& state) { RoundTrips(state, GamePeer(), true); }
void BM_GameServerConnectionEach(benchmark::State& state) { RoundTrips(state, GamePeer(), false); }

} // namespace

BENCHMARK(BM_NginxKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NginxConnectionEach)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerKeptAlive)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameServerConnectionEach)->UseRealTime()->MinTime(1.0);
