/*
 * Reads a tournament row in two stages: every token is first checked and converted into a local
 * array, and the members are filled only once the whole row has passed. The number reader is
 * stricter than the tokenizer's own conversion needs to be, because it must tell a real 0 from a
 * text that is no number.
 */
#include "net/records/TournamentInfo.h"

#include "core/text/BracketTokenizer.h"

#include <climits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TournamentInfo, "Ro3::Menu.TournamentInfo", CsvReaderWObject);
RO3_REGISTER_FACTORY(TournamentInfo);

namespace {

// A whole token as a 32-bit decimal number, an optional '-' first.
bool ReadTournamentInfoNumber(const std::wstring& token, int32_t& out)
{
    // Eleven characters are enough for the longest value, -2147483648, and few enough that the
    // 64-bit sum below cannot overflow.
    if (token.empty() || token.size() > 11)
        return false;
    const size_t first = token[0] == L'-' ? 1 : 0;
    // A lone '-' has no digits and is refused.
    if (first == token.size())
        return false;
    int64_t value = 0;
    for (size_t i = first; i < token.size(); ++i) {
        if (token[i] < L'0' || token[i] > L'9')
            return false;
        value = value * 10 + (token[i] - L'0');
    }
    // The sign goes on before the range test, so -2147483648 passes while 2147483648 is refused.
    value = first != 0 ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

} // namespace

TournamentInfo::TournamentInfo() : mId(-1), mTrackId(-1), mClass(-1), mStrength(0) {}

TournamentInfo::~TournamentInfo() = default;

bool TournamentInfo::ReadLine(const std::wstring& text)
{
    if (text.empty() || text.front() != L'(' || text.back() != L')' || !SetLine(text))
        return false;
    BracketTokenizer& tokens = *GetTokenizer();
    // Four leading fields and a pair for each interval: 4 + 2 * 3 = 10.
    constexpr int32_t kFields = 4 + 2 * kIntervals;
    int32_t fields[kFields];
    for (int32_t& field : fields) {
        if (!tokens.HasMoreTokens() || !ReadTournamentInfoNumber(tokens.NextToken(), field))
            return false;
    }
    if (tokens.HasMoreTokens())
        return false;
    mId = fields[0];
    mTrackId = fields[1];
    mClass = fields[2];
    mStrength = fields[3];
    for (int32_t i = 0; i < kIntervals; ++i) {
        // Interval 1, for example, takes fields 6 and 7.
        mLimits[i].maxLoss = fields[4 + 2 * i];
        mLimits[i].maxWin = fields[5 + 2 * i];
    }
    return true;
}

const TournamentInfo::Limits* TournamentInfo::GetLimits(int32_t interval) const
{
    if (interval < 0 || interval >= kIntervals)
        return nullptr;
    // Points into this record, so a later ReadLine or SetLimits changes what the caller sees.
    return &mLimits[interval];
}

void TournamentInfo::SetLimits(int32_t interval, const Limits& limits)
{
    if (interval >= 0 && interval < kIntervals)
        mLimits[interval] = limits;
}

} // namespace Ro3
