/*
 * These tests drive UpdaterDownload against a real local server process and check the bytes it
 * returns, the number of requests it sends and the lines it logs. Files are written into the
 * server's folder, a fetch is made through Start and Poll, Download or Exists, and the server's
 * request log then shows how many tries were made. Faults come from a scenario that is handed over
 * when the server starts, so a test that needs different faults needs a new server. Log checks
 * redirect the updater log, which is shared global state, for the lifetime of one object.
 */
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"

#include "support/PeerProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace UpdaterDownloadTestLocal {

using namespace Ro3;
using Ro3Test::PeerProcess;

namespace {

// The update server over its folder, with a scenario of faults (JSON, may be
// empty), which must exist before the server starts.
bool StartServer(PeerProcess& peer, const TempFolder& scenarios, const std::string& scenario)
{
    std::vector<std::string> options = {"--root", "@DIR@"};
    if (!scenario.empty()) {
        scenarios.Write("scenario.json", scenario);
        options.push_back("--scenario");
        options.push_back(scenarios.Path() + "scenario.json");
    }
    return peer.StartToolServer("updateserver.py", options);
}

// Parent folders are created first, so a path such as "files/a.bin" works in an empty folder. The
// temporary stream closes at the end of its statement, so the bytes are on disk before a test
// sends its request.
void WriteServed(const PeerProcess& peer, const std::string& path, const std::string& bytes)
{
    const std::string full = peer.GetFolder() + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
}

size_t RequestCount(const PeerProcess& peer) { return PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size(); }

// The updater log of a test goes to its own folder while the object lives.
class LogToFolder {
public:
    // Members are built in declaration order, so the folder exists and the old log path is saved
    // before the log is redirected. The destructor body puts the old path back before the folder
    // member is destroyed.
    LogToFolder() : mPrevious(GetUpdaterLogFile()) { SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str()); }
    ~LogToFolder() { SetUpdaterLogFile(mPrevious.GetText()); }
    std::string Text() const
    {
        // A log file that can't be opened reads as an empty string, so a count over it is 0.
        std::ifstream file(mFolder.Path() + "updater.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

private:
    TempFolder mFolder;
    String mPrevious;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Poll's return value means finished, while ok tells whether the fetch worked. The limit of 100000
// sleeps of at least 1 ms keeps a stuck download from hanging the test for good; it gives up after
// no less than 100 seconds. polls counts the calls that came back unfinished.
bool PollToEnd(UpdaterDownload& download, const uint8_t*& data, int32_t& size, int& polls)
{
    bool ok = false;
    polls = 0;
    while (!download.Poll(ok, data, size) && polls < 100000) {
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ok;
}

} // namespace

TEST(UpdaterDownload, UrlsSplitIntoHostPortAndPath)
{
    struct Case {
        const char* url;
        bool removeScheme;
        bool usable;
        const char* host;
        int32_t port;
        const char* path;
    };
    // A port of 0 or an empty port falls back to 80, while 99999 is above the largest port, 65535,
    // and makes the URL unusable. A colon in first place does not start a port, so ":81/a" keeps
    // ":81" as its host. For unusable rows the last three fields are not compared.
    const Case cases[] = {
        {"host/a/b.lum", true, true, "host", 80, "/a/b.lum"},
        {"host:8080/a", true, true, "host", 8080, "/a"},
        {"host:0/a", true, true, "host", 80, "/a"},
        {"host:/a", true, true, "host", 80, "/a"},
        {"http://host:81/a?x=1", true, true, "host", 81, "/a?x=1"},
        {"HTTP://host/a", true, true, "host", 80, "/a"},
        {"host", true, false, "", 0, ""},
        {"/path/only", true, false, "", 0, ""},
        {"http://", true, false, "", 0, ""},
        {"host:99999/a", true, false, "", 0, ""},
        // Exists takes no scheme: "http:" is then the host part.
        {"http://host/a", false, true, "http", 80, "//host/a"},
        {":81/a", true, true, ":81", 80, "/a"},
    };
    for (const Case& c : cases) {
        String host;
        String path;
        int32_t port = 0;
        ASSERT_EQ(c.usable, UpdaterDownload::SplitUrl(c.url, c.removeScheme, host, port, path)) << c.url;
        if (!c.usable)
            continue;
        EXPECT_EQ(String(c.host), host) << c.url;
        EXPECT_EQ(c.port, port) << c.url;
        EXPECT_EQ(String(c.path), path) << c.url;
    }
    UpdaterDownload download;
    EXPECT_FALSE(download.Start("no-slash", ""));
    const uint8_t* data = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(download.Download("no-slash", "", data, size));
    EXPECT_FALSE(download.Exists("no-slash"));
    // Starts as true so that the check below proves Poll itself wrote false.
    bool ok = true;
    // Nothing started: finished at once, not ok.
    EXPECT_TRUE(download.Poll(ok, data, size));
    EXPECT_FALSE(ok);
}

TEST(UpdaterDownload, FetchesAFileStepByStepAndWaiting)
{
    PeerProcess peer;
    TempFolder scenarios;
    ASSERT_TRUE(StartServer(peer, scenarios, "")) << peer.GetError();
    WriteServed(peer, "files/a.bin", "packet bytes");
    const std::string url = "127.0.0.1:" + std::to_string(peer.GetPort()) + "/files/a.bin";
    UpdaterDownload download;
    // The scheme is given here but left out for Download and Exists below, since Exists does not
    // strip it.
    ASSERT_TRUE(download.Start(("http://" + url).c_str(), ""));
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int polls = 0;
    ASSERT_TRUE(PollToEnd(download, data, size, polls));
    EXPECT_EQ("packet bytes", std::string(reinterpret_cast<const char*>(data), size_t(size)));

    // Cleared because the same object is used again: the next comparison must not pass on the
    // pointer left by the first fetch.
    data = nullptr;
    ASSERT_TRUE(download.Download(url.c_str(), "", data, size));
    EXPECT_EQ("packet bytes", std::string(reinterpret_cast<const char*>(data), size_t(size)));
    EXPECT_TRUE(download.Exists(url.c_str()));
    EXPECT_FALSE(download.Exists(("127.0.0.1:" + std::to_string(peer.GetPort()) + "/files/missing").c_str()));
    // One request each for Start, Download and the two Exists calls; the missing file adds only
    // one because a 404 is not retried.
    EXPECT_EQ(4u, RequestCount(peer));
}

TEST(UpdaterDownload, A404EndsAtOnceOtherFailuresAreTriedThreeTimes)
{
    struct Case {
        const char* scenario;
        size_t requests;
    };
    const Case cases[] = {
        {R"({"steps": [{"kind": "status", "status": 404}]})", 1},
        {R"({"steps": [{"kind": "status", "status": 500}, {"kind": "status", "status": 500},
                       {"kind": "status", "status": 500}]})", 3},
        {R"({"steps": [{"kind": "empty"}, {"kind": "empty"}, {"kind": "empty"}]})", 3},
        {R"({"steps": [{"kind": "silent"}, {"kind": "silent"}, {"kind": "silent"}]})", 3},
    };
    for (const Case& c : cases) {
        // Form 0 is Start with Poll, 1 is Download and 2 is Exists. Each form gets its own server,
        // so the scenario begins at its first step and the request count at zero.
        for (int form = 0; form < 3; ++form) {
            PeerProcess peer;
            TempFolder scenarios;
            ASSERT_TRUE(StartServer(peer, scenarios, c.scenario)) << peer.GetError();
            WriteServed(peer, "f.bin", "data");
            const std::string url = "127.0.0.1:" + std::to_string(peer.GetPort()) + "/f.bin";
            UpdaterDownload download;
            const uint8_t* data = nullptr;
            int32_t size = 0;
            bool ok = false;
            if (form == 0) {
                ASSERT_TRUE(download.Start(url.c_str(), ""));
                int polls = 0;
                ok = PollToEnd(download, data, size, polls);
            } else if (form == 1) {
                ok = download.Download(url.c_str(), "", data, size);
            } else {
                // The body is not needed: an empty 200 counts as there.
                ok = download.Exists(url.c_str());
                // Only the scenario with "empty" steps matches. Exists succeeds there on the first
                // request, so the failure checks after the branch must be skipped.
                if (std::string(c.scenario).find("empty") != std::string::npos) {
                    EXPECT_TRUE(ok) << c.scenario;
                    EXPECT_EQ(1u, RequestCount(peer)) << c.scenario;
                    continue;
                }
            }
            EXPECT_FALSE(ok) << c.scenario << " form " << form;
            EXPECT_EQ(c.requests, RequestCount(peer)) << c.scenario << " form " << form;
        }
    }
}

TEST(UpdaterDownload, EachTryAndWhyItFailedGoToTheLog)
{
    struct Case {
        const char* scenario;
        size_t bodyCap;
        int form; // 0 Poll, 1 Download, 2 Exists
        const char* failure;
        size_t tries;
    };
    // "status 50" is cut short so that it matches both 500 and 503, giving 3 hits. The row without
    // a scenario fails through its cap alone: the served "data" is 4 bytes and the cap is 3.
    const Case cases[] = {
        {R"({"steps": [{"kind": "status", "status": 500}, {"kind": "status", "status": 503},
                       {"kind": "status", "status": 500}]})", 1000, 1, "failed: status 50", 3},
        {R"({"steps": [{"kind": "status", "status": 404}]})", 1000, 0, "failed: status 404", 1},
        {R"({"steps": [{"kind": "status", "status": 404}]})", 1000, 2, "failed: status 404", 1},
        {R"({"steps": [{"kind": "empty"}, {"kind": "empty"}, {"kind": "empty"}]})", 1000, 1, "failed: empty answer", 3},
        {"", 3, 0, "failed: size cap", 3},
        {R"({"steps": [{"kind": "silent"}, {"kind": "silent"}, {"kind": "silent"}]})", 1000, 2,
         "failed: closed without an answer", 3},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the counts below never include tries of an earlier one.
        LogToFolder log;
        PeerProcess peer;
        TempFolder scenarios;
        ASSERT_TRUE(StartServer(peer, scenarios, c.scenario)) << peer.GetError();
        WriteServed(peer, "f.bin", "data");
        const std::string url = "127.0.0.1:" + std::to_string(peer.GetPort()) + "/f.bin";
        UpdaterDownload download;
        download.SetBodyCap(c.bodyCap);
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (c.form == 0) {
            ASSERT_TRUE(download.Start(url.c_str(), ""));
            int polls = 0;
            EXPECT_FALSE(PollToEnd(download, data, size, polls)) << c.scenario;
        } else if (c.form == 1) {
            EXPECT_FALSE(download.Download(url.c_str(), "", data, size)) << c.scenario;
        } else {
            EXPECT_FALSE(download.Exists(url.c_str())) << c.scenario;
        }
        const std::string text = log.Text();
        EXPECT_EQ(c.tries, CountOf(text, c.failure)) << c.scenario << "\n" << text;
        EXPECT_EQ(c.tries, CountOf(text, "f.bin try ")) << text;
        // The last try is named against the full limit even when it ends early: a 404 logs "try 1
        // of 3 failed", a 500 ends with "try 3 of 3 failed".
        EXPECT_NE(std::string::npos, text.find("try " + std::to_string(c.tries) + " of 3 failed")) << text;
    }
    // Nobody listens on the port.
    LogToFolder log;
    UpdaterDownload download;
    EXPECT_FALSE(download.Exists("127.0.0.1:1/f.bin"));
    EXPECT_EQ(3u, CountOf(log.Text(), "failed: refused")) << log.Text();
}

TEST(UpdaterDownload, ADrippingAnswerEndsEachTryAtTheProgressFloor)
{
    // One byte every 50 ms on a clock that runs fifty times fast: a byte a
    // 2.5 s, far below 4 KiB in half a minute, yet often enough that the wait
    // for data never runs out. Each try ends at the floor, not at two minutes.
    PeerProcess peer;
    // 100000 bytes at 0.05 s apart would last about 5000 real seconds, so the answer can't
    // complete before the floor ends the tries.
    ASSERT_TRUE(peer.StartHostileServer({"--mode", "drip", "--count", "100000", "--interval", "0.05"}))
        << peer.GetError();
    LogToFolder log;
    UpdaterDownload download;
    // Must be set before the download begins. At fifty times speed, 30 s on this clock pass in 0.6
    // real seconds, in which about 12 bytes arrive against the 4096 needed, so three tries take
    // roughly two seconds.
    download.SetClock([] {
        return 50 * std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    });
    const uint8_t* data = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(download.Download(("127.0.0.1:" + std::to_string(peer.GetPort()) + "/notice").c_str(), "", data, size));
    const std::string text = log.Text();
    EXPECT_EQ(3u, CountOf(text, "failed: too slow: fewer than 4096 bytes in the last 30 s")) << text;
}

} // namespace UpdaterDownloadTestLocal
