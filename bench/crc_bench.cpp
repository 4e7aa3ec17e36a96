// CRC-32 throughput of the engine's Crc32 beside zlib's crc32 on the same data, so
// the ratio is read from one run. Sizes span an object record, a texture and a
// whole content archive.
#include "core/codecs/Crc32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(64 << 20);
        std::mt19937 random(42);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        return bytes;
    }();
    return data;
}

void EngineCrc32(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const uint8_t* bytes = Data().data();
    Ro3::Crc32 crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.Compute(bytes, size));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void ZlibCrc32(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const uint8_t* bytes = Data().data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, bytes, size));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A fresh instance per computation, as the object file writer and the archive reader do.
void EngineCrc32FreshInstance(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const uint8_t* bytes = Data().data();
    for (auto _ : state) {
        Ro3::Crc32 crc;
        benchmark::DoNotOptimize(crc.Compute(bytes, size));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(EngineCrc32)->Arg(16)->Arg(100)->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(ZlibCrc32)->Arg(16)->Arg(100)->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(EngineCrc32FreshInstance)->Arg(100)->Arg(1 << 20);
