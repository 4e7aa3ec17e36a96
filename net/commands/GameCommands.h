#pragma once
// The game's own commands without type records of their own: the player search,
// the friend flag, and the TV broadcast commands with the records of the
// broadcast's data blocks and list entries.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/GhostRankInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CommandQueryPlayers : public ProtocolCommand {
public:
    // By track: "pattern", "trackid", "weatherid".
    CommandQueryPlayers(StateMachineState* owner, const std::wstring& pattern, int32_t trackId, int32_t weatherId);
    // By tournament: "pattern", "tournamentid".
    CommandQueryPlayers(StateMachineState* owner, const std::wstring& pattern, int32_t tournamentId);
    // Column 0 into the first list, column 1 (when there) into the second;
    // false without a column.
    virtual bool ParseResponse(Array<Ptr<GhostRankInfo>>& first, Array<Ptr<GhostRankInfo>>& second);
    using ProtocolCommand::ParseResponse;
};

class CommandSetFriend : public ProtocolCommand {
public:
    CommandSetFriend(StateMachineState* owner, const std::wstring& nick, int32_t active);
};

class CommandBroadcastStart : public ProtocolCommand {
public:
    CommandBroadcastStart(StateMachineState* owner, int64_t timestamp, const std::wstring& nick, int32_t trackId,
                          int32_t weatherId, const String& appearance, int32_t credit);
};

class CommandBroadcastStop : public ProtocolCommand {
public:
    CommandBroadcastStop(StateMachineState* owner, int64_t timestamp, const std::wstring& nick);
};

class CommandBroadcastSendData : public ProtocolCommand {
public:
    // A duration below 1 is logged; the command is built all the same.
    CommandBroadcastSendData(StateMachineState* owner, int64_t timestamp, const std::wstring& nick, int32_t time,
                             int32_t duration, const String& actions);
};

class CommandBroadcastEditorStop : public ProtocolCommand {
public:
    CommandBroadcastEditorStop(StateMachineState* owner, int64_t timestamp, const std::wstring& editorNick);
};

class CommandBroadcastUnacquire : public ProtocolCommand {
public:
    CommandBroadcastUnacquire(StateMachineState* owner, int64_t timestamp, const std::wstring& editorNick,
                              int32_t userId, int64_t userTimestamp);
};

// One data block of a live broadcast: "(userid,timestamp,int,int,data)".
struct BroadcastUserData {
    int32_t userId = 0;
    int64_t timestamp = 0;
    int32_t first = 0;
    int32_t second = 0;
    String data;

    // False when the text runs out before the data.
    bool Parse(const String& text);
};

// One entry of the online race mode's broadcast list:
// "(int,int64,wide text,int,int,int,narrow text)".
struct BroadcastListEntry {
    int32_t first = 0;
    int64_t timestamp = 0;
    std::wstring name;
    int32_t second = 0;
    int32_t third = 0;
    int32_t fourth = 0;
    String text;

    bool Parse(const std::wstring& text);
};

class CommandBroadcastPollData : public ProtocolCommand {
public:
    CommandBroadcastPollData(StateMachineState* owner, const std::wstring& editorNick, int64_t timestamp);
    // Every non-empty column read as a block and appended; a column that is not
    // one is logged and skipped. False without a column.
    virtual bool ParseResponse(std::vector<BroadcastUserData>& blocks);
    using ProtocolCommand::ParseResponse;
};

// The broadcasts an editor can follow on a track and weather ("tvgetbroadcasts"),
// one broadcast list entry a column: (user id, user time stamp, nick, track id,
// weather id, credit, the player's information as text).
class CommandBroadcastList : public ProtocolCommand {
public:
    // Entries one answer gives at most; the rest are left unread.
    static constexpr int32_t kMostEntries = 10;

    CommandBroadcastList(StateMachineState* owner, const std::wstring& editorNick, int32_t trackId,
                         int32_t weatherId);
    // The entries of the answer's non-empty columns in order; a column that is
    // not one, or names no user or time stamp, is logged and skipped. False
    // without a column.
    virtual bool ParseResponse(std::vector<BroadcastListEntry>& entries);
    using ProtocolCommand::ParseResponse;
};

// The command names declared for the broadcast editor that no command uses.
extern const char* const kCommandTvEditorStart;
extern const char* const kCommandTvAcquireConnection;
extern const char* const kCommandTvFindUser;

} // namespace Ro3
