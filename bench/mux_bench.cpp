// The multiplexed link's per-byte work: cutting a received stream into
// packets (small answers and the largest packet), the packet cipher both ways,
// and the 6-bit text, beside base64 of the same bytes as a reference. Ten
// packets of an answer a frame are a few KiB; these show how far above that
// one frame's budget lies.
#include "core/codecs/Base64.h"
#include "net/mux/MuxCrypto.h"
#include "net/mux/MuxPacketReader.h"
#include "net/mux/SixBitText.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(7);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A stream of data packets of the payload size, 1 MiB in all.
std::vector<uint8_t> Stream(size_t payload)
{
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> body = RandomBytes(payload);
    while (stream.size() < (1u << 20)) {
        stream.push_back(0);
        stream.push_back(static_cast<uint8_t>(payload));
        stream.push_back(static_cast<uint8_t>(payload >> 8));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    return stream;
}

void PacketReader(benchmark::State& state)
{
    const std::vector<uint8_t> stream = Stream(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        Ro3::MuxPacketReader reader;
        Ro3::MuxPacket packet;
        size_t packets = 0;
        for (size_t at = 0; at < stream.size(); at += 65536) {
            reader.Append(stream.data() + at, std::min<size_t>(65536, stream.size() - at));
            while (reader.Next(packet) == Ro3::MuxPacketReader::Complete)
                ++packets;
        }
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(PacketReader)->Arg(64)->Arg(1024)->Arg(65535);

void PacketCipher(benchmark::State& state)
{
    uint8_t key[Ro3::MuxCrypto::kSessionKeySize];
    for (int i = 0; i < Ro3::MuxCrypto::kSessionKeySize; ++i)
        key[i] = static_cast<uint8_t>(i * 11);
    const std::vector<uint8_t> plain = RandomBytes(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> cipher;
    std::vector<uint8_t> back;
    uint32_t number = 0;
    for (auto _ : state) {
        Ro3::MuxCrypto::EncryptPayload(key, number, plain, cipher);
        Ro3::MuxCrypto::DecryptPayload(key, number, cipher.data(), cipher.size(), back);
        ++number;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(PacketCipher)->Arg(256)->Arg(8192);

void SixBit(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> back;
    for (auto _ : state) {
        const std::string text = Ro3::SixBitEncode(bytes);
        Ro3::SixBitDecode(text, back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(SixBit)->Arg(128)->Arg(65536);

void Base64Reference(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const Ro3::String text = Ro3::Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
        const Ro3::Array<uint8_t> back = Ro3::Base64Decode(text);
        benchmark::DoNotOptimize(back.GetQuantity());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Base64Reference)->Arg(128)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
