#include "net/GameServerFixture.h"
#include "core/codecs/Base64.h"
#include "net/commands/RaceCommands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What one client of the game server may cost the others: its batches' lines,
// its registrations and logins a minute, the new accounts of all clients, and
// the wait an honest player has while other clients flood the server with
// slow work. The flooding clients come from other addresses of the loopback
// net (127.0.0.2 on); all traffic goes to the server on 127.0.0.1.
namespace GameServerLimitsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// A registration line with the password as the game sends it.
std::string Register(const std::string& nick)
{
    return "command=register&nick=" + nick + "&pass=" + EscapedSentPassword("pw1");
}

// A session id the server handed out to the client at the source address.
std::string NewSessionId(int port, const char* source)
{
    const std::vector<std::string> lines = Lines(AnswerBody(PostFrom(source, port, BatchBody({Authorize("0")}))));
    const std::string prefix = "authorize;2;";
    return lines.empty() || lines[0].rfind(prefix, 0) != 0 ? std::string() : lines[0].substr(prefix.size());
}

// The first answer line of one batch from the source address.
std::string FirstLine(int port, const char* source, const std::vector<std::string>& batch)
{
    const std::vector<std::string> lines = Lines(AnswerBody(PostFrom(source, port, BatchBody(batch))));
    return lines.empty() ? std::string() : lines[0];
}

TEST(GameServerLimits, ABatchAboveTheLineCapRunsNoLine)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();

    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Register("many" + std::to_string(i)));
    const std::vector<std::string> refused = Lines(AnswerBody(PostRaw(peer.GetPort(), BatchBody(many))));
    ASSERT_EQ(many.size(), refused.size());
    for (const std::string& line : refused)
        ASSERT_EQ("register;7;ERROR_REQUESTTOOLONG", line);
    // None of the accounts was made.
    const std::string sessionId = NewSessionId(peer.GetPort(), "127.0.0.1");
    ASSERT_FALSE(sessionId.empty());
    EXPECT_EQ("authorize;4;ERROR_UNKNOWNNICK", FirstLine(peer.GetPort(), "127.0.0.1", {Authorize(sessionId, "many0", "pw1")}));

    // A batch at the cap runs whole.
    std::vector<std::string> atCap = {Authorize(sessionId)};
    while (atCap.size() < 64)
        atCap.push_back("command=getfriends&n=" + std::to_string(atCap.size()));
    const std::vector<std::string> answered = Lines(AnswerBody(PostRaw(peer.GetPort(), BatchBody(atCap))));
    ASSERT_EQ(atCap.size(), answered.size());
    EXPECT_TRUE(StartsWith(answered.front(), "authorize;0;")) << answered.front();
    EXPECT_TRUE(StartsWith(answered.back(), "getfriends;0")) << answered.back();
}

TEST(GameServerLimits, AClientsRegistrationsAndLoginsAMinuteAreCapped)
{
    GameDatabase database;
    PeerProcess peer;
    // Kept answers off: each repeated login is worked again.
    ASSERT_TRUE(database.Start(peer, {"--registrations-per-minute", "3", "--logins-per-minute", "4",
                                      "--retry-seconds", "0"}))
        << peer.GetError();
    const int port = peer.GetPort();
    const char* const flooder = "127.0.0.2";

    const struct {
        const char* source;
        const char* nick;
        const char* answer;
    } registrations[] = {
        {flooder, "capped0", "register;0"},
        {flooder, "capped1", "register;0"},
        {flooder, "capped2", "register;0"},
        {flooder, "capped3", "register;10;ERROR_MULTIPLEACCESS"},
        {flooder, "capped4", "register;10;ERROR_MULTIPLEACCESS"},
        // Another client has its own minute.
        {"127.0.0.1", "honest", "register;0"},
    };
    for (const auto& r : registrations)
        EXPECT_EQ(r.answer, FirstLine(port, r.source, {Register(r.nick)})) << r.source << " " << r.nick;

    // The session comes from a client of its own: asking for it carries a
    // password and counts as a login too.
    const std::string flooderSession = NewSessionId(port, "127.0.0.9");
    ASSERT_FALSE(flooderSession.empty());
    for (int login = 0; login < 6; ++login) {
        const std::string answer = FirstLine(port, flooder, {Authorize(flooderSession)});
        EXPECT_TRUE(StartsWith(answer, login < 4 ? "authorize;0;" : "authorize;10;ERROR_MULTIPLEACCESS")) << login
                                                                                                            << answer;
    }
    const std::string honestSession = NewSessionId(port, "127.0.0.1");
    ASSERT_FALSE(honestSession.empty());
    EXPECT_TRUE(StartsWith(FirstLine(port, "127.0.0.1", {Authorize(honestSession, "honest", "pw1")}), "authorize;0;"));
    // The refused registrations made no accounts.
    EXPECT_EQ("authorize;4;ERROR_UNKNOWNNICK",
              FirstLine(port, "127.0.0.1", {Authorize(honestSession, "capped3", "pw1")}));
}

// Every login that checks a password counts against the client's minute,
// however many a batch holds and whether or not its account existed when the
// batch came in (one the batch itself registers).
TEST(GameServerLimits, EveryLoginCountsAgainstTheMinuteCapInsideOneBatchToo)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--logins-per-minute", "5", "--retry-seconds", "0"})) << peer.GetError();
    const int port = peer.GetPort();
    const struct {
        const char* source;
        const char* registered;  // the nick the batch registers first, or null
    } cases[] = {{"127.0.0.2", nullptr}, {"127.0.0.3", "fresh1"}};
    for (const auto& c : cases) {
        // Asking for the session counts as a login too: it comes from a client of its own.
        const std::string session = NewSessionId(port, "127.0.0.9");
        ASSERT_FALSE(session.empty()) << c.source;
        std::vector<std::string> batch;
        if (c.registered != nullptr)
            batch.push_back(Register(c.registered));
        const std::string nick = c.registered != nullptr ? c.registered : "skier";
        const std::string password = c.registered != nullptr ? "pw1" : "secret";
        for (int login = 0; login < 6; ++login)
            batch.push_back(Authorize(session, nick, password));
        const std::vector<std::string> answers = Lines(AnswerBody(PostFrom(c.source, port, BatchBody(batch))));
        ASSERT_EQ(batch.size(), answers.size()) << c.source;
        const size_t first = c.registered != nullptr ? 1 : 0;
        if (first == 1) {
            EXPECT_EQ("register;0", answers[0]);
        }
        for (size_t i = first; i < first + 5; ++i)
            EXPECT_TRUE(StartsWith(answers[i], "authorize;0;")) << c.source << " line " << i << ": " << answers[i];
        EXPECT_EQ("authorize;10;ERROR_MULTIPLEACCESS", answers.back()) << c.source;
    }
}

// Every line that carries a password counts against the client's minute before
// the server does any work on it, whatever becomes of the line: a login on a
// session the server does not know (it hands out a new one), with a nick no
// account may have, in a body whose digest is wrong, a registration of such a
// nick. Each case's client sends two such lines, one a request, on a cap of
// two: its next login or registration is refused, another client's is not.
TEST(GameServerLimits, EveryLineCarryingAPasswordCountsBeforeAnyWorkOnIt)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--logins-per-minute", "2", "--registrations-per-minute", "2",
                                      "--retry-seconds", "0"}))
        << peer.GetError();
    const int port = peer.GetPort();
    // A session to log in on, handed out to a client of its own.
    const std::string session = NewSessionId(port, "127.0.0.9");
    ASSERT_FALSE(session.empty());

    const struct {
        const char* source;
        std::string line;
        bool wrongDigest;
        bool registration;  // whether the line counts against registrations (else logins)
    } cases[] = {
        {"127.0.0.2", Authorize("0"), false, false},
        {"127.0.0.3", Authorize(session, "no!such", "secret"), false, false},
        {"127.0.0.4", Authorize(session, "skier", "wrong"), true, false},
        {"127.0.0.5", "command=register&nick=x!&pass=" + EscapedSentPassword("pw1"), false, true},
        {"127.0.0.6", Register("digested"), true, true},
    };
    int fresh = 0;
    for (const auto& c : cases) {
        for (int sent = 0; sent < 2; ++sent) {
            std::string body = BatchBody({c.line});
            if (c.wrongDigest)
                body.replace(body.size() - 32, 32, std::string(32, '0'));
            ASSERT_FALSE(AnswerBody(PostFrom(c.source, port, body)).empty()) << c.source;
        }
        const std::string nick = "fresh" + std::to_string(fresh++);
        const std::string next = c.registration ? Register(nick) : Authorize(session);
        const std::string refused = c.registration ? "register;10;ERROR_MULTIPLEACCESS"
                                                   : "authorize;10;ERROR_MULTIPLEACCESS";
        EXPECT_EQ(refused, FirstLine(port, c.source, {next})) << c.source << " " << c.line;
        // The refused registration made no account (asked by a client of its own).
        if (c.registration) {
            const std::string checker = "127.0.1." + std::to_string(fresh);
            EXPECT_EQ("authorize;4;ERROR_UNKNOWNNICK",
                      FirstLine(port, checker.c_str(), {Authorize(session, nick, "pw1")}))
                << c.source;
        }
    }
    // Another client's lines still run.
    EXPECT_EQ("register;0", FirstLine(port, "127.0.0.10", {Register("other")}));
    EXPECT_TRUE(StartsWith(FirstLine(port, "127.0.0.10", {Authorize(session)}), "authorize;0;"));
}

// New accounts are bounded in all, however many addresses they come from,
// each under its own minute cap.
TEST(GameServerLimits, AllClientsTogetherMakeAtMostTheNewAccountsOfAMinute)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--all-registrations-per-minute", "3"})) << peer.GetError();
    const int port = peer.GetPort();
    const std::string session = NewSessionId(port, "127.0.0.1");
    ASSERT_FALSE(session.empty());
    const struct {
        const char* source;
        const char* nick;
        const char* answer;
        const char* login;  // the answer to a login on the nick afterwards
    } registrations[] = {
        {"127.0.0.2", "many0", "register;0", "authorize;0;"},
        {"127.0.0.3", "many1", "register;0", "authorize;0;"},
        {"127.0.0.4", "many2", "register;0", "authorize;0;"},
        {"127.0.0.5", "many3", "register;10;ERROR_MULTIPLEACCESS", "authorize;4;ERROR_UNKNOWNNICK"},
        {"127.0.0.6", "many4", "register;10;ERROR_MULTIPLEACCESS", "authorize;4;ERROR_UNKNOWNNICK"},
    };
    for (const auto& r : registrations) {
        EXPECT_EQ(r.answer, FirstLine(port, r.source, {Register(r.nick)})) << r.source;
        EXPECT_TRUE(StartsWith(FirstLine(port, "127.0.0.1", {Authorize(session, r.nick, "pw1")}), r.login))
            << r.nick;
    }
}

// The longest of some honest players' waits (each a new session, the login
// and a first command), in milliseconds; -1 when a step failed.
void LongestHonestWait(int port, int players, long long& longest)
{
    longest = -1;
    long long worst = 0;
    for (int round = 0; round < players; ++round) {
        ServerSetup player(port);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(player.Send(new CommandNewGame(nullptr, 3, 1))) << round;
        const long long waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, waited);
    }
    longest = worst;
}

// A sent form no game makes: base64 of 184 bytes that are no password the
// game encrypted (whole blocks, so the server works through all of them), the
// same bytes on every run.
std::string LongRandomPassword(uint32_t& state)
{
    Ro3::Array<uint8_t> bytes;
    for (int i = 0; i < 184; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.Append(static_cast<uint8_t>(state >> 24));
    }
    return EscapedValue(Ro3::Base64EncodeArray(bytes).GetText());
}

// A flood's batches, each sent at once on a connection of its own that stays
// open, and the answers counted as they come back.
class AnsweredFlood {
public:
    AnsweredFlood(int port, const std::vector<std::pair<const char*, std::string>>& flood)
        : mConnections(flood.size(), -1)
    {
        std::vector<std::thread> senders;
        for (size_t i = 0; i < flood.size(); ++i)
            senders.emplace_back(
                [this, port, i, &flood] { mConnections[i] = Send(flood[i].first, port, flood[i].second); });
        for (std::thread& sender : senders)
            sender.join();
        mWatcher = std::thread([this] { Watch(); });
    }
    ~AnsweredFlood()
    {
        mStop = true;
        mWatcher.join();
        for (int fd : mConnections)
            if (fd >= 0)
                close(fd);
    }
    size_t Sent() const
    {
        return static_cast<size_t>(
            std::count_if(mConnections.begin(), mConnections.end(), [](int fd) { return fd >= 0; }));
    }
    // Batches whose answer (or the server's close) has come.
    size_t Answered() const { return mAnswered; }

private:
    static int Send(const char* source, int port, const std::string& body)
    {
        const int fd = ConnectFrom(port, source);
        if (fd < 0 || SendAll(fd, "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body))
            return fd;
        close(fd);
        return -1;
    }

    void Watch()
    {
        std::vector<bool> answered(mConnections.size(), false);
        while (!mStop) {
            std::vector<pollfd> entries;
            std::vector<size_t> which;
            for (size_t i = 0; i < mConnections.size(); ++i)
                if (mConnections[i] >= 0 && !answered[i]) {
                    entries.push_back({mConnections[i], POLLIN, 0});
                    which.push_back(i);
                }
            if (entries.empty())
                return;
            if (poll(entries.data(), entries.size(), 20) <= 0)
                continue;
            for (size_t k = 0; k < entries.size(); ++k)
                if (entries[k].revents != 0) {
                    answered[which[k]] = true;
                    ++mAnswered;
                }
        }
    }

    std::vector<int> mConnections;
    std::atomic<size_t> mAnswered{0};
    std::atomic<bool> mStop{false};
    std::thread mWatcher;
};

// What a newcomer (a player asking for a session, logging in and sending a
// first command) waits for while a flood's
// batches are worked: the batches not yet answered when he came, and how many
// of them were answered before he was. Counted in answers, not in time: a
// busy test machine slows the flood and the newcomer alike, while a server
// that serves the clients' work in the order it came (or holds everybody
// while it works one client's batch) answers every waiting batch first. A
// fair server answers a half of them or fewer first; a margin of a quarter is
// left to the test machine.
struct NewcomerCount {
    size_t waiting = 0;
    size_t answeredFirst = 0;
    bool Unfair() const { return answeredFirst * 4 > waiting * 3; }
};

std::ostream& operator<<(std::ostream& out, const NewcomerCount& count)
{
    return out << count.answeredFirst << " of the " << count.waiting
               << " flood batches waiting were answered before the newcomer";
}

void CountNewcomerWait(int port, const std::vector<std::pair<const char*, std::string>>& batches, NewcomerCount& count)
{
    count = NewcomerCount();
    // A first player starts what the server starts on first use (its worker
    // processes), which the newcomer does not wait for.
    long long first = -1;
    LongestHonestWait(port, 3, first);
    ASSERT_GE(first, 0);
    AnsweredFlood flood(port, batches);
    ASSERT_EQ(batches.size(), flood.Sent());
    // The server is now busy with the flood's bodies.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t before = flood.Answered();
    long long waited = -1;
    LongestHonestWait(port, 1, waited);
    ASSERT_GE(waited, 0);
    count.answeredFirst = flood.Answered() - before;
    count.waiting = batches.size() - before;
    // A flood answered whole before the newcomer came measured nothing.
    ASSERT_GT(count.waiting, 0u) << "the flood was answered before the newcomer came";
}

TEST(GameServerLimits, AnHonestPlayerIsAnsweredBeforeMostOfAnotherClientsSlowBatches)
{
    NewcomerCount count;
    // A server that makes honest players wait behind the flood does so on
    // every attempt; a busy machine holds one request back only now and then.
    for (int attempt = 0; attempt < 2 && (attempt == 0 || count.Unfair()); ++attempt) {
        GameDatabase database;
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer)) << peer.GetError();
        const int port = peer.GetPort();
        const std::string rivalSession = NewSessionId(port, "127.0.0.9");
        ASSERT_FALSE(rivalSession.empty());

        // Bodies just under 1 MiB with a wrong digest: the server works out each
        // digest before it can refuse it.
        std::vector<std::string> fat;
        for (int i = 0; i < 60; ++i)
            fat.push_back("command=setproperty&name=x&value=" + std::string(17000, 'z'));
        std::string wrongDigest = BatchBody(fat);
        wrongDigest.replace(wrongDigest.size() - 32, 32, std::string(32, '0'));
        ASSERT_LT(wrongDigest.size(), 1u << 20);
        // Registrations, and logins each with a password to hash: all of them
        // in a batch above the line cap, and in batches under it.
        std::vector<std::string> registrations;
        std::vector<std::string> logins;
        std::vector<std::vector<std::string>> batches(5);
        for (int i = 0; i < 300; ++i) {
            registrations.push_back(Register("flood" + std::to_string(i)));
            logins.push_back(Authorize(rivalSession, "rival", "guess" + std::to_string(i)));
            batches[i % 5].push_back(i % 5 < 2 ? logins.back() : registrations.back());
        }

        std::vector<std::pair<const char*, std::string>> flood;
        for (int i = 0; i < 4; ++i)
            flood.emplace_back("127.0.0.2", wrongDigest);
        flood.emplace_back("127.0.0.3", BatchBody(registrations));
        flood.emplace_back("127.0.0.3", BatchBody(logins));
        for (const auto& batch : batches) {
            ASSERT_LE(batch.size(), 64u);
            flood.emplace_back("127.0.0.3", BatchBody(batch));
        }
        CountNewcomerWait(port, flood, count);
    }
    EXPECT_FALSE(count.Unfair()) << count;
}

TEST(GameServerLimits, AnHonestPlayerIsAnsweredBeforeMostOfAnotherClientsRegisterAndLoginBatches)
{
    NewcomerCount count;
    for (int attempt = 0; attempt < 2 && (attempt == 0 || count.Unfair()); ++attempt) {
        GameDatabase database;
        PeerProcess peer;
        // Kept answers off: each repeated login is worked again.
        ASSERT_TRUE(database.Start(peer, {"--retry-seconds", "0", "--password-cipher", "python"})) << peer.GetError();
        const int port = peer.GetPort();
        const std::string session = NewSessionId(port, "127.0.0.2");
        ASSERT_FALSE(session.empty());

        // Each batch makes an account and logs into it on every line left: the
        // account does not exist yet when the batch comes in. Ten addresses
        // send four each, every one on a connection of its own.
        std::vector<std::string> sources;
        for (int address = 2; address <= 11; ++address)
            sources.push_back("127.0.0." + std::to_string(address));
        std::vector<std::pair<const char*, std::string>> flood;
        for (int i = 0; i < 40; ++i) {
            const std::string nick = "batch" + std::to_string(i);
            std::vector<std::string> batch = {Register(nick)};
            while (batch.size() < 64)
                batch.push_back(Authorize(session, nick, "pw1"));
            flood.emplace_back(sources[i % sources.size()].c_str(), BatchBody(batch));
        }
        CountNewcomerWait(port, flood, count);
        if (count.Unfair())
            continue;
        // The flood's batches did run (their accounts log in), whenever the
        // server came to the last.
        std::string login;
        for (int attempt = 0; attempt < 50 && !StartsWith(login, "authorize;0;"); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            login = FirstLine(port, "127.0.0.1", {Authorize(NewSessionId(port, "127.0.0.1"), "batch39", "pw1")});
        }
        EXPECT_TRUE(StartsWith(login, "authorize;0;")) << login;
    }
    EXPECT_FALSE(count.Unfair()) << count;
}

// Twenty addresses each send six batches of 64 logins with long random
// passwords, each batch on a connection of its own: a newcomer is answered
// before most of the batches waiting when he came, whether the server reads
// passwords in C or with its Python cipher (a system without libcrypto),
// whose work holds the interpreter.
TEST(GameServerLimits, ANewcomerIsAnsweredBeforeMostOfTwentyAddressesPasswordBatches)
{
    for (const char* cipher : {"libcrypto", "python"}) {
        SCOPED_TRACE(cipher);
        NewcomerCount count;
        for (int attempt = 0; attempt < 2 && (attempt == 0 || count.Unfair()); ++attempt) {
            GameDatabase database;
            PeerProcess peer;
            ASSERT_TRUE(database.Start(peer, {"--password-cipher", cipher})) << peer.GetError();
            const int port = peer.GetPort();
            const std::string session = NewSessionId(port, "127.0.0.2");
            ASSERT_FALSE(session.empty());

            uint32_t state = 105;
            std::vector<std::string> sources;
            for (int address = 2; address <= 21; ++address)
                sources.push_back("127.0.0." + std::to_string(address));
            std::vector<std::pair<const char*, std::string>> batches;
            for (int round = 0; round < 6; ++round) {
                for (const std::string& source : sources) {
                    std::vector<std::string> batch;
                    while (batch.size() < 64)
                        batch.push_back("command=authorize&nickname=rival&password=" + LongRandomPassword(state) +
                                        "&sessionid=" + session);
                    batches.emplace_back(source.c_str(), BatchBody(batch));
                }
            }
            CountNewcomerWait(port, batches, count);
        }
        EXPECT_FALSE(count.Unfair()) << count;
    }
}

} // namespace GameServerLimitsTestLocal
