#include "menu/StateOmraSend.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/modes/StateMachine.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/CommandStatsOmra.h"
#include "net/protocol/NetworkAdManager.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/Session.h"

namespace Ro3 {

namespace Menu {

RO3_IMPLEMENT_RTTI(StateOmraSend, "Ro3.Menu::StateOmraSend", ModeStateNetworkStack);

namespace {

String OmraSendEdition()
{
    String edition;
    System* system = GetSystem();
    if (CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr)
        options->GetString("edition", edition);
    return edition;
}

AdManagerAccess* OmraSendAdManager()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetAdManager() : nullptr;
}

} // namespace

void StateOmraSend::Send()
{
    LogInfoToW(gLogOmrageneral, L"StateOmraSend::Send(): try to send omra data");
    Protocol* protocol = GetProtocol();
    if (protocol == nullptr) {
        // Nothing can carry the statistics: the logout goes on without them.
        if (StateMachine* machine = GetOwnerMachine())
            machine->PopState();
        return;
    }
    if (protocol->IsClosed()) {
        protocol->Open(1);
    } else if (protocol->IsClosing() || protocol->IsOpening()) {
        // The connection's change of state calls again.
    } else if (protocol->IsOpen()) {
        SendOmra();
    } else if (protocol->IsBadConnection()) {
        protocol->Shutdown();
        protocol->Open(1);
    }
}

bool StateOmraSend::SendOmra()
{
    Protocol* protocol = GetProtocol();
    if (protocol != nullptr && protocol->UsesNamedValues()) {
        String data;
        if (AdManagerAccess* ads = OmraSendAdManager())
            ads->GetNetworkData(data, true);
        if (data.IsEmpty()) {
            LogInfoToW(gLogOmrageneral, L"StateOmraSend::SendOmra(): qel omra data is empty");
            // Nothing to wait for: the logout below goes on.
            if (StateMachine* machine = GetOwnerMachine())
                machine->PopState();
            return false;
        }
        AddCommand(new CommandStatsOmra(this, data, OmraSendEdition()));
        ModeStateNetwork::Send();
        return true;
    }
    Application* application = GetSystemApplication();
    auto* session = dynamic_cast<Session*>(application != nullptr ? application->GetSession(0) : nullptr);
    const bool sent = session != nullptr && session->SendOffline(nullptr, GetOwnerMachine(), this);
    if (!sent) {
        LogInfoToW(gLogOmrageneral, L"StateOmraSend::SendOmra(): http omra data not sent");
        if (StateMachine* machine = GetOwnerMachine())
            machine->PopState();
    }
    return sent;
}

void StateOmraSend::ResponseDone()
{
    Protocol* protocol = GetProtocol();
    if (IsErrorShown()) {
        LogInfoToW(gLogOmrageneral, L"StateOmraSend::ResponseDone(): error occured while sending omra");
    } else if (protocol != nullptr && protocol->UsesNamedValues()) {
        LogInfoToW(gLogOmrageneral, L"StateOmraSend::ResponseDone(): qel omra send successful");
        // Over the HTTP protocol the session clears them when it reads the answer.
        if (auto* ads = dynamic_cast<NetworkAdManager*>(OmraSendAdManager()))
            ads->ClearStatisticsData();
    }
    ModeStateNetworkStack::ResponseDone();
}

} // namespace Menu

} // namespace Ro3
