#pragma once
// "authorize": heads every batch of a session with the player's credentials,
// the session id and the request counter. Its answer carries the terms flag,
// the nickname and the user name, then the pushes the server queued for the
// player (net/protocol/SessionPushes.h).
#include "net/protocol/ProtocolCommand.h"

#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

class CommandAuthorize : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // The installation id, hardware text and configuration are left out when empty.
    CommandAuthorize(const String& edition, const String& language, const std::wstring& nickname,
                     const String& password, const String& versionHash, int32_t sessionId, int32_t timestamp,
                     const String& installationId, const String& hardware, const String& configuration,
                     const std::vector<std::pair<String, String>>& properties, const std::wstring& userName);

    bool ParseResponse() override;

    int32_t GetTermsFlag() const { return mTermsFlag; }
    const std::wstring& GetNickname() const { return mNickname; }
    const std::wstring& GetUserName() const { return mUserName; }
    const std::vector<std::wstring>& GetPushes() const { return mPushes; }

private:
    int32_t mTermsFlag;
    std::wstring mNickname;
    std::wstring mUserName;
    std::vector<std::wstring> mPushes;
};

} // namespace Ro3
