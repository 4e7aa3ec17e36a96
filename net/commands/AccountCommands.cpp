/*
 * Builds the account requests and reads their answers. A constructor names the command and adds
 * its parameters; where an answer carries data, ParseResponse copies it into members. Answers come
 * in two forms, named values or numbered columns, and ProtocolUsesNamedValues decides which is
 * read. Registration and later data changes share AddPersonKeys, so a key changed there changes
 * both requests.
 */
#include "net/commands/AccountCommands.h"

#include "core/text/TextConversion.h"
#include "net/commands/CommandSupport.h"
#include "net/records/PlayerInfo.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandLogin, "Commands.CommandLogin", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandLogout, "Commands.CommandLogout", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandRegister, "Commands.CommandRegister", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSetRegisterData, "Commands.CommandSetRegisterData", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetRegisterData, "Commands.CommandGetRegisterData", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandGetProperty, "Commands.CommandGetProperty", ProtocolCommand);
RO3_IMPLEMENT_RTTI(CommandSetProperty, "Commands.CommandSetProperty", ProtocolCommand);

const char* const kPropertyAppearance = "appearance";
// The one name that gets special treatment here: CommandGetProperty keeps its entry apart from the
// other properties.
const char* const kPropertyControls = "controls";
const char* const kPropertyCountry = "country";
const char* const kPropertyInvitationMode = "invitationmode";

CommandLogin::CommandLogin(StateMachineState* owner, const std::wstring& nick, const String& password,
                           bool developer, const String& versionHash, const String& language,
                           const String& edition, const String& installationId, const String& hardware,
                           int32_t physicsVersion)
    : ProtocolCommand(owner, String("login")), mTermsFlag(0), mChatId(-1)
{
    AddParam("nick", nick);
    AddParam("password", password);
    AddParam("developer", static_cast<int32_t>(developer ? 1 : 0));
    AddParam("versionhash", versionHash);
    AddParam("language", language);
    AddParam("edition", edition);
    AddParam("installationid", installationId);
    AddParam("hardwareinfo", hardware);
    AddParam("physicsversion", physicsVersion);
}

RankInfo* CommandLogin::CreateRankInfo()
{
    return new RankInfo();
}

AccountInfo* CommandLogin::CreateAccountInfo()
{
    return new AccountInfo();
}

bool CommandLogin::ParseResponse()
{
    // The base result is returned at the end but does not stop the reading: message, rank and
    // account are filled even when it is false.
    const bool result = ProtocolCommand::ParseResponse();
    // In the column form nothing more is read, so the rank and account stay as they were.
    if (!ProtocolUsesNamedValues())
        return result;
    mMessage.clear();
    GetValue("message", mMessage);
    std::wstring second;
    GetValue("message2", second);
    // The break tags go in only when both texts exist: "A" and "B" are joined with two breaks
    // between them, while an empty first text gives just "B".
    if (!second.empty()) {
        if (!mMessage.empty())
            mMessage += L"<br/><br/>";
        mMessage += second;
    }
    GetValueInt("showagb", mTermsFlag);
    GetValue("nickname", mNickname);
    mRank = CreateRankInfo();
    std::wstring rank;
    GetValue("myrank", rank);
    // The line is handed over even when it is empty, so mRank is a fresh object after each answer
    // in named values.
    mRank->ReadLine(rank);
    int32_t actionPoints = 0;
    int32_t credits = 0;
    GetValueInt("balance_ap", actionPoints);
    GetValueInt("balance_credits", credits);
    mAccount = CreateAccountInfo();
    mAccount->SetActionPoints(actionPoints);
    mAccount->SetCredits(credits);
    // Set back before the lookup, so that the id of an earlier answer cannot pass for this one's.
    mChatId = -1;
    GetValueInt("xmppid", mChatId);
    return result;
}

CommandLogout::CommandLogout(StateMachineState* owner) : ProtocolCommand(owner, String("logout")) {}

// Joins the parts as year-month-day. A single digit gets a leading zero, so 1990, 4 and 7 give
// 1990-04-07; an empty month and day become 12 and 31, so 1990 alone gives 1990-12-31. The year is
// neither padded nor given a default.
std::wstring RegistrationBirthday(const RegistrationData& data)
{
    auto pad = [](const std::wstring& part, const wchar_t* empty) {
        if (part.empty())
            return std::wstring(empty);
        if (part.size() == 1)
            return L"0" + part;
        return part;
    };
    return data.birthYear + L"-" + pad(data.birthMonth, L"12") + L"-" + pad(data.birthDay, L"31");
}

namespace {

// The keys a registration and a change of its data both send, in this order.
void AddPersonKeys(ProtocolCommand& command, const RegistrationData& data, bool male)
{
    command.AddParam("email", data.email);
    command.AddParam("firstname", data.firstName);
    command.AddParam("lastname", data.lastName);
    command.AddParam("birthday", RegistrationBirthday(data));
    command.AddParam("fk_country", data.country);
    command.AddParam("street", data.street);
    command.AddParam("streetnumber", data.streetNumber);
    command.AddParam("place", data.place);
    command.AddParam("zipcode", data.zipCode);
    // Sent as 1 or 0; CommandGetRegisterData reads the answer's flag back in the opposite sense,
    // as female.
    command.AddParam("male", static_cast<int32_t>(male ? 1 : 0));
    command.AddParam("optional_fields", data.optionalFields);
}

} // namespace

CommandRegister::CommandRegister(StateMachineState* owner, const RegistrationData& data, const std::wstring& nick,
                                 const String& password, bool male, const String& edition, const String& language,
                                 const String& hardware, const String& installationId)
    : ProtocolCommand(owner, String("register"))
{
    AddParam("nick", nick);
    // The key is "pass" here and in CommandSetRegisterData, but "password" in CommandLogin; the
    // spellings are part of the requests and are not interchangeable.
    AddParam("pass", password);
    AddPersonKeys(*this, data, male);
    // The location goes out only with a positive country.
    if (data.country > 0)
        AddParam("location", data.location);
    AddParam("clientedition", edition);
    AddParam("language", language);
    AddParam("hardwareinfo", hardware);
    AddParam("installationid", installationId);
    AddParam("infomode", data.infoMode);
}

bool CommandRegister::ParseResponse()
{
    // Emptied first, so an answer in columns leaves no message behind from before. The message
    // does not affect the return value, which is the base's alone.
    mMessage.clear();
    if (ProtocolUsesNamedValues())
        GetValue("message", mMessage);
    return ProtocolCommand::ParseResponse();
}

// The first nine tests accept two codes each. Up to 6 they follow a pattern, where test n takes 16
// + n or 300 + n, so test 6 takes 22 or 306. After that the order breaks: 7 takes 27 or 309 and 8
// takes 23 or 307, so the list cannot be folded into a formula.
bool CommandRegister::IsRegisterError1() const { return GetErrorCode() == 17 || GetErrorCode() == 301; }
bool CommandRegister::IsRegisterError2() const { return GetErrorCode() == 18 || GetErrorCode() == 302; }
bool CommandRegister::IsRegisterError3() const { return GetErrorCode() == 19 || GetErrorCode() == 303; }
bool CommandRegister::IsRegisterError4() const { return GetErrorCode() == 20 || GetErrorCode() == 304; }
bool CommandRegister::IsRegisterError5() const { return GetErrorCode() == 21 || GetErrorCode() == 305; }
bool CommandRegister::IsRegisterError6() const { return GetErrorCode() == 22 || GetErrorCode() == 306; }
bool CommandRegister::IsRegisterError7() const { return GetErrorCode() == 27 || GetErrorCode() == 309; }
bool CommandRegister::IsRegisterError8() const { return GetErrorCode() == 23 || GetErrorCode() == 307; }
bool CommandRegister::IsRegisterError9() const { return GetErrorCode() == 35 || GetErrorCode() == 300; }
bool CommandRegister::IsRegisterError10() const { return GetErrorCode() == 308; }

CommandSetRegisterData::CommandSetRegisterData(StateMachineState* owner, const RegistrationData& data, bool male,
                                               const String& password)
    : ProtocolCommand(owner, String("setregisterdata"))
{
    AddPersonKeys(*this, data, male);
    // Here the location's own value decides, whereas CommandRegister looks at the country.
    if (data.location > 0)
        AddParam("location", data.location);
    AddParam("pass", password);
    AddParam("infomode", data.infoMode);
}

CommandGetRegisterData::CommandGetRegisterData(StateMachineState* owner)
    : ProtocolCommand(owner, String("getregisterdata"))
{
}

bool CommandGetRegisterData::ParseResponse()
{
    // When BaseAnswerOnly gives a result it is final, and mData keeps its earlier contents; an
    // empty optional means the fields below are to be read.
    if (const std::optional<bool> early = BaseAnswerOnly(*this))
        return *early;
    if (!ProtocolUsesNamedValues()) {
        // Index 13 is the last one read, so at least 14 columns are needed. A shorter answer
        // returns true and leaves mData unchanged, so true alone does not tell that the data was
        // filled.
        if (GetColumnCount() <= 13)
            return true;
        mData.email = GetColumn(0);
        // Only 1 means male; another number sets female.
        mData.female = GetColumnInt(1) != 1;
        mData.firstName = GetColumn(2);
        mData.lastName = GetColumn(3);
        const std::wstring year = GetColumn(4);
        // Keeps what stands before the first hyphen, so "1990-04-07" gives "1990". Without a
        // hyphen find returns npos and the whole text is kept.
        mData.birthYear = year.substr(0, year.find(L'-'));
        mData.country = GetColumnInt(5);
        mData.zipCode = GetColumn(6);
        mData.location = GetColumnInt(7);
        mData.infoMode = GetColumn(8);
        mData.SetBirthday(GetColumn(9));
        mData.optionalFields = GetColumn(10);
        mData.street = GetColumn(11);
        mData.streetNumber = GetColumn(12);
        mData.place = GetColumn(13);
        return true;
    }
    int32_t male = 0;
    std::wstring birthday;
    // The lookups stop at the first that fails, and fields read up to then keep their new values,
    // so after a false result mData may mix new and old data.
    if (!GetValue("firstname", mData.firstName) || !GetValue("lastname", mData.lastName) ||
        !GetValue("email", mData.email) || !GetValueInt("male", male))
        return false;
    mData.female = male != 1;
    if (!GetValue("birthday", birthday))
        return false;
    mData.SetBirthday(birthday);
    // Each lookup has to succeed, even that of optional_fields, for the answer to count as good.
    return GetValueInt("fk_country", mData.country) && GetValue("zipcode", mData.zipCode) &&
           GetValue("street", mData.street) && GetValue("streetnumber", mData.streetNumber) &&
           GetValue("place", mData.place) && GetValue("infomode", mData.infoMode) &&
           GetValueInt("location", mData.location) && GetValue("optional_fields", mData.optionalFields);
}

CommandGetProperty::CommandGetProperty(StateMachineState* owner, const String& name)
    : ProtocolCommand(owner, String("getproperty"))
{
    AddParam("name", name);
}

bool CommandGetProperty::ParseResponse()
{
    // Both stores are emptied before the base runs, so entries of an earlier answer do not mix
    // with the new ones. The entries are read even when the base result is false.
    mProperties.Clear();
    mControls = PropertyEntry();
    const bool result = ProtocolCommand::ParseResponse();
    // Routes "controls" to its own member, where a second one would overwrite the first; the
    // others are appended in the order they come.
    auto keep = [this](const PropertyEntry& entry) {
        if (entry.name == kPropertyControls)
            mControls = entry;
        else
            mProperties.Append(entry);
    };
    if (ProtocolUsesNamedValues()) {
        // The answer's own keys serve as the property names, so no list of known names is needed.
        Array<String> keys;
        CollectKeys(keys);
        for (int32_t i = 0; i < keys.GetQuantity(); ++i) {
            PropertyEntry entry;
            entry.name = keys[i];
            GetValueString(keys[i], entry.value);
            keep(entry);
        }
    } else {
        for (int32_t i = 0; i < GetColumnCount(); ++i) {
            const std::wstring column = GetColumn(i);
            // Skipped, since it would otherwise add an entry without a name.
            if (column.empty())
                continue;
            // A column packs one property as two items, name first and then value, so the order of
            // the two NextToken calls matters.
            BracketTokenizer tokens = ColumnItems(column);
            PropertyEntry entry;
            entry.name = NarrowFromToken(tokens.NextToken());
            entry.value = NarrowFromToken(tokens.NextToken());
            keep(entry);
        }
    }
    return result;
}

CommandSetProperty::CommandSetProperty(StateMachineState* owner, const String& name, const String& value)
    : ProtocolCommand(owner, String("setproperty"))
{
    // The property's name travels as the value of the key "name", unlike in a named answer to
    // CommandGetProperty, where it is the key itself.
    AddParam("name", name);
    AddParam("value", value);
}

} // namespace Ro3
