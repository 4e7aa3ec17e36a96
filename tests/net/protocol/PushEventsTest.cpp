#include "net/NetTestDoubles.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/PushEvents.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace PushEventsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

std::unique_ptr<HttpProtocolPacket> Packet(const std::vector<std::pair<const char*, std::wstring>>& values)
{
    auto packet = std::make_unique<HttpProtocolPacket>();
    for (const auto& [key, value] : values)
        packet->Set(key, value);
    return packet;
}


TEST(PushEvents, InvitedPlayersNeedTheOuterBrackets)
{
    FakeHost host;
    LogCapture log;
    PushEventFriendMatchInvitation two(*Packet({{"inviter", L"old"}, {"nick", L"ann"}, {"racemode", L"2"},
                                               {"trackid", L"5"}, {"invitedplayers", L"((bob,1),(c\u00e9,0))"},
                                               {"tournamentid", L"9"}}));
    EXPECT_EQ(L"ann", two.GetInviter());
    EXPECT_EQ(2, two.GetRaceMode());
    EXPECT_EQ(5, two.GetTrackId());
    EXPECT_EQ(9, two.GetTournamentId());
    ASSERT_EQ(2u, two.GetInvitedPlayers().size());
    EXPECT_EQ(L"c\u00e9", two.GetInvitedPlayers()[1]);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), two.GetInvitedStates());
    EXPECT_EQ(0, log.Count("PushEventFriendMatchInvitation: failed"));

    PushEventFriendMatchInvitation bare(*Packet({{"inviter", L"old"}, {"invitedplayers", L"(bob,1)"}}));
    EXPECT_EQ(L"old", bare.GetInviter());
    EXPECT_TRUE(bare.GetInvitedPlayers().empty());
    EXPECT_LE(1, log.Count("PushEventFriendMatchInvitation: failed"));
}

TEST(PushEvents, StartMatchCountsClientPositions)
{
    FakeHost host;
    LogCapture log;
    PushEventStartMatch event(*Packet({{"myid", L"3"}, {"timeout", L"30"}, {"facilitatorip", L"10.0.0.1"},
                                      {"facilitatorport", L"70000"}, {"rtip", L"10.0.0.2"}, {"rtport", L"4000"},
                                      {"clientpos_0", L"2"}, {"clientpos_1", L"-1"}, {"clientpos_2", L"0"},
                                      {"clientpos_4", L"7"}}));
    EXPECT_EQ(3, event.GetMyId());
    EXPECT_EQ(0, event.GetMasterId());
    EXPECT_TRUE(log.Contains("PushEventStartMatch: MASTER ID MISSING!"));
    EXPECT_STREQ("10.0.0.1", event.GetFacilitatorAddress().GetText());
    EXPECT_EQ(static_cast<uint16_t>(70000 & 0xffff), event.GetFacilitatorPort());
    EXPECT_EQ(4000, event.GetRelayPort());
    EXPECT_EQ(2, event.GetClientCount());
    EXPECT_EQ(2, event.GetClientPosition(0));
    EXPECT_EQ(-1, event.GetClientPosition(1));
    EXPECT_EQ(0, event.GetClientPosition(2));
    EXPECT_EQ(-1, event.GetClientPosition(3));
    EXPECT_EQ(-1, event.GetClientPosition(-1));
    std::unique_ptr<QelPushEvent> copy(event.Clone());
    ASSERT_TRUE(copy->IsDerived(PushEventStartMatch::TYPE));
    EXPECT_EQ(2, static_cast<PushEventStartMatch*>(copy.get())->GetClientCount());
    EXPECT_EQ(L"10.0.0.2", copy->GetPacket().GetValue("rtip"));
}

TEST(PushEvents, MatchMakingKeepsTheFirstOfATournament)
{
    FakeHost host;
    LogCapture log;
    PushEventMatchMakingInfo event(*Packet({{"usersonline", L"100"}, {"matchmakingusers", L"20"},
                                           {"matchplayers", L"8"}, {"tplayers", L"((1,5),(1,6),(2,7))"},
                                           {"tmatchers", L"((2,3),(4,9),(bad))"}}));
    EXPECT_EQ(1, log.Count("PushEventMatchMakingInfo: duplicated tid found"));
    EXPECT_EQ(1, log.Count("PushEventMatchMakingInfo: failed"));
    ASSERT_EQ(3, event.GetTournamentCount());
    EXPECT_EQ(5, event.GetTournamentInfo(1)->GetPlayers());
    EXPECT_EQ(0, event.GetTournamentInfo(1)->GetMatchers());
    EXPECT_EQ(3, event.GetTournamentInfo(2)->GetMatchers());
    EXPECT_EQ(0, event.GetTournamentInfo(4)->GetPlayers());
    EXPECT_EQ(9, event.GetTournamentInfo(4)->GetMatchers());
    EXPECT_EQ(100, event.GetTournamentInfo(4)->GetUsersOnline());
    EXPECT_EQ(8, event.GetTournamentInfo(4)->GetMatchPlayers());
    EXPECT_EQ(nullptr, event.GetTournamentInfo(3));
}

TEST(PushEvents, FieldsAndDefaults)
{
    FakeHost host;
    PushEventMessageReceived message(*Packet({{"nick", L"ann"}, {"message", L"hi"}, {"type", L"2"},
                                             {"errorcode", L"5"}, {"errormessage", L"bad"}}));
    EXPECT_EQ(L"hi", message.GetMessage());
    EXPECT_EQ(2, message.GetMessageType());
    EXPECT_EQ(5, message.GetErrorCode());
    EXPECT_EQ(L"bad", message.GetErrorMessage());
    EXPECT_EQ(L"", message.GetErrorUrl());
    PushEventInvitationRefused refused(*Packet({{"inviter", L"a"}, {"nick", L"b"}, {"cause", L"busy"}}));
    EXPECT_EQ(L"a", refused.GetInviter());
    EXPECT_EQ(L"busy", refused.GetCause());
    PushEventPlayerState own(*Packet({{"id", L"4"}, {"nick", L"skier"}, {"position", L"2"}, {"state", L"1"}}));
    EXPECT_TRUE(own.IsOwnPlayer());
    PushEventPlayerState other(*Packet({{"nick", L"Skier"}}));
    EXPECT_FALSE(other.IsOwnPlayer());
    std::wstring text = L"kept";
    EXPECT_FALSE(other.GetValue("missing", text));
    EXPECT_EQ(L"kept", text);
    PushEventMatchCancelled plain(*Packet({}));
    EXPECT_STREQ("PushEvents.PushEventMatchCancelled", plain.GetType().GetName());
    EXPECT_TRUE(plain.IsDerived(QelPushEvent::TYPE));
}

TEST(PushEvents, TableRaisesKnownCommandsAndLogsTheRest)
{
    FakeHost host;
    LogCapture log;
    const struct {
        const wchar_t* command;
        const char* type;
    } table[] = {
        {L"pushmessage", "PushEvents.PushEventMessageReceived"},
        {L"pushfriendmatchinvitation", "PushEvents.PushEventFriendMatchInvitation"},
        {L"pushinvitationcancelled", "PushEvents.PushEventInvitationCancelled"},
        {L"pushplayerjoined", "PushEvents.PushEventPlayerJoined"},
        {L"pushplayerremoved", "PushEvents.PushEventPlayerRemoved"},
        {L"pushinvitationaccepted", "PushEvents.PushEventInvitationAccepted"},
        {L"pushinvitationrefused", "PushEvents.PushEventInvitationRefused"},
        {L"pushmatchmakinginfo", "PushEvents.PushEventMatchMakingInfo"},
        {L"pushstartedtournaments", "PushEvents.PushEventStartedTournaments"},
        {L"pushcreatematch", "PushEvents.PushEventCreateMatch"},
        {L"pushtournamentinfo", "PushEvents.PushEventTournamentInfo"},
    };
    for (const auto& entry : table) {
        host.events.clear();
        RaisePushEvent(*Packet({{"command", entry.command}, {"nick", L"n"}}));
        ASSERT_EQ(1u, host.events.size());
        EXPECT_EQ(entry.type, host.events[0].type);
    }
    host.events.clear();
    RaisePushEvent(*Packet({{"command", L"pushstartmatch"}}));
    RaisePushEvent(*Packet({{"nick", L"n"}}));
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(log.Contains("QelProtocol::CreateProtocolEvent() unknown command: 'pushstartmatch'"));
    // Once on the network category and once on the default one.
    EXPECT_EQ(2, log.Count("QelProtocol::CreateProtocolEvent() command name missing!"));
}

TEST(PushEvents, StartedTournamentsReadTheirCountedEntriesAndStopAtABrokenOne)
{
    FakeHost host;
    LogCapture log;
    PushEventStartedTournaments two(*Packet({{"count", L"2"}, {"id0", L"7"}, {"name0", L"Alp (1), \u00e9"},
                                             {"track0", L"3"}, {"kind0", L"2"}, {"id1", L"9"}, {"name1", L""}}));
    ASSERT_EQ(2u, two.GetTournaments().size());
    EXPECT_EQ(7, two.GetTournaments()[0].id);
    EXPECT_EQ(L"Alp (1), \u00e9", two.GetTournaments()[0].name);
    EXPECT_EQ(3, two.GetTournaments()[0].trackNumber);
    EXPECT_EQ(2, two.GetTournaments()[0].kind);
    EXPECT_EQ(9, two.GetTournaments()[1].id);
    EXPECT_EQ(-1, two.GetTournaments()[1].trackNumber);
    EXPECT_EQ(0, two.GetTournaments()[1].kind);
    std::unique_ptr<QelPushEvent> copy(two.Clone());
    EXPECT_EQ(2u, static_cast<PushEventStartedTournaments*>(copy.get())->GetTournaments().size());

    // The count is checked before anything is read; a hole ends the list.
    const std::wstring tooMany = std::to_wstring(PushEventStartedTournaments::kMaxTournaments + 1);
    for (const std::wstring& count : {std::wstring(L"-1"), tooMany, std::wstring(L"x"), std::wstring()}) {
        PushEventStartedTournaments none(*Packet({{"count", count}, {"id0", L"7"}, {"name0", L"a"}}));
        EXPECT_TRUE(none.GetTournaments().empty());
    }
    EXPECT_TRUE(log.Contains("no count of at most"));
    PushEventStartedTournaments holed(*Packet({{"count", L"3"}, {"id0", L"7"}, {"name0", L"a"}, {"id1", L"q"},
                                               {"name1", L"b"}, {"id2", L"8"}, {"name2", L"c"}}));
    ASSERT_EQ(1u, holed.GetTournaments().size());
    EXPECT_TRUE(log.Contains("tournament 1 of 3 has no id or name"));
}

TEST(PushEvents, TournamentInfoReadsItsRowsByIdAndDropsBadAndRepeatedOnes)
{
    FakeHost host;
    LogCapture log;
    PushEventTournamentInfo event(*Packet({{"tournaments", L"((12,3,2,1040,-5,7,-10,15,-20,30),"
                                                          L"(4,1,3,900,-1,2,-3,4,-5,6),"
                                                          L"(5,1,x,900,-1,2,-3,4,-5,6),"
                                                          L"(6,1,2,900,-1,2,-3,4,-5),"
                                                          L"(7,1,2,900,-1,2,-3,4,-5,6,8),"
                                                          L"(12,9,2,1,1,1,1,1,1,1))"}}));
    ASSERT_EQ(2u, event.GetTournaments().size());
    TournamentInfo* twelve = event.FindTournament(12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(3, twelve->GetTrackId()) << "the first row of an id is kept";
    EXPECT_EQ(2, twelve->GetTournamentClass());
    EXPECT_EQ(1040, twelve->GetStrength());
    const int32_t limits[3][2] = {{-5, 7}, {-10, 15}, {-20, 30}};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(twelve->GetLimits(i), nullptr);
        EXPECT_EQ(limits[i][0], twelve->GetLimits(i)->maxLoss) << i;
        EXPECT_EQ(limits[i][1], twelve->GetLimits(i)->maxWin) << i;
    }
    EXPECT_EQ(twelve->GetLimits(3), nullptr);
    EXPECT_EQ(twelve->GetLimits(-1), nullptr);
    ASSERT_NE(event.FindTournament(4), nullptr);
    EXPECT_EQ(3, event.FindTournament(4)->GetTournamentClass());
    for (int32_t dropped : {5, 6, 7})
        EXPECT_EQ(event.FindTournament(dropped), nullptr) << dropped;
    EXPECT_EQ(3, log.Count("PushEventTournamentInfo: a tournament that does not read dropped"));
    EXPECT_TRUE(log.Contains("tournament 12 given twice, the second dropped"));
    std::unique_ptr<QelPushEvent> copy(event.Clone());
    EXPECT_EQ(2u, static_cast<PushEventTournamentInfo*>(copy.get())->GetTournaments().size());
}

TEST(PushEvents, TournamentInfoWantsOneBracketedListOfBoundedLength)
{
    FakeHost host;
    LogCapture log;
    // Without the outer pair the tokenizer would cut the first and last row.
    PushEventTournamentInfo bare(*Packet({{"tournaments", L"(1,1,2,0,0,0,0,0,0,0),(2,1,2,0,0,0,0,0,0,0)"}}));
    EXPECT_TRUE(bare.GetTournaments().empty());
    EXPECT_TRUE(log.Contains("the list is not in brackets"));
    PushEventTournamentInfo missing(*Packet({{"nick", L"n"}}));
    EXPECT_TRUE(missing.GetTournaments().empty());
    PushEventTournamentInfo empty(*Packet({{"tournaments", L"()"}}));
    EXPECT_TRUE(empty.GetTournaments().empty());

    std::wstring rows;
    for (int32_t i = 0; i <= PushEventTournamentInfo::kMaxTournaments; ++i)
        rows += (i == 0 ? L"" : L",") + std::wstring(L"(") + std::to_wstring(i) + L",1,2,0,0,0,0,0,0,0)";
    PushEventTournamentInfo tooMany(*Packet({{"tournaments", L"(" + rows + L")"}}));
    EXPECT_TRUE(tooMany.GetTournaments().empty());
    EXPECT_TRUE(log.Contains("more than 256 tournaments, none read"));
    const size_t cut = rows.rfind(L",(");
    PushEventTournamentInfo most(*Packet({{"tournaments", L"(" + rows.substr(0, cut) + L")"}}));
    EXPECT_EQ(static_cast<size_t>(PushEventTournamentInfo::kMaxTournaments), most.GetTournaments().size());
}

} // namespace PushEventsTestLocal
