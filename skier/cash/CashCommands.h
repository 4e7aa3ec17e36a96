#pragma once
// The money races' server commands. Each carries "command" twice (the
// protocol's pair, then the cash family's own) before its parameters, and
// reads the cash server's reply by key name: "errorcode" first (a missing one
// fails the reply), then "errormessage" and "errorurl" for an error, else the
// command's own keys. A reply that cannot be read closes the protocol and
// never reaches the owner; a server error is no failure of the batch: the
// owner reads the reply's error code. Pushed packets that ride on a reply go
// to the game protocol's push path once the owner has the reply.
#include "core/text/String.h"
#include "net/protocol/ProtocolCommand.h"
#include "skier/cash/CashReplyPacket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CashCommand : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Longest race record text a reply may hand over.
    static constexpr size_t kMaxRecordText = 4u << 20;
    // The physics the cash server is told the client steps.
    static constexpr int32_t kPhysicsVersion = 2;

    CashCommand(StateMachineState* owner, const String& name);

    bool AddParamInt(const String& key, int32_t value);
    bool AddParamString(const String& key, const String& value);
    bool AddParamWide(const String& key, const std::wstring& value);

    bool OnServerResponse() override;
    bool ParseResponse() override;
    bool SetResponseData(const std::vector<uint8_t>& in) override;

    int32_t GetReplyErrorCode() const { return mReplyErrorCode; }
    const std::wstring& GetReplyErrorMessage() const { return mReplyErrorMessage; }
    const std::wstring& GetReplyErrorUrl() const { return mReplyErrorUrl; }
    const CashReplyPacket& GetReply() const { return mReply; }

protected:
    // The command's own keys of a success reply; false when a required one is missing.
    virtual bool ParseReply() { return true; }
    bool ReadWide(const char* key, std::wstring& out) const;
    // Decimal text; text that is no number reads as 0.
    bool ReadInt(const char* key, int32_t& out) const;
    // The wide value as ASCII of at most kMaxRecordText characters; false
    // (out untouched) when absent, longer or not ASCII.
    bool ReadAscii(const char* key, String& out) const;

private:
    void HandPushes();

    CashReplyPacket mReply;
    int32_t mReplyErrorCode = 0;
    std::wstring mReplyErrorMessage;
    std::wstring mReplyErrorUrl;
};

class CashCmdLogin : public CashCommand {
    RO3_DECLARE_RTTI
public:
    CashCmdLogin(StateMachineState* owner, bool developer, const std::wstring& nick, const String& password,
                 const String& versionHash, const String& language, const String& edition,
                 const String& installationId, const String& hardware);
    const std::wstring& GetMotd() const { return mMotd; }
    const String& GetDepositUrl() const { return mDepositUrl; }

protected:
    bool ParseReply() override;

private:
    std::wstring mMotd;
    String mDepositUrl;
};

class CashCmdLogout : public CashCommand {
    RO3_DECLARE_RTTI
public:
    explicit CashCmdLogout(StateMachineState* owner);
};

class CashCmdAcquireGame : public CashCommand {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MODE_RACE = 0;
    static constexpr int32_t MODE_CHALLENGE = 1;
    CashCmdAcquireGame(StateMachineState* owner, int32_t anteIndex, int32_t mode, int32_t acquireId);
    const std::wstring& GetAlternative() const { return mAlternative; }

protected:
    bool ParseReply() override;

private:
    std::wstring mAlternative;
};

class CashCmdConfirmGame : public CashCommand {
    RO3_DECLARE_RTTI
public:
    explicit CashCmdConfirmGame(StateMachineState* owner);
    int32_t GetHash() const { return mHash; }
    const String& GetOpponentData() const { return mOpponentData; }
    int32_t GetOpponentBestTime() const { return mOpponentBestTime; }
    const std::wstring& GetOpponentNick() const { return mOpponentNick; }
    int32_t GetMaxTime() const { return mMaxTime; }

protected:
    bool ParseReply() override;

private:
    int32_t mHash = 0;
    String mOpponentData;
    int32_t mOpponentBestTime = 0;
    std::wstring mOpponentNick;
    int32_t mMaxTime = 0;
};

class CashCmdFinishedRace : public CashCommand {
    RO3_DECLARE_RTTI
public:
    CashCmdFinishedRace(StateMachineState* owner, bool finished, int32_t time, int32_t crashes, const String& data);
    const std::wstring& GetMessage() const { return mMessage; }

protected:
    bool ParseReply() override;

private:
    std::wstring mMessage;
};

class CashCmdGetGame : public CashCommand {
    RO3_DECLARE_RTTI
public:
    CashCmdGetGame(StateMachineState* owner, const std::wstring& gameId);
    const String& GetData0() const { return mData0; }
    const String& GetData1() const { return mData1; }

protected:
    bool ParseReply() override;

private:
    String mData0;
    String mData1;
};

class CashCmdValLogin : public CashCommand {
    RO3_DECLARE_RTTI
public:
    CashCmdValLogin(StateMachineState* owner, int32_t trackId, int32_t weatherId);
};

class CashCmdValGetRace : public CashCommand {
    RO3_DECLARE_RTTI
public:
    explicit CashCmdValGetRace(StateMachineState* owner);
    int32_t GetHash() const { return mHash; }
    const std::wstring& GetData() const { return mData; }
    int32_t GetBestTime() const { return mBestTime; }

protected:
    bool ParseReply() override;

private:
    int32_t mHash = 0;
    std::wstring mData;
    int32_t mBestTime = 0;
};

class CashCmdValSetRace : public CashCommand {
    RO3_DECLARE_RTTI
public:
    CashCmdValSetRace(StateMachineState* owner, bool valid, const std::wstring& comment);
};

// The poll of an idle cash client: its reply carries only what the server
// pushed since the last reply.
class CashCmdWait : public CashCommand {
    RO3_DECLARE_RTTI
public:
    explicit CashCmdWait(StateMachineState* owner);
};

// Registered for the family; never sent.
class CashCmdValLogout : public CashCommand {
    RO3_DECLARE_RTTI
public:
    explicit CashCmdValLogout(StateMachineState* owner);
};

} // namespace Ro3
