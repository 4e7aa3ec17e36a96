/*
 * Builds the requests for matches, friend matches and chat. Each constructor hands its owner and a
 * fixed lower-case command name to ProtocolCommand and then adds its arguments, if it has any,
 * under string keys, so the request is filled by the time the constructor returns. The classes
 * keep no state of their own and leave the answer to the base. Three further types are plain Rtti
 * objects in an unnamed namespace, reached through accessor functions.
 */
#include "net/commands/MatchCommands.h"

namespace Ro3 {

// The string is the class name behind "Commands." and the last argument is the base class, so
// renaming a class or changing its parent means changing its line here too.
RO3_IMPLEMENT_RTTI(CommandReady, "Commands.CommandReady", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandRefuseMatch, "Commands.CommandRefuseMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSurrenderMatch, "Commands.CommandSurrenderMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandLeaveMatch, "Commands.CommandLeaveMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSendMatch, "Commands.CommandSendMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandUnacquireMatch, "Commands.CommandUnacquireMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandAcquireFriendMatch, "Commands.CommandAcquireFriendMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandUnAcquireFriendMatch, "Commands.CommandUnAcquireFriendMatch", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandAddPlayerInvitation, "Commands.CommandAddPlayerInvitation", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandRemovePlayerInvitation, "Commands.CommandRemovePlayerInvitation", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandAcceptMatchInvitation, "Commands.CommandAcceptMatchInvitation", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandRefuseMatchInvitation, "Commands.CommandRefuseMatchInvitation", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandFriendMatchStart, "Commands.CommandFriendMatchStart", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSendMessage, "Commands.CommandSendMessage", ProtocolCommand);

namespace {
Rtti gAcquireMatchType("Commands.CommandAcquireMatch", &ProtocolCommand::TYPE);
Rtti gStatsAdsType("Commands.CommandStatsAds", &ProtocolCommand::TYPE);
// This name has no "Commands." prefix, unlike the two above, so anything that compares type names
// must use it as written.
Rtti gSendOmraStatsType("CommandSendOmraStats", &ProtocolCommand::TYPE);
} // namespace

const Rtti& CommandAcquireMatchType()
{
    return gAcquireMatchType;
}

const Rtti& CommandStatsAdsType()
{
    return gStatsAdsType;
}

const Rtti& CommandSendOmraStatsType()
{
    return gSendOmraStatsType;
}

CommandReady::CommandReady(StateMachineState* owner, const String& matchSettings)
    : ProtocolCommand(owner, String("ready"))
{
    AddParam("matchsettings", matchSettings);
}

CommandRefuseMatch::CommandRefuseMatch(StateMachineState* owner) : ProtocolCommand(owner, String("refusematch")) {}

CommandSurrenderMatch::CommandSurrenderMatch(StateMachineState* owner, const String& gameEventStream)
    : ProtocolCommand(owner, String("surrendermatch"))
{
    AddParam("gameeventstream", gameEventStream);
}

// The command name alone makes up this request; no parameter is added.
CommandLeaveMatch::CommandLeaveMatch(StateMachineState* owner) : ProtocolCommand(owner, String("leavematch")) {}

CommandSendMatch::CommandSendMatch(StateMachineState* owner, const String& matchData, const String& gameEventStream)
    : ProtocolCommand(owner, String("sendmatch"))
{
    // Both payloads are of type String, so swapped arguments would compile and land under the
    // wrong keys.
    AddParam("matchdata", matchData);
    AddParam("gameeventstream", gameEventStream);
}

CommandUnacquireMatch::CommandUnacquireMatch(StateMachineState* owner)
    : ProtocolCommand(owner, String("unacquirematch"))
{
}

// Pairs are formed by index and the loop ends with the shorter list: {a, b, c} and {x, y} give
// "(a,x),(b,y)". Two empty lists give an empty text.
std::wstring FriendPairsText(const std::vector<std::wstring>& first, const std::vector<std::wstring>& second)
{
    std::wstring text;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
        // The comma goes in front of every pair but the first, so none is left at the end.
        if (i > 0)
            text += L",";
        text += L"(" + first[i] + L"," + second[i] + L")";
    }
    return text;
}

CommandAcquireFriendMatch::CommandAcquireFriendMatch(StateMachineState* owner, int32_t raceMode,
                                                     const std::wstring& inviterAddress, int32_t inventoryItem,
                                                     int32_t track, const std::vector<std::wstring>& first,
                                                     const std::vector<std::wstring>& second)
    : ProtocolCommand(owner, String("acquirefriendmatch"))
{
    // The check stands before the first AddParam, so unequal lists never leave a half-filled
    // request. The constructor does not report the case; a caller who needs to know must compare
    // the lengths first. Two empty lists pass and send an empty "friends" text.
    if (first.size() != second.size())
        return;
    AddParam("racemode", raceMode);
    AddParam("inviterjid", inviterAddress);
    AddParam("inventoryitemid", inventoryItem);
    AddParam("trackid", track);
    AddParam("friends", FriendPairsText(first, second));
}

CommandUnAcquireFriendMatch::CommandUnAcquireFriendMatch(StateMachineState* owner)
    : ProtocolCommand(owner, String("unacquirefriendmatch"))
{
}

CommandAddPlayerInvitation::CommandAddPlayerInvitation(StateMachineState* owner, const std::wstring& nick,
                                                       const std::wstring& address)
    : ProtocolCommand(owner, String("addplayerinvitation"))
{
    AddParam("nick", nick);
    // The key is "jid" although the argument is called address, as with "inviterjid" in the friend
    // match request.
    AddParam("jid", address);
}

CommandRemovePlayerInvitation::CommandRemovePlayerInvitation(StateMachineState* owner, const std::wstring& nick)
    : ProtocolCommand(owner, String("removeplayerinvitation"))
{
    // The nick is the one parameter shared with CommandAddPlayerInvitation; the address is not
    // sent again.
    AddParam("nick", nick);
}

CommandAcceptMatchInvitation::CommandAcceptMatchInvitation(StateMachineState* owner, const std::wstring& inviter,
                                                           int32_t inventoryItem, int32_t type)
    : ProtocolCommand(owner, String("acceptmatchinvitation"))
{
    AddParam("inviter", inviter);
    AddParam("inventoryitemid", inventoryItem);
    AddParam("type", type);
}

CommandRefuseMatchInvitation::CommandRefuseMatchInvitation(StateMachineState* owner, const std::wstring& inviter,
                                                           int32_t type)
    : ProtocolCommand(owner, String("refusematchinvitation"))
{
    // Unlike an acceptance, a refusal adds no "inventoryitemid".
    AddParam("inviter", inviter);
    AddParam("type", type);
}

// The command name puts the words in another order than the class name, so one cannot be derived
// from the other.
CommandFriendMatchStart::CommandFriendMatchStart(StateMachineState* owner)
    : ProtocolCommand(owner, String("startfriendmatch"))
{
}

CommandSendMessage::CommandSendMessage(StateMachineState* owner, const std::wstring& receiver,
                                       const std::wstring& message)
    : ProtocolCommand(owner, String("sendmessage"))
{
    AddParam("receiver", receiver);
    AddParam("message", message);
}

} // namespace Ro3
