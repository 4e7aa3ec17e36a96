// Object file throughput: saving, and loading with linking, a file of 100,000
// small objects with three class attributes each (an int, a float and a pointer
// to the previous object), against a plain read of the same bytes; and saving
// 50,000 identical objects, whose records all hash to one id that each must
// find its own free successor of.
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Object.h"
#include "core/objects/ObjectPool.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "core/text/TextPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

using namespace Ro3;

class BenchGate : public Object {
public:
    inline static Rtti TYPE{"Bench.Gate", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    int32_t number = 0;
    float time = 0.0f;
    Ptr<BenchGate> previous;

    static void Declare()
    {
        DeclareClassAttribute<AttributeInt>(TYPE, "number", 0, &BenchGate::number);
        DeclareClassAttribute<AttributeFloat>(TYPE, "time", 1, &BenchGate::time);
        DeclareClassAttribute<AttributeObject>(TYPE, "previous", 2, &BenchGate::previous);
    }
};

[[maybe_unused]] const bool gRegistered = (RegisterInitialize(&RegisterFactoryOf<BenchGate>, 2),
                                           RegisterInitialize(&BenchGate::Declare, 2), true);

const int kObjectCount = 100000;

void EnsureStarted()
{
    static const bool started = (RunPreMainInitializers(), true);
    (void)started;
}

// Every object is top-level and points at the one before it, so registration
// never recurses deeply.
const std::vector<Ptr<BenchGate>>& Gates()
{
    static const std::vector<Ptr<BenchGate>> gates = [] {
        EnsureStarted();
        std::vector<Ptr<BenchGate>> made;
        made.reserve(kObjectCount);
        char name[32];
        for (int i = 0; i < kObjectCount; ++i) {
            Ptr<BenchGate> gate(new BenchGate());
            std::snprintf(name, sizeof(name), "gate%06d", i);
            gate->SetName(name);
            gate->number = i;
            gate->time = static_cast<float>(i) * 0.25f;
            if (!made.empty())
                gate->previous = made.back();
            made.push_back(gate);
        }
        return made;
    }();
    return gates;
}

std::vector<uint8_t> SaveGates()
{
    Stream stream;
    for (const Ptr<BenchGate>& gate : Gates())
        stream.Insert(gate.Get());
    stream.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!stream.Save(buffer, size))
        return {};
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

const std::vector<uint8_t>& SavedFile()
{
    static const std::vector<uint8_t> bytes = SaveGates();
    return bytes;
}

void BM_SaveObjects(benchmark::State& state)
{
    Gates();
    int64_t bytes = 0;
    for (auto _ : state) {
        Stream stream;
        for (const Ptr<BenchGate>& gate : Gates())
            stream.Insert(gate.Get());
        stream.RemoveAll();
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        if (!stream.Save(buffer, size)) {
            state.SkipWithError("save failed");
            return;
        }
        bytes += size;
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveObjects)->Unit(benchmark::kMillisecond);

// Objects and short names take their blocks from pools, whose slabs stay in
// the heap once made: what they hold is counted by the pools instead.
size_t HeapInUse()
{
    return mallinfo2().uordblks - ObjectPool::GetBytesHeld() - TextPool::GetBytesHeld() +
           ObjectPool::GetBytesInUse() + static_cast<size_t>(TextPool::GetThreadBytesInUse());
}

// Besides the rate, the heap bytes that a loaded and linked object holds
// while its stream lives (bytes_per_object), the stream's own records of the
// load included.
void BM_LoadAndLinkObjects(benchmark::State& state)
{
    const std::vector<uint8_t>& file = SavedFile();
    double bytesPerObject = 0.0;
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        Stream* stream = new Stream();
        if (!stream->Load(file.data(), static_cast<int32_t>(file.size())) || !stream->LinkOnly()) {
            state.SkipWithError("load failed");
            delete stream;
            return;
        }
        benchmark::DoNotOptimize(stream->GetTopLevel(kObjectCount - 1));
        state.PauseTiming();
        bytesPerObject = static_cast<double>(HeapInUse() - heapBefore) / kObjectCount;
        delete stream;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
    state.counters["bytes_per_object"] = bytesPerObject;
}
BENCHMARK(BM_LoadAndLinkObjects)->Unit(benchmark::kMillisecond);

const int kIdenticalCount = 50000;

void BM_SaveIdenticalObjects(benchmark::State& state)
{
    EnsureStarted();
    std::vector<Ptr<Object>> twins;
    twins.reserve(kIdenticalCount);
    for (int i = 0; i < kIdenticalCount; ++i) {
        twins.emplace_back(new Object());
        twins.back()->SetName("twin");
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        Stream stream;
        for (const Ptr<Object>& twin : twins)
            stream.Insert(twin.Get());
        stream.RemoveAll();
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        if (!stream.Save(buffer, size)) {
            state.SkipWithError("save failed");
            return;
        }
        bytes += size;
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * kIdenticalCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveIdenticalObjects)->Unit(benchmark::kMillisecond);

// Reference: reading every byte of the same file once.
void BM_PlainReadOfTheFile(benchmark::State& state)
{
    const std::vector<uint8_t>& file = SavedFile();
    for (auto _ : state) {
        uint64_t sum = 0;
        size_t i = 0;
        for (; i + 8 <= file.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, file.data() + i, 8);
            sum += word;
        }
        for (; i < file.size(); ++i)
            sum += file[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMillisecond);

} // namespace
