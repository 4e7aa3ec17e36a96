/*
 * Builds a named request with its parameters for each command and turns the columns or named
 * values of the answer into records that the getters hand out. Each ParseResponse asks
 * BaseAnswerOnly, and a value from it is returned at once, so the reads below that check run only
 * when it yields nothing. Ghost records come from virtual Create methods, so a derived command can
 * supply its own record class while the parsing stays here. Fields are mostly taken by column
 * position, so a change in an answer's layout has to be matched index by index.
 */
#include "net/commands/TournamentCommands.h"

#include "net/commands/CommandSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandStartQualifyingMode, "Commands.CommandStartQualifyingMode", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandStartTournamentMode, "Commands.CommandStartTournamentMode", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetGhostTournamentInfo, "Commands.CommandGetGhostTournamentInfo", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandStartVideoMode, "Commands.CommandStartVideoMode", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSelectQuickTournament, "Commands.CommandSelectQuickTournament", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetActivePt, "Commands.CommandGetActivePt", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetPrivateTournament, "Commands.CommandGetPrivateTournament", ProtocolCommand);

CommandStartQualifyingMode::CommandStartQualifyingMode(StateMachineState* owner)
    : ProtocolCommand(owner, String("startqualifyingmode"))
{
}

bool CommandStartQualifyingMode::ParseResponse()
{
    // Cleared before the early return, so an answer that stops at the base check does not leave
    // the text of a previous one.
    mMessage.clear();
    if (const std::optional<bool> early = BaseAnswerOnly(*this, ProtocolUsesNamedValues()))
        return *early;
    mMessage = GetColumn(0);
    // Joined for exactly two columns: "A" and "B" give "A<br/>B", while with three columns column
    // 0 stands alone.
    if (GetColumnCount() == 2)
        mMessage += L"<br/>" + GetColumn(1);
    return true;
}

CommandStartTournamentMode::CommandStartTournamentMode(StateMachineState* owner)
    : ProtocolCommand(owner, String("starttournamentmode")), mMessage(L"ok")
{
}

GhostTournamentInfo* CommandStartTournamentMode::CreateGhostTournamentInfo()
{
    // ParseResponse uses the result without a null check, so an override must return an object.
    return new GhostTournamentInfo();
}

bool CommandStartTournamentMode::ParseResponse()
{
    mMessage = L"ok";
    // An early return leaves mInfo as it was: null before the first full answer, otherwise the
    // record of an earlier one.
    if (const std::optional<bool> early = BaseAnswerOnly(*this, ProtocolUsesNamedValues()))
        return *early;
    if (GetColumnCount() >= 1)
        mMessage = GetColumn(0);
    mInfo = CreateGhostTournamentInfo();
    // Column 0 is the message and column 1 is not read; the record starts at column 2.
    mInfo->SetName(GetColumn(2));
    mInfo->SetPlayable(GetColumnInt(3) > 0);
    mInfo->SetStartState(GetColumnInt(4));
    mInfo->SetTitle(GetColumn(5));
    mInfo->SetTrackId(GetColumnInt(6));
    mInfo->SetWeatherId(GetColumnInt(7));
    mInfo->SetTournamentId(GetColumnInt(8));
    mInfo->SetStartTime(GetColumnString(9));
    mInfo->SetStopTime(GetColumnString(10));
    return true;
}

CommandGetGhostTournamentInfo::CommandGetGhostTournamentInfo(StateMachineState* owner, int32_t tournamentId)
    : ProtocolCommand(owner, String("getghosttournamentinfo"))
{
    AddParam("tournamentid", tournamentId);
}

GhostTournamentInfo* CommandGetGhostTournamentInfo::CreateGhostTournamentInfo()
{
    return new GhostTournamentInfo();
}

bool CommandGetGhostTournamentInfo::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    mInfo = CreateGhostTournamentInfo();
    mInfo->SetName(GetColumn(0));
    mInfo->SetTournamentId(GetColumnInt(1));
    mInfo->SetTrackId(GetColumnInt(2));
    mInfo->SetWeatherId(GetColumnInt(3));
    return true;
}

CommandStartVideoMode::CommandStartVideoMode(StateMachineState* owner)
    : ProtocolCommand(owner, String("startvideomode")), mInfos(0, 1)
{
}

GhostTournamentInfo* CommandStartVideoMode::CreateGhostTournamentInfo()
{
    return new GhostTournamentInfo();
}

bool CommandStartVideoMode::ParseResponse()
{
    // Emptied ahead of every return, so an early answer or a count of 0 gives an empty list.
    mInfos.SetQuantity(0);
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    const int32_t columns = GetColumnCount();
    // With fewer than two columns the count is taken as 0 without reading column 0.
    const int32_t count = columns >= 2 ? GetColumnInt(0) : 0;
    if (count <= 0)
        return true;
    // c is the last column of a group, so an unfinished group at the end is dropped. With 10
    // columns c takes 4 and 8, which reads columns 1 to 4 and 5 to 8 and ignores column 9. The
    // columns present decide how many groups are read; the count in column 0 only decides between
    // none and some.
    for (int32_t c = 4; c < columns; c += 4) {
        Ptr<GhostTournamentInfo> info = CreateGhostTournamentInfo();
        info->SetName(GetColumn(c - 3));
        info->SetTournamentId(GetColumnInt(c - 2));
        info->SetTrackId(GetColumnInt(c - 1));
        info->SetWeatherId(GetColumnInt(c));
        mInfos.Append(info);
    }
    return true;
}

CommandSelectQuickTournament::CommandSelectQuickTournament(StateMachineState* owner, const String& trackList)
    : ProtocolCommand(owner, String("selectquicktournament")), mTournamentId(0), mTrackId(0), mWeatherId(0),
      mMode(0), mClass(0)
{
    AddParam("tracklist", trackList);
}

bool CommandSelectQuickTournament::ParseResponse()
{
    // The flag is the negation of the one the two message commands pass, because the fields below
    // are read by name and not by column.
    if (const std::optional<bool> early = BaseAnswerOnly(*this, !ProtocolUsesNamedValues()))
        return *early;
    GetValueInt("tournamentid", mTournamentId);
    GetValueInt("trackid", mTrackId);
    GetValueInt("weatherid", mWeatherId);
    GetValueInt("mode", mMode);
    GetValueInt("class", mClass);
    return true;
}

CommandGetActivePt::CommandGetActivePt(StateMachineState* owner) : ProtocolCommand(owner, String("getactivept")) {}

bool CommandGetActivePt::ParseResponse()
{
    for (PrivateTournamentInfo& info : mTournaments)
        info.Reset();
    mTournaments.clear();
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    // The text nests two levels: the outer tokenizer yields the items, the inner one the fields of
    // an item.
    BracketTokenizer items = ColumnItems(GetColumn(0));
    while (items.HasMoreTokens()) {
        BracketTokenizer fields = ColumnItems(items.NextToken());
        // Each round takes six tokens in this order, and rounds go on while tokens remain, so an
        // item of twelve tokens gives two records.
        while (fields.HasMoreTokens()) {
            PrivateTournamentInfo info;
            info.id = fields.NextInt();
            info.name = fields.NextToken();
            info.value1 = fields.NextInt();
            info.value2 = fields.NextInt();
            info.secondName = fields.NextToken();
            info.ParseOptions(fields.NextToken());
            mTournaments.push_back(info);
        }
    }
    return true;
}

CommandGetPrivateTournament::CommandGetPrivateTournament(StateMachineState* owner, int32_t privateTournamentId)
    : ProtocolCommand(owner, String("getprivatetournament"))
{
    AddParam("privatetournamentid", privateTournamentId);
}

GhostRankInfo* CommandGetPrivateTournament::CreateGhostRankInfo()
{
    return new GhostRankInfo();
}

bool CommandGetPrivateTournament::ParseResponse()
{
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    mTournament.name = GetColumn(0);
    mTournament.secondName = GetColumn(1);
    mTournament.value1 = GetColumnInt(2);
    mTournament.value2 = GetColumnInt(3);
    mTournament.value3 = GetColumnInt(4);
    // Set before ParseOptions runs, so whatever it does not write holds these values and not those
    // of an earlier answer.
    mTournament.optionNumber = -1;
    mTournament.optionFlag = 0;
    mTournament.ParseOptions(GetColumn(6));
    mTournament.entries.SetQuantity(0);
    BracketTokenizer items = ColumnItems(GetColumn(5));
    while (items.HasMoreTokens()) {
        Ptr<GhostRankInfo> row = CreateGhostRankInfo();
        // One row that cannot be made or read fails the whole answer; the rows appended before it
        // stay in entries.
        if (!row || !row->ReadLine(items.NextToken()))
            return false;
        mTournament.entries.Append(row);
    }
    return true;
}

} // namespace Ro3
