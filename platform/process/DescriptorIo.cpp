/*
 * Repeats write or read until the whole count is done, since one call may move only part of the
 * bytes or be interrupted by a signal.
 */
#include "platform/process/DescriptorIo.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace Ro3 {

bool WriteFully(int fd, const void* bytes, size_t count)
{
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = write(fd, next, count);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as failure; retrying it could loop forever.
        if (written <= 0)
            return false;
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

size_t ReadFully(int fd, void* into, size_t capacity)
{
    uint8_t* bytes = static_cast<uint8_t*>(into);
    size_t done = 0;
    while (done < capacity) {
        const ssize_t got = read(fd, bytes + done, capacity - done);
        if (got < 0 && errno == EINTR)
            continue;
        // The end and an error both stop here, so callers see just a short count.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace Ro3
