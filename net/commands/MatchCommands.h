/*
 * Declares a family of request classes that differ in their constructors alone. Each derives from
 * ProtocolCommand, and what a caller passes to the constructor is all that the class itself
 * contributes to the request. No class here overrides a method or adds a field, so sending and
 * answer handling stay with the base. The accessors at the end give out type objects that have no
 * class of their own.
 */
#pragma once
// The match commands of online matches and friend matches, and chat messages.
// Their answers carry nothing beyond the base's.
#include "core/objects/Rtti.h"
#include "net/protocol/ProtocolCommand.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CommandReady : public ProtocolCommand {
    // Goes with the RO3_IMPLEMENT_RTTI line of the same class in the source file; a new command
    // needs both.
    RO3_DECLARE_RTTI
public:
    CommandReady(StateMachineState* owner, const String& matchSettings);
};

class CommandRefuseMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // The constructors that take just the owner are explicit, so a StateMachineState pointer never
    // turns into a command by implicit conversion.
    explicit CommandRefuseMatch(StateMachineState* owner);
};

class CommandSurrenderMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSurrenderMatch(StateMachineState* owner, const String& gameEventStream);
};

class CommandLeaveMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandLeaveMatch(StateMachineState* owner);
};

class CommandSendMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSendMatch(StateMachineState* owner, const String& matchData, const String& gameEventStream);
};

class CommandUnacquireMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandUnacquireMatch(StateMachineState* owner);
};

// "(a,b),(c,d)" of the two lists side by side.
std::wstring FriendPairsText(const std::vector<std::wstring>& first, const std::vector<std::wstring>& second);

class CommandAcquireFriendMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Lists of different lengths send no key besides "command".
    CommandAcquireFriendMatch(StateMachineState* owner, int32_t raceMode, const std::wstring& inviterAddress,
                              int32_t inventoryItem, int32_t track, const std::vector<std::wstring>& first,
                              const std::vector<std::wstring>& second);
};

// Mind the capital A in "UnAcquire": CommandUnacquireMatch is spelled without it, and the two send
// different command names.
class CommandUnAcquireFriendMatch : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandUnAcquireFriendMatch(StateMachineState* owner);
};

class CommandAddPlayerInvitation : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandAddPlayerInvitation(StateMachineState* owner, const std::wstring& nick, const std::wstring& address);
};

class CommandRemovePlayerInvitation : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandRemovePlayerInvitation(StateMachineState* owner, const std::wstring& nick);
};

class CommandAcceptMatchInvitation : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // The item and the type are both int32_t, so the compiler will not notice if they are swapped.
    CommandAcceptMatchInvitation(StateMachineState* owner, const std::wstring& inviter, int32_t inventoryItem,
                                 int32_t type);
};

class CommandRefuseMatchInvitation : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandRefuseMatchInvitation(StateMachineState* owner, const std::wstring& inviter, int32_t type);
};

class CommandFriendMatchStart : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandFriendMatchStart(StateMachineState* owner);
};

class CommandSendMessage : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSendMessage(StateMachineState* owner, const std::wstring& receiver, const std::wstring& message);
};

// Command types that no command is built of; states test answers against the first.
const Rtti& CommandAcquireMatchType();
// The Rtti objects themselves are hidden in the source file, so these functions are the way to
// reach them. The references point to static objects and need no release.
const Rtti& CommandStatsAdsType();
const Rtti& CommandSendOmraStatsType();

} // namespace Ro3
