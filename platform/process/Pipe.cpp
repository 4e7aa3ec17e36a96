/*
 * Wraps poll, ioctl, read and write on raw descriptors and keeps no state: each descriptor belongs
 * to the caller, who passes it in. Polls, reads and writes that a signal interrupts are started
 * again, so callers do not see EINTR. WriteAll can report a reader that is gone only after
 * IgnoreBrokenPipeSignal has run in the process; until then the default action of SIGPIPE ends it.
 */
#include "platform/process/Pipe.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

bool Pipe::Peek(int fd, int32_t& available)
{
    available = 0;
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        return false;
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (entry.revents & POLLNVAL) != 0)
        return false;
    // The poll tells of a hang-up, FIONREAD counts the bytes. Both are needed because a writer can
    // be gone while its last bytes still wait: 12 bytes after a hang-up give true with 12.
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0)
        return false;
    // A hang-up with nothing left to read means the writer is gone for good.
    if (waiting == 0 && (entry.revents & (POLLHUP | POLLERR)) != 0)
        return false;
    available = waiting;
    return true;
}

int32_t Pipe::Read(int fd, char* buffer, int32_t count)
{
    if (fd < 0 || buffer == nullptr || count < 0)
        return -1;
    ssize_t result;
    do {
        result = read(fd, buffer, static_cast<size_t>(count));
    } while (result < 0 && errno == EINTR);
    return static_cast<int32_t>(result);
}

bool Pipe::WriteAll(int fd, const char* bytes, size_t count)
{
    if (fd < 0 || (bytes == nullptr && count > 0))
        return false;
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only a part: when 4 of 10 bytes are accepted, the next turn starts 4
        // bytes further with 6 to go.
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool Pipe::Create(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        readEnd = writeEnd = -1;
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

void Pipe::Close(int& fd)
{
    if (fd >= 0)
        close(fd);
    // With -1 left behind, a second Close cannot hit a descriptor number that was given out again
    // meanwhile.
    fd = -1;
}

void Pipe::IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace Ro3
