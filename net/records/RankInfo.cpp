/*
 * Turns one ranking row into a player record and seven numbers by taking tokens from the base
 * reader's tokenizer strictly in sequence.
 */
#include "net/records/RankInfo.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RankInfo, "Ro3::Menu.RankInfo", CsvReaderWObject);
RO3_REGISTER_FACTORY(RankInfo);

RankInfo::RankInfo() : mIntegers{}, mFloats{} {}

// Virtual, so a subclass can supply its own player type; ReadLine keeps the result in mPlayer.
PlayerInfo* RankInfo::CreatePlayerInfo()
{
    return new PlayerInfo();
}

bool RankInfo::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    mPlayer = CreatePlayerInfo();
    mPlayer->ReadLine(tokens.NextToken());
    // Each call uses up one token, so swapping two of these lines would put values into the wrong
    // fields.
    mIntegers[0] = tokens.NextInt();
    mIntegers[1] = tokens.NextInt();
    mFloats[0] = tokens.NextFloat();
    mFloats[1] = tokens.NextFloat();
    mIntegers[2] = tokens.NextInt();
    mIntegers[3] = tokens.NextInt();
    mIntegers[4] = tokens.NextInt();
    return true;
}

int32_t RankInfo::GetInteger(int32_t index) const
{
    return index >= 0 && index < kIntegerCount ? mIntegers[index] : 0;
}

float RankInfo::GetFloat(int32_t index) const
{
    return index >= 0 && index < kFloatCount ? mFloats[index] : 0.0f;
}

} // namespace Ro3
