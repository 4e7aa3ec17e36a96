/*
 * Reads one player's result from its nested row and declares its fields as class attributes. The
 * row holds another row in its first token, so reading goes one level deeper: this record splits
 * its own text, and PlayerInfo splits that token.
 */
#include "net/records/MatchResultPlayer.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MatchResultPlayer, "Ro3::Race.MatchResultPlayer", CsvReaderWObject);
RO3_REGISTER_FACTORY(MatchResultPlayer);
RO3_REGISTER_INITIALIZER(&MatchResultPlayer::DeclareAttributes, 2);

void MatchResultPlayer::DeclareAttributes()
{
    // The player is an object with attributes of its own, hence AttributeObject where the other
    // fields use AttributeInt.
    DeclareClassAttribute<AttributeObject>(TYPE, "PlayerInfo", 0, &MatchResultPlayer::mPlayerInfo);
    DeclareClassAttribute<AttributeInt>(TYPE, "Position", 1, &MatchResultPlayer::mPosition);
    DeclareClassAttribute<AttributeInt>(TYPE, "DiscReason", 2, &MatchResultPlayer::mDiscReason);
    DeclareClassAttribute<AttributeInt>(TYPE, "Score", 3, &MatchResultPlayer::mScore);
    DeclareClassAttribute<AttributeInt>(TYPE, "ActionPoints", 4, &MatchResultPlayer::mActionPoints);
    DeclareClassAttribute<AttributeInt>(TYPE, "NewStrength", 5, &MatchResultPlayer::mNewStrength);
    DeclareClassAttribute<AttributeInt>(TYPE, "StrengthChange", 6, &MatchResultPlayer::mStrengthChange);
    DeclareClassAttribute<AttributeInt>(TYPE, "Modifier", 7, &MatchResultPlayer::mModifier);
    DeclareClassAttribute<AttributeInt>(TYPE, "PlayerId", 8, &MatchResultPlayer::mPlayerId);
    DeclareClassAttribute<AttributeInt>(TYPE, "PercentageBadLatency", 9, &MatchResultPlayer::mPercentageBadLatency);
}

MatchResultPlayer::MatchResultPlayer()
    : mPosition(0), mDiscReason(-1), mScore(0), mActionPoints(0), mNewStrength(0), mStrengthChange(0), mModifier(0),
      mPlayerId(-1), mPercentageBadLatency(0)
{
}

bool MatchResultPlayer::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    // The constructor creates no PlayerInfo, so it has to be made here before its ReadLine can
    // run. From "((abc,x,49),1,...)" the first token carries "abc,x,49" for the player, and the
    // next gives position 1.
    mPlayerInfo = new PlayerInfo();
    mPlayerInfo->ReadLine(tokens.NextToken());
    mPosition = tokens.NextInt();
    mDiscReason = tokens.NextInt();
    // The constructor's -1 differs from this 0, so an unread record can be told from a row that
    // sent 0. Reading goes on after the log entry.
    if (mDiscReason == 0)
        LogError("Ro3MatchResultPlayer: discReason is 0 (not defined)");
    mScore = tokens.NextInt();
    mActionPoints = tokens.NextInt();
    mNewStrength = tokens.NextInt();
    mStrengthChange = tokens.NextInt();
    mModifier = tokens.NextInt();
    // The id comes from this record's own tokens, as the nested player row has only nick, edition
    // and country.
    mPlayerId = tokens.NextInt();
    mPercentageBadLatency = tokens.NextInt();
    return true;
}

} // namespace Ro3
