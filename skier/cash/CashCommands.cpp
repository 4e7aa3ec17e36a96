/*
 * Builds the requests sent to the cash server and turns the replies into fields the owner can
 * read. Constructors name the command and add its parameters, which all end up as text in the
 * ProtocolCommand base. For a reply, SetResponseData has to decode the bytes into mReply first,
 * since the readers look nowhere else. OnServerResponse then runs ParseResponse, which takes the
 * error code and, on success, lets the command's ParseReply fetch its own keys. Pushed packets go
 * out last, after the base class has handled the response.
 */
#include "skier/cash/CashCommands.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Protocol.h"

namespace Ro3 {

// Each line names the direct parent class, and a new command that declares its type information
// needs its own line here.
RO3_IMPLEMENT_RTTI(CashCommand, "CashCommand", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CashCmdLogin, "CashCmdLogin", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdLogout, "CashCmdLogout", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdAcquireGame, "CashCmdAcquireGame", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdConfirmGame, "CashCmdConfirmGame", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdFinishedRace, "CashCmdFinishedRace", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdGetGame, "CashCmdGetGame", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdValLogin, "CashCmdValLogin", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdValGetRace, "CashCmdValGetRace", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdValSetRace, "CashCmdValSetRace", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdWait, "CashCmdWait", CashCommand);
RO3_IMPLEMENT_RTTI(CashCmdValLogout, "CashCmdValLogout", CashCommand);

CashCommand::CashCommand(StateMachineState* owner, const String& name) : ProtocolCommand(owner, name)
{
    // The base constructor runs before the body of a derived one, which is what puts this pair
    // ahead of the command's own parameters.
    AddParamString("command", name);
}

bool CashCommand::AddParamInt(const String& key, int32_t value)
{
    String text;
    // Numbers travel as decimal text, -5 as "-5". Digits and the minus sign are plain ASCII, so
    // widening them loses nothing.
    StringFormat(text, "%d", value);
    std::wstring wide;
    Latin1ToWide(wide, text.GetText());
    return AddParamWide(key, wide);
}

bool CashCommand::AddParamString(const String& key, const String& value)
{
    return ProtocolCommand::AddParam(key, value);
}

bool CashCommand::AddParamWide(const String& key, const std::wstring& value)
{
    return ProtocolCommand::AddParam(key, value);
}

bool CashCommand::SetResponseData(const std::vector<uint8_t>& in)
{
    // The batch reads the word and the transport's code from the HTTP packet;
    // the cash reply keeps the named values.
    if (!ProtocolCommand::SetResponseData(in))
        return false;
    return mReply.Decode(in);
}

bool CashCommand::ReadWide(const char* key, std::wstring& out) const { return mReply.FindReply(String(key), out); }

bool CashCommand::ReadInt(const char* key, int32_t& out) const
{
    std::wstring text;
    // When the key is absent, out is not written, so an optional number keeps the default its
    // field was given.
    if (!ReadWide(key, text))
        return false;
    out = ParseDecimalInt(text);
    return true;
}

bool CashCommand::ReadAscii(const char* key, String& out) const
{
    std::wstring text;
    if (!ReadWide(key, text))
        return false;
    // The limit is 4 << 20 = 4194304 characters, and a text of exactly that length still passes.
    // It is tested before the conversion, so an overlong text is not converted at all.
    if (text.size() > kMaxRecordText) {
        LogErrorTo(gLogNetwork, "CashCommand: '%s' of %s longer than %zu characters", key, GetName().GetText(),
                   kMaxRecordText);
        return false;
    }
    // Converted into a local first, so a conversion that fails halfway cannot leave part of a text
    // in out.
    String ascii;
    if (!WideToAsciiString(ascii, text)) {
        LogErrorTo(gLogNetwork, "CashCommand: '%s' of %s is not ASCII", key, GetName().GetText());
        return false;
    }
    out = ascii;
    return true;
}

bool CashCommand::ParseResponse()
{
    if (!ReadInt("errorcode", mReplyErrorCode))
        return false;
    // An error reply counts as read once its message is there; the URL is optional. ParseReply is
    // skipped, so the command's own fields keep their initial values and the owner has to look at
    // the error code before using them.
    if (mReplyErrorCode != 0) {
        if (!ReadWide("errormessage", mReplyErrorMessage))
            return false;
        ReadWide("errorurl", mReplyErrorUrl);
        return true;
    }
    return ParseReply();
}

bool CashCommand::OnServerResponse()
{
    if (!ParseResponse()) {
        LogErrorTo(gLogNetwork, "CashCommand::OnServerResponse: the reply of '%s' could not be read, protocol closed",
                   GetName().GetText());
        // Host and protocol may both be missing; then there is nothing to close and the false
        // result alone reports the failure.
        NetworkHost* host = GetNetworkHost();
        if (Protocol* protocol = host != nullptr ? host->GetProtocol() : nullptr)
            protocol->Close();
        return false;
    }
    // The result is kept in a local because a push handler may delete this command, so no member
    // may be touched after HandPushes. HandPushes itself still reads mReply, so the command has to
    // outlive the base call.
    const bool handed = ProtocolCommand::OnServerResponse();
    HandPushes();
    return handed;
}

void CashCommand::HandPushes()
{
    // Leaving early here means that a host without a game protocol is reported only when there are
    // packets to lose.
    if (mReply.GetPushes().empty())
        return;
    NetworkHost* host = GetNetworkHost();
    auto* protocol = host != nullptr ? dynamic_cast<GameProtocol*>(host->GetProtocol()) : nullptr;
    if (protocol == nullptr) {
        LogErrorTo(gLogNetwork, "CashCommand: pushed packets without a game protocol, dropped");
        return;
    }
    // Copied first: a handler may delete this command with its batch.
    const std::vector<std::wstring> pushes = mReply.GetPushes();
    for (const std::wstring& text : pushes) {
        // A fresh packet for each push keeps the values of one out of the next. An unreadable push
        // is skipped and those after it are still delivered.
        HttpProtocolPacket packet;
        if (!CashReplyPacket::ReadPushText(text, packet)) {
            LogErrorTo(gLogNetwork, "CashCommand: a pushed packet that is not key=value pairs, dropped");
            continue;
        }
        // The packet is a local of this iteration, so the receiver must take what it needs during
        // the call and not keep the pointer.
        protocol->CreatePushEvent(&packet);
    }
}

// ---- The commands

CashCmdLogin::CashCmdLogin(StateMachineState* owner, bool developer, const std::wstring& nick,
                           const String& password, const String& versionHash, const String& language,
                           const String& edition, const String& installationId, const String& hardware)
    : CashCommand(owner, "login")
{
    AddParamWide("nick", nick);
    AddParamString("password", password);
    AddParamInt("developer", developer ? 1 : 0);
    AddParamString("versionhash", versionHash);
    AddParamInt("physicsversion", kPhysicsVersion);
    AddParamString("language", language);
    AddParamString("edition", edition);
    AddParamString("installationid", installationId);
    AddParamString("hardwareinfo", hardware);
}

bool CashCmdLogin::ParseReply()
{
    // The message is required: without it the whole login reply counts as unreadable and
    // OnServerResponse closes the protocol. The deposit URL may be absent and then stays empty.
    if (!ReadWide("motd", mMotd))
        return false;
    ReadAscii("depositurl", mDepositUrl);
    return true;
}

CashCmdLogout::CashCmdLogout(StateMachineState* owner) : CashCommand(owner, "logout") {}

CashCmdAcquireGame::CashCmdAcquireGame(StateMachineState* owner, int32_t anteIndex, int32_t mode, int32_t acquireId)
    : CashCommand(owner, "acquiregame")
{
    AddParamInt("ante", anteIndex);
    AddParamInt("mode", mode);
    AddParamInt("acquireid", acquireId);
}

// The key has to be present in every success reply, even though the caller may have no use for its
// text.
bool CashCmdAcquireGame::ParseReply() { return ReadWide("alternative", mAlternative); }

CashCmdConfirmGame::CashCmdConfirmGame(StateMachineState* owner) : CashCommand(owner, "confirmgame") {}

bool CashCmdConfirmGame::ParseReply()
{
    // Hash and time limit are the two values a reply cannot do without. The opponent's values
    // below are optional, their results ignored: a missing nick stays empty and a missing best
    // time stays 0.
    if (!ReadInt("hash", mHash) || !ReadInt("maxtime", mMaxTime))
        return false;
    // A record that is not ASCII stays empty: the race runs without an opponent.
    ReadAscii("opponentdata", mOpponentData);
    ReadWide("opponentnick", mOpponentNick);
    ReadInt("opponentbesttime", mOpponentBestTime);
    return true;
}

CashCmdFinishedRace::CashCmdFinishedRace(StateMachineState* owner, bool finished, int32_t time, int32_t crashes,
                                         const String& data)
    : CashCommand(owner, "finishedrace")
{
    // Flags are sent as the numbers 1 and 0, as in the login and the validation result.
    AddParamInt("finished", finished ? 1 : 0);
    AddParamInt("time", time);
    AddParamInt("crashes", crashes);
    AddParamString("data", data);
}

bool CashCmdFinishedRace::ParseReply() { return ReadWide("message", mMessage); }

CashCmdGetGame::CashCmdGetGame(StateMachineState* owner, const std::wstring& gameId) : CashCommand(owner, "getgame")
{
    AddParamWide("gameid", gameId);
}

bool CashCmdGetGame::ParseReply()
{
    // Both records are read before either result is tested, so a problem with the first does not
    // hide one with the second from the log.
    const bool first = ReadAscii("data0", mData0);
    const bool second = ReadAscii("data1", mData1);
    return first && second;
}

CashCmdValLogin::CashCmdValLogin(StateMachineState* owner, int32_t trackId, int32_t weatherId)
    : CashCommand(owner, "vallogin")
{
    AddParamInt("trackid", trackId);
    AddParamInt("weatherid", weatherId);
    AddParamInt("physicsversion", kPhysicsVersion);
}

CashCmdValGetRace::CashCmdValGetRace(StateMachineState* owner) : CashCommand(owner, "valgetrace") {}

bool CashCmdValGetRace::ParseReply()
{
    const bool hash = ReadInt("hash", mHash);
    // Kept as wide text, unlike the opponent's record in CashCmdConfirmGame, which is converted to
    // ASCII. All three keys are required, and all are read before the verdict.
    const bool data = ReadWide("data", mData);
    const bool best = ReadInt("besttime", mBestTime);
    return hash && data && best;
}

CashCmdValSetRace::CashCmdValSetRace(StateMachineState* owner, bool valid, const std::wstring& comment)
    : CashCommand(owner, "valsetrace")
{
    AddParamInt("isvalid", valid ? 1 : 0);
    // The comment goes out through the wide path, so it need not be narrowed to a String first.
    AddParamWide("comment", comment);
}

// Without a ParseReply of its own the command needs just an error code of 0 to succeed; what the
// server pushed is delivered by HandPushes.
CashCmdWait::CashCmdWait(StateMachineState* owner) : CashCommand(owner, "wait") {}

CashCmdValLogout::CashCmdValLogout(StateMachineState* owner) : CashCommand(owner, "vallogout") {}

} // namespace Ro3
