/*
 * Gives the base behaviour of a server protocol: it keeps the mode, the version flag and the login
 * flag, and passes login results through the network host to the profile and the application.
 * Several other operations are neutral defaults for a derived protocol to override. The host is
 * looked up at each use, and without one no event is raised.
 */
#include "net/protocol/Protocol.h"

#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/ProtocolRequest.h"

namespace Ro3 {

// The protocol is no object: its record names the type root as its base.
RO3_IMPLEMENT_RTTI(Protocol, "Ro3.Protocol", RttiObject);

Protocol::Protocol() : mMode(0), mVersionInvalid(false), mLoggedIn(false) {}

Protocol::~Protocol() = default;

void Protocol::CopyFrom(const RttiObject& /*other*/) {}

void Protocol::Open(uint8_t mode)
{
    mMode = mode;
    mVersionInvalid = false;
}

bool Protocol::IsBusy() { return false; }

void Protocol::Update(double /*time*/) {}

Object* Protocol::CreateRequest() { return new ProtocolRequest(); }

uint8_t Protocol::GetMode() const { return mMode; }

void Protocol::SetLoggedIn(bool flag)
{
    // Stored before the event goes out, so a handler that asks IsLoggedIn sees the new state.
    mLoggedIn = flag;
    NetworkHost* host = GetNetworkHost();
    if (host == nullptr)
        return;
    if (flag) {
        UserLoggedInEvent event;
        host->HandleEvent(&event);
    } else {
        UserLoggedOutEvent event;
        host->HandleEvent(&event);
    }
}

bool Protocol::IsLoggedIn() const { return mLoggedIn; }

void Protocol::SetLoginOk(bool flag)
{
    NetworkHost* host = GetNetworkHost();
    NetworkProfile* profile = host != nullptr ? host->GetProfile() : nullptr;
    if (profile != nullptr)
        profile->SetLoginOk(flag);
}

void Protocol::SetLoginState(bool flag)
{
    // Written first, so that handlers of the event raised by the next call run after the profile's
    // entry is set.
    SetLoginOk(flag);
    SetLoggedIn(flag);
}

void Protocol::OnConnectionState(bool flag) { SetLoginState(flag); }

bool Protocol::OnServerData(Event* /*event*/, StateMachineState* /*state*/) { return false; }

bool Protocol::IsVersionInvalid() const { return mVersionInvalid; }

bool Protocol::IsFatalError(ProtocolCommand* /*command*/) { return false; }

int32_t Protocol::GetErrorText(ProtocolCommand* /*command*/, std::wstring& /*text*/, String& /*key*/) { return 0; }

} // namespace Ro3
