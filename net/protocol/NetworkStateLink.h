#pragma once
// What the protocol calls on the mode state that sent a batch: the network
// states of the menu implement it beside their mode-state base. A state that
// does not implement it receives the command answers but no error display.
#include <string>

namespace Ro3 {

class ProtocolCommand;

class NetworkStateLink {
public:
    virtual ~NetworkStateLink() = default;
    // Closes the wait box.
    virtual void EndWait() = 0;
    // Shows the network box (or the retry box) for the failed command, or for
    // the whole request when the command is null.
    virtual void ShowNetworkError(ProtocolCommand* command) = 0;
    // The text of the network box's message element.
    virtual void SetMessageText(const std::wstring& text) = 0;
};

} // namespace Ro3
