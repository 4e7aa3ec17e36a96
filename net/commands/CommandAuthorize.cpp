/*
 * Builds the authorize request from the player's credentials and session values, and reads its
 * positional answer into a terms flag, two names and a list of pushes. The request is built
 * without an owner. Each reading starts by clearing the fields, so results do not mix with those
 * of an earlier answer.
 */
#include "net/commands/CommandAuthorize.h"

#include "net/commands/CommandSupport.h"
#include "net/protocol/SessionPushes.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandAuthorize, "Commands.CommandAuthorize", ProtocolCommand);

CommandAuthorize::CommandAuthorize(const String& edition, const String& language, const std::wstring& nickname,
                                   const String& password, const String& versionHash, int32_t sessionId,
                                   int32_t timestamp, const String& installationId, const String& hardware,
                                   const String& configuration,
                                   const std::vector<std::pair<String, String>>& properties,
                                   const std::wstring& userName)
    : ProtocolCommand(String("authorize")), mTermsFlag(0)
{
    AddParam("clientedition", edition);
    AddParam("language", language);
    AddParam("nickname", nickname);
    AddParam("password", password);
    AddParam("versionhash", versionHash);
    AddParam("sessionid", sessionId);
    AddParam("timestamp", timestamp);
    if (!installationId.IsEmpty())
        AddParam("installationid", installationId);
    if (!hardware.IsEmpty())
        AddParam("hardwareinfo", hardware);
    if (!configuration.IsEmpty())
        AddParam("config", configuration);
    // Each property travels under its own key beside the fixed ones, with no check here for a key
    // already used.
    for (const auto& [key, value] : properties)
        AddParam(key, value);
    AddParam("username", userName);
}

bool CommandAuthorize::ParseResponse()
{
    // Cleared ahead of the base reading, because a refused, failed or named-value answer returns
    // early and would otherwise still show old values.
    mTermsFlag = 0;
    mNickname.clear();
    mUserName.clear();
    mPushes.clear();
    if (const std::optional<bool> early = BaseAnswerOnly(*this, ProtocolUsesNamedValues()))
        return *early;
    // A shorter answer is still accepted and leaves the fields cleared.
    if (GetColumnCount() >= 2) {
        mTermsFlag = GetColumnInt(0);
        mNickname = GetColumn(1);
        mUserName = GetColumn(2);
        // Bad pushes are dropped, never the answer: the login stands.
        SessionPushes::ReadColumns(*this, 3, mPushes);
    }
    return true;
}

} // namespace Ro3
