// A small mutation driver for LLVMFuzzerTestOneInput targets, so the readers of
// outside bytes are fuzzed by the normal g++ build without libFuzzer. It replays
// every file of the seed corpus, then mutates them (bit flips, byte changes,
// inserts, deletes, truncation, splices, boundary integers) until time runs out.
// A crash or sanitizer report ends the process with a failure, which fails the test.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Run(const Bytes& input)
{
    // Copy into an exact-size heap block so that sanitizers see any read past the end.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty())
        std::memcpy(copy, input.data(), input.size());
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

void WriteLittle32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes Mutate(const Bytes& seed, const std::vector<Bytes>& corpus, std::mt19937& random)
{
    Bytes out = seed;
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < steps; ++step) {
        const size_t size = out.size();
        auto position = [&](size_t limit) { return limit == 0 ? size_t(0) : random() % limit; };
        switch (random() % 9) {
        case 0:
            if (size) out[position(size)] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (size) out[position(size)] = static_cast<uint8_t>(random());
            break;
        case 2:
            out.insert(out.begin() + position(size + 1), static_cast<uint8_t>(random()));
            break;
        case 3:
            if (size) {
                size_t from = position(size);
                size_t count = 1 + position(std::min<size_t>(size - from, 64));
                out.erase(out.begin() + from, out.begin() + from + count);
            }
            break;
        case 4:
            out.resize(position(size + 1));
            break;
        case 5: {
            static const uint32_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff,
                                                   0x7fffffff, 0x80000000u, 0xffffffffu, 0x10000000};
            if (size) WriteLittle32(out, position(size), interesting[random() % std::size(interesting)]);
            break;
        }
        case 6:
            if (!corpus.empty()) {
                const Bytes& other = corpus[random() % corpus.size()];
                size_t cut = position(size + 1);
                size_t from = position(other.size() + 1);
                out.resize(cut);
                out.insert(out.end(), other.begin() + from, other.end());
            }
            break;
        case 7:
            if (size) {
                size_t from = position(size);
                size_t count = 1 + position(std::min<size_t>(size - from, 32));
                Bytes chunk(out.begin() + from, out.begin() + from + count);
                out.insert(out.begin() + position(size + 1), chunk.begin(), chunk.end());
            }
            break;
        default:
            for (size_t i = 0, n = 1 + position(8); i < n; ++i)
                out.push_back(static_cast<uint8_t>(random()));
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    unsigned seed = 12345;
    std::vector<std::filesystem::path> sources;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else
            sources.emplace_back(arg);
    }

    std::vector<Bytes> corpus;
    for (const auto& source : sources) {
        std::error_code error;
        if (std::filesystem::is_directory(source, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(source))
                if (entry.is_regular_file())
                    corpus.push_back(ReadWholeFile(entry.path()));
        } else if (std::filesystem::is_regular_file(source, error)) {
            corpus.push_back(ReadWholeFile(source));
        }
    }
    if (corpus.empty())
        corpus.push_back(Bytes());

    long runs = 0;
    for (const Bytes& input : corpus) {
        Run(input);
        ++runs;
    }

    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (int batch = 0; batch < 64; ++batch) {
            const Bytes& base = corpus[random() % corpus.size()];
            Run(Mutate(base, corpus, random));
            ++runs;
        }
    }
    std::printf("fuzz: %ld inputs from %zu seeds, no crash\n", runs, corpus.size());
    return 0;
}
