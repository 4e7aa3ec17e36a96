#pragma once
// The text grammar of the chat link: turns each received message into a call
// on the chat manager and builds the texts of the messages the manager sends.
// A message is its name followed, for each field, by one space and the field;
// numbers are decimal words, strings a count of UTF-16 units, a space and
// exactly that many units (so a string may hold spaces). Everything received
// is outside input: every count is checked against what remains before it is
// used, and a list message with one bad element is dropped whole.
#include "chat/XmppRosterEntry.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class XmppManager;

class XmppMessageParser {
public:
    explicit XmppMessageParser(XmppManager* manager);
    virtual ~XmppMessageParser();

    // True when the name was recognised, whether or not its fields were valid.
    bool Parse(const std::wstring& message);

    // Outgoing messages.
    static std::wstring BuildGetVersion();
    static std::wstring BuildAuth(const std::wstring& nickname, const std::wstring& game, const std::wstring& edition);
    static std::wstring BuildUserLoggedOut();
    static std::wstring BuildAssociate(const std::wstring& nickname, const std::wstring& game,
                                       const std::wstring& edition, const std::wstring& gamePassword,
                                       const std::wstring& chatPassword);
    static std::wstring BuildSetPresence(int32_t presence, const std::wstring& statusText);
    static std::wstring BuildSetActiveStatus(int32_t status, const std::wstring& text);
    static std::wstring BuildSendMessage(const std::wstring& recipientId, const std::wstring& text);
    static std::wstring BuildAdd(const std::wstring& contact);
    static std::wstring BuildRemove(const std::wstring& contactId);
    static std::wstring BuildDecline(const std::wstring& contactId);
    static std::wstring BuildApprove(const std::wstring& contactId);
    static std::wstring BuildCancel(const std::wstring& contactId);
    static std::wstring BuildSearch(int32_t platform, const std::wstring& platformKey, const std::wstring& query);
    static std::wstring BuildLoginUserById(int32_t chatUserId, const std::wstring& password);
    static std::wstring BuildLoginUser(const std::wstring& userName, const std::wstring& password);
    static std::wstring BuildLogoutUser();
    static std::wstring BuildRegCheckUserName(const std::wstring& userName);
    static std::wstring BuildRegRegister(const std::wstring& userName, const std::wstring& password,
                                         const std::wstring& third, int32_t flag1, int32_t flag2,
                                         const std::wstring& language);

    // A string field: the count of UTF-16 units, a space and the text.
    static std::wstring MakeString(const std::wstring& text);

    // Field readers: each consumes from position pos of the message and returns
    // false on invalid input. With endAllowed a word may run to the end of the
    // message; otherwise a space must follow it.
    static bool ReadWord(const std::wstring& message, size_t& pos, bool endAllowed, std::wstring& out);
    static bool ReadNumber(const std::wstring& message, size_t& pos, bool endAllowed, int32_t& out);
    static bool ReadString(const std::wstring& message, size_t& pos, std::wstring& out);
    static bool ReadRosterEntry(const std::wstring& message, size_t& pos, XmppRosterEntry& out);
    // "<platform>_<account id in UTF-8, lower case>".
    static String MakePlatformKey(int32_t platform, const std::wstring& accountId);
    // The account a contact plays in, from the roster entry's first extra
    // number: the account's position counted from 1, 0 for none. Anything
    // outside the entry's accounts names no game (-1).
    static int32_t ActiveGameIndex(int32_t sent, size_t accounts);

private:
    bool TryParseVersion(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseUserLoggedIn(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseUserLoggedOut(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseLoginFailedById(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseLoginFailed(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseAuthSuccess(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseAuthFailed(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseMessage(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseAvatarChanged(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseFullRoster(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseEntryAdded(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseEntryUpdated(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseEntryRemoved(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseAvatarUpdate(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseSearchFields(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseSearchResult(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseGameIcons(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseUserData(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseRegUsernameAvailable(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseRegSuccess(const std::wstring& name, const std::wstring& message, size_t pos);
    bool TryParseGroupRace(const std::wstring& name, const std::wstring& message, size_t pos);

    XmppManager* mManager;
};

} // namespace Ro3
