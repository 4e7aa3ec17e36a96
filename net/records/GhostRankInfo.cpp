/*
 * Fills a ranking row from values or from text. In ReadLine each token taken moves the tokenizer
 * on, so the order of the reads is the row format.
 */
#include "net/records/GhostRankInfo.h"

#include "core/text/TextConversion.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GhostRankInfo, "Ro3::Race.GhostRankInfo", CsvReaderWObject);
RO3_REGISTER_FACTORY(GhostRankInfo);

GhostRankInfo::GhostRankInfo()
{
    Reset();
}

GhostRankInfo::GhostRankInfo(int32_t rank, const std::wstring& playerName, int32_t time)
{
    // Gives the value, edition and extra number their defaults; the three arguments then replace
    // the rest.
    Reset();
    mRank = rank;
    mPlayerName = playerName;
    mTime = time;
}

GhostRankInfo::GhostRankInfo(int32_t rank, const std::wstring& playerName, int32_t time, float value,
                             const String& edition, int32_t extra)
    : mRank(rank), mPlayerName(playerName), mTime(time), mValue(value), mEdition(edition), mExtra(extra)
{
}

bool GhostRankInfo::ReadLine(const std::wstring& text)
{
    if (!SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    // The row "(3,abc,61500,1.5,x)" gives rank 3, name "abc", time 61500, value 1.5 and edition
    // "x".
    mRank = tokens.NextInt();
    mPlayerName = tokens.NextToken();
    mTime = tokens.NextInt();
    mValue = tokens.NextFloat();
    mEdition = String(Utf8FromWide(tokens.NextToken()).c_str());
    return true;
}

void GhostRankInfo::Reset()
{
    mRank = 0;
    mPlayerName.clear();
    mTime = 0;
    mValue = 0.0f;
    mEdition = String();
    mExtra = -1;
}

} // namespace Ro3
