/*
 * Builds the player search, friend and broadcast requests and reads the answers of those that
 * return lists. The ParseResponse overloads here fill lists owned by the caller, append to what is
 * already there, and do not run the base ParseResponse themselves. Broadcast answers carry one
 * tuple per column; a TupleReader takes its fields in order, and the record's Parse reports
 * whether all were present. A bad column costs that one entry, not the whole answer.
 */
#include "net/commands/GameCommands.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/BracketTokenizer.h"
#include "core/text/TextConversion.h"
#include "net/commands/CommandSupport.h"
#include "net/records/PlayerInfo.h"

#include <cerrno>
#include <cstdlib>

namespace Ro3 {

const char* const kCommandTvEditorStart = "tveditorstart";
const char* const kCommandTvAcquireConnection = "tvacquireconnection";
const char* const kCommandTvFindUser = "tvfinduser";

CommandQueryPlayers::CommandQueryPlayers(StateMachineState* owner, const std::wstring& pattern, int32_t trackId,
                                         int32_t weatherId)
    : ProtocolCommand(owner, String("queryplayers"))
{
    AddParam("pattern", pattern);
    AddParam("trackid", trackId);
    AddParam("weatherid", weatherId);
}

// Shares the command name with the track form, so the keys sent are what tells the two searches
// apart.
CommandQueryPlayers::CommandQueryPlayers(StateMachineState* owner, const std::wstring& pattern,
                                         int32_t tournamentId)
    : ProtocolCommand(owner, String("queryplayers"))
{
    AddParam("pattern", pattern);
    AddParam("tournamentid", tournamentId);
}

bool CommandQueryPlayers::ParseResponse(Array<Ptr<GhostRankInfo>>& first, Array<Ptr<GhostRankInfo>>& second)
{
    if (GetColumnCount() < 1)
        return false;
    // The result is ignored on purpose of the list: a bad row ends its own column, the rows before
    // it stay, and the second column is still read.
    ReadPlayerList(GetColumn(0), first);
    if (GetColumnCount() >= 2)
        ReadPlayerList(GetColumn(1), second);
    return true;
}

CommandSetFriend::CommandSetFriend(StateMachineState* owner, const std::wstring& nick, int32_t active)
    : ProtocolCommand(owner, String("setfriend"))
{
    AddParam("nick", nick);
    AddParam("active", active);
}

CommandBroadcastStart::CommandBroadcastStart(StateMachineState* owner, int64_t timestamp, const std::wstring& nick,
                                             int32_t trackId, int32_t weatherId, const String& appearance,
                                             int32_t credit)
    : ProtocolCommand(owner, String("tvconnectionstart"))
{
    AddParam("timestamp", timestamp);
    AddParam("nick", nick);
    AddParam("trackid", trackId);
    AddParam("weatherid", weatherId);
    AddParam("appearance", appearance);
    AddParam("credit", credit);
}

CommandBroadcastStop::CommandBroadcastStop(StateMachineState* owner, int64_t timestamp, const std::wstring& nick)
    : ProtocolCommand(owner, String("tvconnectionstop"))
{
    AddParam("timestamp", timestamp);
    AddParam("nick", nick);
}

CommandBroadcastSendData::CommandBroadcastSendData(StateMachineState* owner, int64_t timestamp,
                                                   const std::wstring& nick, int32_t time, int32_t duration,
                                                   const String& actions)
    : ProtocolCommand(owner, String("tvconnectiondata"))
{
    // The bad value is still sent as it is, so the log line is the one local trace of it.
    if (duration < 1)
        LogErrorTo(gLogBroadcast, "CommandBroadcastSendData() packetDuration = %d", duration);
    AddParam("timestamp", timestamp);
    AddParam("nick", nick);
    AddParam("time", time);
    AddParam("duration", duration);
    AddParam("actions", actions);
}

CommandBroadcastEditorStop::CommandBroadcastEditorStop(StateMachineState* owner, int64_t timestamp,
                                                       const std::wstring& editorNick)
    : ProtocolCommand(owner, String("tveditorstop"))
{
    AddParam("timestamp", timestamp);
    AddParam("editornick", editorNick);
}

CommandBroadcastUnacquire::CommandBroadcastUnacquire(StateMachineState* owner, int64_t timestamp,
                                                     const std::wstring& editorNick, int32_t userId,
                                                     int64_t userTimestamp)
    : ProtocolCommand(owner, String("tvunacquireconnection"))
{
    AddParam("timestamp", timestamp);
    AddParam("editornick", editorNick);
    AddParam("userid", userId);
    AddParam("usertimestamp", userTimestamp);
}

namespace {

// The tuple's fields in order; Next fails once the text has run out.
class TupleReader {
public:
    // The tokenizer must see the same separator and brackets as the tuples use; a comma within
    // nested brackets is meant to stay inside its field.
    explicit TupleReader(const std::wstring& text) : mTokens(text, L',', L'(', L')'), mOk(true) {}

    bool Next(std::wstring& field)
    {
        // Failure is sticky: once a field was absent, each later call fails too, so callers can
        // chain reads and test them together.
        if (!mOk || !mTokens.HasMoreTokens())
            return mOk = false;
        field = mTokens.NextToken();
        return true;
    }
    bool NextInt(int32_t& value)
    {
        // The value is written after the field was found, so a failed read leaves the caller's
        // default in place.
        std::wstring field;
        if (!Next(field))
            return false;
        value = ParseDecimalInt(field);
        return true;
    }
    bool NextInt64(int64_t& value)
    {
        std::wstring field;
        std::string ascii;
        if (!Next(field))
            return false;
        WideToAscii(ascii, field);
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // turn a good number into 0.
        errno = 0;
        const long long parsed = std::strtoll(ascii.c_str(), nullptr, 10);
        // An out-of-range number becomes 0 instead of the clamped limit: 9223372036854775808, one
        // above the int64 maximum, gives 0. Text without leading digits gives 0 as well, since
        // strtoll then converts nothing.
        value = errno == ERANGE ? 0 : static_cast<int64_t>(parsed);
        return true;
    }

private:
    BracketTokenizer mTokens;
    bool mOk;
};

} // namespace

bool BroadcastUserData::Parse(const String& text)
{
    std::wstring wide;
    // The tokenizer works on wide text, so the narrow column is widened for splitting and the data
    // field is narrowed again at the end.
    Latin1ToWide(wide, text.GetText());
    TupleReader reader(wide);
    std::wstring dataField;
    // The reads must stand in the tuple's order, as each one consumes a field. With four fields
    // present, userId to second are filled and the read of the data fails, so a record that gave
    // false can be partly filled. Fields after the data are not looked at.
    if (!reader.NextInt(userId) || !reader.NextInt64(timestamp) || !reader.NextInt(first) ||
        !reader.NextInt(second) || !reader.Next(dataField))
        return false;
    WideToAsciiString(data, dataField);
    return true;
}

bool BroadcastListEntry::Parse(const std::wstring& source)
{
    TupleReader reader(source);
    std::wstring textField;
    // Seven fields are needed, in this order. Parse checks that they are present, not that their
    // values make sense; CommandBroadcastList::ParseResponse does that for the user id, time stamp
    // and name.
    if (!reader.NextInt(first) || !reader.NextInt64(timestamp) || !reader.Next(name) || !reader.NextInt(second) ||
        !reader.NextInt(third) || !reader.NextInt(fourth) || !reader.Next(textField))
        return false;
    // Narrowed after the whole tuple was read, so text keeps its default when a field is absent.
    text = NarrowFromToken(textField);
    return true;
}

CommandBroadcastPollData::CommandBroadcastPollData(StateMachineState* owner, const std::wstring& editorNick,
                                                   int64_t timestamp)
    : ProtocolCommand(owner, String("tvgetnewdata"))
{
    AddParam("editornick", editorNick);
    AddParam("timestamp", timestamp);
}

bool CommandBroadcastPollData::ParseResponse(std::vector<BroadcastUserData>& blocks)
{
    const int32_t columns = GetColumnCount();
    if (columns < 1)
        return false;
    // An answer whose columns are all empty or bad still gives true with nothing appended, so true
    // does not promise new blocks.
    for (int32_t i = 0; i < columns; ++i) {
        const String text = GetColumnString(i);
        if (text.IsEmpty())
            continue;
        // A fresh block for each column, so that fields of a partly read one cannot carry over
        // into the next.
        BroadcastUserData block;
        if (block.Parse(text))
            blocks.push_back(block);
        else
            LogWarningTo(gLogBroadcast, "CommandBroadcastPollData::ParseResponse() bad BroadcastUserData in column %d",
                         i);
    }
    return true;
}

CommandBroadcastList::CommandBroadcastList(StateMachineState* owner, const std::wstring& editorNick,
                                           int32_t trackId, int32_t weatherId)
    : ProtocolCommand(owner, String("tvgetbroadcasts"))
{
    AddParam("editornick", editorNick);
    AddParam("trackid", trackId);
    AddParam("weatherid", weatherId);
}

bool CommandBroadcastList::ParseResponse(std::vector<BroadcastListEntry>& entries)
{
    const int32_t columns = GetColumnCount();
    if (columns < 1)
        return false;
    for (int32_t i = 0; i < columns; ++i) {
        const std::wstring text = GetColumn(i);
        if (text.empty())
            continue;
        // Counts what the list holds, including entries the caller passed in, and not the columns
        // read. Bad and empty columns use up no place: with an empty list at the start, ten good
        // entries are taken, and the next non-empty column logs the warning and ends the loop.
        if (static_cast<int32_t>(entries.size()) >= kMostEntries) {
            LogWarningTo(gLogBroadcast, "CommandBroadcastList::ParseResponse() more than %d broadcasts, rest left",
                         kMostEntries);
            break;
        }
        BroadcastListEntry entry;
        // A time stamp too large for 64 bits was read as 0 and is therefore refused here along
        // with absent and negative ones. The other numbers are taken as they come.
        if (entry.Parse(text) && entry.first > 0 && entry.timestamp > 0 && !entry.name.empty())
            entries.push_back(entry);
        else
            LogWarningTo(gLogBroadcast, "CommandBroadcastList::ParseResponse() bad broadcast in column %d", i);
    }
    return true;
}

} // namespace Ro3
