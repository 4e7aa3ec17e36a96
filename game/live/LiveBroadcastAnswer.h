#pragma once
// The answer to a batch that starts or ends a player's TV broadcast, read the
// same way by every live state that sends one: a session error shows the
// session's box; an answered batch succeeds when the commands that matter
// succeeded; a batch given up on offers a retry; a batch the server refused
// shows the server's code and message (code 13: the race's server game is
// gone, so the next run asks for a new one); anything else shows the network
// error. Every box opens as the state's main dialog in place of the one open.
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class ModeStateBase;
class RaceLiveMode;
class SessionEvent;

class LiveBroadcastAnswer {
public:
    enum Outcome {
        // Every command that matters succeeded: the caller goes on.
        SUCCEEDED,
        // The server refused a command; the box is the caller's (ShowRefusal).
        REFUSED,
        // A box for the failure is open.
        BOX_SHOWN,
        // The session dropped the batch: nothing to show.
        IGNORED
    };
    // The server's code that says the race's server game is gone.
    static constexpr int32_t kServerGameGone = 13;

    LiveBroadcastAnswer(ModeStateBase& state, RaceLiveMode* mode);

    // names: the commands of an answered batch that must have succeeded (none
    // listed: every command); with mustBePresent at least one of them must be
    // in the batch.
    Outcome Read(SessionEvent& answer, const std::vector<String>& names, bool mustBePresent);
    // The server's refusal: its code and message; code 13 drops the server game.
    void ShowRefusal();
    // "networkbox" with "message_network_error".
    void ShowNetworkError();

    int32_t GetCode() const { return mCode; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    void ShowBox(const String& box, const String& messageKey);
    void ShowSessionError(int32_t code, const std::wstring& message);

    ModeStateBase& mState;
    RaceLiveMode* mMode;
    int32_t mCode;
    std::wstring mMessage;
};

} // namespace Ro3
