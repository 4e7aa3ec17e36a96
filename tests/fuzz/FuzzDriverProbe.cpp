// A fuzz target for the driver's own tests, never fuzzed itself: harmless on
// every input except a few spelled-out ones, which hang (asleep or busy), nap,
// hold memory, ask for too much at once or crash, and any input starting with "Zap!", which crashes,
// so that the mutations of the seed "Zap" have something to find.
#include "support/Faults.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace FuzzDriverProbeLocal {

namespace {

// Keeps allocations observable, so the compiler cannot drop them.
char* volatile gKeep = nullptr;

[[noreturn]] void SleepForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input == "probe:hang")
        SleepForever();
    if (input == "probe:spin") {
        // An atomic counter keeps the endless loop a defined one the compiler
        // cannot drop.
        for (std::atomic<unsigned long> turns{0};; turns.fetch_add(1, std::memory_order_relaxed)) {
        }
    }
    if (input == "probe:nap") {
        // Waits without using the processor, then returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return 0;
    }
    if (input == "probe:hold") {
        // Touched, so that it is resident.
        const size_t bytes = size_t(512) << 20;
        char* block = static_cast<char*>(std::malloc(bytes));
        std::memset(block, 1, bytes);
        gKeep = block;
        SleepForever();
    }
    if (input == "probe:huge") {
        // Never touched: only the size of the request gives it away.
        gKeep = new char[size_t(3) << 30];
        delete[] gKeep;
        return 0;
    }
    if (input == "probe:abort")
        std::abort();
    if (input == "probe:segv")
        Ro3Test::WriteToForbiddenPage();
    if (input.substr(0, 4) == "Zap!")
        std::abort();
    return 0;
}

} // namespace FuzzDriverProbeLocal
