/*
 * Builds the requests around a race and turns their answers into values and record objects. A
 * constructor names the command and adds its keys; later ParseResponse lets the base handle the
 * answer first and goes on to the command's own data only if there is more to read. That data
 * comes as numbered columns or, for some commands, as named values when ProtocolUsesNamedValues
 * says so. Record objects are made by virtual Create methods, so a subclass can supply its own
 * record type, and the getters hand out what the last parse stored.
 */
#include "net/commands/RaceCommands.h"

#include "core/text/TextConversion.h"
#include "net/commands/CommandSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandNewGame, "Commands.CommandNewGame", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSendGame, "Commands.CommandSendGame", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSendPrivateGame, "Commands.CommandSendPrivateGame", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetGhost, "Commands.CommandGetGhost", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetGhostRanking, "Commands.CommandGetGhostRanking", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetRanking, "Commands.CommandGetRanking", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetPlayerStats, "Commands.CommandGetPlayerStats", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetReplayData, "Commands.CommandGetReplayData", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetFriends, "Commands.CommandGetFriends", ProtocolCommand);

// Shared by CommandSendGame and CommandSendPrivateGame, so a key changed here changes both
// requests. The statistics go out as they are; nothing is averaged or checked.
void AddRunKeys(ProtocolCommand& command, int32_t credit, const String& data, int32_t time,
                const RunStatistics& statistics)
{
    command.AddParam("credit", credit);
    command.AddParam("data", data);
    command.AddParam("time", time);
    command.AddParam("fps_sum", statistics.fpsSum);
    command.AddParam("fps_sum2", statistics.fpsSum2);
    command.AddParam("fps_count", statistics.fpsCount);
    command.AddParam("phys_sum", statistics.physSum);
    command.AddParam("phys_sum2", statistics.physSum2);
    command.AddParam("phys_count", statistics.physCount);
}

CommandNewGame::CommandNewGame(StateMachineState* owner, int32_t track, int32_t weather)
    : ProtocolCommand(owner, String("newgame")), mGameId(0), mTimeToExpiry(0.0)
{
    AddParam("track", track);
    AddParam("weather", weather);
}

CommandNewGame::CommandNewGame(StateMachineState* owner, int32_t tournamentId, bool privateTournament)
    : ProtocolCommand(owner, String("newgame")), mGameId(0), mTimeToExpiry(0.0)
{
    // Only the bool type of the last argument tells this constructor from the track form: passing
    // true selects this one, while passing the integer 1 would send it as "weather".
    AddParam(privateTournament ? "privatetournamentid" : "tournamentid", tournamentId);
}

bool CommandNewGame::ParseResponse()
{
    // A value in the optional means the answer is already dealt with: it becomes the result and no
    // column is read.
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    if (GetColumnCount() < 2)
        return false;
    mGameId = GetColumnInt(0);
    mTimeToExpiry = static_cast<double>(GetColumnInt(1));
    return true;
}

CommandSendGame::CommandSendGame(StateMachineState* owner, int32_t credit, const String& data, int32_t time,
                                 const RunStatistics& statistics)
    : ProtocolCommand(owner, String("sendgame"))
{
    AddRunKeys(*this, credit, data, time, statistics);
}

bool CommandSendGame::ParseResponse()
{
    // Cleared before the early return, so a failed answer does not leave the texts of an earlier
    // one behind.
    mTexts.clear();
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    const int32_t columns = GetColumnCount();
    if (columns < 1)
        return false;
    mMessage = GetColumn(0);
    // Columns "m", "x", "a", "", "b" give the message "m" and the texts "a" and "b". Since empty
    // columns are dropped, an index in mTexts does not tell the column number.
    for (int32_t i = 2; i < columns; ++i) {
        std::wstring text = GetColumn(i);
        if (!text.empty())
            mTexts.push_back(std::move(text));
    }
    return true;
}

CommandSendPrivateGame::CommandSendPrivateGame(StateMachineState* owner, int32_t privateTournamentId,
                                               int32_t credit, const String& data, int32_t time,
                                               const RunStatistics& statistics)
    : ProtocolCommand(owner, String("setprivatetournamentbesttime"))
{
    AddParam("privatetournamentid", privateTournamentId);
    AddRunKeys(*this, credit, data, time, statistics);
}

// Works in double so that large inputs cannot overflow before the range check. "1:23.456" gives
// 60000 + 23000 + 456 = 83456. Without a colon the whole text counts as minutes, so "2" gives
// 120000; without a dot the last part is left out, so "1:05" gives 65000.
int32_t GhostTimeParameter(const std::wstring& text)
{
    std::string ascii;
    WideToAscii(ascii, text);
    auto part = [](const std::string& piece) {
        // strtod yields 0 for an empty or non-numeric piece, so ":30" gives 30000. It also accepts
        // "nan", which is turned into 0 here, and "inf", which is dealt with at the end.
        const double value = std::strtod(piece.c_str(), nullptr);
        return std::isnan(value) ? 0.0 : std::trunc(value);
    };
    const size_t colon = ascii.find(':');
    double total = part(ascii.substr(0, colon)) * 60000.0;
    if (colon != std::string::npos) {
        const std::string rest = ascii.substr(colon + 1);
        const size_t dot = rest.find('.');
        total += part(rest.substr(0, dot)) * 1000.0;
        if (dot != std::string::npos)
            total += part(rest.substr(dot + 1));
    }
    // Thousands of minutes already leave the 32-bit range: the time saturates.
    if (std::isnan(total))
        return 0;
    // Casting a double outside the int32_t range is undefined behaviour, hence the limits before
    // the cast. 35791 minutes still fit with 2147460000; 35792 minutes would be 2147520000 and
    // yield the maximum.
    if (total >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (total <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(total);
}

CommandGetGhost::CommandGetGhost(StateMachineState* owner, int32_t mode, const std::wstring& parameter,
                                 int32_t trackId, int32_t weatherId)
    : ProtocolCommand(owner, String("getghost")), mRanks(0, 1)
{
    AddGhostSelection(mode, parameter);
    AddParam("trackid", trackId);
    AddParam("weatherid", weatherId);
}

CommandGetGhost::CommandGetGhost(StateMachineState* owner, int32_t mode, const std::wstring& parameter,
                                 int32_t tournamentId, bool privateTournament)
    : ProtocolCommand(owner, String("getghost")), mRanks(0, 1)
{
    AddGhostSelection(mode, parameter);
    AddParam(privateTournament ? "privatetournamentid" : "tournamentid", tournamentId);
}

// Virtual, but called from the constructors, where C++ runs this class's version even if a
// subclass overrides it.
void CommandGetGhost::AddGhostSelection(int32_t mode, const std::wstring& parameter)
{
    AddParam("mode", mode);
    // Mode 5 also satisfies the test for modes above 2, so it has to come first. With "1:02.500",
    // mode 5 sends 62500, mode 3 sends the text unchanged and mode 2 sends no parameter.
    if (mode == 5)
        AddParam("parameter", GhostTimeParameter(parameter));
    else if (mode > 2)
        AddParam("parameter", parameter);
}

GhostRankInfo* CommandGetGhost::CreateGhostRankInfo()
{
    return new GhostRankInfo();
}

bool CommandGetGhost::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    if (GetColumnCount() < 3)
        return false;
    mFirstText = GetColumnString(0);
    mRaceText = GetColumnString(1);
    mRanks.SetQuantity(0);
    // The lambda goes through the virtual method, so rows get the subclass's record type. A
    // failure while reading the rows becomes the result of the whole parse.
    return ReadGhostRankRows(GetColumn(2), mRanks, [this] { return CreateGhostRankInfo(); });
}

CommandGetGhostRanking::CommandGetGhostRanking(StateMachineState* owner, int32_t track, int32_t weather,
                                               int32_t maxQuantity)
    : ProtocolCommand(owner, String("getranking")), mFirst(0, 1), mSecond(0, 1)
{
    AddParam("track", track);
    AddParam("weather", weather);
    AddParam("maxquantity", maxQuantity);
}

// The number of integers selects the form: two here, three for track and weather.
CommandGetGhostRanking::CommandGetGhostRanking(StateMachineState* owner, int32_t tournamentId, int32_t maxQuantity)
    : ProtocolCommand(owner, String("getranking")), mFirst(0, 1), mSecond(0, 1)
{
    AddParam("tournamentid", tournamentId);
    AddParam("maxquantity", maxQuantity);
}

GhostRankInfo* CommandGetGhostRanking::CreateGhostRankInfo()
{
    return new GhostRankInfo();
}

bool CommandGetGhostRanking::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    if (GetColumnCount() < 1)
        return false;
    mFirst.SetQuantity(0);
    mSecond.SetQuantity(0);
    auto factory = [this] { return CreateGhostRankInfo(); };
    if (!ReadGhostRankRows(GetColumn(0), mFirst, factory))
        return false;
    // The second ranking is optional: with one column mSecond stays empty and the parse succeeds.
    // If its rows fail, the result is false although mFirst is already filled.
    if (GetColumnCount() >= 2 && !ReadGhostRankRows(GetColumn(1), mSecond, factory))
        return false;
    return true;
}

CommandGetRanking::CommandGetRanking(StateMachineState* owner, int32_t maxQuantity, int32_t tournamentId,
                                     bool global, const std::wstring& nick)
    : ProtocolCommand(owner, String("getranking")), mRanks(0, 1)
{
    AddParam("maxquantity", maxQuantity);
    AddParam("tournamentid", tournamentId);
    AddParam("global", static_cast<int32_t>(global ? 1 : 0));
    AddParam("nick", nick);
}

RankInfo* CommandGetRanking::CreateRankInfo()
{
    return new RankInfo();
}

bool CommandGetRanking::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    bool result = true;
    const int32_t columns = GetColumnCount();
    if (!ProtocolUsesNamedValues()) {
        // Without named values every column is one ranking line.
        for (int32_t i = 0; i < columns; ++i) {
            Ptr<RankInfo> rank = CreateRankInfo();
            rank->ReadLine(GetColumn(i));
            mRanks.Append(rank);
        }
        return true;
    }
    // Reads one value fewer than there are columns: four columns mean "r0" to "r2".
    for (int32_t i = 0; i + 1 < columns; ++i) {
        std::wstring text;
        // A missing value makes the result false but does not end the loop, so a row is still
        // appended and the later ones are still read.
        if (!GetValue(String(("r" + std::to_string(i)).c_str()), text))
            result = false;
        Ptr<RankInfo> rank = CreateRankInfo();
        rank->ReadLine(text);
        mRanks.Append(rank);
    }
    return result;
}

CommandGetPlayerStats::CommandGetPlayerStats(StateMachineState* owner, int32_t tournamentId,
                                             const std::wstring& nick, const String& lastChange, int32_t sortMode,
                                             int32_t maxRanks)
    : ProtocolCommand(owner, String("getplayerstats")), mMatches(0, 1), mSortMode(-1)
{
    AddParam("tournamentid", tournamentId);
    AddParam("nick", nick);
    AddParam("lastchange", lastChange);
    AddParam("sortmode", sortMode);
    AddParam("maxranks", maxRanks);
}

RankInfo* CommandGetPlayerStats::CreateRankInfo()
{
    return new RankInfo();
}

MatchData* CommandGetPlayerStats::CreateMatchData()
{
    return new MatchData();
}

bool CommandGetPlayerStats::ParseResponse()
{
    // Everything is reset before the base parses, so a failed answer shows no data from an earlier
    // one. A sort mode of -1 means that none was received.
    mMatches.SetQuantity(0);
    mRank = nullptr;
    mLastChange = String();
    mSortMode = -1;
    const bool result = ProtocolCommand::ParseResponse();
    if (!result || IsFailed())
        return result;
    if (!ProtocolUsesNamedValues()) {
        // Without named values: the last change, the sort mode, the player's
        // own line (empty when none), then one column per match.
        mLastChange = GetColumnString(0);
        mSortMode = GetColumnCount() >= 2 ? GetColumnInt(1) : -1;
        if (!GetColumn(2).empty()) {
            mRank = CreateRankInfo();
            mRank->ReadLine(GetColumn(2));
        }
        for (int32_t i = 3; i < GetColumnCount(); ++i) {
            Ptr<MatchData> match = CreateMatchData();
            match->ReadLine(GetColumn(i));
            mMatches.Append(match);
        }
        return result;
    }
    // The outcome of these two reads is not checked, so a missing key does not fail the parse.
    GetValueString("lastchange", mLastChange);
    GetValueInt("sortmode", mSortMode);
    std::wstring text;
    for (int32_t i = 0; GetValue(String(("r" + std::to_string(i)).c_str()), text); ++i) {
        mRank = CreateRankInfo();
        mRank->ReadLine(text);
    }
    // Counts up until a name is missing, so a gap ends the list: with "matchinfo0", "matchinfo1"
    // and "matchinfo3" two matches are read.
    for (int32_t i = 0; GetValue(String(("matchinfo" + std::to_string(i)).c_str()), text); ++i) {
        Ptr<MatchData> match = CreateMatchData();
        match->ReadLine(text);
        mMatches.Append(match);
    }
    return result;
}

CommandGetReplayData::CommandGetReplayData(StateMachineState* owner, int32_t matchId)
    : ProtocolCommand(owner, String("getreplaydata"))
{
    AddParam("matchid", matchId);
}

MatchReplayData* CommandGetReplayData::CreateMatchReplayData()
{
    return new MatchReplayData();
}

bool CommandGetReplayData::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    std::wstring text;
    // Without named values the replay data is the first column.
    const bool found = ProtocolUsesNamedValues() ? GetValue("replaydata", text) : GetColumnCount() >= 1;
    if (!ProtocolUsesNamedValues() && found)
        text = GetColumn(0);
    // Missing or empty replay data is not an error: the parse still returns true and no record is
    // created, so callers must check the replay pointer and not just the result.
    if (found && !text.empty()) {
        mReplay = CreateMatchReplayData();
        mReplay->ReadLine(text);
    }
    return true;
}

CommandGetFriends::CommandGetFriends(StateMachineState* owner, int32_t track, int32_t weather)
    : ProtocolCommand(owner, String("getfriends"))
{
    AddParam("track", track);
    AddParam("weather", weather);
}

CommandGetFriends::CommandGetFriends(StateMachineState* owner, int32_t tournamentId)
    : ProtocolCommand(owner, String("getfriends"))
{
    AddParam("tournamentid", tournamentId);
}

bool CommandGetFriends::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    if (GetColumnCount() < 1)
        return false;
    // One column is enough for success. Both texts are stored unparsed; splitting the list into
    // rows is left to the reader of GetFriendList.
    mFirstText = GetColumn(0);
    mFriendList = GetColumn(1);
    return true;
}

} // namespace Ro3
