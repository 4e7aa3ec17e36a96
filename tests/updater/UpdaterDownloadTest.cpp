#include "updater/UpdaterDownload.h"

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

void WriteServed(const PeerProcess& peer, const std::string& path, const std::string& bytes)
{
    const std::string full = peer.GetFolder() + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
}

size_t RequestCount(const PeerProcess& peer) { return PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size(); }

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
    ASSERT_TRUE(download.Start(("http://" + url).c_str(), ""));
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int polls = 0;
    ASSERT_TRUE(PollToEnd(download, data, size, polls));
    EXPECT_EQ("packet bytes", std::string(reinterpret_cast<const char*>(data), size_t(size)));

    data = nullptr;
    ASSERT_TRUE(download.Download(url.c_str(), "", data, size));
    EXPECT_EQ("packet bytes", std::string(reinterpret_cast<const char*>(data), size_t(size)));
    EXPECT_TRUE(download.Exists(url.c_str()));
    EXPECT_FALSE(download.Exists(("127.0.0.1:" + std::to_string(peer.GetPort()) + "/files/missing").c_str()));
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

} // namespace UpdaterDownloadTestLocal
