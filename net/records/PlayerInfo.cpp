/*
 * Reads a player from a short row and declares its fields as class attributes; it also supplies
 * the narrowing helper that the match records use.
 */
#include "net/records/PlayerInfo.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/text/TextConversion.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PlayerInfo, "Ro3::Menu.PlayerInfo", CsvReaderWObject);
RO3_REGISTER_FACTORY(PlayerInfo);
RO3_REGISTER_INITIALIZER(&PlayerInfo::DeclareAttributes, 2);

void PlayerInfo::DeclareAttributes()
{
    DeclareClassAttribute<AttributeWstring>(TYPE, "Nick", 0, &PlayerInfo::mNick);
    DeclareClassAttribute<AttributeString>(TYPE, "Edition", 1, &PlayerInfo::mEdition);
    DeclareClassAttribute<AttributeInt>(TYPE, "Country", 2, &PlayerInfo::mCountry);
}

// A character outside ASCII takes more than one byte in UTF-8, so the result can be longer than
// the token.
String NarrowFromToken(const std::wstring& token)
{
    return String(Utf8FromWide(token).c_str());
}

PlayerInfo::PlayerInfo() : mCountry(0) {}

bool PlayerInfo::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    // The nick stays wide, matching its AttributeWstring, while the edition is narrowed for its
    // AttributeString.
    mNick = tokens.NextToken();
    mEdition = NarrowFromToken(tokens.NextToken());
    mCountry = tokens.NextInt();
    return true;
}

} // namespace Ro3
