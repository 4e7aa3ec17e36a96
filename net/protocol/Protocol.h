#pragma once
// The application's one server protocol: commands are queued, flushed as one
// batch on behalf of a mode state, and their answers handed back to that state.
// The platform system creates it through the application's factory and owns it;
// the application drives it once a frame and asks it about session errors.
#include "app/application/ProtocolAccess.h"
#include "core/objects/RttiObject.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class Event;
class ProtocolCommand;
class ProtocolPacket;
class StateMachineState;

class Protocol : public RttiObject, public ProtocolAccess {
    RO3_DECLARE_RTTI
public:
    Protocol();
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    void CopyFrom(const RttiObject& other) override;
    virtual void SetServer(const String& name, int32_t port, int32_t index) = 0;
    // Stores the mode and clears the version-invalid flag.
    virtual void Open(uint8_t mode);
    virtual void Close() = 0;
    virtual void Shutdown() = 0;
    // The protocol's current batch takes the command.
    virtual void QueueCommand(ProtocolCommand* command) = 0;
    virtual void Flush(StateMachineState* state) = 0;
    virtual bool IsBusy();
    virtual void FinishBatch() = 0;
    virtual void Cancel() = 0;
    void Update(double time) override;
    virtual bool IsClosed() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsBadConnection() = 0;
    virtual bool IsOpening() = 0;
    virtual bool IsClosing() = 0;
    virtual uint8_t GetMode() const;
    // A new empty packet of the protocol's kind; the caller owns it.
    virtual ProtocolPacket* CreatePacket() = 0;
    virtual bool UsesNamedValues() = 0;
    // Stores the flag and hands a logged-in or logged-out event to the
    // application, on every call.
    virtual void SetLoggedIn(bool flag);
    virtual bool IsLoggedIn() const;
    // Writes the active profile's "loginOk".
    virtual void SetLoginOk(bool flag);
    // The outcome of a login: the active profile's "loginOk", then the
    // logged-in flag with its event.
    virtual void SetLoginState(bool flag);
    // The login state a registration's answer gives: as SetLoginState.
    virtual void OnConnectionState(bool flag);
    bool IsKnownErrorCode(int32_t code) const override = 0;
    // A new, empty request: a command batch the caller owns and fills.
    Object* CreateRequest() override;
    bool IsHttpProtocol() const override { return false; }
    virtual bool IsKnownBatchError(ProtocolCommand* command) = 0;
    // True when the event was consumed.
    virtual bool OnServerData(Event* event, StateMachineState* state);
    virtual bool IsVersionInvalid() const;
    virtual bool IsFatalError(ProtocolCommand* command);
    // 1: a display text was put into text; 2: a string-table key into key; 0: nothing.
    virtual int32_t GetErrorText(ProtocolCommand* command, std::wstring& text, String& key);
    virtual void CreateProtocolEvent(ProtocolPacket* packet) = 0;

protected:
    void SetVersionInvalid(bool flag) { mVersionInvalid = flag; }

private:
    uint8_t mMode;
    bool mVersionInvalid;
    bool mLoggedIn;
};

} // namespace Ro3
