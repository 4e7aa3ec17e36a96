#pragma once
// POSIX pipe helpers for the watchdog link: a non-blocking look at what waits
// on a pipe, reads and writes that survive interruptions, and pipes whose ends
// are not inherited by started programs.
#include <cstddef>
#include <cstdint>

namespace Ro3 {

class Pipe {
public:
    // The number of bytes that can be read from fd without blocking. False when
    // fd is no pipe or socket, or when its writer is gone and nothing is left.
    static bool Peek(int fd, int32_t& available);
    // Up to count bytes; the count read, 0 at the end, -1 on error.
    static int32_t Read(int fd, char* buffer, int32_t count);
    // Writes every byte; false on error (a reader that is gone gives false, not a signal).
    static bool WriteAll(int fd, const char* bytes, size_t count);
    // Both ends close-on-exec; false when the pipe cannot be made.
    static bool Create(int& readEnd, int& writeEnd);
    // Closes fd when it is open and sets it to -1.
    static void Close(int& fd);
    // Writing to a pipe whose reader ended must fail with an error, not end the process.
    static void IgnoreBrokenPipeSignal();
};

} // namespace Ro3
