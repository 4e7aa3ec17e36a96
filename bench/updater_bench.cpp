// The updater's heavy work beside the tools that set its pace: the digest of a
// 256 MiB file against sha256sum on the same file in the same run, and a
// 64 MiB packet's install (unscramble, decompress, check, digest, write)
// against bzip2 decompression of the same stream alone. The targets: the
// digest at least as fast as sha256sum, the install within 1.5 times the
// decompression.
#include "core/files/ScrambleFileData.h"
#include "updater/FileDigests.h"
#include "updater/LumArchive.h"
#include "updater/ReleaseLists.h"
#include "updater/UpdaterLog.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder the benchmarks work inside, made on first use; main removes it
// after the run (an exit handler would run after the name itself is gone).
std::string gFolder;

const std::string& Folder()
{
    if (gFolder.empty()) {
        char pattern[] = "/tmp/ro3-updater-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        Ro3::SetUpdaterLogFile("/dev/null");
        gFolder = pattern;
    }
    return gFolder;
}

// Bytes that compress about as game content does: runs of words with noise.
std::string ContentBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size);
    static const char* const words[] = {"vertex ", "normal ", "0.125 ", "texture ", "slope\n", "gate ", "17 "};
    while (bytes.size() < size) {
        if (random() % 4 == 0)
            bytes.push_back(static_cast<char>(random()));
        else
            bytes.append(words[random() % 7]);
    }
    bytes.resize(size);
    return bytes;
}

const std::string& BigFile()
{
    static const std::string path = [] {
        const std::string file = Folder() + "/big.bin";
        FILE* out = std::fopen(file.c_str(), "wb");
        std::mt19937_64 random(7);
        std::vector<uint64_t> block(1 << 17);
        for (int i = 0; i < 256; ++i) {
            for (uint64_t& word : block)
                word = random();
            std::fwrite(block.data(), 8, block.size(), out);
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

void FileDigestOf256MiB(benchmark::State& state)
{
    const std::string& file = BigFile();
    uint8_t digest[Ro3::kFileDigestSize];
    for (auto _ : state) {
        if (!Ro3::FileDigest(file.c_str(), digest))
            state.SkipWithError("no file");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (256 << 20));
}
BENCHMARK(FileDigestOf256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void Sha256sumOf256MiB(benchmark::State& state)
{
    const std::string command = "sha256sum " + BigFile() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (256 << 20));
}
BENCHMARK(Sha256sumOf256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

struct Packet {
    std::vector<uint8_t> scrambled;
    std::vector<uint8_t> stream;
    uint32_t size = 0;
    Ro3::VersionPacket record;
};

// 64 MiB of content in 16 files; the record's digest that of the files installed.
const Packet& BigPacket()
{
    static const Packet packet = [] {
        Packet made;
        std::vector<std::pair<std::string, std::string>> files;
        uint8_t block[Ro3::kDigestBlockSize] = {};
        for (int i = 0; i < 16; ++i) {
            const std::string path = "data/part" + std::to_string(i) + (i % 2 == 0 ? ".bin" : ".exe");
            std::string bytes = ContentBytes(4 << 20, static_cast<uint32_t>(i));
            files.emplace_back(path, bytes);
            if (i % 2 == 0)
                Ro3::ScrambleFileData(path.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
            uint8_t digest[Ro3::kFileDigestSize];
            Ro3::BufferDigest(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), digest);
            Ro3::XorHexIntoDigest(block, Ro3::DigestToHex(digest).GetText());
            made.record.files.push_back(path.c_str());
        }
        made.record.digest = Ro3::DigestToHex(block);
        const std::vector<uint8_t> content = Ro3::LumArchive::BuildContent(files);
        int32_t error = 0;
        made.stream = Ro3::LumArchive::Compress(content, error);
        made.size = static_cast<uint32_t>(content.size());
        made.scrambled = made.stream;
        Ro3::ScrambleFileData("big.lum", made.scrambled.data(), int64_t(made.scrambled.size()));
        return made;
    }();
    return packet;
}

void PacketInstallOf64MiB(benchmark::State& state)
{
    const Packet& packet = BigPacket();
    if (chdir(Folder().c_str()) != 0)
        state.SkipWithError("no folder");
    for (auto _ : state) {
        std::vector<uint8_t> data = packet.scrambled;
        Ro3::ScrambleFileData("big.lum", data.data(), int64_t(data.size()));
        std::wstring error;
        if (!Ro3::LumArchive::Load(data.data(), error, int64_t(data.size()), &packet.record))
            state.SkipWithError("install failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size);
}
BENCHMARK(PacketInstallOf64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The anchor: the packet's bzip2 stream (after its 4-byte head) decompressed
// whole into out, by the library alone.
bool DecompressWithBzip2(const Packet& packet, std::vector<char>& out)
{
    unsigned int length = static_cast<unsigned int>(out.size());
    return BZ2_bzBuffToBuffDecompress(out.data(), &length,
                                      const_cast<char*>(reinterpret_cast<const char*>(packet.stream.data() + 4)),
                                      static_cast<unsigned int>(packet.stream.size() - 4), 0, 0) == BZ_OK;
}

void Bzip2DecompressionOf64MiB(benchmark::State& state)
{
    const Packet& packet = BigPacket();
    std::vector<char> out(packet.size);
    for (auto _ : state) {
        if (!DecompressWithBzip2(packet, out))
            state.SkipWithError("bzip2 failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size);
}
BENCHMARK(Bzip2DecompressionOf64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The install and its anchor one after the other in each round, so that both
// see the same load of a busy machine: the ratios of their times (wall clock
// and this thread's processor time, which a busy machine disturbs less) are
// what the target is read from.
void PacketInstallBesideBzip2Of64MiB(benchmark::State& state)
{
    const Packet& packet = BigPacket();
    if (chdir(Folder().c_str()) != 0)
        state.SkipWithError("no folder");
    std::vector<char> out(packet.size);
    double installWall = 0, installCpu = 0, bzip2Wall = 0, bzip2Cpu = 0;
    for (auto _ : state) {
        double wall = WallSeconds();
        double cpu = ThreadSeconds();
        std::vector<uint8_t> data = packet.scrambled;
        Ro3::ScrambleFileData("big.lum", data.data(), int64_t(data.size()));
        std::wstring error;
        if (!Ro3::LumArchive::Load(data.data(), error, int64_t(data.size()), &packet.record))
            state.SkipWithError("install failed");
        installWall += WallSeconds() - wall;
        installCpu += ThreadSeconds() - cpu;

        wall = WallSeconds();
        cpu = ThreadSeconds();
        if (!DecompressWithBzip2(packet, out))
            state.SkipWithError("bzip2 failed");
        benchmark::DoNotOptimize(out.data());
        bzip2Wall += WallSeconds() - wall;
        bzip2Cpu += ThreadSeconds() - cpu;
    }
    state.counters["install_ms"] = 1000 * installWall / double(state.iterations());
    state.counters["bzip2_ms"] = 1000 * bzip2Wall / double(state.iterations());
    state.counters["ratio_wall"] = installWall / bzip2Wall;
    state.counters["ratio_cpu"] = installCpu / bzip2Cpu;
}
BENCHMARK(PacketInstallBesideBzip2Of64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// A release lists every file of its source folder with the digest it will
// have installed. Two folder sizes show how the listing grows with the number
// of files (the time per file should stay the same).
const std::string& ReleaseFolder(int64_t files)
{
    static std::string folders[2];
    std::string& folder = folders[files > 2000 ? 1 : 0];
    if (folder.empty()) {
        folder = Folder() + "/release_" + std::to_string(files) + "/";
        for (int64_t i = 0; i < files; ++i) {
            const std::string path = folder + "d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".txt";
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            FILE* out = std::fopen(path.c_str(), "wb");
            const std::string bytes = ContentBytes(512, static_cast<uint32_t>(i));
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    return folder;
}

void ReleaseListingOfSmallFiles(benchmark::State& state)
{
    const std::string& folder = ReleaseFolder(state.range(0));
    for (auto _ : state) {
        std::vector<Ro3::PacketFileEntry> entries;
        Ro3::ReleasePathIndex index;
        Ro3::ScanFolder(folder.c_str(), "", entries, index, false);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReleaseListingOfSmallFiles)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!gFolder.empty()) {
        // Out of the folder first: the install benchmark works inside it.
        if (chdir("/") != 0)
            std::perror("chdir");
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    }
    return 0;
}
