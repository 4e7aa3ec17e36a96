#pragma once
// The database game server of tools/ as the network tests meet it: a host with
// one session that sends one batch at a time through the real session and
// protocol, a database folder with its seed, and raw requests for what the
// game itself never sends.
#include "net/NetTestDoubles.h"
#include "core/codecs/Digest.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/Session.h"
#include "support/PeerProcess.h"
#include "support/SentPassword.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Ro3Test {

// Two players and a validator; the tournament and achievement table the
// commands read; the tracks the tests race on besides the demo track.
inline const char* const kGameServerSeed = R"({"tournaments": [{"id": 9, "name": "Cup", "track": 3, "weather": 1}],
  "tracks": [{"id": 1, "weathers": [2, 3, 4]}, {"id": 4, "weathers": [1]}, {"id": 5, "weathers": [1]},
             {"id": 6, "weathers": [1]}, {"id": 7, "weathers": [1]}, {"id": 8, "weathers": [1]}],
  "achievement_config": [[1, 2, 3, 4, 5]],
  "accounts": [{"nick": "skier", "password": "secret"}, {"nick": "rival", "password": "other"},
               {"nick": "judge", "password": "fair", "roles": ["validator"]}]})";

// A value as a raw request line carries it ("=" escaped).
inline std::string EscapedValue(const std::string& value)
{
    std::string escaped;
    for (char c : value)
        escaped += c == '=' ? std::string("\\61") : std::string(1, c);
    return escaped;
}

// The sent form of a password as a raw request line carries it.
inline std::string EscapedSentPassword(const std::string& plain) { return EscapedValue(SentPassword(plain)); }

struct ServerSetup {
    // The host's player ("skier") with the seed's password, sent as the game sends it.
    explicit ServerSetup(int port)
    {
        host.profile.password = SentPassword("secret").c_str();
        auto* connection = new Ro3::HTTPConnection(false, false);
        connection->SetServer("127.0.0.1", port, "/qv11/server");
        connection->SetTimeouts(5000, 5000);
        host.sessions.emplace_back(new Ro3::Session(connection));
        // The protocol takes session events, or network events when it
        // bypasses the session; it ignores the other kind.
        host.onEvent = [this](Ro3::Event* event) { host.protocol->OnServerData(event, ui.state); };
    }
    ServerSetup(int port, const wchar_t* nick, const char* password) : ServerSetup(port)
    {
        host.profile.nickname = nick;
        host.profile.password = SentPassword(password).c_str();
    }
    // True when the command came back answered (not failed).
    bool Send(Ro3::ProtocolCommand* command)
    {
        command->SetOwner(ui.state);
        ui.state->answered.clear();
        host.events.clear();
        host.protocol->QueueCommand(command);
        host.protocol->Flush(ui.state);
        if (!host.RunUntilIdle())
            return false;
        const auto& answered = ui.state->answered;
        return std::find(answered.begin(), answered.end(), command) != answered.end() && !command->IsFailed();
    }
    // Sends the command the way the registration form does: without the
    // session's login line.
    bool SendWithoutSession(Ro3::ProtocolCommand* command)
    {
        auto* protocol = static_cast<Ro3::HttpProtocol*>(host.protocol.get());
        protocol->SetUseSession(false);
        const bool answered = Send(command);
        protocol->SetUseSession(true);
        return answered;
    }
    int32_t LastError() const { return host.events.empty() ? 0 : host.events.back().errorCode; }

    FakeHost host;
    ModeWithState ui;
};

struct GameDatabase {
    explicit GameDatabase(const char* seed = kGameServerSeed) { std::ofstream(folder.Path() + "seed.json") << seed; }
    // The tests send a run at once after its credit: the server lets any run
    // time pass (kAnyRunTime) unless the options give a scale of their own.
    bool Start(PeerProcess& peer, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> all{"--race-time-scale", kAnyRunTime};
        all.insert(all.end(), options.begin(), options.end());
        return peer.StartGameServer("", File(), folder.Path() + "seed.json", all);
    }
    static constexpr const char* kAnyRunTime = "1e12";
    std::string File() const { return folder.Path() + "game.sqlite"; }
    TempFolder folder;
};

// A request body of the lines (each "command=...&key=value"), with its digest.
inline std::string BatchBody(const std::vector<std::string>& lines)
{
    std::string joined;
    std::string body;
    for (const std::string& line : lines) {
        joined += line;
        body += line + "\n";
    }
    uint8_t digest[16];
    Ro3::ComputeDigest(digest, reinterpret_cast<const uint8_t*>(joined.data()), static_cast<int32_t>(joined.size()));
    for (uint8_t byte : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        body += hex;
    }
    return body;
}

// A connection to the server on 127.0.0.1, -1 when none could be made. A
// source address of the loopback net (127.0.0.2, ...) makes the server see
// another client; the traffic still goes to 127.0.0.1.
inline int ConnectFrom(int port, const char* source = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (source != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends all the bytes on the connection; false when it broke off first.
inline bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// Sends the bytes on a new connection (from the source address, see
// ConnectFrom) and answers all that comes back until the server closes it
// (empty when nothing came).
inline std::string SendRaw(int port, const std::string& bytes, const char* source = nullptr)
{
    const int fd = ConnectFrom(port, source);
    if (fd < 0)
        return {};
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // What came back is read even when the server closed before taking every
    // byte: its refusal of an oversized body, say.
    SendAll(fd, bytes);
    std::string answer;
    char buffer[4096];
    ssize_t count;
    while ((count = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(count));
    close(fd);
    return answer;
}

// A POST of the body, closing after the answer; the Content-Length header's
// text is the body's length unless given.
inline std::string PostRaw(int port, const std::string& body, const std::string& length = "")
{
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                             (length.empty() ? std::to_string(body.size()) : length) + "\r\n\r\n";
    return SendRaw(port, head + body);
}

// PostRaw from another client of the loopback net (see SendRaw).
inline std::string PostFrom(const char* source, int port, const std::string& body)
{
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    return SendRaw(port, head + body, source);
}

// The body of an HTTP answer (after its head); empty when there is none.
inline std::string AnswerBody(const std::string& answer)
{
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The status code of an HTTP answer, 0 when there is none.
inline int AnswerStatus(const std::string& answer)
{
    int status = 0;
    return std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

// The lines of an answer body, one a batch line.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A login line with the password as the game sends it (its "=" escaped).
inline std::string Authorize(const std::string& sessionId, const std::string& nick = "skier",
                             const std::string& password = "secret")
{
    return "command=authorize&nickname=" + nick + "&password=" + EscapedSentPassword(password) +
           "&sessionid=" + sessionId;
}

} // namespace Ro3Test
