#pragma once
// Whole reads and writes on a POSIX file descriptor, carried on across
// interrupted calls. Both only call read or write, so a crash handler may use
// them.
#include <cstddef>

namespace Ro3 {

// Writes all count bytes; false when a write fails or writes nothing.
bool WriteFully(int fd, const void* bytes, size_t count);

// Reads until capacity bytes are in, the end comes or a read fails; the
// number of bytes read.
size_t ReadFully(int fd, void* into, size_t capacity);

} // namespace Ro3
