#include "platform/process/FloatingPointMode.h"

#include <cfenv>
#include <cstdint>

namespace Ro3 {

namespace {
#if defined(__x86_64__) || defined(__i386__)
// x87: every exception masked (bits 0-5), 53-bit precision (bits 8-9 = 10),
// rounding to nearest (bits 10-11 = 00).
constexpr uint16_t kX87ControlWord = 0x027F;
// SSE: every exception masked (bits 7-12), rounding to nearest (bits 13-14 =
// 00), denormals kept (flush-to-zero and denormals-are-zero off).
constexpr uint32_t kSseControl = 0x1F80;
constexpr uint32_t kSseControlBits = 0xFFC0;

uint16_t ReadX87ControlWord()
{
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

uint32_t ReadSseControl()
{
    uint32_t control = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(control));
    return control;
}
#endif
} // namespace

void FloatingPointMode::SetUp()
{
#if defined(__x86_64__) || defined(__i386__)
    const uint16_t word = kX87ControlWord;
    __asm__ volatile("fclex\n\tfldcw %0" : : "m"(word));
    // Sticky exception flags are cleared along with the control bits.
    const uint32_t control = kSseControl;
    __asm__ volatile("ldmxcsr %0" : : "m"(control));
#else
    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#endif
}

bool FloatingPointMode::IsSetUp()
{
#if defined(__x86_64__) || defined(__i386__)
    return (ReadX87ControlWord() & 0x1F3F) == (kX87ControlWord & 0x1F3F) &&
           (ReadSseControl() & kSseControlBits) == kSseControl;
#else
    return fegetexcept() == 0 && std::fegetround() == FE_TONEAREST;
#endif
}

} // namespace Ro3
