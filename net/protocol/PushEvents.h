#pragma once
// Messages the server pushes without a request: chat messages, friend-match
// invitations and their progress, match-making figures, the start of a match
// and a player's state in it. Each event keeps its own copy of the pushed
// packet and reads its fields from it when built; a missing key leaves the
// field's default. Events live on the stack of the code that raises them;
// Clone makes a kept copy of the same type.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolPacket.h"
#include "net/records/MatchMakingInfo.h"
#include "net/records/TournamentInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

// A new packet of the running protocol's kind (the HTTP packet without one)
// holding a copy of the pushed packet.
std::unique_ptr<ProtocolPacket> CopyPushedPacket(const ProtocolPacket& packet);

class QelPushEvent : public ProtocolEvent {
    RO3_DECLARE_RTTI
public:
    // Copies the packet and reads "errorcode", "errormessage" and "errorurl".
    explicit QelPushEvent(const ProtocolPacket& packet);
    QelPushEvent(const QelPushEvent& other);
    QelPushEvent& operator=(const QelPushEvent&) = delete;
    ~QelPushEvent() override;

    // A new event of this event's type with every field copied.
    virtual QelPushEvent* Clone() const { return new QelPushEvent(*this); }

    // False, leaving out unchanged, when the key is missing.
    bool GetValue(const String& key, std::wstring& out) const;
    // The value as ASCII text.
    bool GetValueString(const String& key, String& out) const;
    // The value as a decimal integer.
    bool GetValueInt(const String& key, int32_t& out) const;

    const ProtocolPacket& GetPacket() const { return *mPacket; }
    int32_t GetErrorCode() const { return mErrorCode; }
    const std::wstring& GetErrorMessage() const { return mErrorMessage; }
    const std::wstring& GetErrorUrl() const { return mErrorUrl; }

private:
    std::unique_ptr<ProtocolPacket> mPacket;
    int32_t mErrorCode;
    std::wstring mErrorMessage;
    std::wstring mErrorUrl;
};

class PushEventMessageReceived : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    explicit PushEventMessageReceived(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventMessageReceived(*this); }
    virtual const std::wstring& GetNick() const { return mNick; }
    virtual const std::wstring& GetMessage() const { return mMessage; }
    virtual int32_t GetMessageType() const { return mMessageType; }

private:
    std::wstring mNick;
    std::wstring mMessage;
    int32_t mMessageType;
};

class PushEventFriendMatchBase : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    explicit PushEventFriendMatchBase(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventFriendMatchBase(*this); }
    virtual const std::wstring& GetInviter() const { return mInviter; }

protected:
    std::wstring mInviter;
};

// "invitedplayers" is "((nick,state),(nick,state),...)".
class PushEventFriendMatchInvitation : public PushEventFriendMatchBase {
    RO3_DECLARE_RTTI
public:
    explicit PushEventFriendMatchInvitation(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventFriendMatchInvitation(*this); }
    virtual int32_t GetRaceMode() const { return mRaceMode; }
    virtual int32_t GetTrackId() const { return mTrackId; }
    virtual const std::vector<std::wstring>& GetInvitedPlayers() const { return mInvitedPlayers; }
    virtual const std::vector<int32_t>& GetInvitedStates() const { return mInvitedStates; }
    virtual int32_t GetTournamentId() const { return mTournamentId; }

private:
    int32_t mRaceMode;
    int32_t mTrackId;
    std::vector<std::wstring> mInvitedPlayers;
    std::vector<int32_t> mInvitedStates;
    int32_t mTournamentId;
};

class PushEventInvitationCancelled : public PushEventFriendMatchBase {
    RO3_DECLARE_RTTI
public:
    explicit PushEventInvitationCancelled(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventInvitationCancelled(*this); }
    virtual const std::wstring& GetCause() const { return mCause; }

private:
    std::wstring mCause;
};

// The joined, removed and accepted events carry one nick.
class PushEventFriendMatchNick : public PushEventFriendMatchBase {
public:
    explicit PushEventFriendMatchNick(const ProtocolPacket& packet);
    virtual const std::wstring& GetNick() const { return mNick; }

private:
    std::wstring mNick;
};

class PushEventPlayerJoined : public PushEventFriendMatchNick {
    RO3_DECLARE_RTTI
public:
    using PushEventFriendMatchNick::PushEventFriendMatchNick;
    QelPushEvent* Clone() const override { return new PushEventPlayerJoined(*this); }
};

class PushEventPlayerRemoved : public PushEventFriendMatchNick {
    RO3_DECLARE_RTTI
public:
    using PushEventFriendMatchNick::PushEventFriendMatchNick;
    QelPushEvent* Clone() const override { return new PushEventPlayerRemoved(*this); }
};

class PushEventInvitationAccepted : public PushEventFriendMatchNick {
    RO3_DECLARE_RTTI
public:
    using PushEventFriendMatchNick::PushEventFriendMatchNick;
    QelPushEvent* Clone() const override { return new PushEventInvitationAccepted(*this); }
};

class PushEventInvitationRefused : public PushEventFriendMatchBase {
    RO3_DECLARE_RTTI
public:
    explicit PushEventInvitationRefused(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventInvitationRefused(*this); }
    virtual const std::wstring& GetNick() const { return mNick; }
    virtual const std::wstring& GetCause() const { return mCause; }

private:
    std::wstring mNick;
    std::wstring mCause;
};

// Global figures and, from "tplayers" and "tmatchers" ("((tid,count),...)"),
// one record per tournament id.
class PushEventMatchMakingInfo : public PushEventFriendMatchBase {
    RO3_DECLARE_RTTI
public:
    explicit PushEventMatchMakingInfo(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventMatchMakingInfo(*this); }
    virtual int32_t GetUsersOnline() const { return mUsersOnline; }
    virtual int32_t GetMatchMakingUsers() const { return mMatchMakingUsers; }
    virtual int32_t GetMatchPlayers() const { return mMatchPlayers; }
    // The record of the tournament, or null.
    virtual MatchMakingInfo* GetTournamentInfo(int32_t tournamentId) const;
    virtual int32_t GetTournamentCount() const { return static_cast<int32_t>(mTournaments.size()); }

private:
    int32_t mUsersOnline;
    int32_t mMatchMakingUsers;
    int32_t mMatchPlayers;
    std::map<int32_t, Ptr<MatchMakingInfo>> mTournaments;
};

class PushEventPlayerState : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    explicit PushEventPlayerState(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventPlayerState(*this); }
    virtual int32_t GetId() const { return mId; }
    virtual const std::wstring& GetNick() const { return mNick; }
    virtual int32_t GetPosition() const { return mPosition; }
    virtual int32_t GetState() const { return mState; }
    // Whether the nick is the active profile's nickname.
    virtual bool IsOwnPlayer() const;

private:
    int32_t mId;
    std::wstring mNick;
    int32_t mPosition;
    int32_t mState;
};

class PushEventStartMatch : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    // The arrival time is the application's time now (0 without one).
    explicit PushEventStartMatch(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventStartMatch(*this); }
    virtual int32_t GetMyId() const { return mMyId; }
    virtual int32_t GetMasterId() const { return mMasterId; }
    virtual int32_t GetTimeout() const { return mTimeout; }
    virtual const String& GetFacilitatorAddress() const { return mFacilitatorAddress; }
    virtual uint16_t GetFacilitatorPort() const { return mFacilitatorPort; }
    virtual const String& GetRelayAddress() const { return mRelayAddress; }
    virtual uint16_t GetRelayPort() const { return mRelayPort; }
    // -1 for an index outside the list.
    virtual int32_t GetClientPosition(int32_t index) const;
    // The positions that are not negative.
    virtual int32_t GetClientCount() const { return mClientCount; }
    // Every entry of the position list, negative ones included.
    virtual int32_t GetClientPositionQuantity() const { return static_cast<int32_t>(mClientPositions.size()); }
    virtual double GetArrivalTime() const { return mArrivalTime; }

private:
    int32_t mMyId;
    int32_t mMasterId;
    int32_t mTimeout;
    String mFacilitatorAddress;
    uint16_t mFacilitatorPort;
    String mRelayAddress;
    uint16_t mRelayPort;
    std::vector<int32_t> mClientPositions;
    int32_t mClientCount;
    double mArrivalTime;
};

// Push events with no behaviour of their own; of them only "pushcreatematch"
// (the friend match an invited player accepted has started) is raised from a
// packet.
#define RO3_PLAIN_PUSH_EVENT(Name)                                                                         \
    class Name : public QelPushEvent {                                                                     \
        RO3_DECLARE_RTTI                                                                                   \
    public:                                                                                                \
        explicit Name(const ProtocolPacket& packet) : QelPushEvent(packet) {}                              \
        QelPushEvent* Clone() const override { return new Name(*this); }                                   \
    };
RO3_PLAIN_PUSH_EVENT(PushEventAccountBalance)
RO3_PLAIN_PUSH_EVENT(PushEventCreateMatch)
RO3_PLAIN_PUSH_EVENT(PushEventMatchFinished)
RO3_PLAIN_PUSH_EVENT(PushEventMatchCancelled)
#undef RO3_PLAIN_PUSH_EVENT

// "pushstartedtournaments": the tournaments running now, "count" of them, each
// under "id<i>", "name<i>", "track<i>" and "kind<i>" (i from 0). A count
// outside 0..kMaxTournaments keeps none; an entry without a readable id or
// name ends the list there (logged), a missing track is -1, a missing kind 0.
class PushEventStartedTournaments : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kMaxTournaments = 256;
    struct Entry {
        int32_t id = 0;
        std::wstring name;
        int32_t trackNumber = -1;
        int32_t kind = 0;
    };
    explicit PushEventStartedTournaments(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventStartedTournaments(*this); }
    const std::vector<Entry>& GetTournaments() const { return mTournaments; }

private:
    std::vector<Entry> mTournaments;
};

// "pushtournamentinfo": the tournaments of the live match-making, under
// "tournaments" as "((row),(row),...)", one TournamentInfo row each. More than
// kMaxTournaments rows keep none; a row that does not read is dropped, a
// second row of one id too (both logged).
class PushEventTournamentInfo : public QelPushEvent {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kMaxTournaments = 256;
    explicit PushEventTournamentInfo(const ProtocolPacket& packet);
    QelPushEvent* Clone() const override { return new PushEventTournamentInfo(*this); }
    // The rows by tournament id.
    const std::map<int32_t, Ptr<TournamentInfo>>& GetTournaments() const { return mTournaments; }
    // The row of that id, or null.
    TournamentInfo* FindTournament(int32_t id) const;

private:
    std::map<int32_t, Ptr<TournamentInfo>> mTournaments;
};

// The event the packet's "command" names ("pushmessage", "pushfriendmatchinvitation",
// "pushinvitationcancelled", "pushplayerjoined", "pushplayerremoved", "pushcreatematch", "pushstartedtournaments",
// "pushtournamentinfo", "pushinvitationaccepted", "pushinvitationrefused", "pushmatchmakinginfo"); null
// for another value or none.
std::unique_ptr<QelPushEvent> CreateTablePushEvent(const ProtocolPacket& packet);

// The multiplexed protocol's raising: builds the table's event, hands it to the
// host's event handling and destroys it; logs a missing or unknown command.
void RaisePushEvent(const ProtocolPacket& packet);

// Splits "((a,b),(c,d))" into its pairs: the first value runs from the opening
// bracket to the first comma, the second from there to the part's last
// character. A part without a comma is skipped and counted in failures.
struct PushPair {
    std::wstring first;
    std::wstring second;
};
std::vector<PushPair> SplitPushPairs(const std::wstring& text, int32_t& failures);

} // namespace Ro3
