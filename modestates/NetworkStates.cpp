/*
 * Turns stored request data into protocol commands and handles what comes back. A caller fills a
 * state through its setters, Send wraps that data in new commands and then lets the base class
 * send them, and the response methods act on the outcome. The settings state keeps its list after
 * sending, while the tournament state holds a result that GetInfo hands out.
 */
#include "modestates/NetworkStates.h"

#include "app/application/Application.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/system/System.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/Protocol.h"
#include "net/records/GhostTournamentInfo.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateSetProperty, "Ro3.StateSetProperty", ModeStateNetworkMix);
RO3_IMPLEMENT_RTTI(StateGetGhostTournamentInfo, "Ro3.StateGetGhostTournamentInfo", ModeStateNetworkStack);

String StateSetProperty::GetTransferKey() const
{
    return mTransferKey.IsEmpty() ? String("transfer_sendsettings") : mTransferKey;
}

// Cuts or grows the list to exactly one entry, so SetName and SetValue edit the same property in
// either order. After SetProperties with three entries, SetName leaves only the first, with the
// new name and its old value.
StateSetProperty::Property& StateSetProperty::SingleProperty()
{
    mProperties.resize(1);
    return mProperties.front();
}

void StateSetProperty::SetName(const String& name) { SingleProperty().name = name; }

void StateSetProperty::SetValue(const String& value) { SingleProperty().value = value; }

String StateSetProperty::GetPropertyName() const { return mProperties.empty() ? String() : mProperties.front().name; }

String StateSetProperty::GetValue() const { return mProperties.empty() ? String() : mProperties.front().value; }

void StateSetProperty::Send()
{
    // An empty list adds no command here, yet the base Send still runs.
    for (const Property& property : mProperties)
        AddCommand(new CommandSetProperty(this, property.name, property.value));
    ModeStateNetworkMix::Send();
}

void StateSetProperty::ResponseDone()
{
    if (Protocol* protocol = GetProtocol())
        protocol->SetLoginState(!IsErrorShown());
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    // Saving does not depend on the error check above; it is skipped only without an application
    // or a profile configuration.
    if (application != nullptr && application->GetProfileConfig() != nullptr)
        application->GetProfileConfig()->Save();
    ModeStateNetworkMix::ResponseDone();
}

Ptr<GhostTournamentInfo> StateGetGhostTournamentInfo::GetInfo() const { return mInfo; }

void StateGetGhostTournamentInfo::OnActivation(StateMachineState* previous)
{
    mInfo = nullptr;
    ModeStateNetwork::OnActivation(previous);
}

void StateGetGhostTournamentInfo::Send()
{
    AddCommand(new CommandGetGhostTournamentInfo(this, mTournamentId));
    ModeStateNetworkStack::Send();
}

void StateGetGhostTournamentInfo::ResponseOkay(ProtocolCommand* command)
{
    // Other kinds of command fail the cast and leave mInfo as it was, so GetInfo stays null until
    // a matching command has come back okay.
    if (CommandGetGhostTournamentInfo* info = dynamic_cast<CommandGetGhostTournamentInfo*>(command))
        mInfo = info->GetGhostTournamentInfo();
}

} // namespace Ro3
