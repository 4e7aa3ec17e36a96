#include "core/math/MathHelpers.h"

namespace Ro3 {

namespace {

uint32_t gRandomState = 1;

uint8_t DetectSse()
{
#if defined(__x86_64__) || defined(__i386__)
    // Static initialisers may run before the runtime's own processor query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse") ? 1 : 0;
#else
    return 0;
#endif
}

} // namespace

int32_t SimpleRandom()
{
    gRandomState = gRandomState * 1103515245u + 12345u;
    return static_cast<int32_t>((gRandomState >> 16) % 32767u);
}

void SimpleRandomSeed(uint32_t value)
{
    gRandomState = value;
}

bool HasSse()
{
    // Detected on the first call, so a static initialiser that asks gets the right answer too.
    static const uint8_t flag = DetectSse();
    return flag != 0;
}

namespace {
// Reads the processor once before the program's main work.
[[maybe_unused]] const bool gSseReadAtStart = HasSse();
} // namespace

} // namespace Ro3
