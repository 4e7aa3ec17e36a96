#pragma once
// The floating-point mode the whole program computes in: double precision,
// rounding to nearest, every floating-point exception masked (a division by
// zero gives an infinity, not a signal). Set once at start, before any thread.
namespace Ro3 {

class FloatingPointMode {
public:
    // Sets the mode for the calling thread; threads started later inherit it.
    static void SetUp();
    // True when the calling thread computes in that mode.
    static bool IsSetUp();
};

} // namespace Ro3
