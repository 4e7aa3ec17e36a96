// Server answers through every reader of them. The first byte chooses: 0 an
// answer line through every command's answer parser (through the HTTP
// protocol's packet; the pushes an authorization answer carries on to the
// push events), 1 a record text through every record reader, 2 a pushed
// packet ("key=value" pairs joined by "&") through every push event. No input
// may fault, hang or allocate beyond what its bytes hold.
#include "FuzzNetworkHost.h"

#include "net/commands/AccountCommands.h"
#include "net/commands/CommandAuthorize.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/GameCommands.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/commands/ValidationCommands.h"
#include "net/protocol/CreatedMatch.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/PushEvents.h"
#include "net/protocol/SessionPushes.h"
#include "net/records/CashPushEvents.h"
#include "net/records/GhostRankInfo.h"
#include "net/records/MatchData.h"
#include "net/records/MatchReplayData.h"
#include "net/records/PrivateTournamentInfo.h"
#include "net/records/RankInfo.h"
#include "net/records/TournamentInfo.h"

#include "core/text/TextConversion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ServerAnswersFuzzLocal {

namespace {

using FuzzHost = Ro3Fuzz::FuzzNetworkHost<Ro3::GameProtocol>;

using namespace Ro3;

// Feeds the same line to every command, each freshly built with filler arguments, since only the
// reading of the answer matters here. A command parses only after SetResponseData has accepted the
// line.
void ParseAnswers(const std::vector<uint8_t>& line)
{
    // The CommandSendGame maker captures this by reference, so it has to be declared before the
    // list and outlive its calls.
    const RunStatistics statistics;
    // Holds the commands whose ParseResponse takes no arguments, so that one loop can drive them
    // through the base class. Those that fill caller-supplied containers, and the authorization
    // with its pushes, are handled one by one below.
    const std::vector<std::function<ProtocolCommand*()>> makers = {
        [] { return new CommandLogin(nullptr, L"n", "p", false, "v", "l", "e", "i", "h", 2); },
        [] { return new CommandRegister(nullptr, RegistrationData(), L"n", "p", false, "e", "l", "h", "i"); },
        [] { return new CommandGetRegisterData(nullptr); },
        [] { return new CommandGetProperty(nullptr, "controls"); },
        [] { return new CommandGetAchievements(nullptr, L""); },
        [] { return new CommandGetAchievementConfig(nullptr); },
        [] { return new CommandStartQualifyingMode(nullptr); },
        [] { return new CommandStartTournamentMode(nullptr); },
        [] { return new CommandGetGhostTournamentInfo(nullptr, 1); },
        [] { return new CommandStartVideoMode(nullptr); },
        [] { return new CommandSelectQuickTournament(nullptr, "1"); },
        [] { return new CommandGetActivePt(nullptr); },
        [] { return new CommandGetPrivateTournament(nullptr, 1); },
        [] { return new CommandNewGame(nullptr, 1, 1); },
        [&] { return new CommandSendGame(nullptr, 1, "d", 1, statistics); },
        [] { return new CommandGetGhost(nullptr, 1, L"", 1, 1); },
        [] { return new CommandGetGhostRanking(nullptr, 1, 1, 10); },
        [] { return new CommandGetRanking(nullptr, 10, 1, false, L"n"); },
        [] { return new CommandGetPlayerStats(nullptr, 1, L"n", "", 0, 10); },
        [] { return new CommandGetReplayData(nullptr, 1); },
        [] { return new CommandGetFriends(nullptr, 1); },
        [] { return new CommandGetUncheckedGames(1, 1, 10, 10, 1); },
    };
    for (const auto& make : makers) {
        // The maker hands over ownership, and the command is deleted before the next one is built,
        // so no parser sees state left by another.
        std::unique_ptr<ProtocolCommand> command(make());
        if (command->SetResponseData(line))
            command->ParseResponse();
    }
    CommandAuthorize authorize("e", "l", L"n", "p", "v", 0, 0, "", "", "", {}, L"u");
    // The pushes are handed on only when the whole answer parsed; a refused authorization must not
    // raise events from half-read data.
    if (authorize.SetResponseData(line) && authorize.ParseResponse())
        SessionPushes::Hand(authorize.GetPushes());
    CommandQueryPlayers players(nullptr, L"p", 1);
    if (players.SetResponseData(line)) {
        Array<Ptr<GhostRankInfo>> first;
        Array<Ptr<GhostRankInfo>> second;
        players.ParseResponse(first, second);
    }
    CommandBroadcastList broadcasts(nullptr, L"e", 1, 1);
    if (broadcasts.SetResponseData(line)) {
        std::vector<BroadcastListEntry> entries;
        broadcasts.ParseResponse(entries);
    }
    CommandBroadcastPollData poll(nullptr, L"e", 1);
    if (poll.SetResponseData(line)) {
        std::vector<BroadcastUserData> blocks;
        poll.ParseResponse(blocks);
    }
}

// Each reader works on a temporary of its own that dies with its statement, so one record's
// partial result cannot influence the next reader.
void ReadRecords(const std::string& bytes)
{
    std::wstring text;
    // Bytes that are not valid UTF-8 are read as Latin-1, where every byte stands for a character,
    // so such inputs still reach the readers. Both conversions stop at the first zero byte.
    if (!Utf8ToWide(text, bytes.c_str()))
        text = WideFromLatin1(bytes.c_str());
    PlayerInfo().ReadLine(text);
    RankInfo().ReadLine(text);
    MatchData().ReadLine(text);
    MatchResultPlayer().ReadLine(text);
    MatchReplayPlayer().ReadLine(text);
    MatchReplayData().ReadLine(text);
    GhostRankInfo().ReadLine(text);
    PrivateTournamentInfo().ParseOptions(text);
    // This reader takes narrow text, so it gets the original bytes and not the converted ones.
    BroadcastUserData().Parse(String(bytes.c_str()));
    BroadcastListEntry().Parse(text);
    TournamentInfo().ReadLine(text);
}

void RaisePushEvents(FuzzHost& host, const std::string& bytes)
{
    HttpProtocolPacket packet;
    size_t start = 0;
    // The comparison includes the end, so an empty input or a trailing "&" still yields one last
    // empty pair. "a=1&" sets "a" to "1" and then the empty key to an empty value.
    while (start <= bytes.size()) {
        const size_t end = bytes.find('&', start);
        const std::string pair = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t equals = pair.find('=');
        std::wstring value;
        // Splits at the first "=" only: "a=b=c" gives key "a" and value "b=c". Without an "=" the
        // whole pair is the key, and starting at pair.size() makes the value empty.
        Latin1ToWide(value, pair.substr(equals == std::string::npos ? pair.size() : equals + 1).c_str());
        packet.Set(String(pair.substr(0, equals).c_str()), value);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    RaisePushEvent(packet);
    // The events are also constructed directly from the same packet, so each constructor meets the
    // input, with keys missing or malformed, whatever RaisePushEvent did with it.
    PushEventStartMatch startMatch(packet);
    PushEventPlayerState state(packet);
    PushEventFriendMatchInvitation invitation(packet);
    PushEventMatchMakingInfo matchMaking(packet);
    // The clone belongs to the caller. It is destroyed before the original, so data wrongly shared
    // between the two would show up here.
    std::unique_ptr<QelPushEvent> copy(matchMaking.Clone());
    CashPushEventUpdate update(packet);
    CashPushEventGameAvailable available(packet);
    host.protocol.CreatePushEvent(&packet);
    PushEventStartedTournaments started(packet);
    PushEventTournamentInfo tournaments(packet);
    PushEventCreateMatch created(packet);
    CreatedMatch match;
    CreatedMatch::Read(created, match);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Static because SetNetworkHost is given its address, which must stay valid between inputs.
    // The same host serves the whole run, so what it keeps carries over from one input to the
    // next.
    static FuzzHost host;
    SetNetworkHost(&host);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The remainder lets every byte value choose a reader. The characters '0', '1' and '2' are 48,
    // 49 and 50 and so give 0, 1 and 2, which keeps hand-written inputs readable.
    switch (data[0] % 3) {
    case 0:
        // Passed as a byte vector, so zero bytes reach the answer parsers; the other two readers
        // convert through c_str() and lose what follows a zero.
        ParseAnswers(std::vector<uint8_t>(data + 1, data + size));
        break;
    case 1:
        ReadRecords(rest);
        break;
    default:
        RaisePushEvents(host, rest);
        break;
    }
    return 0;
}

} // namespace ServerAnswersFuzzLocal
