// Bytes per second through the watchdog link's field codec: lines of many small
// fields (a megabyte of separators splits into a million empty fields, which a
// host answers by joining them again) and one large field full of characters
// that need escapes. A plain copy of the same bytes is the reference.
#include "app/watchdog/WatchdogLineCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {
Ro3::String Repeated(char character, int32_t count)
{
    const std::string bytes(static_cast<size_t>(count), character);
    return Ro3::String(count, bytes.data());
}

// Splits a text of separators and joins the fields again.
void SplitAndJoinManyEmptyFields(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    const Ro3::String line = Repeated(';', length);
    Ro3::Array<Ro3::String> fields;
    for (auto _ : state) {
        Ro3::SplitLineFields(line, fields);
        const Ro3::String joined = Ro3::JoinLineFields(fields);
        benchmark::DoNotOptimize(joined.GetText());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(SplitAndJoinManyEmptyFields)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Splits only, into a fresh array, as a host reads a request line.
void SplitManyEmptyFields(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    const Ro3::String line = Repeated(';', length);
    for (auto _ : state) {
        Ro3::Array<Ro3::String> fields;
        Ro3::SplitLineFields(line, fields);
        benchmark::DoNotOptimize(fields.GetElements());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(SplitManyEmptyFields)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Joins short fields, as an answer with many results is built.
void JoinManyShortFields(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Ro3::Array<Ro3::String> fields(count, 1);
    for (int32_t i = 0; i < count; ++i)
        fields.Append("frame=1;x");
    for (auto _ : state) {
        const Ro3::String joined = Ro3::JoinLineFields(fields);
        benchmark::DoNotOptimize(joined.GetText());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * 9);
}
BENCHMARK(JoinManyShortFields)->Arg(1 << 10)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

// One field of a megabyte that is all separators: three bytes out per byte in.
void EscapeOneLargeField(benchmark::State& state)
{
    const int32_t length = 1 << 20;
    Ro3::Array<Ro3::String> fields;
    fields.Append(Repeated(';', length));
    for (auto _ : state) {
        const Ro3::String joined = Ro3::JoinLineFields(fields);
        benchmark::DoNotOptimize(joined.GetText());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(EscapeOneLargeField)->Unit(benchmark::kMillisecond);

// The reference: one plain copy of a megabyte.
void PlainCopyReference(benchmark::State& state)
{
    const int32_t length = 1 << 20;
    const std::string source(static_cast<size_t>(length), ';');
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(PlainCopyReference)->Unit(benchmark::kMillisecond);
} // namespace
