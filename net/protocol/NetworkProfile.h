#pragma once
// What the network layer needs of the active player profile: the credentials a
// session sends, and the entries that answers of the session's own commands
// and the login flow write. The game's profile implements it.
#include "core/text/String.h"

#include <string>

namespace Ro3 {

class NetworkProfile {
public:
    virtual ~NetworkProfile() = default;
    virtual std::wstring GetNickname() = 0;
    virtual bool SetNickname(const std::wstring& nickname) = 0;
    virtual std::wstring GetUsername() = 0;
    virtual bool SetUsername(const std::wstring& username) = 0;
    virtual String GetPassword() = 0;
    // The entry "loginOk".
    virtual bool SetLoginOk(bool flag) = 0;
    // The entry "showagb": the player has to accept the terms again.
    virtual bool SetShowAgb(bool flag) = 0;
    virtual void ClearPlayerStatistics() = 0;
};

} // namespace Ro3
