/*
 * Reads a replay row, a count followed by one nested row for each recording, and declares both
 * fields as class attributes. Each nested row goes to a new MatchReplayPlayer, which splits it
 * with its own tokenizer.
 */
#include "net/records/MatchReplayData.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MatchReplayData, "Ro3::Race.MatchReplayData", CsvReaderWObject);
RO3_REGISTER_FACTORY(MatchReplayData);
RO3_REGISTER_INITIALIZER(&MatchReplayData::DeclareAttributes, 2);

void MatchReplayData::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "NumPlayers", 0, &MatchReplayData::mNumPlayers);
    DeclareClassAttribute<AttributeArray>(TYPE, "Players", 1, &MatchReplayData::mPlayers);
}

MatchReplayData::MatchReplayData() : mNumPlayers(0), mPlayers(0, 1) {}

MatchReplayPlayer* MatchReplayData::CreateMatchReplayPlayer()
{
    return new MatchReplayPlayer();
}

bool MatchReplayData::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    mNumPlayers = tokens.NextInt();
    // If 3 players are announced and 1 token follows, the loop stops at i = 1 with one recording,
    // while mNumPlayers stays 3.
    for (int32_t i = 0; i < mNumPlayers; ++i) {
        // The count comes from the server; only the tokens there are read.
        if (!tokens.HasMoreTokens()) {
            LogError("MatchReplayData::ReadLine: %d players announced, %d present", mNumPlayers, i);
            break;
        }
        Ptr<MatchReplayPlayer> player = CreateMatchReplayPlayer();
        player->ReadLine(tokens.NextToken());
        mPlayers.Append(player);
    }
    // A list cut short still counts as read; the log entry is its only sign to the outside besides
    // the array's size.
    return true;
}

} // namespace Ro3
