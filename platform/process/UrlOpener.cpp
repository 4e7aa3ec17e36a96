/*
 * Checks a URL, starts xdg-open with it and leaves the wait for that process to a detached thread.
 * Open runs IsOpenable itself, so callers need not do it first. True means only that the process
 * started, not that a page was shown.
 */
#include "platform/process/UrlOpener.h"

#include "core/system/Log.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Ro3 {

namespace {
bool HasPrefix(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() > length && strncasecmp(text.c_str(), prefix, length) == 0;
}

} // namespace

bool UrlOpener::IsOpenable(const std::string& url)
{
    if (!HasPrefix(url, "http://") && !HasPrefix(url, "https://"))
        return false;
    for (const char c : url) {
        // Without the cast, bytes above 0x7F could be negative where char is signed and would
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool UrlOpener::Open(const std::string& url)
{
    if (!IsOpenable(url)) {
        LogError("UrlOpener::Open: refused to open '%s'", url.c_str());
        return false;
    }
    std::string program = "xdg-open";
    // The argument array takes non-const pointers, hence the local copies.
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int result = posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    if (result != 0) {
        // posix_spawnp returns the error number, so the message is made from result and not from
        // errno.
        LogError("UrlOpener::Open: could not start xdg-open: %s", std::strerror(result));
        return false;
    }
    // Reaped by a thread of its own, so the opener leaves no zombie behind.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace Ro3
