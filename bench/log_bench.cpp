// Lines per second through the log file sink (every line formatted, stamped,
// converted to UTF-16LE and flushed), beside a plain flushed write of the same
// bytes as the reference.
#include "core/system/FileLogSink.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
// Holds a fresh directory for one run. A benchmark declares it before the file it opens there, and
// each one closes that file before returning, so the destructor removes a finished directory.
class BenchFolder {
public:
    BenchFolder()
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/ro3logbenchXXXXXX";
        if (mkdtemp(folder) != nullptr)
            mFolder = folder;
    }
    ~BenchFolder()
    {
        // With an error code remove_all reports a failure instead of throwing it out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::string Path(const char* name) const { return mFolder + "/" + name; }

private:
    std::string mFolder;
};

void LogLinesThroughFileSink(benchmark::State& state)
{
    BenchFolder folder;
    Ro3::CloseLog();
    if (!Ro3::OpenLog(folder.Path("game.log").c_str())) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    // Varies the number so the lines differ: the first prints 1, the 999th 999 and the 1000th 0.
    int64_t line = 0;
    for (auto _ : state)
        Ro3::LogInfoTo(Ro3::gLogLoading, "ResourceManager::Load: loaded %s in %d ms", "textures/snow.dds",
                       static_cast<int>(++line % 1000));
    Ro3::CloseLog();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogLinesThroughFileSink);

void DroppedLinesBelowCategoryLevel(benchmark::State& state)
{
    // No log is opened and no level is set here; the call is timed with the category as it stands.
    for (auto _ : state)
        Ro3::LogDebugTo(Ro3::gLogLoading, "ResourceManager::Load: loaded %s", "textures/snow.dds");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DroppedLinesBelowCategoryLevel);

void PlainFlushedWriteReference(benchmark::State& state)
{
    BenchFolder folder;
    FILE* file = std::fopen(folder.Path("plain.log").c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const std::string narrow = "20100224101502123(12.345)|loading|ResourceManager::Load: loaded textures/snow.dds in 123 ms\r\n";
    std::string bytes;
    // A zero byte after each character gives UTF-16LE, which holds for ASCII only: the 93
    // characters become 186 bytes.
    for (char c : narrow) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    for (auto _ : state) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Without the flush stdio would gather many lines into one write.
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainFlushedWriteReference);
} // namespace
