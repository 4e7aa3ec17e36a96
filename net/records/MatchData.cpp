/*
 * Reads a played match from one row and declares its fields as class attributes. ReadLine walks
 * the tokens once from left to right and hands each nested player row to a new MatchResultPlayer,
 * which splits it with a tokenizer of its own.
 */
#include "net/records/MatchData.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MatchData, "Ro3::Race.MatchData", CsvReaderWObject);
RO3_REGISTER_FACTORY(MatchData);
RO3_REGISTER_INITIALIZER(&MatchData::DeclareAttributes, 2);

// The indices run from 0 to 8 without a gap. A new saved field needs its own line here as well as
// its read in ReadLine.
void MatchData::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "TournamentId", 0, &MatchData::mTournamentId);
    DeclareClassAttribute<AttributeInt>(TYPE, "MatchId", 1, &MatchData::mMatchId);
    DeclareClassAttribute<AttributeInt>(TYPE, "Timestamp", 2, &MatchData::mTimestamp);
    DeclareClassAttribute<AttributeInt>(TYPE, "Level", 3, &MatchData::mLevel);
    DeclareClassAttribute<AttributeInt>(TYPE, "NumPlayers", 4, &MatchData::mNumPlayers);
    DeclareClassAttribute<AttributeInt>(TYPE, "WinnerId", 5, &MatchData::mWinnerId);
    DeclareClassAttribute<AttributeBool>(TYPE, "IsTournament", 6, &MatchData::mIsTournament);
    DeclareClassAttribute<AttributeInt>(TYPE, "PhysicVersion", 7, &MatchData::mPhysicVersion);
    DeclareClassAttribute<AttributeArray>(TYPE, "MatchResultPlayers", 8, &MatchData::mMatchResultPlayers);
}

MatchData::MatchData()
    : mTournamentId(-1), mMatchId(-1), mTimestamp(static_cast<int32_t>(DateTime::Now().GetSeconds())), mLevel(-1),
      mNumPlayers(0), mWinnerId(0), mIsTournament(false), mPhysicVersion(-1), mMatchResultPlayers(0, 1)
{
}

// Virtual, so that a derived class can supply its own result type while ReadLine stays as it is.
MatchResultPlayer* MatchData::CreateMatchResultPlayer()
{
    return new MatchResultPlayer();
}

bool MatchData::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    mTournamentId = tokens.NextInt();
    mMatchId = tokens.NextInt();
    DateTime time;
    // The digits are parsed into a DateTime first, because the member holds seconds in 32 bits and
    // not the text.
    time.Parse(NarrowFromToken(tokens.NextToken()));
    mTimestamp = static_cast<int32_t>(time.GetSeconds());
    mLevel = tokens.NextInt();
    mNumPlayers = tokens.NextInt();
    // If 4 players are announced and the tokens end after 2, the loop stops at i = 2 with 2
    // results, while mNumPlayers stays 4. A count of 0 or less skips the loop.
    for (int32_t i = 0; i < mNumPlayers; ++i) {
        // The count comes from the server: walking it past the tokens there would
        // build empty records for as long as the count says.
        if (!tokens.HasMoreTokens()) {
            LogError("MatchData::ReadLine: %d players announced, %d present", mNumPlayers, i);
            break;
        }
        Ptr<MatchResultPlayer> player = CreateMatchResultPlayer();
        player->ReadLine(tokens.NextToken());
        mMatchResultPlayers.Append(player);
    }
    // These three follow the players in the row, so they can be read only after the loop has taken
    // the player tokens.
    mWinnerId = tokens.NextInt();
    mIsTournament = tokens.NextInt() == 1;
    mPhysicVersion = tokens.NextInt();
    return true;
}

} // namespace Ro3
