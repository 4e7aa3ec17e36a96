// Throughput of the text encodings, the compressed blob beside libbz2 called
// directly on the same bytes, the digest and Triple DES in CBC mode.
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/codecs/Digest.h"
#include "core/codecs/TripleDesCbc.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// On a busy machine the fastest of several repetitions says most about the code.
double Fastest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Text-like bytes, as profiles, records and object streams are.
const std::vector<uint8_t>& TextBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        static const char* words[] = {"gate ",  "slope ", "skier ", "turn ",     "17 ",   "finish ",
                                      "snow\n", "0.25 ",  "split ", "ranking ",  "time ", "=",
                                      "id ",    "track ", "-3 ",    "checkpoint "};
        std::mt19937 random(1);
        std::vector<uint8_t> out;
        while (out.size() < (4u << 20)) {
            const char* word = words[random() % 16];
            out.insert(out.end(), word, word + std::strlen(word));
        }
        out.resize(4u << 20);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& RandomBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(2);
        std::vector<uint8_t> out(1u << 20);
        for (uint8_t& byte : out)
            byte = static_cast<uint8_t>(random());
        return out;
    }();
    return bytes;
}

void Base64EncodeBench(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    const uint8_t* bytes = RandomBytes().data();
    for (auto _ : state) {
        Ro3::String text = Ro3::Base64Encode(bytes, count);
        benchmark::DoNotOptimize(text.GetText());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}
// Sizes from an installation id's bytes to a large packed object.
BENCHMARK(Base64EncodeBench)->Name("Base64Encode")->Arg(16)->Arg(4 << 10)->Arg(1 << 20);

void Base64DecodeBench(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    const Ro3::String text = Ro3::Base64Encode(RandomBytes().data(), count);
    for (auto _ : state) {
        Ro3::Array<uint8_t> decoded = Ro3::Base64Decode(text);
        benchmark::DoNotOptimize(decoded.GetElements());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(Base64DecodeBench)->Name("Base64Decode")->Arg(16)->Arg(4 << 10)->Arg(1 << 20);

void BlobPackBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TextBytes();
    for (auto _ : state) {
        Ro3::Array<uint8_t> blob = Ro3::PackBlobBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        benchmark::DoNotOptimize(blob.GetElements());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BlobPackBench)->Name("PackBlob/4MiB")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// The same one-shot call the blob makes, with the same room, straight into libbz2.
void Bzip2CompressBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TextBytes();
    const unsigned int room = 800 + static_cast<unsigned int>(bytes.size() * 6 / 5);
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[room]);
        unsigned int written = room;
        const int result = BZ2_bzBuffToBuffCompress(out.get(), &written,
                                                    const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                                                    static_cast<unsigned int>(bytes.size()), 9, 0, 30);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(Bzip2CompressBench)->Name("libbz2Compress/4MiB")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void BlobUnpackBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TextBytes();
    const Ro3::Array<uint8_t> blob = Ro3::PackBlobBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (auto _ : state) {
        Ro3::Array<uint8_t> data = Ro3::UnpackBlob(blob);
        benchmark::DoNotOptimize(data.GetElements());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BlobUnpackBench)->Name("UnpackBlob/4MiB")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void BlobUnpackRawBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TextBytes();
    const Ro3::Array<uint8_t> blob = Ro3::PackBlobBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (auto _ : state) {
        int32_t length = 0;
        std::unique_ptr<uint8_t[]> data = Ro3::UnpackBlobRaw(blob, length);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BlobUnpackRawBench)->Name("UnpackBlobRaw/4MiB")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// libbz2's one-shot decompression of the same stream into a buffer of the known size.
void Bzip2DecompressBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TextBytes();
    const Ro3::Array<uint8_t> blob = Ro3::PackBlobBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[bytes.size() + 1]);
        unsigned int produced = static_cast<unsigned int>(bytes.size());
        const int result = BZ2_bzBuffToBuffDecompress(
            out.get(), &produced, const_cast<char*>(reinterpret_cast<const char*>(blob.GetElements() + 5)),
            static_cast<unsigned int>(blob.GetQuantity() - 5), 0, 0);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(Bzip2DecompressBench)->Name("libbz2Decompress/4MiB")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void DigestBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = RandomBytes();
    uint8_t out[16];
    for (auto _ : state) {
        Ro3::ComputeDigest(out, bytes.data(), static_cast<int32_t>(bytes.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(DigestBench)->Name("ComputeDigest/1MiB");

void TripleDesCbcBench(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = RandomBytes();
    const uint8_t key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const uint8_t iv[8] = {};
    const int32_t count = 64 << 10;
    Ro3::Array<uint8_t> out;
    for (auto _ : state) {
        Ro3::TripleDesCbcEncrypt(key, iv, bytes.data(), count, out);
        benchmark::DoNotOptimize(out.GetElements());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(TripleDesCbcBench)->Name("TripleDesCbcEncrypt/64KiB");

} // namespace
