/*
 * Reads one recording from its nested row and declares its four fields as class attributes. The
 * three texts are kept in UTF-8 form as they come and are not interpreted here.
 */
#include "net/records/MatchReplayPlayer.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "net/records/PlayerInfo.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MatchReplayPlayer, "Ro3::Race.MatchReplayPlayer", CsvReaderWObject);
RO3_REGISTER_FACTORY(MatchReplayPlayer);
RO3_REGISTER_INITIALIZER(&MatchReplayPlayer::DeclareAttributes, 2);

void MatchReplayPlayer::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "PlayerId", 0, &MatchReplayPlayer::mPlayerId);
    DeclareClassAttribute<AttributeString>(TYPE, "Settings", 1, &MatchReplayPlayer::mSettings);
    DeclareClassAttribute<AttributeString>(TYPE, "Appearance", 2, &MatchReplayPlayer::mAppearance);
    DeclareClassAttribute<AttributeString>(TYPE, "InputData", 3, &MatchReplayPlayer::mInputData);
}

// The id stays -1 until a row is read.
MatchReplayPlayer::MatchReplayPlayer() : mPlayerId(-1) {}

bool MatchReplayPlayer::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    mPlayerId = tokens.NextInt();
    // Each NextToken call takes the next field, so these statements must keep the order settings,
    // appearance, input data.
    mSettings = NarrowFromToken(tokens.NextToken());
    mAppearance = NarrowFromToken(tokens.NextToken());
    mInputData = NarrowFromToken(tokens.NextToken());
    return true;
}

} // namespace Ro3
