#include "platform/process/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace FloatingPointModeTestLocal {

using Ro3::FloatingPointMode;

namespace {
// Keeps the thread's floating-point environment for the test's end.
class SavedEnvironment {
public:
    SavedEnvironment() { std::fegetenv(&mSaved); }
    ~SavedEnvironment() { std::fesetenv(&mSaved); }

private:
    std::fenv_t mSaved;
};
} // namespace

TEST(FloatingPointMode, RoundsToNearestAndMasksEveryException)
{
    SavedEnvironment saved;
    std::fesetround(FE_UPWARD);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    EXPECT_FALSE(FloatingPointMode::IsSetUp());

    FloatingPointMode::SetUp();
    EXPECT_TRUE(FloatingPointMode::IsSetUp());
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(fegetexcept(), 0);

    // Rounding upward would give the next double above the nearest one.
    volatile double one = 1.0, three = 3.0, zero = 0.0;
    EXPECT_EQ(one / three, 0.3333333333333333);
    // Masked: no signal, an infinity and a not-a-number instead.
    EXPECT_TRUE(std::isinf(one / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatingPointMode, X87ComputesInDoublePrecision)
{
    SavedEnvironment saved;
    // Extended precision first, as a library might leave it.
    const uint16_t extended = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(extended));
    EXPECT_FALSE(FloatingPointMode::IsSetUp());
    FloatingPointMode::SetUp();
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    EXPECT_EQ(word, 0x027F);
    // 1 + 2^-60 is 1 in a 53-bit mantissa but not in a 64-bit one.
    volatile long double one = 1.0L, tiny = std::ldexp(1.0L, -60);
    volatile long double sum = one + tiny;
    EXPECT_EQ(sum - one, 0.0L);
}
#endif

} // namespace FloatingPointModeTestLocal
