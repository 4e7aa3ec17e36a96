#pragma once
// The engine's shared simple pseudo-random generator and the processor's SSE flag.
// The generator is one process-wide state without a lock: every caller runs on the
// main thread and they all draw from the same sequence.
#include <cstdint>

namespace Ro3 {

// Advances the shared state (state × 1103515245 + 12345, modulo 2^32) and returns
// (state ÷ 65536) mod 32767, a value in 0 … 32766.
int32_t SimpleRandom();
// Sets the shared state; the state is 1 before the first call.
void SimpleRandomSeed(uint32_t value);

// True when the processor supports SSE; read once before the program's main work.
bool HasSse();

} // namespace Ro3
