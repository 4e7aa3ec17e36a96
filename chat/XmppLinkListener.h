#pragma once
// What the chat link tells its owner: each complete message, and every end of
// a connection or attempt. The chat manager implements it.
#include <string>

namespace Ro3 {

class XmppLinkListener {
public:
    virtual ~XmppLinkListener() = default;
    virtual void OnLinkMessage(const std::wstring& text) = 0;
    // The connection or attempt ended; the owner forgets what the chat program told it.
    virtual void OnLinkClosed() = 0;
};

} // namespace Ro3
