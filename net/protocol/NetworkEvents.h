#pragma once
// The events of the network layer. A network event carries the batch of one
// answered request (sender: the owner state's mode, user data: the owner state);
// a session event adds the session's own error. Events are built by the code
// that raises them and handed over synchronously; none owns its batch or command.
#include "app/modes/Event.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CommandBatch;
class ProtocolCommand;

class NetworkEvent : public Event {
    RO3_DECLARE_RTTI
public:
    NetworkEvent(CommandBatch* batch, RttiObject* sender, RttiObject* userData)
        : Event(sender, userData), mBatch(batch)
    {
    }
    CommandBatch* GetBatch() const { return mBatch; }
    RttiObject* GetSender() const { return GetTargetMode(); }
    RttiObject* GetUserData() const { return GetTargetObject(); }

private:
    CommandBatch* mBatch;
};

class SessionEvent : public NetworkEvent {
    RO3_DECLARE_RTTI
public:
    SessionEvent(CommandBatch* batch, RttiObject* sender, RttiObject* userData)
        : NetworkEvent(batch, sender, userData), mErrorCode(0)
    {
    }
    int32_t GetErrorCode() const { return mErrorCode; }
    const std::wstring& GetErrorMessage() const { return mErrorMessage; }
    void SetError(int32_t code, const std::wstring& message)
    {
        mErrorCode = code;
        mErrorMessage = message;
    }

private:
    int32_t mErrorCode;
    std::wstring mErrorMessage;
};

class ProtocolResponseEvent : public Event {
    RO3_DECLARE_RTTI
public:
    explicit ProtocolResponseEvent(ProtocolCommand* command) : mCommand(command) {}
    ProtocolCommand* GetCommand() const { return mCommand; }

private:
    ProtocolCommand* mCommand;
};

class ProtocolResponseDoneEvent : public Event {
    RO3_DECLARE_RTTI
};

// The base of the push events.
class ProtocolEvent : public Event {
    RO3_DECLARE_RTTI
};

class UserLoggedInEvent : public Event {
    RO3_DECLARE_RTTI
};

class UserLoggedOutEvent : public Event {
    RO3_DECLARE_RTTI
};

} // namespace Ro3
