/*
 * Runs HTTPConnection and HttpTransfer against a real nginx that each test starts with its own
 * configuration on a loopback port. A helper starts a transfer, polls it to its end and returns
 * the body as a string. The tests then compare that body with what nginx was told to send and look
 * at the state of the connection, its final path, the access log or the captured log. They cover a
 * connection kept for two requests, chunked and close-ended answers, redirects and a missing page.
 */
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace NginxClientTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Problems come back as marker strings, so the caller's comparison fails with a readable value and
// a stuck transfer cannot hang the test run. The transfer ends with this call while the connection
// belongs to the caller, which may use it for another exchange.
std::string Exchange(HTTPConnection& connection, const String& body)
{
    HttpTransfer transfer(&connection, body);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!transfer.IsDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return "<timeout>";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (transfer.GetData() == nullptr)
        return "<none>";
    // Copied while the transfer still exists, because the data is reached through it.
    return std::string(reinterpret_cast<const char*>(transfer.GetData()), transfer.GetSize());
}

} // namespace

// In nginx $connection is the serial number of the TCP connection. Equal numbers in the log
// therefore show on the server's side that the second request did not open a new one.
TEST(NginxClient, TwoPostsOnOneKeptConnection)
{
    PeerProcess nginx;
    ASSERT_TRUE(nginx.StartNginx(R"(
  log_format conn '$connection $request';
  server {
    listen 127.0.0.1:@PORT@;
    access_log @DIR@/connections.log conn;
    location /qv11/server { return 200 "answer for $request_method\n"; }
  })"))
        << nginx.GetError();
    HTTPConnection connection(true, false);
    connection.SetServer("127.0.0.1", nginx.GetPort(), "/qv11/server");
    EXPECT_EQ("answer for POST\n", Exchange(connection, "first"));
    // Checked between the two requests: the first answer has been read in full and the connection
    // must still be open.
    EXPECT_EQ(HTTPConnection::Opened, connection.GetState());
    EXPECT_EQ("answer for POST\n", Exchange(connection, "second"));
    connection.Close();
    // nginx writes a request's line once it has sent the answer, which the
    // client may read first: the second line comes when nginx gets to it.
    std::string first;
    std::string second;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (second.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Opened again in each round and read from the top, so both lines come from the same pass.
        // While the file is absent or has one line, second stays empty and the loop goes on.
        std::ifstream log(nginx.GetFolder() + "/connections.log");
        std::getline(log, first);
        std::getline(log, second);
    }
    ASSERT_FALSE(second.empty());
    // The same connection number on both lines.
    EXPECT_EQ(first.substr(0, first.find(' ')), second.substr(0, second.find(' ')));
}

TEST(NginxClient, ChunkedAnswerOfAProxiedCloseDelimitedUpstream)
{
    PeerProcess upstream;
    ASSERT_TRUE(upstream.StartGameServer(R"({"steps": [{"kind": "close"}, {"kind": "close"}]})")) << upstream.GetError();
    PeerProcess nginx;
    ASSERT_TRUE(nginx.StartNginx(R"(
  server {
    listen 127.0.0.1:@PORT@;
    location / { proxy_pass http://127.0.0.1:)" + std::to_string(upstream.GetPort()) + R"(; proxy_buffering off; }
  })"))
        << nginx.GetError();
    // Both framings must yield the same text, so no chunk size line may leak into the body of the
    // first exchange.
    const std::string expected = ";16;ERROR_WRONGPACKETHASH\n;16;ERROR_WRONGPACKETHASH\n";
    // HTTP/1.1: nginx has no length to give, so it sends chunks.
    HTTPConnection persistent(true, false);
    persistent.SetServer("127.0.0.1", nginx.GetPort(), "/qv11/server");
    EXPECT_EQ(expected, Exchange(persistent, "a\nb\nc"));
    // HTTP/1.0: the answer ends with the close.
    HTTPConnection plain(false, false);
    plain.SetServer("127.0.0.1", nginx.GetPort(), "/qv11/server");
    EXPECT_EQ(expected, Exchange(plain, "d\ne\nf"));
}

// The return directives name /target without a query. Where k=v shows up in the answer, the client
// itself carried it over to the new path.
TEST(NginxClient, RedirectsAndNotFound)
{
    PeerProcess nginx;
    ASSERT_TRUE(nginx.StartNginx(R"(
  server {
    listen 127.0.0.1:@PORT@;
    absolute_redirect off;
    location = /absolute { return 301 http://127.0.0.1:@PORT@/target; }
    location = /relative { return 302 /target; }
    location = /target { return 200 "target $request_method $args\n"; }
  })"))
        << nginx.GetError();
    struct Case {
        const char* path;
        const char* body;
        const char* expected;
        const char* finalPath;
    };
    // An empty body is sent as GET and a filled one as POST, and the method survives both 301 and
    // 302. In the first row $args is empty, which leaves the space before the line end. The
    // missing page gives no data and leaves the path unchanged.
    const Case cases[] = {
        {"/absolute", "", "target GET \n", "/target"},
        {"/absolute?k=v", "x=1", "target POST k=v\n", "/target?k=v"},
        {"/relative?k=v", "x=1", "target POST k=v\n", "/target?k=v"},
        {"/missing", "x=1", "<none>", "/missing"},
    };
    for (const Case& c : cases) {
        // Set up before the connection, so that it catches what is logged at debug level during
        // the exchange.
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", nginx.GetPort(), c.path);
        EXPECT_EQ(std::string(c.expected), Exchange(connection, c.body)) << c.path;
        EXPECT_STREQ(c.finalPath, connection.GetPath().GetText());
        if (std::string(c.path) == "/missing") {
            EXPECT_TRUE(log.Contains(std::string("HTTP Response code 404")));
        }
    }
}

} // namespace NginxClientTestLocal
