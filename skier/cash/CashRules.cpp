/*
 * Pure functions behind the money races: they turn match records into lobby text, take links
 * apart, work out deadlines, and decide ranking, verdicts and retry waits. They keep no state, so
 * each result depends on the arguments alone. Deadlines are whole seconds on the caller's clock:
 * one is set at the confirm, capped at the start and then counted down.
 */
#include "skier/cash/CashRules.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

std::wstring CashRules::MatchLine(const CashUpdateInfo& match)
{
    const std::vector<std::wstring> lines = MatchLines(match);
    return lines[0] + L"<br/>" + lines[1];
}

std::vector<std::wstring> CashRules::MatchLines(const CashUpdateInfo& match)
{
    return {L"Spiel um " + match.ante + L", " + ShownState(match), L"ID " + match.matchId};
}

std::wstring CashRules::ShownState(const CashUpdateInfo& match)
{
    if (match.state == L"racing" && match.own.state == L"sent")
        return L"waiting for " + match.opponent.name;
    return match.state;
}

std::wstring CashRules::HostOfUrl(const std::wstring& url)
{
    std::wstring host = url;
    if (host.rfind(L"http://", 0) == 0)
        host.erase(0, 7);
    else if (host.rfind(L"https://", 0) == 0)
        host.erase(0, 8);
    // The scheme has to be gone by now, as it holds both separators searched for here. "host:80/x"
    // becomes "host:80" and then "host".
    const size_t slash = host.find(L'/');
    if (slash != std::wstring::npos)
        host.erase(slash);
    const size_t colon = host.find(L':');
    if (colon != std::wstring::npos)
        host.erase(colon);
    return host;
}

bool CashRules::IsOpenableLink(const std::wstring& url)
{
    size_t start;
    if (url.rfind(L"http://", 0) == 0)
        start = 7;
    else if (url.rfind(L"https://", 0) == 0)
        start = 8;
    else
        return false;
    if (url.size() > 2048)
        return false;
    size_t i = start;
    size_t hostLength = 0;
    // The host ends at the first "/", ":", "?" or "#"; an "@" before that is refused, so no user
    // name can stand in front of the host.
    for (; i < url.size() && url[i] != L'/' && url[i] != L':' && url[i] != L'?' && url[i] != L'#'; ++i, ++hostLength) {
        const wchar_t c = url[i];
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                             c == L'.' || c == L'-';
        if (!allowed)
            return false;
    }
    if (hostLength == 0 || url[start] == L'-' || url[start] == L'.')
        return false;
    if (i < url.size() && url[i] == L':') {
        size_t digits = 0;
        for (++i; i < url.size() && url[i] >= L'0' && url[i] <= L'9'; ++i)
            ++digits;
        if (digits == 0 || digits > 5)
            return false;
        // After one to five port digits only a path, a query, a fragment or the end may follow.
        if (i < url.size() && url[i] != L'/' && url[i] != L'?' && url[i] != L'#')
            return false;
    }
    for (; i < url.size(); ++i) {
        const wchar_t c = url[i];
        if (c <= L' ' || c > L'~' || c == L'"' || c == L'\'' || c == L'`' || c == L'\\' || c == L'<' || c == L'>')
            return false;
    }
    return true;
}

int32_t CashRules::ConfirmDeadline(double now, int32_t maxTime)
{
    // With now 1000.9 and a maxtime of 5000 the deadline is 1000 + 3600 = 4600; a negative maxtime
    // makes it the current second.
    const int32_t seconds = std::clamp(maxTime, 0, kMaxConfirmSeconds);
    return static_cast<int32_t>(std::floor(now)) + seconds;
}

// At now 1000.7 a deadline of 1300 is cut to 1240, while 1200, or one already past, is returned
// unchanged.
int32_t CashRules::StartDeadline(int32_t confirmedDeadline, double now)
{
    const int32_t current = static_cast<int32_t>(std::floor(now));
    // 64 bits: a far deadline from a hostile reply must not wrap.
    if (static_cast<int64_t>(confirmedDeadline) > static_cast<int64_t>(current) + kStartTimeLimit)
        return current + kStartTimeLimit;
    return confirmedDeadline;
}

int32_t CashRules::RemainingSeconds(int32_t deadline, double now)
{
    // The 64-bit difference cannot overflow; the clamp makes it fit the return type.
    const int64_t remaining = static_cast<int64_t>(deadline) - static_cast<int64_t>(std::floor(now));
    return static_cast<int32_t>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
}

bool CashRules::OpponentRanksFirst(int32_t playerTime, int32_t opponentTime)
{
    // The player's time is tested first, so two runs without a finish also put the opponent first.
    if (playerTime <= 0)
        return true;
    if (opponentTime <= 0)
        return false;
    return playerTime >= opponentTime;
}

// Equality matters here, not the sign: VERDICT_GAVE_UP is positive too.
bool CashRules::IsValidVerdict(int32_t verdict) { return verdict == VERDICT_FINALTIME_OK; }

int32_t CashRules::ClampStakeIndex(int32_t stored, int32_t highestOffered)
{
    if (stored < 0)
        return 0;
    // While no stake is known (-1) the stored index is kept: 5 stays 5, but becomes 2 once 2 is
    // the highest offered.
    if (highestOffered >= 0 && stored > highestOffered)
        return highestOffered;
    return stored;
}

int32_t CashRules::ReportDelay(int32_t attempt)
{
    if (attempt < 0)
        attempt = 0;
    // Returning early keeps the shift small however often a report has failed; 5 << 3 = 40 is the
    // largest value it computes.
    if (attempt >= 4)
        return kMaxReportDelay;
    return std::min(kMaxReportDelay, 5 << attempt);
}

} // namespace Ro3
