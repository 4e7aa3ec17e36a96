/*
 * Builds the two validation requests and turns the answer to the first into ValidationJob records.
 * Each request comes in two forms under one request name, which differ only in whether a
 * tournament id or a track and weather pair is sent. Jobs arrive one per column as comma-separated
 * text, in a shorter and a longer layout told apart by the number of tokens.
 */
#include "net/commands/ValidationCommands.h"

#include "core/text/BracketTokenizer.h"
#include "net/commands/CommandSupport.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/PlayerInfo.h"

#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandGetUncheckedGames, "Ro3::Commands.CommandGetUncheckedGames", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSetCheckedGame, "Ro3::Commands.CommandSetCheckedGame", ProtocolCommand);

CommandGetUncheckedGames::CommandGetUncheckedGames(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos,
                                                   int32_t maxQuantity, int32_t tournamentId)
    : ProtocolCommand(String("getuncheckedgames")), mJobs(0, 1)
{
    AddLimits(maxLevel, minRankingPos, maxRankingPos, maxQuantity);
    AddParam("tournamentid", tournamentId);
}

// The number of arguments alone picks the form: five integers mean a tournament, six mean track
// and weather.
CommandGetUncheckedGames::CommandGetUncheckedGames(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos,
                                                   int32_t maxQuantity, int32_t track, int32_t weather)
    : ProtocolCommand(String("getuncheckedgames")), mJobs(0, 1)
{
    AddLimits(maxLevel, minRankingPos, maxRankingPos, maxQuantity);
    AddParam("track", track);
    AddParam("weather", weather);
}

void CommandGetUncheckedGames::AddLimits(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos,
                                         int32_t maxQuantity)
{
    AddParam("maxlevel", maxLevel);
    AddParam("minrankingpos", minRankingPos);
    AddParam("maxrankingpos", maxRankingPos);
    AddParam("maxquantity", maxQuantity);
}

ValidationJob* CommandGetUncheckedGames::CreateValidationJob()
{
    return new ValidationJob();
}

bool CommandGetUncheckedGames::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    // The last column is never a job.
    for (int32_t column = 0; column + 1 < GetColumnCount(); ++column) {
        std::vector<std::wstring> tokens;
        const std::wstring text = GetColumn(column);
        size_t start = 0;
        // Empty tokens are kept, so positions stay fixed: "a,,b" gives three tokens and an empty
        // column gives one. The test uses <= so that a text ending in a comma still yields its
        // last, empty token.
        while (start <= text.size()) {
            const size_t comma = text.find(L',', start);
            tokens.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
            if (comma == std::wstring::npos)
                break;
            start = comma + 1;
        }
        // Columns with three tokens or fewer are skipped without failing the answer.
        if (tokens.size() <= 3)
            continue;
        Ptr<ValidationJob> job = CreateValidationJob();
        job->SetNick(tokens[0]);
        job->SetFinalTime(ParseDecimalInt(tokens[1]));
        // f is the index of the credit. Seven tokens hold the two extra numbers at 2 and 3, so
        // credit, record and position are at 4, 5 and 6; with five tokens the extras are -1 and
        // the three are at 2, 3 and 4.
        size_t f = 4;
        if (tokens.size() < 6) {
            job->SetExtraA(-1);
            job->SetExtraB(-1);
            f = 2;
        } else {
            job->SetExtraA(ParseDecimalInt(tokens[2]));
            job->SetExtraB(ParseDecimalInt(tokens[3]));
        }
        job->SetCredit(ParseDecimalInt(tokens[f]));
        job->SetRaceDataText(NarrowFromToken(tokens[f + 1]));
        // With four or six tokens f + 2 equals the token count, so the last token is parsed
        // instead of reading past the end.
        job->SetRankingPosition(ParseDecimalInt(f + 2 < tokens.size() ? tokens[f + 2] : tokens[tokens.size() - 1]));
        mJobs.Append(job);
    }
    return true;
}

CommandSetCheckedGame::CommandSetCheckedGame(int32_t tournamentId, const std::wstring& nick, int32_t level,
                                             int32_t credit, const std::wstring& comment)
    : ProtocolCommand(String("setcheckedgame"))
{
    AddParam("tournamentid", tournamentId);
    AddParam("nick", nick);
    AddParam("level", level);
    AddParam("credit", credit);
    AddParam("comment", comment);
}

// The second argument tells the forms apart: a number here, the nick in the tournament form.
CommandSetCheckedGame::CommandSetCheckedGame(int32_t track, int32_t weather, const std::wstring& nick,
                                             int32_t level, int32_t credit, const std::wstring& comment)
    : ProtocolCommand(String("setcheckedgame"))
{
    AddParam("track", track);
    AddParam("weather", weather);
    AddParam("nick", nick);
    AddParam("level", level);
    AddParam("credit", credit);
    AddParam("comment", comment);
}

} // namespace Ro3
