#pragma once
// OpenGL calls counted since the program started (see GlCallCounter.cpp):
// all of them, and glGetError alone.
#include <cstdint>

namespace Ro3Bench {

uint64_t GlCalls();
uint64_t GlErrorCalls();

} // namespace Ro3Bench
