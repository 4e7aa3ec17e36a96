#pragma once
// The account commands: log in and out, register, read and change the
// registration record, and read and write server properties.
#include "core/objects/Ptr.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/AccountInfo.h"
#include "net/records/PropertyArray.h"
#include "net/records/RankInfo.h"
#include "net/records/RegistrationData.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// Property names the property states share.
extern const char* const kPropertyAppearance;
extern const char* const kPropertyControls;
extern const char* const kPropertyCountry;
extern const char* const kPropertyInvitationMode;

// "login": answered with named values only ("message", "message2", "showagb",
// "nickname", "myrank", "balance_ap", "balance_credits", "xmppid").
class CommandLogin : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandLogin(StateMachineState* owner, const std::wstring& nick, const String& password, bool developer,
                 const String& versionHash, const String& language, const String& edition,
                 const String& installationId, const String& hardware, int32_t physicsVersion);
    bool ParseResponse() override;
    virtual RankInfo* CreateRankInfo();
    virtual AccountInfo* CreateAccountInfo();

    const std::wstring& GetMessage() const { return mMessage; }
    int32_t GetTermsFlag() const { return mTermsFlag; }
    const std::wstring& GetNickname() const { return mNickname; }
    RankInfo* GetRank() const { return mRank.Get(); }
    AccountInfo* GetAccount() const { return mAccount.Get(); }
    int32_t GetChatId() const { return mChatId; }

private:
    std::wstring mMessage;
    int32_t mTermsFlag;
    std::wstring mNickname;
    Ptr<RankInfo> mRank;
    Ptr<AccountInfo> mAccount;
    int32_t mChatId;
};

class CommandLogout : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandLogout(StateMachineState* owner);
};

// The birthday text "year-month-day": an empty month is "12", an empty day
// "31", a one-character month or day gets a leading "0".
std::wstring RegistrationBirthday(const RegistrationData& data);

class CommandRegister : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // "location" is sent only for a country above 0.
    CommandRegister(StateMachineState* owner, const RegistrationData& data, const std::wstring& nick,
                    const String& password, bool male, const String& edition, const String& language,
                    const String& hardware, const String& installationId);
    bool ParseResponse() override;
    const std::wstring& GetMessage() const { return mMessage; }
    // The server's registration refusals by error code.
    virtual bool IsRegisterError1() const;
    virtual bool IsRegisterError2() const;
    virtual bool IsRegisterError3() const;
    virtual bool IsRegisterError4() const;
    virtual bool IsRegisterError5() const;
    virtual bool IsRegisterError6() const;
    virtual bool IsRegisterError7() const;
    virtual bool IsRegisterError8() const;
    virtual bool IsRegisterError9() const;
    virtual bool IsRegisterError10() const;

private:
    std::wstring mMessage;
};

class CommandSetRegisterData : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // "location" is sent only when it is above 0.
    CommandSetRegisterData(StateMachineState* owner, const RegistrationData& data, bool male,
                           const String& password);
};

class CommandGetRegisterData : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandGetRegisterData(StateMachineState* owner);
    // Positional answers are read only with more than 13 columns; named ones
    // need every key.
    bool ParseResponse() override;
    const RegistrationData& GetRegistrationData() const { return mData; }

private:
    RegistrationData mData;
};

class CommandGetProperty : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetProperty(StateMachineState* owner, const String& name);
    // Every answered property goes to the list, except "controls", which is kept apart.
    bool ParseResponse() override;
    const PropertyArray& GetProperties() const { return mProperties; }
    const PropertyEntry& GetControls() const { return mControls; }

private:
    PropertyArray mProperties;
    PropertyEntry mControls;
};

class CommandSetProperty : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSetProperty(StateMachineState* owner, const String& name, const String& value);
};

} // namespace Ro3
