/*
 * Checks which addresses may be opened and how an accepted one reaches the desktop's xdg-open
 * program. A shell script of that name, placed first in PATH, stands in for the real one and
 * records its arguments, so no browser starts. The record is read only after it appears, since the
 * script can still be running when Open returns.
 */
#include "platform/process/UrlOpener.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace UrlOpenerTestLocal {

using Ro3::UrlOpener;

TEST(UrlOpener, OnlyWebAddressesWithoutControlCharactersAreOpenable)
{
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme must be http or https in either case, with something after the slashes. "--help"
    // would reach xdg-open as an option, and the address with a line break is refused though its
    // beginning is fine.
    const Case cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c&d=e", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"ftp://example.org/", false},
        {"http://example.org/\nrm -rf /", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlOpener::IsOpenable(c.url), c.openable) << c.url;
}

TEST(UrlOpener, HandsTheUrlToXdgOpenAsOneArgument)
{
    TempFolder folder;
    const std::string record = folder.Path() + "arguments";
    // The script writes the argument count and then each argument, each followed by a bar. It
    // writes to a .partial file and renames it, so the waiting loop never sees a half-written
    // record.
    folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record + ".partial'\nmv '" + record +
                                     ".partial' '" + record + "'\n");
    chmod((folder.Path() + "bin/xdg-open").c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // The old PATH stays behind the new folder because the script still needs mv.
    setenv("PATH", (folder.Path() + "bin:" + savedPath).c_str(), 1);

    const std::string url = "https://example.org/a b;$(touch " + folder.Path() + "pwned)";
    const bool opened = UrlOpener::Open(url);
    EXPECT_FALSE(UrlOpener::Open("file:///etc/passwd"));
    // PATH is restored before the assertion, which would leave the test early.
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(opened);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat status;
    while (stat(record.c_str(), &status) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(record);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading 1 shows that the space did not split the address; the file check below shows
    // that no shell ran the text inside $( ).
    EXPECT_EQ(text, "1|" + url + "|");
    EXPECT_NE(stat((folder.Path() + "pwned").c_str(), &status), 0);
}

} // namespace UrlOpenerTestLocal
