#include "chat/XmppMessageParser.h"

#include "chat/ChatRecord.h"
#include "chat/XmppManager.h"
#include "core/codecs/Base64.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace Ro3 {

namespace {

std::wstring NumberWord(int64_t value) { return std::to_wstring(value); }

std::wstring JoinFields(const wchar_t* name, std::initializer_list<std::wstring> fields)
{
    std::wstring text = name;
    for (const std::wstring& field : fields) {
        text += L' ';
        text += field;
    }
    return text;
}

// Base64 text of ASCII only; anything else is no picture.
bool DecodePicture(const std::wstring& text, std::vector<uint8_t>& out)
{
    std::string ascii;
    if (!WideToAscii(ascii, text))
        return false;
    Array<uint8_t> bytes = Base64Decode(String(ascii.c_str()));
    out.clear();
    for (int32_t i = 0; i < bytes.GetQuantity(); ++i)
        out.push_back(bytes[i]);
    return true;
}

} // namespace

XmppMessageParser::XmppMessageParser(XmppManager* manager) : mManager(manager) {}

XmppMessageParser::~XmppMessageParser() = default;

// ---- Field readers and writers

std::wstring XmppMessageParser::MakeString(const std::wstring& text)
{
    // Characters beyond one UTF-16 unit go out as '?', one unit each, so the
    // count of wide characters is the count of units the chat program reads.
    return NumberWord(static_cast<int64_t>(text.size())) + L' ' + text;
}

String XmppMessageParser::MakePlatformKey(int32_t platform, const std::wstring& accountId)
{
    String key;
    StringFormat(key, "%d_%s", platform, Utf8FromWide(accountId).c_str());
    return key.ToLower();
}

int32_t XmppMessageParser::ActiveGameIndex(int32_t sent, size_t accounts)
{
    // Counted from 1, so that a chat program that leaves the number at 0 names no game.
    if (sent < 1 || static_cast<size_t>(sent) > accounts)
        return -1;
    return sent - 1;
}

bool XmppMessageParser::ReadWord(const std::wstring& message, size_t& pos, bool endAllowed, std::wstring& out)
{
    if (pos >= message.size())
        return false;
    const size_t space = message.find(L' ', pos);
    if (space == std::wstring::npos) {
        if (!endAllowed)
            return false;
        out = message.substr(pos);
        pos = message.size();
        return true;
    }
    out = message.substr(pos, space - pos);
    pos = space + 1;
    return true;
}

bool XmppMessageParser::ReadNumber(const std::wstring& message, size_t& pos, bool endAllowed, int32_t& out)
{
    std::wstring word;
    if (!ReadWord(message, pos, endAllowed, word) || word.empty())
        return false;
    std::string ascii;
    if (!WideToAscii(ascii, word))
        return false;
    return String(ascii.c_str()).ToInt(out);
}

bool XmppMessageParser::ReadString(const std::wstring& message, size_t& pos, std::wstring& out)
{
    int32_t count = 0;
    if (!ReadNumber(message, pos, true, count) || count < 0)
        return false;
    const size_t remaining = message.size() - pos;
    if (static_cast<size_t>(count) > remaining)
        return false;
    out = message.substr(pos, static_cast<size_t>(count));
    pos += static_cast<size_t>(count);
    // The separating space; its value is not checked.
    if (pos < message.size())
        ++pos;
    return true;
}

bool XmppMessageParser::ReadRosterEntry(const std::wstring& message, size_t& pos, XmppRosterEntry& out)
{
    XmppRosterEntry entry;
    int32_t accounts = 0;
    if (!ReadString(message, pos, entry.id) || !ReadString(message, pos, entry.name) ||
        !ReadNumber(message, pos, false, entry.subscription) || !ReadNumber(message, pos, false, entry.presence) ||
        !ReadString(message, pos, entry.statusText) || !ReadNumber(message, pos, false, entry.extraNumber1) ||
        !ReadNumber(message, pos, false, entry.extraNumber2) || !ReadString(message, pos, entry.extraText) ||
        !ReadNumber(message, pos, true, accounts) || accounts < 0)
        return false;
    // Each account takes at least six characters ("0 0  0 "); a larger count cannot be honest.
    if (static_cast<size_t>(accounts) > (message.size() - pos) / 5 + 1)
        return false;
    for (int32_t i = 0; i < accounts; ++i) {
        int32_t platform = 0;
        std::wstring accountId;
        std::wstring userName;
        if (!ReadNumber(message, pos, false, platform) || !ReadString(message, pos, accountId) ||
            !ReadString(message, pos, userName))
            return false;
        entry.platformKeys.push_back(MakePlatformKey(platform, accountId));
        entry.userNames.push_back(userName);
    }
    entry.activeGame = ActiveGameIndex(entry.extraNumber1, entry.platformKeys.size());
    if (entry.activeGame < 0 && entry.extraNumber1 != 0)
        LogInfoTo(gLogXmpp, "XmppMessageParser: active game %d of %d accounts ignored", entry.extraNumber1, accounts);
    out = std::move(entry);
    return true;
}

// ---- Builders

std::wstring XmppMessageParser::BuildGetVersion() { return L"getVersion"; }

std::wstring XmppMessageParser::BuildAuth(const std::wstring& nickname, const std::wstring& game,
                                          const std::wstring& edition)
{
    return JoinFields(L"auth", {MakeString(nickname), MakeString(game), MakeString(edition)});
}

std::wstring XmppMessageParser::BuildUserLoggedOut() { return L"userLoggedOut"; }

std::wstring XmppMessageParser::BuildAssociate(const std::wstring& nickname, const std::wstring& game,
                                               const std::wstring& edition, const std::wstring& gamePassword,
                                               const std::wstring& chatPassword)
{
    return JoinFields(L"associate", {MakeString(nickname), MakeString(game), MakeString(edition),
                                     MakeString(gamePassword), MakeString(chatPassword)});
}

std::wstring XmppMessageParser::BuildSetPresence(int32_t presence, const std::wstring& statusText)
{
    return JoinFields(L"setPresence", {NumberWord(presence), MakeString(statusText)});
}

std::wstring XmppMessageParser::BuildSetActiveStatus(int32_t status, const std::wstring& text)
{
    return JoinFields(L"setActiveStatus", {NumberWord(status), MakeString(text)});
}

std::wstring XmppMessageParser::BuildSendMessage(const std::wstring& recipientId, const std::wstring& text)
{
    return JoinFields(L"sendMessage", {MakeString(recipientId), MakeString(text)});
}

std::wstring XmppMessageParser::BuildAdd(const std::wstring& contact)
{
    return JoinFields(L"add", {MakeString(contact)});
}

std::wstring XmppMessageParser::BuildRemove(const std::wstring& contactId)
{
    return JoinFields(L"remove", {MakeString(contactId)});
}

std::wstring XmppMessageParser::BuildDecline(const std::wstring& contactId)
{
    return JoinFields(L"decline", {MakeString(contactId)});
}

std::wstring XmppMessageParser::BuildApprove(const std::wstring& contactId)
{
    return JoinFields(L"approve", {MakeString(contactId)});
}

std::wstring XmppMessageParser::BuildCancel(const std::wstring& contactId)
{
    return JoinFields(L"cancel", {MakeString(contactId)});
}

std::wstring XmppMessageParser::BuildSearch(int32_t platform, const std::wstring& platformKey,
                                            const std::wstring& query)
{
    return JoinFields(L"search", {NumberWord(platform), MakeString(platformKey), MakeString(query)});
}

std::wstring XmppMessageParser::BuildLoginUserById(int32_t chatUserId, const std::wstring& password)
{
    return JoinFields(L"loginUserById", {NumberWord(chatUserId), MakeString(password)});
}

std::wstring XmppMessageParser::BuildLoginUser(const std::wstring& userName, const std::wstring& password)
{
    return JoinFields(L"loginUser", {MakeString(userName), MakeString(password)});
}

std::wstring XmppMessageParser::BuildLogoutUser() { return L"logoutUser"; }

std::wstring XmppMessageParser::BuildRegCheckUserName(const std::wstring& userName)
{
    return JoinFields(L"regCheckUserName", {MakeString(userName)});
}

std::wstring XmppMessageParser::BuildRegRegister(const std::wstring& userName, const std::wstring& password,
                                                 const std::wstring& third, int32_t flag1, int32_t flag2,
                                                 const std::wstring& language)
{
    return JoinFields(L"regRegister", {MakeString(userName), MakeString(password), MakeString(third),
                                       NumberWord(flag1), NumberWord(flag2), MakeString(language)});
}

// ---- Dispatch

bool XmppMessageParser::Parse(const std::wstring& message)
{
    std::string bytes = Utf8FromWide(message);
    if (bytes.size() > 121)
        bytes.resize(121);
    LogInfoTo(gLogXmpp, "in: %s", bytes.c_str());

    size_t pos = 0;
    std::wstring name;
    if (!ReadWord(message, pos, true, name) || name.empty())
        return false;
    return TryParseVersion(name, message, pos) || TryParseUserLoggedIn(name, message, pos) ||
           TryParseUserLoggedOut(name, message, pos) || TryParseLoginFailedById(name, message, pos) ||
           TryParseLoginFailed(name, message, pos) || TryParseAuthSuccess(name, message, pos) ||
           TryParseAuthFailed(name, message, pos) || TryParseMessage(name, message, pos) ||
           TryParseAvatarChanged(name, message, pos) || TryParseFullRoster(name, message, pos) ||
           TryParseEntryAdded(name, message, pos) || TryParseEntryUpdated(name, message, pos) ||
           TryParseEntryRemoved(name, message, pos) || TryParseAvatarUpdate(name, message, pos) ||
           TryParseSearchFields(name, message, pos) || TryParseSearchResult(name, message, pos) ||
           TryParseGameIcons(name, message, pos) || TryParseUserData(name, message, pos) ||
           TryParseRegUsernameAvailable(name, message, pos) || TryParseRegSuccess(name, message, pos) ||
           TryParseGroupRace(name, message, pos);
}

bool XmppMessageParser::TryParseVersion(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"version")
        return false;
    int32_t version = 0;
    if (!ReadNumber(message, pos, true, version)) {
        LogError("XmppMessageParser: invalid Version message received.");
        return true;
    }
    mManager->ReceivedVersion(version);
    return true;
}

bool XmppMessageParser::TryParseUserLoggedIn(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"userLoggedIn")
        return false;
    int32_t check = 0;
    XmppRosterEntry entry;
    if (!ReadNumber(message, pos, false, check) || !ReadRosterEntry(message, pos, entry)) {
        LogError("XmppMessageParser: invalid UserLoggedIn message received.");
        return true;
    }
    mManager->ReceivedUserLoggedIn(check, entry);
    return true;
}

bool XmppMessageParser::TryParseUserLoggedOut(const std::wstring& name, const std::wstring&, size_t)
{
    if (name != L"userLoggedOut")
        return false;
    mManager->ReceivedUserLoggedOut();
    return true;
}

bool XmppMessageParser::TryParseLoginFailedById(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"loginFailedById")
        return false;
    int32_t id = 0;
    if (!ReadNumber(message, pos, true, id)) {
        LogError("XmppMessageParser: invalid LoginFailedById message received.");
        return true;
    }
    mManager->ReceivedLoginFailedById(id);
    return true;
}

bool XmppMessageParser::TryParseLoginFailed(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"loginFailed")
        return false;
    std::wstring reason;
    if (!ReadString(message, pos, reason))
        LogError("XmppMessageParser: invalid LoginFailed message received.");
    return true;
}

bool XmppMessageParser::TryParseAuthSuccess(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"authSuccess")
        return false;
    XmppRosterEntry entry;
    if (!ReadRosterEntry(message, pos, entry)) {
        LogError("XmppMessageParser: invalid AuthSuccess message received.");
        return true;
    }
    mManager->ReceivedAuthSuccess(entry);
    return true;
}

bool XmppMessageParser::TryParseAuthFailed(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"authFailed")
        return false;
    int32_t code = 0;
    if (!ReadNumber(message, pos, true, code) || code < 0 || code > 5) {
        LogError("XmppMessageParser: invalid AuthFailed message received.");
        return true;
    }
    mManager->ReceivedAuthFailed(code);
    return true;
}

bool XmppMessageParser::TryParseMessage(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"message")
        return false;
    std::wstring sender;
    std::wstring text;
    if (!ReadString(message, pos, sender) || !ReadString(message, pos, text)) {
        LogError("XmppMessageParser: invalid MessageIn message received.");
        return true;
    }
    mManager->ReceivedMessage(sender, text);
    return true;
}

bool XmppMessageParser::TryParseAvatarChanged(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"avatarChanged")
        return false;
    std::wstring picture;
    std::vector<uint8_t> bytes;
    if (!ReadString(message, pos, picture) || !DecodePicture(picture, bytes)) {
        LogError("XmppMessageParser: invalid TryParseAvatarChanged message received.");
        return true;
    }
    mManager->ReceivedAvatarChanged(bytes);
    return true;
}

bool XmppMessageParser::TryParseFullRoster(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"fullRoster")
        return false;
    std::vector<XmppRosterEntry> entries;
    while (pos < message.size()) {
        XmppRosterEntry entry;
        if (!ReadRosterEntry(message, pos, entry)) {
            LogError("XmppMessageParser: invalid FullRoster message received.");
            return true;
        }
        entries.push_back(std::move(entry));
    }
    mManager->ReceivedFullRoster(entries);
    return true;
}

bool XmppMessageParser::TryParseEntryAdded(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"entryAdded")
        return false;
    XmppRosterEntry entry;
    if (!ReadRosterEntry(message, pos, entry)) {
        LogError("XmppMessageParser: invalid EntryAdded message received.");
        return true;
    }
    mManager->ReceivedEntryAdded(entry);
    return true;
}

bool XmppMessageParser::TryParseEntryUpdated(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"entryUpdated")
        return false;
    XmppRosterEntry entry;
    if (!ReadRosterEntry(message, pos, entry)) {
        LogError("XmppMessageParser: invalid EntryUpdated message received.");
        return true;
    }
    mManager->ReceivedEntryUpdated(entry);
    return true;
}

bool XmppMessageParser::TryParseEntryRemoved(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"entryRemoved")
        return false;
    std::wstring id;
    if (!ReadString(message, pos, id)) {
        LogError("XmppMessageParser: invalid EntryRemoved message received.");
        return true;
    }
    mManager->ReceivedEntryRemoved(id);
    return true;
}

bool XmppMessageParser::TryParseAvatarUpdate(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"avatarUpdated")
        return false;
    std::wstring id;
    std::wstring picture;
    std::vector<uint8_t> bytes;
    if (!ReadString(message, pos, id) || !ReadString(message, pos, picture) || !DecodePicture(picture, bytes)) {
        LogError("XmppMessageParser: invalid TryParseAvatarUpdate message received.");
        return true;
    }
    mManager->ReceivedAvatarUpdated(id, bytes);
    return true;
}

bool XmppMessageParser::TryParseSearchFields(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"searchFields")
        return false;
    std::vector<int32_t> numbers;
    std::vector<std::wstring> keys;
    std::vector<std::wstring> labels;
    while (pos < message.size()) {
        int32_t platform = 0;
        std::wstring key;
        std::wstring label;
        if (!ReadNumber(message, pos, false, platform) || !ReadString(message, pos, key) ||
            !ReadString(message, pos, label)) {
            LogError("XmppMessageParser: invalid SearchFields message received.");
            return true;
        }
        if (key == L"all")
            label = mManager->GuiTextOrKey("xmpp_platform_all");
        numbers.push_back(platform);
        keys.push_back(key);
        labels.push_back(label);
    }
    mManager->ReceivedSearchFields(numbers, keys, labels);
    return true;
}

bool XmppMessageParser::TryParseSearchResult(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"searchResult")
        return false;
    std::vector<XmppRosterEntry> entries;
    while (pos < message.size()) {
        XmppRosterEntry entry;
        if (!ReadRosterEntry(message, pos, entry)) {
            LogError("XmppMessageParser: invalid SearchResult message received.");
            return true;
        }
        entries.push_back(std::move(entry));
    }
    mManager->ReceivedSearchResult(entries);
    return true;
}

bool XmppMessageParser::TryParseGameIcons(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"gameIcons")
        return false;
    std::map<std::string, std::vector<uint8_t>> icons;
    std::map<std::string, std::wstring> names;
    while (pos < message.size()) {
        int32_t platform = 0;
        std::wstring gameId;
        std::wstring gameName;
        std::wstring icon;
        std::vector<uint8_t> bytes;
        if (!ReadNumber(message, pos, false, platform) || !ReadString(message, pos, gameId) ||
            !ReadString(message, pos, gameName) || !ReadString(message, pos, icon) || !DecodePicture(icon, bytes)) {
            LogError("XmppMessageParser: invalid GameIcons message received.");
            return true;
        }
        const std::string key = MakePlatformKey(platform, gameId).GetText();
        // A repeated key: the last picture and the first name win.
        icons[key] = std::move(bytes);
        names.emplace(key, gameName);
    }
    mManager->ReceivedGameIcons(icons, names);
    return true;
}

bool XmppMessageParser::TryParseUserData(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"userData")
        return false;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
    int32_t flag1 = 0;
    int32_t flag2 = 0;
    if (!ReadString(message, pos, text1) || !ReadString(message, pos, text2) || !ReadString(message, pos, text3) ||
        !ReadNumber(message, pos, false, flag1) || !ReadNumber(message, pos, false, flag2) ||
        !ReadString(message, pos, text4))
        LogError("XmppMessageParser: invalid UserData message received.");
    return true;
}

bool XmppMessageParser::TryParseRegUsernameAvailable(const std::wstring& name, const std::wstring& message,
                                                     size_t pos)
{
    if (name != L"regUsernameAvailable")
        return false;
    int32_t result = 0;
    std::wstring userName;
    if (!ReadNumber(message, pos, false, result) || !ReadString(message, pos, userName)) {
        LogError("XmppMessageParser: invalid RegUsernameAvailable message received.");
        return true;
    }
    mManager->ReceivedRegUsernameAvailable(result, userName);
    return true;
}

bool XmppMessageParser::TryParseRegSuccess(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"regSuccess")
        return false;
    int32_t result = 0;
    std::wstring userName;
    if (!ReadNumber(message, pos, false, result) || !ReadString(message, pos, userName)) {
        LogError("XmppMessageParser: invalid RegSuccess message received.");
        return true;
    }
    mManager->ReceivedRegSuccess(result, userName);
    return true;
}

bool XmppMessageParser::TryParseGroupRace(const std::wstring& name, const std::wstring& message, size_t pos)
{
    if (name != L"groupRace")
        return false;
    int32_t flag = 0;
    ChatRecord record;
    if (!ReadNumber(message, pos, false, flag) || !ReadNumber(message, pos, true, record.groupRaceId)) {
        LogError("XmppMessageParser: invalid GroupRace message received.");
        return true;
    }
    if (flag == 0) {
        mManager->ReceivedGroupRace(false, record);
        return true;
    }
    std::wstring startWord;
    if (!ReadNumber(message, pos, false, record.trackId) || !ReadNumber(message, pos, false, record.weather) ||
        !ReadString(message, pos, record.groupName) || !ReadWord(message, pos, true, startWord) ||
        !ReadNumber(message, pos, true, record.durationSeconds)) {
        LogError("XmppMessageParser: invalid GroupRace message received.");
        return true;
    }
    int64_t start = 0;
    std::string startText;
    bool startValid = WideToAscii(startText, startWord) && !startText.empty();
    if (startValid) {
        char* stop = nullptr;
        errno = 0;
        start = std::strtoll(startText.c_str(), &stop, 10);
        startValid = errno == 0 && stop != nullptr && *stop == 0;
    }
    if (!startValid || start == 0) {
        LogError("XmppMessageParser: invalid GroupRace start time.");
        start = 0;
    }
    record.start.SetTime(start / 1000);
    if (!ReadNumber(message, pos, false, record.optionNumber1) ||
        !ReadNumber(message, pos, false, record.optionNumber2) || !ReadString(message, pos, record.optionText)) {
        LogError("XmppMessageParser: no optional GroupRace parameter received.");
        return true;
    }
    record.trackText = mManager->TrackText(record.trackId);
    mManager->ReceivedGroupRace(true, record);
    return true;
}

} // namespace Ro3
