/*
 * Reads the process's own arguments from /proc/self/cmdline, cuts them at the zero bytes and joins
 * them into one line. Get runs GetArguments and then Join, which passes each argument through
 * Quote. Nothing is cached, so each call reads the file again.
 */
#include "platform/process/ProcessCommandLine.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Ro3 {

std::vector<std::string> ProcessCommandLine::GetArguments()
{
    std::vector<std::string> arguments;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return arguments;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The bytes are gathered whole before they are cut, so an argument that crosses the
        // 4096-byte buffer stays in one piece.
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    // Every argument ends with a zero byte, the last one included.
    size_t start = 0;
    // An empty argument is kept: "a", zero, zero, "b", zero gives "a", "" and "b". The last zero
    // byte moves start to the size, so no extra empty argument follows.
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::string ProcessCommandLine::Get() { return Join(GetArguments()); }

std::string ProcessCommandLine::Quote(const std::string& argument)
{
    bool quoted = argument.empty() || argument[0] == '"';
    for (const char c : argument)
        quoted = quoted || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    return quoted ? "\"" + argument + "\"" : argument;
}

std::string ProcessCommandLine::Join(const std::vector<std::string>& arguments)
{
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += Quote(arguments[i]);
    }
    return line;
}

} // namespace Ro3
