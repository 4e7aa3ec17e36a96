#pragma once
// Opens web pages in the user's browser: only http and https URLs, handed to
// "xdg-open" as one argument of a new process, never through a shell.
#include <string>

namespace Ro3 {

class UrlOpener {
public:
    // True for a URL that begins with "http://" or "https://" (any case) and
    // holds no control characters.
    static bool IsOpenable(const std::string& url);
    // Starts the opener (found on the PATH) for the URL without waiting for
    // it; false for a URL that is not openable or when the process could not start.
    static bool Open(const std::string& url);
};

} // namespace Ro3
