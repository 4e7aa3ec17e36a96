// The local update server (tools/updateserver.py) serves the files of its
// root and nothing beside it: a link in the root that leads out of it is
// answered as a missing file, one that stays inside is followed.
#include "support/PeerProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace UpdateServerFilesTestLocal {

using Ro3Test::PeerProcess;

// The whole answer to a GET of the path, empty when none came.
std::string Get(int port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t count;
        while ((count = recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return answer;
}

int Status(const std::string& answer)
{
    int status = 0;
    return std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

TEST(UpdateServerFiles, LinksLeadingOutOfTheRootAreNotFollowed)
{
    TempFolder outside;
    std::ofstream(outside.Path() + "secret.txt") << "outside the root";
    PeerProcess peer;
    // Version texts are packed with the test key, so that a link to one is tried that way too.
    ASSERT_TRUE(peer.StartToolServer("updateserver.py", {"--root", "@DIR@/root", "--key",
                                                         PeerProcess::SourceRoot() +
                                                             "/tests/updater/data/update_test_key.txt"}))
        << peer.GetError();
    namespace fs = std::filesystem;
    const fs::path root = peer.GetFolder() + "/root";
    fs::create_directories(root / "sub");
    std::ofstream(root / "inside.txt") << "inside the root";
    fs::create_symlink(root / "inside.txt", root / "inner");
    fs::create_symlink("../inside.txt", root / "sub" / "up");
    fs::create_symlink(outside.Path() + "secret.txt", root / "link");
    fs::create_symlink(outside.Path() + "secret.txt", root / "leak.txt");
    fs::create_directory_symlink(outside.Path(), root / "away");
    fs::create_symlink("../../../" + fs::path(outside.Path()).parent_path().filename().string(), root / "sub" / "rel");

    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/inside.txt", 200},
        {"/inner", 200},
        {"/sub/up", 200},
        {"/link", 404},
        {"/away/secret.txt", 404},
        {"/leak.txt.bin", 404},
        {"/leak.txt", 404},
        {"/%2e%2e/link", 404},
        {"/sub/rel/secret.txt", 404},
    };
    for (const auto& c : cases) {
        const std::string answer = Get(peer.GetPort(), c.path);
        EXPECT_EQ(c.status, Status(answer)) << c.path;
        EXPECT_EQ(std::string::npos, answer.find("outside the root")) << c.path;
        if (c.status == 200) {
            EXPECT_NE(std::string::npos, answer.find("\r\n\r\ninside the root")) << c.path;
        }
    }
}

} // namespace UpdateServerFilesTestLocal
