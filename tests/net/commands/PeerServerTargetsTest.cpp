/*
 * Starts four servers in turn as peer processes and sends them requests whose targets are written
 * in different ways. A table of servers gives the way to start one, the path it answers on, the
 * request to send and the test of its answer. Two tables of target forms hold an "@" where that
 * path goes, so both tests run every form of their table against every server. A server must be
 * started before its port is asked for.
 */
#include "net/GameServerFixture.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The request targets the servers of tools/ take: the path alone, or the
// whole address as a client sends it through a proxy ("POST
// http://host/cash/server"), which must reach the same place; anything else
// is a bad request.
namespace PeerServerTargetsTestLocal {

using namespace Ro3Test;

struct TargetServer {
    const char* name;
    std::function<bool(PeerProcess&)> start;
    // The path the server answers on, and the request sent to a target.
    const char* path;
    std::function<std::string(int port, const std::string& target)> send;
    // Whether the answer is the one that path gives.
    std::function<bool(const std::string& answer)> served;
};

// The target goes into the request line as it stands, unescaped and unchecked, so the malformed
// ones reach the server as written. An empty target leaves two spaces in a row between method and
// version.
std::string Request(const std::string& method, const std::string& target, const std::string& body)
{
    return method + " " + target + " HTTP/1.1\r\nHost: ro3.example\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The cash path's login, from a player logged in on a session of its own.
std::string CashLogin(int port, const std::string& target)
{
    // The session is fetched with PostRaw, without the target under test; only the login that
    // follows carries it.
    const std::string handed = AnswerBody(PostRaw(port, BatchBody({Authorize("0")})));
    const std::string prefix = "authorize;2;";
    if (!StartsWith(handed, prefix))
        return "no session: " + handed;
    // The session runs from the end of the prefix to the end of the line: in "authorize;2;abc\n"
    // the prefix takes 12 characters and the newline stands at 15, which leaves 3. Without a
    // newline the count is huge and substr stops at the end of the text.
    const std::string session = handed.substr(prefix.size(), handed.find('\n') - prefix.size());
    return SendRaw(port, Request("POST", target, BatchBody({Authorize(session), "command=login"})));
}

// The first entry keeps a reference to the database, so the database must outlive the returned
// table.
std::vector<TargetServer> Servers(GameDatabase& database)
{
    return {
        {"game server", [&database](PeerProcess& peer) { return database.Start(peer); }, "/cash/server", CashLogin,
         [](const std::string& answer) {
             const std::vector<std::string> lines = Lines(AnswerBody(answer));
             // The body carries two commands, authorize and then login, so the login's answer is
             // looked for on the second line. The size is checked first because a refused request
             // may give fewer lines.
             return lines.size() > 1 && StartsWith(lines[1], "login;0;");
         }},
        {"update server",
         [](PeerProcess& peer) {
             if (!peer.StartToolServer("updateserver.py", {"--root", "@DIR@"}))
                 return false;
             // The unnamed stream closes at the end of this statement, so the file is complete
             // before the first request asks for it.
             std::ofstream(peer.GetFolder() + "/news.txt") << "fresh snow";
             return true;
         },
         "/news.txt",
         [](int port, const std::string& target) { return SendRaw(port, Request("GET", target, "")); },
         [](const std::string& answer) { return AnswerStatus(answer) == 200 && AnswerBody(answer) == "fresh snow"; }},
        {"ad service",
         [](PeerProcess& peer) { return peer.StartToolServer("adservice.py", {"--root", "@DIR@"}); },
         "/Service/update.asmx/GetUpdateFile",
         [](int port, const std::string& target) { return SendRaw(port, Request("POST", target, "game=1")); },
         [](const std::string& answer) { return AnswerStatus(answer) == 200; }},
        {"multiplexer peer", [](PeerProcess& peer) { return peer.StartToolServer("muxserver.py", {}); }, "/mux",
         [](int port, const std::string& target) { return SendRaw(port, Request("POST", target, "close&7")); },
         [](const std::string& answer) { return AnswerStatus(answer) == 200 && AnswerBody(answer) == "close"; }},
    };
}

// A target with "@" standing for the server's path.
struct TargetForm {
    const char* name;
    const char* target;
};

const TargetForm kAbsoluteTargets[] = {
    {"the path alone", "@"},
    {"any host", "http://ro3.example@"},
    {"a host with a port, the scheme in capitals", "HTTP://127.0.0.1:8080@"},
    {"an IPv6 host", "http://[::1]:80@"},
};

const TargetForm kBadTargets[] = {
    {"no target", ""},
    {"a path without its slash", "ro3.example@"},
    {"another scheme", "https://ro3.example@"},
    {"a scheme the servers do not speak", "ftp://ro3.example@"},
    {"no host", "http://@"},
    {"a user in the address", "http://skier@ro3.example@"},
    {"a port out of range", "http://ro3.example:99999@"},
    {"a port that is not a number", "http://ro3.example:8a@"},
    {"a fragment", "@#start"},
    {"a control character", "@\x01"},
    {"the asterisk of OPTIONS", "*"},
};

// The target with its last "@" replaced by the path.
std::string WithPath(const char* target, const char* path)
{
    std::string text = target;
    const size_t at = text.rfind('@');
    return at == std::string::npos ? text : text.replace(at, 1, path);
}

TEST(PeerServerTargets, TheWholeAddressReachesTheSamePathAsThePathAlone)
{
    GameDatabase database;
    for (const TargetServer& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer)) << server.name << ": " << peer.GetError();
        for (const auto& form : kAbsoluteTargets) {
            const std::string target = WithPath(form.target, server.path);
            const std::string answer = server.send(peer.GetPort(), target);
            EXPECT_TRUE(server.served(answer)) << server.name << ", " << form.name << " (" << target << "): " << answer;
        }
    }
}

TEST(PeerServerTargets, AnyOtherTargetIsABadRequest)
{
    GameDatabase database;
    for (const TargetServer& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer)) << server.name << ": " << peer.GetError();
        for (const auto& form : kBadTargets) {
            const std::string target = WithPath(form.target, server.path);
            EXPECT_EQ(400, AnswerStatus(server.send(peer.GetPort(), target))) << server.name << ", " << form.name;
        }
        // The server goes on serving.
        EXPECT_TRUE(server.served(server.send(peer.GetPort(), server.path))) << server.name;
    }
}

} // namespace PeerServerTargetsTestLocal
