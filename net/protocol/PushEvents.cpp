/*
 * Turns packets pushed by the server into typed events and hands them to the network host.
 * RaisePushEvent has CreateTablePushEvent choose a class by the packet's "command"; the
 * constructor chain then copies the packet, reads the error fields in QelPushEvent and lets each
 * derived class read its own keys from the copy. Lists inside one value are cut up by
 * BracketTokenizer, while other lists are spread over numbered keys. Parsing happens in the
 * constructors, so the getters only return stored results.
 */
#include "net/protocol/PushEvents.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/BracketTokenizer.h"
#include "core/text/TextConversion.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/ProtocolCommand.h"

#include <cstdint>
#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(QelPushEvent, "Ro3.QelPushEvent", ProtocolEvent);
RO3_IMPLEMENT_RTTI(PushEventMessageReceived, "PushEvents.PushEventMessageReceived", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventFriendMatchBase, "PushEvents.PushEventFriendMatchBase", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventFriendMatchInvitation, "PushEvents.PushEventFriendMatchInvitation",
                   PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventInvitationCancelled, "PushEvents.PushEventInvitationCancelled", PushEventFriendMatchBase);
// PushEventFriendMatchNick, the direct base of the joined, removed and accepted events, declares
// no RTTI, so they name PushEventFriendMatchBase, the nearest class above it that does.
RO3_IMPLEMENT_RTTI(PushEventPlayerJoined, "PushEvents.PushEventPlayerJoined", PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventPlayerRemoved, "PushEvents.PushEventPlayerRemoved", PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventInvitationAccepted, "PushEvents.PushEventInvitationAccepted", PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventInvitationRefused, "PushEvents.PushEventInvitationRefused", PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventMatchMakingInfo, "PushEvents.PushEventMatchMakingInfo", PushEventFriendMatchBase);
RO3_IMPLEMENT_RTTI(PushEventPlayerState, "PushEvents.PushEventPlayerState", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventStartMatch, "PushEvents.PushEventStartMatch", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventTournamentInfo, "PushEvents.PushEventTournamentInfo", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventAccountBalance, "PushEvents.PushEventAccountBalance", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventStartedTournaments, "PushEvents.PushEventStartedTournaments", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventCreateMatch, "PushEvents.PushEventCreateMatch", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventMatchFinished, "PushEvents.PushEventMatchFinished", QelPushEvent);
RO3_IMPLEMENT_RTTI(PushEventMatchCancelled, "PushEvents.PushEventMatchCancelled", QelPushEvent);

std::unique_ptr<ProtocolPacket> CopyPushedPacket(const ProtocolPacket& packet)
{
    NetworkHost* host = GetNetworkHost();
    Protocol* protocol = host != nullptr ? host->GetProtocol() : nullptr;
    std::unique_ptr<ProtocolPacket> copy(protocol != nullptr ? protocol->CreatePacket() : nullptr);
    // Reached without a host, without a protocol, or when the protocol gives no packet. The result
    // is therefore never null, and the getters of QelPushEvent use mPacket without a test.
    if (!copy)
        copy = std::make_unique<HttpProtocolPacket>();
    copy->Assign(packet);
    return copy;
}

// mPacket has to be filled before the body runs, because GetValue and its variants read from it.
// The same holds for the derived constructors, whose bodies run after this one.
QelPushEvent::QelPushEvent(const ProtocolPacket& packet) : mPacket(CopyPushedPacket(packet)), mErrorCode(0)
{
    GetValueInt("errorcode", mErrorCode);
    GetValue("errormessage", mErrorMessage);
    GetValue("errorurl", mErrorUrl);
}

// Written out because the unique_ptr cannot be copied: the new event gets its own packet, and
// Event::CopyFrom brings over the base state that the default ProtocolEvent() leaves out. The
// derived classes' implicit copy constructors, and through them Clone, come through here. A field
// added to QelPushEvent must be added to this list by hand; one added to a derived class is copied
// by itself.
QelPushEvent::QelPushEvent(const QelPushEvent& other)
    : ProtocolEvent(), mPacket(CopyPushedPacket(*other.mPacket)), mErrorCode(other.mErrorCode),
      mErrorMessage(other.mErrorMessage), mErrorUrl(other.mErrorUrl)
{
    Event::CopyFrom(other);
}

QelPushEvent::~QelPushEvent() = default;

bool QelPushEvent::GetValue(const String& key, std::wstring& out) const
{
    if (!mPacket->HasKey(key))
        return false;
    out = mPacket->GetValue(key);
    return true;
}

bool QelPushEvent::GetValueString(const String& key, String& out) const
{
    if (!mPacket->HasKey(key))
        return false;
    WideToAsciiString(out, mPacket->GetValue(key));
    return true;
}

// True says that the key exists, not that its value was a number. Where the two must be told
// apart, ReadStartedTournamentNumber is used instead.
bool QelPushEvent::GetValueInt(const String& key, int32_t& out) const
{
    if (!mPacket->HasKey(key))
        return false;
    out = ParseDecimalInt(mPacket->GetValue(key));
    return true;
}

PushEventMessageReceived::PushEventMessageReceived(const ProtocolPacket& packet)
    : QelPushEvent(packet), mMessageType(0)
{
    GetValue("nick", mNick);
    GetValue("message", mMessage);
    GetValueInt("type", mMessageType);
}

PushEventFriendMatchBase::PushEventFriendMatchBase(const ProtocolPacket& packet) : QelPushEvent(packet)
{
    GetValue("inviter", mInviter);
}

// Adds to failures without resetting it, so one counter can serve several lists.
std::vector<PushPair> SplitPushPairs(const std::wstring& text, int32_t& failures)
{
    std::vector<PushPair> pairs;
    BracketTokenizer parts(text, L',', L'(', L')');
    while (parts.HasMoreTokens()) {
        const std::wstring part = parts.NextToken();
        const size_t comma = part.find(L',');
        if (comma == std::wstring::npos) {
            ++failures;
            continue;
        }
        // For "(bob,1)" the comma is at 4 and start is 1: first is the 3 characters "bob", second
        // the 7 - 4 - 2 = 1 character "1". Later commas stay in second, so "(a,b,c)" gives "a" and
        // "b,c".
        const size_t start = !part.empty() && part[0] == L'(' ? 1 : 0;
        PushPair pair;
        pair.first = part.substr(start, comma >= start ? comma - start : 0);
        pair.second = part.size() >= comma + 2 ? part.substr(comma + 1, part.size() - comma - 2) : std::wstring();
        pairs.push_back(pair);
    }
    return pairs;
}

PushEventFriendMatchInvitation::PushEventFriendMatchInvitation(const ProtocolPacket& packet)
    : PushEventFriendMatchBase(packet), mRaceMode(0), mTrackId(0), mTournamentId(0)
{
    // The base constructor has already read "inviter"; a "nick" in the packet replaces it, and
    // without one the earlier value stays.
    GetValue("nick", mInviter);
    GetValueInt("racemode", mRaceMode);
    GetValueInt("trackid", mTrackId);
    std::wstring invited;
    if (GetValue("invitedplayers", invited)) {
        int32_t failures = 0;
        for (const PushPair& pair : SplitPushPairs(invited, failures)) {
            // Both lists grow together, so one index finds a player and that player's state.
            mInvitedPlayers.push_back(pair.first);
            mInvitedStates.push_back(ParseDecimalInt(pair.second));
        }
        for (int32_t i = 0; i < failures; ++i)
            LogError("PushEventFriendMatchInvitation: failed");
    }
    GetValueInt("tournamentid", mTournamentId);
}

PushEventInvitationCancelled::PushEventInvitationCancelled(const ProtocolPacket& packet)
    : PushEventFriendMatchBase(packet)
{
    GetValue("cause", mCause);
}

// The joined, removed and accepted events inherit this constructor and add no fields, so a handler
// tells them apart by type alone.
PushEventFriendMatchNick::PushEventFriendMatchNick(const ProtocolPacket& packet) : PushEventFriendMatchBase(packet)
{
    GetValue("nick", mNick);
}

PushEventInvitationRefused::PushEventInvitationRefused(const ProtocolPacket& packet)
    : PushEventFriendMatchBase(packet)
{
    GetValue("nick", mNick);
    GetValue("cause", mCause);
}

PushEventMatchMakingInfo::PushEventMatchMakingInfo(const ProtocolPacket& packet)
    : PushEventFriendMatchBase(packet), mUsersOnline(0), mMatchMakingUsers(0), mMatchPlayers(0)
{
    // The three global figures come first because each tournament record below is built with them.
    GetValueInt("usersonline", mUsersOnline);
    GetValueInt("matchmakingusers", mMatchMakingUsers);
    GetValueInt("matchplayers", mMatchPlayers);
    int32_t failures = 0;
    std::wstring text;
    // The two lists are merged by tournament id. With "tplayers" as "((7,12))" and "tmatchers" as
    // "((7,3),(9,4))", record 7 is made with 12 and then gets 3 through SetMatchers, while record
    // 9 is made in the second pass with 0 and 4. An id repeated in "tplayers" keeps its first
    // count and is logged; one repeated in "tmatchers" takes the last.
    if (GetValue("tplayers", text)) {
        for (const PushPair& pair : SplitPushPairs(text, failures)) {
            const int32_t id = ParseDecimalInt(pair.first);
            if (mTournaments.count(id) != 0) {
                LogError("PushEventMatchMakingInfo: duplicated tid found");
                continue;
            }
            mTournaments[id] = new MatchMakingInfo(ParseDecimalInt(pair.second), 0, mUsersOnline, mMatchMakingUsers,
                                                   mMatchPlayers);
        }
    }
    text.clear();
    if (GetValue("tmatchers", text)) {
        for (const PushPair& pair : SplitPushPairs(text, failures)) {
            const int32_t id = ParseDecimalInt(pair.first);
            const int32_t count = ParseDecimalInt(pair.second);
            auto found = mTournaments.find(id);
            if (found != mTournaments.end())
                found->second->SetMatchers(count);
            else
                mTournaments[id] = new MatchMakingInfo(0, count, mUsersOnline, mMatchMakingUsers, mMatchPlayers);
        }
    }
    for (int32_t i = 0; i < failures; ++i)
        LogError("PushEventMatchMakingInfo: failed");
}

MatchMakingInfo* PushEventMatchMakingInfo::GetTournamentInfo(int32_t tournamentId) const
{
    auto found = mTournaments.find(tournamentId);
    return found != mTournaments.end() ? found->second.Get() : nullptr;
}

PushEventPlayerState::PushEventPlayerState(const ProtocolPacket& packet)
    : QelPushEvent(packet), mId(0), mPosition(0), mState(0)
{
    GetValueInt("id", mId);
    GetValue("nick", mNick);
    GetValueInt("position", mPosition);
    GetValueInt("state", mState);
}

// Host and profile are looked up at each call, so the answer follows the profile of that moment,
// not of the event's arrival. Without either it is false.
bool PushEventPlayerState::IsOwnPlayer() const
{
    NetworkHost* host = GetNetworkHost();
    NetworkProfile* profile = host != nullptr ? host->GetProfile() : nullptr;
    return profile != nullptr && profile->GetNickname() == mNick;
}

PushEventStartMatch::PushEventStartMatch(const ProtocolPacket& packet)
    : QelPushEvent(packet), mMyId(0), mMasterId(0), mTimeout(0), mFacilitatorPort(0), mRelayPort(0),
      mClientCount(0), mArrivalTime(0.0)
{
    GetValueInt("myid", mMyId);
    if (!GetValueInt("masterid", mMasterId))
        LogInfo("PushEventStartMatch: MASTER ID MISSING!");
    GetValueInt("timeout", mTimeout);
    GetValueString("facilitatorip", mFacilitatorAddress);
    // Shared by both port reads. Each result is used only if its key exists, so a missing "rtport"
    // leaves the relay port at 0 instead of taking over the facilitator's.
    int32_t port = 0;
    if (GetValueInt("facilitatorport", port))
        mFacilitatorPort = static_cast<uint16_t>(port);
    GetValueString("rtip", mRelayAddress);
    if (GetValueInt("rtport", port))
        mRelayPort = static_cast<uint16_t>(port);
    // The keys run on until the first missing one; the packet bounds them.
    for (int32_t i = 0;; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "clientpos_%d", i);
        int32_t position = 0;
        if (!GetValueInt(key, position))
            break;
        // Negative positions are stored too, so that an index equals the number in its key.
        // Positions 0, -1 and 2 give a quantity of 3 but a client count of 2.
        mClientPositions.push_back(position);
        if (position >= 0)
            ++mClientCount;
    }
    // Read once here and copied with the other fields, so a clone keeps the arrival time of the
    // original event.
    if (System* system = GetSystem()) {
        if (Application* application = system->GetApplication())
            mArrivalTime = application->GetTime();
    }
}

int32_t PushEventStartMatch::GetClientPosition(int32_t index) const
{
    // A stored position may itself be negative, so -1 alone does not prove that the index was
    // outside the list.
    if (index < 0 || index >= static_cast<int32_t>(mClientPositions.size()))
        return -1;
    return mClientPositions[static_cast<size_t>(index)];
}

// A decimal number of the started-tournament push, read strictly: its values
// size a list and name tournaments, where a stray text must not read as 0.
static bool ReadStartedTournamentNumber(const QelPushEvent& event, const char* key, int32_t& out)
{
    std::wstring text;
    // The longest int32_t, "-2147483648", has 11 characters. The limit also keeps the sum below
    // well inside int64_t, and the range test after the loop refuses values such as "2147483648".
    if (!event.GetValue(key, text) || text.empty() || text.size() > 11)
        return false;
    const size_t first = text[0] == L'-' ? 1 : 0;
    if (first == text.size())
        return false;
    int64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    value = first != 0 ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    // Written only on success, so a caller's default survives a missing or unreadable value.
    out = static_cast<int32_t>(value);
    return true;
}

PushEventStartedTournaments::PushEventStartedTournaments(const ProtocolPacket& packet) : QelPushEvent(packet)
{
    int32_t count = 0;
    // A count of 0 is valid and gives an empty list without a log line.
    if (!ReadStartedTournamentNumber(*this, "count", count) || count < 0 || count > kMaxTournaments) {
        LogErrorTo(gLogNetwork, "PushEventStartedTournaments: no count of at most %d, no tournaments read",
                   kMaxTournaments);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        char key[32];
        Entry entry;
        std::snprintf(key, sizeof(key), "id%d", i);
        bool readable = ReadStartedTournamentNumber(*this, key, entry.id);
        std::snprintf(key, sizeof(key), "name%d", i);
        readable = readable && GetValue(key, entry.name);
        // The entries already stored are kept; only this one and those after it are lost. The name
        // may be empty, as only its key has to exist.
        if (!readable) {
            LogErrorTo(gLogNetwork, "PushEventStartedTournaments: tournament %d of %d has no id or name, the rest dropped",
                       i, count);
            return;
        }
        // Track and kind are optional: the results are ignored, and Entry's defaults stand when a
        // read fails.
        std::snprintf(key, sizeof(key), "track%d", i);
        ReadStartedTournamentNumber(*this, key, entry.trackNumber);
        std::snprintf(key, sizeof(key), "kind%d", i);
        ReadStartedTournamentNumber(*this, key, entry.kind);
        mTournaments.push_back(std::move(entry));
    }
}

// Whether the text's first bracket closes at its last character.
static bool IsOneBracketedGroup(const std::wstring& text)
{
    // Matching end characters are not enough: "(a),(b)" begins and ends with brackets, but its
    // first group closes at index 2 of 7 characters. The depth count finds that, while "((a),(b))"
    // returns to 0 only at its last character.
    if (text.size() < 2 || text.front() != L'(' || text.back() != L')')
        return false;
    int32_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'(')
            ++depth;
        else if (text[i] == L')' && --depth == 0)
            return i + 1 == text.size();
    }
    return false;
}

PushEventTournamentInfo::PushEventTournamentInfo(const ProtocolPacket& packet) : QelPushEvent(packet)
{
    std::wstring text;
    if (!GetValue("tournaments", text))
        return;
    // One bracket pair holds the list; without it the tokenizer would cut
    // the first and last row.
    if (!IsOneBracketedGroup(text)) {
        LogErrorTo(gLogNetwork, "PushEventTournamentInfo: the list is not in brackets, no tournaments read");
        return;
    }
    std::vector<std::wstring> rows;
    BracketTokenizer tokens(text, L',', L'(', L')');
    while (tokens.HasMoreTokens()) {
        // Tested before a row is added, so exactly kMaxTournaments rows pass and one more gives
        // up. Rows are gathered first and read afterwards, which is why mTournaments is still
        // empty at this return.
        if (static_cast<int32_t>(rows.size()) == kMaxTournaments) {
            LogErrorTo(gLogNetwork, "PushEventTournamentInfo: more than %d tournaments, none read", kMaxTournaments);
            return;
        }
        rows.push_back(tokens.NextToken());
    }
    for (const std::wstring& row : rows) {
        Ptr<TournamentInfo> info(new TournamentInfo());
        if (!info->ReadLine(row)) {
            LogErrorTo(gLogNetwork, "PushEventTournamentInfo: a tournament that does not read dropped");
            continue;
        }
        if (mTournaments.count(info->GetId()) != 0) {
            LogErrorTo(gLogNetwork, "PushEventTournamentInfo: tournament %d given twice, the second dropped",
                       info->GetId());
            continue;
        }
        mTournaments[info->GetId()] = info;
    }
}

TournamentInfo* PushEventTournamentInfo::FindTournament(int32_t id) const
{
    auto found = mTournaments.find(id);
    return found != mTournaments.end() ? found->second.Get() : nullptr;
}

// The comparison is exact, including case. A new pushed command needs a branch here as well as its
// class; PushEventPlayerState and PushEventStartMatch, for instance, have none and are not built
// by this function.
std::unique_ptr<QelPushEvent> CreateTablePushEvent(const ProtocolPacket& packet)
{
    if (!packet.HasKey("command"))
        return nullptr;
    const std::wstring command = packet.GetValue("command");
    if (command == L"pushmessage")
        return std::make_unique<PushEventMessageReceived>(packet);
    if (command == L"pushfriendmatchinvitation")
        return std::make_unique<PushEventFriendMatchInvitation>(packet);
    if (command == L"pushinvitationcancelled")
        return std::make_unique<PushEventInvitationCancelled>(packet);
    if (command == L"pushplayerjoined")
        return std::make_unique<PushEventPlayerJoined>(packet);
    if (command == L"pushplayerremoved")
        return std::make_unique<PushEventPlayerRemoved>(packet);
    if (command == L"pushinvitationaccepted")
        return std::make_unique<PushEventInvitationAccepted>(packet);
    if (command == L"pushinvitationrefused")
        return std::make_unique<PushEventInvitationRefused>(packet);
    if (command == L"pushmatchmakinginfo")
        return std::make_unique<PushEventMatchMakingInfo>(packet);
    if (command == L"pushcreatematch")
        return std::make_unique<PushEventCreateMatch>(packet);
    if (command == L"pushstartedtournaments")
        return std::make_unique<PushEventStartedTournaments>(packet);
    if (command == L"pushtournamentinfo")
        return std::make_unique<PushEventTournamentInfo>(packet);
    return nullptr;
}

void RaisePushEvent(const ProtocolPacket& packet)
{
    if (!packet.HasKey("command")) {
        LogErrorTo(gLogNetwork, "QelProtocol::CreateProtocolEvent() command name missing!");
        LogError("QelProtocol::CreateProtocolEvent() command name missing!");
        return;
    }
    std::unique_ptr<QelPushEvent> event = CreateTablePushEvent(packet);
    // The missing command was dealt with above, so null here means a name that the table does not
    // know.
    if (!event) {
        LogErrorW(L"QelProtocol::CreateProtocolEvent() unknown command: '%ls'", packet.GetValue("command").c_str());
        return;
    }
    // The host gets a borrowed pointer: the event is destroyed when this function returns, so a
    // handler that needs it longer must keep a Clone. Without a host the event is dropped
    // silently.
    if (NetworkHost* host = GetNetworkHost())
        host->HandleEvent(event.get());
}

} // namespace Ro3
