/*
 * Builds the achievement requests and turns bracketed answer columns into integer lists. Both
 * readers first let BaseAnswerOnly decide whether there is anything positional to read, then split
 * a column into items and each item into a fixed number of integers. Tournament entries get two
 * more steps: one first value is rewritten, and entries sharing a third value are thinned out.
 * Sending goes the other way, from pairs to text, and adds a hash computed over that same text.
 */
#include "net/commands/AchievementCommands.h"

#include "core/codecs/MessageCheckHash.h"
#include "core/system/Log.h"
#include "net/commands/CommandSupport.h"
#include "net/records/PlayerInfo.h"

#include <string>
#include <unordered_map>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandGetAchievements, "Commands.CommandGetAchievements", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetAchievementConfig, "Commands.CommandGetAchievementConfig", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSendAchievements, "Commands.CommandSendAchievements", ProtocolCommand);

namespace {

// The integers of one bracketed item.
template <int N> std::array<int32_t, N> ReadIntegers(const std::wstring& item)
{
    // Makes exactly N reads, so fields past the Nth are ignored.
    BracketTokenizer tokens = ColumnItems(item);
    std::array<int32_t, N> values{};
    for (int32_t& value : values)
        value = tokens.NextInt();
    return values;
}

} // namespace

CommandGetAchievements::CommandGetAchievements(StateMachineState* owner, const std::wstring& nick)
    : ProtocolCommand(owner, String("getachievements"))
{
    if (!nick.empty())
        AddParam("nick", nick);
}

void RemoveDuplicateTournamentAchievements(TournamentAchievementList& list)
{
    // Per third value: how many entries are not 39s, and the last entry's index.
    struct Group {
        int32_t others = 0;
        size_t last = 0;
        bool otherSeen = false;
    };
    std::vector<TournamentAchievementList::Entry>& entries = list.GetEntries();
    std::unordered_map<int32_t, Group> groups;
    groups.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // This counting pass has to finish before anything is dropped: whether a 39 stays depends
        // on entries that may come later in the list.
        Group& group = groups[entries[i][2]];
        if (entries[i][0] != 39)
            ++group.others;
        group.last = i;
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        Group& group = groups[entries[i][2]];
        bool keep;
        if (entries[i][0] != 39) {
            if (group.otherSeen)
                LogError("CommandGetAchievements::ParseResponse: duplicated tournament achievements found");
            group.otherSeen = true;
            keep = true;
        } else {
            // For third value 7, a 39 at index 0, a 12 at index 1 and a 39 at index 4 leave just
            // the 12; without the 12, the 39 at index 4 stays.
            keep = group.others == 0 && group.last == i;
        }
        // Compacts in place: kept never passes i, so no entry is overwritten before it has been
        // read.
        if (keep)
            entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

bool CommandGetAchievements::ParseResponse()
{
    // Under named values an accepted answer returns true here with the lists untouched.
    if (const std::optional<bool> early = BaseAnswerOnly(*this, ProtocolUsesNamedValues()))
        return *early;
    BracketTokenizer text = ColumnItems(GetColumn(0));
    if (text.HasMoreTokens())
        mText = text.NextToken();
    BracketTokenizer pairs = ColumnItems(GetColumn(1));
    while (pairs.HasMoreTokens())
        mPairs.Append(ReadIntegers<2>(pairs.NextToken()));
    BracketTokenizer tournaments = ColumnItems(GetColumn(2));
    while (tournaments.HasMoreTokens()) {
        std::array<int32_t, 5> entry = ReadIntegers<5>(tournaments.NextToken());
        if (entry[0] == 44)
            entry[0] = 45;
        mTournaments.Append(entry);
    }
    RemoveDuplicateTournamentAchievements(mTournaments);
    BracketTokenizer records = ColumnItems(GetColumn(3));
    while (records.HasMoreTokens())
        mRecords.Append(ReadIntegers<6>(records.NextToken()));
    return true;
}

CommandGetAchievementConfig::CommandGetAchievementConfig(StateMachineState* owner)
    : ProtocolCommand(owner, String("getachievementconfig"))
{
}

bool CommandGetAchievementConfig::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this, ProtocolUsesNamedValues()))
        return *early;
    BracketTokenizer items = ColumnItems(GetColumn(0));
    while (items.HasMoreTokens())
        mConfig.Append(ReadIntegers<5>(items.NextToken()));
    return true;
}

// Pairs (3,1) and (8,20) give "(3,1),(8,20)"; an empty list gives an empty text.
String AchievementsText(const AchievementPairList& pairs)
{
    std::string text;
    for (int32_t i = 0; i < pairs.GetQuantity(); ++i) {
        if (i > 0)
            text += ",";
        text += "(" + std::to_string(pairs[i][0]) + "," + std::to_string(pairs[i][1]) + ")";
    }
    return String(text.c_str());
}

CommandSendAchievements::CommandSendAchievements(StateMachineState* owner, int32_t credit,
                                                 const AchievementPairList& pairs)
    : ProtocolCommand(owner, String("sendachievements"))
{
    const String text = AchievementsText(pairs);
    AddParam("credit", credit);
    AddParam("achievements", text);
    // The hash covers the exact text sent, so a change to the text's format changes it too. The
    // parameter is signed: a hash of 4294967295 goes out as -1.
    AddParam("ahash", static_cast<int32_t>(MessageCheckHash(static_cast<uint32_t>(credit), text)));
}

} // namespace Ro3
